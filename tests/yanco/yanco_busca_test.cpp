// The port search tries the models in turn on one port: the Yanco and ICash
// probes that find no printer of theirs leave the line as it was, so the
// printer that does sit there still answers its own driver.
#include <gtest/gtest.h>

#include <string>

#include "apoio/PastaTemporaria.h"
#include "core/VornECF.h"
#include "platform/Sistema.h"
#include "sim/Simulacao.h"
#include "sim/epson/SimEpson.h"

using namespace vorn;

namespace {

struct Caso {
  const char* nome;
  TVornECFModelo antes;
};

class SondaAntesDaEpson : public ::testing::TestWithParam<Caso> {};

TEST_P(SondaAntesDaEpson, EpsonAindaResponde) {
  sim::PastaTemporaria pasta;
  DefinePastaPrograma(pasta / "");
  sim::Bancada bancada;
  sim::SimEpson impressora;
  bancada.Conecta("COM3", &impressora);
  TVornECF ecf;
  ecf.SetPorta("COM3");
  ecf.SetTimeOut(3);
  ecf.SetReTentar(false);
  ecf.SetModelo(GetParam().antes);
  EXPECT_ANY_THROW(ecf.Ativar());
  EXPECT_FALSE(ecf.Ativo());
  ecf.SetModelo(ecfEpson);
  ecf.Ativar();
  EXPECT_TRUE(ecf.Ativo());
  // The Epson's own line: none of the probe's flow control is left over.
  const ConfiguracaoLinha& linha = bancada.Linha("COM3")->Configuracao;
  EXPECT_EQ(linha.Baud, 38400);
  EXPECT_FALSE(linha.HardFlow);
  EXPECT_FALSE(linha.SoftFlow);
  EXPECT_EQ(ecf.NumSerie(), impressora.NumSerie);
  DefinePastaPrograma("");
}

INSTANTIATE_TEST_SUITE_P(Busca, SondaAntesDaEpson,
                         ::testing::Values(Caso{"yanco", ecfYanco}, Caso{"icash", ecfICash}),
                         [](const auto& info) { return std::string(info.param.nome); });

}  // namespace
