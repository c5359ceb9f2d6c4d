// The FiscNET printer for the whole-day run: its first rate (code 0, 18 %),
// cash (-2) and the card (0). Its counters and grand total start at figures
// of their own; the day's totals start at zero, since the run compares them
// with the one receipt it sells.
#include "sim/DiaInteiro.h"
#include "sim/fiscnet/SimFiscNET.h"

namespace vorn::sim {

// Counters with non-zero digits at both ends, so that a figure read one
// place off shows.
REGISTRA_CONJUNTO_DIA(ConjuntoDeSimulador<SimFiscNET>(
    "fiscnet", "", ecfFiscNET,
    [](SimFiscNET& s) {
      s.Inteiros["CRZ"] = "31";
      s.Inteiros["GNF"] = "13";
    },
    "0", "-2", "0"));

}  // namespace vorn::sim
