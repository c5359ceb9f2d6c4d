// The Quattro printer for the whole-day run: one command set; the item
// total it books is truncated or rounded as its rounding setting says, and
// the day starts truncating.
#include "sim/DiaInteiro.h"
#include "sim/quattro/SimQuattro.h"

namespace vorn::sim {

namespace {

ConjuntoDia DiaQuattro() {
  ConjuntoDia c;
  c.Familia = "quattro";
  c.Modelo = ecfQuattro;
  c.CriaImpressora = [] {
    auto s = std::make_unique<SimQuattro>();
    s->NovoDia();
    return std::unique_ptr<SimImpressora>(std::move(s));
  };
  c.Aliquota = "T01";
  c.Pagamento1 = "01";
  c.Pagamento2 = "02";
  return c;
}

}  // namespace

REGISTRA_CONJUNTO_DIA(DiaQuattro());

}  // namespace vorn::sim
