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
using mecaf::ValorCampo;

namespace {

// [a..b] as a number in `digitos` digits; empty when not a number.
std::string NumeroComZeros(const std::string& corpo, int a, int b, int digitos) {
  int64_t v = 0;
  const std::string campo = Trim(Trecho(corpo, a, b));
  if (campo.empty() || ApenasDigitos(campo) != campo || !TryStrToInt(campo, v)) return {};
  return InteiroComZeros(v, digitos);
}

}  // namespace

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

  // The printer needs a moment before it starts to answer.
  Sleep(20);
  LerResposta();

  const std::string corpo = mecaf::Corpo(fpRespostaComando);
  const mecaf::Analise a = mecaf::AnalisaResposta(corpo, cmd);
  fsUltimoCodigo = a.Codigo;
  const std::string prefixo = "Erro retornado pela Impressora: " + fpModeloStr + "\n\n";
  switch (a.Resultado) {
    case mecaf::Sinal::Recusado: throw EVornECFSemResposta(prefixo + mecaf::MensagemErro(a.Codigo));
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

double TVornECFMecaf::RegistroValor(int numero, int ate) {
  const std::string r = Registro(numero);
  if (CharEm(r, 1) != '+') return 0;
  return ValorCampo(r, 6, ate);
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

std::string TVornECFMecaf::NumCupom() {
  const std::string r = Registro(41);
  if (CharEm(r, 1) != '+') return {};
  return NumeroComZeros(r, 6, 11, 6);
}

std::string TVornECFMecaf::NumECF() {
  if (fsNumECFCache.empty()) {
    const std::string r = Registro(48);
    if (CharEm(r, 1) == '+') fsNumECFCache = NumeroComZeros(r, 6, 11, 4);
  }
  return fsNumECFCache;
}

std::string TVornECFMecaf::NumCRO() {
  if (fsNumCROCache.empty()) {
    const std::string r = Registro(43);
    if (CharEm(r, 1) == '+') fsNumCROCache = NumeroComZeros(r, 6, 9, 4);
  }
  return fsNumCROCache;
}

std::string TVornECFMecaf::NumSerie() {
  const std::string r = Registro(49);
  return CharEm(r, 1) == '+' ? Trim(Trecho(r, 6, 15)) : std::string();
}

std::string TVornECFMecaf::NumCRZ() {
  const std::string r = Registro(42);
  return CharEm(r, 1) == '+' ? Trim(Trecho(r, 6, 9)) : std::string();
}

std::string TVornECFMecaf::NumCOOInicioDia() {
  const std::string r = Registro(82);
  return CharEm(r, 1) == '+' ? Trim(Trecho(r, 12, 17)) : std::string();
}

std::string TVornECFMecaf::CNPJ() {
  if (fsCNPJCache.empty()) {
    const std::string r = Registro(88);
    if (CharEm(r, 1) == '+') {
      fsCNPJCache = Trim(Trecho(r, 6, 23));
      fsIECache = Trim(Trecho(r, 24, 38));
    }
  }
  return fsCNPJCache;
}

std::string TVornECFMecaf::IE() {
  CNPJ();
  return fsIECache;
}

double TVornECFMecaf::Subtotal() { return RegistroValor(96, 20); }

double TVornECFMecaf::TotalPago() {
  const std::string r = Registro(97);
  if (CharEm(r, 1) != '+') return 0;
  const double saldo = ValorCampo(r, 6, 20);
  // The balance ends '-' while something is still to pay; otherwise it is
  // the change.
  const double subtotal = Subtotal();
  return RoundTo2(r.back() == '-' ? subtotal - saldo : subtotal + saldo);
}

double TVornECFMecaf::GrandeTotal() { return RegistroValor(39, 24); }
double TVornECFMecaf::VendaBruta() { return RegistroValor(40, 24); }
double TVornECFMecaf::TotalDescontos() { return RegistroValor(36, 20); }
double TVornECFMecaf::TotalAcrescimos() { return RegistroValor(37, 20); }
double TVornECFMecaf::TotalCancelamentos() { return RegistroValor(38, 20); }
double TVornECFMecaf::TotalIsencao() { return RegistroValor(32, 20); }
double TVornECFMecaf::TotalNaoTributado() { return RegistroValor(33, 20); }
double TVornECFMecaf::TotalSubstituicaoTributaria() { return RegistroValor(34, 20); }

TDateTime TVornECFMecaf::DataHora() {
  return DataHoraDoCorpo(Le("33", [this](const std::string& corpo) { DataHoraDoCorpo(corpo); }));
}

TDateTime TVornECFMecaf::DataMovimento() {
  return DataMovimentoDoCorpo(Le("34M83", [this](const std::string& corpo) { DataMovimentoDoCorpo(corpo); }));
}

std::string TVornECFMecaf::NumGNF() {
  const std::string r = EnviaComando("31");
  if (CharEm(r, 1) != '+') return {};
  return NumeroComZeros(r, 352, 355, 4);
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
  if (s.COO.empty()) RecusaResposta("COO", s.COO, "um número");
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
