/*
 * Implements the system's user interface on Qt Widgets. Confirmations, errors and notices all pass
 * through Caixa, which converts the Windows-1252 text and either hands it to an injected answer
 * function or shows a QMessageBox over the main window. With no answer function and no
 * QApplication, the three calls fall back to one shared headless interface. InstalaInterfaceQt
 * registers a single static instance as the system's interface, and the destructor or
 * DesinstalaInterfaceQt removes it.
 */
#include "platform/qt/InterfaceQt.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMessageBox>

#include "platform/Texto.h"
#include "platform/qt/JanelaEsperaQt.h"

namespace vorn::qt {

namespace {

// Only a QApplication counts here: a QCoreApplication or QGuiApplication alone cannot show
// widgets, so the headless path is taken.
bool TemAplicacao() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

// Windows-1252 to what a box shows; line ends become plain line breaks.
QString TextoCaixa(const std::string& mensagem) {
  QString t = QString::fromUtf8(Cp1252ParaUtf8(mensagem).c_str());
  // Pairs are replaced before lone '\r', so "a\r\nb\rc" becomes "a\nb\nc" rather than getting a
  // doubled break.
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace(QChar('\r'), QChar('\n'));
  return t;
}

InterfaceSemJanela& SemJanela() {
  // Built on first use and shared by every headless fallback.
  static InterfaceSemJanela ui;
  return ui;
}

}  // namespace

InterfaceQt::~InterfaceQt() {
  // Unregisters only if this instance is the installed one, so destroying any other instance
  // leaves the registration alone.
  if (&Interface() == this) DefineInterface(nullptr);
}

QWidget* InterfaceQt::JanelaPrincipal() const {
  // QPointer turns null once the set window is destroyed, and the search below then takes over.
  if (principal_) return principal_.data();
  if (!TemAplicacao()) return nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || w->windowType() != Qt::Window) continue;
    if (dynamic_cast<JanelaEsperaQt*>(w) || qobject_cast<QDialog*>(w)) continue;
    return w;
  }
  return nullptr;
}

bool InterfaceQt::Caixa(TipoCaixa tipo, const std::string& mensagem) {
  const QString texto = TextoCaixa(mensagem);
  // The answer function wins over any Qt call and sees the text already converted.
  if (resposta_) return resposta_(tipo, texto);
  const QString titulo = QGuiApplication::applicationDisplayName();
  QWidget* pai = JanelaPrincipal();
  switch (tipo) {
    case TipoCaixa::Confirmacao:
      // Yes is the default button; any other result, such as No, counts as a refusal.
      return QMessageBox::question(pai, titulo, texto, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
             QMessageBox::Yes;
    case TipoCaixa::Erro:
      QMessageBox::critical(pai, titulo, texto, QMessageBox::Ok);
      // Error and information boxes always answer false.
      return false;
    case TipoCaixa::Informacao:
      QMessageBox::information(pai, titulo, texto, QMessageBox::Ok);
      return false;
  }
  return false;
}

bool InterfaceQt::Confirma(const std::string& mensagem) {
  // With an answer function set, boxes go through Caixa even when no QApplication exists.
  if (!resposta_ && !TemAplicacao()) return SemJanela().Confirma(mensagem);
  return Caixa(TipoCaixa::Confirmacao, mensagem);
}

void InterfaceQt::Erro(const std::string& mensagem) {
  if (!resposta_ && !TemAplicacao()) return SemJanela().Erro(mensagem);
  Caixa(TipoCaixa::Erro, mensagem);
}

void InterfaceQt::Informa(const std::string& mensagem) {
  if (!resposta_ && !TemAplicacao()) return SemJanela().Informa(mensagem);
  Caixa(TipoCaixa::Informacao, mensagem);
}

void InterfaceQt::ProcessaMensagens() {
  // Any core application is enough here, unlike the boxes.
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

bool InterfaceQt::JanelaPrincipalVisivel() {
  QWidget* w = JanelaPrincipal();
  return w != nullptr && w->isVisible();
}

std::unique_ptr<JanelaEspera> InterfaceQt::CriaJanelaEspera() {
  // Without a QApplication the caller gets no wait window.
  if (!TemAplicacao()) return nullptr;
  return std::make_unique<JanelaEsperaQt>(JanelaPrincipal());
}

void InterfaceQt::TrazAplicacaoFrente() {
  if (QWidget* w = JanelaPrincipal()) {
    w->raise();
    w->activateWindow();
  }
}

InterfaceQt& InstalaInterfaceQt(QWidget* janelaPrincipal) {
  static InterfaceQt ui;
  // A null argument keeps the main window set by an earlier call; repeated calls reinstall the
  // same instance.
  if (janelaPrincipal) ui.DefineJanelaPrincipal(janelaPrincipal);
  DefineInterface(&ui);
  return ui;
}

// The instance and its settings survive, ready for a later install.
void DesinstalaInterfaceQt() { DefineInterface(nullptr); }

}  // namespace vorn::qt
