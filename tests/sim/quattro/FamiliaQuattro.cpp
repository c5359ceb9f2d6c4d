// The Quattro family in the shared harnesses: a printer with its tables
// programmed. Its rates are codes ("T01"), so the receipt names the rate by
// its code.
#include "sim/Familias.h"
#include "sim/quattro/SimQuattro.h"

namespace vorn::sim {

namespace {

void ReciboQuattro(TVornECF& ecf) {
  ecf.AbreCupom();
  ecf.VendeItem("7891000100103", "ARROZ TIPO 1 5KG", "T01", 2, 21.90);
  ecf.VendeItem("7891000200200", "FEIJAO CARIOCA 1KG", "T01", 1, 8.49, 0.50, "KG", "$", "D");
  ecf.SubtotalizaCupom();
  ecf.EfetuaPagamento("01", 100.00);
  ecf.FechaCupom("OBRIGADO PELA PREFERENCIA");
}

}  // namespace

// The bench: the status query "23"; printing ends at once; the protocol has
// no acknowledgement, so the printer that says nothing is a silent one.
REGISTRA_FAMILIA_SIMULADA(
    {"quattro",
     ecfQuattro,
     [] { return std::make_unique<SimQuattro>(); },
     {},
     ReciboQuattro,
     {"23", [](SimImpressora& s) { static_cast<SimQuattro&>(s).ImprimindoAteMs = 0; }, {}, "T01", "01"}});

}  // namespace vorn::sim
