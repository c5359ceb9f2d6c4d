// The collection of a short answer read straight from the port: bounded by
// time, not by reads, so that an answer arriving a byte at a time is read
// whole, and a silent or failing port still ends the wait.
#include <gtest/gtest.h>

#include <string>

#include "drivers/comum/ColetaResposta.h"
#include "platform/Relogio.h"
#include "sim/Simulacao.h"

using namespace vorn;

namespace {

// Answers any write with a fixed answer.
class SimRespostaFixa : public sim::SimImpressora {
public:
  void Recebe(const std::string&) override { Responde(Resposta); }
  std::string Resposta;
};

class ColetaRespostaTeste : public ::testing::Test {
protected:
  void SetUp() override {
    DefineRelogio(&relogio);
    linha.Abre("COM1");
  }
  void TearDown() override { DefineRelogio(nullptr); }
  sim::RelogioSimulado relogio;
  SimRespostaFixa sim;
  sim::LinhaScript linha{relogio, &sim};
};

TEST_F(ColetaRespostaTeste, RespostaNoRitmoDaLinhaChegaInteira) {
  // 15 bytes at 9600 baud after 50 ms: each read returns at the first byte,
  // so the answer takes about as many reads as it has bytes.
  sim.Resposta = "ABCDEFGHIJKLMNO";
  sim.Baud = 9600;
  sim.AtrasoMs = 50;
  linha.EnviaTexto("?");
  std::string buffer;
  int perguntas = 0;
  EXPECT_TRUE(ColetaResposta(linha, buffer, 1000, [&](std::string& r) {
    ++perguntas;
    return r.size() >= 15;
  }));
  EXPECT_EQ(buffer, sim.Resposta);
  EXPECT_GT(perguntas, 11);  // more reads than ten slices
  EXPECT_LT(relogio.AgoraMs(), 100);
}

TEST_F(ColetaRespostaTeste, SilencioEncerraNoTempo) {
  std::string buffer;
  int perguntas = 0;
  EXPECT_FALSE(ColetaResposta(linha, buffer, 1000, [&](std::string&) {
    ++perguntas;
    return false;
  }));
  EXPECT_EQ(relogio.AgoraMs(), 1000);
  EXPECT_EQ(perguntas, 11);  // before the first read and after each
  EXPECT_TRUE(buffer.empty());
}

TEST_F(ColetaRespostaTeste, PortaQueFalhaDeImediatoNaoPrendeAChamada) {
  // Every read fails at once, and no time passes: the count of empty reads
  // ends the wait.
  linha.Fecha();
  std::string buffer;
  int perguntas = 0;
  EXPECT_FALSE(ColetaResposta(linha, buffer, 1000, [&](std::string&) {
    ++perguntas;
    return false;
  }));
  EXPECT_EQ(perguntas, 11);
  EXPECT_EQ(relogio.AgoraMs(), 0);
}

TEST_F(ColetaRespostaTeste, RespostaQueJaEstaCompletaNaoLe) {
  std::string buffer = "PRONTO";
  sim.Resposta = "X";
  linha.EnviaTexto("?");
  EXPECT_TRUE(ColetaResposta(linha, buffer, 1000, [](std::string& r) { return r == "PRONTO"; }));
  EXPECT_EQ(buffer, "PRONTO");
  EXPECT_EQ(linha.RecebePacote(100), "X");
}

}  // namespace
