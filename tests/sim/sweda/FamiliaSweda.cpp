// The classic Sweda family in the shared harnesses: an ST100 (electronic
// journal, thermal head) with its tables programmed. Its rates are codes
// ("T01"), so the receipt names the rate by its code.
#include "sim/Familias.h"
#include "sim/sweda/SimSweda.h"

namespace vorn::sim {

namespace {

void ReciboSweda(TVornECF& ecf) {
  ecf.AbreCupom();
  ecf.VendeItem("7891000100103", "ARROZ TIPO 1 5KG", "T01", 2, 21.90);
  ecf.VendeItem("7891000200200", "FEIJAO CARIOCA 1KG", "T01", 1, 8.49, 0.50, "KG", "$", "D");
  ecf.SubtotalizaCupom();
  ecf.EfetuaPagamento("01", 100.00);
  ecf.FechaCupom("OBRIGADO PELA PREFERENCIA");
}

}  // namespace

REGISTRA_FAMILIA_SIMULADA({"sweda", ecfSweda, [] { return std::make_unique<SimSweda>(); }, {}, ReciboSweda, {}});

}  // namespace vorn::sim
