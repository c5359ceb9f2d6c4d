// The checked packed-BCD decoders shared by the families: valid BCD reads as
// its digits, a damaged half-byte is marked in its own place and refused,
// never read as another number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apoio/Falha.h"
#include "core/VornECFClass.h"
#include "drivers/comum/BCD.h"

using namespace vorn;

namespace {

std::string B(std::initializer_list<int> l) {
  std::string s;
  for (int b : l) s += static_cast<char>(b);
  return s;
}

TEST(ComumBCD, DigitosMarcamOMeioByteDanificadoNoSeuLugar) {
  struct Caso {
    std::string dados, digitos;
  };
  const std::vector<Caso> casos = {
      {"", ""},
      {B({0x00}), "00"},
      {B({0x12, 0x34, 0x09}), "123409"},
      {B({0x99, 0x99}), "9999"},
      {B({0x1A, 0x23}), "1?23"},      // low half damaged: the digits after it stay in place
      {B({0xA1, 0x23}), "?123"},      // high half
      {B({0xFF, 0x00}), "??00"},      // an unprogrammed byte
      {B({0x12, 0x3F, 0x45}), "123?45"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.digitos);
    EXPECT_EQ(DigitosBCD(c.dados), c.digitos);
  }
}

TEST(ComumBCD, InteiroAceitaSoDigitos) {
  struct Caso {
    std::string dados;
    int64_t valor;
  };
  const std::vector<Caso> casos = {
      {B({0x00, 0x00, 0x00}), 0},
      {B({0x00, 0x12, 0x34}), 1234},
      {B({0x99, 0x99, 0x99}), 999999},
      {B({0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0x56, 0x78}), 123456789012345678},
  };
  for (const auto& c : casos) EXPECT_EQ(InteiroBCD(c.dados, "COO", "Teste"), c.valor);
}

TEST(ComumBCD, InteiroRecusaOQueNaoEhNumero) {
  // A damaged COO must not read as 1023 (the lenient reading of 0x1A 0x23
  // gives the three digits "10" "3", or drops one).
  EXPECT_FALHA(InteiroBCD(B({0x00, 0x1A, 0x23}), "COO", "Bematech"), EVornECFSemResposta,
               "Resposta inválida da Impressora Bematech: COO não é um número (001?23)");
  EXPECT_FALHA(InteiroBCD("", "COO", "Bematech"), EVornECFSemResposta,
               "Resposta inválida da Impressora Bematech: COO não é um número ()");
  // More than 18 digits cannot be held.
  EXPECT_FALHA_TRECHO(InteiroBCD(std::string(10, '\x11'), "GT", "X"), EVornECFSemResposta, "GT não é um número");
  struct Caso {
    std::string digitos;
    bool numero;
  };
  const std::vector<Caso> casos = {
      {"0", true},  {"000123", true}, {"999999999999999999", true}, {"1234567890123456789", false},
      {"12 3", false}, {" 123", false}, {"-12", false}, {"+12", false}, {"1.5", false}, {"?", false}, {"", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.digitos);
    if (c.numero)
      EXPECT_NO_THROW(InteiroDigitos(c.digitos, "Campo", "Teste"));
    else
      EXPECT_THROW(InteiroDigitos(c.digitos, "Campo", "Teste"), EVornECFSemResposta);
  }
}

TEST(ComumBCD, DigitosChecadosGuardamOsZerosERecusamODano) {
  EXPECT_EQ(DigitosBCDChecados(B({0x00, 0x01, 0x00}), "Versão", "Teste"), "000100");
  EXPECT_FALHA(DigitosBCDChecados(B({0x01, 0xF3}), "Versão", "Teste"), EVornECFSemResposta,
               "Resposta inválida da Impressora Teste: Versão não é um número (01?3)");
}

}  // namespace
