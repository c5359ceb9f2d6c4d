// The DataRegis driver end to end: the component opens the simulated printer
// on a pseudo-terminal through a mapped COM name and the real termios layer,
// activates it, identifies it and runs a receipt; the TX lines of the command
// log are the frames the printer received, and the state file follows the
// receipt.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "apoio/LogComandos.h"
#include "apoio/PastaTemporaria.h"
#include "core/VornECF.h"
#include "platform/Ini.h"
#include "platform/Sistema.h"
#include "sim/Simulacao.h"
#include "sim/dataregis/SimDataRegis.h"

using namespace vorn;

TEST(DataRegisFimAFim, AtivaIdentificaEFazUmCupomPorPseudoTerminal) {
  sim::PastaTemporaria pasta;
  DefinePastaPrograma(pasta / ".");
  const std::string log = pasta / "log.txt";
  sim::SimDataRegis impressora("05");
  impressora.ImpressaoMs = 50;
  impressora.TamanhoBloco = 40;
  auto pty = std::make_unique<sim::SimPty>(&impressora);
  pty->MapeiaCOM(7);
  std::string itemNoArquivo;
  {
    TVornECF ecf;
    ecf.SetModelo(ecfDataRegis);
    ecf.SetPorta("COM7");
    ecf.SetArqLOG(log);
    ecf.SetTimeOut(3);
    ecf.SetReTentar(false);
    ecf.Ativar();
    ASSERT_TRUE(ecf.Ativo());
    EXPECT_EQ(ecf.NumSerie(), "DR12345");
    EXPECT_EQ(ecf.NumVersao(), "01.05");
    EXPECT_EQ(ecf.Estado(), estLivre);
    ecf.AbreCupom();
    ecf.VendeItem("789", "ARROZ", "01", 2, 21.90, 0, "UN");
    itemNoArquivo = TIniFile(pasta / "VornECFDataRegis007.ini").ReadString("Itens", "000", "");
    ecf.SubtotalizaCupom();
    ecf.EfetuaPagamento("00", 50.00);
    ecf.FechaCupom("OBRIGADO");
    EXPECT_EQ(ecf.Estado(), estLivre);
    ecf.Desativar();
  }
  pty.reset();  // the printer's thread ends here; its records are ours to read
  DefinePastaPrograma("");

  EXPECT_EQ(itemNoArquivo.substr(0, 13), "000789 001 AR");
  std::string conteudo;
  ASSERT_TRUE(LeArquivo(log, conteudo));
  std::vector<std::string> tx;
  for (const std::string& linha : LinhasDeTexto(conteudo))
    if (linha.rfind("            TX -> ", 0) == 0) tx.push_back(linha.substr(18));
  // Frames the printer took, in order (the polls that ask for a command's
  // outcome go straight to the line and have no log line of their own).
  std::vector<std::string> quadros;
  for (size_t i = 0; i < impressora.Quadros.size(); ++i) quadros.push_back(sim::TraduzLog(impressora.Quadros[i]));
  size_t j = 0;
  for (const std::string& t : tx) {
    while (j < quadros.size() && quadros[j] != t) ++j;
    ASSERT_LT(j, quadros.size()) << "logged frame not received: " << t;
    ++j;
  }
  EXPECT_GE(tx.size(), 6u);
  EXPECT_EQ(impressora.COO, 101);
  EXPECT_EQ(impressora.EstadoLetra, 'L');
}
