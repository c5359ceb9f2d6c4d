// The Qt wait window and boxes, offscreen: a borderless window on top, centred
// on the main window, grown to its one line of text and painted in the
// driver's colours; keys other than the cancel key are swallowed; it cannot be
// closed while its procedure runs; the boxes answer through the test hook.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <typeinfo>
#include <vector>

#include "core/VornECF.h"
#include "core/VornECFClass.h"
#include "apoio/engine_apoio.h"
#include "platform/qt/InterfaceQt.h"
#include "platform/qt/JanelaEsperaQt.h"

namespace vorn::teste {
namespace {

// The application object lives in main, so that it goes before Qt's own
// globals at exit.
void Aplicacao() { ASSERT_NE(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr); }

// Converts the Windows-1252 bytes to UTF-8 before building the QString, so that accented driver
// messages compare equal to the text the box hook receives.
QString Texto(const std::string& cp1252) { return QString::fromUtf8(Cp1252ParaUtf8(cp1252).c_str()); }

// Each test gets a shown 640x480 main window at (100,100), the Qt interface installed on it, and a
// component with a driver built over its pointer; TearDown frees the driver before the component
// and uninstalls the interface before the main window goes.
class QtJanela : public ::testing::Test {
protected:
  void SetUp() override {
    Aplicacao();
    principal_ = std::make_unique<QWidget>();
    principal_->setGeometry(100, 100, 640, 480);
    principal_->show();
    ui_ = &qt::InstalaInterfaceQt(principal_.get());
    // Starts every test with no box hook, so no answer function from an earlier test carries over.
    ui_->DefineRespostaCaixa(nullptr);
    ecf_ = std::make_unique<TVornECF>();
    ecf_->SetFormMsgColor(0x0000FF);           // red, stored as 0x00BBGGRR
    ecf_->FormMsgFonte().Cor = 0xFF0000;        // blue
    ecf_->FormMsgFonte().Nome = "DejaVu Sans";
    ecf_->FormMsgFonte().Altura = -13;
    drv_ = std::make_unique<TVornECFClass>(ecf_.get());
    drv_->SetExibeMensagem(true);
  }
  void TearDown() override {
    drv_.reset();
    ecf_.reset();
    ui_->DefineRespostaCaixa(nullptr);
    qt::DesinstalaInterfaceQt();
    principal_.reset();
  }
  // The dynamic_cast gives null both when no wait window is open and when the driver's window is
  // not the Qt one.
  qt::JanelaEsperaQt* Janela() { return dynamic_cast<qt::JanelaEsperaQt*>(drv_->FormMsg()); }

