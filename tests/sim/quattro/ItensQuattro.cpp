// The Quattro printer sells on one command set; it rounds or truncates the
// item total as its rounding flag says, and both are sold here.
#include "sim/ItensVendidos.h"
#include "sim/quattro/SimQuattro.h"

namespace vorn::sim {

namespace {

ConjuntoItens Conjunto(bool arredonda) {
  return ConjuntoDe<SimQuattro>(
      arredonda ? "quattro arredonda" : "quattro trunca", ecfQuattro,
      [arredonda] {
        auto s = std::make_unique<SimQuattro>();
        s->LetraArredonda = arredonda ? 'S' : 'N';
        return s;
      },
      "T01", arredonda);
}

}  // namespace

REGISTRA_CONJUNTO_ITENS(Conjunto(true));
REGISTRA_CONJUNTO_ITENS(Conjunto(false));

}  // namespace vorn::sim
