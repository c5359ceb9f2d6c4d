// The Sweda driver end to end: the component opens the simulated printer on a
// pseudo-terminal through a mapped COM name and the real termios layer, runs
// a receipt, and the command log is held line by line against the frames the
// printer received and the replies it sent. The end-of-printing polls go
// straight to the line and are not logged.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "apoio/LogComandos.h"
#include "core/VornECF.h"
#include "platform/Sistema.h"
#include "sim/Simulacao.h"
#include "sim/sweda/SimSweda.h"
#include "sweda/AmbienteSweda.h"

using namespace vorn;
using vorn::sim::SimSweda;

namespace {

struct Bloco {
  std::string tx, rx;
};

std::vector<Bloco> BlocosDoLog(const std::string& arquivo) {
  std::string conteudo;
  LeArquivo(arquivo, conteudo);
  const TLinhas linhas = LinhasDeTexto(conteudo);
  std::vector<Bloco> blocos;
  for (size_t i = 0; i + 1 < linhas.size(); ++i) {
    if (linhas[i].rfind("            TX -> ", 0) != 0) continue;
    const std::string& rx = linhas[i + 1];
    EXPECT_EQ(rx.substr(0, 3), "   ");
    EXPECT_EQ(rx.substr(11, 7), " RX <- ");
    blocos.push_back({linhas[i].substr(18), rx.substr(18)});
  }
  return blocos;
}

// Every logged exchange against the printer's record, in order. The
// end-of-printing polls ("23", or "271" on sub-model A) are the only frames
// allowed to be missing from the log.
void ComparaLog(const std::string& log, const SimSweda& impressora) {
  const std::vector<Bloco> blocos = BlocosDoLog(log);
  size_t i = 0;
  for (size_t k = 0; k < blocos.size(); ++k) {
    SCOPED_TRACE("bloco " + std::to_string(k + 1) + ": " + blocos[k].tx);
    auto confere = [&](size_t j) {
      return blocos[k].tx == sim::TraduzLog(impressora.Quadros[j]) &&
             blocos[k].rx == sim::TraduzLog(impressora.Respostas[j]);
    };
    while (i < impressora.Comandos.size() && !confere(i) &&
           (impressora.Comandos[i] == "23" || impressora.Comandos[i] == "271"))
      ++i;
    ASSERT_LT(i, impressora.Comandos.size());
    EXPECT_TRUE(confere(i)) << sim::TraduzLog(impressora.Quadros[i]) << " / " << sim::TraduzLog(impressora.Respostas[i]);
    ++i;
  }
  for (; i < impressora.Comandos.size(); ++i)
    EXPECT_TRUE(impressora.Comandos[i] == "23" || impressora.Comandos[i] == "271") << impressora.Comandos[i];
}

std::string ArquivoTemporario(const std::string& nome) {
  const std::string caminho = ::testing::TempDir() + nome;
  ApagaArquivo(caminho);
  return caminho;
}

void ReciboCurto(TVornECF& ecf) {
  ecf.AbreCupom();
  ecf.VendeItem("7891000100103", "ARROZ TIPO 1 5KG", "T01", 2, 21.90);
  ecf.SubtotalizaCupom(-1);
  ecf.EfetuaPagamento("01", 50.00);
  ecf.FechaCupom("OBRIGADO");
}

TEST(SwedaFimAFim, ReciboPorPseudoTerminal) {
  SimSweda impressora;
  impressora.Configura('H', "1.0");
  impressora.TempoImpressaoMs = 50;
  auto pty = std::make_unique<sim::SimPty>(&impressora);
  pty->MapeiaCOM(8);

  const std::string log = ArquivoTemporario("sweda_e2e_pty_log.txt");
  {
    TVornECF ecf;
    ecf.SetModelo(ecfSweda);
    ecf.SetPorta("COM8");
    ecf.SetArqLOG(log);
    ecf.SetTimeOut(3);
    ecf.SetIntervaloAposComando(10);
    ecf.Ativar();
    ASSERT_TRUE(ecf.Ativo());
    EXPECT_EQ(ecf.DescricaoModelo(), "Sweda ST100 (ST) MFD");
    EXPECT_EQ(ecf.NumSerie(), "SW031300000000012345");
    const std::string coo = ecf.NumCupom();
    ReciboCurto(ecf);
    EXPECT_EQ(ecf.Estado(), estLivre);
    EXPECT_NE(ecf.NumCupom(), coo);
    ecf.Desativar();
  }
  pty.reset();  // the printer's thread ends here; its records are ours to read

  ComparaLog(log, impressora);
  ApagaArquivo(log);
}

TEST(SwedaFimAFim, LogDeUmReciboLinhaALinha) {
  for (char letra : {'A', 'C', 'H'}) {
    SCOPED_TRACE(letra);
    teste::AmbienteSweda a(letra, letra == 'A' ? "0.3" : "1.2");
    const std::string log = ArquivoTemporario("sweda_e2e_recibo_log.txt");
    a.ecf.SetArqLOG(log);
    a.Ativa();
    ReciboCurto(a.ecf);
    a.ecf.Desativar();
    ComparaLog(log, a.impressora);
    ApagaArquivo(log);
  }
}

}  // namespace
