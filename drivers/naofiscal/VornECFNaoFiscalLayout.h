#pragma once
// The line shapes of the emulated printer's documents, as pure functions: the
// item line from its template, the expanded lines, the counters and the
// number texts. Tested without a printer or a state file.
#include <cstdint>
#include <string>

#include "platform/Texto.h"

namespace vorn::naofiscal {

// A counter zero-filled to at least `digitos`; a longer number is printed
// whole, never cut to its first digits (COO 12345 in four is "12345").
std::string Contador(int64_t valor, int digitos);

// The width of an expanded line: half the columns (halves to even) when the
// printer has an expanding command, else the full width.
int LarguraExpandido(int colunas, const std::string& comandoExpandido);
// The expanding command + the text + the command that ends the expansion.
std::string LinhaExpandida(const std::string& texto, const std::string& comandoExpandido,
                           const std::string& comandoFim);
// A title centred in `colunas` with "-" as the fill.
std::string TituloTracejado(const std::string& titulo, int colunas);

// Fills, in `linha` (the template as filled so far), the positions that hold
// `letra` in the template `mascara` with `valor`: from the first position
// (left-aligned) or ending at the last (right-aligned). A shorter value leaves
// blanks; a longer one loses its end (left) or its beginning (right). Other
// positions keep their character. The positions come from the template, so a
// value holding a later letter ("CAFE" holds the rate's A) is never filled over.
std::string PreencheMascara(const std::string& mascara, const std::string& linha, char letra,
                            const std::string& valor, bool direita);
// The text cut into pieces of `colunas` characters (an empty text gives none).
TLinhas Pedacos(const std::string& texto, int colunas);

// The quantity text: "#######0" for a whole quantity, else "###0.000".
std::string TextoQuantidade(double qtd);
// The unit-price text: "#####0.00" with at most two decimals, else "####0.000".
std::string TextoPreco(double valor);

}  // namespace vorn::naofiscal
