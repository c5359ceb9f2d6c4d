// The Sweda sub-models an item is sold on: A (rounds the item total), B on
// version 1.0 (rounds) and 1.1 (truncates), C, D and ST (truncate).
#include "sim/ItensVendidos.h"
#include "sim/sweda/SimSweda.h"

namespace vorn::sim {

namespace {

ConjuntoItens Conjunto(const std::string& nome, char letra, const std::string& versao, bool arredonda) {
  return ConjuntoDe<SimSweda>(
      "sweda " + nome, ecfSweda,
      [letra, versao] {
        auto s = std::make_unique<SimSweda>();
        s->Configura(letra, versao);
        return s;
      },
      "T01", arredonda);
}

}  // namespace

REGISTRA_CONJUNTO_ITENS(Conjunto("A", 'A', "0.3", true));
REGISTRA_CONJUNTO_ITENS(Conjunto("B 1.0", 'A', "1.0", true));
REGISTRA_CONJUNTO_ITENS(Conjunto("B 1.1", 'A', "1.1", false));
REGISTRA_CONJUNTO_ITENS(Conjunto("C", 'C', "1.2", false));
REGISTRA_CONJUNTO_ITENS(Conjunto("D", 'F', "1.2", false));
REGISTRA_CONJUNTO_ITENS(Conjunto("ST", 'H', "1.2", false));

}  // namespace vorn::sim
