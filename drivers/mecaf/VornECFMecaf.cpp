#include "drivers/mecaf/VornECFMecaf.h"

#include <algorithm>

#include "core/VornDevice.h"
#include "core/VornUtil.h"
#include "drivers/comum/Campos.h"
#include "platform/AoSair.h"
#include "platform/Relogio.h"

namespace vorn {

using mecaf::Bit;
using mecaf::ByteHexa;

using mecaf::NumeroCampo;

// ---------------------------------------------------------------------------
// Construction

TVornECFMecaf::TVornECFMecaf(TComponent* AOwner) : TVornECFClass(AOwner) {
  fpDevice->SetHandShake(hsRTS_CTS);
  fpModeloStr = "Mecaf";
  fpColunas = 40;
}

std::string TVornECFMecaf::DescricaoModelo() { return "Mecaf"; }

bool TVornECFMecaf::ModeloMecafNovo() const {
  return Pos("201", fsVersaoCache) > 0 || Pos("301", fsVersaoCache) > 0;
}

std::string TVornECFMecaf::TrocaNulosPorEspacos(const std::string& texto) {
  std::string r = texto;
  std::replace(r.begin(), r.end(), '\0', ' ');
  return r;
}

// ---------------------------------------------------------------------------
// Exchange

std::string TVornECFMecaf::EnviaComando_ECF(const std::string& cmd) {
  // One attempt: the printer has no sequence number, so a command sent again
  // after a lost reply could be carried out twice.
  fpComandoEnviado.clear();
  fpRespostaComando.clear();
  fsUltimoCodigo = 0;
  fsRecusado = false;
  // The check belongs to this command alone.
  const Conferencia confere = std::move(fsConfere);
  fsConfere = nullptr;

  const std::string pacote = mecaf::MontaPacote(cmd);
  SerialPort& serial = fpDevice->Serial();
  serial.SetTempoLimiteBloqueio(2000);
  do {
    serial.LimpaBuffers();
  } while (!TransmitirComando(pacote));
  fpComandoEnviado = pacote;
  // From here on the printer may carry the command out.
  fsQuadroTransmitido = true;

  // The printer needs a moment before it starts to answer.
  Sleep(20);
  LerResposta();

  const std::string corpo = mecaf::Corpo(fpRespostaComando);
  const mecaf::Analise a = mecaf::AnalisaResposta(corpo, cmd);
  fsUltimoCodigo = a.Codigo;
  const std::string prefixo = "Erro retornado pela Impressora: " + fpModeloStr + "\n\n";
  switch (a.Resultado) {
    case mecaf::Sinal::Recusado:
      // Only a refusal proves the command was not carried out.
      fsRecusado = true;
      throw EVornECFSemResposta(prefixo + mecaf::MensagemErro(a.Codigo));
    case mecaf::Sinal::Invalido:
      // Neither accepted nor refused: nothing proves the command was carried out.
      throw EVornECFSemResposta(prefixo + "Resposta inválida do ECF: " + TextoCampo(Copy(corpo, 1, 20)));
    case mecaf::Sinal::Aceito: break;
  }
  if (confere) confere(corpo);
  if (a.PoucoPapel) AvisaPoucoPapel("");
  Sleep(fpIntervaloAposComando);
  return corpo;
}

std::string TVornECFMecaf::Le(const std::string& cmd, Conferencia confere) {
  fsConfere = std::move(confere);
  // Also when the command never reaches the exchange (inactive, busy).
  AoSair limpa([this] { fsConfere = nullptr; });
  return EnviaComando(cmd);
}

void TVornECFMecaf::RecusaResposta(const std::string& campo, const std::string& valor,
                                   const std::string& esperado) const {
  throw EVornECFSemResposta("Resposta inválida da Impressora " + fpModeloStr + ": " + campo + " não é " + esperado +
                            " (" + EscapaHexa(valor) + ")");
}

void TVornECFMecaf::ConfereHexa(const std::string& corpo, int pos, const std::string& campo) const {
  if (mecaf::ByteHexa(corpo, pos) < 0) RecusaResposta(campo, Trecho(corpo, pos, pos + 1), "hexadecimal");
}

TDateTime TVornECFMecaf::DataDeCampos(const std::string& dia, const std::string& mes, const std::string& ano,
                                      const std::string& campo) const {
  const std::string texto = dia + "/" + mes + "/" + ano;
  for (const std::string* p : {&dia, &mes, &ano})
    if (p->size() != 2 || ApenasDigitos(*p) != *p) RecusaResposta(campo, texto, "uma data");
  const char sep = FormatSettings().DateSeparator;
  try {
    return StrToDateTimeFmt(dia + sep + mes + sep + ano, "dd/mm/yy");
  } catch (const EConvertError&) {
    RecusaResposta(campo, texto, "uma data");
  }
}

TDateTime TVornECFMecaf::DataHoraDoCorpo(const std::string& corpo) const {
  TDateTime d = DataDeCampos(Trecho(corpo, 6, 7), Trecho(corpo, 9, 10), Trecho(corpo, 12, 13), "data do relógio");
  const std::string h = Trecho(corpo, 15, 16), m = Trecho(corpo, 18, 19), seg = Trecho(corpo, 21, 22);
  const std::string texto = h + ":" + m + ":" + seg;
  int64_t vh = 0, vm = 0, vs = 0;
  TDateTime t = 0;
  for (const std::string* p : {&h, &m, &seg})
    if (p->size() != 2 || ApenasDigitos(*p) != *p) RecusaResposta("hora do relógio", texto, "uma hora");
  TryStrToInt(h, vh);
  TryStrToInt(m, vm);
  TryStrToInt(seg, vs);
  if (!TryEncodeTime(static_cast<int>(vh), static_cast<int>(vm), static_cast<int>(vs), 0, t))
    RecusaResposta("hora do relógio", texto, "uma hora");
  return d + t;
}

TDateTime TVornECFMecaf::DataMovimentoDoCorpo(const std::string& corpo) const {
  // The register holds the date as "dd/mm/yy" on some firmwares and
  // "ddmmyy" on others: both are read.
  const std::string d = mecaf::DataRegistro83(corpo);
  if (d.empty()) RecusaResposta("data do movimento", Trecho(corpo, 6, 13), "uma data");
  return DataDeCampos(Copy(d, 1, 2), Copy(d, 3, 2), Copy(d, 5, 2), "data do movimento");
}

bool TVornECFMecaf::VerificaFimLeitura(std::string& retorno, TDateTime& tempoLimite) {
  (void)tempoLimite;
  return mecaf::RespostaCompleta(retorno);
}

// ---------------------------------------------------------------------------
// Activation

void TVornECFMecaf::Ativar() {
  if (!fpDevice->PortaSerial())
    throw Exception("A impressora: " + fpModeloStr + " requer\nPorta Serial:  (COM1, COM2, COM3, ...)");
  fpDevice->SetHandShake(hsRTS_CTS);
  TVornECFClass::Ativar();
  fsVersaoCache.clear();
  fsNumECFCache.clear();
  fsNumCROCache.clear();
  fsCNPJCache.clear();
  fsIECache.clear();
  fsArredondaCache = ' ';
  fsVinculadoPendente = false;
  try {
    if (NumVersao().empty()) throw EVornECFNaoInicializado("Erro inicializando a impressora " + fpModeloStr);
  } catch (...) {
    Desativar();
    throw;
  }
  if (ModeloMecafNovo()) fpColunas = 48;
}

// ---------------------------------------------------------------------------
// Registers

std::string TVornECFMecaf::Registro(int numero) { return EnviaComando("34M" + InteiroComZeros(numero, 2)); }

int64_t TVornECFMecaf::RegistroNumero(int numero, int a, int b, const std::string& campo) {
  // A figure the printer gave damaged is no figure: a zero or a fragment of it
  // would be signed in the records as the printer's.
  const std::string r = Le("34M" + InteiroComZeros(numero, 2), [this, a, b, campo](const std::string& corpo) {
    int64_t v = 0;
    if (!NumeroCampo(corpo, a, b, v)) RecusaResposta(campo, Trecho(corpo, a, b), "um número");
  });
  int64_t v = 0;
  NumeroCampo(r, a, b, v);
  return v;
}

int64_t TVornECFMecaf::RegistroCentavos(int numero, int ate, const std::string& campo) {
  return RegistroNumero(numero, 6, ate, campo);
}

double TVornECFMecaf::RegistroValor(int numero, int ate, const std::string& campo) {
  return RoundTo2(static_cast<double>(RegistroCentavos(numero, ate, campo)) / 100.0);
}

int64_t TVornECFMecaf::SaldoCent() {
  const std::string r = Le("34M97", [this](const std::string& corpo) {
    int64_t v = 0;
    if (!NumeroCampo(corpo, 6, 20, v)) RecusaResposta("saldo do cupom", Trecho(corpo, 6, 20), "um número");
  });
  int64_t v = 0;
  NumeroCampo(r, 6, 20, v);
  // The balance ends '-' while something is still to pay; otherwise it is
  // the change.
  return r.back() == '-' ? v : -v;
}

std::string TVornECFMecaf::Status() {
  // Every status byte a caller may read: one damaged byte refuses the whole
  // reply, so that no state or sensor is read from a spoiled answer.
  return Le("32", [this](const std::string& corpo) {
    ConfereHexa(corpo, 6, "byte de estado A");
    ConfereHexa(corpo, 10, "byte dos sensores");
    ConfereHexa(corpo, 12, "byte de estado B");
    ConfereHexa(corpo, 14, "byte de estado C");
  });
}

int TVornECFMecaf::ByteModo() { return mecaf::ByteHexaDef(Registro(84), 6, 0); }

std::string TVornECFMecaf::NumVersao() {
  if (fsVersaoCache.empty()) {
    const std::string r = Registro(47);
    if (CharEm(r, 1) == '+') fsVersaoCache = Trim(Trecho(r, 6, 12));
  }
  return fsVersaoCache;
}

std::string TVornECFMecaf::NumCupom() { return InteiroComZeros(RegistroNumero(41, 6, 11, "COO"), 6); }

std::string TVornECFMecaf::NumECF() {
  if (fsNumECFCache.empty()) fsNumECFCache = InteiroComZeros(RegistroNumero(48, 6, 11, "número do ECF"), 4);
  return fsNumECFCache;
}

std::string TVornECFMecaf::NumCRO() {
  if (fsNumCROCache.empty()) fsNumCROCache = InteiroComZeros(RegistroNumero(43, 6, 9, "CRO"), 4);
  return fsNumCROCache;
}

std::string TVornECFMecaf::NumSerie() {
  // A serial number the line spoiled would be signed as this printer's.
  return Trim(Trecho(Le("34M49",
                        [this](const std::string& corpo) {
                          IdentidadeDaResposta(Trecho(corpo, 6, 15), "Número de série", fpModeloStr);
                        }),
                     6, 15));
}

std::string TVornECFMecaf::NumCRZ() { return InteiroComZeros(RegistroNumero(42, 6, 9, "CRZ"), 4); }

std::string TVornECFMecaf::NumCOOInicioDia() {
  return InteiroComZeros(RegistroNumero(82, 12, 17, "COO do início do dia"), 6);
}

std::string TVornECFMecaf::CNPJ() {
  if (fsCNPJCache.empty()) {
    // The owner's identity as the printer holds it, or nothing kept: a
    // spoiled one would be signed as the owner's.
    const std::string r = Le("34M88", [this](const std::string& corpo) {
      IdentidadeDaResposta(Trecho(corpo, 6, 23), "CNPJ", fpModeloStr);
      IdentidadeDaResposta(Trecho(corpo, 24, 38), "IE", fpModeloStr);
    });
    fsCNPJCache = Trim(Trecho(r, 6, 23));
    fsIECache = Trim(Trecho(r, 24, 38));
  }
  return fsCNPJCache;
}

std::string TVornECFMecaf::IE() {
  CNPJ();
  return fsIECache;
}

double TVornECFMecaf::Subtotal() { return RegistroValor(96, 20, "subtotal"); }

double TVornECFMecaf::TotalPago() {
  const int64_t saldo = SaldoCent();
  return RoundTo2(static_cast<double>(RegistroCentavos(96, 20, "subtotal") - saldo) / 100.0);
}

double TVornECFMecaf::GrandeTotal() { return RegistroValor(39, 24, "grande total"); }
double TVornECFMecaf::VendaBruta() { return RegistroValor(40, 24, "venda bruta"); }
double TVornECFMecaf::TotalDescontos() { return RegistroValor(36, 20, "total de descontos"); }
double TVornECFMecaf::TotalAcrescimos() { return RegistroValor(37, 20, "total de acréscimos"); }
double TVornECFMecaf::TotalCancelamentos() { return RegistroValor(38, 20, "total de cancelamentos"); }
double TVornECFMecaf::TotalIsencao() { return RegistroValor(32, 20, "total isento"); }
double TVornECFMecaf::TotalNaoTributado() { return RegistroValor(33, 20, "total não tributado"); }
double TVornECFMecaf::TotalSubstituicaoTributaria() { return RegistroValor(34, 20, "total de substituição tributária"); }

TDateTime TVornECFMecaf::DataHora() {
  return DataHoraDoCorpo(Le("33", [this](const std::string& corpo) { DataHoraDoCorpo(corpo); }));
}

TDateTime TVornECFMecaf::DataMovimento() {
  return DataMovimentoDoCorpo(Le("34M83", [this](const std::string& corpo) { DataMovimentoDoCorpo(corpo); }));
}

std::string TVornECFMecaf::NumGNF() {
  const std::string r = Le("31", [this](const std::string& corpo) {
    int64_t v = 0;
    if (!NumeroCampo(corpo, 352, 355, v)) RecusaResposta("GNF", Trecho(corpo, 352, 355), "um número");
  });
  int64_t v = 0;
  NumeroCampo(r, 352, 355, v);
  return InteiroComZeros(v, 4);
}

// ---------------------------------------------------------------------------
// State and sensors

TVornECFEstado TVornECFMecaf::Estado() {
  if (!fpAtivo) {
    fpEstado = estNaoInicializada;
    return fpEstado;
  }
  const std::string st = Status();  // checked: every byte below is hexadecimal
  const int A = ByteHexa(st, 6);
  const int B = ByteHexa(st, 12);
  const int C = ByteHexa(st, 14);
  bool zHoje = false;
  if (Bit(A, 2)) zHoje = mecaf::DataRegistro83(Registro(83)) == FormatDateTime("ddmmyy", Date());
  fpEstado = mecaf::EstadoDoStatus(A, B, C, zHoje, [this] { return ByteModo(); });
  return fpEstado;
}

TVornECFSituacao TVornECFMecaf::SituacaoDocumento() {
  TVornECFSituacao s;
  s.Estado = Estado();
  if (s.Estado == estRelatorio) {
    const std::string r = Le("34M84", [this](const std::string& corpo) {
      if (CharEm(corpo, 1) != '+') RecusaResposta("registro 84", corpo, "uma leitura aceita");
      ConfereHexa(corpo, 6, "byte de modo");
    });
    if (Bit(mecaf::ByteHexa(r, 6), 0)) s.Estado = estNaoFiscal;
  }
  s.COO = NumCupom();
  if (s.Estado == estVenda || s.Estado == estPagamento) {
    // The receipt's own figures as the printer keeps them (its subtotal and
    // what is left to pay): a step whose reply was lost is settled by them,
    // a stop's too. A reading that fails tells nothing (-1), not 0.
    try {
      const int64_t sub = RegistroCentavos(96, 20, "subtotal");
      const int64_t saldo = SaldoCent();
      s.Subtotal = RoundTo2(static_cast<double>(sub) / 100.0);
      s.TotalPago = RoundTo2(static_cast<double>(sub - saldo) / 100.0);
    } catch (const EVornECFSemResposta&) {
    }
  }
  return s;
}

bool TVornECFMecaf::SensorGaveta() { return Bit(ByteHexa(Status(), 10), 1); }
bool TVornECFMecaf::SensorPoucoPapel() { return Bit(ByteHexa(Status(), 10), 6); }
bool TVornECFMecaf::SensorCheque() { return Bit(ByteHexa(Status(), 12), 2); }
bool TVornECFMecaf::HorarioVerao() { return Bit(ByteHexa(Status(), 6), 6); }

bool TVornECFMecaf::Arredonda() {
  if (fsArredondaCache == ' ') fsArredondaCache = Bit(ByteModo(), 6) ? 'S' : 'N';
  return fsArredondaCache == 'S';
}

}  // namespace vorn
