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
//
// The exact item arithmetic these checks scale with lives in
// core/VornNumeros.h, where the component and the RFD writer reach it too.
#include <cstdint>
#include <string>

#include "core/VornNumeros.h"
#include "platform/DataHora.h"

namespace vorn {

// ---- numbers ----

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

// A whole number read from a reply's field for a figure that settles or is
// signed: digits only (blanks around them allowed). A field the line spoiled
// raises EVornECFSemResposta naming the figure, never reads as another number.
int64_t DigitosDaResposta(const std::string& campo, const std::string& nome, const std::string& modelo);

// The number `passo` numbers on from `n` (back, when negative) on a counter
// the printer keeps in `digitos` digits: it goes round after its last number
// (9999, then 0000) and, going back, before 0. `n` must fit the width.
int64_t ContadorAdiante(int64_t n, int64_t passo, int digitos);

// An identity text read from a reply (serial number, CNPJ, IE, version):
// letters, digits, blanks and the punctuation such numbers are written with
// (". / -") only. Any other byte is one the line spoiled (the printer never
// sends it there): EVornECFSemResposta naming the field, never the text with
// it, which would name another printer or another owner. Returned unchanged.
std::string IdentidadeDaResposta(const std::string& campo, const std::string& nome, const std::string& modelo);

// The refusal itself, for checks of a driver's own.
[[noreturn]] void RecusaCampo(const std::string& campo, const std::string& valor, const std::string& aceita);

}  // namespace vorn
