// The ICash driver end to end: the component opens the simulated printer on
// a pseudo-terminal through a mapped COM name and the real termios layer,
// activates it, identifies it and runs a receipt; the TX lines of the
// command log are the frames the printer received.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "apoio/LogComandos.h"
#include "apoio/PastaTemporaria.h"
#include "core/VornECF.h"
#include "platform/Sistema.h"
#include "sim/Simulacao.h"
#include "sim/icash/SimICash.h"

using namespace vorn;

TEST(ICashFimAFim, AtivaIdentificaEFazUmCupomPorPseudoTerminal) {
  sim::PastaTemporaria pasta;
  const std::string log = pasta / "log.txt";
  sim::SimICash impressora;
  auto pty = std::make_unique<sim::SimPty>(&impressora);
  pty->MapeiaCOM(9);
  {
    TVornECF ecf;
    ecf.SetModelo(ecfICash);
    ecf.SetPorta("COM9");
    ecf.SetArqLOG(log);
    ecf.SetTimeOut(3);
    ecf.SetReTentar(false);
    ecf.Ativar();
    ASSERT_TRUE(ecf.Ativo());
    EXPECT_EQ(ecf.NumSerie(), "IC0123456789");
    EXPECT_EQ(ecf.Estado(), estLivre);
    std::string aliquota = "T01";
    ecf.ECF()->AchaAliquota(aliquota);
    ecf.AbreCupom();
    ecf.VendeItem("789", "ARROZ", aliquota, 2, 21.90);
    ecf.SubtotalizaCupom();
    ecf.EfetuaPagamento("01", 50.00);
    ecf.FechaCupom("OBRIGADO");
    EXPECT_EQ(ecf.Estado(), estLivre);
    ecf.Desativar();
  }
  pty.reset();

  ASSERT_TRUE(ArquivoExiste(log));
  EXPECT_EQ(teste::LinhasTX(log), teste::QuadrosComoNoLog(impressora.Quadros));
  EXPECT_EQ(impressora.Itens.size(), 1u);
  EXPECT_EQ(impressora.GrandeTotalCent, 98765432101237 + 4380);
}
