// The FiscNET printer for the whole-day run: its first rate (code 0, 18 %),
// cash (-2) and the card (0). Its counters and grand total start at figures
// of their own; the day's totals start at zero, since the run compares them
// with the one receipt it sells.
#include "sim/DiaInteiro.h"
#include "sim/fiscnet/SimFiscNET.h"

namespace vorn::sim {

namespace {

ConjuntoDia DiaFiscNET() {
  ConjuntoDia c;
  c.Familia = "fiscnet";
  c.Modelo = ecfFiscNET;
  c.CriaImpressora = [] {
    auto s = std::make_unique<SimFiscNET>();
    return std::unique_ptr<SimImpressora>(std::move(s));
  };
  c.Aliquota = "0";
  c.Pagamento1 = "-2";
  c.Pagamento2 = "0";
  return c;
}

}  // namespace

REGISTRA_CONJUNTO_DIA(DiaFiscNET());

}  // namespace vorn::sim
