// The Quattro printer sells on one command set; it rounds or truncates the
// item total as its rounding flag says, and both are sold here.
#include "sim/ItensVendidos.h"
#include "sim/quattro/SimQuattro.h"

namespace vorn::sim {

namespace {

ConjuntoItens Conjunto(bool arredonda) {
  ConjuntoItens c;
  c.Nome = arredonda ? "quattro arredonda" : "quattro trunca";
  c.Modelo = ecfQuattro;
  c.CriaImpressora = [arredonda] {
    auto s = std::make_unique<SimQuattro>();
    s->LetraArredonda = arredonda ? 'S' : 'N';
    return std::unique_ptr<SimImpressora>(std::move(s));
  };
  c.Aliquota = "T01";
  c.Arredonda = arredonda;
  c.UltimoItem = [](SimImpressora& s) -> std::optional<ItemRegistrado> {
    auto& q = static_cast<SimQuattro&>(s);
    if (q.ItensVendidos.empty()) return std::nullopt;
    return q.ItensVendidos.back();
  };
  return c;
}

}  // namespace

REGISTRA_CONJUNTO_ITENS(Conjunto(true));
REGISTRA_CONJUNTO_ITENS(Conjunto(false));

}  // namespace vorn::sim
