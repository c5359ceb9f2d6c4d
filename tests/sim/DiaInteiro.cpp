/*
 * Keeps a registry of day sets, filled at static initialisation by REGISTRA_CONJUNTO_DIA: callers
 * get copies sorted by model and then by name, or a lookup by name that finds the first registered
 * match.
 */
#include "sim/DiaInteiro.h"

#include <algorithm>

namespace vorn::sim {

namespace {

// A function-local static, so registrations from other files find it built whatever their order of
// initialisation.
std::vector<ConjuntoDia>& Lista() {
  static std::vector<ConjuntoDia> lista;
  return lista;
}

}  // namespace

bool RegistraConjuntoDia(ConjuntoDia conjunto) {
  Lista().push_back(std::move(conjunto));
  return true;
}

std::vector<ConjuntoDia> ConjuntosDia() {
  std::vector<ConjuntoDia> r = Lista();
  std::stable_sort(r.begin(), r.end(), [](const ConjuntoDia& a, const ConjuntoDia& b) {
    return a.Modelo != b.Modelo ? a.Modelo < b.Modelo : a.Nome() < b.Nome();
  });
  return r;
}

const ConjuntoDia* ConjuntoDiaDeNome(const std::string& nome) {
  for (const ConjuntoDia& c : Lista())
    if (c.Nome() == nome) return &c;
  return nullptr;
}

}  // namespace vorn::sim
