// The FiscNET printer for the whole-day run: its first rate (code 0, 18 %),
// cash (-2) and the card (0). Its counters and grand total start at figures
// of their own; the day's totals start at zero, since the run compares them
// with the one receipt it sells.
#include "sim/DiaInteiro.h"
#include "sim/fiscnet/SimFiscNET.h"

namespace vorn::sim {

REGISTRA_CONJUNTO_DIA(ConjuntoDeSimulador<SimFiscNET>("fiscnet", "", ecfFiscNET, nullptr, "0", "-2", "0"));

}  // namespace vorn::sim
