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

REGISTRA_FAMILIA_SIMULADA(
    {"quattro", ecfQuattro, [] { return std::make_unique<SimQuattro>(); }, {}, ReciboQuattro, {}});

}  // namespace vorn::sim
