// The SwedaSTX driver end to end: the component opens the simulated printer
// on a pseudo-terminal through a mapped COM name and the real termios layer,
// activates it, identifies it and runs a receipt; the TX lines of the command
// log are the frames the printer received.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "apoio/LogComandos.h"
#include "apoio/PastaTemporaria.h"
#include "core/VornECF.h"
#include "platform/Sistema.h"
#include "sim/Simulacao.h"
#include "sim/swedastx/SimSwedaSTX.h"

using namespace vorn;

TEST(SwedaSTXFimAFim, AtivaIdentificaEFazUmCupomPorPseudoTerminal) {
  sim::PastaTemporaria pasta;
  const std::string log = pasta / "log.txt";
  sim::SimSwedaSTX impressora;
  impressora.ImpressaoMs = 50;
  auto pty = std::make_unique<sim::SimPty>(&impressora);
  pty->MapeiaCOM(7);
  {
    TVornECF ecf;
    ecf.SetModelo(ecfSwedaSTX);
    ecf.SetPorta("COM7");
    ecf.SetArqLOG(log);
    ecf.SetTimeOut(3);
    ecf.SetReTentar(false);
    ecf.Ativar();
    ASSERT_TRUE(ecf.Ativo());
    EXPECT_EQ(ecf.NumSerie(), "SW031300000000001234");
    EXPECT_EQ(ecf.Estado(), estLivre);
    ecf.AbreCupom();
    ecf.VendeItem("789", "ARROZ", "T01", 2, 21.90);
    ecf.SubtotalizaCupom();
    ecf.ECF()->EfetuaPagamento("01", 50.00);
    ecf.FechaCupom("OBRIGADO");
    EXPECT_EQ(ecf.Estado(), estLivre);
    ecf.Desativar();
  }
  pty.reset();  // the printer's thread ends here; its records are ours to read

  std::string conteudo;
  ASSERT_TRUE(LeArquivo(log, conteudo));
  std::vector<std::string> tx;
  for (const std::string& linha : LinhasDeTexto(conteudo))
    if (linha.rfind("            TX -> ", 0) == 0) tx.push_back(linha.substr(18));
  // Frames the printer took, in order (status polls of the printing wait go
  // straight to the line and have no log line of their own).
  std::vector<std::string> quadros;
  for (size_t i = 0; i < impressora.Quadros.size(); ++i) quadros.push_back(sim::TraduzLog(impressora.Quadros[i]));
  size_t j = 0;
  for (const std::string& t : tx) {
    while (j < quadros.size() && quadros[j] != t) ++j;
    ASSERT_LT(j, quadros.size()) << "logged frame not received: " << t;
    ++j;
  }
  EXPECT_EQ(impressora.Itens.size(), 1u);
  EXPECT_EQ(impressora.CCF, 1);
}
