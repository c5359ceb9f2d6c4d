// The Epson family in the shared harnesses: a thermal printer with its tables
// programmed. Its rates are named by index ("T01") and its payment methods by
// their position without a leading zero ("1"), so it runs a receipt of its own.
#include "sim/Familias.h"
#include "sim/epson/SimEpson.h"

namespace vorn::sim {

namespace {

void ReciboEpson(TVornECF& ecf) {
  ecf.AbreCupom();
  ecf.VendeItem("7891000100103", "ARROZ TIPO 1 5KG", "T01", 2, 21.90);
  ecf.VendeItem("7891000200200", "FEIJAO CARIOCA 1KG", "T01", 1, 8.49, 0.50, "KG", "$", "D");
  ecf.SubtotalizaCupom();
  ecf.EfetuaPagamento("1", 100.00);
  ecf.FechaCupom("OBRIGADO PELA PREFERENCIA");
}

}  // namespace

REGISTRA_FAMILIA_SIMULADA({"epson", ecfEpson, [] { return std::make_unique<SimEpson>(); }, {}, ReciboEpson, {}});

}  // namespace vorn::sim
