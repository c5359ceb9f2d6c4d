#pragma once
// Field helpers the simulators of sum-checked text protocols share (Yanco and
// ICash): the simulators build their frames on their own, not with the
// drivers' builders, so that a fault in a driver's sum or layout shows.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "drivers/comum/Controle.h"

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

// Takes the next whole frame, STX ... ETX and its two sum bytes, from the
// front of `entrada` (which begins with STX) into `quadro`. What lies between
// is text, so an STX before the ETX starts a new frame and the broken one is
// dropped (after the ETX an STX may be a sum byte). False while the frame is
// still incomplete.
inline bool TiraQuadroSomado(std::string& entrada, std::string& quadro) {
  for (;;) {
    const size_t etx = entrada.find(ctl::ETX);
    const size_t outroStx = entrada.find(ctl::STX, 1);
    if (outroStx != std::string::npos && (etx == std::string::npos || outroStx < etx)) {
      entrada.erase(0, outroStx);
      continue;
    }
    if (etx == std::string::npos || entrada.size() < etx + 3) return false;
    quadro = entrada.substr(0, etx + 3);
    entrada.erase(0, etx + 3);
    return true;
  }
}

// The handshake byte a simulator of these protocols answers a whole frame
// with: NAK for a bad sum, NAK for the next `nakProximos` good frames, then
// `handshakeDe` for the next `falhasHandshake` frames, otherwise `aceita`.
inline char RespostaHandshake(bool somaOk, int& nakProximos, int handshakeDe, int& falhasHandshake, char aceita) {
  if (!somaOk) return ctl::NAK;
  if (nakProximos > 0) {
    --nakProximos;
    return ctl::NAK;
  }
  if (handshakeDe != 0 && falhasHandshake > 0) {
    --falhasHandshake;
    return static_cast<char>(handshakeDe);
  }
  return aceita;
}

}  // namespace vorn::sim
