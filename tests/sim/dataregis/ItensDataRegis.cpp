// The DataRegis printers sell on one command set whose price form (two or
// three decimals) decides whether the item total is truncated or rounded;
// the 05/06 versions add the unit's index.
#include "sim/ItensVendidos.h"
#include "sim/dataregis/SimDataRegis.h"

namespace vorn::sim {

namespace {

ConjuntoItens ItensDataRegis(const std::string& variante) {
  ConjuntoItens c = ConjuntoDe<SimDataRegis>("dataregis " + variante, ecfDataRegis,
                                             [variante] { return std::make_unique<SimDataRegis>(variante); }, "01", false);
  c.Prepara = PreparaPastaDataRegis;
  return c;
}

}  // namespace

REGISTRA_CONJUNTO_ITENS(ItensDataRegis("03"));
REGISTRA_CONJUNTO_ITENS(ItensDataRegis("05"));
REGISTRA_CONJUNTO_ITENS(ItensDataRegis("06"));

}  // namespace vorn::sim
