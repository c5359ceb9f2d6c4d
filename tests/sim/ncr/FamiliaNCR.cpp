// The NCR family in the shared harnesses: a 7197 with its tables programmed,
// the day open and no document.
#include "sim/Familias.h"
#include "sim/ncr/SimNCR.h"

namespace vorn::sim {

REGISTRA_FAMILIA_SIMULADA({"ncr",
                           ecfNCR,
                           [] {
                             auto impressora = std::make_unique<SimNCR>();
                             impressora->ProgramaPadrao();
                             return impressora;
                           },
                           {},
                           {},
                           {}});

}  // namespace vorn::sim
