#pragma once
// Frames closed by a 16-bit byte sum, high byte first: STX, the body, ETX and
// the sum of every byte from STX to ETX modulo 65536. Used by the Yanco
// family (whose body starts with a four-digit sequence) and the ICash family
// (whose body is the command alone); the ICash host checks the printer's
// replies with the same sum.
#include <string>

namespace vorn {

// STX + corpo + ETX + sum high byte + sum low byte.
std::string QuadroSoma16(const std::string& corpo);

// The two check bytes of a text (sum of its bytes modulo 65536, high first).
std::string Soma16(const std::string& texto);

}  // namespace vorn
