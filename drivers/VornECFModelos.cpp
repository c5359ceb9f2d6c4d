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
//      registration that hands the common harnesses (every-model test, fault
//      sweep, reply fuzzing, bench) a ready printer, a short receipt and its
//      status command for the bench;
//   4. tests/<family>/: its tests, named <family>_<topic>_test.cpp, around one
//      shared fixture;
//   5. fuzz/corpus/familias/: its seed replies for fuzz/fuzz_familias.cpp
//      (file names start with the family's name, first byte its
//      TVornECFModelo value; the every-model test checks both);
// A maker's library stand-in for its tests is one call of
// vorn_biblioteca_fabricante (tests/cmake/funcoes/) in a tests/cmake/ file.
// Models without a line drive as the plain base and the port search skips them.
#include "drivers/VornECFModelos.h"

#include <algorithm>

#include "drivers/bematech/VornECFBematech.h"
#include "drivers/daruma/VornECFDaruma.h"
#include "drivers/dataregis/VornECFDataRegis.h"
#include "drivers/epson/VornECFEpson.h"
#include "drivers/fiscnet/VornECFFiscNET.h"
#include "drivers/icash/VornECFICash.h"
#include "drivers/mecaf/VornECFMecaf.h"
#include "drivers/naofiscal/VornECFNaoFiscal.h"
#include "drivers/ncr/VornECFNCR.h"
#include "drivers/quattro/VornECFQuattro.h"
#include "drivers/schalter/VornECFSchalter.h"
#include "drivers/sweda/VornECFSweda.h"
#include "drivers/swedastx/VornECFSwedaSTX.h"
#include "drivers/urano/VornECFUrano.h"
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
      {ecfSweda, Cria<TVornECFSweda>},
      {ecfDaruma, Cria<TVornECFDaruma>},
      {ecfSchalter, Cria<TVornECFSchalter>},
      {ecfMecaf, Cria<TVornECFMecaf>},
      {ecfYanco, Cria<TVornECFYanco>},
      {ecfDataRegis, Cria<TVornECFDataRegis>},
      {ecfUrano, Cria<TVornECFUrano>},
      {ecfICash, Cria<TVornECFICash>},
      {ecfQuattro, Cria<TVornECFQuattro>},
      {ecfFiscNET, Cria<TVornECFFiscNET>},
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
