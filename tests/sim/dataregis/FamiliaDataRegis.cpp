// The DataRegis family in the shared harnesses: a printer of the "03"
// firmware, tables programmed, paper in, no receipt open. Its state file goes
// to the program's folder, which the harnesses set to a temporary folder.
#include "sim/Familias.h"
#include "sim/dataregis/SimDataRegis.h"

namespace vorn::sim {

REGISTRA_FAMILIA_SIMULADA({"dataregis", ecfDataRegis, [] { return std::make_unique<SimDataRegis>("03"); }, {}, {}, {}});

}  // namespace vorn::sim
