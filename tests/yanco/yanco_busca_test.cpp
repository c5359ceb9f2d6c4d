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
#include "sim/icash/SimICash.h"
#include "sim/yanco/SimYanco.h"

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

// The whole search finds each printer on its port, after every model before
// it in the table has probed that port with its own frames.
TEST(BuscaYancoICash, AcharECFAchaCadaUmaNaSuaPorta) {
  sim::PastaTemporaria pasta;
  DefinePastaPrograma(pasta / "");
  struct {
    TVornECFModelo modelo;
    const char* porta;
  } casos[] = {{ecfYanco, "COM2"}, {ecfICash, "COM5"}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.porta);
    sim::Bancada bancada;
    sim::SimYanco yanco;
    sim::SimICash icash;
    bancada.Conecta(caso.porta, caso.modelo == ecfYanco ? static_cast<sim::SimImpressora*>(&yanco)
                                                         : static_cast<sim::SimImpressora*>(&icash));
    TVornECF ecf;
    ASSERT_TRUE(ecf.AcharECF(true, true, 3));
    EXPECT_EQ(ecf.Modelo(), caso.modelo);
    EXPECT_EQ(ecf.Porta(), caso.porta);
    EXPECT_FALSE(ecf.Ativo());
    ecf.Ativar();
    EXPECT_EQ(ecf.Estado(), estLivre);
  }
  DefinePastaPrograma("");
}

}  // namespace
