/*
 * Keeps a registry of simulated families, filled at static initialisation. FamiliasSimuladas
 * returns a copy ordered by model, where a stable sort keeps families of the same model in the
 * order they were registered. FamiliaDoModelo returns the first family registered for a model, or
 * nullptr. ReciboCurto is the receipt used by any family that names none of its own.
 */
#include "sim/Familias.h"

#include <algorithm>

namespace vorn::sim {

namespace {

// Built on first use, so registrations running before main never meet a list that is not yet
// built.
std::vector<FamiliaSimulada>& Lista() {
  static std::vector<FamiliaSimulada> lista;
  return lista;
}

}  // namespace

bool RegistraFamilia(FamiliaSimulada familia) {
  Lista().push_back(std::move(familia));
  return true;
}

std::vector<FamiliaSimulada> FamiliasSimuladas() {
  std::vector<FamiliaSimulada> r = Lista();
  std::stable_sort(r.begin(), r.end(), [](const FamiliaSimulada& a, const FamiliaSimulada& b) { return a.Modelo < b.Modelo; });
  return r;
}

const FamiliaSimulada* FamiliaDoModelo(TVornECFModelo modelo) {
  for (const FamiliaSimulada& f : Lista())
    if (f.Modelo == modelo) return &f;
  return nullptr;
}

void ReciboCurto(TVornECF& ecf) {
  ecf.AbreCupom();
  ecf.VendeItem("7891000100103", "ARROZ TIPO 1 5KG", "01", 2, 21.90);
  ecf.VendeItem("7891000200200", "FEIJAO CARIOCA 1KG", "01", 1, 8.49, 0.50, "KG", "$", "D");
  ecf.SubtotalizaCupom();
  ecf.EfetuaPagamento("01", 100.00);
  ecf.FechaCupom("OBRIGADO PELA PREFERENCIA");
}

}  // namespace vorn::sim
