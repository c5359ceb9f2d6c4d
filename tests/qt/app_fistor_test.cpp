// The test program's window, offscreen: its controls and stored settings, the
// search button against a simulated Bematech printer on a pseudo-terminal
// behind a mapped COM name (real termios, real time), no printer at all, a
// grand total the printer refuses, the C key in the wait window, the exit
// button, and a capture of the window for a person to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "app/u_fistor.h"
#include "platform/Sistema.h"
#include "platform/Texto.h"
#include "platform/qt/InterfaceQt.h"
#include "platform/qt/JanelaEsperaQt.h"
#include "sim/bematech/SimBematech.h"
#include "sim/Simulacao.h"

namespace vorn::teste {
namespace {

using sim::SimBematech;

// The folder the program was started in (it then moves to a folder of its own).
std::filesystem::path& PastaInicial() {
  static std::filesystem::path pasta;
  return pasta;
}

// Literals here are Windows-1252, as the system's.
QString Q(const char* cp1252) { return QTexto(cp1252); }

// Every COM name of the search points somewhere known: a port without a
// printer names a path that does not exist, so opening it fails at once. The
// variables are put back as they were when the test ends.
class PortasMapeadas {
public:
  PortasMapeadas() {
    for (int n = 1; n <= 6; ++n) {
      const std::string var = Var(n);
      const char* v = std::getenv(var.c_str());
      antes_.emplace_back(var, v ? std::optional<std::string>(v) : std::nullopt);
      Ausente(n);
    }
  }
  ~PortasMapeadas() {
    for (const auto& [var, valor] : antes_) {
      if (valor)
        setenv(var.c_str(), valor->c_str(), 1);
      else
        unsetenv(var.c_str());
    }
  }
  static void Ausente(int n) {
    setenv(Var(n).c_str(), ("/nonexistent/vorn-fistor-com" + std::to_string(n)).c_str(), 1);
  }

private:
  static std::string Var(int n) { return "VORN_COM" + std::to_string(n); }
  std::vector<std::pair<std::string, std::optional<std::string>>> antes_;
};

struct Caixa {
  qt::TipoCaixa tipo;
  QString texto;
};

class Fistor : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_NE(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr);
    FormatSettings() = TFormatSettings{};
    janela = std::make_unique<TfrmFistor>();
    ui = &qt::InstalaInterfaceQt(janela.get());
    ui->DefineRespostaCaixa([this](qt::TipoCaixa tipo, const QString& texto) {
      caixas.push_back({tipo, texto});
      return false;  // No to any question
    });
    janela->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    janela.reset();  // deactivates the component while the printer still answers
    pty.reset();
    ui->DefineRespostaCaixa(nullptr);
    qt::DesinstalaInterfaceQt();
    FormatSettings() = TFormatSettings{};
  }

  // A simulated printer behind COM n.
  void Impressora(int n) {
    pty = std::make_unique<sim::SimPty>(&impressora);
    pty->MapeiaCOM(n);
  }

  std::vector<QString> Valores() const {
    return {janela->Label4->text(), janela->Label6->text(), janela->Label8->text(), janela->Label10->text(),
            janela->Label12->text()};
  }

  PortasMapeadas portas;  // before the printer: its mapping is undone first
  SimBematech impressora;
  std::unique_ptr<sim::SimPty> pty;
  std::unique_ptr<TfrmFistor> janela;
  qt::InterfaceQt* ui = nullptr;
  std::vector<Caixa> caixas;
};

