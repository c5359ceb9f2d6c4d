#pragma once
// What the system shows to a person. The default is headless: no main window
// (so no wait window from the read loop), a confirmation answers No, boxes go
// to standard error. The Qt implementation lives in platform/qt and is used by
// the test program; nothing else includes Qt.
#include <functional>
#include <memory>
#include <string>

#include "platform/Componente.h"

namespace vorn {

// The borderless wait window. The core drives it; the implementation draws it.
class JanelaEspera {
public:
  virtual ~JanelaEspera() = default;
  // Colour, font, no border, stays on top, size 0 x 0, centred on the main window.
  virtual void Configura(TCor cor, const TFonte& fonte) = 0;
  // Key handler: receives the key (a character) and answers whether the key
  // passes on; a swallowed key goes nowhere.
  std::function<bool(char tecla)> OnTecla;
  // Close guard: answers whether the window may close now.
  std::function<bool()> OnPodeFechar;
  // Shows the window modally and runs proc from a one-shot timer inside the
  // modal loop; returns when the window was closed (Fecha).
  virtual void ExecutaModal(const std::function<void()>& proc) = 0;
  // Shows the window without blocking.
  virtual void Mostra() = 0;
  // Closes the window (asks OnPodeFechar first).
  virtual void Fecha() = 0;
  virtual bool Visivel() const = 0;
  virtual void TrazFrente() = 0;
  // Text size in pixels with the window's font.
  virtual void MedeTexto(const std::string& texto, int& largura, int& altura) = 0;
  virtual int Largura() const = 0;
  virtual int Altura() const = 0;
  // Resizes and centres the window on the main window again.
  virtual void Redimensiona(int largura, int altura) = 0;
  // Fills the client area with the colour, frames it with the font colour and
  // draws the text at 10, 5.
  virtual void Pinta(const std::string& texto) = 0;
};

class InterfaceUsuario {
public:
  virtual ~InterfaceUsuario() = default;
  // Yes/No confirmation; true for Yes. Texts are Windows-1252.
  virtual bool Confirma(const std::string& mensagem) = 0;
  virtual void Erro(const std::string& mensagem) = 0;
  virtual void Informa(const std::string& mensagem) = 0;
  // Handles pending window events.
  virtual void ProcessaMensagens() = 0;
  // Whether the application shows its main window.
  virtual bool JanelaPrincipalVisivel() = 0;
  virtual std::unique_ptr<JanelaEspera> CriaJanelaEspera() = 0;
  // Brings the application to the front.
  virtual void TrazAplicacaoFrente() = 0;
  // The system-wide input lock: whether it exists here, and taking it.
  virtual bool BloqueioEntradaDisponivel() = 0;
  virtual void BloqueiaEntrada(bool bloqueia) = 0;
  virtual void LimpaTeclado() = 0;
};

// The interface in use: headless unless an application installed another.
InterfaceUsuario& Interface();
void DefineInterface(InterfaceUsuario* ui);  // nullptr: back to headless

// The headless implementation (exposed so tests can derive from it).
class InterfaceSemJanela : public InterfaceUsuario {
public:
  bool Confirma(const std::string& mensagem) override;
  void Erro(const std::string& mensagem) override;
  void Informa(const std::string& mensagem) override;
  void ProcessaMensagens() override {}
  bool JanelaPrincipalVisivel() override { return false; }
  std::unique_ptr<JanelaEspera> CriaJanelaEspera() override;
  void TrazAplicacaoFrente() override {}
  bool BloqueioEntradaDisponivel() override { return false; }
  void BloqueiaEntrada(bool) override {}
  void LimpaTeclado() override {}
};

}  // namespace vorn
