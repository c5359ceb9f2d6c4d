/*
 * Drives an Urano printer over the serial line. EnviaComando_ECF frames each command, transmits
 * it, collects the reply and turns the status byte into an error or the returned data. Before a
 * command, a caller may set the expected reply size and a check in fsConfere. The exchange takes
 * that check for this command alone, and VerificaFimLeitura ends the read by the size, or by an
 * idle gap when the size is -1. Figures, counters, identities, date and time are validated inside
 * the exchange and then parsed again from the accepted data, and version, ECF number and CRO stay
 * cached until the next activation.
 */
#include "drivers/urano/VornECFUrano.h"

#include <cmath>

#include "core/VornDevice.h"
#include "core/VornUtil.h"
#include "drivers/comum/Campos.h"
#include "platform/AoSair.h"
#include "platform/Relogio.h"

namespace vorn {

// ---------------------------------------------------------------------------
// Construction

TVornECFUrano::TVornECFUrano(TComponent* AOwner) : TVornECFClass(AOwner) {
  // The printer is driven with RTS/CTS flow control, and Ativar sets this again before activating.
  fpDevice->SetHandShake(hsRTS_CTS);
  fpModeloStr = "Urano";
  fpRFDID = "UR";
}

// ---------------------------------------------------------------------------
// Exchange

std::string TVornECFUrano::EnviaComando_ECF(const std::string& cmd) {
  // The expected size holds for this command only, whatever becomes of it.
  AoSair zera([this] { fsTamanhoRespostaEsperado = 0; });
  // Every per-command field is reset so that nothing of the previous reply, size watch, status or
  // refusal carries into this one.
  fpComandoEnviado.clear();
  fpRespostaComando.clear();
  fsTamanhoVisto = 0;
  fsUltimoDado = 0;
  const bool bruto = urano::ComandoBruto(cmd);
  fsBruto = bruto;
  fsUltimoStatus = 0;
  fsRecusado = false;
  // The check belongs to this command alone.
  const Conferencia confere = std::move(fsConfere);
  fsConfere = nullptr;

  const std::string pacote = urano::MontaPacote(cmd);
  SerialPort& serial = fpDevice->Serial();
  serial.SetTempoLimiteBloqueio(2000);
  serial.LimpaBuffers();
  // The buffers are cleared before every attempt so that a repeated transmission starts without
  // stale bytes; the loop repeats until TransmitirComando reports success.
  do {
    serial.LimpaBuffers();
  } while (!TransmitirComando(pacote));
  fpComandoEnviado = pacote;
  // From here on the printer may carry the command out.
  fsQuadroTransmitido = true;

  // The printer takes its time to start answering.
  Sleep(300);
  LerResposta();

  const std::string resposta = fpRespostaComando;
  std::string resultado;
  // A raw reply is returned exactly as read, with no status test and no check.
  if (bruto) {
    resultado = resposta;
  } else {
    // The data start after the status byte; CopyDe and CharEm count from 1 here.
    resultado = CopyDe(resposta, 2);
    fsUltimoStatus = CharEm(resposta, 1);
    const std::string mensagem = urano::MensagemStatus(resposta);
    if (!mensagem.empty()) {
      // fsRecusado is set before the throw so that callers can tell a named refusal from a failure
      // after which the printer may have carried the command out.
      fsRecusado = !resposta.empty() && urano::StatusDeRecusa(resposta[0]);
      throw EVornECFSemResposta("Erro retornado pela Impressora: " + fpModeloStr + "\n\n" + mensagem);
    }
    // The check runs only after a success or paper-low status, on the data without the status
    // byte, and if it throws, the command fails with that error.
    if (confere) confere(resultado);
    // Paper-low raises the warning but still returns the data.
    if (CharEm(resposta, 1) == urano::StatusPoucoPapel) AvisaPoucoPapel("");
  }
  // The pause after a command is reached only on success, since every error has thrown above.
  Sleep(fpIntervaloAposComando);
  return resultado;
}

bool TVornECFUrano::VerificaFimLeitura(std::string& retorno, TDateTime& tempoLimite) {
  (void)tempoLimite;
  // A fixed size, including 0 for a status-only reply, is judged by RespostaCompleta alone;
  // tempoLimite is left unchanged.
  if (fsTamanhoRespostaEsperado >= 0)
    return urano::RespostaCompleta(retorno, fsTamanhoRespostaEsperado, fsBruto);
  // A reading of any length ends when the printer, having sent something,
  // stays quiet for a while: an empty slice before the first byte, or between
  // two pieces of a long report, is no end.
  if (retorno.empty()) return false;
  // Any growth restarts the silence timer, which measures from the last time the reply grew.
  if (retorno.size() != fsTamanhoVisto) {
    fsTamanhoVisto = retorno.size();
    fsUltimoDado = Now();
    return false;
  }
  // Bytes still waiting in the port mean more is coming; an error while asking is ignored and the
  // timer decides.
  try {
    if (fpDevice->Serial().BytesDisponiveis() > 0) return false;
  } catch (const std::exception&) {
  }
  // For example, a reply that last grew at time t and has nothing waiting ends once t + 500 ms has
  // passed.
  return MilliSecondsBetween(Now(), fsUltimoDado) >= SilencioFimLeituraMs;
}

// ---------------------------------------------------------------------------
// Activation

void TVornECFUrano::Ativar() {
  // Only a serial port is accepted.
  if (!fpDevice->PortaSerial())
    throw Exception("A impressora: " + fpModeloStr + " requer\r\nPorta Serial:  (COM1, COM2, COM3, ...)");
  fpDevice->SetHandShake(hsRTS_CTS);
  TVornECFClass::Ativar();
  // The cached identity values are cleared so they are read again from the printer now attached.
  fsVersaoCache.clear();
  fsNumECFCache.clear();
  fsNumCROCache.clear();
  try {
    // Reading the version proves the printer answers: an empty version or any exception
    // deactivates the device and passes the error on.
    if (NumVersao().empty()) throw EVornECFNaoInicializado("Erro inicializando a impressora " + fpModeloStr);
  } catch (...) {
    Desativar();
    throw;
  }
}

// ---------------------------------------------------------------------------
// Registers

std::string TVornECFUrano::LeRegistrador(const std::string& registrador) {
  // A register reply is one status byte plus 21 data bytes; the exchange resets the size to 0 when
  // it ends.
  fsTamanhoRespostaEsperado = 21;
  return EnviaComando("24" + CodigoNumerico(registrador, 2, "Registrador") + urano::FimComando);
}

// This read has no check; the data are only trimmed.
std::string TVornECFUrano::RetornaInfoECF(const std::string& registrador) { return Trim(LeRegistrador(registrador)); }

namespace {

// A register's figure: digits, with at most one "." before its decimals.
bool NumeroDoRegistro(const std::string& dado, double& v) {
  const std::string texto = Trim(dado);
  const size_t ponto = texto.find('.');
  const std::string inteiro = texto.substr(0, ponto);
  const std::string decimais = ponto == std::string::npos ? std::string() : texto.substr(ponto + 1);
  // The text is rejected for an empty integer part, any non-digit, a "." with no decimals after
  // it, more than 15 integer digits or more than 3 decimals.
  if (inteiro.empty() || ApenasDigitos(inteiro) != inteiro || ApenasDigitos(decimais) != decimais ||
      (ponto != std::string::npos && decimais.empty()) || inteiro.size() > 15 || decimais.size() > 3)
    return false;
  // For example, "  1234.5" gives 1234 + 5/10 = 1234.5, and "0.125" gives 0 + 125/1000.
  v = static_cast<double>(StrToInt(inteiro));
  if (!decimais.empty()) {
    int64_t escala = 1;
    for (size_t i = 0; i < decimais.size(); ++i) escala *= 10;
    v += static_cast<double>(StrToInt(decimais)) / static_cast<double>(escala);
  }
  return true;
}

// A counter register: digits only.
bool ContadorDoRegistro(const std::string& dado, int64_t& v) {
  const std::string texto = Trim(dado);
  // Empty text or any non-digit fails, and TryStrToInt also fails for a value it cannot hold.
  return !texto.empty() && ApenasDigitos(texto) == texto && TryStrToInt(texto, v);
}

}  // namespace

double TVornECFUrano::LeRegistradorNumerico(const std::string& registrador) {
  // A figure the printer gave damaged is no figure: a zero or a fragment of it
  // would be signed in the records as the printer's.
  const std::string dado = LeRegistradorConferido(registrador, [this, registrador](const std::string& d) {
    double v = 0;
    // The refusal raises inside the exchange, so an unparseable figure fails as the command
    // itself.
    if (!NumeroDoRegistro(d, v)) RecusaResposta("registrador " + registrador, Trim(d), "um número");
  });
  double v = 0;
  // The data already passed this same parse inside the exchange, so its result is not tested
  // again.
  NumeroDoRegistro(dado, v);
  return RoundTo2(v);
}

int64_t TVornECFUrano::LeCentavos(const std::string& registrador, const std::string& campo) {
  (void)campo;
  // Rounding with llround rather than truncating means a product a hair below a whole cent in
  // binary still gives that cent.
  return static_cast<int64_t>(std::llround(LeRegistradorNumerico(registrador) * 100));
}

int64_t TVornECFUrano::LeContador(const std::string& registrador, const std::string& campo) {
  // The text has passed the digit check, so the conversion sees digits only.
  return StrToInt(Contador(registrador, campo));
}

std::string TVornECFUrano::LeRegistradorConferido(const std::string& registrador, Conferencia confere) {
  fsConfere = std::move(confere);
  // Also when the command never reaches the exchange (inactive, busy).
  AoSair limpa([this] { fsConfere = nullptr; });
  return LeRegistrador(registrador);
}

void TVornECFUrano::RecusaResposta(const std::string& campo, const std::string& valor,
                                   const std::string& esperado) const {
  // The value is shown hex-escaped so that control or damaged bytes are visible in the message.
  throw EVornECFSemResposta("Resposta inválida da Impressora " + fpModeloStr + ": " + campo + " não é " + esperado +
                            " (" + EscapaHexa(valor) + ")");
}

namespace {
// Two decimal digits.
bool DoisDigitos(const std::string& s) { return s.size() == 2 && ApenasDigitos(s) == s; }
}  // namespace

TDateTime TVornECFUrano::DataDoRegistro(const std::string& dado) const {
  // The fields are taken at characters 1-2, 4-5 and 7-8, and the characters between them are not
  // checked.
  const std::string dia = Copy(dado, 1, 2), mes = Copy(dado, 4, 2), ano = Copy(dado, 7, 2);
  if (!DoisDigitos(dia) || !DoisDigitos(mes) || !DoisDigitos(ano)) RecusaResposta("data", Copy(dado, 1, 8), "uma data");
  // The fields are joined with the locale's date separator before parsing; a conversion error
  // becomes the same refusal.
  const char sep = FormatSettings().DateSeparator;
  try {
    return StrToDateTimeFmt(dia + sep + mes + sep + ano, "dd/mm/yy");
  } catch (const EConvertError&) {
    RecusaResposta("data", Copy(dado, 1, 8), "uma data");
  }
}

TDateTime TVornECFUrano::HoraDoRegistro(const std::string& dado) const {
  const std::string h = Copy(dado, 1, 2), m = Copy(dado, 4, 2), seg = Copy(dado, 7, 2);
  TDateTime t = 0;
  // TryEncodeTime rejects an out-of-range time such as 25:00:00, and the -1 default of StrToIntDef
  // can never pass.
  if (!DoisDigitos(h) || !DoisDigitos(m) || !DoisDigitos(seg) ||
      !TryEncodeTime(static_cast<int>(StrToIntDef(h, -1)), static_cast<int>(StrToIntDef(m, -1)),
                     static_cast<int>(StrToIntDef(seg, -1)), 0, t))
    RecusaResposta("hora", Copy(dado, 1, 8), "uma hora");
  return t;
}

TDateTime TVornECFUrano::DataHora() {
  const std::string data =
      Trim(LeRegistradorConferido("27", [this](const std::string& dado) { DataDoRegistro(Trim(dado)); }));
  const std::string hora =
      Trim(LeRegistradorConferido("28", [this](const std::string& dado) { HoraDoRegistro(Trim(dado)); }));
  return DataDoRegistro(data) + HoraDoRegistro(hora);
}

std::string TVornECFUrano::Contador(const std::string& registrador, const std::string& campo) {
  // Checked digit by digit, and given as the printer wrote it.
  return Trim(LeRegistradorConferido(registrador, [this, campo](const std::string& d) {
    int64_t v = 0;
    if (!ContadorDoRegistro(d, v)) RecusaResposta(campo, Trim(d), "um número");
  }));
}

std::string TVornECFUrano::NumCupom() { return Contador("18", "COO"); }
std::string TVornECFUrano::Identidade(const std::string& registrador, const std::string& campo) {
  // An identity the line spoiled would be signed as the printer's.
  return Trim(LeRegistradorConferido(registrador, [this, campo](const std::string& d) {
    // IdentidadeDaResposta decides which bytes are accepted.
    IdentidadeDaResposta(d, campo, fpModeloStr);
  }));
}

std::string TVornECFUrano::NumSerie() { return Identidade("25", "Número de série"); }
std::string TVornECFUrano::CNPJ() { return Identidade("30", "CNPJ"); }
std::string TVornECFUrano::IE() { return Identidade("31", "IE"); }
std::string TVornECFUrano::NumGNF() { return Contador("20", "GNF"); }
std::string TVornECFUrano::NumCRZ() { return Contador("24", "CRZ"); }
std::string TVornECFUrano::NumCOOInicioDia() { return Contador("17", "COO do início do dia"); }

std::string TVornECFUrano::NumVersao() {
  // An empty cache means not read yet, so an empty answer is simply read again on the next call.
  if (fsVersaoCache.empty()) fsVersaoCache = RetornaInfoECF("97");
  return fsVersaoCache;
}
std::string TVornECFUrano::NumECF() {
  if (fsNumECFCache.empty()) fsNumECFCache = Contador("26", "número do ECF");
  return fsNumECFCache;
}
std::string TVornECFUrano::NumCRO() {
  if (fsNumCROCache.empty()) fsNumCROCache = Contador("23", "CRO");
  return fsNumCROCache;
}

double TVornECFUrano::Subtotal() { return LeRegistradorNumerico("00"); }
double TVornECFUrano::GrandeTotal() { return LeRegistradorNumerico("01"); }
double TVornECFUrano::TotalCancelamentos() { return LeRegistradorNumerico("02"); }
double TVornECFUrano::TotalDescontos() { return LeRegistradorNumerico("04"); }
double TVornECFUrano::TotalAcrescimos() { return LeRegistradorNumerico("05"); }
double TVornECFUrano::TotalIsencao() { return LeRegistradorNumerico("13"); }
double TVornECFUrano::TotalNaoTributado() { return LeRegistradorNumerico("14"); }
double TVornECFUrano::TotalSubstituicaoTributaria() { return LeRegistradorNumerico("15"); }
// The difference is rounded to two decimals.
double TVornECFUrano::VendaBruta() { return RoundTo2(GrandeTotal() - LeRegistradorNumerico("32")); }
double TVornECFUrano::TotalPago() { return 0; }

// ---------------------------------------------------------------------------
// State and sensors

TVornECFEstado TVornECFUrano::Estado() {
  // An inactive driver reports estNaoInicializada without touching the line.
  if (!fpAtivo) {
    fpEstado = estNaoInicializada;
    return fpEstado;
  }
  // The state answer has no check of its own: a character the printer never
  // answers may be one the line spoiled, and is read again. Only the same
  // character twice is the printer's own (a state without a name here);
  // two different ones cannot be read.
  const std::string primeira = EnviaComando("23" + urano::FimComando);
  TVornECFEstado estado = urano::EstadoDoCaractere(primeira);
  if (estado == estDesconhecido) {
    const std::string segunda = EnviaComando("23" + urano::FimComando);
    estado = urano::EstadoDoCaractere(segunda);
    // For example, 'q' then 'v' gives estLivre, 'q' twice leaves estDesconhecido, and 'q' then 'r'
    // raises.
    if (estado == estDesconhecido && Copy(segunda, 1, 1) != Copy(primeira, 1, 1))
      throw EVornECFSemResposta("Estado ilegível na resposta da impressora " + fpModeloStr + ": " +
                                EscapaHexa(Copy(primeira, 1, 1)) + ", " + EscapaHexa(Copy(segunda, 1, 1)));
  }
  fpEstado = estado;
  return fpEstado;
}

// The raw reply is compared whole with "1", so any other reply, including an empty one, reads as
// no paper-low.
bool TVornECFUrano::SensorPoucoPapel() { return EnviaComando("271" + urano::FimComando) == "1"; }
bool TVornECFUrano::SensorGaveta() { return false; }
bool TVornECFUrano::HorarioVerao() { return false; }
bool TVornECFUrano::Arredonda() { return false; }

}  // namespace vorn
