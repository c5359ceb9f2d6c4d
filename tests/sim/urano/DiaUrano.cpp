// The Urano printer a whole day runs on (one command set: a whole quantity
// goes with the price in hundredths, another in thousandths).
#include "sim/DiaInteiro.h"
#include "sim/urano/SimUrano.h"

namespace vorn::sim {

namespace {

ConjuntoDia Conjunto() {
  ConjuntoDia c;
  c.Familia = "urano";
  c.Modelo = ecfUrano;
  c.CriaImpressora = [] {
    auto s = std::make_unique<SimUrano>();
    // A new day (its totals at zero) on distinct non-zero counters and grand
    // total, so that a figure read from the wrong field shows.
    s->COO = 5013;
    s->COOInicioDia = 5014;
    s->CRO = 3;
    s->CRZ = 31;
    s->GNF = 17;
    s->GrandeTotalCent = 2345671;
    s->VendaBrutaDescontoCent = 2345671;
    return std::unique_ptr<SimImpressora>(std::move(s));
  };
  c.Aliquota = "00";
  c.Pagamento1 = "00";
  c.Pagamento2 = "01";
  return c;
}

}  // namespace

REGISTRA_CONJUNTO_DIA(Conjunto());

}  // namespace vorn::sim
