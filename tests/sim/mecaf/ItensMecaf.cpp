// The Mecaf forms an item is sold in: the older printers' (mode G with the
// price in hundredths, H in thousandths) and the newer ones' (price in
// hundredths), both truncating the item total.
#include "sim/ItensVendidos.h"
#include "sim/mecaf/SimMecaf.h"

namespace vorn::sim {

REGISTRA_CONJUNTO_ITENS(ConjuntoDe<SimMecaf>("mecaf antiga", ecfMecaf, [] { return std::make_unique<SimMecaf>(); },
                                             "T01", false));
REGISTRA_CONJUNTO_ITENS(ConjuntoDe<SimMecaf>("mecaf nova", ecfMecaf,
                                             [] {
                                               auto s = std::make_unique<SimMecaf>();
                                               s->Versao = "V201.05";
                                               return s;
                                             },
                                             "T01", false));

}  // namespace vorn::sim