TEST_F(Fistor, AoIniciarInativaComXXXEOsAjustesGuardados) {
  EXPECT_EQ(janela->windowTitle(), Q("Teste de Impressora Fiscal"));
  EXPECT_EQ(janela->size(), QSize(591, 362));
  EXPECT_EQ(janela->palette().color(QPalette::Window), qt::CorQt(clBtnFace));
  EXPECT_EQ(janela->font().family(), Q("MS Sans Serif"));
  EXPECT_EQ(janela->font().pixelSize(), 11);
  EXPECT_FALSE(janela->font().bold());

  // Opens centred on the screen.
  QScreen* tela = janela->screen();
  ASSERT_NE(tela, nullptr);
  const QPoint centro = tela->availableGeometry().center();
  EXPECT_LE((janela->frameGeometry().center() - centro).manhattanLength(), 2);

  struct Botao {
    QPushButton* b;
    const char* texto;
    QRect lugar;
  };
  for (const Botao& c : {Botao{janela->BitBtn1, "Localizar Impressora", QRect(80, 8, 193, 25)},
                         Botao{janela->BitBtn2, "Sair", QRect(288, 8, 193, 25)}}) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(c.b->text(), Q(c.texto));
    EXPECT_EQ(c.b->geometry(), c.lugar);
    EXPECT_EQ(c.b->font().family(), Q("MS Sans Serif"));
    EXPECT_EQ(c.b->font().pixelSize(), 11);
    EXPECT_TRUE(c.b->font().bold());
  }

  struct Rotulo {
    QLabel* l;
    const char* texto;
    QPoint lugar;
    bool valor;
  };
  const QColor azul(0, 128, 255);
  for (const Rotulo& c : {Rotulo{janela->Label1, "Status", {8, 48}, false},
                          Rotulo{janela->Label2, "Inativa", {128, 48}, true},
                          Rotulo{janela->Label3, "N. Série", {8, 96}, false},
                          Rotulo{janela->Label4, "XXX", {128, 96}, true},
                          Rotulo{janela->Label5, "ECF", {8, 144}, false},
                          Rotulo{janela->Label6, "XXX", {128, 144}, true},
                          Rotulo{janela->Label7, "Modelo", {8, 192}, false},
                          Rotulo{janela->Label8, "XXX", {128, 192}, true},
                          Rotulo{janela->Label9, "Porta", {8, 240}, false},
                          Rotulo{janela->Label10, "XXX", {128, 240}, true},
                          Rotulo{janela->Label11, "GT", {8, 288}, false},
                          Rotulo{janela->Label12, "XXX", {128, 288}, true}}) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(c.l->text(), Q(c.texto));
    EXPECT_EQ(c.l->pos(), c.lugar);
    EXPECT_EQ(c.l->font().family(), Q("Arial"));
    EXPECT_EQ(c.l->font().pixelSize(), 27);
    EXPECT_TRUE(c.l->font().bold());
    EXPECT_EQ(c.l->palette().color(QPalette::WindowText),
              c.valor ? azul : QApplication::palette().color(QPalette::WindowText));
    if (c.valor) {
      EXPECT_EQ(c.l->size(), QSize(447, 32));
    }
  }
  EXPECT_TRUE(janela->Label2->alignment() & Qt::AlignRight);
  EXPECT_TRUE(janela->Label4->alignment() & Qt::AlignLeft);

  TVornECF& vorn = janela->vorn();
  EXPECT_EQ(vorn.Name(), "vorn");
  EXPECT_EQ(vorn.Modelo(), ecfNenhum);
  EXPECT_FALSE(vorn.Ativo());
  EXPECT_EQ(vorn.Porta(), "COM5");
  EXPECT_FALSE(vorn.ReTentar());
  EXPECT_EQ(vorn.TimeOut(), 6);
  EXPECT_TRUE(vorn.DescricaoGrande());
  EXPECT_EQ(vorn.MsgAguarde(), "Aguardando a resposta da Impressora: %d segundos");
  EXPECT_EQ(vorn.MsgTrabalhando(), "Impressora está trabalhando");
  EXPECT_EQ(vorn.TempoInicioMsg(), 6);
  EXPECT_FALSE(vorn.BloqueiaMouseTeclado());
  EXPECT_EQ(vorn.MsgRelatorio(), "Imprimindo %s  %dª Via ");
  EXPECT_EQ(vorn.MsgPausaRelatorio(), "Destaque a %dª via, <ENTER> proxima, %d seg.");
  EXPECT_EQ(vorn.MaxLinhasBuffer(), 3);
  EXPECT_EQ(vorn.FormMsgFonte().Nome, "MS Sans Serif");
  EXPECT_EQ(vorn.FormMsgFonte().Altura, -11);
  EXPECT_EQ(vorn.FormMsgFonte().Cor, clWindowText);
  EXPECT_EQ(vorn.FormMsgColor(), clHighlight);
  EXPECT_EQ(vorn.MemoParams(), MemoParamsPadrao());
  EXPECT_EQ(vorn.Device()->Baud(), 115200);
  EXPECT_EQ(vorn.ArqLOG(), "vornlog.txt");
  // Everything else at the component's defaults.
  EXPECT_EQ(vorn.IntervaloAposComando(), 100);
  EXPECT_TRUE(vorn.ExibeMensagem());
  EXPECT_EQ(vorn.MemoBobina(), nullptr);
  EXPECT_EQ(vorn.RFD(), nullptr);
}

