// The Epson printer sells with the decimals it is set to: three for the
// quantity with two or three for the price; it takes the item total down
// to cents (it does not round it).
#include "sim/ItensVendidos.h"
#include "sim/epson/SimEpson.h"

namespace vorn::sim {

namespace {

ConjuntoItens Conjunto(const std::string& decimaisPreco) {
  return ConjuntoDe<SimEpson>("epson preço " + decimaisPreco + " casas", ecfEpson,
                              [decimaisPreco] {
                                auto s = std::make_unique<SimEpson>();
                                s->DecimaisPreco = decimaisPreco;
                                return s;
                              },
                              "T01", false);
}

}  // namespace

REGISTRA_CONJUNTO_ITENS(Conjunto("2"));
REGISTRA_CONJUNTO_ITENS(Conjunto("3"));

}  // namespace vorn::sim
