// The Yanco family in the shared harnesses: a printer with its rates and
// payment methods programmed, the day open and no receipt.
#include "sim/Familias.h"
#include "sim/yanco/SimYanco.h"

namespace vorn::sim {

REGISTRA_FAMILIA_SIMULADA({"yanco", ecfYanco, [] { return std::make_unique<SimYanco>(); }, {}, {}});

}  // namespace vorn::sim
