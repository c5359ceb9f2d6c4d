// The command engine in simulated time over the scripted line: the sliding
// deadline, time-out raising and restoring, the retry question, the busy flag,
// the printing wait, free text, the paper-low notice and line wrapping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apoio/engine_apoio.h"

namespace vorn::teste {
namespace {

// Runs f and returns the message of the E it throws. If nothing is thrown, it records a failure
// and returns an empty string; other exception types propagate.
template <class E, class F>
std::string MensagemDaFalha(F&& f) {
  try {
    f();
  } catch (const E& e) {
    return e.Message();
  }
  ADD_FAILURE() << "nenhuma falha";
  return {};
}

// ---------------------------------------------------------------------------
// The deadline

TEST(EngineComando, SilencioAposDezBytesFalhaTresSegundosAposOUltimo) {
  // Each byte of the reply pushes the deadline forward. The last byte lands 100 + 2700 ms after
  // the frame, and failure comes 3000 to 3120 ms after that, more than 5000 ms after the first
  // byte.
  Ambiente a;
  // Ten bytes, 300 ms apart, then silence; the reply is never complete.
  a.impressora.AoReceber = [&](const std::string&) {
    // Offsets are counted from the frame's arrival, as primeiro and ultimo compute below.
    for (int i = 0; i < 10; ++i) a.impressora.Envia(std::string(1, static_cast<char>('A' + i)), 100 + 300 * i);
  };
  const std::string msg = MensagemDaFalha<EVornECFSemResposta>([&] { a.drv->EnviaComando("X"); });
  EXPECT_EQ(msg, "Impressora Teste não está respondendo");

  const int64_t primeiro = a.impressora.UltimoQuadroMs + 100;
  const int64_t ultimo = a.impressora.UltimoQuadroMs + 100 + 300 * 9;
  const int64_t falha = a.Agora();
  EXPECT_GE(falha - ultimo, 3000);
  EXPECT_LE(falha - ultimo, 3000 + 120);  // one read slice and its pause at most
  EXPECT_GT(falha - primeiro, 3000 + 2000);
  EXPECT_EQ(a.drv->RespostaComando(), "");  // the marker never leaks out
  // The busy flag is cleared after the failure, as it is on success.
  EXPECT_FALSE(a.drv->AguardandoResposta());
}

TEST(EngineComando, RespostaLongaQueContinuaChegandoNuncaExpira) {
  Ambiente a;
  const std::string dados(40, 'D');
  // One byte a second against a 3-second time-out: 41 seconds in all.
  a.impressora.AoReceber = [&](const std::string&) { a.impressora.Envia("\x02" + dados + "\x03", 1000, 1000.0); };
  const int64_t inicio = a.Agora();
  // The reply is returned without its two frame markers.
  EXPECT_EQ(a.drv->EnviaComando("LONGO"), dados);
  EXPECT_GE(a.Agora() - inicio, 40000);
}

// With no byte at all, the command fails after the default 3-second time-out plus at most one read
// slice.
TEST(EngineComando, SemRespostaAlgumaFalhaNoTimeOut) {
  Ambiente a;
  a.impressora.Silencioso = true;
  const int64_t inicio = a.Agora();
  EXPECT_THROW(a.drv->EnviaComando("X"), EVornECFSemResposta);
  EXPECT_GE(a.Agora() - inicio, 3000);
  EXPECT_LE(a.Agora() - inicio, 3000 + 120);
}

// ---------------------------------------------------------------------------
// Raised time-out and message delay, restored on every path

struct CasoTimeOut {
  // inicial is the driver's time-out, pedido the one asked for the command, and durante the one
  // expected to be in force while it runs.
  int inicial, pedido, durante;
  bool impressoraMuda;
};

class EngineTimeOut : public ::testing::TestWithParam<CasoTimeOut> {};

// EnviaComandoTimeOut uses the larger of the current and the requested time-out. From 5, asking 2
// keeps 5 and asking 10 uses 10. The old value is back afterwards, whether the command succeeds or
// fails after durante seconds.
TEST_P(EngineTimeOut, ElevaSoParaOComandoERestaura) {
  const CasoTimeOut c = GetParam();
  Ambiente a;
  a.drv->SetTimeOut(c.inicial);
  a.impressora.Silencioso = c.impressoraMuda;
  int visto = -1;
  // AoVerificar runs while the command is in progress, so it sees the time-out then in force.
  a.drv->AoVerificar = [&] { visto = a.drv->TimeOut(); };
  const int64_t inicio = a.Agora();
  if (c.impressoraMuda) {
    EXPECT_THROW(a.drv->EnviaComandoTimeOut("X", c.pedido), EVornECFSemResposta);
    EXPECT_GE(a.Agora() - inicio, c.durante * 1000);
    EXPECT_LE(a.Agora() - inicio, c.durante * 1000 + 120);
  } else {
    EXPECT_EQ(a.drv->EnviaComandoTimeOut("X", c.pedido), "OK");
  }
  EXPECT_EQ(visto, c.durante);
  EXPECT_EQ(a.drv->TimeOut(), c.inicial);
}

INSTANTIATE_TEST_SUITE_P(Casos, EngineTimeOut,
                         ::testing::Values(CasoTimeOut{5, 2, 5, false}, CasoTimeOut{5, 10, 10, false},
                                           CasoTimeOut{5, 2, 5, true}, CasoTimeOut{5, 10, 10, true}));

// EnviaComandoTempoMsg raises the time-out to 8 and the message delay to 5 for one command. Both
// are restored on success and on failure.
TEST(EngineComando, TempoMsgElevaTimeOutEInicioDaMensagemERestauraAmbos) {
  for (bool muda : {false, true}) {
    SCOPED_TRACE(muda ? "falha" : "sucesso");
    Ambiente a;
    a.drv->SetTimeOut(3);
    a.drv->SetTempoInicioMsg(2);
    a.impressora.Silencioso = muda;
    int timeOut = -1, inicioMsg = -1;
    a.drv->AoVerificar = [&] {
      timeOut = a.drv->TimeOut();
      inicioMsg = a.drv->TempoInicioMsg();
    };
    if (muda)
      EXPECT_THROW(a.drv->EnviaComandoTempoMsg("X", 8, 5), EVornECFSemResposta);
    else
      EXPECT_EQ(a.drv->EnviaComandoTempoMsg("X", 8, 5), "OK");
    EXPECT_EQ(timeOut, 8);
    EXPECT_EQ(inicioMsg, 5);
    EXPECT_EQ(a.drv->TimeOut(), 3);
    EXPECT_EQ(a.drv->TempoInicioMsg(), 2);
  }
  // Smaller values keep the current ones.
  Ambiente a;
  a.drv->SetTimeOut(6);
  a.drv->SetTempoInicioMsg(4);
  int inicioMsg = -1;
  a.drv->AoVerificar = [&] { inicioMsg = a.drv->TempoInicioMsg(); };
  // The requested 2 and 1 are below the current 6 and 4, so both stay unchanged.
  a.drv->EnviaComandoTempoMsg("X", 2, 1);
  EXPECT_EQ(inicioMsg, 4);
  EXPECT_EQ(a.drv->TimeOut(), 6);
}

// ---------------------------------------------------------------------------
// Sending the frame

TEST(EngineComando, FalhaDeEnvioSemReTentarESemEventoFalhaNaHora) {
  Ambiente a;
  // The write that sends the next frame fails once.
  a.Linha()->Falha = sim::LinhaScript::TipoFalha::Escrita;
  a.Linha()->FalhaNaOperacao = a.Linha()->Operacoes + 1;
  const int64_t inicio = a.Agora();
  const std::string msg = MensagemDaFalha<EVornECFSemResposta>([&] { a.drv->EnviaComando("X"); });
  // With no retry and no event, the failure comes at once: no time passes, nothing reaches the
  // printer, and the busy flag is clear.
  EXPECT_EQ(msg, "Erro ao enviar comandos para a Impressora Teste ");
  EXPECT_EQ(a.Agora(), inicio);
  EXPECT_TRUE(a.impressora.Quadros.empty());
  EXPECT_FALSE(a.drv->AguardandoResposta());
}

TEST(EngineComando, SimDaPerguntaDeEnvioEnviaDeNovo) {
  Ambiente a;
  a.Linha()->Falha = sim::LinhaScript::TipoFalha::Escrita;
  a.Linha()->FalhaNaOperacao = a.Linha()->Operacoes + 1;
  std::vector<std::pair<std::string, std::string>> perguntas;
  // A Yes from the event makes the engine send again, even though ReTentar was never set.
  a.drv->OnMsgRetentar = [&](const std::string& m, const std::string& s, bool& r) {
    perguntas.emplace_back(m, s);
    r = true;
  };
  EXPECT_EQ(a.drv->EnviaComando("X"), "OK");
  ASSERT_EQ(perguntas.size(), 1u);
  EXPECT_EQ(perguntas[0].first, "Comandos não estão sendo enviados para Impressora Teste ");
  EXPECT_EQ(perguntas[0].second, "TransmitirComando");
  // One resend, and the printer sees a single frame because the first write never arrived.
  EXPECT_EQ(a.drv->Reenvios, 1);
  EXPECT_EQ(a.impressora.Quadros, std::vector<std::string>{"\x02X\x03"});
}

// ---------------------------------------------------------------------------
// The retry question

TEST(EngineComando, SimDoEventoRenovaOPrazo) {
  Ambiente a;
  a.drv->SetReTentar(true);
  a.impressora.Silencioso = true;
  std::vector<int64_t> quando;
  std::vector<std::pair<std::string, std::string>> perguntas;
  a.drv->OnMsgRetentar = [&](const std::string& m, const std::string& s, bool& r) {
    quando.push_back(a.Agora());
    perguntas.emplace_back(m, s);
    r = true;
    // The printer wakes up one second after the first Yes.
    if (quando.size() == 1) a.impressora.Envia("\x02OK\x03", 1000);
  };
  const int64_t inicio = a.Agora();
  EXPECT_EQ(a.drv->EnviaComando("X"), "OK");
  ASSERT_EQ(quando.size(), 1u);
  EXPECT_GE(quando[0] - inicio, 3000);
  EXPECT_LE(quando[0] - inicio, 3120);
  EXPECT_EQ(perguntas[0].first, "A impressora Teste não está repondendo.");
  EXPECT_EQ(perguntas[0].second, "LerResposta");
  EXPECT_GE(a.Agora() - quando[0], 1000);
  EXPECT_LE(a.Agora() - quando[0], 1120);
}

// Each Yes gives a whole new 3-second deadline. The third answer, No, raises at once, so the total
// stays under 9400 ms.
TEST(EngineComando, CadaSimDaUmPrazoInteiroEONaoEncerra) {
  Ambiente a;
  a.drv->SetReTentar(true);
  a.impressora.Silencioso = true;
  std::vector<int64_t> quando;
  a.drv->OnMsgRetentar = [&](const std::string&, const std::string&, bool& r) {
    quando.push_back(a.Agora());
    // Yes for the first two questions, No on the third.
    r = quando.size() < 3;
  };
  const int64_t inicio = a.Agora();
  EXPECT_THROW(a.drv->EnviaComando("X"), EVornECFSemResposta);
  ASSERT_EQ(quando.size(), 3u);
  EXPECT_GE(quando[1] - quando[0], 3000);
  EXPECT_LE(quando[1] - quando[0], 3120);
  EXPECT_GE(quando[2] - quando[1], 3000);
  EXPECT_EQ(a.Agora(), quando[2]);  // No ends it at once
  EXPECT_LE(a.Agora() - inicio, 9400);
}

// Without ReTentar, a read time-out raises without asking the event, unlike the send failure
// above.
TEST(EngineComando, SemReTentarOEventoNaoEPerguntadoNaLeitura) {
  Ambiente a;
  a.impressora.Silencioso = true;
  int perguntas = 0;
  a.drv->OnMsgRetentar = [&](const std::string&, const std::string&, bool& r) {
    ++perguntas;
    r = true;
  };
  EXPECT_THROW(a.drv->EnviaComando("X"), EVornECFSemResposta);
  EXPECT_EQ(perguntas, 0);
}

struct CasoPergunta {
  // evento: whether a handler is set; reTentar: the driver flag; the two answers given by event
  // and box; the expected result and the number of boxes shown.
  bool evento, reTentar, respostaEvento, respostaCaixa;
  bool resultado;
  int caixas;
};

class EnginePergunta : public ::testing::TestWithParam<CasoPergunta> {};

// When a handler is set, it alone decides, whatever ReTentar says. Without one, a confirmation box
// is shown only when ReTentar is on, with "Deseja tentar novamente ?" appended after a blank line.
// With neither, the result is false and nothing is shown.
TEST_P(EnginePergunta, EventoOuCaixaSoComReTentar) {
  const CasoPergunta c = GetParam();
  InterfaceTeste ui;
  UsaInterface usa(&ui);
  ui.respostaConfirma = c.respostaCaixa;
  Ambiente a;
  a.drv->SetReTentar(c.reTentar);
  std::string recebida, situacao;
  if (c.evento)
    a.drv->OnMsgRetentar = [&](const std::string& m, const std::string& s, bool& r) {
      recebida = m;
      situacao = s;
      r = c.respostaEvento;
    };
  EXPECT_EQ(a.drv->PerguntaRetentar("Falhou.", "Situacao"), c.resultado);
  ASSERT_EQ(static_cast<int>(ui.confirmacoes.size()), c.caixas);
  if (c.caixas) {
    EXPECT_EQ(ui.confirmacoes[0], "Falhou.\r\n\r\nDeseja tentar novamente ?");
  }
  if (c.evento) {
    EXPECT_EQ(recebida, "Falhou.");
    EXPECT_EQ(situacao, "Situacao");
  }
}

// Cases in field order: with a handler and no ReTentar, the event's Yes wins; with a handler, its
// No wins over the box's Yes; with no handler, ReTentar shows one box and returns its answer; with
// neither, false.
INSTANTIATE_TEST_SUITE_P(Casos, EnginePergunta,
                         ::testing::Values(CasoPergunta{true, false, true, false, true, 0},
                                           CasoPergunta{true, true, false, true, false, 0},
                                           CasoPergunta{false, true, false, true, true, 1},
                                           CasoPergunta{false, true, false, false, false, 1},
                                           CasoPergunta{false, false, false, true, false, 0}));

// ---------------------------------------------------------------------------
// On line

TEST(EngineComando, ForaDeLinhaSemReTentarFalhaSemEnviar) {
  // With CTS down, the printer is not on line. Without ReTentar, the command fails after waiting
  // at least 3 s, and no frame is sent.
  Ambiente a;
  a.drv->Device()->SetHandShake(hsRTS_CTS);
  a.Linha()->DefineCTS(false);
  a.drv->SetAguardaImpressao(true);
  const int64_t inicio = a.Agora();
  const std::string msg = MensagemDaFalha<EVornECFSemResposta>([&] { a.drv->EnviaComando("X"); });
  EXPECT_EQ(msg, "Impressora Teste não está em linha");
  EXPECT_GE(a.Agora() - inicio, 3000);
  EXPECT_TRUE(a.impressora.Quadros.empty());
  EXPECT_FALSE(a.drv->AguardandoResposta());
  // The printing wait asked for this command ends with it: the next command
  // does not wait for printing that never began.
  EXPECT_FALSE(a.drv->AguardaImpressao());
}

// With ReTentar, the not-ready question is asked with situation "VerEmLinha". The handler raises
// CTS, so the next check finds the printer on line and the command goes through.
TEST(EngineComando, ForaDeLinhaPerguntaEnquantoSim) {
  Ambiente a;
  a.drv->SetReTentar(true);
  a.drv->Device()->SetHandShake(hsRTS_CTS);
  a.Linha()->DefineCTS(false);
  std::vector<std::pair<std::string, std::string>> perguntas;
  a.drv->OnMsgRetentar = [&](const std::string& m, const std::string& s, bool& r) {
    perguntas.emplace_back(m, s);
    r = true;
    a.Linha()->DefineCTS(true);  // somebody switched the printer on
  };
  EXPECT_EQ(a.drv->EnviaComando("X"), "OK");
  ASSERT_EQ(perguntas.size(), 1u);
  EXPECT_EQ(perguntas[0].first, "A impressora Teste não está pronta.");
  EXPECT_EQ(perguntas[0].second, "VerEmLinha");
}

// ---------------------------------------------------------------------------
// Busy flag and activity

TEST(EngineComando, InativoRecusa) {
  // An inactive driver refuses with EVornECFNaoInicializado and still drops the printing wait
  // asked for the command.
  Ambiente a;
  a.drv->Desativar();
  a.drv->SetAguardaImpressao(true);
  const std::string msg = MensagemDaFalha<EVornECFNaoInicializado>([&] { a.drv->EnviaComando("X"); });
  EXPECT_EQ(msg, "Componente VornECF não está Ativo");
  EXPECT_FALSE(a.drv->AguardaImpressao());
}

// A second command started from AoVerificar while the first is waiting is refused as busy, on both
// success and failure paths. The flag event fires exactly twice, true then false, with the driver
// as sender.
TEST(EngineComando, OcupadoRecusaComandoAninhadoEEhSempreLimpo) {
  for (bool falha : {false, true}) {
    SCOPED_TRACE(falha ? "falha" : "sucesso");
    Ambiente a;
    a.impressora.Silencioso = falha;
    std::vector<std::pair<void*, bool>> mudancas;
    a.drv->OnAguardandoRespostaChange = [&](void* s) { mudancas.emplace_back(s, a.drv->AguardandoResposta()); };
    std::string recusa;
    a.drv->AoVerificar = [&] {
      // Only the first AoVerificar call tries the nested command; later calls return at once.
      if (!recusa.empty()) return;
      recusa = MensagemDaFalha<EVornECFOcupado>([&] { a.drv->EnviaComando("Y"); });
    };
    if (falha)
      EXPECT_THROW(a.drv->EnviaComando("X"), EVornECFSemResposta);
    else
      EXPECT_EQ(a.drv->EnviaComando("X"), "OK");
    EXPECT_EQ(recusa, "Componente VornECF ocupado\r\nAguardando resposta do comando anterior");
    EXPECT_FALSE(a.drv->AguardandoResposta());
    ASSERT_EQ(mudancas.size(), 2u);
    EXPECT_EQ(mudancas[0], std::make_pair(static_cast<void*>(a.drv.get()), true));
    EXPECT_EQ(mudancas[1], std::make_pair(static_cast<void*>(a.drv.get()), false));
    EXPECT_EQ(a.impressora.Quadros.size(), 1u);  // the refused command sent nothing
  }
}

// SetAguardandoResposta fires the event only when the value changes; the final call leaves the
// flag cleared.
TEST(EngineComando, MesmoValorNaoDisparaEvento) {
  Ambiente a;
  int vezes = 0;
  a.drv->OnAguardandoRespostaChange = [&](void*) { ++vezes; };
  a.drv->SetAguardandoResposta(false);
  EXPECT_EQ(vezes, 0);
  a.drv->SetAguardandoResposta(true);
  a.drv->SetAguardandoResposta(true);
  EXPECT_EQ(vezes, 1);
  a.drv->SetAguardandoResposta(false);
}

// The printer answers with an error frame, which the driver's reply check turns into this message.
// Busy and OperacaoLog are cleared, while the raw reply and the sent frame, markers included, stay
// readable.
TEST(EngineComando, DriverQueFalhaLimpaOcupadoEOperacao) {
  Ambiente a;
  a.impressora.AoReceber = [&](const std::string&) { a.impressora.Responde("\x02" "ERR\x03"); };
  a.drv->SetOperacaoLog("NumSerie");
  const std::string msg = MensagemDaFalha<EVornECFSemResposta>([&] { a.drv->EnviaComando("X"); });
  EXPECT_EQ(msg, "Erro retornado pela Impressora: Teste\r\n\r\nComando rejeitado");
  EXPECT_FALSE(a.drv->AguardandoResposta());
  EXPECT_EQ(a.drv->OperacaoLog(), "");
  EXPECT_EQ(a.drv->RespostaComando(), "\x02" "ERR\x03");
  EXPECT_EQ(a.drv->ComandoEnviado(), "\x02X\x03");
}

// ---------------------------------------------------------------------------
// The end of printing and leaving the loop

TEST(EngineComando, AguardaImpressaoConsultaACada200ms) {
  // The end of printing is queried every 200 ms and reported on the third query, so the command
  // takes 400 to under 600 ms. The wait is then switched off, and the message event receives only
  // an empty text.
  Ambiente a;
  int consultas = 0;
  a.drv->FimImpressao = [&] { return ++consultas == 3; };
  std::vector<std::string> mensagens;
  a.drv->OnMsgAguarde = [&](const std::string& m) { mensagens.push_back(m); };
  a.drv->SetAguardaImpressao(true);
  const int64_t inicio = a.Agora();
  EXPECT_EQ(a.drv->EnviaComando("X"), "OK");
  EXPECT_EQ(consultas, 3);
  EXPECT_GE(a.Agora() - inicio, 400);
  EXPECT_LT(a.Agora() - inicio, 600);
  EXPECT_FALSE(a.drv->AguardaImpressao());
  EXPECT_EQ(mensagens, std::vector<std::string>{""});
}

// Printing that never ends fails after the 3-second time-out (at most 3300 ms). The wait is still
// switched off, and one empty message is sent.
TEST(EngineComando, ImpressaoSemFimExpiraEDesligaAEspera) {
  Ambiente a;
  a.drv->FimImpressao = [] { return false; };
  std::vector<std::string> mensagens;
  a.drv->OnMsgAguarde = [&](const std::string& m) { mensagens.push_back(m); };
  a.drv->SetAguardaImpressao(true);
  const int64_t inicio = a.Agora();
  EXPECT_THROW(a.drv->EnviaComando("X"), EVornECFSemResposta);
  EXPECT_GE(a.Agora() - inicio, 3000);
  EXPECT_LE(a.Agora() - inicio, 3300);
  EXPECT_FALSE(a.drv->AguardaImpressao());
  EXPECT_EQ(mensagens, std::vector<std::string>{""});
}

// An exception from the reply check also clears the printing wait and the busy flag, and sends the
// empty message once.
TEST(EngineComando, FalhaDaVerificacaoTambemLimpaAEspera) {
  Ambiente a;
  a.drv->AoVerificar = [] { throw EVornECFSemResposta("quadro ruim"); };
  std::vector<std::string> mensagens;
  a.drv->OnMsgAguarde = [&](const std::string& m) { mensagens.push_back(m); };
  a.drv->SetAguardaImpressao(true);
  EXPECT_EQ(MensagemDaFalha<EVornECFSemResposta>([&] { a.drv->EnviaComando("X"); }), "quadro ruim");
  EXPECT_FALSE(a.drv->AguardaImpressao());
  EXPECT_FALSE(a.drv->AguardandoResposta());
  EXPECT_EQ(mensagens, std::vector<std::string>{""});
}

// ---------------------------------------------------------------------------
// Free text

TEST(EngineComando, ImprimeLinhasTextoLinhaALinha) {
  // The text is wrapped to 4 columns and sent as one command per line with prefix "P", the last
  // line padded with spaces. The time-out is 6 during each line and 3 again after. The matrix
  // printer takes at least 300 ms in all, while the thermal one takes under 100.
  for (bool termica : {false, true}) {
    SCOPED_TRACE(termica ? "termica" : "matricial");
    Ambiente a;
    a.drv->SetColunasTeste(4);
    a.drv->SetTermica(termica);
    std::vector<int> timeOuts;
    a.drv->AoVerificar = [&] { timeOuts.push_back(a.drv->TimeOut()); };
    const int64_t inicio = a.Agora();
    a.drv->ImprimeLinhasTexto("ABCDEFGHIJ", "P");
    EXPECT_EQ(a.impressora.Quadros,
              (std::vector<std::string>{"\x02PABCD\x03", "\x02PEFGH\x03", "\x02PIJ  \x03"}));
    for (int t : timeOuts) EXPECT_EQ(t, 6);
    EXPECT_EQ(a.drv->TimeOut(), 3);
    if (termica)
      EXPECT_LT(a.Agora() - inicio, 100);
    else
      EXPECT_GE(a.Agora() - inicio, 300);
  }
}

// Empty text still prints one line of 4 spaces.
TEST(EngineComando, ImprimeLinhasTextoVazioImprimeUmaLinhaEmBranco) {
  Ambiente a;
  a.drv->SetColunasTeste(4);
  a.drv->ImprimeLinhasTexto("", "");
  EXPECT_EQ(a.impressora.Quadros, std::vector<std::string>{"\x02    \x03"});
}

// ---------------------------------------------------------------------------
// Paper-low notice

TEST(EngineComando, PoucoPapelAvisaUmaVezPorIntervalo) {
  // The interval is 30 s. The first notice shows the default text; one 10 s later is dropped; one
  // at 31 s shows the given text. Once OnMsgPoucoPapel is set, it replaces the error box and
  // receives the driver as sender.
  InterfaceTeste ui;
  UsaInterface usa(&ui);
  Ambiente a;
  a.drv->SetMsgPoucoPapel(30);
  a.drv->AvisaPoucoPapel();
  Sleep(10000);
  a.drv->AvisaPoucoPapel("Troque o papel");
  EXPECT_EQ(ui.erros, std::vector<std::string>{"Detectado pouco papel"});
  Sleep(21000);
  a.drv->AvisaPoucoPapel("Troque o papel");
  EXPECT_EQ(ui.erros, (std::vector<std::string>{"Detectado pouco papel", "Troque o papel"}));

  void* remetente = nullptr;
  a.drv->OnMsgPoucoPapel = [&](void* s) { remetente = s; };
  Sleep(31000);
  a.drv->AvisaPoucoPapel("Troque o papel");
  EXPECT_EQ(remetente, static_cast<void*>(a.drv.get()));
  EXPECT_EQ(ui.erros.size(), 2u);
}

// ---------------------------------------------------------------------------
// Line wrapping

struct CasoQuebra {
  // maxLinhas 0 means no limit; pad fills each line with spaces to the column width.
  const char* texto;
  int colunas, maxLinhas;
  bool pad;
  const char* esperado;
};

class EngineQuebraLinhas : public ::testing::TestWithParam<CasoQuebra> {};

// QuebraLinhas cuts at the column width and keeps explicit breaks, turning CRLF into one break.
// Every output line ends in a newline, and a trailing newline in the input is not doubled.
TEST_P(EngineQuebraLinhas, Quebra) {
  const CasoQuebra c = GetParam();
  EXPECT_EQ(QuebraLinhas(c.texto, c.colunas, c.maxLinhas, c.pad), c.esperado);
}

// Worked cases: "ABCDE\nF" at 4 gives "ABCD\nE\nF\n"; a line of exactly 4 before a break adds no
// empty line; empty text gives "\n"; 0 columns puts one character per line.
INSTANTIATE_TEST_SUITE_P(
    Casos, EngineQuebraLinhas,
    ::testing::Values(CasoQuebra{"ABCDEFGHIJ", 4, 0, false, "ABCD\nEFGH\nIJ\n"},
                      CasoQuebra{"ABCDEFGHIJ", 4, 1, false, "ABCD\n"},
                      CasoQuebra{"ABCDEFGHIJ", 4, 2, true, "ABCD\nEFGH\n"},
                      CasoQuebra{"", 4, 0, false, "\n"},
                      CasoQuebra{"ABCD\nEF", 4, 0, false, "ABCD\nEF\n"},
                      CasoQuebra{"ABCDEFGH", 4, 0, false, "ABCD\nEFGH\n"},
                      CasoQuebra{"ABCDE\nF", 4, 0, false, "ABCD\nE\nF\n"},
                      CasoQuebra{"AB\r\nCD", 4, 0, false, "AB\nCD\n"},
                      CasoQuebra{"AB\n\nCD", 4, 0, false, "AB\n\nCD\n"},
                      CasoQuebra{"AB\n", 4, 0, false, "AB\n"},
                      CasoQuebra{"\n", 4, 0, false, "\n"},
                      CasoQuebra{"AB", 4, 0, true, "AB  \n"},
                      CasoQuebra{"AB\nC", 3, 0, true, "AB \nC  \n"},
                      CasoQuebra{"AB", 0, 0, false, "A\nB\n"}));

}  // namespace
}  // namespace vorn::teste
