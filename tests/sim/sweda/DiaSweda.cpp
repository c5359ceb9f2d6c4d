// The classic Sweda sub-models for the whole-day run: each books the sale
// the same way but takes its discounts, its surcharge and its subtotal in a
// form of its own (A: "03        R$" without flag and no "10" after it; B
// 1.0 rounds the item total it is sent, 1.1 truncates it; C the "R$" form
// with a flag; D "030000" with a flag and its own close; ST the journal
// printer).
#include "sim/DiaInteiro.h"
#include "sim/sweda/SimSweda.h"

namespace vorn::sim {

namespace {

ConjuntoDia DiaSweda(const std::string& variante, char letra, const std::string& versao) {
  ConjuntoDia c;
  c.Familia = "sweda";
  c.Variante = variante;
  c.Modelo = ecfSweda;
  c.CriaImpressora = [letra, versao] {
    auto s = std::make_unique<SimSweda>();
    s->Configura(letra, versao);
    return std::unique_ptr<SimImpressora>(std::move(s));
  };
  c.Aliquota = "T01";
  c.Pagamento1 = "01";
  c.Pagamento2 = "02";
  return c;
}

}  // namespace

REGISTRA_CONJUNTO_DIA(DiaSweda("a", 'A', "0.3"));
REGISTRA_CONJUNTO_DIA(DiaSweda("b 1.0", 'C', "1.0"));
REGISTRA_CONJUNTO_DIA(DiaSweda("b 1.1", 'C', "1.1"));
REGISTRA_CONJUNTO_DIA(DiaSweda("c", 'C', "1.2"));
REGISTRA_CONJUNTO_DIA(DiaSweda("d", 'F', "1.2"));
REGISTRA_CONJUNTO_DIA(DiaSweda("st", 'H', "1.2"));

}  // namespace vorn::sim
