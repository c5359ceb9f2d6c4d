// The command engine of the driver base: one command and its reply, the reply
// read loop with its sliding deadline and wait messages, the retry question,
// the paper-low notice, free text line by line, line wrapping and the command
// log. Every wait goes through the clock seam so that time-outs can be tested
// in simulated time.
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <string>

#include "core/VornECFClass.h"
#include "core/VornUtil.h"
#include "platform/AoSair.h"
#include "platform/DataHora.h"
#include "platform/Interface.h"
#include "platform/Relogio.h"
#include "platform/Serial.h"
#include "platform/Texto.h"

namespace vorn {

namespace {

TDateTime SegundosAdiante(TDateTime de, int segundos) { return de + segundos * UmSegundo; }

}  // namespace

// ---------------------------------------------------------------------------
// Line wrapping

std::string QuebraLinhas(const std::string& texto, int colunas, int maxLinhas, bool pad) {
  // Every caller passes at least one column; a smaller width would never
  // consume the text.
  if (colunas < 1) colunas = 1;
  std::string resto = StringReplaceAll(texto, "\r\n", "\n");
  std::string resultado;
  int linhas = 0;
  while (!resto.empty() && (maxLinhas == 0 || linhas < maxLinhas)) {
    const int64_t posLF = Pos("\n", resto);
    int64_t corte;
    if (posLF > 0)
      corte = (posLF <= colunas + 1) ? posLF : colunas + 1;
    else
      corte = std::min<int64_t>(static_cast<int64_t>(resto.size()), colunas) + 1;

    std::string linha = Copy(resto, 1, corte - 1);
    if (pad && static_cast<int64_t>(linha.size()) < colunas)
      linha += std::string(static_cast<size_t>(colunas) - linha.size(), ' ');
    resultado += linha;
    resultado += '\n';
    ++linhas;

    resto = (CharEm(resto, corte) == '\n') ? CopyDe(resto, corte + 1) : CopyDe(resto, corte);
  }
  if (resultado.empty()) resultado = "\n";
  return resultado;
}

// ---------------------------------------------------------------------------
// Busy flag

void TVornECFClass::SetAguardandoResposta(bool v) {
  if (v == fpAguardandoResposta) return;
  fpAguardandoResposta = v;
  if (OnAguardandoRespostaChange) OnAguardandoRespostaChange(this);
}

// ---------------------------------------------------------------------------
// Sending one command

std::string TVornECFClass::EnviaComando(const std::string& cmd) {
  // The printing wait a driver asks for belongs to this command alone: a
  // command refused before its reply is read (inactive, off line, no
  // handshake) must not leave the next one waiting for printing that never
  // began. (A nested call refused as busy leaves it to the running exchange.)
  if (fpDevice == nullptr || !fpDevice->Ativo()) {
    fpAguardaImpressao = false;
    throw EVornECFNaoInicializado("Componente VornECF não está Ativo");
  }
  if (fpAguardandoResposta)
    throw EVornECFOcupado("Componente VornECF ocupado\r\nAguardando resposta do comando anterior");
  AoSair fimEsperaImpressao([this] { fpAguardaImpressao = false; });

  VerEmLinha(3);

  fpTamanhoRespostaAnterior = 0;
  SetAguardandoResposta(true);

  // The lines of one exchange (operation, TX, RX, an error block) reach the
  // disk together, with one sync when the exchange ends, on every path:
  // three syncs a command would cost more than the exchange itself.
  fpLogDaTroca = true;
  AoSair sincronizaLog([this] {
    fpLogDaTroca = false;
    fpLogTroca.Conclui();
  });

  // What runs after the exchange in every case: the flag goes down first, so a
  // failing log or event can never leave the component refusing commands.
  auto finaliza = [this] {
    SetAguardandoResposta(false);
    fpOperacaoLog.clear();
    GravaLog("            TX -> " + fpComandoEnviado, true);
    GravaLog("   " + FormatDateTime("hh:nn:ss", Now()) + " RX <- " + fpRespostaComando, true);
  };

  std::string resultado;
  try {
    GravaLog("-- " + FormatDateTime("hh:nn:ss", Now()) + " " + fpOperacaoLog, true);
    resultado = EnviaComando_ECF(cmd);
  } catch (const ESerialErro& e) {
    // A failure of the port itself (a write refused, the device gone) that a
    // driver's exchange let through: the caller gets the library's own "no
    // answer", naming the printer and what the port said.
    const std::string mensagem = MensagemErroComunicacao(e.Message());
    finaliza();
    RegistraErroLog(mensagem);
    throw EVornECFSemResposta(mensagem);
  } catch (const std::exception& e) {
    const std::string mensagem = MensagemDe(e);
    finaliza();
    RegistraErroLog(mensagem);
    throw;
  } catch (...) {
    finaliza();
    RegistraErroLog("");
    throw;
  }
  finaliza();
  return resultado;
}

std::string TVornECFClass::EnviaComandoTimeOut(const std::string& cmd, int timeOut) {
  const int anterior = TimeOut();
  AoSair restaura([this, anterior] {
    if (TimeOut() != anterior) SetTimeOut(anterior);
  });
  if (timeOut > anterior) SetTimeOut(timeOut);
  return EnviaComando(cmd);
}

std::string TVornECFClass::EnviaComandoTempoMsg(const std::string& cmd, int timeOut, int tempoInicioMsg) {
  const int anterior = fpTempoInicioMsg;
  AoSair restaura([this, anterior] { fpTempoInicioMsg = anterior; });
  if (tempoInicioMsg > fpTempoInicioMsg) fpTempoInicioMsg = tempoInicioMsg;
  return EnviaComandoTimeOut(cmd, timeOut);
}

// ---------------------------------------------------------------------------
// Reading the reply

void TVornECFClass::LerResposta() {
  if (FormMsgPodeExibir()) {
    if (fpExibeMensagem || !Interface().BloqueioEntradaDisponivel()) {
      FormMsgDoProcedure([this] { LerRespostaLoop(); }, 0);
    } else {
      BloqueiaEntrada(true, false);
      AoSair libera([this] { BloqueiaEntrada(false, true); });
      LerRespostaLoop();
    }
  } else {
    LerRespostaLoop();
  }

  if (fpRespostaComando == VornErroMarcador) {
    fpRespostaComando.clear();
    throw EVornECFSemResposta(Fmt("Impressora %s não está respondendo", DescricaoModelo()));
  }
}

void TVornECFClass::LerRespostaLoop() {
  fpRespostaComando.clear();
  const bool mostraMensagens = FormMsgExiste() && fpFormMsgExibeLerResposta;

  // Leaving, normally or not: the printing wait is over and whoever shows the
  // wait messages is told to clear them.
  auto aoSair = [this] {
    fpAguardaImpressao = false;
    if (OnMsgAguarde) OnMsgAguarde("");
  };

  try {
    TDateTime limite = SegundosAdiante(Now(), TimeOut());
    const TDateTime inicioMsg = SegundosAdiante(Now(), fpTempoInicioMsg);
    bool completo = false;
    bool fim = false;

    while (!fim) {
      if (mostraMensagens && Now() >= inicioMsg) {
        const long long faltam = SecondsBetween(limite, Now());
        std::string mensagem;
        if (TimeOut() - faltam < 2) {
          mensagem = fpMsgTrabalhando;
        } else {
          try {
            mensagem = Fmt(fpMsgAguarde, static_cast<int64_t>(faltam));
          } catch (const std::exception&) {
            mensagem = fpMsgAguarde;
          }
        }
        FormMsgPinta(mensagem);
      }

      if (Now() > limite) {
        if (fpReTentar) {
          // Whoever opened the window (this loop or the procedure it runs in),
          // it must not cover the question.
          if (fpFormMsg) fpFormMsg->Redimensiona(0, 0);
          if (PerguntaRetentar(Fmt("A impressora %s não está repondendo.", DescricaoModelo()), "LerResposta"))
            limite = SegundosAdiante(Now(), TimeOut());
        }
        if (Now() > limite) {
          fpRespostaComando = VornErroMarcador;
          break;
        }
      }

      if (!completo) {
        bool chegou = false;
        try {
          const std::string pacote = fpDevice->Serial().RecebePacote(100);
          chegou = !pacote.empty();
          fpRespostaComando += pacote;
        } catch (const std::exception&) {
          // Nothing arrived within the slice: not an error by itself, the
          // deadline decides.
        }
        // A printer that never stops sending would hold the caller and its
        // memory for as long as it sends (the deadline slides with every
        // byte): no real reading comes near this size.
        if (fpRespostaComando.size() > TamanhoMaximoResposta) {
          fpRespostaComando = VornErroMarcador;
          throw EVornECFSemResposta(Fmt("Resposta da impressora %s excede o limite de %d bytes", DescricaoModelo(),
                                        static_cast<int64_t>(TamanhoMaximoResposta)));
        }
        if (!chegou) Sleep(10);
        if (fpRespostaComando.size() != fpTamanhoRespostaAnterior) {
          limite = SegundosAdiante(Now(), TimeOut());
          fpTamanhoRespostaAnterior = fpRespostaComando.size();
        }
        completo = VerificaFimLeitura(fpRespostaComando, limite);
      }

      if (completo) {
        if (fpAguardaImpressao) {
          fim = VerificaFimImpressao(limite);
          if (!fim) Sleep(200);
        } else {
          fim = true;
        }
      }

      ProcessaMensagens();
    }
  } catch (...) {
    aoSair();
    throw;
  }
  aoSair();
}

// ---------------------------------------------------------------------------
// Sending the frame and the on-line check

bool TVornECFClass::TransmitirComando(const std::string& cmd) {
  try {
    fpDevice->EnviaTexto(cmd);
    return true;
  } catch (const std::exception&) {
    // Asked below; the driver sends again on Yes.
  }
  if (PerguntaRetentar(Fmt("Comandos não estão sendo enviados para Impressora %s ", DescricaoModelo()),
                       "TransmitirComando"))
    return false;
  throw EVornECFSemResposta(Fmt("Erro ao enviar comandos para a Impressora %s ", DescricaoModelo()));
}

void TVornECFClass::VerEmLinha(int timeOut) {
  for (;;) {
    if (EmLinha(timeOut)) return;
    if (!fpReTentar) break;
    if (!PerguntaRetentar(Fmt("A impressora %s não está pronta.", DescricaoModelo()), "VerEmLinha")) break;
  }
  throw EVornECFSemResposta(Fmt("Impressora %s não está em linha", DescricaoModelo()));
}

// ---------------------------------------------------------------------------
// The retry question

bool TVornECFClass::PerguntaRetentar(const std::string& mensagem, const std::string& situacao) {
  // A person must be able to answer: an input lock taken for the read loop is
  // lifted for the question and taken again afterwards.
  const bool estavaBloqueado = fpBloqueado;
  if (estavaBloqueado) BloqueiaEntrada(false, true);
  AoSair rebloqueia([this, estavaBloqueado] {
    if (estavaBloqueado) BloqueiaEntrada(true, false);
  });

  bool resultado = false;
  if (OnMsgRetentar) {
    OnMsgRetentar(mensagem, situacao, resultado);
  } else if (fpReTentar) {
    resultado = Interface().Confirma(mensagem + "\r\n\r\n" + "Deseja tentar novamente ?");
  }
  return resultado;
}

// ---------------------------------------------------------------------------
// Paper-low notice

void TVornECFClass::AvisaPoucoPapel(const std::string& mensagem) {
  if (!(Now() > SegundosAdiante(fpUltimoAvisoPoucoPapel, fpMsgPoucoPapel))) return;
  if (OnMsgPoucoPapel)
    OnMsgPoucoPapel(this);
  else
    Interface().Erro(mensagem.empty() ? std::string("Detectado pouco papel") : mensagem);
  fpUltimoAvisoPoucoPapel = Now();
}

// ---------------------------------------------------------------------------
// Free text line by line

void TVornECFClass::ImprimeLinhasTexto(const std::string& texto, const std::string& prefixo) {
  const int colunas = fpColunas;
  std::string corpo = texto.empty() ? std::string(static_cast<size_t>(std::max(colunas, 0)), ' ') : texto;
  corpo = QuebraLinhas(corpo, colunas);

  size_t inicio = 0;
  while (inicio < corpo.size()) {
    size_t fimLinha = corpo.find('\n', inicio);
    if (fimLinha == std::string::npos) fimLinha = corpo.size();
    std::string linha = corpo.substr(inicio, fimLinha - inicio);
    inicio = fimLinha + 1;

    if (static_cast<int>(linha.size()) < colunas)
      linha += std::string(static_cast<size_t>(colunas) - linha.size(), ' ');
    EnviaComandoTimeOut(prefixo + linha, 6);
    if (!fpImpressoraTermica) Sleep(100);
    try {
      EmLinha(1);
    } catch (const std::exception&) {
      // The next line's own on-line check reports a printer that went away.
    }
  }
}

// ---------------------------------------------------------------------------
// The command log

void TVornECFClass::RegistraErroLog(const std::string& mensagem) {
  // Inside an exchange the operation's line is already written (and cleared).
  if (!fpOperacaoLog.empty()) {
    GravaLog("-- " + FormatDateTime("hh:nn:ss", Now()) + " " + fpOperacaoLog, true);
    fpOperacaoLog.clear();
  }
  GravaLog("----------------- ERRO -----------------\r\n" + mensagem + "\r\n" + std::string(40, '-') + "\r\n", false);
}

std::string TVornECFClass::MensagemErroComunicacao(const std::string& erroPorta) {
  return Fmt("Erro de comunicação com a Impressora %s: %s", DescricaoModelo(), erroPorta);
}

void TVornECFClass::GravaLog(const std::string& texto, bool traduz) {
  if (fpArqLOG.empty()) return;
  std::string linha;
  if (traduz) {
    linha.reserve(texto.size() * 2);
    for (unsigned char c : texto) {
      switch (c) {
        case 2: linha += "[STX]"; break;
        case 3: linha += "[ETX]"; break;
        case 6: linha += "[ACK]"; break;
        case 10: linha += "[LF]"; break;
        case 13: linha += "[CR]"; break;
        case 27: linha += "[ESC]"; break;
        case 255: linha += "[FF]"; break;
        default:
          if (c >= 32 && c <= 127)
            linha += static_cast<char>(c);
          else
            linha += "[" + std::to_string(c) + "]";
      }
    }
  } else {
    linha = texto;
  }
  try {
    if (fpLogDaTroca)
      fpLogTroca.GravaLinha(fpArqLOG, linha);
    else
      GravaLinhaArquivo(fpArqLOG, linha, true);
  } catch (...) {
    // The log never stops a sale.
  }
}

}  // namespace vorn
