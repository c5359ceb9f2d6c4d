#pragma once
// Exact decimal arithmetic for items and money: a value scaled to whole
// units as the caller wrote it, the item total a printer computes from the
// fields it received, and scaled numbers as text. The component works out the
// item it sent with it, the RFD writer books the same item with it, and the
// drivers' field checks scale with it, so all three agree to the cent.
#include <cstdint>
#include <string>

namespace vorn {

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

}  // namespace vorn
