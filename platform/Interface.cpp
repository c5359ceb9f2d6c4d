/*
 * Holds the headless user interface and the switch that picks the interface in use. Messages and
 * errors are written to standard error, and a confirmation is logged and answered No. Interface()
 * reads an atomic pointer set by DefineInterface and falls back to one function-local headless
 * object. Its wait window keeps colour, font, size and text only as state.
 */
#include "platform/Interface.h"

#include <atomic>
#include <cstdio>

#include "platform/Texto.h"

namespace vorn {

namespace {

// No window system: the wait window exists only as state. Running it modally
// just runs the procedure; closing asks the guard as a real window would.
class JanelaEsperaSemJanela : public JanelaEspera {
public:
  void Configura(TCor cor, const TFonte& fonte) override {
    cor_ = cor;
    fonte_ = fonte;
  }
  void ExecutaModal(const std::function<void()>& proc) override {
    visivel_ = true;
    // The guard clears visivel_ when the scope ends, even when proc throws.
    struct Esconde {
      bool& v;
      ~Esconde() { v = false; }
    } esconde{visivel_};
    if (proc) proc();
  }
  void Mostra() override { visivel_ = true; }
  void Fecha() override {
    // A guard answering false leaves the window visible.
    if (OnPodeFechar && !OnPodeFechar()) return;
    visivel_ = false;
  }
  bool Visivel() const override { return visivel_; }
  void TrazFrente() override {}
  void MedeTexto(const std::string& texto, int& largura, int& altura) override {
    // A fixed-pitch estimate from the font height; good enough without a screen.
    int h = fonte_.Altura < 0 ? -fonte_.Altura : fonte_.Altura;
    if (h == 0) h = 11;
    int maior = 0;
    TLinhas linhas = LinhasDeTexto(texto);
    for (const auto& l : linhas)
      if (static_cast<int>(l.size()) > maior) maior = static_cast<int>(l.size());
    // With Altura -12: h is 12 and each character takes 12*6/10+1 = 8 px, so a 10-character
    // longest line is 80 px wide; each line is 14 px high.
    largura = maior * (h * 6 / 10 + 1);
    altura = static_cast<int>(linhas.empty() ? 1 : linhas.size()) * (h + 2);
  }
  int Largura() const override { return largura_; }
  int Altura() const override { return altura_; }
  void Redimensiona(int largura, int altura) override {
    largura_ = largura;
    altura_ = altura;
  }
  void Pinta(const std::string& texto) override { texto_ = texto; }

private:
  TCor cor_ = clBtnFace;
  TFonte fonte_;
  bool visivel_ = false;
  int largura_ = 0, altura_ = 0;
  std::string texto_;
};

void Escreve(const char* tipo, const std::string& mensagem) {
  // Texts are Windows-1252 and are turned into UTF-8 for the terminal. The flush shows the line at
  // once.
  std::string t = Cp1252ParaUtf8(std::string(tipo) + ": " + mensagem);
  std::fprintf(stderr, "%s\n", t.c_str());
  std::fflush(stderr);
}

InterfaceSemJanela& SemJanela() {
  static InterfaceSemJanela ui;
  return ui;
}

std::atomic<InterfaceUsuario*> g_ui{nullptr};

}  // namespace

bool InterfaceSemJanela::Confirma(const std::string& mensagem) {
  Escreve("Confirma (Não)", mensagem);
  return false;
}

void InterfaceSemJanela::Erro(const std::string& mensagem) { Escreve("Erro", mensagem); }

void InterfaceSemJanela::Informa(const std::string& mensagem) { Escreve("Informação", mensagem); }

std::unique_ptr<JanelaEspera> InterfaceSemJanela::CriaJanelaEspera() {
  return std::make_unique<JanelaEsperaSemJanela>();
}

InterfaceUsuario& Interface() {
  InterfaceUsuario* ui = g_ui.load(std::memory_order_acquire);
  return ui ? *ui : SemJanela();
}

void DefineInterface(InterfaceUsuario* ui) { g_ui.store(ui, std::memory_order_release); }

}  // namespace vorn
