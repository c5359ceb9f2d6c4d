// The Epson printer for the whole-day run: its first rate (T01, 18 %), cash
// (1) and the card (2), at its default two decimals in the price field and
// set to three. Its counters and grand total start at figures of their own;
// the day's totals start at zero, since the run compares them with the one
// receipt it sells.
#include "sim/DiaInteiro.h"
#include "sim/epson/SimEpson.h"

namespace vorn::sim {

namespace {

ConjuntoDia DiaEpson(const std::string& variante, const std::string& decimaisPreco) {
  return ConjuntoDeSimulador<SimEpson>(
      "epson", variante, ecfEpson,
      [decimaisPreco](SimEpson& s) {
        s.OcupadosAntes = 0;
        s.DecimaisPreco = decimaisPreco;
        // Counters with non-zero digits at both ends, so that a figure read
        // one place off shows.
        s.COO += 1137;
        s.COOInicioDia += 1137;
        s.CCF += 3;
        s.CRZ += 1;
        s.GNF += 3;
      },
      "T01", "1", "2");
}

}  // namespace

REGISTRA_CONJUNTO_DIA(DiaEpson("", "2"));
REGISTRA_CONJUNTO_DIA(DiaEpson("preco3", "3"));

}  // namespace vorn::sim
