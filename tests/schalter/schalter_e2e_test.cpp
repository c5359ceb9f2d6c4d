// The Schalter driver end to end: the component opens the simulated printer
// on a pseudo-terminal through a mapped COM name and the real termios layer
// (which holds no parity there), activates it, identifies it and runs a
// receipt; the TX lines of the command log are the frames the printer
// received.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "apoio/LogComandos.h"
#include "apoio/PastaTemporaria.h"
#include "core/VornECF.h"
#include "platform/Sistema.h"
#include "sim/Simulacao.h"
#include "sim/schalter/SimSchalter.h"

using namespace vorn;

TEST(SchalterFimAFim, AtivaIdentificaEFazUmCupomPorPseudoTerminal) {
  sim::PastaTemporaria pasta;
  const std::string log = pasta / "log.txt";
  sim::SimSchalter impressora;
  impressora.ImpressaoMs = 50;
  auto pty = std::make_unique<sim::SimPty>(&impressora);
  pty->MapeiaCOM(8);
  {
    TVornECF ecf;
    ecf.SetModelo(ecfSchalter);
    ecf.SetPorta("COM8");
    ecf.SetArqLOG(log);
    ecf.SetTimeOut(3);
    ecf.SetReTentar(false);
    ecf.Ativar();
    ASSERT_TRUE(ecf.Ativo());
    EXPECT_EQ(ecf.NumSerie(), "SC01234567");
    EXPECT_EQ(ecf.NumCupom(), "000120");
    EXPECT_EQ(ecf.Estado(), estLivre);
    ecf.AbreCupom();
    ecf.VendeItem("789", "ARROZ", "01", 2, 21.90);
    ecf.SubtotalizaCupom();
    ecf.EfetuaPagamento("00", 50.00);
    ecf.FechaCupom("OBRIGADO");
    EXPECT_EQ(ecf.Estado(), estLivre);
    EXPECT_EQ(ecf.NumCupom(), "000121");
    ecf.Desativar();
  }
  pty.reset();  // the printer's thread ends here; its records are ours to read

  std::string conteudo;
  ASSERT_TRUE(LeArquivo(log, conteudo));
  std::vector<std::string> tx;
  for (const std::string& linha : LinhasDeTexto(conteudo))
    if (linha.rfind("            TX -> ", 0) == 0) tx.push_back(linha.substr(18));
  ASSERT_FALSE(tx.empty());
  // Frames the printer took, in order (status polls of the printing wait go
  // straight to the line and have no log line of their own).
  std::vector<std::string> quadros;
  for (const std::string& q : impressora.Quadros) quadros.push_back(sim::TraduzLog(q));
  size_t j = 0;
  for (const std::string& t : tx) {
    while (j < quadros.size() && quadros[j] != t) ++j;
    ASSERT_LT(j, quadros.size()) << "logged frame not received: " << t;
    ++j;
  }
  EXPECT_EQ(impressora.Itens.size(), 1u);
  EXPECT_EQ(impressora.PagoCent, 5000);
}
