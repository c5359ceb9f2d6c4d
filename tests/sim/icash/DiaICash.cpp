// The ICash printer in the whole-day run: one command set. It keeps no record
// of a reduction; the day's figures are read around it. Its items name the
// rate by the printer's code ("T18,00%").
#include "sim/DiaInteiro.h"
#include "sim/icash/SimICash.h"

namespace vorn::sim {

// The day begins with its figures at zero (the whole day's figures are the
// test's); the grand total and the counters are the printer's.
REGISTRA_CONJUNTO_DIA(ConjuntoDeSimulador<SimICash>("icash", "", ecfICash, [](SimICash& s) { s.ComecaDia(); },
                                                    "T18,00%", "01", "02"));

}  // namespace vorn::sim
