// Every model of the model table against its family's simulator: activation,
// identity and a short receipt through the component. A family registered
// in the table without a working simulator fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/VornECF.h"
#include "drivers/VornECFModelos.h"
#include "sim/Familias.h"
#include "sim/Simulacao.h"

using namespace vorn;

namespace {

std::vector<TVornECFModelo> ModelosDaTabela() {
  std::vector<TVornECFModelo> r;
  for (const ModeloDriver& m : TabelaModelos()) r.push_back(m.Modelo);
  return r;
}

class TodosOsModelos : public ::testing::TestWithParam<TVornECFModelo> {};

TEST_P(TodosOsModelos, AtivaIdentificaEFazUmCupom) {
  const sim::FamiliaSimulada* familia = sim::FamiliaDoModelo(GetParam());
  ASSERT_NE(familia, nullptr) << "modelo " << static_cast<int>(GetParam()) << " sem simulador registrado";
  FormatSettings().DecimalSeparator = ',';
  sim::Bancada bancada;
  auto impressora = familia->CriaImpressora();
  bancada.Conecta("COM1", impressora.get());
  TVornECF ecf;
  ecf.SetModelo(GetParam());
  ecf.SetPorta("COM1");
  ecf.SetReTentar(false);
  if (familia->Prepara) familia->Prepara(ecf);
  ecf.Ativar();
  EXPECT_TRUE(ecf.Ativo());
  EXPECT_FALSE(ecf.NumSerie().empty()) << familia->Nome;
  EXPECT_FALSE(ecf.NumVersao().empty()) << familia->Nome;
  EXPECT_EQ(ecf.Estado(), estLivre) << familia->Nome;
  const std::string cooAntes = ecf.NumCupom();
  if (familia->Recibo)
    familia->Recibo(ecf);
  else
    sim::ReciboCurto(ecf);
  EXPECT_EQ(ecf.Estado(), estLivre) << familia->Nome;
  EXPECT_NE(ecf.NumCupom(), cooAntes) << familia->Nome;
  ecf.Desativar();
}

INSTANTIATE_TEST_SUITE_P(Tabela, TodosOsModelos, ::testing::ValuesIn(ModelosDaTabela()),
                         [](const ::testing::TestParamInfo<TVornECFModelo>& i) {
                           return "modelo" + std::to_string(static_cast<int>(i.param));
                         });

// Every registered simulator names a model of the table: a simulator whose
// driver is missing from the table would otherwise never be exercised.
TEST(TodosOsModelos, TodoSimuladorTemSeuModeloNaTabela) {
  for (const sim::FamiliaSimulada& f : sim::FamiliasSimuladas()) EXPECT_TRUE(ModeloTemDriver(f.Modelo)) << f.Nome;
}

// Every registered family has seed replies for the reply fuzzing
// (fuzz/fuzz_familias.cpp): files of fuzz/corpus/familias/ named after it,
// whose first byte picks its model.
TEST(TodosOsModelos, TodaFamiliaTemSementesDeFuzz) {
  const std::filesystem::path pasta = std::filesystem::path(VORN_FONTE) / "fuzz" / "corpus" / "familias";
  for (const sim::FamiliaSimulada& f : sim::FamiliasSimuladas()) {
    int sementes = 0;
    for (const auto& e : std::filesystem::directory_iterator(pasta)) {
      if (e.path().filename().string().rfind(f.Nome + "_", 0) != 0) continue;
      ++sementes;
      std::ifstream arq(e.path(), std::ios::binary);
      const int primeiro = arq.get();
      EXPECT_EQ(primeiro, static_cast<int>(f.Modelo)) << e.path() << ": the first byte picks the model";
    }
    EXPECT_GT(sementes, 0) << f.Nome << ": no seed in " << pasta;
  }
}

}  // namespace
