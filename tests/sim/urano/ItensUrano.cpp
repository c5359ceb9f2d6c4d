// The Urano printer sells whole quantities with the price in hundredths and
// others in thousandths, truncating the item total.
#include "sim/ItensVendidos.h"
#include "sim/urano/SimUrano.h"

namespace vorn::sim {

REGISTRA_CONJUNTO_ITENS(ConjuntoDe<SimUrano>("urano", ecfUrano, [] { return std::make_unique<SimUrano>(); }, "01",
                                             false));

}  // namespace vorn::sim
