// The SwedaSTX printer sells with the decimals it is set to: prices with two
// decimals or with a third, quantities with three or two.
#include "sim/ItensVendidos.h"
#include "sim/swedastx/SimSwedaSTX.h"

namespace vorn::sim {

namespace {

ConjuntoItens Conjunto(bool casaExtraPreco, const std::string& decimaisQtd) {
  return ConjuntoDe<SimSwedaSTX>("swedastx preço " + std::string(casaExtraPreco ? "3" : "2") + " casas, quantidade " +
                                     decimaisQtd + " casas",
                                 ecfSwedaSTX,
                                 [casaExtraPreco, decimaisQtd] {
                                   auto s = std::make_unique<SimSwedaSTX>();
                                   s->CasaExtraPreco = casaExtraPreco;
                                   s->DecimaisQtd = decimaisQtd;
                                   return s;
                                 },
                                 "T01", true);
}

}  // namespace

REGISTRA_CONJUNTO_ITENS(Conjunto(false, "3"));
REGISTRA_CONJUNTO_ITENS(Conjunto(true, "2"));

}  // namespace vorn::sim
