// The SwedaSTX printer for the whole-day run: prices with two decimals,
// quantities with three, firmware letter E (rounds the item total). The
// printer keeps no payment table the driver could read, so the payments go
// by their codes; its registers tell neither its movement day, its
// reduction counter nor its totals.
#include "sim/DiaInteiro.h"
#include "sim/swedastx/SimSwedaSTX.h"

namespace vorn::sim {

namespace {

ConjuntoDia DiaSwedaSTX() {
  ConjuntoDia c;
  c.Familia = "swedastx";
  c.Modelo = ecfSwedaSTX;
  c.CriaImpressora = [] { return std::unique_ptr<SimImpressora>(std::make_unique<SimSwedaSTX>()); };
  c.Aliquota = "T01";
  c.Pagamento1 = "01";
  c.Pagamento2 = "02";
  return c;
}

}  // namespace

REGISTRA_CONJUNTO_DIA(DiaSwedaSTX());

}  // namespace vorn::sim
