/*
 * Builds the STX…ETX frame and appends Soma16's two check bytes.
 */
#include "drivers/comum/QuadroSoma16.h"

#include <cstdint>

#include "drivers/comum/Controle.h"

namespace vorn {

std::string Soma16(const std::string& texto) {
  uint32_t soma = 0;
  for (unsigned char c : texto) soma += c;
  // For example, STX, "A" and ETX sum to 0x46, giving check bytes 0x00 and 0x46.
  soma &= 0xFFFF;
  return std::string{static_cast<char>((soma >> 8) & 0xFF), static_cast<char>(soma & 0xFF)};
}

std::string QuadroSoma16(const std::string& corpo) {
  std::string quadro;
  quadro.reserve(corpo.size() + 4);
  quadro += ctl::STX;
  quadro += corpo;
  quadro += ctl::ETX;
  return quadro + Soma16(quadro);
}

}  // namespace vorn
