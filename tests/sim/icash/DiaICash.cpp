// The ICash printer in the whole-day run: one command set. It keeps no record
// of a reduction; the day's figures are read around it. Its items name the
// rate by the printer's code ("T18,00%").
#include "sim/DiaInteiro.h"
#include "sim/icash/SimICash.h"

namespace vorn::sim {

namespace {

ConjuntoDia DiaICash() {
  ConjuntoDia c;
  c.Familia = "icash";
  c.Modelo = ecfICash;
  // The day begins with its figures at zero (the whole day's figures are the
  // test's); the grand total and the counters are the printer's.
  c.CriaImpressora = [] {
    auto s = std::make_unique<SimICash>();
    s->ComecaDia();
    return std::unique_ptr<SimImpressora>(std::move(s));
  };
  c.Aliquota = "T18,00%";
  c.Pagamento1 = "01";
  c.Pagamento2 = "02";
  return c;
}

}  // namespace

REGISTRA_CONJUNTO_DIA(DiaICash());

}  // namespace vorn::sim
