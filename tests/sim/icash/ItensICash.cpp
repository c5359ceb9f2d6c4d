// The ICash printer sells with the price in hundredths or thousandths and
// rounds the item total.
#include "sim/ItensVendidos.h"
#include "sim/icash/SimICash.h"

namespace vorn::sim {

REGISTRA_CONJUNTO_ITENS(ConjuntoDe<SimICash>("icash", ecfICash, [] { return std::make_unique<SimICash>(); },
                                             "T18,00%", true));

}  // namespace vorn::sim
