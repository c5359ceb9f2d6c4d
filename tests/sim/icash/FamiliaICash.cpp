// The ICash family in the shared harnesses: a printer with its rates and
// payment methods programmed, in its sales period, no document open. Its
// rates go by their printer code ("T18,00%"), found from the position "T01".
#include "sim/Familias.h"
#include "sim/icash/SimICash.h"

namespace vorn::sim {

namespace {
void ReciboICash(TVornECF& ecf) {
  std::string aliquota = "T01";
  ecf.ECF()->AchaAliquota(aliquota);
  ecf.AbreCupom();
  ecf.VendeItem("7891000100103", "ARROZ TIPO 1 5KG", aliquota, 2, 21.90);
  ecf.VendeItem("7891000200200", "FEIJAO CARIOCA 1KG", aliquota, 1, 8.49, 0.50, "KG", "$", "D");
  ecf.SubtotalizaCupom();
  ecf.EfetuaPagamento("01", 100.00);
  ecf.FechaCupom("OBRIGADO PELA PREFERENCIA");
}
}  // namespace

REGISTRA_FAMILIA_SIMULADA({"icash",
                           ecfICash,
                           [] { return std::make_unique<SimICash>(); },
                           {},
                           ReciboICash,
                           {"10",  // the state command
                                   // the printer works out its replies at once
                            [](SimImpressora& s) { static_cast<SimICash&>(s).AtrasoRespostaMs = 0; },
                            [](SimImpressora& s) { static_cast<SimICash&>(s).SoHandshake = true; },
                            "T18,00%",  // the printer's own rate code
                            "01"}});

}  // namespace vorn::sim
