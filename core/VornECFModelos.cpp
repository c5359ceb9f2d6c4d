// The model table: which driver class each printer model creates.
#include "core/VornECF.h"
#include "drivers/bematech/VornECFBematech.h"

namespace vorn {

namespace {

FabricaDriver& FabricaAtual() {
  static FabricaDriver fabrica;
  return fabrica;
}

}  // namespace

void DefineFabricaDriver(FabricaDriver f) {
  FabricaAtual() = std::move(f);
}

std::unique_ptr<TVornECFClass> CriaDriver(TVornECFModelo modelo, TVornECF* owner) {
  if (const FabricaDriver& fabrica = FabricaAtual()) {
    if (auto driver = fabrica(modelo, owner)) return driver;
  }

  switch (modelo) {
    // Each printer family registers its class here as its driver is built;
    // until then a model drives like the plain base.
    case ecfBematech:
      return std::make_unique<TVornECFBematech>(owner);
    case ecfNenhum:
    case ecfNaoFiscal:
    case ecfSweda:
    case ecfDaruma:
    case ecfSchalter:
    case ecfMecaf:
    case ecfYanco:
    case ecfDataRegis:
    case ecfUrano:
    case ecfICash:
    case ecfQuattro:
    case ecfFiscNET:
    case ecfEpson:
    case ecfNCR:
    case ecfSwedaSTX:
      break;
  }
  return std::make_unique<TVornECFClass>(owner);
}

}  // namespace vorn
