// The Daruma command sets a whole day runs on: the journal (MFD) set, the
// FS345 set on firmware 345 and above and below it (the older firmware has
// its own item form and reads no day totals), and the FS2000 set. Each books
// the day differently.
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
    // Printing takes no time on the bench.
    s->MsPorImpressao = 0;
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
// FS345 set: rates named "T" and the rate's letter, payment methods by letter.
REGISTRA_CONJUNTO_DIA(DiaDaruma("fs345", [](SimDaruma& s) { s.ConfiguraFS345(); }, "TA", "A", "B"));
// FS-315 (firmware below 345): whole quantities only; the printer gives no
// movement date and no day totals to read.
REGISTRA_CONJUNTO_DIA(DiaDaruma("fs315", [](SimDaruma& s) { s.ConfiguraFS345(":10033"); }, "TA", "A", "B"));
// FS2000 set: payment methods by two digits; the rate list opens with the
// printer's zero rate, so the day's first rate is "TA".
REGISTRA_CONJUNTO_DIA(DiaDaruma("fs2000", [](SimDaruma& s) { s.ConfiguraFS2000(); }, "TA", "01", "02"));

}  // namespace vorn::sim
