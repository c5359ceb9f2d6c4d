// The wait window of the driver base: a small borderless window that shows what
// the printer is doing, runs a long procedure inside it (the reply read loop,
// report copies, the port search), lets one key cancel that procedure, and the
// system-wide input lock. The window itself is drawn by the user-interface
// layer (platform/Interface.h); the rules live here.
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "platform/AoSair.h"
#include "core/VornECFClass.h"
#include "platform/Interface.h"
#include "platform/Relogio.h"
#include "platform/Texto.h"

namespace vorn {

namespace {

// Stands in when the interface offers no window at all: the procedure still
// runs, nothing is shown.
class JanelaNula : public JanelaEspera {
public:
  void Configura(TCor, const TFonte&) override {}
  void ExecutaModal(const std::function<void()>& proc) override {
    visivel_ = true;
    proc();
    visivel_ = false;
  }
  void Mostra() override { visivel_ = true; }
  void Fecha() override {
    if (!OnPodeFechar || OnPodeFechar()) visivel_ = false;
  }
  bool Visivel() const override { return visivel_; }
  void TrazFrente() override {}
  void MedeTexto(const std::string&, int& largura, int& altura) override {
    largura = 0;
    altura = 0;
  }
  int Largura() const override { return 0; }
  int Altura() const override { return 0; }
  void Redimensiona(int, int) override {}
  void Pinta(const std::string&) override {}

private:
  bool visivel_ = false;
};

}  // namespace

void TVornECFClass::FormMsgDoProcedure(const std::function<void()>& procedimento, char teclaCancela) {
  if (fpFormMsg) throw Exception("Erro. Chamada recurssiva de FormMsgDoProcedure");

  std::unique_ptr<JanelaEspera> janela = Interface().CriaJanelaEspera();
  if (!janela) janela = std::make_unique<JanelaNula>();

  // A failure may carry an empty message; it must still come back as a failure.
  bool falhou = false;
  fpFormMsgProcedure = [&falhou, procedimento] {
    try {
      if (procedimento) procedimento();
    } catch (...) {
      falhou = true;
      throw;
    }
  };
  fpFormMsgTeclaCancela = teclaCancela;
  fpFormMsgEstado = 1;
  fpFormMsgException.clear();
  janela->OnTecla = [this](char tecla) { return FormMsgKeyPress(tecla); };
  janela->OnPodeFechar = [this] { return FormMsgCloseQuery(); };
  fpFormMsg = std::move(janela);

  AoSair libera([this] {
    fpFormMsg.reset();
    fpFormMsgProcedure = nullptr;
  });

  static const TFonte fontePadrao;
  fpFormMsg->Configura(fpFormMsgColor, fpFormMsgFonte ? *fpFormMsgFonte : fontePadrao);

  if (fpBloqueiaMouseTeclado) {
    fpFormMsg->ExecutaModal([this] { FormMsgTimer(true); });
  } else {
    fpFormMsg->Mostra();
    FormMsgTimer(false);
  }

  if (falhou || !fpFormMsgException.empty()) throw Exception(fpFormMsgException);
}

void TVornECFClass::FormMsgTimer(bool doTimer) {
  // The one-shot timer of the modal run belongs to the window implementation,
  // which has already let it go when it calls here.
  (void)doTimer;
  try {
    if (fpFormMsgProcedure) fpFormMsgProcedure();
  } catch (const std::exception& e) {
    fpFormMsgException = MensagemDe(e);
  } catch (...) {
    fpFormMsgException.clear();
  }

  // Whatever happened, the window must be able to close afterwards, so a
  // failing handler here cannot keep the run in the "running" state.
  try {
    if (OnMsgAguarde) OnMsgAguarde("");
  } catch (const std::exception& e) {
    if (fpFormMsgException.empty()) fpFormMsgException = MensagemDe(e);
  } catch (...) {
  }
  fpFormMsgEstado = (fpFormMsgEstado == 1) ? 2 : 3;
  if (fpFormMsg) fpFormMsg->Fecha();
  Interface().TrazAplicacaoFrente();
}

bool TVornECFClass::FormMsgKeyPress(char& tecla) {
  if (fpFormMsgTeclaCancela != 0 && fpFormMsgEstado != 3) {
    const std::string maiuscula = AnsiUpperCase(std::string(1, tecla));
    if (!maiuscula.empty() && maiuscula[0] == fpFormMsgTeclaCancela) {
      fpFormMsgEstado = 3;
      return true;
    }
  }
  tecla = 0;
  return false;
}

bool TVornECFClass::FormMsgCloseQuery() { return fpFormMsgEstado != 1; }

void TVornECFClass::FormMsgPinta(const std::string& mensagem) {
  if (OnMsgAguarde) OnMsgAguarde(mensagem);

  if (!fpFormMsg || !fpFormMsg->Visivel() || !fpExibeMensagem) return;

  fpFormMsg->TrazFrente();
  // One line: a line break is drawn as a blank, and the window fits what is drawn.
  const std::string linha = StringReplaceAll(mensagem, "\n", " ");
  int largura = 0, altura = 0;
  fpFormMsg->MedeTexto(linha, largura, altura);
  largura += 20;
  altura += 10;
  if (std::abs(largura - fpFormMsg->Largura()) > 4 || std::abs(altura - fpFormMsg->Altura()) > 4)
    fpFormMsg->Redimensiona(largura, altura);
  fpFormMsg->Pinta(linha);
  ProcessaMensagens();
}

bool TVornECFClass::FormMsgPodeExibir() {
  if (!fpExibeMensagem && !fpBloqueiaMouseTeclado) return false;
  if (!fpAguardaImpressao && TimeOut() - fpTempoInicioMsg < 2) return false;
  return fpFormMsgExibeLerResposta && Interface().JanelaPrincipalVisivel();
}

void TVornECFClass::BloqueiaEntrada(bool bloqueia, bool limpaTeclado) {
  InterfaceUsuario& ui = Interface();
  if (!ui.BloqueioEntradaDisponivel()) return;
  if (limpaTeclado) ui.LimpaTeclado();
  ui.BloqueiaEntrada(bloqueia);
  fpBloqueado = bloqueia;
}

}  // namespace vorn
