// The Bematech forms an item is sold in: the new protocol (thermal printers,
// price and quantity in thousandths) and the old generation (whole or
// thousandths quantity, price in cents or thousandths), each with a printer
// that rounds the item total and one that truncates it.
#include "sim/ItensVendidos.h"
#include "sim/bematech/SimBematech.h"
#include "sim/bematech/SimBematechDocumentos.h"
#include "sim/bematech/SimBematechTabelas.h"

namespace vorn::sim {

namespace {

struct BematechItens : SimBematech {
  BematechItens(bool nova, bool arredonda) {
    ConfiguraGeracao(nova);
    Arredonda = arredonda ? 1 : 0;
  }
  SimBematechDocumentos docs{*this};
  SimBematechTabelas tabelas{*this, docs};
};

ConjuntoItens Conjunto(bool nova, bool arredonda) {
  ConjuntoItens c;
  c.Nome = std::string("bematech ") + (nova ? "protocolo novo" : "geração antiga") + (arredonda ? " arredonda" : " trunca");
  c.Modelo = ecfBematech;
  c.CriaImpressora = [nova, arredonda] { return std::unique_ptr<SimImpressora>(std::make_unique<BematechItens>(nova, arredonda)); };
  c.Aliquota = "01";
  c.Arredonda = arredonda;
  c.UltimoItem = [](SimImpressora& s) -> std::optional<ItemRegistrado> {
    const auto& itens = static_cast<BematechItens&>(s).docs.Atual.Itens;
    if (itens.empty()) return std::nullopt;
    const auto& i = itens.back();
    return ItemRegistrado{i.QtdMilesimos, 3, i.PrecoMilesimos, 3, i.Total};
  };
  return c;
}

}  // namespace

REGISTRA_CONJUNTO_ITENS(Conjunto(true, true));
REGISTRA_CONJUNTO_ITENS(Conjunto(true, false));
REGISTRA_CONJUNTO_ITENS(Conjunto(false, true));
REGISTRA_CONJUNTO_ITENS(Conjunto(false, false));

}  // namespace vorn::sim
