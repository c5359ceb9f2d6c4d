// The FiscNET printer sells under the command "VendeItem" or, on firmware
// that names it otherwise, "VendaDeItem"; it rounds the item total.
#include "sim/ItensVendidos.h"
#include "sim/fiscnet/SimFiscNET.h"

namespace vorn::sim {

REGISTRA_CONJUNTO_ITENS(ConjuntoDe<SimFiscNET>("fiscnet VendeItem", ecfFiscNET,
                                               [] { return std::make_unique<SimFiscNET>(); }, "1", true));
REGISTRA_CONJUNTO_ITENS(ConjuntoDe<SimFiscNET>("fiscnet VendaDeItem", ecfFiscNET,
                                               [] {
                                                 auto s = std::make_unique<SimFiscNET>();
                                                 s->Inexistentes.insert("VendeItem");
                                                 return s;
                                               },
                                               "1", true));

}  // namespace vorn::sim
