// The SwedaSTX printer in the whole-day table. Its driver gives no payment
// table (a receipt cannot be paid through the component) and no movement day
// or reduction counter: the RFD writer refuses it at activation, saying why,
// and that refusal is all the table checks. Its books are checked in the
// family's own tests.
#include "sim/DiaInteiro.h"
#include "sim/swedastx/SimSwedaSTX.h"

namespace vorn::sim {

namespace {

ConjuntoDia DiaSwedaSTX() {
  ConjuntoDia c;
  c.Familia = "swedastx";
  c.Modelo = ecfSwedaSTX;
  c.CriaImpressora = [] {
    auto s = std::make_unique<SimSwedaSTX>();
    s->ImpressaoMs = 0;
    return std::unique_ptr<SimImpressora>(std::move(s));
  };
  c.Aliquota = "T01";
  c.SemRFD = "o ECF não informa a data do movimento nem o contador de reduções";
  c.SemDia = "o driver não tem tabela de formas de pagamento: o cupom não pode ser pago pelo componente";
  return c;
}

}  // namespace

REGISTRA_CONJUNTO_DIA(DiaSwedaSTX());

}  // namespace vorn::sim
