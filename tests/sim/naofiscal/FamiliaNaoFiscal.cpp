// The emulation driver in the shared harnesses: a plain printer on a serial
// port, the emulator's state file in a folder of its own, the usage notice
// answered Yes.
#include <memory>
#include <vector>

#include "apoio/PastaTemporaria.h"
#include "drivers/naofiscal/VornECFNaoFiscal.h"
#include "platform/Sistema.h"
#include "sim/Familias.h"
#include "sim/naofiscal/SimNaoFiscal.h"

namespace vorn::sim {

namespace {

// Each preparation gets a fresh folder, so every run starts from a first use;
// the folders go when the program ends.
std::string NovaPastaEstado() {
  static std::vector<std::unique_ptr<PastaTemporaria>> pastas;
  pastas.push_back(std::make_unique<PastaTemporaria>());
  return PastaDoArquivo(*pastas.back() / "VornECF001.INI");
}

void PreparaNaoFiscal(TVornECF& ecf) {
  DefinePastaPrograma(NovaPastaEstado());
  if (auto* driver = dynamic_cast<TVornECFNaoFiscal*>(ecf.ECF()))
    driver->OnAvisoUso = [](const std::string&) { return true; };
}

}  // namespace

REGISTRA_FAMILIA_SIMULADA(
    {"naofiscal", ecfNaoFiscal, [] { return std::make_unique<SimNaoFiscal>(); }, PreparaNaoFiscal, {}, {}});

}  // namespace vorn::sim
