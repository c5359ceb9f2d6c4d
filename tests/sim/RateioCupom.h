#pragma once
// How the simulated printers of the text-frame family (Sweda and Quattro)
// book a subtotal discount or surcharge: spread over the rates of the open
// receipt in proportion to what each holds, the rest of the division on the
// last rate, so that the rates of the receipt add up to its net subtotal.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>

namespace vorn::sim {

// `aliquotasCupom`: the receipt's net per rate code, moved by the share of
// each; `lanca(codigo, centavos)` moves the day's total of that rate.
template <class Lanca>
void RateiaNasAliquotas(std::map<std::string, int64_t>& aliquotasCupom, int64_t centavos, Lanca&& lanca) {
  int64_t base = 0;
  for (const auto& [aliq, v] : aliquotasCupom) base += std::max<int64_t>(0, v);
  int64_t resto = centavos;
  std::string ultima;
  for (auto& [aliq, v] : aliquotasCupom) {
    if (v <= 0) continue;
    ultima = aliq;
    const int64_t parte = base > 0 ? centavos * v / base : 0;
    v += parte;
    lanca(aliq, parte);
    resto -= parte;
  }
  if (!ultima.empty() && resto != 0) {
    aliquotasCupom[ultima] += resto;
    lanca(ultima, resto);
  }
}

}  // namespace vorn::sim
