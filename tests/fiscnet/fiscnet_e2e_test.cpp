// The FiscNET driver end to end: the component opens the simulated printer on
// a pseudo-terminal through a mapped COM name and the real termios layer,
// activates it, reads its identity and makes a receipt, and the command log
// is held against the frames the printer received and the replies it sent.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "apoio/LogComandos.h"
#include "apoio/PastaTemporaria.h"
#include "core/VornECF.h"
#include "drivers/fiscnet/VornECFFiscNET.h"
#include "platform/Sistema.h"
#include "sim/Simulacao.h"
#include "sim/fiscnet/SimFiscNET.h"

using namespace vorn;
using vorn::sim::SimFiscNET;

namespace {

struct Bloco {
  std::string tx, rx;
};

// The TX and RX lines of every command block of a log.
std::vector<Bloco> BlocosDoLog(const std::string& arquivo) {
  std::string conteudo;
  LeArquivo(arquivo, conteudo);
  const TLinhas linhas = LinhasDeTexto(conteudo);
  std::vector<Bloco> blocos;
  for (size_t i = 0; i + 1 < linhas.size(); ++i) {
    if (linhas[i].rfind("            TX -> ", 0) != 0) continue;
    blocos.push_back({linhas[i], linhas[i + 1]});
  }
  return blocos;
}

}  // namespace

TEST(FiscNETFimAFim, AtivacaoECupomPorPseudoTerminal) {
  SimFiscNET impressora;
  impressora.Baud = 115200;
  impressora.TamanhoPedaco = 7;  // replies in pieces, as a busy line gives them
  auto pty = std::make_unique<sim::SimPty>(&impressora);
  pty->MapeiaCOM(8);
  sim::PastaTemporaria pasta;
  const std::string log = pasta / "fiscnet_e2e_log.txt";
  {
    TVornECF ecf;
    ecf.SetModelo(ecfFiscNET);
    ecf.SetPorta("COM8");
    ecf.SetArqLOG(log);
    ecf.SetTimeOut(3);
    ecf.SetReTentar(false);
    ecf.Ativar();
    ASSERT_TRUE(ecf.Ativo());
    EXPECT_EQ(ecf.ECF()->ModeloStr(), "FiscNET: DATAREGIS - EP375");
    EXPECT_EQ(ecf.NumSerie(), "DR0307BR000000012345");
    EXPECT_EQ(ecf.NumVersao(), "01.02.03");
    EXPECT_EQ(ecf.Estado(), estLivre);
    ecf.AbreCupom();
    ecf.VendeItem("789", "ITEM \"ESPECIAL\"; 1/2 {kg}", "1", 1, 9.99);
    ecf.SubtotalizaCupom();
    ecf.EfetuaPagamento("-2", 10.00);
    ecf.FechaCupom("OBRIGADO");
    EXPECT_EQ(ecf.NumCupom(), "000124");
    EXPECT_EQ(ecf.Estado(), estLivre);
    ecf.Desativar();
    EXPECT_FALSE(ecf.Device()->Ativo());
  }
  pty.reset();  // the printer's thread ends here; its records are ours to read

  // The item's text reached the printer whole, delimiters inside it included.
  bool achou = false;
  for (const auto& p : impressora.Pedidos)
    if (p.Comando == "VendeItem") {
      achou = true;
      EXPECT_EQ(p.Valor("NomeProduto"), "ITEM \"ESPECIAL\"; 1/2 {kg}");
    }
  EXPECT_TRUE(achou);

  const std::vector<Bloco> blocos = BlocosDoLog(log);
  ASSERT_EQ(blocos.size(), impressora.Quadros.size());
  ASSERT_EQ(impressora.Respostas.size(), impressora.Quadros.size());
  for (size_t i = 0; i < blocos.size(); ++i) {
    SCOPED_TRACE("command " + std::to_string(i + 1));
    EXPECT_EQ(blocos[i].tx, "            TX -> " + sim::TraduzLog(impressora.Quadros[i]));
    ASSERT_GE(blocos[i].rx.size(), 18u);
    EXPECT_EQ(blocos[i].rx.substr(11, 7), " RX <- ");
    EXPECT_EQ(blocos[i].rx.substr(18), sim::TraduzLog(impressora.Respostas[i]));
  }
}
