#pragma once
// What the Urano tests share: a simulated Urano printer with the component
// driving it (tests/apoio/AmbienteSimulado.h), and the commands that are not
// the driver's own reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apoio/AmbienteSimulado.h"
#include "drivers/urano/VornECFUrano.h"
#include "sim/urano/SimUrano.h"

namespace vorn::teste {

struct AmbienteUrano : AmbienteSimulado<sim::SimUrano> {
  explicit AmbienteUrano(bool ativa = true, bool comLog = false) { Liga(ecfUrano, "urano", ativa, comLog); }

  TVornECFUrano* U() { return dynamic_cast<TVornECFUrano*>(ecf.ECF()); }
  // The commands that are not reads the driver makes on its own (state,
  // registers, paper sensor).
  std::vector<std::string> Documentos() const {
    std::vector<std::string> r;
    for (const std::string& c : impressora.Comandos)
      if (c != "23XXXXX" && c.rfind("27", 0) != 0 && !(c.rfind("24", 0) == 0 && c.size() == 9)) r.push_back(c);
    return r;
  }
};

}  // namespace vorn::teste
