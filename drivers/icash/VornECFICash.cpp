#include "drivers/icash/VornECFICash.h"

#include <cmath>

#include "core/VornMensagens.h"
#include "core/VornUtil.h"
#include "drivers/comum/Campos.h"
#include "drivers/comum/Controle.h"
#include "drivers/icash/ICashProtocolo.h"
#include "platform/AoSair.h"
#include "platform/Relogio.h"

namespace vorn {

namespace {

const char* const MsgComandoTalvezExecutado =
    "A impressora pode ter executado o comando: consulte o estado do documento antes de repeti-lo";

double CentesimosParaReal(const std::string& texto) {
  const double centesimos = StrToFloatDef(Trim(texto), 0);
  if (!std::isfinite(centesimos)) return 0;
  return centesimos / 100.0;
}

int Numero(const std::string& texto) { return static_cast<int>(StrToIntDef(texto, -1)); }

}  // namespace

TVornECFICash::TVornECFICash(TComponent* AOwner) : TVornECFClass(AOwner) {
  fpDevice->SetHandShake(hsNenhum);
  fpModeloStr = "ICash";
  fpRFDID = "IC";
}

TVornECFICash::~TVornECFICash() = default;

std::string TVornECFICash::MontaPacote(const std::string& cmd) { return icash::MontaQuadro(cmd); }

// ---------------------------------------------------------------------------
// Exchange

std::string TVornECFICash::EnviaComando_ECF(const std::string& cmd) {
  const std::string& m = fpModeloStr;
  AoSair fimRelatorio([this] { fsModoRelatorio = false; });
  fsHandshake = 0;
  fsByteStatus = 0;
  fsByteErro = 0;
  fsReenvios = 0;
  fsFalhaNoHandshake = false;
  fpComandoEnviado.clear();
  fpRespostaComando.clear();

  fsRespostaComDados = icash::RespostaTrazDados(cmd);
  const std::string pacote = MontaPacote(cmd);
  SerialPort& serial = fpDevice->Serial();
  serial.SetTempoLimiteBloqueio(2000);

  int falhas = 0;
  for (;;) {
    fsHandshake = 0;
    serial.LimpaBuffers();
    if (!TransmitirComando(pacote)) continue;
    fsQuadroTransmitido = true;
    try {
      fsHandshake = serial.RecebeByte(1500);
    } catch (const std::exception&) {
      fsHandshake = 0;
    }
    if (fsHandshake == ctl::ACK) {
      fsFalhaNoHandshake = false;
      break;
    }

    std::string mensagem;
    if (fsHandshake == 0)
      mensagem = "Impressora " + m + " não responde (ACK = 0)";
    else if (fsHandshake == ctl::NAK)
      mensagem = "Impressora " + m + " não reconheceu o Comando\r\n (ACK = 21)";
    else
      mensagem = "Erro. Resposta da Impressora " + m + " inválida\r\n (ACK = " + IntToStr(fsHandshake) + ")";
    // Whatever the printer still sends for this frame (or a late reply to the
    // one before) goes before anything is decided: a byte of it would be
    // read as the next handshake.
    if (fsHandshake == 0) DescartaAteSilencio(serial);
    serial.LimpaBuffers();
    ++falhas;
    const bool soLeitura = icash::ComandoSoLeitura(cmd);
    // A NAK proves the printer refused the frame, and a reading changes
    // nothing: either is sent again twice unasked. After a missing or
    // garbled handshake to a command that changes the printer's books, the
    // printer may have taken it: silence proves nothing (its handshake may
    // be lost on the line, or come after the wait), and sending the frame
    // again could sell an item or book a payment twice. A booking step asks
    // the printer what it holds before anything goes again; any other
    // command fails saying it may have been carried out.
    if ((fsHandshake == ctl::NAK || soLeitura) && falhas <= 2) {
      Sleep(100);
      continue;
    }
    fsFalhaNoHandshake = true;
    if (fsHandshake != ctl::NAK && !soLeitura) {
      if (fsEmLancamento) {
        fsHandshakePerdido = true;
        throw EVornECFSemResposta(mensagem);
      }
      throw EVornECFSemResposta(mensagem + "\r\n\r\n" + MsgComandoTalvezExecutado);
    }
    if (!PerguntaRetentar(mensagem + "\r\n\r\n" + MsgVerificaCabos, "LerACK")) {
      // Refused by the printer, every time it was sent.
      fsRecusado = fsHandshake == ctl::NAK;
      throw EVornECFSemResposta(mensagem);
    }
  }

  fpComandoEnviado = pacote;
  LerResposta();

  const std::string& r = fpRespostaComando;
  std::string resultado;
  if (fsModoRelatorio) {
    if (r.size() >= 2) fsByteStatus = static_cast<uint8_t>(r[r.size() - 2]);
    if (!r.empty()) fsByteErro = static_cast<uint8_t>(r.back());
    resultado = icash::TextoRelatorio(r);
  } else {
    if (r.size() >= 1) fsByteStatus = static_cast<uint8_t>(r[0]);
    if (r.size() >= 2) fsByteErro = static_cast<uint8_t>(r[1]);
    resultado = icash::DadosNormal(r);
  }

  const std::string erro = icash::DescricaoErro(fsByteErro, m);
  // The printer answered and refused: it booked nothing.
  fsRecusado = !erro.empty();
  if (!erro.empty())
    throw EVornECFSemResposta("Erro retornado pela Impressora: " + m + "\r\n\r\n" + "Erro..: " + erro + "\r\n" +
                              "Status: " + icash::DescricaoStatus(fsByteStatus, m));
  Sleep(fpIntervaloAposComando);
  return resultado;
}

bool TVornECFICash::DescartaAteSilencio(SerialPort& serial) {
  // Bounded: a line that never falls silent must not hold the caller.
  bool chegou = false;
  for (int n = 0; n < 4096; ++n) {
    try {
      serial.RecebeByte(300);
      chegou = true;
    } catch (const std::exception&) {
      break;
    }
  }
  return chegou;
}

bool TVornECFICash::VerificaFimLeitura(std::string& retorno, TDateTime& tempoLimite) {
  (void)tempoLimite;
  SerialPort& serial = fpDevice->Serial();
  if (retorno.size() == 2 && fsModoRelatorio) {
    // A report text read in pieces, or the two bytes of a refused reading: a
    // text comes in one stream, so a byte that follows within a short
    // settling time belongs to it (readings are long; the wait is nothing
    // beside them).
    try {
      retorno += static_cast<char>(serial.RecebeByte(100));
    } catch (const std::exception&) {
      return true;
    }
  } else if (retorno.size() == 2) {
    // Status and error alone. A register or the totals dump always come in
    // a frame behind these two bytes, unless the error byte refuses the
    // command: for them two bytes are only the first piece of a reply read
    // in pieces, and the reading goes on for the frame. Any other command is
    // complete here, at once.
    const bool semErro = static_cast<uint8_t>(retorno[1]) == ' ';
    if (!(fsRespostaComDados && semErro)) return true;
    return false;
  }
  if (fsModoRelatorio) return icash::RelatorioCompleto(retorno);

  switch (icash::LeituraNormal(retorno)) {
    case icash::Leitura::Incompleta:
      return false;
    case icash::Leitura::Completa:
      serial.EnviaByte(static_cast<uint8_t>(ctl::ACK));
      return true;
    case icash::Leitura::ConferenciaErrada:
      break;
  }
  // A damaged reply is refused and sent again by the printer, a bounded
  // number of times: a line that spoils every copy must not hold the caller.
  if (++fsReenvios > MaxReenvios)
    throw EVornECFSemResposta("Resposta da Impressora " + fpModeloStr + " com erro de conferência após " +
                              IntToStr(MaxReenvios) + " reenvios");
  retorno.clear();
  serial.LimpaBuffers();
  serial.EnviaByte(static_cast<uint8_t>(ctl::NAK));
  return false;
}

// ---------------------------------------------------------------------------
// Activation

void TVornECFICash::Ativar() {
  if (!fpDevice->PortaSerial())
    throw Exception("A impressora: " + fpModeloStr + " requer\nPorta Serial:  (COM1, COM2, COM3, ...)");
  TVornECFClass::Ativar();
  // The identity values live as long as the driver, but an activation must
  // ask the printer that is there now: its answers replace them.
  fsVersaoCache.clear();
  fsNumECFCache.clear();
  fsNumLojaCache.clear();
  fsNumCROCache.clear();
  EsqueceFiguras();
  try {
    if (NumVersao().empty()) throw EVornECFNaoInicializado("Erro inicializando a impressora " + fpModeloStr);
  } catch (...) {
    Desativar();
    throw;
  }
}

// ---------------------------------------------------------------------------
// Registers

double TVornECFICash::Dinheiro(const std::string& registrador) {
  return CentesimosParaReal(EnviaComando(registrador));
}

double TVornECFICash::SomaDinheiro(const std::string& r1, const std::string& r2) {
  return CentesimosParaReal(Copy(EnviaComando(r1), 8, 13)) + CentesimosParaReal(Copy(EnviaComando(r2), 8, 13));
}

TDateTime TVornECFICash::DataHora() {
  const std::string r = EnviaComando("67081");
  TDateTime d = 0, t = 0;
  if (!TryEncodeDate(Numero(Copy(r, 5, 4)), Numero(Copy(r, 3, 2)), Numero(Copy(r, 1, 2)), d) ||
      !TryEncodeTime(Numero(Copy(r, 9, 2)), Numero(Copy(r, 11, 2)), Numero(Copy(r, 13, 2)), 0, t))
    throw EVornECFSemResposta("Data e hora inválidas na resposta da Impressora " + fpModeloStr + ": " + r);
  return d + t;
}

TDateTime TVornECFICash::DataMovimento() {
  const std::string r = EnviaComando("67083");
  TDateTime d = 0;
  if (!TryEncodeDate(Numero(Copy(r, 5, 4)), Numero(Copy(r, 3, 2)), Numero(Copy(r, 1, 2)), d))
    throw EVornECFSemResposta("Data inválida na resposta da Impressora " + fpModeloStr + ": " + r);
  return d;
}

std::string TVornECFICash::NumCupom() { return Copy(EnviaComando("67002"), 7, 6); }
std::string TVornECFICash::NumCOOInicioDia() { return Copy(EnviaComando("67002"), 1, 6); }

std::string TVornECFICash::NumECF() {
  if (Trim(fsNumECFCache).empty()) fsNumECFCache = EnviaComando("67086");
  return fsNumECFCache;
}

std::string TVornECFICash::NumLoja() {
  if (Trim(fsNumLojaCache).empty()) fsNumLojaCache = EnviaComando("67085");
  return fsNumLojaCache;
}

std::string TVornECFICash::NumVersao() {
  if (fsVersaoCache.empty()) fsVersaoCache = EnviaComando("67089");
  return fsVersaoCache;
}

std::string TVornECFICash::NumCRO() {
  if (Trim(fsNumCROCache).empty()) fsNumCROCache = EnviaComando("67000");
  return fsNumCROCache;
}

std::string TVornECFICash::NumSerie() { return EnviaComando("67091"); }
std::string TVornECFICash::NumCRZ() { return EnviaComando("67001"); }
std::string TVornECFICash::NumGNF() { return EnviaComando("67003"); }
std::string TVornECFICash::NumCCF() { return EnviaComando("67004"); }
std::string TVornECFICash::NumGRG() { return EnviaComando("67005"); }
std::string TVornECFICash::NumCDC() { return EnviaComando("67008"); }
std::string TVornECFICash::CNPJ() { return EnviaComando("67094"); }
std::string TVornECFICash::IE() { return EnviaComando("67095"); }

double TVornECFICash::GrandeTotal() { return Dinheiro("67009"); }
double TVornECFICash::VendaBruta() { return Dinheiro("67010"); }
double TVornECFICash::TotalCancelamentos() { return Dinheiro("67011"); }
double TVornECFICash::TotalDescontos() { return Dinheiro("67012"); }
double TVornECFICash::TotalAcrescimos() { return Dinheiro("67013"); }
double TVornECFICash::TotalSubstituicaoTributaria() { return SomaDinheiro("67036", "67037"); }
double TVornECFICash::TotalIsencao() { return SomaDinheiro("67038", "67039"); }
double TVornECFICash::TotalNaoTributado() { return SomaDinheiro("67040", "67041"); }
double TVornECFICash::Subtotal() { return CentesimosParaReal(Copy(EnviaComando("2E"), 1, 14)); }
double TVornECFICash::TotalPago() { return CentesimosParaReal(Copy(EnviaComando("2E"), 29, 14)); }

bool TVornECFICash::SensorGaveta() { return CharEm(EnviaComando("67082"), 1) == '1'; }
bool TVornECFICash::SensorPoucoPapel() { return CharEm(EnviaComando("67082"), 2) == '0'; }
bool TVornECFICash::HorarioVerao() { return CharEm(EnviaComando("67082"), 3) == '1'; }

TVornECFEstado TVornECFICash::Estado() {
  if (!fpAtivo) {
    fpEstado = estNaoInicializada;
    return fpEstado;
  }
  EnviaComando("10");
  switch (fsByteStatus) {
    case '0': case 'H': fpEstado = estLivre; break;
    case '1': case '2': fpEstado = estVenda; break;
    case '3': case '4': case '5': fpEstado = estPagamento; break;
    case '6': case '7': case '8': case '9': case 'A': fpEstado = estNaoFiscal; break;
    case 'B': case 'F': fpEstado = estRelatorio; break;
    case 'D': fpEstado = estBloqueada; break;
    case 'E': fpEstado = estRequerZ; break;
    // The printer's own states with no place in the component's.
    case 'C': case 'G': fpEstado = estDesconhecido; break;
    default:
      // A byte the printer never sends there: the line spoiled it, and the
      // state is not read (taken for "unknown" it would pass for a state).
      fpEstado = estDesconhecido;
      throw EVornECFSemResposta("Erro retornado pela Impressora: " + fpModeloStr + "\r\n\r\nEstado ilegível na resposta: " +
                                TextoCampo(std::string(1, static_cast<char>(fsByteStatus))));
  }
  return fpEstado;
}

}  // namespace vorn
