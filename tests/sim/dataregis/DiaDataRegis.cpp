// The DataRegis firmware forms for the whole-day run: the 03 and 04 sets
// (their own readings: "gSN", "GSN", "Q") and the 05 and 06 sets (the table
// "p", the unit's index on every item). The first rate is the table's entry
// "00"; the payment methods are "00" and "01".
#include "sim/DiaInteiro.h"
#include "sim/dataregis/SimDataRegis.h"

namespace vorn::sim {

namespace {

ConjuntoDia DiaDataRegis(const std::string& variante) {
  ConjuntoDia c;
  c.Familia = "dataregis";
  c.Variante = variante;
  c.Modelo = ecfDataRegis;
  c.CriaImpressora = [variante] { return std::unique_ptr<SimImpressora>(std::make_unique<SimDataRegis>(variante)); };
  c.Aliquota = "00";
  c.Pagamento1 = "00";
  c.Pagamento2 = "01";
  return c;
}

}  // namespace

REGISTRA_CONJUNTO_DIA(DiaDataRegis("03"));
REGISTRA_CONJUNTO_DIA(DiaDataRegis("04"));
REGISTRA_CONJUNTO_DIA(DiaDataRegis("05"));
REGISTRA_CONJUNTO_DIA(DiaDataRegis("06"));

}  // namespace vorn::sim
