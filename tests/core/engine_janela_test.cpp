// The wait window rules of the driver base, against a recorded window and user
// interface: when it may open, running a procedure inside it, the cancel key,
// the closing guard, painting and sizing, the wait messages of the read loop
// and the input lock.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "apoio/engine_apoio.h"
#include "platform/AoSair.h"

namespace vorn::teste {
namespace {

struct ComInterface : ::testing::Test {
  InterfaceTeste ui;
  UsaInterface usa{&ui};
};

// ---------------------------------------------------------------------------
// When the read loop may open the window

struct CasoPodeExibir {
  bool exibe, bloqueia, aguardaImpressao;
  int timeOut, tempoInicio;
  bool exibeLer, principal;
  bool esperado;
};

class EngineJanelaPodeExibir : public ::testing::TestWithParam<CasoPodeExibir> {};

// Each case builds its own recorded interface and environment, because a parameterised test does
// not use the ComInterface fixture; principal stands for whether the main window is visible.
TEST_P(EngineJanelaPodeExibir, Regras) {
  const CasoPodeExibir c = GetParam();
  InterfaceTeste ui;
  UsaInterface usa(&ui);
  ui.principalVisivel = c.principal;
  Ambiente a;
  a.drv->SetExibeMensagem(c.exibe);
  a.drv->SetBloqueiaMouseTeclado(c.bloqueia);
  a.drv->SetAguardaImpressao(c.aguardaImpressao);
  a.drv->SetTimeOut(c.timeOut);
  a.drv->SetTempoInicioMsg(c.tempoInicio);
  a.drv->SetFormMsgExibeLerResposta(c.exibeLer);
  EXPECT_EQ(a.drv->FormMsgPodeExibir(), c.esperado);
}

// Traced through the rows: with messages on and no printing pending, the window opens only when
// the time-out exceeds the message start time by 2 seconds or more (6 against 4 gives true; 6
// against 5 and 6 against 6 give false). A pending print opens it even at 6 against 6, and the
// input lock alone opens it with messages off. It stays shut when the read loop is told not to
// show its own window, or when the main window is not visible.
INSTANTIATE_TEST_SUITE_P(
    Casos, EngineJanelaPodeExibir,
    ::testing::Values(CasoPodeExibir{false, false, true, 10, 3, true, true, false},  // nothing asked for
                      CasoPodeExibir{true, false, false, 6, 6, true, true, false},   // ordinary command
                      CasoPodeExibir{true, false, false, 6, 5, true, true, false},   // 1 s apart
                      CasoPodeExibir{true, false, false, 6, 4, true, true, true},    // 2 s apart
                      CasoPodeExibir{true, false, true, 6, 6, true, true, true},     // printing pending
                      CasoPodeExibir{false, true, false, 10, 3, true, true, true},   // lock only
                      CasoPodeExibir{true, true, false, 10, 3, false, true, false},  // inside another window
                      CasoPodeExibir{true, true, false, 10, 3, true, false, false}   // no main window
                      ));

// ---------------------------------------------------------------------------
// Running a procedure inside the window

TEST_F(ComInterface, ProcedimentoSemBloqueioMostraERodaDireto) {
  Ambiente a;
  a.ecf.SetFormMsgColor(0x123456);
  a.ecf.FormMsgFonte().Nome = "Arial";
  // The driver is rebuilt after the colour and font are set on a.ecf, so the new driver starts
  // with them; that is why the window reports 0x123456 and Arial.
  a.drv = std::make_unique<DriverTeste>(&a.ecf);  // the colour is copied at creation
  a.drv->SetBloqueiaMouseTeclado(false);
  std::vector<std::string> mensagens;
  a.drv->OnMsgAguarde = [&](const std::string& m) { mensagens.push_back(m); };
  int estadoDurante = 0;
  bool podeFecharDurante = true;
  // With the lock off, the window is shown non-modal and the procedure runs directly. The 0 cancel
  // key means no key can cancel.
  a.drv->FormMsgDoProcedure(
      [&] {
        // During the run the state is 1 and CloseQuery answers false, so the user's close is
        // refused once. After the run the state is 2 and closing is allowed again. The clearing
        // message "" fires once and the application is brought to the front once.
        estadoDurante = a.drv->FormMsgEstado();
        podeFecharDurante = a.drv->FormMsgCloseQuery();
        ui.janelaAtual->Fecha();  // the user tries to close it
      },
      0);
  EXPECT_EQ(estadoDurante, 1);
  EXPECT_FALSE(podeFecharDurante);
  EXPECT_EQ(ui.janela.recusouFechar, 1);
  EXPECT_EQ(ui.janela.mostradas, 1);
  EXPECT_EQ(ui.janela.modais, 0);
  EXPECT_EQ(ui.janela.fechadas, 1);
  EXPECT_EQ(ui.janela.cor, 0x123456u);
  EXPECT_EQ(ui.janela.fonte.Nome, "Arial");
  EXPECT_EQ(a.drv->FormMsgEstado(), 2);
  EXPECT_TRUE(a.drv->FormMsgCloseQuery());
  EXPECT_FALSE(a.drv->FormMsgExiste());
  EXPECT_EQ(mensagens, std::vector<std::string>{""});
  EXPECT_EQ(ui.aplicacaoFrente, 1);
}

TEST_F(ComInterface, ProcedimentoComBloqueioRodaModal) {
  Ambiente a;
  a.drv->SetBloqueiaMouseTeclado(true);
  bool rodou = false;
  // With the lock on, the window opens modal instead (modais 1, mostradas 0), and the procedure
  // runs while it exists.
  a.drv->FormMsgDoProcedure([&] { rodou = a.drv->FormMsgExiste(); }, 0);
  EXPECT_TRUE(rodou);
  EXPECT_EQ(ui.janela.modais, 1);
  EXPECT_EQ(ui.janela.mostradas, 0);
  EXPECT_FALSE(a.drv->FormMsgExiste());
}

// A nested run is refused with this exact message, and only one window is ever created. The outer
// run still ends with the window gone.
TEST_F(ComInterface, ChamadaRecursivaERecusada) {
  Ambiente a;
  std::string recusa;
  a.drv->FormMsgDoProcedure(
      [&] {
        try {
          a.drv->FormMsgDoProcedure([] {}, 0);
        } catch (const Exception& e) {
          recusa = e.Message();
        }
      },
      0);
  EXPECT_EQ(recusa, "Erro. Chamada recurssiva de FormMsgDoProcedure");
  EXPECT_EQ(ui.janela.criadas, 1);
  EXPECT_FALSE(a.drv->FormMsgExiste());
}

// Both the modal and the non-modal path are checked. A derived failure thrown by the procedure
// comes back as a plain Exception with the same message, compared through typeid. The window is
// still closed, the state set to 2 and the clearing message sent once.
TEST_F(ComInterface, FalhaNoProcedimentoVoltaComoExcecaoSimples) {
  for (bool modal : {false, true}) {
    Ambiente a;
    a.drv->SetBloqueiaMouseTeclado(modal);
    std::vector<std::string> mensagens;
    a.drv->OnMsgAguarde = [&](const std::string& m) { mensagens.push_back(m); };
    try {
      a.drv->FormMsgDoProcedure([] { throw EVornECFSemResposta("Impressora sumiu"); }, 0);
      ADD_FAILURE() << "nenhuma falha";
    } catch (const Exception& e) {
      EXPECT_EQ(typeid(e), typeid(Exception));
      EXPECT_EQ(e.Message(), "Impressora sumiu");
    }
    EXPECT_FALSE(a.drv->FormMsgExiste());
    EXPECT_EQ(a.drv->FormMsgEstado(), 2);
    EXPECT_EQ(mensagens, std::vector<std::string>{""});
  }
}

// An empty message does not turn the failure into success. The second, empty run must then
// succeed, which shows the failed run left no window or guard behind.
TEST_F(ComInterface, FalhaSemMensagemAindaEFalha) {
  Ambiente a;
  EXPECT_THROW(a.drv->FormMsgDoProcedure([] { throw Exception(""); }, 0), Exception);
  EXPECT_FALSE(a.drv->FormMsgExiste());
  a.drv->FormMsgDoProcedure([] {}, 0);  // and the next run is clean
}

// 'x' is refused and lowercase 'c' passes for the cancel key 'C'. The state becomes 3 and is not
// reset to 2 when the run ends.
TEST_F(ComInterface, TeclaDeCancelarMarcaARodada) {
  Ambiente a;
  bool passouX = true, passouC = true;
  int estadoAposC = 0;
  a.drv->FormMsgDoProcedure(
      [&] {
        passouX = ui.janelaAtual->OnTecla('x');
        passouC = ui.janelaAtual->OnTecla('c');
        estadoAposC = a.drv->FormMsgEstado();
      },
      'C');
  EXPECT_FALSE(passouX);
  EXPECT_TRUE(passouC);
  EXPECT_EQ(estadoAposC, 3);
  EXPECT_EQ(a.drv->FormMsgEstado(), 3);  // a cancel stays
}

struct CasoTecla {
  char cancela;
  int estado;
  char tecla;
  bool passa;
  int estadoDepois;
};

class EngineJanelaTecla : public ::testing::TestWithParam<CasoTecla> {};

// FormMsgKeyPress takes the key by reference. A key that does not pass is set to '\0', and one
// that passes is left unchanged.
TEST_P(EngineJanelaTecla, SoATeclaDeCancelarPassa) {
  const CasoTecla c = GetParam();
  Ambiente a;
  a.drv->SetFormMsgTeclaCancela(c.cancela);
  a.drv->SetFormMsgEstado(c.estado);
  char tecla = c.tecla;
  EXPECT_EQ(a.drv->FormMsgKeyPress(tecla), c.passa);
  EXPECT_EQ(a.drv->FormMsgEstado(), c.estadoDepois);
  EXPECT_EQ(tecla, c.passa ? c.tecla : '\0');
}

// Rows: 'c' and 'C' both cancel in state 1, moving to 3. Other keys, including '\r', leave state
// 1. Once in state 3 a second cancel does not pass. A cancel key of 0 disables cancelling, even
// for a '\0' key.
INSTANTIATE_TEST_SUITE_P(Casos, EngineJanelaTecla,
                         ::testing::Values(CasoTecla{'C', 1, 'c', true, 3}, CasoTecla{'C', 1, 'C', true, 3},
                                           CasoTecla{'C', 1, 'x', false, 1}, CasoTecla{'C', 1, '\r', false, 1},
                                           CasoTecla{'C', 3, 'c', false, 3}, CasoTecla{0, 1, 'c', false, 1},
                                           CasoTecla{0, 1, '\0', false, 1}));

// ---------------------------------------------------------------------------
// Painting and sizing (the recorded window measures 7 pixels a character and
// 13 a line)

struct CasoPinta {
  bool exibe;
  // Width and height the window is given inside the run before painting.
  int largura, altura;  // window size before
  const char* texto;
  bool redimensiona;
  int novaLargura, novaAltura;
  // Text expected to be drawn, or nullptr when nothing may be drawn.
  const char* desenhado;
};

class EngineJanelaPinta : public ::testing::TestWithParam<CasoPinta> {};

TEST_P(EngineJanelaPinta, CresceParaOTextoNumaLinha) {
  const CasoPinta c = GetParam();
  InterfaceTeste ui;
  UsaInterface usa(&ui);
  Ambiente a;
  a.drv->SetExibeMensagem(c.exibe);
  std::vector<std::string> mensagens;
  a.drv->OnMsgAguarde = [&](const std::string& m) { mensagens.push_back(m); };
  a.drv->FormMsgDoProcedure(
      [&] {
        // The size is set, then the recorded sizes are cleared, so only a resize made by
        // FormMsgPinta is compared.
        ui.janelaAtual->Redimensiona(c.largura, c.altura);
        ui.janela.tamanhos.clear();
        a.drv->FormMsgPinta(c.texto);
      },
      0);
  EXPECT_EQ(mensagens.at(0), c.texto);  // the event fires in every case
  if (c.redimensiona)
    EXPECT_EQ(ui.janela.tamanhos, (std::vector<std::pair<int, int>>{{c.novaLargura, c.novaAltura}}));
  else
    EXPECT_TRUE(ui.janela.tamanhos.empty());
  if (c.desenhado)
    EXPECT_EQ(ui.janela.pinturas, std::vector<std::string>{c.desenhado});
  else
    EXPECT_TRUE(ui.janela.pinturas.empty());
}

// Traced: 13 characters times 7 plus 20 gives 111, and one line of 13 plus 10 gives 23. At 107x19
// each side is 4 pixels off and the size is kept. At 106x23 the width is 5 off, and at 111x28 the
// height is 5 off, so both are resized to 111x23.
INSTANTIATE_TEST_SUITE_P(
    Casos, EngineJanelaPinta,
    ::testing::Values(
        // 13 characters: 91 + 20 wide, 13 + 10 high; the line break is drawn as a blank
        CasoPinta{true, 0, 0, "Linha1\nLinha2", true, 111, 23, "Linha1 Linha2"},
        CasoPinta{true, 107, 19, "Linha1\nLinha2", false, 0, 0, "Linha1 Linha2"},  // 4 pixels: kept
        CasoPinta{true, 106, 23, "Linha1\nLinha2", true, 111, 23, "Linha1 Linha2"},  // 5 pixels: resized
        CasoPinta{true, 111, 28, "Linha1\nLinha2", true, 111, 23, "Linha1 Linha2"},
        CasoPinta{false, 0, 0, "Linha1\nLinha2", false, 0, 0, nullptr}));  // messages off: event only

// With no window open, painting only raises OnMsgAguarde and never creates a window.
TEST_F(ComInterface, PintaSemJanelaSoDisparaOEvento) {
  Ambiente a;
  std::vector<std::string> mensagens;
  a.drv->OnMsgAguarde = [&](const std::string& m) { mensagens.push_back(m); };
  a.drv->FormMsgPinta("Oi");
  EXPECT_EQ(mensagens, std::vector<std::string>{"Oi"});
  EXPECT_EQ(ui.janela.criadas, 0);
}

// ---------------------------------------------------------------------------
// The read loop inside the window

struct Mensagem {
  // Milliseconds since the command started, on the environment's clock.
  int64_t ms;
  std::string texto;
};

// Time-out 10, message start 3, and the answer arrives after 7000 ms. The first message comes at
// or after 3000 ms and reads 6 seconds. The countdown must reach 3 before the answer ends the
// read.
TEST_F(ComInterface, LeituraMostraContagemAposTempoInicioMsg) {
  Ambiente a;
  a.drv->SetBloqueiaMouseTeclado(false);
  a.drv->SetTimeOut(10);
  a.drv->SetTempoInicioMsg(3);
  a.drv->SetMsgAguarde("Aguardando: %d segundos");
  a.impressora.AoReceber = [&](const std::string&) { a.impressora.Envia("\x02OK\x03", 7000); };
  std::vector<Mensagem> mensagens;
  const int64_t inicio = a.Agora();
  a.drv->OnMsgAguarde = [&](const std::string& m) { mensagens.push_back({a.Agora() - inicio, m}); };
  EXPECT_EQ(a.drv->EnviaComando("X"), "OK");

  // Cleared twice at the end: by the read loop and by the window's run.
  ASSERT_GE(mensagens.size(), 3u);
  EXPECT_EQ(mensagens[mensagens.size() - 1].texto, "");
  EXPECT_EQ(mensagens[mensagens.size() - 2].texto, "");
  // The two trailing clearing messages are cut off, so the loop checks that every remaining
  // countdown text is non-empty.
  mensagens.resize(mensagens.size() - 2);
  EXPECT_GE(mensagens.front().ms, 3000);
  EXPECT_EQ(mensagens.front().texto, "Aguardando: 6 segundos");
  bool viuTres = false;
  for (const auto& m : mensagens) {
    EXPECT_NE(m.texto, "");
    viuTres |= m.texto == "Aguardando: 3 segundos";
  }
  EXPECT_TRUE(viuTres);
  EXPECT_EQ(ui.janela.mostradas, 1);
  EXPECT_EQ(ui.janela.pinturas.front(), "Aguardando: 6 segundos");
  EXPECT_FALSE(a.drv->FormMsgExiste());
}

// While bytes keep arriving, each message before the two clearing ones reads "Impressora está
// trabalhando" instead of a countdown.
TEST_F(ComInterface, EnquantoChegamBytesAImpressoraEstaTrabalhando) {
  Ambiente a;
  a.drv->SetBloqueiaMouseTeclado(false);
  a.drv->SetTimeOut(10);
  a.drv->SetTempoInicioMsg(3);
  // A byte every 500 ms for 8 seconds.
  a.impressora.AoReceber = [&](const std::string&) {
    a.impressora.Envia("\x02" + std::string(15, 'D') + "\x03", 500, 500.0);
  };
  std::vector<std::string> mensagens;
  a.drv->OnMsgAguarde = [&](const std::string& m) { mensagens.push_back(m); };
  a.drv->EnviaComando("X");
  ASSERT_GE(mensagens.size(), 3u);
  for (size_t i = 0; i + 2 < mensagens.size(); ++i) EXPECT_EQ(mensagens[i], "Impressora está trabalhando");
  EXPECT_EQ(mensagens[mensagens.size() - 2], "");
  EXPECT_EQ(mensagens.back(), "");
}

// A pattern with two %d is shown literally as the first message, not formatted.
TEST_F(ComInterface, PadraoDeMensagemQueNaoFormataEMostradoComoEsta) {
  Ambiente a;
  a.drv->SetBloqueiaMouseTeclado(false);
  a.drv->SetTimeOut(10);
  a.drv->SetTempoInicioMsg(3);
  a.drv->SetMsgAguarde("Faltam %d de %d");
  a.impressora.AoReceber = [&](const std::string&) { a.impressora.Envia("\x02OK\x03", 5000); };
  std::vector<std::string> mensagens;
  a.drv->OnMsgAguarde = [&](const std::string& m) { mensagens.push_back(m); };
  a.drv->EnviaComando("X");
  ASSERT_GE(mensagens.size(), 2u);
  EXPECT_EQ(mensagens.front(), "Faltam %d de %d");
}

// With the lock on, the read runs inside a modal window. When the retry question is asked the
// window measures 0x0, and refusing the retry ends in EVornECFSemResposta. Unlike a failure inside
// FormMsgDoProcedure, the error keeps its class here. Afterwards no window remains and the driver
// is no longer waiting.
TEST_F(ComInterface, SemRespostaDentroDaJanelaMantemAClasseDoErro) {
  Ambiente a;
  a.drv->SetBloqueiaMouseTeclado(true);
  a.drv->SetTimeOut(5);
  a.drv->SetReTentar(true);
  a.impressora.Silencioso = true;
  std::vector<std::pair<int, int>> tamanhoNaPergunta;
  a.drv->OnMsgRetentar = [&](const std::string&, const std::string&, bool& r) {
    tamanhoNaPergunta.emplace_back(ui.janelaAtual->Largura(), ui.janelaAtual->Altura());
    r = false;
  };
  EXPECT_THROW(a.drv->EnviaComando("X"), EVornECFSemResposta);
  EXPECT_EQ(ui.janela.modais, 1);
  // The window is shrunk out of the way of the question.
  EXPECT_EQ(tamanhoNaPergunta, (std::vector<std::pair<int, int>>{{0, 0}}));
  EXPECT_FALSE(a.drv->FormMsgExiste());
  EXPECT_FALSE(a.drv->AguardandoResposta());
}

// Time-out 6 with message start 6 opens no window, as in the table. A pending print then makes the
// same command open one.
TEST_F(ComInterface, ComandoComumNaoAbreJanela) {
  Ambiente a;
  a.drv->SetTimeOut(6);
  a.drv->SetTempoInicioMsg(6);
  a.drv->EnviaComando("X");
  EXPECT_EQ(ui.janela.criadas, 0);
  a.drv->SetAguardaImpressao(true);
  a.drv->EnviaComando("X");
  EXPECT_EQ(ui.janela.criadas, 1);
}

// Inside an open window, with the read loop's own window turned off, the command reuses the outer
// window, so only one is created.
TEST_F(ComInterface, LeituraDentroDeOutraJanelaNaoAbreAPropria) {
  Ambiente a;
  a.drv->SetTimeOut(10);
  a.drv->FormMsgDoProcedure(
      [&] {
        a.drv->SetFormMsgExibeLerResposta(false);
        a.drv->EnviaComando("X");
        a.drv->SetFormMsgExibeLerResposta(true);
      },
      'C');
  EXPECT_EQ(ui.janela.criadas, 1);
}

// The outer procedure's window, set to 300x40, is the one shrunk to 0x0 for the retry question.
// The "no answer" message reaches the outer catch, and still only one window exists.
TEST_F(ComInterface, JanelaDeOutroProcedimentoEncolheParaAPergunta) {
  Ambiente a;
  a.drv->SetTimeOut(10);
  a.drv->SetReTentar(true);
  a.impressora.Silencioso = true;
  std::vector<std::pair<int, int>> tamanhoNaPergunta;
  a.drv->OnMsgRetentar = [&](const std::string&, const std::string&, bool& r) {
    tamanhoNaPergunta.emplace_back(ui.janelaAtual->Largura(), ui.janelaAtual->Altura());
    r = false;
  };
  std::string falha;
  try {
    a.drv->FormMsgDoProcedure(
        [&] {
          ui.janelaAtual->Redimensiona(300, 40);  // the owner's message is showing
          a.drv->SetFormMsgExibeLerResposta(false);
          AoSair volta([&] { a.drv->SetFormMsgExibeLerResposta(true); });
          a.drv->EnviaComando("X");
        },
        0);
  } catch (const Exception& e) {
    falha = e.Message();
  }
  EXPECT_EQ(falha, "Impressora Teste não está respondendo");
  EXPECT_EQ(ui.janela.criadas, 1);
  EXPECT_EQ(tamanhoNaPergunta, (std::vector<std::pair<int, int>>{{0, 0}}));
}

// ---------------------------------------------------------------------------
// The input lock

TEST_F(ComInterface, BloqueioDeEntradaDuranteALeituraSemJanela) {
  // Both an answering and a silent printer are checked. With messages off and a lock function
  // available, the read takes the lock, clears pending input and releases the lock, in that order,
  // without a window. The driver is not left locked.
  for (bool responde : {true, false}) {
    SCOPED_TRACE(responde ? "responde" : "muda");
    // ui belongs to the fixture and lives across both passes, so its events are cleared and the
    // lock made available again at the start of each pass.
    ui.eventos.clear();
    ui.bloqueioDisponivel = true;
    Ambiente a;
    a.drv->SetExibeMensagem(false);
    a.drv->SetBloqueiaMouseTeclado(true);
    a.drv->SetTimeOut(10);
    a.drv->SetTempoInicioMsg(3);
    a.impressora.Silencioso = !responde;
    if (responde)
      EXPECT_EQ(a.drv->EnviaComando("X"), "OK");
    else
      EXPECT_THROW(a.drv->EnviaComando("X"), EVornECFSemResposta);
    EXPECT_EQ(ui.eventos, (std::vector<std::string>{"bloqueia", "limpa", "desbloqueia"}));
    EXPECT_EQ(ui.janela.criadas, 0);
    EXPECT_FALSE(a.drv->Bloqueado());
  }
}

// The lock is released before the retry question is asked and taken again for the retried read.
// Each read repeats bloqueia, limpa, desbloqueia.
TEST_F(ComInterface, BloqueioELiberadoParaAPergunta) {
  ui.bloqueioDisponivel = true;
  Ambiente a;
  a.drv->SetExibeMensagem(false);
  a.drv->SetBloqueiaMouseTeclado(true);
  a.drv->SetTimeOut(10);
  a.drv->SetTempoInicioMsg(3);
  a.drv->SetReTentar(true);
  a.impressora.Silencioso = true;
  a.drv->OnMsgRetentar = [&](const std::string&, const std::string&, bool& r) {
    ui.eventos.push_back("pergunta");
    r = false;
  };
  EXPECT_THROW(a.drv->EnviaComando("X"), EVornECFSemResposta);
  EXPECT_EQ(ui.eventos, (std::vector<std::string>{"bloqueia", "limpa", "desbloqueia", "pergunta", "bloqueia",
                                                  "limpa", "desbloqueia"}));
}

// With no lock function, the lock falls back to a modal window and records no events. With
// messages off, nothing is painted in it.
TEST_F(ComInterface, SemBloqueioDisponivelUsaAJanelaModal) {
  ui.bloqueioDisponivel = false;
  Ambiente a;
  a.drv->SetExibeMensagem(false);
  a.drv->SetBloqueiaMouseTeclado(true);
  a.drv->SetTimeOut(10);
  a.drv->SetTempoInicioMsg(3);
  a.impressora.AoReceber = [&](const std::string&) { a.impressora.Envia("\x02OK\x03", 5000); };
  EXPECT_EQ(a.drv->EnviaComando("X"), "OK");
  EXPECT_TRUE(ui.eventos.empty());
  EXPECT_EQ(ui.janela.modais, 1);
  EXPECT_TRUE(ui.janela.pinturas.empty());  // messages off: nothing drawn
}

// Calling BloqueiaEntrada with no lock function records no event and does not mark the driver as
// locked.
TEST_F(ComInterface, BloqueiaEntradaSemFuncaoNaoFazNada) {
  ui.bloqueioDisponivel = false;
  Ambiente a;
  a.drv->BloqueiaEntrada(true, true);
  EXPECT_TRUE(ui.eventos.empty());
  EXPECT_FALSE(a.drv->Bloqueado());
}

}  // namespace
}  // namespace vorn::teste
