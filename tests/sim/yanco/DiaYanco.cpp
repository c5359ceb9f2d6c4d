// The Yanco printer in the whole-day run: one command set. It keeps no
// record of a reduction; the day's figures are read around it.
#include "sim/DiaInteiro.h"
#include "sim/yanco/SimYanco.h"

namespace vorn::sim {

// The day begins with its figures at zero (the whole day's figures are the
// test's); the grand total and the counters are the printer's.
// The COO with non-zero digits at both ends, so that a figure read one place
// off shows.
namespace {
ConjuntoDia DiaYanco() {
  ConjuntoDia c = ConjuntoDeSimulador<SimYanco>(
      "yanco", "", ecfYanco,
      [](SimYanco& s) {
        s.COO += 1137;
        s.ComecaDia();
      },
      "01", "01", "02");
  c.SemNaoFiscal = "o driver não emite comprovante não fiscal";
  return c;
}
}  // namespace

REGISTRA_CONJUNTO_DIA(DiaYanco());

}  // namespace vorn::sim
