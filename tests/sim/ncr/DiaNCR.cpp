// The NCR printer for the whole-day run: its first rate (position 1, 18 %),
// cash (01) and the card (02), the day's books started at figures of their
// own.
#include "sim/DiaInteiro.h"
#include "sim/ncr/SimNCR.h"

namespace vorn::sim {

namespace {

ConjuntoDia DiaNCR() {
  ConjuntoDia c;
  c.Familia = "ncr";
  c.Modelo = ecfNCR;
  c.CriaImpressora = [] {
    auto s = std::make_unique<SimNCR>();
    s->ProgramaPadrao();
    s->AtrasoLeituraMs = 0;
    s->DiaComMovimento();
    return std::unique_ptr<SimImpressora>(std::move(s));
  };
  c.Aliquota = "01";
  c.Pagamento1 = "01";
  c.Pagamento2 = "02";
  return c;
}

}  // namespace

REGISTRA_CONJUNTO_DIA(DiaNCR());

}  // namespace vorn::sim
