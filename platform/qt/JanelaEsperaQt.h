#pragma once
// The wait window drawn with Qt Widgets: borderless, on top of the
// application, centred on the main window, sized to its one line of text and
// painted in the driver's colour and font. Keys go to the core's handler and
// are swallowed unless it lets them pass; the window does not close while the
// core says no.
#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <string>

#include "platform/Interface.h"

class QEventLoop;

namespace vorn::qt {

class JanelaEsperaQt : public QWidget, public JanelaEspera {
  Q_OBJECT

public:
  // principal: the window to centre on (nullptr: the screen).
  explicit JanelaEsperaQt(QWidget* principal);
  ~JanelaEsperaQt() override;

  void Configura(TCor cor, const TFonte& fonte) override;
  void ExecutaModal(const std::function<void()>& proc) override;
  void Mostra() override;
  void Fecha() override;
  bool Visivel() const override;
  void TrazFrente() override;
  void MedeTexto(const std::string& texto, int& largura, int& altura) override;
  int Largura() const override;
  int Altura() const override;
  void Redimensiona(int largura, int altura) override;
  void Pinta(const std::string& texto) override;

  // What the window draws now (UTF-8 form of the last text painted).
  const QString& TextoDesenhado() const { return texto_; }
  const QColor& Cor() const { return cor_; }
  const QColor& CorFonte() const { return corFonte_; }

protected:
  void paintEvent(QPaintEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

private:
  void Centraliza();

  QPointer<QWidget> principal_;
  QColor cor_;
  QColor corFonte_;
  QString texto_;
  QEventLoop* laco_ = nullptr;     // the modal run in progress
  std::exception_ptr falhaModal_;  // a failure that escaped the procedure
};

// A colour as the system stores it (0x00BBGGRR, or a system colour with the
// high bit set) in Qt's terms.
QColor CorQt(TCor cor);
// The font of the wait window in Qt's terms.
QFont FonteQt(const TFonte& fonte);

}  // namespace vorn::qt
