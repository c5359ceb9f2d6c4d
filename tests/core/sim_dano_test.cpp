// The scripted line's damaged digit: one digit of one reply arrives as
// another character, every other byte as the printer sent it.
#include <gtest/gtest.h>

#include <string>

#include "sim/Simulacao.h"

using namespace vorn;
using namespace vorn::sim;

namespace {

// Answers every line ended by CR with "R" + the line + CR.
class SimEcoDano : public SimImpressora {
public:
  void Recebe(const std::string& bytes) override {
    entrada_ += bytes;
    for (size_t p = entrada_.find('\r'); p != std::string::npos; p = entrada_.find('\r')) {
      const std::string q = entrada_.substr(0, p);
      entrada_.erase(0, p + 1);
      Responde("R" + q + "\r");
    }
  }

private:
  std::string entrada_;
};

TEST(SimLinhaDano, UmDigitoDeUmaRespostaChegaTrocado) {
  RelogioSimulado relogio;
  SimEcoDano sim;
  LinhaScript linha{relogio, &sim};
  linha.Abre("COM1");
  struct Caso {
    const char* enviado;
    int digito;
    const char* recebido;
    bool danificou;
  };
  const Caso casos[] = {
      {"A0123", 1, "RA?123\r", true},                                   // the first digit, a leading zero too
      {"A0123", 3, "RA01?3\r", true},  {"A0123", 4, "RA012?\r", true},  // the last
      {"A0123", 5, "RA0123\r", false},                                  // past the reply's digits: as sent
      {"ABC", 1, "RABC\r", false},
  };
  for (const Caso& c : casos) {
    linha.DanificaNaResposta = linha.Respostas + 1;
    linha.DanificaDigito = c.digito;
    linha.Danificou = false;
    linha.EnviaTexto(std::string(c.enviado) + "\r");
    EXPECT_EQ(linha.RecebePacote(100), c.recebido) << c.enviado << " " << c.digito;
    EXPECT_EQ(linha.Danificou, c.danificou) << c.enviado << " " << c.digito;
  }
  // One reply only: the next arrives whole.
  linha.DanificaNaResposta = linha.Respostas + 1;
  linha.DanificaDigito = 1;
  linha.EnviaTexto("X1\r");
  EXPECT_EQ(linha.RecebePacote(100), "RX?\r");
  linha.EnviaTexto("X1\r");
  EXPECT_EQ(linha.RecebePacote(100), "RX1\r");
}

}  // namespace
