// The Yanco printer in the whole-day run: one command set. It keeps no
// record of a reduction; the day's figures are read around it.
#include "sim/DiaInteiro.h"
#include "sim/yanco/SimYanco.h"

namespace vorn::sim {

namespace {

ConjuntoDia DiaYanco() {
  ConjuntoDia c;
  c.Familia = "yanco";
  c.Modelo = ecfYanco;
  c.CriaImpressora = [] { return std::unique_ptr<SimImpressora>(std::make_unique<SimYanco>()); };
  c.Aliquota = "01";
  c.Pagamento1 = "01";
  c.Pagamento2 = "02";
  return c;
}

}  // namespace

REGISTRA_CONJUNTO_DIA(DiaYanco());

}  // namespace vorn::sim
