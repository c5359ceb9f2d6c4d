/*
 * Keeps a process-wide list of item command sets, which the REGISTRA_CONJUNTO_ITENS macro fills
 * during static initialisation, and hands out a copy of it sorted by model. Also holds the money
 * helpers that simulators call to turn a decoded quantity and price into an item total in cents,
 * and to read decimal fields.
 */
#include "sim/ItensVendidos.h"

#include <algorithm>

namespace vorn::sim {

namespace {

std::vector<ConjuntoItens>& Lista() {
  // A function-local static is built on first use, so registrations from other files' static
  // initialisers find the list ready whatever their order.
  static std::vector<ConjuntoItens> lista;
  return lista;
}

}  // namespace

bool RegistraConjuntoItens(ConjuntoItens conjunto) {
  Lista().push_back(std::move(conjunto));
  // The result only gives the macro a value to bind to its static bool.
  return true;
}

std::vector<ConjuntoItens> ConjuntosItens() {
  std::vector<ConjuntoItens> r = Lista();
  // A stable sort keeps sets of the same model in the order they registered.
  std::stable_sort(r.begin(), r.end(), [](const ConjuntoItens& a, const ConjuntoItens& b) { return a.Modelo < b.Modelo; });
  return r;
}

int64_t CentavosDoItem(const ItemRegistrado& item, bool arredonda) {
  // Example: Qtd 15 with 1 decimal (1.5) and Preco 333 with 2 decimals (3.33) give 4995 with 3
  // decimals. The divisor is 10, so q is 499 and resto is 5. That is an exact half with an odd q,
  // so rounding makes it 500 cents.
  __int128 produto = static_cast<__int128>(item.Qtd) * item.Preco;
  int casas = item.CasasQtd + item.CasasPreco;
  // Fewer than 2 decimals are scaled up to cents. For example, 2 x 3 with no decimals becomes 600
  // and the divisor stays 1.
  for (; casas < 2; ++casas) produto *= 10;
  __int128 divisor = 1;
  for (int k = 2; k < casas; ++k) divisor *= 10;
  __int128 q = produto / divisor;
  // Halves to the even neighbour, as money sent to a printer is rounded.
  const __int128 resto = produto % divisor;
  if (arredonda && (2 * resto > divisor || (2 * resto == divisor && q % 2 != 0))) ++q;
  return static_cast<int64_t>(q);
}

int64_t DivideArredondando(int64_t n, int64_t d) {
  int64_t q = n / d;
  const int64_t r = n % d;
  // Example: 7/2 gives q 3 and r 1, an exact half on an odd q, so the result is 4. 5/2 stays at 2.
  if (2 * r > d || (2 * r == d && q % 2 != 0)) ++q;
  return q;
}

bool LeDecimal(const std::string& campo, int casasSemVirgula, int64_t& valor, int& casas) {
  valor = 0;
  casas = casasSemVirgula;
  bool virgula = false;
  int depois = 0;
  for (char c : campo) {
    // A second comma is not accepted here, so it falls to the else branch and fails.
    if (c == ',' && !virgula) {
      virgula = true;
    } else if (c >= '0' && c <= '9') {
      valor = valor * 10 + (c - '0');
      if (virgula) ++depois;
    } else {
      return false;
    }
  }
  // "12,34" gives 1234 with 2 decimals. "12," gives 12 with 0 decimals. With no comma the caller's
  // casasSemVirgula applies.
  if (virgula) casas = depois;
  return !campo.empty();
}

}  // namespace vorn::sim
