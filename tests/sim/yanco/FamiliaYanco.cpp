// The Yanco family in the shared harnesses: a printer with its rates and
// payment methods programmed, the day open and no receipt. The simulator
// prints instantly, so the bench needs no hook for that.
#include "sim/Familias.h"
#include "sim/yanco/SimYanco.h"

namespace vorn::sim {

REGISTRA_FAMILIA_SIMULADA({"yanco",
                           ecfYanco,
                           [] { return std::make_unique<SimYanco>(); },
                           {},
                           {},
                           {"25",  // the status register
                            [](SimImpressora& s) { static_cast<SimYanco&>(s).AtrasoRespostaMs = 0; },
                            [](SimImpressora& s) { static_cast<SimYanco&>(s).SoHandshake = true; }, "01", "01"}});

}  // namespace vorn::sim
