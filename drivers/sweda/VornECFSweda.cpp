/*
 * Drives a Sweda printer over a serial port on top of TVornECFClass. Each command is framed by
 * MontaQuadro and sent with the control line dropped and raised again. The reply is read, cleaned,
 * decoded by DecodificaResposta and raised as EVornECFSemResposta when it holds an error.
 * Activation identifies the model from registers "271", "27G" and "27H", and the resulting letter
 * and sub-model then choose reply offsets, print-wait timings and the end-of-print query. The
 * print-wait fields fsInicioVerificaImpressao and fsInicioPollImpressao are shared between
 * EnviaComando_ECF and VerificaFimImpressao and are cleared when each command ends.
 */
#include "drivers/sweda/VornECFSweda.h"

#include <algorithm>
#include <exception>

#include "core/VornUtil.h"
#include "platform/AoSair.h"
#include "platform/Relogio.h"

namespace vorn {

using namespace sweda;

namespace {

// Most bytes one end-of-printing status poll or one purge of the line may
// collect: a printer that never stops talking must not hold the caller.
constexpr size_t MaxBytesStatus = 4096;
constexpr int MaxLeiturasPurga = 200;

}  // namespace

// ---------------------------------------------------------------------------
// Identity

TVornECFSweda::TVornECFSweda(TComponent* AOwner) : TVornECFClass(AOwner) {
  // DTR/DSR is the default, so DefineLinhaControle toggles DTR unless the handshake is changed.
  fpDevice->SetHandShake(hsDTR_DSR);
  fpColunas = 40;
  fpModeloStr = "Sweda";
  fpRFDID = "SW";
}

TVornECFSweda::~TVornECFSweda() = default;

std::string TVornECFSweda::SubModeloECF() { return fsNomeModeloSweda; }

// Picks a figure per sub-model: TO(20, 10) gives 20 on ST and 10 on every other sub-model.
int TVornECFSweda::TO(int st, int outros) const { return fsSubModeloSweda == SubST ? st : outros; }

// ---------------------------------------------------------------------------
// Exchange

void TVornECFSweda::DefineLinhaControle(bool nivel) {
  // The printer takes a frame only after seeing its control line drop: the
  // line goes low before each frame and high again once it is sent.
  SerialPort& serial = fpDevice->Serial();
  // With any other handshake no line is toggled.
  switch (fpDevice->HandShake()) {
    case hsDTR_DSR: serial.DefineDTR(nivel); break;
    case hsRTS_CTS: serial.DefineRTS(nivel); break;
    default: break;
  }
}

std::string TVornECFSweda::EnviaComando_ECF(const std::string& cmd) {
  // A command that may change the books outside a followed step leaves the
  // figures the driver knew in doubt.
  if (!fsPassoSeguido && !ComandoDeLeitura(cmd)) EsqueceLivros();
  fsInicioPollImpressao = 0;
  // Runs on every exit, a throw included, so the next command never inherits a print deadline.
  AoSair zeraInicio([this] {
    fsInicioVerificaImpressao = 0;
    fsInicioPollImpressao = 0;
  });
  // "++" asks for the next report block, and it is the only command whose input buffer is kept.
  const bool proximoBloco = (cmd == "++");
  fsUltimoRecusado = false;
  fpComandoEnviado.clear();
  fpRespostaComando.clear();

  // The delay before the first poll is TimeOut divided by 5, or by 10 on ST, clamped to 1-10
  // seconds. For example TimeOut 30 gives 6 s (3 s on ST), and TimeOut 100 gives 10 s.
  if (fpAguardaImpressao && !fpMFD && fsInicioVerificaImpressao == 0 && TimeOut() > 5) {
    // A long print is not polled before it can have ended.
    const int d = fsSubModeloSweda == SubST ? 10 : 5;
    const int64_t segundos = std::min<int64_t>(10, std::max<int64_t>(1, TimeOut() / d));
    fsInicioVerificaImpressao = IncSecond(Now(), segundos);
  }

  const std::string quadro = MontaQuadro(cmd);
  SerialPort& serial = fpDevice->Serial();
  serial.SetTempoLimiteBloqueio(2000);
  // The line is raised again by the guard even when TransmitirComando throws.
  DefineLinhaControle(false);
  {
    AoSair levanta([this] { DefineLinhaControle(true); });
    // Sending repeats until TransmitirComando reports success, clearing the buffers before each
    // try.
    for (;;) {
      // What is left of a report block stays for the next "++".
      if (!proximoBloco) serial.LimpaBuffers();
      if (TransmitirComando(quadro)) break;
    }
    fpComandoEnviado = quadro;
    fsQuadroEnviado = true;
  }
  // The reply read here is taken from fpRespostaComando, which was cleared above.
  LerResposta();

  const std::string resposta = LimpaInicio(fpRespostaComando);
  std::string erro;
  if (resposta.empty()) {
    // No reply at all becomes the error "^TIMEOUT" and is raised like any other error.
    erro = "^TIMEOUT";
  } else {
    const Decodificada d =
        DecodificaResposta(resposta, fsLetraModeloSweda, fsContadorUltimaResposta, cmd == "23");
    erro = d.Erro;
    // Only a printer refusal (".-" that is not a ".-P" link status) marks the last command as
    // refused.
    fsUltimoRecusado = !erro.empty() && Copy(resposta, 1, 2) == ".-" && Copy(resposta, 1, 3) != ".-P";
    if (!d.Contador.empty()) fsContadorUltimaResposta = d.Contador;
    if (d.PoucoPapel) AvisaPoucoPapel("Papel acabando");
  }
  if (!erro.empty())
    throw EVornECFSemResposta("Erro retornado pela Impressora: " + fpModeloStr + "\r\n\r\n" + erro);

  // The pause follows only a reply with no error; a failed command throws before it.
  Sleep(fpIntervaloAposComando);
  return resposta;
}

bool TVornECFSweda::VerificaFimLeitura(std::string& retorno, TDateTime& tempoLimite) {
  (void)tempoLimite;
  // tempoLimite is left unchanged here.
  const bool completa = RespostaCompleta(retorno);
  // An error reply ends the wait for printing: nothing is printing.
  if (fpAguardaImpressao && Copy(LimpaInicio(retorno), 1, 2) == ".-") fpAguardaImpressao = false;
  return completa;
}

// Until the start time set in EnviaComando_ECF has passed, non-MFD printers are not polled: the
// wait just sleeps.
bool TVornECFSweda::VerificaFimImpressao(TDateTime& tempoLimite) {
  if (fsInicioVerificaImpressao != 0 && Now() < fsInicioVerificaImpressao && !fpMFD) {
    Sleep(100);
    return false;
  }
  if (!EmLinha(1)) {
    Sleep(100);
    return false;
  }

  std::string status;
  try {
    SerialPort& serial = fpDevice->Serial();
    serial.LimpaBuffers();
    DefineLinhaControle(false);
    {
      AoSair levanta([this] { DefineLinhaControle(true); });
      // SubA is asked with register "271" and the others with "23". The line goes back up before
      // any reply is read.
      fpDevice->EnviaTexto(MontaQuadro(fsSubModeloSweda == SubA ? "271" : "23"));
    }
    int falhas = 0;
    // Reading stops after six empty reads in a row, on a complete reply, or at MaxBytesStatus
    // bytes.
    while (falhas <= 5 && status.size() < MaxBytesStatus) {
      std::string pacote;
      try {
        pacote = serial.RecebePacote(200);
      } catch (const std::exception&) {
        pacote.clear();
      }
      if (pacote.empty()) {
        ++falhas;
        continue;
      }
      status += pacote;
      // A printer that answers is still printing: the wait goes on, but not
      // for ever. Past a few time-outs from the first poll the read loop
      // decides (and asks, when retrying is allowed).
      if (fsInicioPollImpressao == 0) fsInicioPollImpressao = Now();
      const TDateTime teto = IncSecond(fsInicioPollImpressao, static_cast<long long>(MaxTimeOutsImpressao) * TimeOut());
      // std::max never shortens the deadline. It moves to now plus TimeOut, capped at
      // MaxTimeOutsImpressao times TimeOut seconds from the first answer.
      tempoLimite = std::max(tempoLimite, std::min(IncSecond(Now(), TimeOut()), teto));
      falhas = 0;
      if (RespostaCompleta(status)) break;
    }
  } catch (const std::exception&) {
    // The read loop's deadline decides; the poll never raises.
  }

  const std::string r = LimpaInicio(status);
  bool terminou = false;
  if (RespostaCompleta(r)) {
    // SubA has finished when register "271" shows a positive COO in characters 14-17. The others
    // have finished when characters 4-6 hold no '6', so ".-P006}" is still printing.
    if (fsSubModeloSweda == SubA) {
      int64_t coo = 0;
      terminou = Copy(r, 1, 3) == ".+C" && TryStrToInt(Trim(Trecho(r, 14, 17)), coo) && coo > 0;
    } else {
      terminou = Trecho(r, 4, 6).find('6') == std::string::npos;
    }
  }
  if (terminou) DescartaRestoResposta("VerificaFimImpressao");
  return terminou;
}

void TVornECFSweda::DescartaRestoResposta(const std::string& rotulo) {
  SerialPort& serial = fpDevice->Serial();
  std::string coletado;
  int n = 0;
  // Each empty read adds one and each packet takes one off, so the line must stay quiet for three
  // net reads. For example empty, data, empty, empty, empty stops at the fifth read.
  // MaxLeiturasPurga bounds the whole loop.
  for (int leituras = 0; n < 3 && leituras < MaxLeiturasPurga; ++leituras) {
    DefineLinhaControle(true);
    Sleep(10);
    std::string pacote;
    try {
      pacote = serial.RecebePacote(200);
    } catch (const std::exception&) {
      pacote.clear();
    }
    if (pacote.empty()) {
      ++n;
    } else {
      coletado += pacote;
      n = std::max(0, n - 1);
    }
  }
  if (!coletado.empty()) GravaLog("  Purge " + rotulo + ": " + coletado, true);
  serial.LimpaBuffers();
}

std::string TVornECFSweda::EnviaImpressao(const std::string& cmd, int timeOut) {
  // The flag asks the read to wait for the print to end. It is cleared here on failure; a ".-"
  // reply clears it in VerificaFimLeitura.
  fpAguardaImpressao = true;
  try {
    return timeOut > 0 ? EnviaComandoTimeOut(cmd, timeOut) : EnviaComando(cmd);
  } catch (...) {
    fpAguardaImpressao = false;
    throw;
  }
}

// Polls Estado about every 100 ms. A read that throws counts as unknown, and on time-out it
// returns silently, leaving the caller to read the state again.
void TVornECFSweda::EsperaEstado(std::initializer_list<TVornECFEstado> estados, int tempoMs) {
  const TDateTime limite = IncMilliSecond(Now(), tempoMs);
  while (Now() <= limite) {
    TVornECFEstado e = estDesconhecido;
    try {
      e = Estado();
    } catch (const std::exception&) {
      e = estDesconhecido;
    }
    if (std::find(estados.begin(), estados.end(), e) != estados.end()) return;
    GravaLog("   Esperando Estado", false);
    Sleep(100);
  }
}

void TVornECFSweda::CapturaTextoSerial(const std::string& comando, TLinhas& linhas) {
  const bool exibe = fpExibeMensagem;
  const int inicioMsg = fpTempoInicioMsg;
  AoSair restaura([this, exibe, inicioMsg] {
    fpExibeMensagem = exibe;
    fpTempoInicioMsg = inicioMsg;
  });
  fpExibeMensagem = false;
  // Messages stay off during the capture, and the guard restores both settings however it ends.
  fpTempoInicioMsg = 10;
  linhas.clear();

  // Ends the transfer at the printer so it stops holding the report.
  auto encerra = [this] {
    try {
      EnviaComando("41");
    } catch (const std::exception&) {
    }
  };

  std::string texto;
  // Each block gets a time-out of 10. On any failure "41" ends the transfer and the original
  // exception is rethrown; a failing "41" is ignored so it cannot hide that exception.
  try {
    texto = CapturaBlocos([this](const std::string& c) { return EnviaComandoTimeOut(c, 10); }, comando,
                          MaxBlocosCaptura, fpModeloStr);
  } catch (...) {
    encerra();
    throw;
  }
  linhas = LinhasCapturadas(texto);
}

// ---------------------------------------------------------------------------
// Identification and activation

std::string TVornECFSweda::NumVersao() {
  // The letter is read once: at character 125 of "271" when character 7 is '1'. While it stays
  // blank, identification returns 0.
  if (fsLetraModeloSweda == ' ') {
    const std::string r = LeRegistrador("271");
    if (Copy(r, 1, 3) == ".+C" && CharEm(r, 7) == '1') {
      const char letra = CharEm(r, 125);
      fsLetraModeloSweda = (letra == 0) ? ' ' : letra;
    }
  }
  if (fsVersaoCache.empty()) {
    const std::string r = LeRegistrador("27G");
    // When "27G" does not answer as expected, the version defaults to "0.3", which weighs 3 and
    // makes letters A-E sub-model A.
    if (Copy(r, 1, 3) == ".+C" && CharEm(r, 7) == 'G')
      fsVersaoCache = Trecho(r, 28, 30);
    else
      fsVersaoCache = "0.3";
  }
  return fsVersaoCache;
}

std::string TVornECFSweda::VersaoAparada() { return Trim(NumVersao()); }

int TVornECFSweda::IdentificaModeloSweda() {
  // Once set, the sub-model is kept until Ativar clears it.
  if (fsSubModeloSweda != 0) return fsSubModeloSweda;
  fpModeloStr = "Sweda";
  fsArredonda = false;
  fpMFD = false;
  fpImpressoraTermica = false;

  const std::string versao = NumVersao();
  if (Trim(versao).empty() || fsLetraModeloSweda == ' ') return 0;

  const std::string nome = NomeModeloLetra(fsLetraModeloSweda);
  fpModeloStr = "Sweda " + Trim(nome);
  fsNomeModeloSweda = nome;

  const Identificacao id = IdentificaSubModelo(fsLetraModeloSweda, versao);
  fpModeloStr += id.Sufixo;
  fsArredonda = id.Arredonda;
  // ST takes its version from characters 28-39 of "27H" and replaces the cached one, so NumVersao
  // gives that version afterwards.
  if (id.SubModelo == SubST) {
    fpMFD = true;
    fpImpressoraTermica = true;
    const std::string r = LeRegistrador("27H");
    if (Copy(r, 1, 3) == ".+C" && CharEm(r, 7) == 'H')
      fsVersaoCache = Trim(Trecho(r, 28, 39));
    else
      fsVersaoCache = "0.3";
  }
  fsSubModeloSweda = id.SubModelo;
  return fsSubModeloSweda;
}

void TVornECFSweda::Ativar() {
  if (!fpDevice->PortaSerial())
    throw Exception("A impressora: " + fpModeloStr + " requer\nPorta Serial:  (COM1, COM2, COM3, ...)");

  TVornECFClass::Ativar();

  // The caches are cleared before identifying, so a different printer on the same port is read
  // afresh.
  fsVersaoCache.clear();
  fsNumECFCache.clear();
  fsNumCROCache.clear();
  fsNomeModeloSweda.clear();
  fsLetraModeloSweda = ' ';
  fpModeloStr = "Sweda";
  fsSubModeloSweda = 0;
  fsArredonda = false;
  fsInicioVerificaImpressao = 0;
  EsqueceLivros();

  try {
    fpDevice->Serial().LimpaBuffers();
    // Identification is tried twice. Any failure deactivates the driver and rethrows.
    if (IdentificaModeloSweda() == 0 && IdentificaModeloSweda() == 0)
      throw EVornECFNaoInicializado("Erro inicializando a impressora " + fpModeloStr);
  } catch (...) {
    Desativar();
    throw;
  }
}

// ---------------------------------------------------------------------------
// State

std::string TVornECFSweda::LeRegistrador(const std::string& registrador) { return EnviaComando(registrador); }

std::string TVornECFSweda::Registrador(const std::string& registrador, const std::string& prefixo) {
  const std::string r = LeRegistrador(registrador);
  // The reply is returned only when it starts with prefixo; otherwise the result is empty.
  return Copy(r, 1, static_cast<int64_t>(prefixo.size())) == prefixo ? r : std::string();
}

Status TVornECFSweda::LeStatus28() { return sweda::LeStatus(LeRegistrador("28"), fsSubModeloSweda); }

TVornECFEstado TVornECFSweda::Estado() {
  fpEstado = estNaoInicializada;
  // When the driver is not active, the state comes back without any exchange with the printer.
  if (!fpAtivo) return fpEstado;
  // If reading "28" throws, fpEstado stays at unknown.
  fpEstado = estDesconhecido;
  fpEstado = EstadoDoStatus(LeStatus28(), fsTotalPagoAcumulado);
  return fpEstado;
}

TVornECFSituacao TVornECFSweda::SituacaoDocumento() {
  TVornECFSituacao r;
  const Status s = LeStatus28();
  if (!s.Valido)
    throw EVornECFSemResposta("Erro retornado pela Impressora: " + fpModeloStr + "\r\n\r\n" +
                              "Não foi possível ler a situação do documento");
  // Passing -1 leaves payment to be judged only from subtotal against remaining.
  r.Estado = EstadoDoStatus(s, -1);
  if (r.Estado != estLivre && r.Estado != estRequerX && r.Estado != estRequerZ && r.Estado != estBloqueada) {
    r.Subtotal = s.Subtotal;
    // The amount paid is counted only under letter 'P'. For example subtotal 50.00 with 20.00
    // remaining gives 30.00, and a negative result becomes 0.
    r.TotalPago = s.Letra == 'P' ? std::max(0.0, RoundTo2(s.Subtotal - s.Restante)) : 0;
  }
  r.COO = Trim(NumCupom());
  return r;
}

}  // namespace vorn
