// The Daruma command sets an item is sold on: the journal (MFD) set, the
// FS345 set on firmware 345 and above and on older firmware, and the FS2000
// set.
#include "sim/ItensVendidos.h"
#include "sim/daruma/SimDaruma.h"

namespace vorn::sim {

namespace {

std::optional<ItemRegistrado> Ultimo(SimImpressora& s) {
  auto& d = static_cast<SimDaruma&>(s);
  if (d.ItensVendidos.empty()) return std::nullopt;
  return d.ItensVendidos.back();
}

// The journal and FS2000 sets truncate the item total (the driver answers
// Arredonda false there); the FS345 set follows its rounding setting, here on.
ConjuntoItens Conjunto(const std::string& nome, std::function<void(SimDaruma&)> configura, const std::string& aliquota,
                       bool arredonda, bool soInteiras = false) {
  ConjuntoItens c;
  c.Nome = "daruma " + nome;
  c.Modelo = ecfDaruma;
  c.CriaImpressora = [configura] {
    auto s = std::make_unique<SimDaruma>();
    configura(*s);
    s->Arredonda = true;
    return std::unique_ptr<SimImpressora>(std::move(s));
  };
  c.Aliquota = aliquota;
  c.Arredonda = arredonda;
  c.SoQuantidadesInteiras = soInteiras;
  c.UltimoItem = Ultimo;
  return c;
}

}  // namespace

REGISTRA_CONJUNTO_ITENS(Conjunto("MFD", [](SimDaruma& s) { s.ConfiguraMFD(); }, "01", false));
REGISTRA_CONJUNTO_ITENS(Conjunto("FS345 firmware 345", [](SimDaruma& s) { s.ConfiguraFS345(); }, "TA", true));
// The form 0xD7: a two-decimal price field and whole quantities only.
REGISTRA_CONJUNTO_ITENS(Conjunto("FS345 firmware anterior a 345", [](SimDaruma& s) { s.ConfiguraFS345(":10033"); },
                                 "TA", true, true));
REGISTRA_CONJUNTO_ITENS(Conjunto("FS2000", [](SimDaruma& s) { s.ConfiguraFS2000(); }, "TA", false));

}  // namespace vorn::sim