  std::unique_ptr<QWidget> principal_;
  qt::InterfaceQt* ui_ = nullptr;
  std::unique_ptr<TVornECF> ecf_;
  std::unique_ptr<TVornECFClass> drv_;
};

TEST_F(QtJanela, AbreSemMolduraNoTopoECentrada) {
  // Both modes run: without mouse and keyboard blocking the window must be non-modal, with it
  // application-modal.
  for (bool modal : {false, true}) {
    SCOPED_TRACE(modal ? "modal" : "sem bloqueio");
    drv_->SetBloqueiaMouseTeclado(modal);
    bool rodou = false;
    drv_->FormMsgDoProcedure(
        [&] {
          qt::JanelaEsperaQt* j = Janela();
          ASSERT_NE(j, nullptr);
          rodou = true;
          EXPECT_TRUE(j->isVisible());
          EXPECT_TRUE(j->windowFlags().testFlag(Qt::FramelessWindowHint));
          EXPECT_TRUE(j->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
          EXPECT_EQ(j->windowModality(), modal ? Qt::ApplicationModal : Qt::NonModal);
          // Painting a message resizes the window, so its centre is compared with the main
          // window's frame centre only afterwards, within one pixel on each axis.
          drv_->FormMsgPinta("Aguarde");
          const QPoint centro = j->geometry().center();
          const QPoint centroPrincipal = principal_->frameGeometry().center();
          EXPECT_LE(std::abs(centro.x() - centroPrincipal.x()), 1);
          EXPECT_LE(std::abs(centro.y() - centroPrincipal.y()), 1);
        },
        0);
    EXPECT_TRUE(rodou);
    EXPECT_EQ(drv_->FormMsg(), nullptr);  // freed once the run is over
  }
}

TEST_F(QtJanela, CresceParaUmaMensagemDeDuasLinhasDesenhadaNumaLinha) {
  drv_->SetBloqueiaMouseTeclado(false);
  drv_->FormMsgDoProcedure(
      [&] {
        qt::JanelaEsperaQt* j = Janela();
        ASSERT_NE(j, nullptr);
        // The two-line message is joined into one drawn line, so the width is the line's advance
        // plus 20 and the height one line plus 10; a second line would have made it taller.
        drv_->FormMsgPinta("Aguardando a resposta\nda impressora");
        const QFontMetrics medida(j->font());
        const QString umaLinha = QStringLiteral("Aguardando a resposta da impressora");
        EXPECT_EQ(j->TextoDesenhado(), umaLinha);
        EXPECT_EQ(j->width(), medida.horizontalAdvance(umaLinha) + 20);
        EXPECT_EQ(j->height(), medida.height() + 10);  // one line high
        EXPECT_GT(j->width(), 100);

        // Painted in the driver's colour, framed in the font's colour.
        const QImage imagem = j->grab().toImage();
        // CorQt reads colours as 0x00BBGGRR: the font colour 0xFF0000 becomes QColor(0, 0, 255) on
        // the corner pixel, and the driver colour 0x0000FF becomes QColor(255, 0, 0) a few pixels
        // in.
        EXPECT_EQ(imagem.pixelColor(0, 0), QColor(0, 0, 255));
        EXPECT_EQ(imagem.pixelColor(3, 3), QColor(255, 0, 0));
        EXPECT_EQ(imagem.pixelColor(imagem.width() - 3, imagem.height() - 3), QColor(255, 0, 0));

      },
      0);
}

TEST_F(QtJanela, IgnoraTeclasQueNaoSaoADeCancelar) {
  drv_->SetBloqueiaMouseTeclado(true);
  // With 'C' given as the last argument, X and Left are accepted and leave the state at 1, while C
  // goes unaccepted and sets the state to 3, which still holds after the run.
  drv_->FormMsgDoProcedure(
      [&] {
        qt::JanelaEsperaQt* j = Janela();
        ASSERT_NE(j, nullptr);
        QKeyEvent x(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(j, &x);
        EXPECT_TRUE(x.isAccepted());  // swallowed
        EXPECT_EQ(drv_->FormMsgEstado(), 1);

        QKeyEvent seta(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
        QApplication::sendEvent(j, &seta);
        EXPECT_TRUE(seta.isAccepted());
        EXPECT_EQ(drv_->FormMsgEstado(), 1);

        QKeyEvent c(QEvent::KeyPress, Qt::Key_C, Qt::NoModifier, QStringLiteral("c"));
        QApplication::sendEvent(j, &c);
        EXPECT_FALSE(c.isAccepted());  // passes on
        EXPECT_EQ(drv_->FormMsgEstado(), 3);
      },
      'C');
  EXPECT_EQ(drv_->FormMsgEstado(), 3);
}

TEST_F(QtJanela, RecusaFecharEnquantoOProcedimentoRoda) {
  for (bool modal : {false, true}) {
    SCOPED_TRACE(modal ? "modal" : "sem bloqueio");
    drv_->SetBloqueiaMouseTeclado(modal);
    drv_->FormMsgDoProcedure(
        [&] {
          qt::JanelaEsperaQt* j = Janela();
          ASSERT_NE(j, nullptr);
          // close() returning false shows the window refuses; processing pending events afterwards
          // checks that no deferred close hides it either.
          EXPECT_FALSE(j->close());
          EXPECT_TRUE(j->isVisible());
          QApplication::processEvents();
          EXPECT_TRUE(j->isVisible());
        },
        0);
    EXPECT_EQ(drv_->FormMsg(), nullptr);
  }
}

// The specific exception thrown inside the modal run comes back as a plain Exception with the same
// message; comparing typeid proves the type is exactly Exception and not a subclass.
TEST_F(QtJanela, FalhaNoModalVoltaComoExcecaoSimples) {
  drv_->SetBloqueiaMouseTeclado(true);
  try {
    drv_->FormMsgDoProcedure([] { throw EVornECFSemResposta("Sem papel"); }, 0);
    ADD_FAILURE() << "nenhuma falha";
  } catch (const Exception& e) {
    EXPECT_EQ(typeid(e), typeid(Exception));
    EXPECT_EQ(e.Message(), "Sem papel");
  }
  // The wait window is freed even when the procedure throws.
  EXPECT_EQ(drv_->FormMsg(), nullptr);
}

// A simulated echo device on COM1 answers only after a delay, so the wait window opens during the
// read and its countdown text can be collected.
TEST_F(QtJanela, LeituraMostraAContagemNaJanela) {
  sim::Bancada bancada;
  SimEco impressora;
  bancada.Conecta("COM1", &impressora);
  TVornECF ecf;
  DriverTeste drv(&ecf);
  drv.Device()->SetPorta("COM1");
  drv.SetReTentar(false);
  drv.SetBloqueiaMouseTeclado(true);
  drv.SetTimeOut(10);
  drv.SetTempoInicioMsg(3);
  drv.SetMsgAguarde("Aguardando: %d segundos");
  drv.Ativar();
  // Every command gets STX OK ETX back, sent with the given delay, so EnviaComando returns "OK"
  // once the wait is over.
  impressora.AoReceber = [&](const std::string&) { impressora.Envia("\x02OK\x03", 5000); };
  std::vector<QString> desenhados;
  drv.OnMsgAguarde = [&](const std::string& m) {
    auto* j = dynamic_cast<qt::JanelaEsperaQt*>(drv.FormMsg());
    // Each non-empty message records what the window had drawn at that moment, so entries lag one
    // message behind; the check therefore searches the whole list instead of a fixed position.
    if (!m.empty() && j) desenhados.push_back(j->TextoDesenhado());
  };
  EXPECT_EQ(drv.EnviaComando("X"), "OK");
  ASSERT_FALSE(desenhados.empty());
  // The event fires before the paint: the first call finds the window blank.
  EXPECT_NE(std::find(desenhados.begin(), desenhados.end(), QStringLiteral("Aguardando: 6 segundos")),
            desenhados.end());
  // The window is gone once the command has returned.
  EXPECT_EQ(drv.FormMsg(), nullptr);
}

// ---------------------------------------------------------------------------
// Boxes

TEST_F(QtJanela, PerguntaDeRetentarPeloGancho) {
  std::vector<std::pair<qt::TipoCaixa, QString>> caixas;
  bool resposta = true;
  // The hook stands in for the real box: it records type and text and returns the answer the test
  // chooses, so true and false both reach PerguntaRetentar's result.
  ui_->DefineRespostaCaixa([&](qt::TipoCaixa t, const QString& texto) {
    caixas.emplace_back(t, texto);
    return resposta;
  });
  drv_->SetReTentar(true);
  // With ReTentar on, the question reaches the hook as a confirmation whose text gets the retry
  // question appended after a blank line; the second argument does not appear in the box.
  EXPECT_TRUE(drv_->PerguntaRetentar("A impressora Não Definido não está pronta.", "VerEmLinha"));
  resposta = false;
  EXPECT_FALSE(drv_->PerguntaRetentar("A impressora Não Definido não está pronta.", "VerEmLinha"));
  ASSERT_EQ(caixas.size(), 2u);
  EXPECT_EQ(caixas[0].first, qt::TipoCaixa::Confirmacao);
  EXPECT_EQ(caixas[0].second, Texto("A impressora Não Definido não está pronta.\n\nDeseja tentar novamente ?"));
}

TEST_F(QtJanela, CaixasDeErroEInformacao) {
  std::vector<std::pair<qt::TipoCaixa, QString>> caixas;
  ui_->DefineRespostaCaixa([&](qt::TipoCaixa t, const QString& texto) {
    caixas.emplace_back(t, texto);
    return false;
  });
  // The low-paper warning arrives as an error box and Informa as an information box, recorded in
  // call order.
  drv_->AvisaPoucoPapel();
  Interface().Informa("Nenhum ECF encontrado.");
  ASSERT_EQ(caixas.size(), 2u);
  EXPECT_EQ(caixas[0].first, qt::TipoCaixa::Erro);
  EXPECT_EQ(caixas[0].second, QStringLiteral("Detectado pouco papel"));
  EXPECT_EQ(caixas[1].first, qt::TipoCaixa::Informacao);
  EXPECT_EQ(caixas[1].second, QStringLiteral("Nenhum ECF encontrado."));
}

TEST_F(QtJanela, JanelaPrincipalSemDefinirEAPrimeiraVisivel) {
  // A second interface given no main window still reports principal_, and its visibility answer
  // follows principal_ being hidden.
  qt::InterfaceQt outra;
  EXPECT_EQ(outra.JanelaPrincipal(), principal_.get());
  EXPECT_TRUE(outra.JanelaPrincipalVisivel());
  principal_->hide();
  EXPECT_FALSE(outra.JanelaPrincipalVisivel());
}

// Plain colours swap red and blue bytes, while system colour constants such as clHighlight and
// clBtnFace resolve through the application palette.
TEST(QtCores, CoresDoSistemaEComuns) {
  Aplicacao();
  EXPECT_EQ(qt::CorQt(0x0000FF), QColor(255, 0, 0));
  EXPECT_EQ(qt::CorQt(0x00FF00), QColor(0, 255, 0));
  EXPECT_EQ(qt::CorQt(0xFF0000), QColor(0, 0, 255));
  EXPECT_EQ(qt::CorQt(clHighlight), QApplication::palette().color(QPalette::Highlight));
  EXPECT_EQ(qt::CorQt(clBtnFace), QApplication::palette().color(QPalette::Button));
}

}  // namespace
}  // namespace vorn::teste

// The offscreen platform is chosen only when the environment names none, and before QApplication
// is built; the application lives here so it outlasts every test, which only checks it exists.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