TEST_F(Fistor, OsValoresSaoPintadosNaCorDeValor) {
  const QImage img = janela->grab().toImage();
  // Some pixel of each label's text carries its colour.
  const auto temCor = [&img](const QRect& area, const QColor& cor) {
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        if (img.pixelColor(x, y) == cor) return true;
    return false;
  };
  EXPECT_TRUE(temCor(janela->Label2->geometry(), QColor(0, 128, 255)));
  EXPECT_TRUE(temCor(janela->Label12->geometry(), QColor(0, 128, 255)));
  EXPECT_TRUE(temCor(janela->Label1->geometry(), QApplication::palette().color(QPalette::WindowText)));
  EXPECT_FALSE(temCor(janela->Label1->geometry(), QColor(0, 128, 255)));
  EXPECT_EQ(img.pixelColor(2, img.height() - 3), qt::CorQt(clBtnFace));
  // "Inativa" sits against the right edge of its label.
  const QRect l2 = janela->Label2->geometry();
  EXPECT_FALSE(temCor(QRect(l2.left(), l2.top(), l2.width() / 2, l2.height()), QColor(0, 128, 255)));
}

// A printer found on the third port: every label from what it answers, the
// grand total with the local decimal separator.
TEST_F(Fistor, AchaABematechEMostraOQueElaE) {
  struct Caso {
    const char* subModelo;
    const char* ecf;
    char separador;
    const char* gt;  // information 3, cents
    const char* gtMostrado;
  };
  for (const Caso& c : {Caso{"MP-4000 TH FI", "Bematech MFD", ',', "000000000000123456", "1234,56"},
                        Caso{"MP-2100 FI", "Bematech", '.', "000000000000000000", "0.00"}}) {
    SCOPED_TRACE(c.subModelo);
    janela->vorn().Desativar();
    FormatSettings().DecimalSeparator = c.separador;
    pty.reset();
    impressora.ConfiguraNovaGeracaoTermica();
    impressora.SubModelo = c.subModelo;
    impressora.NumSerie = "4708100200000654321";
    impressora.Informacoes[3] = SimBematech::BCD(c.gt);
    Impressora(3);
    caixas.clear();
    std::filesystem::remove("vornlog.txt");

    janela->BitBtn1->click();

    EXPECT_EQ(janela->Label2->text(), Q("Ativa"));
    EXPECT_EQ(janela->Label4->text(), Q("4708100200000654321"));
    EXPECT_EQ(janela->Label6->text(), Q(c.ecf));
    EXPECT_EQ(janela->Label8->text().trimmed(), Q(c.subModelo));
    EXPECT_EQ(janela->Label10->text(), Q("COM3"));
    EXPECT_EQ(janela->Label12->text(), Q(c.gtMostrado));
    EXPECT_TRUE(caixas.empty());

    TVornECF& vorn = janela->vorn();
    EXPECT_TRUE(vorn.Ativo());
    EXPECT_EQ(vorn.Modelo(), ecfBematech);
    EXPECT_EQ(vorn.Porta(), "COM3");
    // The search's own time-out and retry setting are gone again.
    EXPECT_EQ(vorn.TimeOut(), 6);
    EXPECT_FALSE(vorn.ReTentar());
    // The window's log file is written where the program runs.
    std::string log;
    ASSERT_TRUE(LeArquivo("vornlog.txt", log));
    EXPECT_NE(log.find(" NumSerie"), std::string::npos);
  }
}

