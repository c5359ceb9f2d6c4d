// The Yanco driver end to end: the component opens the simulated printer on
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
#include "sim/yanco/SimYanco.h"

using namespace vorn;

TEST(YancoFimAFim, AtivaIdentificaEFazUmCupomPorPseudoTerminal) {
  sim::PastaTemporaria pasta;
  DefinePastaPrograma(pasta / "");
  const std::string log = pasta / "log.txt";
  sim::SimYanco impressora;
  auto pty = std::make_unique<sim::SimPty>(&impressora);
  pty->MapeiaCOM(8);
  {
    TVornECF ecf;
    ecf.SetModelo(ecfYanco);
    ecf.SetPorta("COM8");
    ecf.SetArqLOG(log);
    ecf.SetTimeOut(3);
    ecf.SetReTentar(false);
    ecf.Ativar();
    ASSERT_TRUE(ecf.Ativo());
    EXPECT_EQ(ecf.NumSerie(), "YA01234567");
    EXPECT_EQ(ecf.Estado(), estLivre);
    ecf.AbreCupom();
    ecf.VendeItem("789", "ARROZ", "01", 2, 21.90);
    ecf.SubtotalizaCupom();
    ecf.EfetuaPagamento("01", 50.00);
    EXPECT_DOUBLE_EQ(ecf.TotalPago(), 50.00);
    ecf.FechaCupom("OBRIGADO");
    EXPECT_EQ(ecf.Estado(), estLivre);
    ecf.Desativar();
  }
  pty.reset();
  DefinePastaPrograma("");

  ASSERT_TRUE(ArquivoExiste(log));
  EXPECT_EQ(teste::LinhasTX(log), teste::QuadrosComoNoLog(impressora.Quadros));
  EXPECT_EQ(impressora.Itens.size(), 1u);
  EXPECT_EQ(impressora.GrandeTotalMil - impressora.GrandeTotalInicioDiaMil, 43800 + 101127000);
}
