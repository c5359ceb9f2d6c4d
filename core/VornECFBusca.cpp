// Port search of TVornECF: tries the models one after another and, for each,
// the set port or COM1 to COM6, activating the component on each until a
// printer answers. The search runs inside the wait window and the C key
// cancels it.
#include <exception>
#include <string>

#include "core/VornECF.h"
#include "platform/Relogio.h"
#include "platform/Texto.h"

namespace vorn {

namespace {

// Port names with a meaning of their own inside the search.
constexpr const char* PortaProcurar = "procurar";  // every port (any case)
constexpr const char* PortaAbortado = "abortado";  // the ports search was cancelled

constexpr int EstadoCancelado = 3;  // run state of the wait window
constexpr int UltimaCOM = 6;

// The closing steps of a search: each runs even when an earlier one fails; the
// first failure is raised at the end unless the search itself already failed
// (the search's own failure is the one the caller needs to see).
class Finalizacao {
public:
  template <class F>
  void Passo(F&& f) noexcept {
    try {
      f();
    } catch (...) {
      if (!falha_) falha_ = std::current_exception();
    }
  }
  void Conclui(std::exception_ptr falhaDaBusca) {
    if (falhaDaBusca) std::rethrow_exception(falhaDaBusca);
    if (falha_) std::rethrow_exception(falha_);
  }

private:
  std::exception_ptr falha_;
};

}  // namespace

bool TVornECF::AcharECF(bool procuraModelo, bool procuraPorta, int timeOut) {
  if (fsProcurandoECF || (!procuraModelo && !procuraPorta)) return false;

  if (procuraPorta) SetPorta(PortaProcurar);

  fsProcurandoECF = true;
  bool achou = false;
  std::exception_ptr falha;
  try {
    if (procuraModelo) {
      // Every model in declaration order; the emulation driver (before
      // ecfBematech) never takes part.
      for (int m = ecfBematech; m <= ecfSwedaSTX; ++m) {
        if (!fsProcurandoECF) break;  // cancelled by the user
        try {
          SetModelo(static_cast<TVornECFModelo>(m));
          if (AcharPorta(timeOut)) {
            achou = true;
            break;
          }
        } catch (...) {
          // A model that cannot be selected or searched is skipped.
        }
      }
    } else {
      achou = AcharPorta(timeOut);
    }
  } catch (...) {
    falha = std::current_exception();
  }

  Finalizacao fim;
  fim.Passo([&] { fsProcurandoECF = false; });
  fim.Passo([&] { Desativar(); });
  if (procuraModelo && !achou) fim.Passo([&] { SetModelo(ecfNenhum); });
  fim.Conclui(falha);
  return achou;
}

bool TVornECF::AcharPorta(int timeOut) {
  if (fsProcurandoPorta) return false;

  if (fsModelo == ecfNenhum) throw Exception("Modelo não definido");
  if (fsModelo == ecfNaoFiscal)
    throw Exception(Fmt("Modelo: %s não consegue efetuar busca automática de Porta\r\n"
                        "Favor definir a Porta Ex: (COM1, LPT1, /dev/lp0, etc)",
                        ECF()->DescricaoModelo()));

  const std::string portaAnterior = Porta();
  const int timeOutAnterior = TimeOut();
  const bool reTentarAnterior = ReTentar();
  fsProcurandoPorta = true;

  bool achou = false;
  std::exception_ptr falha;
  try {
    SetReTentar(false);
    if (timeOut != 0) SetTimeOut(timeOut);
    // The attempts' read loops run inside this window: they must not try to
    // open one of their own.
    ECF()->SetFormMsgExibeLerResposta(false);

    ECF()->FormMsgDoProcedure([this] { ProcuraPortas(); }, 'C');

    if (Porta() == PortaAbortado) {
      SetPorta("");
      fsProcurandoECF = false;  // a cancel ends the models search too
    }
    achou = !Porta().empty();
  } catch (...) {
    falha = std::current_exception();
  }

  // Every model change re-creates the driver, so the driver is taken afresh
  // at each step rather than kept from before.
  Finalizacao fim;
  fim.Passo([&] { ECF()->SetFormMsgExibeLerResposta(true); });
  fim.Passo([&] { fsProcurandoPorta = false; });
  fim.Passo([&] { SetTimeOut(timeOutAnterior); });
  fim.Passo([&] { SetReTentar(reTentarAnterior); });
  if (!achou) {
    fim.Passo([&] { Desativar(); });
    fim.Passo([&] { SetPorta(portaAnterior); });
  }
  fim.Conclui(falha);
  return achou;
}

void TVornECF::ProcuraPortas() {
  bool achou = false;
  const std::string porta = Porta();
  const auto cancelado = [this] { return ECF()->FormMsgEstado() == EstadoCancelado; };

  if (!porta.empty() && !SameText(porta, PortaProcurar)) {
    achou = TestaPortaModelo();
  } else {
    for (int n = 1; n <= UltimaCOM && !achou && !cancelado(); ++n) {
      SetPorta("COM" + IntToStr(n));
      achou = TestaPortaModelo();
    }
  }

  if (!achou) {
    Sleep(200);
    SetPorta(cancelado() ? PortaAbortado : "");
  }
}

bool TVornECF::TestaPortaModelo() {
  try {
    Desativar();
    try {
      Device()->Serial().LimpaBuffers();
    } catch (...) {
      // Nothing to purge on a port that is not open.
    }

    std::string mensagem = Fmt("Procurando por ECF: %s na porta: %s ", ECF()->DescricaoModelo(), Porta());
    if (ExibeMensagem() || BloqueiaMouseTeclado()) mensagem += " Pressione <C> para cancelar";
    ECF()->FormMsgPinta(mensagem);

    if (ECF()->FormMsgEstado() == EstadoCancelado) return false;
    // A model without a driver of its own has no printer dialogue: opening
    // the port would "find" it on any port that exists.
    if (!ModeloTemDriver(Modelo())) return false;
    Ativar();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace vorn
