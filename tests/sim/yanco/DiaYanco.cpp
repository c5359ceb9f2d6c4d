// The Yanco printer in the whole-day run: one command set. It keeps no
// record of a reduction; the day's figures are read around it.
#include "sim/DiaInteiro.h"
#include "sim/yanco/SimYanco.h"

namespace vorn::sim {

// The day begins with its figures at zero (the whole day's figures are the
// test's); the grand total and the counters are the printer's.
REGISTRA_CONJUNTO_DIA(ConjuntoDeSimulador<SimYanco>("yanco", "", ecfYanco, [](SimYanco& s) { s.ComecaDia(); }, "01",
                                                    "01", "02"));

}  // namespace vorn::sim
