// The Urano family in the shared harnesses: a printer with its tables
// programmed and paper in; the short receipt runs as it stands (rate "01").
#include "sim/Familias.h"
#include "sim/urano/SimUrano.h"

namespace vorn::sim {

// On the bench: the raw state query; the simulator prints in no time and the
// protocol has no acknowledgement byte, so neither hook is needed.
REGISTRA_FAMILIA_SIMULADA({"urano",
                           ecfUrano,
                           [] { return std::make_unique<SimUrano>(); },
                           {},
                           {},
                           {"23XXXXX", {}, {}, "01", "01"}});

}  // namespace vorn::sim
