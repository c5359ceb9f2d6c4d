#pragma once
// The counters a simulated printer keeps in a fixed number of digits.

namespace vorn::sim {

// The number after `n` on a counter the printer keeps in `digitos` digits:
// after the last one (9999 on four), 0.
inline int ContadorSeguinte(int n, int digitos) {
  int volta = 1;
  for (int i = 0; i < digitos; ++i) volta *= 10;
  return (n + 1) % volta;
}

// The counter moved on by one, in place.
inline void AvancaContador(int& contador, int digitos) { contador = ContadorSeguinte(contador, digitos); }

}  // namespace vorn::sim
