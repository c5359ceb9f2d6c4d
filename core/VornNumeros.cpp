#include "core/VornNumeros.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vorn {

int64_t MaiorCampo(int digitos) {
  int64_t m = 1;
  for (int i = 0; i < digitos && i < 18; ++i) m *= 10;
  return m - 1;
}

bool EscalaDecimal(double valor, int casas, int64_t& resultado) {
  if (!std::isfinite(valor) || casas < 0 || casas > 18) return false;
  // The shortest digits that read back as this double, and their exponent:
  // valor = 0.d1d2d3... × 10^(expoente + 1).
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(valor), std::chars_format::scientific);
  if (r.ec != std::errc()) return false;
  const std::string texto(buf, r.ptr);
  const size_t e = texto.find('e');
  if (e == std::string::npos) return false;
  std::string digitos;
  for (size_t i = 0; i < e; ++i)
    if (texto[i] >= '0' && texto[i] <= '9') digitos += texto[i];
  const int expoente = std::stoi(texto.substr(e + 1));
  // Digits before the point once scaled by 10^casas.
  const int inteiros = expoente + 1 + casas;
  if (inteiros > 18) return false;
  int64_t n = 0;
  for (int i = 0; i < inteiros; ++i)
    n = n * 10 + (i < static_cast<int>(digitos.size()) ? digitos[static_cast<size_t>(i)] - '0' : 0);
  // The first dropped digit and whether anything follows it decide the
  // rounding; a tie goes to the even neighbour.
  const int primeiro = inteiros >= 0 && inteiros < static_cast<int>(digitos.size())
                           ? digitos[static_cast<size_t>(inteiros)] - '0'
                           : 0;
  bool resto = false;
  for (int i = std::max(inteiros + 1, 0); i < static_cast<int>(digitos.size()); ++i)
    resto = resto || digitos[static_cast<size_t>(i)] != '0';
  if (inteiros < 0) resto = resto || primeiro != 0;  // every digit lies below the first dropped one
  const int decide = inteiros < 0 ? 0 : primeiro;
  if (decide > 5 || (decide == 5 && (resto || n % 2 != 0))) ++n;
  resultado = valor < 0 ? -n : n;
  return true;
}

int64_t ProdutoDecimal(int64_t qtd, int casasQtd, int64_t preco, int casasPreco, int casasTotal, bool arredonda) {
  const __int128 produto = static_cast<__int128>(qtd) * preco;
  const int sobra = casasQtd + casasPreco - casasTotal;
  __int128 fator = 1;
  for (int i = 0; i < (sobra < 0 ? -sobra : sobra); ++i) fator *= 10;
  if (sobra <= 0) return static_cast<int64_t>(produto * fator);
  __int128 q = produto / fator;
  const __int128 r = produto % fator;
  // Money goes to the printer rounded with halves to the even neighbour, as
  // everywhere in the system; a printer that rounds the item total rounds it
  // the same way, so the total sent or expected and the one booked agree.
  if (arredonda && (2 * r > fator || (2 * r == fator && q % 2 != 0))) ++q;
  return static_cast<int64_t>(q);
}

int64_t TotalItemCentavos(int64_t qtd, int casasQtd, int64_t preco, int casasPreco, bool arredonda) {
  return ProdutoDecimal(qtd, casasQtd, preco, casasPreco, 2, arredonda);
}

std::string TextoDecimal(int64_t valor, int casas, char decimal, char milhar, bool semZerosFinais) {
  const bool negativo = valor < 0;
  const uint64_t modulo = negativo ? 0 - static_cast<uint64_t>(valor) : static_cast<uint64_t>(valor);
  std::string digitos = std::to_string(modulo);
  if (static_cast<int>(digitos.size()) <= casas) digitos.insert(0, static_cast<size_t>(casas + 1) - digitos.size(), '0');
  std::string inteiro = digitos.substr(0, digitos.size() - static_cast<size_t>(casas));
  std::string fracao = digitos.substr(digitos.size() - static_cast<size_t>(casas));
  if (semZerosFinais)
    while (!fracao.empty() && fracao.back() == '0') fracao.pop_back();
  if (milhar != '\0')
    for (int i = static_cast<int>(inteiro.size()) - 3; i > 0; i -= 3) inteiro.insert(static_cast<size_t>(i), 1, milhar);
  std::string r = (negativo ? "-" : "") + inteiro;
  if (!fracao.empty()) r += decimal + fracao;
  return r;
}

}  // namespace vorn
