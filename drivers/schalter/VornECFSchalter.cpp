// Schalter: the exchange of one command (frame, reply by its expected
// length, status byte or re-checked data frame), the end-of-printing poll,
// activation, the firmware version, state and sensors.
#include "drivers/schalter/VornECFSchalter.h"

#include "core/VornMensagens.h"
#include "core/VornUtil.h"
#include "drivers/comum/ColetaResposta.h"
#include "drivers/comum/Controle.h"
#include "drivers/schalter/SchalterProtocolo.h"
#include "platform/AoSair.h"
#include "platform/Relogio.h"
#include "platform/Serial.h"

namespace vorn {

using ctl::EOT;
using ctl::ESC;

namespace {

// Time the end-of-printing poll's reply is collected for before the round
// counts as not done: ten read slices. Time, not reads: at the line's pace
// each read brings a byte or two of the reply.
constexpr int MsColetaFimImpressao = 1000;
// Completion checks (each after a read slice and a 100 ms pause) that a lone
// byte of a text reading must stay alone to be taken for a status byte.
constexpr int ChecagensStatusIsolado = 3;

const std::string ComandoStatus = std::string("\xDF") + "  ";
const std::string ComandoE0 = std::string("\xE0") + "  ";
const std::string ComandoE4 = std::string("\xE4") + "  ";

}  // namespace

TVornECFSchalter::TVornECFSchalter(TComponent* AOwner) : TVornECFClass(AOwner) {
  fpDevice->SetParity(pEven);
  fpDevice->SetHandShake(hsRTS_CTS);
  fpColunas = 48;
  fpModeloStr = "Schalter";
  fpRFDID = "SC";
}

TVornECFSchalter::~TVornECFSchalter() = default;

// ---------------------------------------------------------------------------
// One command

std::string TVornECFSchalter::EnviaComandoTamanho(const std::string& cmd, int tamanho, int timeOut) {
  // A call refused because a command is still waiting must not touch the
  // length that command is reading with.
  if (!fpAguardandoResposta) fsTamanhoRespostaEsperado = tamanho;
  try {
    if (timeOut > 0) return EnviaComandoTimeOut(cmd, timeOut);
    return EnviaComando(cmd);
  } catch (...) {
    if (!fpAguardandoResposta) fsTamanhoRespostaEsperado = 1;
    throw;
  }
}

std::string TVornECFSchalter::EnviaImpressao(const std::string& cmd, int timeOut) {
  fpAguardaImpressao = true;
  try {
    return EnviaComandoTamanho(cmd, 1, timeOut);
  } catch (...) {
    fpAguardaImpressao = false;
    throw;
  }
}

std::string TVornECFSchalter::EnviaComando_ECF(const std::string& cmd) {
  AoSair volta([this] {
    fsTamanhoRespostaEsperado = 1;
    fsChecagensByteUnico = 0;
  });
  const std::string& m = fpModeloStr;
  fpComandoEnviado.clear();
  fpRespostaComando.clear();
  fsChecagensByteUnico = 0;
  fsRecusado = false;

  const std::string quadro = schalter::MontaPacote(cmd);
  SerialPort& serial = fpDevice->Serial();
  serial.SetTempoLimiteBloqueio(2000);

  // No handshake byte: a frame the line took is a frame sent.
  bool enviado = false;
  while (!enviado) {
    serial.LimpaBuffers();
    enviado = TransmitirComando(quadro);
  }
  fpComandoEnviado = quadro;
  fsQuadroTransmitido = true;

  Sleep(20);
  LerResposta();

  const int tamanho = fsTamanhoRespostaEsperado;
  std::string resposta = fpRespostaComando;
  // A data frame has a fixed length: what came after it is no part of it.
  if (tamanho > 1 && resposta.size() > static_cast<size_t>(tamanho) && resposta[0] == ESC)
    resposta.resize(static_cast<size_t>(tamanho));
  if (resposta.empty()) resposta = std::string(1, '\0');

  int status = static_cast<uint8_t>(resposta[0]);
  if (tamanho == schalter::TamAteEOT && resposta.size() != 1) status = 0;

  std::string erro;
  if (status == ESC) {
    if (!schalter::RetornoConfere(resposta)) {
      erro = "CheckSum do Retorno não é válido.";
      resposta = std::string(1, '\x01');
    }
  } else if (status != 0) {
    erro = schalter::DescricaoErro(status, m);
    // The printer's refusal is its status byte alone, one of its own codes;
    // a longer reply that does not begin with ESC is a data reply the line
    // spoiled, and a byte outside the table a status it spoiled.
    fsRecusado = fpRespostaComando.size() == 1 && schalter::CodigoDeErroConhecido(status);
  }
  if (!erro.empty()) throw EVornECFSemResposta("Erro retornado pela Impressora: " + m + "\n\n" + erro);

  Sleep(fpIntervaloAposComando);
  return resposta;
}

bool TVornECFSchalter::VerificaFimLeitura(std::string& retorno, TDateTime& /*tempoLimite*/) {
  const int tamanho = fsTamanhoRespostaEsperado;
  if (tamanho == schalter::TamAteEOT) {
    if (!retorno.empty()) {
      const size_t n = retorno.size();
      bool temEOT = false;
      for (size_t i = (n > 3 ? n - 3 : 0); i < n; ++i)
        if (retorno[i] == EOT) temEOT = true;
      if (temEOT && fpDevice->Serial().BytesDisponiveis() < 1) return true;
    }
    // A printer that refuses a reading answers one status byte and nothing
    // more: once that byte has stood alone for a while, it is the answer (and
    // its error is raised), not the start of a text that never ends.
    if (retorno.size() == 1) {
      if (++fsChecagensByteUnico >= ChecagensStatusIsolado) {
        fpAguardaImpressao = false;
        return true;
      }
    } else {
      fsChecagensByteUnico = 0;
    }
    Sleep(100);
    return false;
  }
  if (tamanho >= 0 && retorno.size() >= static_cast<size_t>(tamanho)) return true;
  // A status byte where data was expected: the printer refused the command
  // (or had nothing to say) and sends nothing after it.
  if (tamanho != 1 && retorno.size() == 1 && retorno[0] != ESC) {
    fpAguardaImpressao = false;
    return true;
  }
  return false;
}

bool TVornECFSchalter::VerificaFimImpressao(TDateTime& /*tempoLimite*/) {
  if (!EmLinha(1)) {
    Sleep(100);
    return false;
  }
  // The poll reads with the status length; the exchange it runs inside keeps
  // its own (the reply it already holds was read with it).
  const int tamanhoAnterior = fsTamanhoRespostaEsperado;
  AoSair volta([this, tamanhoAnterior] { fsTamanhoRespostaEsperado = tamanhoAnterior; });
  fsTamanhoRespostaEsperado = schalter::TamStatus;

  SerialPort& serial = fpDevice->Serial();
  try {
    serial.LimpaBuffers();
    fpDevice->EnviaTexto(schalter::MontaPacote(ComandoStatus));
    Sleep(100);
  } catch (const std::exception&) {
    // The rounds below find out whether the printer answers.
  }
  std::string buffer;
  TDateTime limite = 0;
  return ColetaResposta(serial, buffer, MsColetaFimImpressao,
                        [&](std::string& r) { return VerificaFimLeitura(r, limite); });
}

// ---------------------------------------------------------------------------
// Activation and version

void TVornECFSchalter::Ativar() {
  const std::string& m = fpModeloStr;
  if (!fpDevice->PortaSerial())
    throw Exception("A impressora: " + m + " requer\nPorta Serial:  (COM1, COM2, COM3, ...)");

  fpDevice->SetHandShake(hsRTS_CTS);
  TVornECFClass::Ativar();
  fsVersaoCache.clear();
  fsNumECFCache.clear();
  fsTabelaE5.clear();
  fsDadosLeituraX.clear();
  fsTamanhoRespostaEsperado = 1;

  try {
    if (Trim(NumSerie()).empty()) throw EVornECFNaoInicializado("Erro inicializando a impressora " + m);
  } catch (...) {
    Desativar();
    throw;
  }
}

std::string TVornECFSchalter::NumVersao() {
  if (!fsVersaoCache.empty()) return fsVersaoCache;

  std::string versao;
  try {
    const std::string r = EnviaComandoTamanho(ComandoE4, schalter::TamE4);
    if (Copy(r, 1, 3) == std::string(1, ESC) + "f\xE4") versao = Trim(Trecho(r, 31, 34));
  } catch (const EVornECFSemResposta&) {
    // Only the printer's refusal of the command (a status byte alone) makes
    // it the old generation, which has no version reading. A reply lost or
    // spoiled on the line tells nothing: guessing the old generation there
    // would sell on a new printer with the old command forms. A frame the
    // printer refused as spoiled on the way in was not read as a command.
    if (!fsRecusado || fpRespostaComando.empty() ||
        schalter::QuadroChegouEstragado(static_cast<uint8_t>(fpRespostaComando[0])))
      throw;
  }
  const char decimal = FormatSettings().DecimalSeparator;
  // An unreadable version drives the old generation's commands for this
  // call only: the next call asks the printer again, so a lost reply does
  // not fix the wrong command set for the whole activation.
  if (versao.empty()) return std::string("2") + decimal + "04";
  for (char& c : versao)
    if (c == ',' || c == '.') c = decimal;
  fsVersaoCache = versao;
  return fsVersaoCache;
}

double TVornECFSchalter::VersaoFirmware() {
  // Either separator reads as the decimal one, whatever the locale.
  return TextoParaRealPadrao(NumVersao(), 0);
}

// ---------------------------------------------------------------------------
// State and sensors

std::string TVornECFSchalter::LeStatus() { return EnviaComandoTamanho(ComandoStatus, schalter::TamStatus); }

std::string TVornECFSchalter::LeE0() { return EnviaComandoTamanho(ComandoE0, schalter::TamE0); }

TVornECFEstado TVornECFSchalter::Estado() {
  if (!fpAtivo) {
    fpEstado = estNaoInicializada;
    return fpEstado;
  }
  TVornECFEstado estado = schalter::EstadoDaLetra(CharEm(LeStatus(), 6));
  if (fsEmPagamento) {
    // The receipt was subtotalled or paid: a printer still selling is paying
    // for the driver. But the printer is asked first: after a close whose
    // reply was lost or damaged the receipt is finished, and answering
    // "paying" from memory would keep the driver from the free printer
    // (and send a cancel at the last receipt).
    if (estado == estVenda || estado == estPagamento) {
      fpEstado = estPagamento;
      return fpEstado;
    }
    fsEmPagamento = false;
    fsTotalPagoAcumulado = 0;
    fsPagoIncerto = false;
  }
  // The letter of a receipt being sold or paid is the same for a fiscal and
  // a non-fiscal one: the document kind tells them apart. A non-fiscal
  // receipt paid and found so by a driver that did not pay it (the program
  // restarted) is no fiscal receipt in payment.
  if ((estado == estVenda || estado == estPagamento) && CharEm(LeE0(), 8) == '0') estado = estNaoFiscal;
  fpEstado = estado;
  return estado;
}

bool TVornECFSchalter::SensorGaveta() {
  return BitLigado(static_cast<uint8_t>(CharEm(LeStatus(), 7)), schalter::BitGaveta);
}

bool TVornECFSchalter::SensorPoucoPapel() {
  return BitLigado(static_cast<uint8_t>(CharEm(LeStatus(), 7)), schalter::BitPoucoPapel);
}

}  // namespace vorn
