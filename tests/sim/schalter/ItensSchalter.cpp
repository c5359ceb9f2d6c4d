// The Schalter forms an item is sold in: the current firmware's (quantity
// as written, price in hundredths or thousandths) and the old generation's
// (quantity and price printed with two decimals, the total sent).
#include "sim/ItensVendidos.h"
#include "sim/schalter/SimSchalter.h"

namespace vorn::sim {

REGISTRA_CONJUNTO_ITENS(ConjuntoDe<SimSchalter>("schalter firmware atual", ecfSchalter,
                                                [] { return std::make_unique<SimSchalter>(); }, "01", true));
REGISTRA_CONJUNTO_ITENS(ConjuntoDe<SimSchalter>("schalter geração antiga", ecfSchalter,
                                                [] {
                                                  auto s = std::make_unique<SimSchalter>();
                                                  s->Versao = "2.04";
                                                  return s;
                                                },
                                                "01", true));

}  // namespace vorn::sim
