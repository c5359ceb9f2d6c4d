// The Daruma command sets a whole day runs on: the journal (MFD) set and the
// FS345 set on firmware 345 and above. Each books the day differently.
#include "sim/DiaInteiro.h"
#include "sim/daruma/SimDaruma.h"

namespace vorn::sim {

namespace {

ConjuntoDia DiaDaruma(const std::string& variante, std::function<void(SimDaruma&)> configura,
                      const std::string& aliquota, const std::string& pagamento1, const std::string& pagamento2) {
  ConjuntoDia c;
  c.Familia = "daruma";
  c.Variante = variante;
  c.Modelo = ecfDaruma;
  c.CriaImpressora = [configura] {
    auto s = std::make_unique<SimDaruma>();
    configura(*s);
    // Printing takes no time on the bench. The day begins with its figures
    // at zero (the whole day's figures are the test's); the grand total and
    // the counters are the printer's.
    s->MsPorImpressao = 0;
    // Counters and a grand total with non-zero digits at both ends, so that
    // a figure read one place off shows.
    s->CCF += 7;
    s->GNF += 3;
    s->CRZ += 1;
    s->GrandeTotalCent += 4321;
    s->ComecaDia();
    return std::unique_ptr<SimImpressora>(std::move(s));
  };
  c.Aliquota = aliquota;
  c.Pagamento1 = pagamento1;
  c.Pagamento2 = pagamento2;
  return c;
}

}  // namespace

// The journal set: rates and payment methods by two-digit slot.
REGISTRA_CONJUNTO_DIA(DiaDaruma("", [](SimDaruma& s) { s.ConfiguraMFD(); }, "01", "01", "02"));
// FS345 set: rates named "T" and the rate's letter, payment methods and
// non-fiscal types by letter.
namespace {
ConjuntoDia ComTipoNaoFiscal(ConjuntoDia c, const std::string& tipo) {
  c.TipoNaoFiscal = tipo;
  return c;
}
}  // namespace
REGISTRA_CONJUNTO_DIA(ComTipoNaoFiscal(DiaDaruma("fs345", [](SimDaruma& s) { s.ConfiguraFS345(); }, "TA", "A", "B"), "B"));
// The FS-315 (FS345 set below firmware 345) and the FS2000 set book the day
// as the others do (the simulator keeps their books), but the printer cannot
// tell its movement day (the FS-315 answers 0, the FS2000 today) nor the
// day's figures (the FS2000 gives no rate totals, discounts or
// cancellations, the FS-315 none of these): the RFD writer refuses them at
// activation, saying why, and the day runs without it.
namespace {
ConjuntoDia DiaDarumaSemRFD(ConjuntoDia c, const std::string& porque) {
  c.SemRFD = porque;
  return c;
}
}  // namespace
REGISTRA_CONJUNTO_DIA(ComTipoNaoFiscal(
    DiaDarumaSemRFD(DiaDaruma("fs315", [](SimDaruma& s) { s.ConfiguraFS345(":10033"); }, "TA", "A", "B"),
                    "o ECF não informa a data do movimento nem os totais do dia"),
    "B"));
REGISTRA_CONJUNTO_DIA(ComTipoNaoFiscal(
    DiaDarumaSemRFD(DiaDaruma("fs2000", [](SimDaruma& s) { s.ConfiguraFS2000(); }, "TA", "01", "02"),
                    "o ECF dá a data de hoje como data do movimento e não informa os totais do dia"),
    "A"));

}  // namespace vorn::sim
