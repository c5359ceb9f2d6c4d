#pragma once
// The field checks every driver puts a value through before it goes into a
// fixed-width or positional slot of a command. A printer reads such a frame
// by position: a code one character too long, a NUL inside a text or a
// quantity that rounds to nothing shifts or spoils every field after it, and
// the printer books a different sale without complaint. So a value that does
// not fit is refused with EVornECFCMDInvalido naming the field and the value,
// before anything is sent; it is never cut to another number.
//
// Messages read "Valor inválido para o campo <campo>: <valor> (<what fits>)".
#include <cstdint>
#include <string>

#include "platform/DataHora.h"

namespace vorn {

// ---- numbers ----

// The largest number of `digitos` decimal digits (digitos 1..18).
int64_t MaiorCampo(int digitos);

// valor × 10^casas rounded to a whole number, halves to the even neighbour,
// taken from the decimal the caller wrote (the shortest text that reads back
// as the same double), not from the binary product: 1.015 × 100 gives 102 (a
// tie, to the even neighbour), where the double product 101.49999999999999
// would give 101, and 0.1 + 0.2 at three decimals gives 300. False when the
// value is not finite or the result would not fit in 18 digits.
bool EscalaDecimal(double valor, int casas, int64_t& resultado);

// The item total in cents a printer computes from the fields it received: a
// quantity of `qtd` with `casasQtd` decimals times a unit price of `preco`
// with `casasPreco` decimals, rounded (halves to the even neighbour, as money
// sent to a printer is rounded everywhere in the system) or truncated to cents.
// Exact: the product is taken in integers, so a driver that must send or
// expect the total agrees with the printer to the cent.
int64_t TotalItemCentavos(int64_t qtd, int casasQtd, int64_t preco, int casasPreco, bool arredonda);
// The same product with `casasTotal` decimals (a printer that takes the item
// total in thousandths).
int64_t ProdutoDecimal(int64_t qtd, int casasQtd, int64_t preco, int casasPreco, int casasTotal, bool arredonda);

// A scaled whole number (`valor` with `casas` decimals) as decimal text: the
// given decimal separator, `milhar` between thousands when not NUL, and, with
// `semZerosFinais`, no trailing zero decimals (nor a separator left alone).
// 123450 with 3 decimals: "123,450", or "123,45" without trailing zeros.
std::string TextoDecimal(int64_t valor, int casas, char decimal, char milhar = '\0', bool semZerosFinais = false);

// Round(valor × escala), halves to the even neighbour, as a zero-filled field
// (a power-of-ten scale through EscalaDecimal, so the value rounds as written)
// of `digitos` digits. NaN, infinities, negative values and values with more
// digits are refused.
std::string CampoNumerico(double valor, double escala, int digitos, const std::string& campo);

// Whole cents of a money value in `digitos` digits.
std::string CampoCentavos(double valor, int digitos, const std::string& campo);

// An integer in `digitos` digits, 0 up to the largest that fits.
std::string CampoInteiro(int64_t valor, int digitos, const std::string& campo);

// A quantity with `casas` decimals in `digitos` digits: as CampoNumerico, and
// a quantity that is zero at the printer's precision is refused too (a sale of
// nothing is not what the caller asked for).
std::string CampoQuantidade(double qtd, int casas, int digitos, const std::string& campo);

// The same checks without formatting, for drivers that lay the number out
// themselves: the scaled, rounded value.
int64_t ValorCampo(double valor, double escala, int digitos, const std::string& campo);

// ---- codes ----

enum class TipoCodigo {
  Digitos,       // 0-9 only
  Alfanumerico,  // 0-9, A-Z, a-z
  Imprimivel,    // any byte from 32 to 126 and the Windows-1252 letters (no control byte)
};

// A code (rate, payment method, unit, report, COO...) of `larguraMin` to
// `larguraMax` characters of the given kind, returned unchanged.
const std::string& CampoCodigo(const std::string& valor, int larguraMin, int larguraMax, TipoCodigo tipo,
                               const std::string& campo);

// A code of 1 to `largura` digits, zero-filled to `largura` ("1" -> "01").
std::string CodigoNumerico(const std::string& valor, int largura, const std::string& campo);

// ---- dates ----

// A real date (not NaN or infinite) whose year lies in anoMin..anoMax, as a
// field that holds two-digit years (ddmmyy) or four must; returned unchanged.
TDateTime CampoData(TDateTime data, const std::string& campo, int anoMin = 1900, int anoMax = 2099);

// ---- text ----

// A text for a positional or framed slot: every control byte (0-31, 127)
// becomes a blank, so no byte can end, split or shift a field; everything
// else (accented letters included) goes as it is.
std::string TextoCampo(const std::string& texto);

// The refusal itself, for checks of a driver's own.
[[noreturn]] void RecusaCampo(const std::string& campo, const std::string& valor, const std::string& aceita);

}  // namespace vorn