// A second search finds nothing: the box, the status, the other labels as the
// first search left them, and the printer no longer active.
TEST_F(Fistor, SemImpressoraCaixaENaoLocalizada) {
  impressora.ConfiguraNovaGeracaoTermica();
  impressora.Informacoes[3] = SimBematech::BCD("000000000000000100");
  Impressora(2);
  janela->BitBtn1->click();
  ASSERT_EQ(janela->Label2->text(), Q("Ativa"));
  const std::vector<QString> antes = Valores();
  EXPECT_EQ(antes.back(), Q("1,00"));

  PortasMapeadas::Ausente(2);  // the printer is gone
  caixas.clear();
  janela->BitBtn1->click();

  ASSERT_EQ(caixas.size(), 1u);
  EXPECT_EQ(caixas[0].tipo, qt::TipoCaixa::Informacao);
  EXPECT_EQ(caixas[0].texto, Q("Nenhum ECF encontrado."));
  EXPECT_EQ(janela->Label2->text(), Q("Não Localizada"));
  EXPECT_EQ(Valores(), antes);
  EXPECT_FALSE(janela->vorn().Ativo());
  EXPECT_EQ(janela->vorn().Modelo(), ecfNenhum);
  EXPECT_EQ(janela->vorn().Porta(), "Procurar");
}

TEST_F(Fistor, SemNenhumaImpressoraDesdeOInicio) {
  janela->BitBtn1->click();
  ASSERT_EQ(caixas.size(), 1u);
  EXPECT_EQ(caixas[0].tipo, qt::TipoCaixa::Informacao);
  EXPECT_EQ(caixas[0].texto, Q("Nenhum ECF encontrado."));
  EXPECT_EQ(janela->Label2->text(), Q("Não Localizada"));
  EXPECT_EQ(Valores(), std::vector<QString>(5, Q("XXX")));
}

// The printer answers everything but refuses the grand total: the status says
// so, what was read before stays, and the printer stays active.
TEST_F(Fistor, FalhaNoGrandeTotalDaErroLocalizarComAImpressoraAtiva) {
  impressora.ConfiguraNovaGeracaoTermica();
  impressora.Comandos[std::string("#\x03", 2)] = [](const std::string&) {
    SimBematech::Resposta r;
    r.Dados = std::string(static_cast<size_t>(SimBematech::TamanhoInformacao(3)), '\0');
    r.St2 = 0x01;  // command not executed
    return r;
  };
  Impressora(4);

  janela->BitBtn1->click();

  EXPECT_EQ(janela->Label2->text(), Q("Erro Localizar"));
  EXPECT_EQ(janela->Label4->text(), Q("4708100200000123456"));
  EXPECT_EQ(janela->Label6->text(), Q("Bematech MFD"));
  EXPECT_EQ(janela->Label10->text(), Q("COM4"));
  EXPECT_EQ(janela->Label12->text(), Q("XXX"));
  EXPECT_TRUE(caixas.empty());  // nothing else is shown
  EXPECT_TRUE(janela->vorn().Ativo());
  EXPECT_EQ(janela->vorn().Modelo(), ecfBematech);
}

// C in the wait window while the first model tries its first ports: the
// printer on the last port is never reached and the outcome is that of no
// printer.
TEST_F(Fistor, TeclaCNaJanelaDeEsperaComoSemImpressora) {
  impressora.ConfiguraNovaGeracaoTermica();
  Impressora(6);

  int teclas = 0;
  QTimer tecla;
  tecla.setInterval(0);
  QObject::connect(&tecla, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* espera = dynamic_cast<qt::JanelaEsperaQt*>(w);
      if (!espera || !espera->isVisible()) continue;
      QKeyEvent c(QEvent::KeyPress, Qt::Key_C, Qt::NoModifier, QStringLiteral("c"));
      QApplication::sendEvent(espera, &c);
      ++teclas;
      tecla.stop();
      return;
    }
  });
  tecla.start();

  janela->BitBtn1->click();
  tecla.stop();

  EXPECT_EQ(teclas, 1);
  ASSERT_EQ(caixas.size(), 1u);
  EXPECT_EQ(caixas[0].texto, Q("Nenhum ECF encontrado."));
  EXPECT_EQ(janela->Label2->text(), Q("Não Localizada"));
  EXPECT_FALSE(janela->vorn().Ativo());
  EXPECT_EQ(janela->vorn().Modelo(), ecfNenhum);
  auto trava = pty->Trava();
  EXPECT_TRUE(impressora.Quadros.empty());
}

