// Uses the installed library: a component set to a model, its driver named.
#include <cstdio>

#include "core/VornECF.h"

int main() {
  vorn::TVornECF ecf;
  ecf.SetModelo(vorn::ecfBematech);
  std::printf("%s %s\n", vorn::NomeModelo(ecf.Modelo()).c_str(), ecf.Ativo() ? "ativo" : "inativo");
  return ecf.Modelo() == vorn::ecfBematech && !ecf.Ativo() ? 0 : 1;
}
