// The Bematech command sets a whole day runs on: the new protocol (thermal
// printer with electronic journal) and the old generation (items in the 0x09
// / "8" forms, whole quantities in 4 digits). Both book alike; the commands
// that reach the books differ.
#include "sim/DiaInteiro.h"
#include "sim/bematech/SimBematech.h"
#include "sim/bematech/SimBematechDocumentos.h"
#include "sim/bematech/SimBematechTabelas.h"

namespace vorn::sim {

namespace {

struct BematechDia : SimBematech {
  explicit BematechDia(bool nova) {
    ConfiguraGeracao(nova);
    Arredonda = 1;
    // The day starts from distinct non-zero books, so that a figure read from
    // the wrong counter or a shifted field shows.
    tabelas.ComecaDiaApos(27, 4321, 9876543);
    docs.CCF = 1357;
    docs.GNF = 246;
    docs.GRG = 13;
    docs.CDC = 7;
    tabelas.CRO = 3;
    tabelas.UltimaReducao.Data = "131226";
    docs.AtualizaFlags();
  }
  SimBematechDocumentos docs{*this};
  SimBematechTabelas tabelas{*this, docs};
};

ConjuntoDia Conjunto(bool nova) {
  ConjuntoDia c;
  c.Familia = "bematech";
  c.Variante = nova ? "" : "antiga";
  c.Modelo = ecfBematech;
  c.CriaImpressora = [nova] { return std::unique_ptr<SimImpressora>(std::make_unique<BematechDia>(nova)); };
  return c;
}

}  // namespace

REGISTRA_CONJUNTO_DIA(Conjunto(true));
REGISTRA_CONJUNTO_DIA(Conjunto(false));

}  // namespace vorn::sim
