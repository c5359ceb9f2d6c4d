#pragma once
// Small pieces every part of the Bematech driver builds its commands and reads
// its replies with.
#include <cstdint>
#include <string>

#include "drivers/comum/Controle.h"
#include "platform/Texto.h"

namespace vorn::bematech {

using ctl::ESC;

// The command that reads information variable n: "#" and the byte n.
inline std::string ComandoInfo(int n) { return std::string{'#', static_cast<char>(static_cast<uint8_t>(n))}; }

// The 1-based byte of a reply, 0 past its end.
inline uint8_t Byte(const std::string& s, int64_t indice) { return static_cast<uint8_t>(CharEm(s, indice)); }

}  // namespace vorn::bematech
