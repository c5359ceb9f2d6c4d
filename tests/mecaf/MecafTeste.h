#pragma once
// What the Mecaf tests share: a simulated Mecaf printer (older or newer
// model) with the component driving it (tests/apoio/AmbienteSimulado.h), and
// the commands that are not the driver's own reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apoio/AmbienteSimulado.h"
#include "drivers/mecaf/VornECFMecaf.h"
#include "sim/mecaf/SimMecaf.h"

namespace vorn::teste {

// The printer's firmware: the older model, or the newer one ("201").
enum class ModeloMecaf { Antigo, Novo };

struct AmbienteMecaf : AmbienteSimulado<sim::SimMecaf> {
  explicit AmbienteMecaf(ModeloMecaf m = ModeloMecaf::Antigo, bool ativa = true, bool comLog = false) {
    if (m == ModeloMecaf::Novo) impressora.Versao = "V201.02";
    Liga(ecfMecaf, "mecaf", ativa, comLog);
  }

  TVornECFMecaf* M() { return dynamic_cast<TVornECFMecaf*>(ecf.ECF()); }
  // The commands that are not reads the driver makes on its own (status,
  // registers, rates, clock).
  std::vector<std::string> Documentos() const {
    std::vector<std::string> r;
    for (const std::string& c : impressora.Comandos)
      if (!mecaf::ComandoDeLeitura(c)) r.push_back(c);
    return r;
  }
};

}  // namespace vorn::teste
