// The Bematech driver end to end: the component opens the simulated printer on
// a pseudo-terminal through a mapped COM name and the real termios layer, and
// the command log of an activation is held against the frames the printer
// received.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/VornECF.h"
#include "drivers/bematech/VornECFBematech.h"
#include "apoio/LogComandos.h"
#include "platform/Sistema.h"
#include "sim/bematech/SimBematech.h"
#include "sim/bematech/SimBematechDocumentos.h"
#include "sim/bematech/SimBematechTabelas.h"
#include "sim/Simulacao.h"

using namespace vorn;
using vorn::sim::SimBematech;

namespace {


struct Bloco {
  std::string cabecalho, tx, rx;
};

// The command blocks of a log: a header line "-- hh:nn:ss op", the TX line and
// the RX line. Lines of the driver's own (handshake failures) are not blocks.
std::vector<Bloco> BlocosDoLog(const std::string& arquivo) {
  std::string conteudo;
  LeArquivo(arquivo, conteudo);
  const TLinhas linhas = LinhasDeTexto(conteudo);
  std::vector<Bloco> blocos;
  for (size_t i = 0; i < linhas.size(); ++i) {
    if (linhas[i].rfind("-- ", 0) != 0) continue;
    Bloco b;
    b.cabecalho = linhas[i];
    size_t j = i + 1;
    while (j < linhas.size() && linhas[j].rfind("            TX -> ", 0) != 0) ++j;
    if (j + 1 >= linhas.size()) break;
    b.tx = linhas[j];
    b.rx = linhas[j + 1];
    blocos.push_back(b);
    i = j + 1;
  }
  return blocos;
}

// Commands whose reply never completed log an empty RX (the read loop empties
// the buffer when it gives up).
void ComparaLogComQuadros(const std::string& log, const SimBematech& impressora,
                          const std::set<std::string>& semResposta = {}) {
  const std::vector<Bloco> blocos = BlocosDoLog(log);
  ASSERT_EQ(blocos.size(), impressora.Quadros.size());
  ASSERT_EQ(impressora.Respostas.size(), impressora.Quadros.size());
  for (size_t i = 0; i < blocos.size(); ++i) {
    SCOPED_TRACE("command " + std::to_string(i + 1));
    EXPECT_EQ(blocos[i].tx, "            TX -> " + sim::TraduzLog(impressora.Quadros[i]));
    // "   hh:nn:ss RX <- " followed by the reply as the printer sent it after
    // its handshake byte.
    ASSERT_GE(blocos[i].rx.size(), 18u);
    EXPECT_EQ(blocos[i].rx.substr(0, 3), "   ");
    EXPECT_EQ(blocos[i].rx.substr(11, 7), " RX <- ");
    const bool vazio = semResposta.count(impressora.ComandosRecebidos[i]) > 0;
    EXPECT_EQ(blocos[i].rx.substr(18), vazio ? std::string() : sim::TraduzLog(impressora.Respostas[i]));
  }
}

std::string ArquivoTemporario(const std::string& nome) {
  const std::string caminho = ::testing::TempDir() + nome;
  ApagaArquivo(caminho);
  return caminho;
}

}  // namespace

TEST(BematechFimAFim, NumSeriePorPseudoTerminal) {
  SimBematech impressora;
  impressora.ConfiguraNovaGeracaoTermica();
  impressora.NumSerie = "5708090400000246810";
  auto pty = std::make_unique<sim::SimPty>(&impressora);
  pty->MapeiaCOM(8);

  const std::string log = ArquivoTemporario("bematech_e2e_pty_log.txt");
  {
    TVornECF ecf;
    ecf.SetModelo(ecfBematech);
    ecf.SetPorta("COM8");
    ecf.SetArqLOG(log);
    ecf.SetTimeOut(3);
    ecf.Ativar();
    ASSERT_TRUE(ecf.Ativo());
    EXPECT_EQ(ecf.ECF()->Colunas(), 40);
    EXPECT_EQ(ecf.NumSerie(), "5708090400000246810");
    EXPECT_EQ(ecf.NumVersao(), "010300");
    EXPECT_EQ(ecf.SubModeloECF(), "MP-4000 TH FI       ");
    EXPECT_TRUE(ecf.MFD());
    ecf.Desativar();
    EXPECT_FALSE(ecf.Device()->Ativo());
  }
  pty.reset();  // the printer's thread ends here; its records are ours to read

  ComparaLogComQuadros(log, impressora);
  ApagaArquivo(log);
}

