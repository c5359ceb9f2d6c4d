#pragma once
// Field helpers the simulators of sum-checked text protocols share (Yanco and
// ICash): the simulators build their frames on their own, not with the
// drivers' builders, so that a fault in a driver's sum or layout shows.
#include <cstdint>
#include <cstdlib>
#include <string>

namespace vorn::sim {

// |v| in `largura` digits, zeros on the left.
inline std::string Z(int64_t v, int largura) {
  std::string s = std::to_string(v < 0 ? -v : v);
  if (static_cast<int>(s.size()) < largura) s.insert(0, static_cast<size_t>(largura) - s.size(), '0');
  return s;
}

// The 16-bit sum of the bytes, high byte first.
inline std::string Soma(const std::string& bytes) {
  unsigned s = 0;
  for (unsigned char c : bytes) s += c;
  return std::string{static_cast<char>((s >> 8) & 0xFF), static_cast<char>(s & 0xFF)};
}

inline int64_t Num(const std::string& s) { return std::atoll(s.c_str()); }

// The text cut or padded with blanks to n bytes.
inline std::string Direita(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

}  // namespace vorn::sim
