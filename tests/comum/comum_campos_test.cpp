// The field checks every driver puts a value through before it goes into a
// fixed-width or positional slot: a table of values that fit (and the bytes
// they become) and of values refused with the field named.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "apoio/Falha.h"
#include "core/VornECFClass.h"
#include "drivers/comum/Campos.h"
#include "platform/DataHora.h"
#include "platform/Texto.h"

using namespace vorn;

namespace {

class ComumCampos : public ::testing::Test {
protected:
  void SetUp() override { FormatSettings().DecimalSeparator = ','; }
};

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

TEST_F(ComumCampos, NumerosQueCabem) {
  struct Caso {
    const char* nome;
    std::string obtido, esperado;
  };
  const std::vector<Caso> casos = {
      {"centavos", CampoCentavos(12.34, 8, "Valor"), "00001234"},
      {"centavos no limite", CampoCentavos(999999.99, 8, "Valor"), "99999999"},
      {"zero", CampoCentavos(0, 4, "Valor"), "0000"},
      // Halves go to the even neighbour, as the printer rounds.
      {"meio para o par abaixo", CampoNumerico(0.125, 100, 4, "V"), "0012"},
      {"meio para o par acima", CampoNumerico(0.135, 100, 4, "V"), "0014"},
      {"inteiro", CampoInteiro(42, 6, "COO"), "000042"},
      {"inteiro máximo", CampoInteiro(999999, 6, "COO"), "999999"},
      {"quantidade", CampoQuantidade(1.5, 3, 7, "Quantidade"), "0001500"},
      {"quantidade mínima", CampoQuantidade(0.001, 3, 7, "Quantidade"), "0000001"},
      {"código completado", CodigoNumerico("1", 2, "Alíquota"), "01"},
      {"código cheio", CodigoNumerico("16", 2, "Alíquota"), "16"},
      {"texto limpo", TextoCampo(std::string("A\x00" "B\r\nC\x7F" "ã", 8)), "A B  C ã"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(c.obtido, c.esperado);
  }
  EXPECT_EQ(MaiorCampo(1), 9);
  EXPECT_EQ(MaiorCampo(18), 999999999999999999);
  EXPECT_EQ(ValorCampo(2.5, 1, 2, "V"), 2);
}

// A scaled field takes the decimal the caller wrote, not the double's binary
// product; the item total is the exact product of the fields as sent.
TEST_F(ComumCampos, DecimaisComoEscritos) {
  struct Caso {
    double valor;
    int casas;
    int64_t esperado;
  } casos[] = {
      {2.675, 2, 268},         // 2.675 × 100 is exactly 267.5 as a double: a tie, to the even neighbour
      {1.005, 2, 100},         // a tie: to the even neighbour
      {1.015, 2, 102},         // a tie: to the even neighbour (the double product is 101.4999...)
      {1.035, 2, 104},         // a tie: to the even neighbour (the double product is 103.4999...)
      {1.055, 2, 106},         // a tie: to the even neighbour
      {0.1 + 0.2, 3, 300},     {0.7 + 0.1, 3, 800},   {1.2301, 3, 1230},  {2.0004, 3, 2000},
      {999.999, 3, 999999},    {999.999, 2, 100000},  {4.35, 2, 435},     {1.1, 3, 1100},
      {0.0004, 2, 0},          {0.005, 2, 0},         {0.0051, 2, 1},     {123456789.0, 0, 123456789},
      {1e-7, 3, 0},            {-2.675, 2, -268},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::to_string(c.valor) + " " + std::to_string(c.casas));
    int64_t n = -1;
    ASSERT_TRUE(EscalaDecimal(c.valor, c.casas, n));
    EXPECT_EQ(n, c.esperado);
  }
  int64_t n = 0;
  EXPECT_FALSE(EscalaDecimal(NaN, 2, n));
  EXPECT_FALSE(EscalaDecimal(1e17, 2, n));
  EXPECT_EQ(CampoCentavos(2.675, 6, "Preço"), "000268");
  EXPECT_EQ(CampoQuantidade(0.1 + 0.2, 3, 7, "Quantidade"), "0000300");
  // The fields every driver sends take the decimal as written too: rounding
  // the double product instead gives 101, 103 and 2001 here.
  EXPECT_EQ(CampoCentavos(1.015, 6, "Preço"), "000102");
  EXPECT_EQ(ValorCampo(1.035, 100, 6, "Preço"), 104);
  EXPECT_EQ(ValorCampo(1.055, 100, 6, "Preço"), 106);
  EXPECT_EQ(CampoNumerico(0.0125, 1000, 4, "Preço"), "0012");   // 12.5: to the even neighbour
  EXPECT_EQ(CampoNumerico(2.0005, 1000, 5, "Preço"), "02000");  // the double product is 2000.5000000000002

  // 0.3 × 4.35 = 1.305: a rounding printer takes the half cent to the even
  // neighbour, as money sent to a printer is rounded.
  EXPECT_EQ(TotalItemCentavos(300, 3, 435, 2, true), 130);
  EXPECT_EQ(TotalItemCentavos(300, 3, 435, 2, false), 130);
  EXPECT_EQ(TotalItemCentavos(500, 3, 250, 3, true), 12);    // 0.5 × 0.25 = 0.125
  EXPECT_EQ(TotalItemCentavos(2500, 3, 50, 3, true), 12);    // 2.5 × 0.05 = 0.125
  EXPECT_EQ(TotalItemCentavos(500, 3, 270, 3, true), 14);    // 0.135: up to the even neighbour
  EXPECT_EQ(TotalItemCentavos(3, 0, 1015, 3, true), 304);    // 3.045
  EXPECT_EQ(TotalItemCentavos(1230, 3, 99990, 3, true), 12299);  // 122.9877
  EXPECT_EQ(TotalItemCentavos(1230, 3, 2675, 3, true), 329);  // 3.29025
  EXPECT_EQ(TotalItemCentavos(999999, 3, 2675, 3, false), 267499);
  EXPECT_EQ(TotalItemCentavos(2, 0, 5, 1, true), 100);        // fewer than two decimals
  EXPECT_EQ(ProdutoDecimal(1005, 3, 1100, 3, 3, true), 1106);  // 1.1055 in thousandths: up to the even
  EXPECT_EQ(ProdutoDecimal(1, 0, 11045, 4, 3, true), 1104);    // 1.1045: down to the even
  EXPECT_EQ(ProdutoDecimal(1, 0, 11045, 4, 3, false), 1104);

  EXPECT_EQ(TextoDecimal(123450, 3, ','), "123,450");
  EXPECT_EQ(TextoDecimal(123450, 3, ',', '\0', true), "123,45");
  EXPECT_EQ(TextoDecimal(300000, 5, ',', '\0', true), "3");
  EXPECT_EQ(TextoDecimal(5, 2, ','), "0,05");
  EXPECT_EQ(TextoDecimal(123456789, 2, ',', '.'), "1.234.567,89");
  EXPECT_EQ(TextoDecimal(-268, 2, ','), "-2,68");
}

TEST_F(ComumCampos, NumerosQueNaoCabemSaoRecusadosPeloNome) {
  EXPECT_FALHA(CampoCentavos(1000000.00, 8, "Valor Unitário"), EVornECFCMDInvalido,
               "Valor inválido para o campo Valor Unitário: 1000000 (o ECF aceita de 0 a 8 dígitos)");
  EXPECT_FALHA(CampoCentavos(-0.01, 8, "Valor"), EVornECFCMDInvalido,
               "Valor inválido para o campo Valor: -0,01 (o ECF aceita de 0 a 8 dígitos)");
  EXPECT_FALHA(CampoCentavos(NaN, 8, "Valor"), EVornECFCMDInvalido,
               "Valor inválido para o campo Valor: não numérico (o ECF aceita de 0 a 8 dígitos)");
  EXPECT_FALHA(CampoInteiro(1000000, 6, "COO"), EVornECFCMDInvalido,
               "Valor inválido para o campo COO: 1000000 (o ECF aceita de 0 a 6 dígitos)");
  EXPECT_FALHA(CampoInteiro(-1, 6, "COO"), EVornECFCMDInvalido,
               "Valor inválido para o campo COO: -1 (o ECF aceita de 0 a 6 dígitos)");
  // A quantity that rounds to nothing is not a sale.
  EXPECT_FALHA(CampoQuantidade(0.0004, 3, 7, "Quantidade"), EVornECFCMDInvalido,
               "Valor inválido para o campo Quantidade: 0,0004 (deve ser maior que zero com 3 casas decimais)");
  for (double v : {Inf, -Inf, NaN, 1e300, -1e300}) {
    SCOPED_TRACE(v);
    EXPECT_THROW(CampoNumerico(v, 1000, 7, "Q"), EVornECFCMDInvalido);
    EXPECT_THROW(ValorCampo(v, 1, 18, "Q"), EVornECFCMDInvalido);
  }
}

TEST_F(ComumCampos, CodigosDeLarguraETipo) {
  struct Caso {
    std::string valor;
    int minimo, maximo;
    TipoCodigo tipo;
    bool aceito;
  };
  const std::vector<Caso> casos = {
      {"01", 2, 2, TipoCodigo::Digitos, true},
      {"1", 2, 2, TipoCodigo::Digitos, false},
      {"001", 2, 2, TipoCodigo::Digitos, false},
      {"0A", 2, 2, TipoCodigo::Digitos, false},
      {"T1", 1, 2, TipoCodigo::Alfanumerico, true},
      {"T-", 1, 2, TipoCodigo::Alfanumerico, false},
      {"", 1, 2, TipoCodigo::Alfanumerico, false},
      {"KG ", 2, 3, TipoCodigo::Imprimivel, true},
      {"ã", 1, 2, TipoCodigo::Imprimivel, true},
      {std::string("K\x00", 2), 2, 2, TipoCodigo::Imprimivel, false},
      {"K\x7F", 2, 2, TipoCodigo::Imprimivel, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.valor);
    if (c.aceito)
      EXPECT_EQ(CampoCodigo(c.valor, c.minimo, c.maximo, c.tipo, "Código"), c.valor);
    else
      EXPECT_THROW(CampoCodigo(c.valor, c.minimo, c.maximo, c.tipo, "Código"), EVornECFCMDInvalido);
  }
  // A control byte is shown escaped, so the message is not cut short.
  EXPECT_FALHA(CampoCodigo(std::string("K\x00", 2), 2, 2, TipoCodigo::Imprimivel, "Unidade"), EVornECFCMDInvalido,
               "Valor inválido para o campo Unidade: K\\x00 (o ECF aceita 2 caracteres imprimíveis)");
  EXPECT_FALHA(CodigoNumerico("123", 2, "Alíquota"), EVornECFCMDInvalido,
               "Valor inválido para o campo Alíquota: 123 (o ECF aceita 1 a 2 dígitos)");
}

TEST_F(ComumCampos, Datas) {
  EXPECT_EQ(CampoData(EncodeDate(2026, 12, 14), "Data"), EncodeDate(2026, 12, 14));
  EXPECT_EQ(CampoData(EncodeDate(2000, 1, 1), "Data", 2000, 2099), EncodeDate(2000, 1, 1));
  EXPECT_THROW(CampoData(EncodeDate(1999, 12, 31), "Data", 2000, 2099), EVornECFCMDInvalido);
  EXPECT_THROW(CampoData(EncodeDate(2100, 1, 1), "Data"), EVornECFCMDInvalido);
  EXPECT_FALHA(CampoData(NaN, "Data Inicial"), EVornECFCMDInvalido,
               "Valor inválido para o campo Data Inicial: não numérico (uma data de 1900 a 2099)");
  EXPECT_THROW(CampoData(1e12, "Data"), EVornECFCMDInvalido);
  EXPECT_THROW(CampoData(-1e12, "Data"), EVornECFCMDInvalido);
}

}  // namespace
