// The model table: which driver class each printer model creates.
//
// A new printer family touches these places and no others:
//   1. drivers/<family>/: its driver (class and activation; protocol as pure
//      functions; documents; tables and readings; its maker's library, if
//      any), every fixed-width or positional field put through the checks of
//      drivers/comum/Campos.h, control bytes from drivers/comum/Controle.h,
//      packed BCD through drivers/comum/BCD.h;
//   2. one line in the table below;
//   3. tests/sim/<family>/: its simulator, with one REGISTRA_FAMILIA_SIMULADA
//      line that hands the common harnesses (every-model test, fault sweep,
//      reply fuzzing, bench) a ready printer and a short receipt;
//   4. tests/<family>/: its tests, named <family>_<topic>_test.cpp, around one
//      shared fixture;
//   5. fuzz/corpus/familias/: its seed replies (file names start with the
//      family's name);
//   6. one line in bench/vornbench.cpp's list of families.
// Models without a line drive as the plain base and the port search skips them.
#include "drivers/VornECFModelos.h"

#include <algorithm>

#include "drivers/bematech/VornECFBematech.h"
#include "drivers/daruma/VornECFDaruma.h"
#include "drivers/epson/VornECFEpson.h"
#include "drivers/icash/VornECFICash.h"
#include "drivers/naofiscal/VornECFNaoFiscal.h"
#include "drivers/ncr/VornECFNCR.h"
#include "drivers/swedastx/VornECFSwedaSTX.h"
#include "drivers/yanco/VornECFYanco.h"

namespace vorn {

namespace {

template <class T>
std::unique_ptr<TVornECFClass> Cria(TVornECF* owner) {
  return std::make_unique<T>(owner);
}

FabricaDriver& FabricaAtual() {
  static FabricaDriver fabrica;
  return fabrica;
}

}  // namespace

const std::vector<ModeloDriver>& TabelaModelos() {
  static const std::vector<ModeloDriver> tabela = {
      {ecfNaoFiscal, Cria<TVornECFNaoFiscal>},
      {ecfBematech, Cria<TVornECFBematech>},
      {ecfDaruma, Cria<TVornECFDaruma>},
      {ecfYanco, Cria<TVornECFYanco>},
      {ecfICash, Cria<TVornECFICash>},
      {ecfEpson, Cria<TVornECFEpson>},
      {ecfNCR, Cria<TVornECFNCR>},
      {ecfSwedaSTX, Cria<TVornECFSwedaSTX>},
  };
  return tabela;
}

void DefineFabricaDriver(FabricaDriver f) { FabricaAtual() = std::move(f); }

std::unique_ptr<TVornECFClass> CriaDriver(TVornECFModelo modelo, TVornECF* owner) {
  if (const FabricaDriver& fabrica = FabricaAtual()) {
    if (auto driver = fabrica(modelo, owner)) return driver;
  }
  const auto& tabela = TabelaModelos();
  const auto it = std::find_if(tabela.begin(), tabela.end(), [modelo](const ModeloDriver& m) { return m.Modelo == modelo; });
  if (it != tabela.end()) return it->Cria(owner);
  return std::make_unique<TVornECFClass>(owner);
}

bool ModeloTemDriver(TVornECFModelo modelo) {
  // A test's own maker stands in for the table: its doubles are the drivers.
  if (FabricaAtual()) return modelo != ecfNenhum;
  const auto& tabela = TabelaModelos();
  return std::any_of(tabela.begin(), tabela.end(), [modelo](const ModeloDriver& m) { return m.Modelo == modelo; });
}

}  // namespace vorn
