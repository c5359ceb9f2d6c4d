// The Schalter firmware forms a whole day runs on: the current firmware
// (price with its own decimals, the printer computes the item total) and the
// old generation (price with two decimals, the driver sends the total; cash
// only, so the second payment method is not there).
#include "sim/DiaInteiro.h"
#include "sim/schalter/SimSchalter.h"

namespace vorn::sim {

namespace {

// A new day (its totals at zero) on distinct non-zero counters and grand
// total, so that a figure read from the wrong field shows.
ConjuntoDia Conjunto(bool antiga) {
  ConjuntoDia c = ConjuntoDeSimulador<SimSchalter>(
      "schalter", antiga ? "2.04" : "", ecfSchalter,
      [antiga](SimSchalter& s) {
        if (antiga) s.Versao = "2.04";
        s.COO = 1237;
        s.COOInicioDia = 1238;
        s.CRO = 3;
        s.CRZ = 17;
        s.GTCent = 987654321;
        s.STCent = s.IsentoCent = s.NTCent = 0;
        s.BrutaCent = 0;
        for (auto& n : s.CNFs) n.TotalCent = 0;
      },
      "00", "00", "01");
  if (antiga) c.SemDoisPagamentos = "a impressora de firmware 2.04 recebe só dinheiro (o pagamento não leva o código)";
  return c;
}

}  // namespace

REGISTRA_CONJUNTO_DIA(Conjunto(false));
REGISTRA_CONJUNTO_DIA(Conjunto(true));

}  // namespace vorn::sim
