// The Daruma driver end to end: the component opens the simulated printer on
// a pseudo-terminal through a mapped COM name and the real termios layer,
// activates it, sells a receipt, and the command log is held against the
// frames the printer received.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "daruma/DarumaTeste.h"
#include "sim/Familias.h"

using namespace vorn;
using namespace vorn::teste;

namespace {

TEST(DarumaFimAFim, CupomPorPseudoTerminal) {
  FormatSettings().DecimalSeparator = ',';
  sim::SimDaruma impressora;
  impressora.ConfiguraMFD("010059");
  impressora.MsPorImpressao = 20;
  auto pty = std::make_unique<sim::SimPty>(&impressora);
  pty->MapeiaCOM(9);

  const std::string log = ::testing::TempDir() + "daruma_e2e_log_" + std::to_string(::getpid()) + ".txt";
  ApagaArquivo(log);
  {
    TVornECF ecf;
    ecf.SetModelo(ecfDaruma);
    ecf.SetPorta("COM9");
    ecf.SetArqLOG(log);
    ecf.SetTimeOut(3);
    ecf.Ativar();
    ASSERT_TRUE(ecf.Ativo());
    EXPECT_EQ(ecf.ECF()->DescricaoModelo(), "Daruma FS-700L MFD");
    EXPECT_EQ(ecf.NumSerie(), "DR0106BR000000012345");
    EXPECT_EQ(ecf.Estado(), estLivre);
    const std::string antes = ecf.NumCupom();
    sim::ReciboCurto(ecf);
    EXPECT_NE(ecf.NumCupom(), antes);
    EXPECT_EQ(ecf.Estado(), estLivre);
    ecf.Desativar();
    EXPECT_FALSE(ecf.Device()->Ativo());
  }
  pty.reset();  // the printer's thread ends here; its records are ours to read

  // Every frame but the raw end-of-printing polls is in the log, in order,
  // with the reply the printer gave it.
  std::vector<std::string> quadros, respostas;
  for (size_t i = 0; i < impressora.Quadros.size(); ++i) {
    if (impressora.Quadros[i] == sim::SimDaruma::Quadro(GSs + "\x06") &&
        (i == 0 || impressora.Comandos[i - 1] != FSs + "R\xC8" "056"))
      continue;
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
