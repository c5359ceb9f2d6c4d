/*
 * Shows the wait window as a frameless, always-on-top widget and runs the core's procedures while
 * it is modal. Configura converts the driver's colour and font, and Configura and Redimensiona
 * re-centre the window on the main window or the screen. Pinta stores one line of text for
 * paintEvent. ExecutaModal runs its procedure inside a local event loop started by a timer; the
 * loop pointer laco_ lets the procedure's end, an accepted close or the destructor stop that loop.
 * Failures cross the loop through falhaModal_.
 */
#include "platform/qt/JanelaEsperaQt.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

#include "platform/Texto.h"

namespace vorn::qt {

namespace {

QString DeCp1252(const std::string& texto) { return QString::fromUtf8(Cp1252ParaUtf8(texto).c_str()); }

}  // namespace

QColor CorQt(TCor cor) {
  if (cor & 0x80000000u) {
    // System colours, by the index the system gives them.
    const QPalette paleta = QApplication::palette();
    // Only the low byte picks the palette role; any index not listed gets the Window colour.
    switch (cor & 0xFFu) {
      case 1: case 12: case 16: return paleta.color(QPalette::Dark);
      case 4: case 15: return paleta.color(QPalette::Button);
      case 5: return paleta.color(QPalette::Base);
      case 6: case 21: return paleta.color(QPalette::Shadow);
      case 7: case 8: return paleta.color(QPalette::WindowText);
      case 13: return paleta.color(QPalette::Highlight);
      case 14: return paleta.color(QPalette::HighlightedText);
      case 17: return paleta.color(QPalette::Disabled, QPalette::Text);
      case 18: return paleta.color(QPalette::ButtonText);
      case 20: return paleta.color(QPalette::Light);
      case 22: return paleta.color(QPalette::Midlight);
      case 23: return paleta.color(QPalette::ToolTipText);
      case 24: return paleta.color(QPalette::ToolTipBase);
      default: return paleta.color(QPalette::Window);
    }
  }
  // Plain colour 0x00336699 gives red 0x99, green 0x66, blue 0x33.
  return QColor(static_cast<int>(cor & 0xFFu), static_cast<int>((cor >> 8) & 0xFFu),
                static_cast<int>((cor >> 16) & 0xFFu));
}

QFont FonteQt(const TFonte& fonte) {
  QFont f(DeCp1252(fonte.Nome));
  // The height is stored in pixels, negative for the character height.
  const int pixels = std::abs(fonte.Altura);
  // Heights -13 and 13 both give 13 px; 0 keeps the font's default size.
  if (pixels > 0) f.setPixelSize(pixels);
  f.setBold(fonte.Negrito);
  return f;
}

JanelaEsperaQt::JanelaEsperaQt(QWidget* principal)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), principal_(principal) {
  // Strong focus lets the window take keyboard focus, so keys reach keyPressEvent.
  setFocusPolicy(Qt::StrongFocus);
  // paintEvent fills the whole rectangle, so Qt need not erase it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

JanelaEsperaQt::~JanelaEsperaQt() {
  // A modal run still in progress is ended.
  if (laco_) laco_->quit();
}

void JanelaEsperaQt::Configura(TCor cor, const TFonte& fonte) {
  cor_ = CorQt(cor);
  corFonte_ = CorQt(fonte.Cor);
  setFont(FonteQt(fonte));
  // The size stays zero until Redimensiona sets one; each resize re-centres.
  resize(0, 0);
  Centraliza();
}

void JanelaEsperaQt::Centraliza() {
  QRect area;
  // The main window counts only while visible; otherwise its own screen, then the primary one;
  // with no screen the position is left unchanged.
  if (principal_ && principal_->isVisible())
    area = principal_->frameGeometry();
  else if (QScreen* tela = screen() ? screen() : QGuiApplication::primaryScreen())
    area = tela->availableGeometry();
  else
    return;
  // With area centre (500,400) and a 200×40 window, it moves to (400,380).
  move(area.center() - QPoint(width() / 2, height() / 2));
}

void JanelaEsperaQt::ExecutaModal(const std::function<void()>& proc) {
  falhaModal_ = nullptr;
  setWindowModality(Qt::ApplicationModal);
  show();
  raise();
  activateWindow();

  QEventLoop laco;
  // Cleared before the loop leaves scope, so later closes or destruction never quit a finished
  // loop.
  laco_ = &laco;
  bool iniciou = false;
  auto executa = [this, &proc, &iniciou] {
    iniciou = true;
    try {
      proc();
    } catch (...) {
      // Nothing may leave through Qt's event dispatch; it is raised again
      // once the modal run is over.
      falhaModal_ = std::current_exception();
    }
    // The run ends with its procedure, whatever the procedure did with the window.
    if (laco_) laco_->quit();
  };
  // The procedure starts from inside the modal run, once, after 3 ms.
  QTimer disparo;
  disparo.setSingleShot(true);
  disparo.setInterval(3);
  QObject::connect(&disparo, &QTimer::timeout, this, executa);
  disparo.start();
  laco.exec(QEventLoop::DialogExec);
  // The timer must not fire while the procedure may run below, or it would run twice.
  disparo.stop();
  // A run ended from outside (the application quitting) before the timer
  // fired: the procedure still runs, so a command already sent gets its reply.
  laco_ = nullptr;
  // Closing or destroying the window before the timer fired still runs the procedure.
  if (!iniciou) executa();

  if (isVisible()) hide();
  setWindowModality(Qt::NonModal);
  // Modality is dropped before rethrowing, so a failure never leaves the application blocked.
  if (falhaModal_) {
    std::exception_ptr falha = falhaModal_;
    falhaModal_ = nullptr;
    std::rethrow_exception(falha);
  }
}

void JanelaEsperaQt::Mostra() {
  // No event loop and no modality: the caller goes on and other windows still take input.
  setWindowModality(Qt::NonModal);
  show();
  raise();
  activateWindow();
}

// Goes through closeEvent, so OnPodeFechar can refuse.
void JanelaEsperaQt::Fecha() { close(); }

bool JanelaEsperaQt::Visivel() const { return isVisible(); }

void JanelaEsperaQt::TrazFrente() {
  raise();
  activateWindow();
  setFocus(Qt::OtherFocusReason);
}

void JanelaEsperaQt::MedeTexto(const std::string& texto, int& largura, int& altura) {
  const QFontMetrics medida(font());
  // The height is the font's line height, whatever the text.
  largura = medida.horizontalAdvance(DeCp1252(texto));
  altura = medida.height();
}

int JanelaEsperaQt::Largura() const { return width(); }

int JanelaEsperaQt::Altura() const { return height(); }

void JanelaEsperaQt::Redimensiona(int largura, int altura) {
  resize(std::max(largura, 0), std::max(altura, 0));
  Centraliza();
}

void JanelaEsperaQt::Pinta(const std::string& texto) {
  texto_ = DeCp1252(texto);
  // paintEvent draws one line, so breaks become spaces.
  texto_.replace(QChar('\n'), QChar(' '));
  update();
}

void JanelaEsperaQt::paintEvent(QPaintEvent*) {
  QPainter pintor(this);
  pintor.fillRect(rect(), cor_);
  pintor.setPen(corFonte_);
  // Shrinking by one keeps the right and bottom edges of the border inside the widget.
  pintor.drawRect(rect().adjusted(0, 0, -1, -1));
  pintor.setFont(font());
  const QFontMetrics medida(font());
  // The text starts 10 px from the left, with its top 5 px below the window's top edge.
  pintor.drawText(10, 5 + medida.ascent(), texto_);
}

void JanelaEsperaQt::keyPressEvent(QKeyEvent* e) {
  bool passa = false;
  const QString texto = e->text();
  if (!texto.isEmpty() && OnTecla) {
    // Only the first character typed is offered; an empty conversion calls no handler.
    const std::string tecla = Utf8ParaCp1252(texto.left(1).toUtf8().toStdString());
    if (!tecla.empty()) passa = OnTecla(tecla[0]);
  }
  if (passa)
    e->ignore();
  else
    e->accept();  // swallowed: it goes nowhere else
}

void JanelaEsperaQt::closeEvent(QCloseEvent* e) {
  // A refusal keeps the window open and any modal run going.
  if (OnPodeFechar && !OnPodeFechar()) {
    e->ignore();
    return;
  }
  e->accept();
  // An accepted close ends the modal run, and ExecutaModal then finishes.
  if (laco_) laco_->quit();
}

}  // namespace vorn::qt
