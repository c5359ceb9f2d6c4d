#pragma once
// The simulated printer families: each family's simulator folder registers
// one entry here (REGISTRA_FAMILIA_SIMULADA in its .cpp), and the harnesses
// that every family shares walk the list: the every-model test (activation,
// identity and a short receipt), the fault-injection sweep, the reply fuzzing
// and the bench. A family thus joins them all with one registration.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/VornECF.h"
#include "sim/Simulacao.h"

namespace vorn::sim {

struct FamiliaSimulada {
  std::string Nome;       // the family's folder name ("bematech")
  TVornECFModelo Modelo;  // the model whose driver it answers
  // A printer ready for activation, identity and a receipt: tables
  // programmed, paper in, no document open. The returned object owns every
  // part of the simulator; the line reaches it through this SimImpressora.
  std::function<std::unique_ptr<SimImpressora>()> CriaImpressora;
  // Component settings the family needs beyond model and port (optional).
  std::function<void(TVornECF&)> Prepara;
  // A short receipt through the component: open, items, payment, close.
  // When empty, ReciboCurto below.
  std::function<void(TVornECF&)> Recibo;
  // What the bench needs of the family (bench/vornbench.cpp); a family
  // without a status command (ComandoStatus or Status) is not benched.
  struct DadosBench {
    // The raw command of one short status exchange (for EnviaComando).
    std::string ComandoStatus{};
    // Called before every frame: printing takes no time, so the figures are
    // the line's and the library's, not the print head's (optional).
    std::function<void(SimImpressora&)> SemImpressao{};
    // The printer acknowledges the status command and then says nothing
    // (optional: a silent printer otherwise).
    std::function<void(SimImpressora&)> SoReconhece{};
    // The rate and the payment method of the bench's 100-item receipt, in
    // the family's own form.
    std::string Aliquota = "01";
    std::string Pagamento = "01";
    // The payment goes straight to the driver: the printer keeps no payment
    // table the component could check the method against.
    bool PagamentoPeloDriver = false;
    // The line rates the status exchange is timed at, the family's own; the
    // receipt and the silent wait run at the fastest of them.
    std::vector<int> Velocidades = {9600, 115200};
    // One status exchange through the component, for a family whose status
    // reply the raw command path cannot read (optional: EnviaComando with
    // ComandoStatus otherwise).
    std::function<void(TVornECF&)> Status{};
  };
  DadosBench Bench;
  // The non-fiscal type the one-call non-fiscal receipt uses on a printer
  // that keeps no table of them (empty: the printer's first type).
  std::string TipoNaoFiscal{};
  // Every fault the short receipt can meet on the line comes after the
  // printer booked the step, and the driver settles it by its own books (the
  // emulator's state file): none reaches the caller, even when the operator
  // gives up at once.
  bool ApuraTodasAsFalhas = false;
};

// Registers a family (at static initialisation).
bool RegistraFamilia(FamiliaSimulada familia);
// Every registered family, in the order of TVornECFModelo.
std::vector<FamiliaSimulada> FamiliasSimuladas();
// The family that answers a model (nullptr when none).
const FamiliaSimulada* FamiliaDoModelo(TVornECFModelo modelo);

// The receipt every family runs unless it names its own: open, two items on
// rate "01" (one with a discount), subtotal, payment "01" of the total, close.
void ReciboCurto(TVornECF& ecf);

}  // namespace vorn::sim

#define VORN_SIM_CONCAT2(a, b) a##b
#define VORN_SIM_CONCAT(a, b) VORN_SIM_CONCAT2(a, b)
// REGISTRA_FAMILIA_SIMULADA({"bematech", ecfBematech, [] { ... }});
#define REGISTRA_FAMILIA_SIMULADA(...) \
  static const bool VORN_SIM_CONCAT(familiaRegistrada_, __LINE__) = ::vorn::sim::RegistraFamilia(__VA_ARGS__)
