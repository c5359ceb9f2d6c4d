// The Urano family in the shared harnesses: a printer with its tables
// programmed and paper in; the short receipt runs as it stands (rate "01").
#include "sim/Familias.h"
#include "sim/urano/SimUrano.h"

namespace vorn::sim {

REGISTRA_FAMILIA_SIMULADA({"urano", ecfUrano, [] { return std::make_unique<SimUrano>(); }, {}, {}, {}});

}  // namespace vorn::sim