// The wait window does not block the main window, so the search button can be
// pressed again while a search runs: the second search refuses to start and
// the first one still finds the printer.
TEST_F(Fistor, CliqueDuranteABuscaNaoAtrapalhaAPrimeira) {
  impressora.ConfiguraNovaGeracaoTermica();
  Impressora(3);

  int cliques = 0;
  QTimer clique;
  clique.setInterval(0);
  QObject::connect(&clique, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* espera = dynamic_cast<qt::JanelaEsperaQt*>(w);
      if (!espera || !espera->isVisible()) continue;
      clique.stop();
      ++cliques;
      janela->BitBtn1->click();
      return;
    }
  });
  clique.start();

  janela->BitBtn1->click();
  clique.stop();

  EXPECT_EQ(cliques, 1);
  EXPECT_EQ(janela->Label2->text(), Q("Ativa"));
  EXPECT_EQ(janela->Label10->text(), Q("COM3"));
  EXPECT_TRUE(janela->vorn().Ativo());
}

TEST_F(Fistor, SairEncerraOPrograma) {
  QTimer::singleShot(0, janela->BitBtn2, &QPushButton::click);
  QTimer::singleShot(10000, [] { QCoreApplication::exit(99); });  // a bound, should Sair do nothing
  EXPECT_EQ(QApplication::exec(), 0);
}

// For a person to look at: with VORN_FISTOR_PNG naming a file, the window as
// the screen shows it at start, and beside it ("-ativa") after a search that
// found a simulated printer. The screen is captured where the platform can (a
// real display, such as Xvfb); elsewhere the window draws itself.
TEST_F(Fistor, Captura) {
  const char* destino = std::getenv("VORN_FISTOR_PNG");
  if (!destino || !*destino) GTEST_SKIP() << "VORN_FISTOR_PNG not set";
  const std::string arquivo = (PastaInicial() / destino).string();

  const auto captura = [this](const std::string& caminho) {
    janela->raise();
    janela->activateWindow();
    for (int i = 0; i < 20; ++i) {
      QApplication::processEvents();
      usleep(25000);
    }
    QPixmap imagem;
    if (QScreen* tela = janela->screen()) {
      const QRect r = janela->frameGeometry();
      imagem = tela->grabWindow(0, r.x(), r.y(), r.width(), r.height());
    }
    if (imagem.isNull() || imagem.toImage().allGray()) imagem = janela->grab();
    ASSERT_TRUE(imagem.save(QString::fromStdString(caminho), "PNG")) << caminho;
  };

  captura(arquivo);

  impressora.ConfiguraNovaGeracaoTermica();
  impressora.Informacoes[3] = SimBematech::BCD("000000000001234567");
  Impressora(3);
  janela->BitBtn1->click();
  ASSERT_EQ(janela->Label2->text(), Q("Ativa"));
  std::string ativa = arquivo;
  const size_t ponto = ativa.rfind(".png");
  ativa.insert(ponto == std::string::npos ? ativa.size() : ponto, "-ativa");
  captura(ativa);
}

}  // namespace
}  // namespace vorn::teste

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The window's log file ("vornlog.txt") lands in the folder the program runs
  // in: a folder of the test's own, not the build tree.
  vorn::teste::PastaInicial() = std::filesystem::current_path();
  const std::filesystem::path pasta =
      std::filesystem::path(::testing::TempDir()) / ("app_fistor_test." + std::to_string(getpid()));
  std::filesystem::create_directories(pasta);
  std::filesystem::current_path(pasta);
  int resultado = 0;
  {
    QApplication app(argc, argv);
    resultado = RUN_ALL_TESTS();
  }
  std::filesystem::current_path(vorn::teste::PastaInicial());
  std::error_code erro;
  std::filesystem::remove_all(pasta, erro);
  return resultado;
}
