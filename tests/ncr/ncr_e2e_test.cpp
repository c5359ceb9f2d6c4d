// The NCR driver end to end: the component opens the simulated printer on a
// pseudo-terminal through a mapped COM name and the real termios layer,
// activates it (SYN handshake), reads its identity and issues a receipt; the
// command log is held against the frames the printer received.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AmbienteNCR.h"

using namespace vorn;
using namespace vorn::teste;
using vorn::sim::SimNCR;

TEST(NCRFimAFim, AtivacaoIdentidadeECupomPorPseudoTerminal) {
  SimNCR impressora;
  impressora.ProgramaPadrao();
  impressora.NumSerie = "NC0107BR000000054321";
  auto pty = std::make_unique<sim::SimPty>(&impressora);
  pty->MapeiaCOM(7);

  const std::string log = ArquivoTemporario("ncr_e2e_pty_log.txt");
  {
    FormatSettings().DecimalSeparator = ',';
    TVornECF ecf;
    ecf.SetModelo(ecfNCR);
    ecf.SetPorta("COM7");
    ecf.SetArqLOG(log);
    ecf.SetTimeOut(3);
    ecf.SetReTentar(false);
    ecf.Ativar();
    ASSERT_TRUE(ecf.Ativo());
    EXPECT_EQ(ecf.NumSerie(), "NC0107BR000000054321");
    EXPECT_EQ(ecf.NumVersao(), "02.05.01");
    EXPECT_EQ(ecf.Estado(), estLivre);
    const std::string coo = ecf.NumCupom();
    ecf.AbreCupom();
    ecf.VendeItem("7891000100103", "ARROZ TIPO 1 5KG", "01", 2, 21.90);
    ecf.SubtotalizaCupom();
    ecf.EfetuaPagamento("01", 50);
    ecf.FechaCupom("VOLTE SEMPRE");
    EXPECT_NE(ecf.NumCupom(), coo);
    EXPECT_EQ(ecf.Estado(), estLivre);
    ecf.Desativar();
    EXPECT_FALSE(ecf.Device()->Ativo());
  }
  pty.reset();  // the printer's thread ends here; its records are ours to read

  EXPECT_EQ(impressora.Sincronismos, 1);
  const std::vector<BlocoLog> blocos = BlocosDoLog(log);
  ASSERT_EQ(blocos.size(), impressora.Quadros.size());
  ASSERT_EQ(impressora.Respostas.size(), impressora.Quadros.size());
  for (size_t i = 0; i < blocos.size(); ++i) {
    SCOPED_TRACE("command " + std::to_string(i + 1));
    EXPECT_EQ(blocos[i].tx, sim::TraduzLog(impressora.Quadros[i]));
    EXPECT_EQ(blocos[i].rx, sim::TraduzLog(impressora.Respostas[i]));
  }
  // The frames came numbered one after another from the printer's number.
  for (size_t i = 0; i < impressora.Quadros.size(); ++i)
    EXPECT_EQ(static_cast<uint8_t>(impressora.Quadros[i][1]), static_cast<uint8_t>(38 + i));
  ApagaArquivo(log);
}
