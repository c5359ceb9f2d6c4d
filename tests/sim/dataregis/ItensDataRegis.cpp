// The DataRegis printers sell on one command set whose price form (two or
// three decimals) decides whether the item total is truncated or rounded;
// the 05/06 versions add the unit's index.
#include "sim/ItensVendidos.h"
#include "sim/dataregis/SimDataRegis.h"

namespace vorn::sim {

REGISTRA_CONJUNTO_ITENS(ConjuntoDe<SimDataRegis>("dataregis 03", ecfDataRegis,
                                                 [] { return std::make_unique<SimDataRegis>("03"); }, "01", false));

}  // namespace vorn::sim
