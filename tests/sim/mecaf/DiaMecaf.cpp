// The Mecaf models a whole day runs on: the older one (price in hundredths
// or thousandths) and the newer one (price in hundredths); both book alike.
#include "sim/DiaInteiro.h"
#include "sim/mecaf/SimMecaf.h"

namespace vorn::sim {

namespace {

// A new day (its totals at zero) on distinct non-zero counters and grand
// total, so that a figure read from the wrong field shows.
ConjuntoDia Conjunto(bool novo) {
  return ConjuntoDeSimulador<SimMecaf>(
      "mecaf", novo ? "novo" : "", ecfMecaf,
      [novo](SimMecaf& s) {
        if (novo) s.Versao = "V201.05";
        s.COO = 2347;
        s.COOInicioDia = 2348;
        s.CRO = 3;
        s.CRZ = 41;
        s.GNF = 23;
        s.GrandeTotalCent = 1234567;
        s.VendaBrutaCent = 0;
      },
      "T01", "00", "01");
}

}  // namespace

REGISTRA_CONJUNTO_DIA(Conjunto(false));
REGISTRA_CONJUNTO_DIA(Conjunto(true));

}  // namespace vorn::sim