TEST(BematechFimAFim, LogDaAtivacaoLinhaALinha) {
  struct Caso {
    const char* nome;
    bool antiga;
  };
  for (const Caso& c : {Caso{"nova geracao", false}, Caso{"geracao antiga", true}}) {
    SCOPED_TRACE(c.nome);
    sim::Bancada bancada;
    SimBematech impressora;
    impressora.ConfiguraGeracao(!c.antiga);
    bancada.Conecta("COM2", &impressora);
    const std::string log = ArquivoTemporario("bematech_e2e_ativacao_log.txt");
    {
      TVornECF ecf;
      ecf.SetModelo(ecfBematech);
      ecf.SetPorta("COM2");
      ecf.SetArqLOG(log);
      ecf.Ativar();
      ecf.Desativar();
    }
    if (c.antiga) {
      // The new-generation read is refused with a bare status pair and times
      // out: its block is followed by the ERRO block.
      std::string conteudo;
      LeArquivo(log, conteudo);
      EXPECT_NE(conteudo.find("----------------- ERRO -----------------"), std::string::npos);
    }
    ComparaLogComQuadros(log, impressora, c.antiga ? std::set<std::string>{"#)"} : std::set<std::string>{});
    // Every accepted frame was the driver's frame of the command it ran.
    ASSERT_EQ(impressora.ComandosRecebidos.size(), impressora.Quadros.size());
    for (size_t i = 0; i < impressora.Quadros.size(); ++i)
      EXPECT_EQ(impressora.Quadros[i], TVornECFBematech::MontaPacote(impressora.ComandosRecebidos[i]));
    ApagaArquivo(log);
  }
}

// On a live line the status pair of a reply whose handshake byte arrived
// garbled comes after the driver gave up on it. The item it answered was
// booked: the driver reads the late bytes off the line, asks the printer
// (the item count), and the sale goes on with the item booked once; every
// reading after it gets its own handshake.
TEST(BematechFimAFim, HandshakeEstragadoComStatusAtrasadoPorPseudoTerminal) {
  SimBematech impressora;
  impressora.ConfiguraNovaGeracaoTermica();
  sim::SimBematechDocumentos docs{impressora};
  sim::SimBematechTabelas tabelas{impressora, docs};
  int itens = 0;
  const SimBematech::Tratador item = impressora.Comandos.at("?");
  impressora.Comandos["?"] = [&](const std::string& cmd) {
    SimBematech::Resposta r = item(cmd);
    if (++itens == 1) {
      r.HandshakeEstragado = true;
      r.AtrasoMs = 80;
    }
    return r;
  };
  auto pty = std::make_unique<sim::SimPty>(&impressora);
  pty->MapeiaCOM(7);
  {
    TVornECF ecf;
    ecf.SetModelo(ecfBematech);
    ecf.SetPorta("COM7");
    ecf.SetTimeOut(3);
    int perguntas = 0;
    ecf.SetOnMsgRetentar([&perguntas](const std::string&, const std::string&, bool& r) {
      ++perguntas;
      r = false;
    });
    ecf.Ativar();
    TVornECFClass* d = ecf.ECF();
    d->AbreCupom();
    EXPECT_NO_THROW(d->VendeItem("7891", "ARROZ", "01", 1, 8.70));
    EXPECT_EQ(d->NumUltimoItem(), 1);
    const std::string coo = d->NumCupom();
    for (int k = 0; k < 8; ++k) EXPECT_EQ(d->NumCupom(), coo);
    EXPECT_EQ(d->Estado(), estVenda);
    EXPECT_EQ(perguntas, 0);
    ecf.Desativar();
  }
  pty.reset();
  EXPECT_EQ(itens, 1);
  EXPECT_EQ(docs.Atual.Itens.size(), 1u);
  EXPECT_EQ(docs.Atual.Total(), 870);
}
