// The Yanco printer sells on one command set; it takes the item total the
// driver sends, in thousandths (rounded), and its money figures drop the
// third decimal: in cents the item is the product truncated (the driver's
// Arredonda answers false), or rounded where the thousandths' rounding
// carried into the cents (the simulator says which, item by item).
#include "sim/ItensVendidos.h"
#include "sim/yanco/SimYanco.h"

namespace vorn::sim {

REGISTRA_CONJUNTO_ITENS(ConjuntoDe<SimYanco>("yanco", ecfYanco, [] { return std::make_unique<SimYanco>(); }, "01",
                                             false));

}  // namespace vorn::sim
