// The Quattro driver end to end: the component opens the simulated printer on
// a pseudo-terminal through a mapped COM name and the real termios layer,
// runs a receipt, and the command log is held line by line against the
// frames the printer received and the replies it sent. The end-of-printing
// polls ("23") go straight to the line and are not logged.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "apoio/LogComandos.h"
#include "core/VornECF.h"
#include "platform/Sistema.h"
#include "quattro/AmbienteQuattro.h"
#include "sim/Simulacao.h"
#include "sim/quattro/SimQuattro.h"

using namespace vorn;
using vorn::sim::SimQuattro;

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

// Every logged exchange against the printer's record, in order; only the
// end-of-printing polls may be missing from the log.
void ComparaLog(const std::string& log, const SimQuattro& impressora, size_t minimo) {
  const std::vector<Bloco> blocos = BlocosDoLog(log);
  EXPECT_GE(blocos.size(), minimo);
  size_t i = 0;
  for (size_t k = 0; k < blocos.size(); ++k) {
    SCOPED_TRACE("bloco " + std::to_string(k + 1) + ": " + blocos[k].tx);
    auto confere = [&](size_t j) {
      return blocos[k].tx == sim::TraduzLog(impressora.Quadros[j]) &&
             blocos[k].rx == sim::TraduzLog(impressora.Respostas[j]);
    };
    while (i < impressora.Comandos.size() && !confere(i) && impressora.Comandos[i] == "23") ++i;
    ASSERT_LT(i, impressora.Comandos.size());
    EXPECT_TRUE(confere(i)) << sim::TraduzLog(impressora.Quadros[i]) << " / " << sim::TraduzLog(impressora.Respostas[i]);
    ++i;
  }
  for (; i < impressora.Comandos.size(); ++i) EXPECT_EQ(impressora.Comandos[i], "23");
}

std::string ArquivoTemporario(const std::string& nome) {
  const std::string caminho = ::testing::TempDir() + nome;
  ApagaArquivo(caminho);
  return caminho;
}

void Recibo(TVornECF& ecf) {
  ecf.AbreCupom();
  ecf.VendeItem("7891000100103", "ARROZ TIPO 1 5KG", "T01", 2, 21.90);
  ecf.SubtotalizaCupom(-1);
  ecf.EfetuaPagamento("01", 50.00);
  ecf.FechaCupom("OBRIGADO");
}

TEST(QuattroFimAFim, ReciboPorPseudoTerminal) {
  SimQuattro impressora;
  impressora.TempoImpressaoMs = 50;
  auto pty = std::make_unique<sim::SimPty>(&impressora);
  pty->MapeiaCOM(8);

  const std::string log = ArquivoTemporario("quattro_e2e_pty_log.txt");
  {
    TVornECF ecf;
    ecf.SetModelo(ecfQuattro);
    ecf.SetPorta("COM8");
    ecf.SetArqLOG(log);
    ecf.SetTimeOut(3);
    ecf.SetIntervaloAposComando(10);
    ecf.Ativar();
    ASSERT_TRUE(ecf.Ativo());
    EXPECT_EQ(ecf.DescricaoModelo(), "Quattro");
    EXPECT_EQ(ecf.NumSerie(), "QT1234");
    const std::string coo = ecf.NumCupom();
    Recibo(ecf);
    EXPECT_EQ(ecf.Estado(), estLivre);
    EXPECT_NE(ecf.NumCupom(), coo);
    ecf.Desativar();
  }
  pty.reset();  // the printer's thread ends here; its records are ours to read

  ComparaLog(log, impressora, 10);
  ApagaArquivo(log);
}

TEST(QuattroFimAFim, LogDeDocumentosLinhaALinha) {
  teste::AmbienteQuattro a;
  const std::string log = ArquivoTemporario("quattro_e2e_docs_log.txt");
  a.ecf.SetArqLOG(log);
  a.Ativa();
  Recibo(a.ecf);
  a.ecf.AbreNaoFiscal();
  a.ecf.RegistraItemNaoFiscal("12", 10);
  a.ecf.EfetuaPagamentoNaoFiscal("01", 10);
  a.ecf.FechaNaoFiscal();
  a.ecf.AbreRelatorioGerencial();
  a.ecf.LinhaRelatorioGerencial("LINHA");
  a.ecf.FechaRelatorio();
  a.ecf.AbreCupomVinculado("121", "01", "", 0);
  a.ecf.LinhaCupomVinculado("VIA DO CLIENTE");
  a.ecf.FechaRelatorio();
  a.ecf.LeituraX();
  a.ecf.ReducaoZ();
  a.ecf.LerTotaisAliquota();
  a.ecf.LerTotaisFormaPagamento();
  a.ecf.LerTotaisComprovanteNaoFiscal();
  a.ecf.Desativar();
  ComparaLog(log, a.impressora, 40);
  ApagaArquivo(log);
}

TEST(QuattroFimAFim, RespostasEmPedacosEAtrasadas) {
  teste::AmbienteQuattro a;
  a.impressora.TamanhoPedaco = 3;
  a.impressora.PausaPedacoMs = 40;
  a.impressora.AtrasoMs = 500;
  a.Ativa();
  Recibo(a.ecf);
  EXPECT_EQ(a.ecf.NumCupom(), "000121");
  EXPECT_EQ(a.ecf.Estado(), estLivre);
}

TEST(QuattroFimAFim, RespostaCorrompidaNaoPassaPorSucesso) {
  teste::AmbienteQuattro a;
  a.Ativa();
  a.impressora.CorrompeProximoCheck = true;
  // "?+09..." is neither a success nor a refusal: it is not taken as done.
  EXPECT_THROW(a.ecf.AbreGaveta(), EVornECFSemResposta);
  // Blanks and line bytes in front of a reply are not part of it.
  a.impressora.RespostasFixas["5609"] = "\r\n  .+090123}";
  EXPECT_EQ(a.ecf.NumCupom(), "000123");
}

}  // namespace
