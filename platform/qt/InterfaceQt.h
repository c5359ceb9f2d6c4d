#pragma once
// The user interface of the system on Qt Widgets: the Yes/No confirmation, the
// error and information boxes, the wait window, event processing and the main
// window. Installed by the application once its QApplication exists. Texts
// arrive in Windows-1252 and are shown in Qt's Unicode.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "platform/Interface.h"

namespace vorn::qt {

enum class TipoCaixa { Confirmacao, Erro, Informacao };

// Answers a box instead of showing it (for automated runs): receives the kind
// of box and its text as it would be shown; the result is the answer to a
// confirmation (true = Yes) and is ignored for the other boxes.
using RespostaCaixa = std::function<bool(TipoCaixa tipo, const QString& texto)>;

class InterfaceQt : public InterfaceUsuario {
public:
  InterfaceQt() = default;
  ~InterfaceQt() override;

  bool Confirma(const std::string& mensagem) override;
  void Erro(const std::string& mensagem) override;
  void Informa(const std::string& mensagem) override;
  void ProcessaMensagens() override;
  bool JanelaPrincipalVisivel() override;
  std::unique_ptr<JanelaEspera> CriaJanelaEspera() override;
  void TrazAplicacaoFrente() override;
  // No system-wide input lock on this platform; the modal wait window keeps
  // the application's own windows from taking input instead.
  bool BloqueioEntradaDisponivel() override { return false; }
  void BloqueiaEntrada(bool) override {}
  void LimpaTeclado() override {}

  // The main window. When none was set, the first visible top-level window
  // that is not a wait window or a dialog.
  void DefineJanelaPrincipal(QWidget* janela) { principal_ = janela; }
  QWidget* JanelaPrincipal() const;

  void DefineRespostaCaixa(RespostaCaixa resposta) { resposta_ = std::move(resposta); }

private:
  bool Caixa(TipoCaixa tipo, const std::string& mensagem);

  QPointer<QWidget> principal_;
  RespostaCaixa resposta_;
};

// Installs the Qt interface as the system's interface and returns it.
InterfaceQt& InstalaInterfaceQt(QWidget* janelaPrincipal = nullptr);
// Back to the headless interface.
void DesinstalaInterfaceQt();

}  // namespace vorn::qt
