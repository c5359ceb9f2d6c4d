// The Yanco printer sells on one command set; it books the item total in
// thousandths, rounded.
#include "sim/ItensVendidos.h"
#include "sim/yanco/SimYanco.h"

namespace vorn::sim {

REGISTRA_CONJUNTO_ITENS(ConjuntoDe<SimYanco>("yanco", ecfYanco, [] { return std::make_unique<SimYanco>(); }, "01",
                                             true));

}  // namespace vorn::sim
