/*
 * Drives the Epson fiscal printer over a serial line. Each query names a command with Comando, may
 * add fields, sends it with Envia, and reads fields back from the one shared reply object, so a
 * later command overwrites what an earlier one left there. EnviaComando_ECF sends the frame and
 * waits for ACK. VerificaFimLeitura takes reply frames from the bytes received, answers each with
 * ACK or NAK, and drops frames whose sequence differs. Totals and counters are two raw replies
 * kept as caches until LimpaCaches. Booking steps go through Lancamento: it forbids blind
 * resending, and when an exchange fails after its frame left, it reads the printer to settle
 * whether the step was done.
 */
#include "drivers/epson/VornECFEpson.h"

#include <exception>

#include "core/VornMensagens.h"
#include "core/VornUtil.h"
#include "drivers/comum/Campos.h"
#include "drivers/comum/Controle.h"
#include "platform/AoSair.h"
#include "platform/DataHora.h"
#include "platform/Relogio.h"
#include "platform/Serial.h"

namespace vorn {

namespace {

// Byte values of the control characters, so they compare with the int RecebeByte returns and can
// go out through EnviaByte.
constexpr uint8_t ACK = static_cast<uint8_t>(ctl::ACK);
constexpr uint8_t NAK = static_cast<uint8_t>(ctl::NAK);

// Refused frames in one exchange before the printer is given up on: each one
// is answered with NAK and sent again, so a line that spoils every copy would
// otherwise keep the exchange alive for ever.
constexpr int MaxQuadrosRecusados = 5;

// Money and percentages come as whole hundredths.
double Centesimos(const std::string& texto) {
  // For example "  12345" trims to 12345 and gives 123.45; a blank field, or one that is no
  // number, falls to StrToIntDef's default and gives 0.
  return RoundTo2(static_cast<double>(StrToIntDef(Trim(texto), 0)) / 100.0);
}

// The first `tamanho` characters of a field are all digits.
bool ComecaComDigitos(const std::string& s, size_t tamanho) {
  // A field that is too short fails before any Copy, so a seven-character date never reaches the
  // conversion.
  if (s.size() < tamanho) return false;
  for (size_t i = 0; i < tamanho; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// A date or time field the printer sent that is none: the printer's reply is
// at fault, and the caller hears it as the library's no-answer error naming
// the field, never as a bare conversion failure.
[[noreturn]] void CampoIlegivel(const std::string& modelo, const char* campo, const std::string& texto) {
  // The offending text goes into the message through TextoCampo, so the log shows what the printer
  // actually sent.
  throw EVornECFSemResposta("Resposta inválida da Impressora " + modelo + ": " + campo + " \"" + TextoCampo(texto) +
                            "\"");
}

// A ddmmyyyy field.
TDateTime DataDDMMAAAA(const std::string& texto, const std::string& modelo) {
  TDateTime data = 0;
  // Copy is 1-based: characters 1..2 are the day, 3..4 the month and 5..8 the year. Eight digits
  // that make no calendar date, such as day 31 in a 30-day month, fail TryEncodeDate and take the
  // same error path as letters.
  if (!ComecaComDigitos(texto, 8) ||
      !TryEncodeDate(static_cast<int>(StrToInt(Copy(texto, 5, 4))), static_cast<int>(StrToInt(Copy(texto, 3, 2))),
                     static_cast<int>(StrToInt(Copy(texto, 1, 2))), data))
    CampoIlegivel(modelo, "data", texto);
  return data;
}

// An hhmmss field.
TDateTime HoraHHMMSS(const std::string& texto, const std::string& modelo) {
  TDateTime hora = 0;
  // Characters 1..2 are hours, 3..4 minutes and 5..6 seconds, with milliseconds 0; DataHora and
  // DataMovimento add this to the date from the field before it.
  if (!ComecaComDigitos(texto, 6) ||
      !TryEncodeTime(static_cast<int>(StrToInt(Copy(texto, 1, 2))), static_cast<int>(StrToInt(Copy(texto, 3, 2))),
                     static_cast<int>(StrToInt(Copy(texto, 5, 2))), 0, hora))
    CampoIlegivel(modelo, "hora", texto);
  return hora;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

TVornECFEpson::TVornECFEpson(TComponent* AOwner)
    : TVornECFClass(AOwner),
      fsComando(std::make_unique<TVornECFEpsonComando>()),
      fsResposta(std::make_unique<TVornECFEpsonResposta>()) {
  // The line defaults are 38400 baud, 8 data bits, no parity, one stop bit and DTR/DSR handshake;
  // EnviaComando_ECF raises DTR only while this handshake is still the one set.
  fpDevice->SetBaud(38400);
  fpDevice->SetParity(pNone);
  fpDevice->SetStop(s1);
  fpDevice->SetData(8);
  fpDevice->SetHandShake(hsDTR_DSR);
  // Starting decimals only; Ativar replaces them with what command 0585 reports, keeping these
  // when a field is no number.
  fpDecimaisQtd = 3;
  fpDecimaisPreco = 2;
  fpModeloStr = "Epson";
  fpMFD = true;
  fpImpressoraTermica = true;
}

TVornECFEpson::~TVornECFEpson() = default;

// ---------------------------------------------------------------------------
// Exchange

void TVornECFEpson::PreparaComandoUsuario(const std::string& texto) {
  // Splits the caller's text on FS: part 0 is the code, part 1 the extension, and every later part
  // one field, empty parts included.
  std::vector<std::string> partes;
  std::string atual;
  for (char c : texto) {
    if (c == ctl::FS) {
      partes.push_back(atual);
      atual.clear();
    } else {
      atual += c;
    }
  }
  partes.push_back(atual);
  // A text with no FS at all gets the extension "0000", so only a command code may be given.
  if (partes.size() == 1) partes.push_back("0000");
  fsComando->SetComando(partes[0]);
  fsComando->SetExtensao(partes[1]);
  for (size_t i = 2; i < partes.size(); ++i) fsComando->AddParam(partes[i]);
}

std::string TVornECFEpson::EnviaComando_ECF(const std::string& cmd) {
  // An empty text sends the command already built through Comando and Campo, untouched.
  if (!cmd.empty()) PreparaComandoUsuario(cmd);
  const std::string pacote = fsComando->MontaPacote();
  const std::string& m = fpModeloStr;

  // Cleared before sending, so a failed exchange leaves neither the last command nor the last
  // reply's fields to be read as this one's.
  fpComandoEnviado.clear();
  fpRespostaComando.clear();
  fsResposta->SetResposta("");
  fsQuadrosRecusados = 0;

  // A command that needs longer (a reading, a reduction) raises the time-out
  // for this exchange only.
  const int timeOut = TimeOut();
  // Puts back the time-out that was in force before, whether the exchange returns or throws.
  AoSair restaura([this, timeOut] {
    if (TimeOut() != timeOut) SetTimeOut(timeOut);
  });
  if (fsComando->TimeOutComando() > timeOut) SetTimeOut(fsComando->TimeOutComando());

  SerialPort& serial = fpDevice->Serial();
  serial.SetTempoLimiteBloqueio(2000);

  // Lancamento reads these flags after a failure: whether the frame left the driver, whether the
  // printer refused it, and whether the ACK was lost.
  fsQuadroTransmitido = fsRecusado = fsHandshakePerdido = false;
  for (;;) {
    serial.LimpaBuffers();
    // A frame that could not be written is tried again after clearing the buffers; no count limits
    // this.
    if (!TransmitirComando(pacote)) continue;
    fsQuadroTransmitido = true;
    if (fpDevice->HandShake() == hsDTR_DSR) serial.DefineDTR(true);
    if (!serial.LeCTS()) serial.DefineRTS(false);

    int ack = 0;
    try {
      // Waits for a single reply byte; a serial error is treated like silence and becomes 0.
      ack = serial.RecebeByte(1500);
    } catch (const ESerialErro&) {
      ack = 0;
    }
    if (ack == ACK) break;

    std::string mensagem;
    if (ack == 0)
      mensagem = "Impressora " + m + " não responde (ACK = 0)";
    else if (ack == NAK)
      mensagem = "Impressora " + m + " não reconheceu o Comando\r\n (NACK)";
    else
      mensagem = "Erro. Resposta da Impressora " + m + " inválida\r\n (ACK = " + IntToStr(ack) + ")";
    serial.LimpaBuffers();
    // During a booking, silence or a stray byte throws at once with fsHandshakePerdido set, so
    // Lancamento settles by reading; a NAK is different, because the printer then surely has not
    // taken the frame.
    if (ack != NAK && fsSemReenvioCego) {
      // No ACK, or a byte that was none: the printer may have taken the
      // frame. A booking is not sent again on a guess; it is settled by
      // reading the printer (and a settling reading is taken again).
      fsHandshakePerdido = true;
      throw EVornECFSemResposta(mensagem);
    }
    // A NAK: the printer refused the frame, and the same frame may go again.
    // Anything else outside a booking: a reading, which may go again.
    if (!PerguntaRetentar(mensagem + "\r\n\r\n" + MsgVerificaCabos, "LerACK")) {
      // Set only when the operator declines; a NAK then tells Lancamento the printer holds nothing
      // of the command, so it rethrows instead of settling.
      fsRecusado = ack == NAK;
      throw EVornECFSemResposta(mensagem);
    }
  }

  // Recorded only after the ACK, so fpComandoEnviado names a frame the printer accepted.
  fpComandoEnviado = pacote;
  LerResposta();

  const std::string erro = fsResposta->DescricaoErro();
  // The printer's own answer that it did not carry the command out.
  fsRecusado = !erro.empty();
  // A return code other than 0000 gives a non-empty message and throws with the code and its text.
  if (!erro.empty())
    throw EVornECFSemResposta("Erro retornado pela Impressora: " + m + "\n\nErro: " + fsResposta->CodRetorno() +
                              " - " + erro);
  // The pause comes only after a successful exchange; the result is empty because callers read the
  // reply through fsResposta.
  Sleep(fpIntervaloAposComando);
  return "";
}

// Takes whole frames out of `retorno` one by one. A busy frame moves the deadline to now plus
// TimeOut and returns false so that reading goes on. A malformed frame gets NAK and is counted,
// while an out-of-sequence one gets ACK and is dropped. The first good frame with the right
// sequence replaces `retorno` and returns true.
bool TVornECFEpson::VerificaFimLeitura(std::string& retorno, TDateTime& tempoLimite) {
  std::string quadro;
  while (epson::ExtraiQuadro(retorno, quadro)) {
    if (quadro == epson::QuadroOcupado()) {
      // Still working: the wait starts over.
      tempoLimite = IncSecond(Now(), TimeOut());
      return false;
    }
    try {
      fsResposta->SetResposta(quadro);
    } catch (const Exception&) {
      // NAK asks the printer to send the reply again; the count started at zero in
      // EnviaComando_ECF, so it covers this one exchange.
      fpDevice->Serial().EnviaByte(NAK);
      GravaLog("Pacote Inválido, NACK enviado: " + quadro, true);
      // With the limit at 5, the fifth malformed frame still gets its NAK, then clears the reply
      // and ends the exchange.
      if (++fsQuadrosRecusados >= MaxQuadrosRecusados) {
        fsResposta->SetResposta("");
        throw EVornECFSemResposta("Impressora " + fpModeloStr + " enviou " + IntToStr(fsQuadrosRecusados) +
                                  " respostas inválidas");
      }
      continue;
    }
    // ACK goes out before the sequence check, so a late reply to an earlier command is
    // acknowledged, kept off the line and discarded, and the loop looks at the next frame.
    fpDevice->Serial().EnviaByte(ACK);
    if (fsResposta->Sequencia() != fsComando->Sequencia()) {
      GravaLog("Sequencia de Resposta (" + IntToStr(fsResposta->Sequencia()) + ")diferente da enviada (" +
                   IntToStr(fsComando->Sequencia()) + "). Bloco Desprezado: " + quadro,
               true);
      fsResposta->SetResposta("");
      continue;
    }
    retorno = quadro;
    return true;
  }
  return false;
}

void TVornECFEpson::Envia() { EnviaComando(""); }

void TVornECFEpson::Comando(const std::string& codigo, const std::string& extensao) {
  fsComando->SetComando(codigo);
  // "0000" is the extension SetComando already set, so only another value is passed on.
  if (extensao != "0000") fsComando->SetExtensao(extensao);
}

// ---------------------------------------------------------------------------
// Activation

void TVornECFEpson::Ativar() {
  const std::string& m = fpModeloStr;
  // Only a serial port is accepted; the check comes before the base activation, so nothing is
  // opened.
  if (!fpDevice->PortaSerial())
    throw Exception("A impressora: " + m + " requer\r\nPorta Serial:  (COM1, COM2, COM3, ...)");

  TVornECFClass::Ativar();
  fsVersao.clear();
  fsNumECF.clear();
  fsNumLoja.clear();
  fsCNPJ.clear();
  fsIE.clear();
  fsIM.clear();
  fsCliche.clear();
  fsNumUsuario.clear();
  LimpaCaches();
  // The driver starts with no known item number, as after a failed booking step.
  fsItensConhecidos = -1;

  // The inner catch turns any standard error from the three setup commands into
  // EVornECFNaoInicializado; the outer one deactivates on anything, that included, and rethrows.
  try {
    try {
      Comando("0905");
      Envia();
      // The column count falls back to 48 when field 0 is no number.
      fpColunas = static_cast<int>(StrToIntDef(Trim(Resposta(0)), 48));

      Comando("0585");
      Envia();
      fpDecimaisQtd = static_cast<int>(StrToIntDef(Trim(Resposta(0)), fpDecimaisQtd));
      fpDecimaisPreco = static_cast<int>(StrToIntDef(Trim(Resposta(1)), fpDecimaisPreco));

      Comando("090A");
      Envia();
      // These features count as present only for the exact field "S".
      fsPermiteCheque = Resposta(4) == "S";
      fsPermiteCMC7 = Resposta(14) == "S";
    } catch (const std::exception& e) {
      throw EVornECFNaoInicializado("Erro inicializando a impressora " + m + "\r\n" + MensagemDe(e));
    }
  } catch (...) {
    Desativar();
    throw;
  }
}

// ---------------------------------------------------------------------------
// Register blocks

void TVornECFEpson::LimpaCaches() {
  fsTotalizadores.clear();
  fsContadores.clear();
}

void TVornECFEpson::LeTotalizadoresEpson() {
  // Reads 0906 once and keeps the whole raw frame until LimpaCaches or a failed read clears it.
  if (!fsTotalizadores.empty()) return;
  Comando("0906");
  Envia();
  fsTotalizadores = fsResposta->RespostaBruta();
}

void TVornECFEpson::LeContadoresEpson() {
  if (!fsContadores.empty()) return;
  Comando("0907");
  Envia();
  fsContadores = fsResposta->RespostaBruta();
}

std::string TVornECFEpson::CampoTotalizadores(int n) {
  LeTotalizadoresEpson();
  // Parsing the cached frame again overwrites fsResposta, so after this call the shared reply is
  // the totals reply, not the last command's.
  fsResposta->SetResposta(fsTotalizadores);
  return Resposta(n);
}

std::string TVornECFEpson::CampoContadores(int n) {
  LeContadoresEpson();
  fsResposta->SetResposta(fsContadores);
  // A counter the reply does not hold (a reply cut short) is no counter: the
  // read fails rather than answer a number the printer never gave.
  if (n < 0 || static_cast<size_t>(n) >= fsResposta->Params().size()) {
    // Clearing the cache makes the next read send 0907 again, instead of reusing a short reply.
    fsContadores.clear();
    throw EVornECFSemResposta("Resposta do ECF inválida: o comando 0907 não trouxe o contador " + IntToStr(n));
  }
  return Resposta(n);
}

double TVornECFEpson::TotalDoCampo(int n) {
  const std::string valor = CampoTotalizadores(n);
  // A total the reply does not hold fails the read; one it holds but that is
  // no number reads 0, as the printer's own blank fields do.
  if (n < 0 || static_cast<size_t>(n) >= fsResposta->Params().size()) {
    fsTotalizadores.clear();
    throw EVornECFSemResposta("Resposta do ECF inválida: o comando 0906 não trouxe o total " + IntToStr(n));
  }
  // A field "0001234" gives 12.34 through Centesimos.
  return Centesimos(valor);
}

std::string TVornECFEpson::CampoDentroDoCupom(const std::string& codigo, int campo) {
  try {
    Comando(codigo);
    Envia();
  } catch (const EVornECFSemResposta& e) {
    // 0102: no receipt is open, so there is nothing to add up.
    if (Pos("0102", e.Message()) > 0) return "";
    throw;
  }
  return Resposta(campo);
}

// ---------------------------------------------------------------------------
// Identity

void TVornECFEpson::LeIdentificacao() {
  // Command 0507 fills all identity fields in one read. The getters below reach it through
  // NumLoja, which reads only while fsNumLoja is empty.
  Comando("0507");
  Envia();
  fsCliche = Trim(Resposta(0));
  fsCNPJ = Trim(Resposta(5));
  fsIE = Trim(Resposta(6));
  fsIM = Trim(Resposta(7));
  fsNumECF = Resposta(8);
  // Only the digits of the store field are kept, while the ECF number is kept as sent.
  fsNumLoja = ApenasDigitos(Resposta(9));
  fsNumUsuario = Trim(Resposta(11));
}

std::string TVornECFEpson::NumLoja() {
  if (fsNumLoja.empty()) LeIdentificacao();
  return fsNumLoja;
}

std::string TVornECFEpson::NumECF() {
  if (fsNumECF.empty()) NumLoja();
  return fsNumECF;
}

std::string TVornECFEpson::CNPJ() {
  if (fsCNPJ.empty()) NumLoja();
  return fsCNPJ;
}

std::string TVornECFEpson::IE() {
  if (fsIE.empty()) NumLoja();
  return fsIE;
}

std::string TVornECFEpson::IM() {
  if (fsIM.empty()) NumLoja();
  return fsIM;
}

std::string TVornECFEpson::Cliche() {
  if (fsCliche.empty()) NumLoja();
  return fsCliche;
}

std::string TVornECFEpson::NumUsuario() {
  if (fsNumUsuario.empty()) NumLoja();
  return fsNumUsuario;
}

std::string TVornECFEpson::NumSerie() {
  // Each call sends 0402 and stores field 5 as the version, which NumVersao then reuses.
  Comando("0402");
  Envia();
  fsVersao = Resposta(5);
  return Resposta(0);
}

std::string TVornECFEpson::NumVersao() {
  if (fsVersao.empty()) NumSerie();
  return fsVersao;
}

std::string TVornECFEpson::SubModeloECF() {
  Comando("0402");
  Envia();
  return Resposta(3);
}

TDateTime TVornECFEpson::DataHoraSwBasico() {
  Comando("0402");
  Envia();
  return DataDDMMAAAA(Resposta(8), fpModeloStr);
}

TDateTime TVornECFEpson::DataHora() {
  Comando("0502");
  Envia();
  // Date and time come as separate fields of one reply and are added into one value; either one
  // unreadable throws CampoIlegivel.
  return DataDDMMAAAA(Resposta(0), fpModeloStr) + HoraHHMMSS(Resposta(1), fpModeloStr);
}

TDateTime TVornECFEpson::DataMovimento() {
  Comando("080A");
  Envia();
  return DataDDMMAAAA(Resposta(0), fpModeloStr) + HoraHHMMSS(Resposta(1), fpModeloStr);
}

// Each line is padded to 42 characters and the two are joined by '|'; IdentificaPAF cuts longer
// lines to 42 with the 1-based Copy.
std::string TVornECFEpson::PAF() { return CompletaDireita(fsLinhaPAF1, 42) + "|" + CompletaDireita(fsLinhaPAF2, 42); }

void TVornECFEpson::IdentificaPAF(const std::string& linha1, const std::string& linha2) {
  fsLinhaPAF1 = Copy(linha1, 1, 42);
  fsLinhaPAF2 = Copy(linha2, 1, 42);
}

// ---------------------------------------------------------------------------
// Counters and totals

std::string TVornECFEpson::NumCupom() { return CampoContadores(0); }
// Indices into the 0907 reply; field 5 is read by none of these.
std::string TVornECFEpson::NumCRZ() { return CampoContadores(1); }
std::string TVornECFEpson::NumCRO() { return CampoContadores(2); }
std::string TVornECFEpson::NumGNF() { return CampoContadores(3); }
std::string TVornECFEpson::NumCDC() { return CampoContadores(4); }
std::string TVornECFEpson::NumGRG() { return CampoContadores(6); }
std::string TVornECFEpson::NumCCF() { return CampoContadores(7); }

std::string TVornECFEpson::NumCOOInicioDia() {
  Comando("080A");
  Envia();
  return Resposta(4);
}

// Outside a receipt CampoDentroDoCupom gives "", which Centesimos reads as 0.
double TVornECFEpson::Subtotal() { return Centesimos(CampoDentroDoCupom("0A03", 0)); }

double TVornECFEpson::TotalPago() { return Centesimos(CampoDentroDoCupom("0A0A", 2)); }

int TVornECFEpson::NumUltimoItem() {
  // With no receipt open the empty field gives item 0.
  return static_cast<int>(StrToIntDef(Trim(CampoDentroDoCupom("0903", 0)), 0));
}

// Indices into the 0906 reply; each is in hundredths and fails when the reply is too short.
double TVornECFEpson::GrandeTotal() { return TotalDoCampo(0); }
double TVornECFEpson::VendaBruta() { return TotalDoCampo(1); }
double TVornECFEpson::TotalCancelamentos() { return TotalDoCampo(2); }
double TVornECFEpson::TotalDescontos() { return TotalDoCampo(3); }
double TVornECFEpson::TotalCancelamentosISSQN() { return TotalDoCampo(5); }
double TVornECFEpson::TotalDescontosISSQN() { return TotalDoCampo(6); }
double TVornECFEpson::TotalAcrescimos() { return TotalDoCampo(8); }
double TVornECFEpson::TotalAcrescimosISSQN() { return TotalDoCampo(9); }
double TVornECFEpson::TotalSubstituicaoTributaria() { return TotalDoCampo(15); }
double TVornECFEpson::TotalIsencao() { return TotalDoCampo(16); }
double TVornECFEpson::TotalNaoTributado() { return TotalDoCampo(17); }
double TVornECFEpson::TotalSubstituicaoTributariaISSQN() { return TotalDoCampo(18); }
double TVornECFEpson::TotalIsencaoISSQN() { return TotalDoCampo(19); }
double TVornECFEpson::TotalNaoTributadoISSQN() { return TotalDoCampo(20); }

// ---------------------------------------------------------------------------
// State

TVornECFEstado TVornECFEpson::Estado() {
  // Without an active printer no command is sent. From here on, a failing exchange leaves
  // estDesconhecido in fpEstado.
  fpEstado = estNaoInicializada;
  if (!fpAtivo) return fpEstado;
  fpEstado = estDesconhecido;

  Comando("0810");
  Envia();
  // Characters 1..2 are the two top bits and 13..16 the low four, the same bits LeDocumentoEpson
  // reads with shifts and masks.
  const std::string bits = InteiroParaBinario(fsResposta->StatusFiscal(), 16);
  const std::string documento = Copy(bits, 13, 4);
  const std::string situacao = Resposta(0);

  TVornECFEstado estado = estDesconhecido;
  // An open document wins over the situation field. For example, low bits 0001 mean a receipt is
  // open whatever field 0 says. Field 0 decides only for other documents, and a free printer needs
  // 0000 as well; any other combination stays unknown.
  if (Copy(bits, 1, 2) != "11") {
    estado = estDesconhecido;
  } else if (documento == "0001") {
    if (fsEmPagamento) {
      estado = estPagamento;
    } else {
      Comando("0A0A");
      Envia();
      // A string comparison: "0", "1" and an empty field fall below "2" and mean sale, and "2" and
      // above mean payment.
      estado = (Resposta(10) < std::string("2")) ? estVenda : estPagamento;
    }
  } else if (documento == "1000") {
    estado = estNaoFiscal;
  } else if (documento == "0010" || documento == "0011" || documento == "0100") {
    estado = estRelatorio;
  } else if (situacao == "2") {
    estado = estBloqueada;
  } else if (situacao == "4") {
    estado = estRequerZ;
  } else if (situacao == "3") {
    estado = estRequerX;
  } else if (documento == "0000") {
    estado = estLivre;
  }
  fpEstado = estado;
  return estado;
}

TVornECFSituacao TVornECFEpson::SituacaoDocumento() {
  // Caches are dropped so the COO and totals reflect the printer now, not an earlier read.
  LimpaCaches();
  TVornECFSituacao s;
  const bool pagando = fsEmPagamento;
  // Forced off so Estado asks 0A0A instead of trusting the flag; the caller's value is put back
  // whether Estado returns or throws.
  fsEmPagamento = false;
  try {
    s.Estado = Estado();
  } catch (...) {
    fsEmPagamento = pagando;
    throw;
  }
  fsEmPagamento = pagando;
  s.COO = Trim(NumCupom());
  // Item, subtotal and paid amount are read only while a receipt is open.
  if (s.Estado == estVenda || s.Estado == estPagamento) {
    s.UltimoItem = NumUltimoItem();
    s.Subtotal = Subtotal();
    s.TotalPago = TotalPago();
  }
  return s;
}

// ---------------------------------------------------------------------------
// Settling a booking step whose exchange failed

void TVornECFEpson::Lancamento(const std::string& operacao, const std::function<void()>& envia,
                               const TApura& apura) {
  // Each pass sends the step once. Success returns. A failure after the frame left is settled by
  // reading the printer, and a step found undone goes to the operator, whose retry starts a new
  // pass.
  for (;;) {
    std::exception_ptr falha;
    bool handshakePerdido = false;
    {
      // Blind resending is forbidden only inside this block; the flag clears on leaving it, even
      // by a throw.
      AoSair restaura([this] { fsSemReenvioCego = false; });
      fsSemReenvioCego = true;
      fsQuadroTransmitido = fsRecusado = fsHandshakePerdido = false;
      try {
        envia();
        return;
      } catch (const std::exception&) {
        // Refused before the frame left, or by the printer itself: it has
        // nothing of the command.
        if (!fsQuadroTransmitido || fsRecusado) throw;
        // Kept for the settlement and the operator prompt, which need the original failure.
        falha = std::current_exception();
        handshakePerdido = fsHandshakePerdido;
      }
    }
    // What the driver knew of the receipt may have changed.
    LimpaCaches();
    fsItensConhecidos = -1;
    bool feito = false;
    {
      AoSair restaura([this] { fsSemReenvioCego = false; });
      fsSemReenvioCego = true;
      feito = LiquidaLancamento(operacao, falha, apura);
    }
    if (feito) return;
    // Not carried out: a lost handshake is the operator's to retry, as a new
    // frame, now that it cannot book the step twice; anything else passes on.
    ReenviaSeOOperadorPedir(falha, handshakePerdido);
  }
}

TVornECFClass::TApura TVornECFEpson::ApuraFigura(const std::string& campo, std::function<int64_t()> le, int64_t antes,
                                                 int64_t passo, int digitos) {
  // The closure holds copies of the reading function and the value read before the step; when run,
  // it reads again with retries and compares the change against the expected step.
  return [campo, le, antes, passo, digitos] {
    return ComparaContador(campo, antes, LeFiguraComTentativas(le), passo, digitos);
  };
}

TVornECFClass::TApura TVornECFEpson::ApuraDocumentoFechado() {
  return [this] {
    const int64_t doc = LeFiguraComTentativas([this] { return LeDocumentoEpson(); });
    TLeituraApuracao r;
    r.Leitura = "documento aberto " + IntToStr(doc);
    // Document 0 in the fiscal status means nothing is open, so the closing is taken as done.
    r.Resultado = doc == 0 ? TApuracao::Feito : TApuracao::NaoFeito;
    return r;
  };
}

int64_t TVornECFEpson::Antes(const std::string& campo, const std::function<int64_t()>& le) {
  return LeAntesDoLancamento(campo, le);
}

int64_t TVornECFEpson::LeContadorEpson(int campo, const std::string& nome) {
  // The cache is dropped so each settlement read sends 0907 again.
  fsContadores.clear();
  return DigitosDaResposta(CampoContadores(campo), nome, fpModeloStr);
}

int64_t TVornECFEpson::LeItensEpson() {
  Comando("0903");
  Envia();
  return DigitosDaResposta(Resposta(0), "Número do último item", fpModeloStr);
}

int64_t TVornECFEpson::LeSubtotalEpson() {
  Comando("0A03");
  Envia();
  return DigitosDaResposta(Resposta(0), "Subtotal", fpModeloStr);
}

int64_t TVornECFEpson::LePagoEpson() {
  Comando("0A0A");
  Envia();
  return DigitosDaResposta(Resposta(2), "Total pago", fpModeloStr);
}

int64_t TVornECFEpson::LeDocumentoEpson() {
  Comando("0810");
  Envia();
  // The top bits "11": the fiscal status is in operation and tells the
  // document; anything else tells nothing.
  const int64_t st = fsResposta->StatusFiscal();
  // For example st = C001h: st >> 14 is 3, so the status is readable, and st & 0Fh is 1, an open
  // receipt.
  if (((st >> 14) & 3) != 3)
    throw EVornECFSemResposta("Erro retornado pela Impressora: " + fpModeloStr + "\r\n\r\n" +
                              "Status fiscal sem o documento: " + IntToStr(st));
  return st & 0x0F;
}

int64_t TVornECFEpson::LeTotalFormaEpson(const std::string& indice) {
  Comando("0902");
  Campo(indice);
  Envia();
  return DigitosDaResposta(Resposta(1), "Total da forma de pagamento " + indice, fpModeloStr);
}

int64_t TVornECFEpson::LeContadorCNFEpson(const std::string& indice) {
  // The same reading with extension 0001 gives the non-fiscal counter in field 2 instead of a
  // payment total in field 1.
  Comando("0902", "0001");
  Campo(indice);
  Envia();
  return DigitosDaResposta(Resposta(2), "Contador do comprovante não fiscal " + indice, fpModeloStr);
}

// ---------------------------------------------------------------------------
// Sensors

bool TVornECFEpson::SensorGaveta() {
  Comando("0708");
  Envia();
  return Resposta(0) == "S";
}

bool TVornECFEpson::SensorPoucoPapel() {
  // Only the printer status word of the 0001 reply is used, not its data fields; SensorCheque
  // reads the same word.
  Comando("0001");
  Envia();
  const int64_t st = fsResposta->StatusImpressora();
  return BitLigado(st, 0) || BitLigado(st, 2);
}

bool TVornECFEpson::SensorCheque() {
  Comando("0001");
  Envia();
  const int64_t st = fsResposta->StatusImpressora();
  return BitLigado(st, 5) && BitLigado(st, 6);
}

bool TVornECFEpson::HorarioVerao() {
  Comando("0511");
  Envia();
  return Resposta(0) == "S";
}

}  // namespace vorn
