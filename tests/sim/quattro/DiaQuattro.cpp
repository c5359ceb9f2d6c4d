// The Quattro printer for the whole-day run: one command set; the item
// total it books is truncated or rounded as its rounding setting says, and
// the day starts truncating.
#include "sim/DiaInteiro.h"
#include "sim/quattro/SimQuattro.h"

namespace vorn::sim {

// Counters with non-zero digits at both ends, so that a figure read one
// place off shows.
REGISTRA_CONJUNTO_DIA(ConjuntoDeSimulador<SimQuattro>(
    "quattro", "", ecfQuattro,
    [](SimQuattro& s) {
      s.COO += 1117;
      s.COOInicioDia += 1117;
      s.CCF += 3;
      s.NovoDia();
    },
    "T01", "01", "02"));

}  // namespace vorn::sim
