// The FiscNET family in the shared harnesses: a printer with its tables
// loaded (rates 0 to 2, payment methods -2, 0 and 1, three non-fiscal types),
// the day open and no document pending.
#include "sim/Familias.h"
#include "sim/fiscnet/SimFiscNET.h"

namespace vorn::sim {

namespace {

// The short receipt on the printer's own codes: FiscNET numbers its rates and
// payment methods without leading zeros, and the component finds a payment
// method by that exact code.
void ReciboFiscNET(TVornECF& ecf) {
  ecf.AbreCupom();
  ecf.VendeItem("7891000100103", "ARROZ TIPO 1 5KG", "1", 2, 21.90);
  ecf.VendeItem("7891000200200", "FEIJAO CARIOCA 1KG", "1", 1, 8.49, 0.50, "KG", "$", "D");
  ecf.SubtotalizaCupom();
  ecf.EfetuaPagamento("1", 100.00);
  ecf.FechaCupom("OBRIGADO PELA PREFERENCIA");
}

}  // namespace

REGISTRA_FAMILIA_SIMULADA(
    {"fiscnet", ecfFiscNET, [] { return std::make_unique<SimFiscNET>(); }, {}, ReciboFiscNET, {}});

}  // namespace vorn::sim
