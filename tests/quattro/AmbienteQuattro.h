#pragma once
// What the Quattro tests share: a simulated printer on COM1 of a bench in
// simulated time with the component set up to drive it, the commands the
// printer saw since a mark, and "this call fails with this exception and this
// message".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/VornECF.h"
#include "drivers/quattro/VornECFQuattro.h"
#include "platform/Texto.h"
#include "sim/Simulacao.h"
#include "sim/quattro/SimQuattro.h"

namespace vorn::teste {

struct AmbienteQuattro {
  sim::Bancada bancada;
  sim::SimQuattro impressora;
  TVornECF ecf;
  size_t marca = 0;

  AmbienteQuattro() {
    FormatSettings().DecimalSeparator = ',';
    bancada.Conecta("COM1", &impressora);
    ecf.SetModelo(ecfQuattro);
    ecf.SetPorta("COM1");
    ecf.SetReTentar(false);
    ecf.SetTimeOut(3);
  }
  void Ativa() { ecf.Ativar(); }
  TVornECFQuattro& Drv() { return *static_cast<TVornECFQuattro*>(ecf.ECF()); }
  sim::LinhaScript* Linha() { return bancada.Linha("COM1"); }
  // Commands the printer receives from now on.
  void Marca() { marca = impressora.Comandos.size(); }
  std::vector<std::string> Desde() const {
    return std::vector<std::string>(impressora.Comandos.begin() + static_cast<long>(marca), impressora.Comandos.end());
  }
  // The commands since the mark that are not reads (counters, registers,
  // status, tables, the status query).
  std::vector<std::string> AcoesDesde() const {
    std::vector<std::string> r;
    for (const std::string& c : Desde()) {
      const std::string p = c.substr(0, 2);
      if (c == "23" || p == "56" || p == "27" || p == "28" || p == "29") continue;
      r.push_back(c);
    }
    return r;
  }
};

// The message (Windows-1252) of the exception E that `f` raises; a failure
// of the test when it raises nothing or something else.
template <class E, class F>
std::string Falha(F&& f) {
  try {
    f();
  } catch (const E& e) {
    return e.Message();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "outra exceção: " << e.what();
    return std::string();
  }
  ADD_FAILURE() << "nenhuma exceção";
  return std::string();
}

}  // namespace vorn::teste
