// The line shapes of the emulated printer's documents (see the header).
#include "drivers/naofiscal/VornECFNaoFiscalLayout.h"

#include <cmath>
#include <vector>

#include "core/VornUtil.h"

namespace vorn::naofiscal {

std::string Contador(int64_t valor, int digitos) {
  const std::string texto = IntToStr(valor);
  if (static_cast<int>(texto.size()) >= digitos) return texto;
  // The sign counts toward the width and the zeros go after it: Contador(-5, 4) gives "-005". A
  // longer number is returned whole: Contador(1234567, 6) gives "1234567".
  if (valor < 0) return "-" + std::string(static_cast<size_t>(digitos - static_cast<int>(texto.size())), '0') + texto.substr(1);
  return std::string(static_cast<size_t>(digitos - static_cast<int>(texto.size())), '0') + texto;
}

int LarguraExpandido(int colunas, const std::string& comandoExpandido) {
  if (comandoExpandido.empty()) return colunas;
  // Half the columns, with ties to even: 48 gives 24, and 41 gives 20.5, which rounds to 20.
  // Without an expanded command the full width is kept.
  return static_cast<int>(RoundTiesEven(colunas / 2.0));
}

std::string LinhaExpandida(const std::string& texto, const std::string& comandoExpandido,
                           const std::string& comandoFim) {
  return comandoExpandido + texto + comandoFim;
}

std::string TituloTracejado(const std::string& titulo, int colunas) {
  return CompletaCentro(titulo, colunas, '-');
}

std::string PreencheMascara(const std::string& mascara, const std::string& linha, char letra,
                            const std::string& valor, bool direita) {
  std::vector<size_t> posicoes;
  // Only positions inside both the mask and the line count.
  for (size_t i = 0; i < mascara.size() && i < linha.size(); ++i)
    if (mascara[i] == letra) posicoes.push_back(i);
  if (posicoes.empty()) return linha;
  std::string v = valor;
  // A value too long keeps its rightmost characters when right-aligned and its leftmost otherwise:
  // three slots and "12345" right-aligned give "345".
  if (v.size() > posicoes.size()) v = direita ? v.substr(v.size() - posicoes.size()) : v.substr(0, posicoes.size());
  std::string r = linha;
  for (size_t p : posicoes) r[p] = ' ';
  // A shorter right-aligned value fills the last slots and leaves the first ones blank.
  const size_t inicio = direita ? posicoes.size() - v.size() : 0;
  for (size_t k = 0; k < v.size(); ++k) r[posicoes[inicio + k]] = v[k];
  return r;
}

TLinhas Pedacos(const std::string& texto, int colunas) {
  TLinhas r;
  if (texto.empty()) return r;
  if (colunas <= 0) {
    r.push_back(texto);
    return r;
  }
  // Slices are fixed-width with no word breaks, and the last one may be shorter.
  for (size_t pos = 0; pos < texto.size(); pos += static_cast<size_t>(colunas))
    r.push_back(texto.substr(pos, static_cast<size_t>(colunas)));
  return r;
}

std::string TextoQuantidade(double qtd) {
  // Whole quantities print with no decimals, others with three.
  return qtd == std::trunc(qtd) ? FormatFloat("#######0", qtd) : FormatFloat("###0.000", qtd);
}

std::string TextoPreco(double valor) {
  return valor == RoundTo2(valor) ? FormatFloat("#####0.00", valor) : FormatFloat("####0.000", valor);
}

}  // namespace vorn::naofiscal
