// The Epson driver end to end: the component opens the simulated printer on a
// pseudo-terminal through a mapped COM name and the real termios layer, runs
// activation, identity and a receipt, and the command log is held against the
// frames the printer received and the replies it sent.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "epson/EpsonTeste.h"
#include "sim/Familias.h"

using namespace vorn;
using vorn::sim::SimEpson;

TEST(EpsonFimAFim, AtivacaoIdentidadeECupomPorPseudoTerminal) {
  SimEpson impressora;
  impressora.Operador = "";
  impressora.NumSerie = "EP0900000000098765";
  // Replies in pieces, with busy frames: the real line must put them together.
  impressora.TamanhoPedaco = 7;
  impressora.OcupadosAntes = 1;
  auto pty = std::make_unique<sim::SimPty>(&impressora);
  pty->MapeiaCOM(9);

  sim::PastaTemporaria pasta;
  const std::string log = pasta / "epson_e2e_log.txt";
  {
    TVornECF ecf;
    ecf.SetModelo(ecfEpson);
    ecf.SetPorta("COM9");
    ecf.SetArqLOG(log);
    ecf.SetTimeOut(10);  // real time on a shared machine: room for a slow scheduler
    ecf.SetReTentar(false);
    ecf.Ativar();
    ASSERT_TRUE(ecf.Ativo());
    EXPECT_EQ(ecf.Device()->Baud(), 38400);
    EXPECT_EQ(ecf.NumSerie(), "EP0900000000098765");
    EXPECT_EQ(ecf.NumVersao(), "010203");
    EXPECT_EQ(ecf.Estado(), estLivre);
    const std::string coo = ecf.NumCupom();
    sim::FamiliaDoModelo(ecfEpson)->Recibo(ecf);
    EXPECT_EQ(ecf.Estado(), estLivre);
    EXPECT_NE(ecf.NumCupom(), coo);
    ecf.Desativar();
    EXPECT_FALSE(ecf.Device()->Ativo());
  }
  pty.reset();  // the printer's thread ends here; its records are ours to read

  EXPECT_EQ(impressora.NaksRecebidos, 0);
  EXPECT_EQ(impressora.AcksRecebidos, static_cast<int>(impressora.Pedidos.size()));
  teste::ComparaLogComImpressora(log, impressora);
}

TEST(EpsonFimAFim, BuscaDePortaAchaAEpson) {
  // The models before it try their own frames on the Epson's port first: the
  // printer takes them for noise and still answers the Epson frames.
  sim::Bancada bancada;
  SimEpson impressora;
  bancada.Conecta("COM3", &impressora);
  TVornECF ecf;
  ecf.SetPorta("COM1");
  EXPECT_TRUE(ecf.AcharECF(true, true, 3));
  EXPECT_EQ(ecf.Modelo(), ecfEpson);
  EXPECT_EQ(ecf.Porta(), "COM3");
  EXPECT_FALSE(ecf.Ativo());
  ecf.Ativar();
  EXPECT_EQ(ecf.NumSerie(), impressora.NumSerie);
}
