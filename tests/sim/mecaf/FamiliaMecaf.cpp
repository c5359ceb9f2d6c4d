// The Mecaf family in the shared harnesses: an older-model printer with its
// tables programmed and paper in. Its rates are indexed "T01".."T15", so the
// short receipt sells on "T01".
#include "sim/Familias.h"
#include "sim/mecaf/SimMecaf.h"

namespace vorn::sim {

namespace {

void ReciboMecaf(TVornECF& ecf) {
  ecf.AbreCupom();
  ecf.VendeItem("7891234567895", "ARROZ TIPO 1", "T01", 2, 5.25, 0, "UN", "%", "D");
  ecf.VendeItem("7891234567896", "FEIJAO", "T01", 1, 7.90, 10, "UN", "%", "D");
  ecf.SubtotalizaCupom(0);
  ecf.EfetuaPagamento("00", ecf.Subtotal());
  ecf.FechaCupom("Obrigado");
}

}  // namespace

REGISTRA_FAMILIA_SIMULADA({"mecaf", ecfMecaf, [] { return std::make_unique<SimMecaf>(); }, {}, ReciboMecaf, {}});

}  // namespace vorn::sim
