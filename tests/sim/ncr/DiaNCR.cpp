// The NCR printer for the whole-day run: its first rate (position 1, 18 %),
// cash (01) and the card (02). Its counters and grand total start at figures
// of their own; the day's rate and payment totals start at zero, since the
// run compares them with the one receipt it sells.
#include "sim/DiaInteiro.h"
#include "sim/ncr/SimNCR.h"

namespace vorn::sim {

REGISTRA_CONJUNTO_DIA(ConjuntoDeSimulador<SimNCR>(
    "ncr", "", ecfNCR,
    [](SimNCR& s) {
      s.ProgramaPadrao();
      s.AtrasoLeituraMs = 0;
      for (SimNCR::Aliquota& a : s.Aliquotas) a.Total = 0;
      for (SimNCR::Forma& f : s.Formas) f.Total = 0;
      // A grand total with non-zero digits at both ends.
      s.GrandeTotal += 4321;
      s.VendaLiquida += 4321;
    },
    "01", "01", "02"));

}  // namespace vorn::sim
