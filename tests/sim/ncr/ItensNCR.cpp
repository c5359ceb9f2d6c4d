// The NCR printer sells on one command set and truncates the item total.
#include "sim/ItensVendidos.h"
#include "sim/ncr/SimNCR.h"

namespace vorn::sim {

REGISTRA_CONJUNTO_ITENS(ConjuntoDe<SimNCR>("ncr", ecfNCR,
                                           [] {
                                             auto s = std::make_unique<SimNCR>();
                                             s->ProgramaPadrao();
                                             return s;
                                           },
                                           "01", false));

}  // namespace vorn::sim
