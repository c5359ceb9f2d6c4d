// The Urano printer a whole day runs on (one command set: a whole quantity
// goes with the price in hundredths, another in thousandths).
#include "sim/DiaInteiro.h"
#include "sim/urano/SimUrano.h"

namespace vorn::sim {

// A new day (its totals at zero) on distinct non-zero counters and grand
// total, so that a figure read from the wrong field shows.
namespace {
ConjuntoDia SemTotaisNaoFiscais(ConjuntoDia c) {
  c.SemTotalNaoFiscal = "a impressora não informa os totais dos comprovantes não fiscais";
  // The printer tells no movement day: the writer refuses it at activation.
  c.SemRFD = "a impressora não informa a data do movimento";
  return c;
}
}  // namespace

REGISTRA_CONJUNTO_DIA(SemTotaisNaoFiscais(ConjuntoDeSimulador<SimUrano>(
    "urano", "", ecfUrano,
    [](SimUrano& s) {
      s.COO = 5013;
      s.COOInicioDia = 5014;
      s.CRO = 3;
      s.CRZ = 31;
      s.GNF = 17;
      s.GrandeTotalCent = 2345671;
      s.VendaBrutaDescontoCent = 2345671;
    },
    "00", "00", "01")));

}  // namespace vorn::sim
