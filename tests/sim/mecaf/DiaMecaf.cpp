// The Mecaf models a whole day runs on: the older one (price in hundredths
// or thousandths) and the newer one (price in hundredths); both book alike.
#include "sim/DiaInteiro.h"
#include "sim/mecaf/SimMecaf.h"

namespace vorn::sim {

namespace {

ConjuntoDia Conjunto(bool novo) {
  ConjuntoDia c;
  c.Familia = "mecaf";
  c.Variante = novo ? "novo" : "";
  c.Modelo = ecfMecaf;
  c.CriaImpressora = [novo] {
    auto s = std::make_unique<SimMecaf>();
    if (novo) s->Versao = "V201.05";
    // A new day (its totals at zero) on distinct non-zero counters and grand
    // total, so that a figure read from the wrong field shows.
    s->COO = 2347;
    s->COOInicioDia = 2348;
    s->CRO = 3;
    s->CRZ = 41;
    s->GNF = 23;
    s->GrandeTotalCent = 1234567;
    s->VendaBrutaCent = 0;
    return std::unique_ptr<SimImpressora>(std::move(s));
  };
  c.Aliquota = "T01";
  c.Pagamento1 = "00";
  c.Pagamento2 = "01";
  return c;
}

}  // namespace

REGISTRA_CONJUNTO_DIA(Conjunto(false));
REGISTRA_CONJUNTO_DIA(Conjunto(true));

}  // namespace vorn::sim
