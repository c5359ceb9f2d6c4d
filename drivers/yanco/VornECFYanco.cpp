#include "drivers/yanco/VornECFYanco.h"

#include <algorithm>
#include <cmath>

#include "core/VornMensagens.h"
#include "core/VornUtil.h"
#include "drivers/comum/Campos.h"
#include "drivers/comum/Controle.h"
#include "drivers/yanco/YancoProtocolo.h"
#include "platform/AoSair.h"
#include "platform/Ini.h"
#include "platform/Relogio.h"
#include "platform/Sistema.h"

namespace vorn {

namespace {

const char* const MsgComandoTalvezExecutado =
    "A impressora pode ter executado o comando: consulte o estado do documento antes de repeti-lo";

constexpr const char* SecaoEstado = "Variaveis";
constexpr const char* ChaveTotalPago = "TotalPago";

// A date of two-digit years, as the printer gives it (day, month, year); the
// century is the platform's window around the current year.
TDateTime DataDDMMAA(const std::string& dd, const std::string& mm, const std::string& aa, const std::string& modelo) {
  const std::string sep(1, FormatSettings().DateSeparator);
  const std::string texto = dd + sep + mm + sep + aa;
  try {
    return TextoParaDataHora(texto, "dd/mm/yy");
  } catch (const EConvertError&) {
    throw EVornECFSemResposta("Data inválida na resposta da Impressora " + modelo + ": " + texto);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Identity and state file

TVornECFYanco::TVornECFYanco(TComponent* AOwner) : TVornECFClass(AOwner) {
  fpDevice->SetHandShake(hsRTS_CTS);
  fpDevice->SetHardFlow(true);
  fpModeloStr = "Yanco";
  fpRFDID = "YA";
  fsArquivoEstado = JuntaCaminho(PastaPrograma(), "VornECFYanco.ini");
  TIniFile ini(fsArquivoEstado);
  fsTotalPagoAcumulado = ini.ReadFloat(SecaoEstado, ChaveTotalPago, 0);
  if (!std::isfinite(fsTotalPagoAcumulado)) fsTotalPagoAcumulado = 0;
}

TVornECFYanco::~TVornECFYanco() = default;

void TVornECFYanco::AcumulaTotalPago(double valor) {
  if (valor != 0)
    fsTotalPagoAcumulado += valor;
  else
    fsTotalPagoAcumulado = 0;
  // The file is read whole and written whole to a temporary file renamed over
  // the old one: a crash never leaves a half-written amount. Errors reach the
  // caller.
  TMemIniFile ini;
  std::string conteudo;
  if (LeArquivo(fsArquivoEstado, conteudo)) ini.SetStrings(LinhasDeTexto(conteudo));
  ini.WriteFloat(SecaoEstado, ChaveTotalPago, fsTotalPagoAcumulado);
  GravaArquivoAtomico(fsArquivoEstado, TextoDeLinhas(ini.GetStrings()));
}

// ---------------------------------------------------------------------------
// Frame and exchange

std::string TVornECFYanco::MontaPacote(const std::string& cmd) {
  if (cmd.empty()) return std::string();
  fsSequencia = yanco::ProximaSequencia(fsSequencia);
  return yanco::MontaQuadro(fsSequencia, cmd);
}

std::string TVornECFYanco::EnviaComando_ECF(const std::string& cmd) {
  const std::string& m = fpModeloStr;
  fpComandoEnviado.clear();
  fpRespostaComando.clear();
  fsFalhaNoHandshake = false;

  const std::string pacote = MontaPacote(cmd);
  SerialPort& serial = fpDevice->Serial();
  serial.SetTempoLimiteBloqueio(2000);
  serial.LimpaBuffers();

  for (;;) {
    if (!TransmitirComando(pacote)) continue;
    fsQuadroTransmitido = true;
    // The printer acknowledges a frame with one byte; a NUL is line noise,
    // not an answer. The wait is bounded by the time-out, at most 5 s.
    const TDateTime limite = IncSecond(Now(), std::min(TimeOut(), 5));
    int handshake = 0;
    do {
      try {
        handshake = serial.RecebeByte(1500);
      } catch (const std::exception&) {
        handshake = 0;
      }
    } while (handshake == 0 && Now() < limite);
    if (handshake == ctl::DC4) {
      fsFalhaNoHandshake = false;
      break;
    }

    std::string mensagem;
    if (handshake == 0)
      mensagem = "Impressora " + m + " não responde (ACK = 0)";
    else if (handshake == ctl::NAK)
      mensagem = "Impressora " + m + " não reconheceu o Comando";
    else
      mensagem = "Erro. Resposta da Impressora " + m + " inválida";
    // Whatever the printer still sends for this frame (or a late reply to
    // the one before) goes before anything is decided: a byte of it would be
    // read as the next handshake.
    for (int n = 0; n < 4096; ++n) {
      try {
        serial.RecebeByte(300);
      } catch (const std::exception&) {
        break;
      }
    }
    serial.LimpaBuffers();
    fsFalhaNoHandshake = true;
    // A command that books something, answered by anything but DC4 or NAK,
    // may have been taken: silence proves nothing (its DC4 may be lost on
    // the line, or come after the wait), and sent again it could sell an
    // item or book a payment twice. A booking step asks the printer what it
    // holds before anything goes again; any other command fails saying it
    // may have been carried out. A NAK or a reading leave the choice to the
    // person.
    if (handshake != ctl::NAK && !yanco::ComandoSoLeitura(cmd)) {
      if (fsEmLancamento) {
        fsHandshakePerdido = true;
        throw EVornECFSemResposta(mensagem);
      }
      throw EVornECFSemResposta(mensagem + "\r\n\r\n" + MsgComandoTalvezExecutado);
    }
    if (!PerguntaRetentar(mensagem + "\r\n\r\n" + MsgVerificaCabos, "LerACK")) {
      // Refused by the printer, every time it was sent.
      fsRecusado = handshake == ctl::NAK;
      throw EVornECFSemResposta(mensagem);
    }
  }

  fpComandoEnviado = pacote;
  LerResposta();

  const std::string dados = yanco::DadosResposta(fpRespostaComando);
  const std::string codigo = yanco::CodigoRetorno(pacote, fpRespostaComando, dados);
  // A return code is the printer refusing the command; a reply for another
  // frame says nothing of this one.
  fsRecusado = codigo != "00" && codigo != "EE";
  if (codigo != "00")
    throw EVornECFSemResposta("Erro retornado pela Impressora: " + m + "\n\n" + yanco::DescricaoRetorno(codigo));
  Sleep(fpIntervaloAposComando);
  return dados;
}

bool TVornECFYanco::VerificaFimLeitura(std::string& retorno, TDateTime& tempoLimite) {
  (void)tempoLimite;
  return yanco::RespostaCompleta(retorno);
}

// ---------------------------------------------------------------------------
// Activation

void TVornECFYanco::Ativar() {
  if (!fpDevice->PortaSerial())
    throw Exception("Esse modelo de impressora requer\nPorta Serial:  (COM1, COM2, COM3, ...)");
  fpDevice->SetHandShake(hsRTS_CTS);
  TVornECFClass::Ativar();
  fsVersaoCache.clear();
  fsNumECFCache.clear();
  fsNumCROCache.clear();
  fsNumCRZCache.clear();
  fsSubtotalCent.reset();
  try {
    if (EnviaComando("1FVORN") != "VORN") throw EVornECFNaoInicializado("Erro inicializando a impressora " + fpModeloStr);
  } catch (...) {
    Desativar();
    throw;
  }
}

// ---------------------------------------------------------------------------
// Registers

std::string TVornECFYanco::Status() { return EnviaComando("25"); }
std::string TVornECFYanco::Dump() { return EnviaComando("2E"); }

// The replies carry no check of their own: a figure is digits only, so a
// digit the line spoiled raises rather than read as another amount.
double TVornECFYanco::Dinheiro(const std::string& registrador, int descarta) {
  const std::string campo = CopyDe(EnviaComando(registrador), descarta + 1);
  return RoundTo2(static_cast<double>(DigitosDaResposta(campo, "Registrador " + registrador, fpModeloStr)) / 100.0);
}

std::string TVornECFYanco::Contador(const std::string& texto, const std::string& nome) {
  DigitosDaResposta(texto, nome, fpModeloStr);
  return texto;
}

std::string TVornECFYanco::NumCupom() { return Contador(EnviaComando("34077"), "NumCupom"); }

std::string TVornECFYanco::NumECF() {
  if (fsNumECFCache.empty()) fsNumECFCache = Contador(EnviaComando("34076"), "NumECF");
  return fsNumECFCache;
}

std::string TVornECFYanco::NumSerie() {
  return IdentidadeDaResposta(Copy(EnviaComando("2D0"), 8, 10), "NumSerie", fpModeloStr);
}

std::string TVornECFYanco::NumVersao() {
  if (fsVersaoCache.empty())
    fsVersaoCache = IdentidadeDaResposta(Copy(EnviaComando("2D0"), 18, 2), "NumVersao", fpModeloStr);
  return fsVersaoCache;
}

std::string TVornECFYanco::NumCRO() {
  if (fsNumCROCache.empty()) fsNumCROCache = Contador(Copy(Dump(), 750, 4), "NumCRO");
  return fsNumCROCache;
}

std::string TVornECFYanco::NumCRZ() {
  if (fsNumCRZCache.empty()) fsNumCRZCache = Contador(Copy(Dump(), 755, 4), "NumCRZ");
  return fsNumCRZCache;
}

double TVornECFYanco::Subtotal() { return Dinheiro("34072"); }
double TVornECFYanco::TotalPago() { return fsTotalPagoAcumulado; }
double TVornECFYanco::GrandeTotal() { return Dinheiro("34001"); }
double TVornECFYanco::VendaBruta() { return Dinheiro("34003"); }
double TVornECFYanco::TotalAcrescimos() { return RoundTo2(Dinheiro("34004") + Dinheiro("34005")); }
double TVornECFYanco::TotalDescontos() { return RoundTo2(Dinheiro("34006") + Dinheiro("34007")); }
double TVornECFYanco::TotalCancelamentos() { return Dinheiro("34008", 3); }
double TVornECFYanco::TotalSubstituicaoTributaria() { return Dinheiro("34067"); }
double TVornECFYanco::TotalIsencao() { return Dinheiro("34068"); }
double TVornECFYanco::TotalNaoTributado() { return Dinheiro("34069"); }

std::string TVornECFYanco::CNPJ() {
  return IdentidadeDaResposta(Trim(CopyDe(Trim(EnviaComando("34073")), 3)), "CNPJ", fpModeloStr);
}
std::string TVornECFYanco::IE() {
  return IdentidadeDaResposta(Trim(CopyDe(Trim(EnviaComando("34074")), 3)), "IE", fpModeloStr);
}

TDateTime TVornECFYanco::DataHora() {
  const std::string data = EnviaComando("34071");
  int barra = Pos("/", data);
  const int inicio = (barra < 3) ? 1 : barra - 2;
  const std::string texto = Copy(data, inicio, 8);
  const TDateTime dia = DataDDMMAA(Copy(texto, 1, 2), Copy(texto, 4, 2), Copy(texto, 7, 2), fpModeloStr);

  const std::string hora = EnviaComando("34070");
  const int doisPontos = Pos(":", hora);
  int h = 0, n = 0;
  if (doisPontos > 0) {
    h = static_cast<int>(StrToIntDef(Trim(Copy(hora, 1, doisPontos - 1)), 0));
    n = static_cast<int>(StrToIntDef(Copy(hora, doisPontos + 1, 2), 0));
  }
  TDateTime t = 0;
  if (!TryEncodeTime(h, n, 0, 0, t)) t = 0;
  return dia + t;
}

TDateTime TVornECFYanco::DataMovimento() {
  const std::string st = Status();
  return DataDDMMAA(Copy(st, 45, 2), Copy(st, 47, 2), Copy(st, 49, 2), fpModeloStr);
}

bool TVornECFYanco::HorarioVerao() {
  const std::string r = EnviaComando("34070");
  return !r.empty() && r.back() == 'V';
}

bool TVornECFYanco::SensorGaveta() { return CharEm(Status(), 7) == '0'; }
bool TVornECFYanco::SensorPoucoPapel() { return CharEm(Status(), 9) == '1'; }

TVornECFSituacao TVornECFYanco::SituacaoDocumento() {
  TVornECFSituacao s;
  if (!fpAtivo) {
    s.Estado = estNaoInicializada;
    return s;
  }
  const bool emPagamento = fsEmPagamento;
  {
    AoSair restaura([&] { fsEmPagamento = emPagamento; });
    fsEmPagamento = false;
    s.Estado = Estado();
  }
  s.COO = Trim(NumCupom());
  if (s.Estado == estVenda || s.Estado == estPagamento) s.Subtotal = Subtotal();
  return s;
}

TVornECFEstado TVornECFYanco::Estado() {
  if (!fpAtivo) {
    fpEstado = estNaoInicializada;
    return fpEstado;
  }
  fpEstado = estDesconhecido;
  const std::string st = Status();
  switch (CharEm(st, 3)) {
    case '3': fpEstado = estRequerX; break;
    case '4': fpEstado = estBloqueada; break;
    case '2': fpEstado = estLivre; break;
    default: break;
  }
  switch (CharEm(st, 11)) {
    case '2': fpEstado = estVenda; break;
    case '4': fpEstado = estPagamento; break;
    default: break;
  }
  if (fsEmPagamento) fpEstado = estPagamento;
  return fpEstado;
}

}  // namespace vorn
