// The DataRegis firmware forms for the whole-day run: the 04 set (its own
// readings: "gSN", "GSN", "Q") and the 05 and 06 sets (the table "p", the
// unit's index on every item). Each starts a day: totals at zero, counters
// and the grand total where they stand. The first rate is the table's entry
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
  c.Prepara = PreparaPastaDataRegis;
  c.CriaImpressora = [variante] {
    auto s = std::make_unique<SimDataRegis>(variante);
    // Counters with non-zero digits at both ends, so that a figure read one
    // place off shows.
    s->COO += 1137;
    s->COOInicioDia += 1137;
    s->CCF += 3;
    s->NovoDia();
    return std::unique_ptr<SimImpressora>(std::move(s));
  };
  c.Aliquota = "00";
  c.Pagamento1 = "00";
  c.Pagamento2 = "01";
  // The driver sends a non-fiscal item only on the printer's own types, 90
  // to 99 (05/06 list them with "W"; 03/04 list none, but take them the
  // same): the day's receipt goes on the first.
  c.TipoNaoFiscal = "90";
  return c;
}

}  // namespace

// The 03 form reports no CRO and no CCF: the RFD writer records it with the
// CRO of VornRFD.ini and the CCF field of zeros.
REGISTRA_CONJUNTO_DIA(DiaDataRegis("03"));
REGISTRA_CONJUNTO_DIA(DiaDataRegis("04"));
REGISTRA_CONJUNTO_DIA(DiaDataRegis("05"));
REGISTRA_CONJUNTO_DIA(DiaDataRegis("06"));

}  // namespace vorn::sim
