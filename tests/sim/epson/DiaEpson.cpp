// The Epson printer for the whole-day run: its first rate (T01, 18 %), cash
// (1) and the card (2), the day's books started at figures of their own; at
// its default two decimals in the price field and set to three.
#include "sim/DiaInteiro.h"
#include "sim/epson/SimEpson.h"

namespace vorn::sim {

namespace {

ConjuntoDia DiaEpson(const std::string& variante, const std::string& decimaisPreco) {
  ConjuntoDia c;
  c.Familia = "epson";
  c.Variante = variante;
  c.Modelo = ecfEpson;
  c.CriaImpressora = [decimaisPreco] {
    auto s = std::make_unique<SimEpson>();
    s->OcupadosAntes = 0;
    s->DecimaisPreco = decimaisPreco;
    s->DiaComMovimento();
    return std::unique_ptr<SimImpressora>(std::move(s));
  };
  c.Aliquota = "T01";
  c.Pagamento1 = "1";
  c.Pagamento2 = "2";
  return c;
}

}  // namespace

REGISTRA_CONJUNTO_DIA(DiaEpson("", "2"));
REGISTRA_CONJUNTO_DIA(DiaEpson("preco3", "3"));

}  // namespace vorn::sim
