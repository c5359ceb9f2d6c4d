// The emulation driver end to end: the component prints a receipt on a plain
// printer behind a pseudo-terminal, through a mapped COM name and the real
// serial layer, in real time.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "apoio/PastaTemporaria.h"
#include "core/VornECF.h"
#include "drivers/naofiscal/VornECFNaoFiscal.h"
#include "platform/Sistema.h"
#include "sim/Simulacao.h"
#include "sim/naofiscal/SimNaoFiscal.h"
#include "NaoFiscalAmbiente.h"

using namespace vorn;

namespace {

TEST(NaoFiscalFimAFim, CupomPorPseudoTerminal) {
  // Resets the global format settings, so the printed amounts do not depend on what an earlier
  // test left.
  FormatSettings() = TFormatSettings{};
  sim::PastaTemporaria pasta;
  DefinePastaPrograma(PastaDoArquivo(pasta / "x"));
  sim::SimNaoFiscal impressora;
  auto pty = std::make_unique<sim::SimPty>(&impressora);
  // COM9 is routed to this pseudo-terminal, so SetPorta("COM9") below reaches the simulated
  // printer through the real serial layer.
  pty->MapeiaCOM(9);
  {
    TVornECF ecf;
    ecf.SetModelo(ecfNaoFiscal);
    ecf.SetPorta("COM9");
    ecf.SetIntervaloAposComando(1);
    // Accepting the usage notice is needed: refused, Ativar throws and the component stays
    // inactive.
    dynamic_cast<TVornECFNaoFiscal*>(ecf.ECF())->OnAvisoUso = [](const std::string&) { return true; };
    ecf.Ativar();
    ASSERT_TRUE(ecf.Ativo());
    EXPECT_EQ(ecf.Estado(), estLivre);
    ecf.AbreCupom();
    ecf.VendeItem("0001", "CAFE TORRADO 500G", "01", 2, 5.00);
    ecf.SubtotalizaCupom();
    ecf.EfetuaPagamento("01", 20.00);
    ecf.FechaCupom("OBRIGADO");
    EXPECT_EQ(ecf.NumCupom(), "000001");
    ecf.Desativar();
  }
  // The printer's thread reads what the kernel holds for it.
  const std::string fim = std::string("=====\r\n") + "\r\n\r\n\r\n\r\n\r\n\r\n\r\n";
  std::string impresso;
  // Polls for up to about five seconds (500 × 10 ms), until the output ends with the closing rule
  // and its seven blank lines.
  for (int i = 0; i < 500; ++i) {
    {
      // Copied under the lock, since the printer's thread appends to Impresso while this loop
      // reads it.
      auto trava = pty->Trava();
      impresso = impressora.Impresso;
    }
    if (impresso.size() >= fim.size() && impresso.compare(impresso.size() - fim.size(), fim.size(), fim) == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pty.reset();
  DefinePastaPrograma("");

  // The initialization (#27,#64) and condensed (#15) commands come first, and are cut off before
  // the lines are split.
  ASSERT_EQ(impresso.substr(0, 3), "\x1b@\x0f");
  const TLinhas linhas = teste::LinhasCRLF(impresso.substr(3));
  ASSERT_EQ(linhas.size(), 27u);
  EXPECT_EQ(linhas[0], "\x0f                Nome da Empresa                 ");
  EXPECT_EQ(linhas[4].substr(38), "COO:000001");
  EXPECT_EQ(linhas[9], "001 0001          CAFE TORRADO 500G             ");
  // Quantity 2 at 5,00 each gives the 10,00 item total.
  EXPECT_EQ(linhas[10], "             2   x5,00        FF          10,00");
  EXPECT_EQ(linhas[11], "\x0eTOTAL  R$          10,00");
  EXPECT_EQ(linhas[12], "DINHEIRO                                   20,00");
  // Change is 20,00 paid minus the 10,00 total.
  EXPECT_EQ(linhas[13], "\x0eTROCO__R$__________10,00");
  EXPECT_EQ(linhas[14], "OBRIGADO");
  EXPECT_EQ(linhas[18], "   ** N A O   E   C U P O M   F I S C A L **    ");
}

}  // namespace
