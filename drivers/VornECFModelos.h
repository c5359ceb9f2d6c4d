#pragma once
// The model table: which driver class each printer model creates.
#include <memory>
#include <vector>

#include "core/VornECF.h"

namespace vorn {

struct ModeloDriver {
  TVornECFModelo Modelo;
  std::unique_ptr<TVornECFClass> (*Cria)(TVornECF* owner);
};

// Every model with a driver of its own, in the order of TVornECFModelo.
const std::vector<ModeloDriver>& TabelaModelos();

}  // namespace vorn
