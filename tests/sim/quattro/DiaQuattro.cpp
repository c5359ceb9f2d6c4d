// The Quattro printer for the whole-day run: one command set; the item
// total it books is truncated or rounded as its rounding setting says, and
// the day starts truncating.
#include "sim/DiaInteiro.h"
#include "sim/quattro/SimQuattro.h"

namespace vorn::sim {

REGISTRA_CONJUNTO_DIA(ConjuntoDeSimulador<SimQuattro>("quattro", "", ecfQuattro, [](SimQuattro& s) { s.NovoDia(); },
                                                      "T01", "01", "02"));

}  // namespace vorn::sim
