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
  // The day begins with its figures at zero (the whole day's figures are the
  // test's); the grand total and the counters are the printer's.
  c.CriaImpressora = [] {
    auto s = std::make_unique<SimYanco>();
    s->ComecaDia();
    return std::unique_ptr<SimImpressora>(std::move(s));
  };
  c.Aliquota = "01";
  c.Pagamento1 = "01";
  c.Pagamento2 = "02";
  return c;
}

}  // namespace

REGISTRA_CONJUNTO_DIA(DiaYanco());

}  // namespace vorn::sim
