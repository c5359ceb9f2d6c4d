#pragma once
// The printer vornimpressora serves for a name, shared by the tool and its
// test (which checks every printer the tool serves without starting it).
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/VornECF.h"
#include "sim/DiaInteiro.h"
#include "sim/Familias.h"
#include "sim/Simulacao.h"

namespace vorn::ferramenta {

struct ImpressoraServida {
  TVornECFModelo Modelo = ecfNenhum;
  std::function<std::unique_ptr<sim::SimImpressora>()> Cria;  // empty: the name is unknown
};

// Every name the tool serves: each family, then each whole-day command set
// whose name is not a family's.
inline std::vector<std::string> NomesServidos() {
  std::vector<std::string> nomes;
  std::set<std::string> familias;
  for (const sim::FamiliaSimulada& f : sim::FamiliasSimuladas())
    if (familias.insert(f.Nome).second) nomes.push_back(f.Nome);
  for (const sim::ConjuntoDia& c : sim::ConjuntosDia())
    if (!familias.count(c.Nome())) nomes.push_back(c.Nome());
  return nomes;
}

// A name serves the printer of the whole-day command set of that name, as
// the whole-day table runs it: a printer at the start of a day, its books at
// figures a real printer holds and the RFD writer signs (a family's own
// default, built for its own tests, may hold totals no day file can take).
// A family whose default set has no name of its own serves the set named
// here; any other family name its family's printer.
inline ImpressoraServida ServidaPeloNome(const std::string& nome) {
  static const std::vector<std::pair<std::string, std::string>> conjuntoDaFamilia = {
      {"dataregis", "dataregis 03"},  // the family's default firmware form
      {"sweda", "sweda st"},          // the family's default sub-model
  };
  ImpressoraServida r;
  std::string conjunto = nome;
  for (const auto& [familia, c] : conjuntoDaFamilia)
    if (familia == nome) conjunto = c;
  if (const sim::ConjuntoDia* c = sim::ConjuntoDiaDeNome(conjunto)) {
    r.Modelo = c->Modelo;
    r.Cria = c->CriaImpressora;
    return r;
  }
  for (const sim::FamiliaSimulada& f : sim::FamiliasSimuladas())
    if (f.Nome == nome) {
      r.Modelo = f.Modelo;
      r.Cria = f.CriaImpressora;
      return r;
    }
  return r;
}

}  // namespace vorn::ferramenta
