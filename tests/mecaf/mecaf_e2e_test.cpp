// The Mecaf driver end to end: the component opens the simulated printer on a
// pseudo-terminal through a mapped COM name and the real termios layer,
// activates it, sells a receipt, and the command log is held against the
// frames the printer received and the replies it gave.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "mecaf/MecafTeste.h"
#include "sim/Familias.h"

using namespace vorn;
using namespace vorn::teste;

namespace {

TEST(MecafFimAFim, CupomPorPseudoTerminal) {
  FormatSettings().DecimalSeparator = ',';
  sim::SimMecaf impressora;
  impressora.Versao = "V201.02";
  auto pty = std::make_unique<sim::SimPty>(&impressora);
  pty->MapeiaCOM(8);

  const std::string log = ::testing::TempDir() + "mecaf_e2e_log_" + std::to_string(::getpid()) + ".txt";
  ApagaArquivo(log);
  {
    TVornECF ecf;
    ecf.SetModelo(ecfMecaf);
    ecf.SetPorta("COM8");
    ecf.SetArqLOG(log);
    ecf.SetTimeOut(3);
    ecf.Ativar();
    ASSERT_TRUE(ecf.Ativo());
    EXPECT_EQ(ecf.ECF()->Colunas(), 48);
    EXPECT_EQ(ecf.NumSerie(), "MC00012345");
    EXPECT_EQ(ecf.Estado(), estLivre);
    const std::string antes = ecf.NumCupom();
    sim::FamiliaDoModelo(ecfMecaf)->Recibo(ecf);
    EXPECT_NE(ecf.NumCupom(), antes);
    EXPECT_EQ(ecf.Estado(), estLivre);
    ecf.Desativar();
  }
  pty.reset();

  std::vector<std::string> quadros, respostas;
  for (size_t i = 0; i < impressora.Quadros.size(); ++i) {
    quadros.push_back(sim::TraduzLog(impressora.Quadros[i]));
    respostas.push_back(sim::TraduzLog(impressora.Respostas[i]));
  }
  std::string conteudo;
  LeArquivo(log, conteudo);
  std::vector<std::string> tx, rx;
  for (const std::string& l : LinhasDeTexto(conteudo)) {
    if (l.rfind("            TX -> ", 0) == 0) tx.push_back(l.substr(18));
    if (l.size() >= 18 && l.substr(11, 7) == " RX <- ") rx.push_back(l.substr(18));
  }
  EXPECT_EQ(tx, quadros);
  EXPECT_EQ(rx, respostas);
  ApagaArquivo(log);
}

}  // namespace
