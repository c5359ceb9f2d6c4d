// The emulation driver in the shared harnesses: a plain printer on a serial
// port, the emulator's state file in a folder of its own, the usage notice
// answered Yes.
#include <memory>

#include "drivers/naofiscal/VornECFNaoFiscal.h"
#include "platform/Sistema.h"
#include "sim/Familias.h"
#include "sim/naofiscal/SimNaoFiscal.h"

namespace vorn::sim {

namespace {

void PreparaNaoFiscal(TVornECF& ecf) {
  // Each preparation gets a fresh folder, so every run starts from a first use.
  DefinePastaPrograma(NovaPastaEstadoNaoFiscal());
  if (auto* driver = dynamic_cast<TVornECFNaoFiscal*>(ecf.ECF()))
    driver->OnAvisoUso = [](const std::string&) { return true; };
}

}  // namespace

// Its line carries only the printing of steps its state file has already
// booked: a print that fails is settled by those books.
REGISTRA_FAMILIA_SIMULADA({"naofiscal",
                           ecfNaoFiscal,
                           [] { return std::make_unique<SimNaoFiscal>(); },
                           PreparaNaoFiscal,
                           {},
                           {},
                           {},
                           true});

}  // namespace vorn::sim
