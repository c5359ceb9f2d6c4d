#include "drivers/quattro/VornECFQuattro.h"

#include <exception>

#include "core/VornUtil.h"
#include "drivers/comum/ColetaResposta.h"
#include "drivers/comum/LancamentoSemConfirmacao.h"
#include "drivers/sweda/SwedaProtocolo.h"
#include "platform/AoSair.h"
#include "platform/Relogio.h"

namespace vorn {

using namespace quattro;

namespace {

// Most bytes one end-of-printing status poll may collect.
constexpr size_t MaxBytesStatus = 4096;
// Time the end-of-printing poll's answer is collected for.
constexpr int MsColetaStatus = 1000;

}  // namespace

// ---------------------------------------------------------------------------
// Identity

TVornECFQuattro::TVornECFQuattro(TComponent* AOwner) : TVornECFClass(AOwner) {
  fpDevice->SetHandShake(hsDTR_DSR);
  fpColunas = 40;
  fpModeloStr = "Quattro";
  fpRFDID = "QT";
}

TVornECFQuattro::~TVornECFQuattro() = default;

// ---------------------------------------------------------------------------
// Exchange

std::string TVornECFQuattro::EnviaComando_ECF(const std::string& cmd) {
  const bool proximoBloco = (cmd == "++");
  fsUltimoRecusado = false;
  fpComandoEnviado.clear();
  fpRespostaComando.clear();
  const std::string quadro = sweda::MontaQuadro(cmd);
  SerialPort& serial = fpDevice->Serial();
  serial.SetTempoLimiteBloqueio(2000);
  for (;;) {
    // What is left of a report block stays for the next "++".
    if (!proximoBloco) serial.LimpaBuffers();
    if (TransmitirComando(quadro)) break;
  }
  fpComandoEnviado = quadro;
  fsQuadroTransmitido = true;

  // The printer answers only with DTR up; RTS goes down when it holds CTS
  // down (it is not ready to take more).
  if (fpDevice->HandShake() == hsDTR_DSR) serial.DefineDTR(true);
  if (!serial.LeCTS()) serial.DefineRTS(false);

  LerResposta();
  // Blanks or control bytes a printer may send before its reply (the tail of
  // a line turn, a stray byte) are not part of it: left in place they would
  // move every field read by position, and a refusal (".-") behind them would
  // be read as no refusal at all.
  std::string resposta = sweda::LimpaInicio(fpRespostaComando);
  const bool semResposta = resposta.empty();
  if (resposta.empty()) resposta = RespostaVazia;

  const Decodificada d =
      DecodificaResposta(resposta, fsContadorUltimaResposta, cmd == "23", ComandoDeLeitura(cmd));
  if (!d.Contador.empty()) fsContadorUltimaResposta = d.Contador;
  if (d.PoucoPapel) AvisaPoucoPapel("Papel acabando");
  fsUltimoRecusado = !d.Erro.empty() && !semResposta && Copy(resposta, 1, 2) == ".-" && Copy(resposta, 1, 3) != ".-P";
  if (!d.Erro.empty())
    throw EVornECFSemResposta("Erro retornado pela Impressora: " + fpModeloStr + "\r\n\r\n" + d.Erro);

  Sleep(fpIntervaloAposComando);
  return resposta;
}

bool TVornECFQuattro::VerificaFimLeitura(std::string& retorno, TDateTime& tempoLimite) {
  (void)tempoLimite;
  return RespostaCompleta(retorno);
}

bool TVornECFQuattro::VerificaFimImpressao(TDateTime& tempoLimite) {
  // The read loop's deadline is not moved: it bounds the wait.
  (void)tempoLimite;
  if (!EmLinha(1)) {
    Sleep(100);
    return false;
  }
  std::string status;
  try {
    SerialPort& serial = fpDevice->Serial();
    serial.LimpaBuffers();
    fpDevice->EnviaTexto(sweda::MontaQuadro("23"));
    Sleep(20);
    // Ten read slices of time, not ten reads: at the line's pace each read
    // brings a byte or two of the answer.
    ColetaResposta(serial, status, MsColetaStatus,
                   [](std::string& r) { return RespostaCompleta(r) || r.size() >= MaxBytesStatus; });
  } catch (const std::exception&) {
    // The poll never raises: the read loop's deadline decides.
  }
  // "0": nothing printing. "5" is the paper-ending mark, which takes the
  // place of the "0" once the printer has stopped: a command that printed on
  // the last metres of paper has ended too, and must not be reported as
  // unanswered (the caller would print it again).
  const char c = CharEm(sweda::LimpaInicio(status), 6);
  return RespostaCompleta(status) && (c == '0' || c == '5');
}

std::string TVornECFQuattro::EnviaImpressao(const std::string& cmd, int timeOut) {
  fpAguardaImpressao = true;
  try {
    return timeOut > 0 ? EnviaComandoTimeOut(cmd, timeOut) : EnviaComando(cmd);
  } catch (...) {
    fpAguardaImpressao = false;
    throw;
  }
}

void TVornECFQuattro::CapturaTextoSerial(const std::string& comando, TLinhas& linhas) {
  const bool exibe = fpExibeMensagem;
  const int inicioMsg = fpTempoInicioMsg;
  AoSair restaura([this, exibe, inicioMsg] {
    fpExibeMensagem = exibe;
    fpTempoInicioMsg = inicioMsg;
  });
  fpExibeMensagem = false;
  fpTempoInicioMsg = 10;
  linhas.clear();
  std::string texto;
  try {
    texto = sweda::CapturaBlocos([this](const std::string& c) { return EnviaComandoTimeOut(c, 10); }, comando,
                                 MaxBlocosCaptura, fpModeloStr);
  } catch (...) {
    // Ends the transfer at the printer so it stops holding the report.
    try {
      EnviaComando("41");
    } catch (const std::exception&) {
    }
    throw;
  }
  linhas = sweda::LinhasCapturadas(texto);
}

// ---------------------------------------------------------------------------
// Activation

std::string TVornECFQuattro::NumVersao() {
  if (fsVersaoCache.empty()) {
    const std::string r = EnviaComando("5604");
    if (Copy(r, 1, 4) == ".+04") fsVersaoCache = Trecho(r, 5, 9);
  }
  return fsVersaoCache;
}

void TVornECFQuattro::Ativar() {
  if (!fpDevice->PortaSerial())
    throw Exception("A impressora: " + fpModeloStr + " requer\nPorta Serial:  (COM1, COM2, COM3, ...)");
  TVornECFClass::Ativar();
  fsVersaoCache.clear();
  fsNumECFCache.clear();
  fsNumCROCache.clear();
  // The rounding setting is read again from the printer now on the line: it
  // may be another printer, or its setting may have changed meanwhile.
  fsLetraArredonda = ' ';
  fsItensConhecidos = -1;
  fpModeloStr = "Quattro";
  try {
    fpDevice->Serial().LimpaBuffers();
    Sleep(100);
    if (NumVersao().empty()) throw EVornECFNaoInicializado("Erro inicializando a impressora " + fpModeloStr);
  } catch (...) {
    Desativar();
    throw;
  }
}

// ---------------------------------------------------------------------------
// State

TVornECFEstado TVornECFQuattro::Estado() {
  if (!fpAtivo) {
    fpEstado = estNaoInicializada;
    return fpEstado;
  }
  const std::string r = EnviaComando("28");
  // A status without its "!" says nothing: the state stays as last known.
  if (Pos("!", r) == 0) return fpEstado;
  // The payment this driver remembers (a subtotal that sent nothing) stands
  // only while the printer still holds the receipt: after a close whose
  // answer was lost, a free printer is free, and its finished sale must not
  // be taken for one to cancel.
  if (fsEmPagamento && Copy(Contador("06"), 1, 5) == ".+06N") fsEmPagamento = false;
  fpEstado = EstadoDaImpressora(r, fsEmPagamento);
  return fpEstado;
}

TVornECFEstado TVornECFQuattro::EstadoDaImpressora(const std::string& r, bool emPagamento) {
  bool decidido = false;
  TVornECFEstado e = EstadoDoStatus(r, emPagamento, decidido);
  if (!decidido) {
    // The counters tell what the status does not: payment, then an open
    // receipt (a sale or a linked receipt), then an open report.
    e = estLivre;
    if (Trecho(Contador("08"), 5, 6).find('S') != std::string::npos) {
      e = estPagamento;
    } else {
      const std::string cupom = Contador("06");
      if (Copy(cupom, 1, 5) == ".+06S" && CharEm(cupom, 6) == 'S')
        e = estVenda;
      else if (Copy(cupom, 1, 5) == ".+06S" && CharEm(cupom, 7) == 'S')
        e = estRelatorio;
      else if (Copy(Contador("05"), 1, 5) == ".+05S")
        e = estRelatorio;
    }
  }
  return e;
}

TVornECFSituacao TVornECFQuattro::SituacaoDocumento() {
  TVornECFSituacao s;
  const std::string r = EnviaComando("28");
  if (Pos("!", r) == 0)
    throw EVornECFSemResposta("Erro retornado pela Impressora: " + fpModeloStr + "\r\n\r\n" +
                              "Não foi possível ler a situação do documento");
  s.Estado = EstadoDaImpressora(r, false);
  // The printer holds nothing open: a payment this driver remembers is over
  // (a close whose answer was lost), and Estado must not answer it.
  if (s.Estado == estLivre) fsEmPagamento = false;
  if (s.Estado == estVenda || s.Estado == estPagamento) {
    const double subtotal = sweda::Dinheiro(Trecho(r, 19, 30));
    s.Subtotal = subtotal;
    s.TotalPago = s.Estado == estPagamento ? std::max(0.0, RoundTo2(subtotal - sweda::Dinheiro(Trecho(r, 100, 111)))) : 0;
  }
  s.COO = Trim(NumCupom());
  return s;
}

// ---------------------------------------------------------------------------
// Settling a booking step whose exchange failed

TVornECFQuattro::TStatusLancamento TVornECFQuattro::LeStatusLancamento() {
  const std::string r = EnviaComando("28");
  if (Copy(r, 1, 2) != ".+" || Pos("!", r) == 0)
    throw EVornECFSemResposta("Erro retornado pela Impressora: " + fpModeloStr + "\r\n\r\n" +
                              "Não foi possível ler a situação do documento");
  TStatusLancamento s;
  s.Itens = DigitosDaResposta(Trecho(r, 3, 6), "Número do último item", fpModeloStr);
  s.SubtotalCent = DigitosDaResposta(Trecho(r, 19, 30), "Subtotal", fpModeloStr);
  s.FaltaCent = DigitosDaResposta(Trecho(r, 100, 111), "Valor a pagar", fpModeloStr);
  return s;
}

int64_t TVornECFQuattro::LeContadorNumero(const std::string& numero) {
  const std::string r = Contador(numero);
  if (r.empty())
    throw EVornECFSemResposta("Erro retornado pela Impressora: " + fpModeloStr + "\r\n\r\n" +
                              "Resposta inválida ao ler o contador " + numero);
  return DigitosDaResposta(Trecho(r, 5, 8), "Contador " + numero, fpModeloStr);
}

bool TVornECFQuattro::CupomAbertoNaImpressora() {
  const std::string r = Contador("06");
  if (r.empty())
    throw EVornECFSemResposta("Erro retornado pela Impressora: " + fpModeloStr + "\r\n\r\n" +
                              "Não foi possível ler a situação do documento");
  return CharEm(r, 5) == 'S';
}

void TVornECFQuattro::Lancamento(const std::string& operacao, const std::function<void()>& envia,
                                 const TApura& apura) {
  // The answer lost, cut or spoiled: the printer may have booked it, and
  // only its books say whether.
  TPassoSemConfirmacao passo;
  passo.Envia = [&] {
    fsQuadroTransmitido = false;
    envia();
  };
  passo.QuadroSaiu = [this] { return fsQuadroTransmitido; };
  // Refused by the printer itself: it has nothing of it.
  passo.Recusado = [this] { return fsUltimoRecusado; };
  passo.Liquida = [&](std::exception_ptr falha) { return LiquidaLancamento(operacao, falha, apura); };
  EnviaPassoSemConfirmacao(passo);
}

void TVornECFQuattro::AbreDocumentoComCOO(const std::string& operacao, const std::function<void()>& envia) {
  const auto coo = [this] { return LeContadorNumero("09"); };
  const int64_t antes = LeAntesDoLancamento("COO", coo);
  Lancamento(operacao, envia,
             [coo, antes] { return ComparaContador("COO", antes, LeFiguraComTentativas(coo), 1, DigitosContador); });
}

}  // namespace vorn
