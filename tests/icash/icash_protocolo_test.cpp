// The ICash protocol as pure functions: frames, completion and checking of
// framed replies, report texts, status and error texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/comum/QuadroSoma16.h"
#include "drivers/icash/ICashProtocolo.h"
#include "sim/icash/SimICash.h"

using namespace vorn;
using namespace vorn::icash;

namespace {
// Builds the bytes from ints one by one, so control bytes such as 0x02 and 0x00 stay in the
// string; a plain literal would stop at the first NUL.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}
}  // namespace

TEST(ICashProtocolo, QuadroDo10) {
  // An empty command gives an empty string, not a frame around nothing.
  EXPECT_EQ(MontaQuadro("10"), B({0x02, '1', '0', 0x03, 0x00, 0x66}));
  EXPECT_EQ(MontaQuadro(""), "");
  // The driver's frame builder and the simulator's must agree byte for byte, or the simulator
  // would read frames the driver never sends.
  EXPECT_EQ(MontaQuadro("67089"), sim::SimICash::Quadro("67089"));
}

TEST(ICashProtocolo, RespostaComQuadroConferida) {
  const std::string r = sim::SimICash::Resposta('0', ' ', "01.05");
  // Each cut from 3 bytes up to one short of the whole must read Incompleta, so a reply is only
  // taken once its last byte is in.
  for (size_t n = 3; n < r.size(); ++n) EXPECT_EQ(LeituraNormal(r.substr(0, n)), Leitura::Incompleta) << n;
  EXPECT_EQ(LeituraNormal(r), Leitura::Completa);
  EXPECT_EQ(DadosNormal(r), "01.05");
  // A trailing byte does not spoil a whole reply.
  EXPECT_EQ(LeituraNormal(r + "\x06"), Leitura::Completa);
  EXPECT_EQ(DadosNormal(r + "\x06"), "01.05");
  // One changed byte: refused.
  for (size_t i = 3; i < r.size(); ++i) {
    // Bytes equal to 0x03 are left as they are; every other byte from index 3 on, with its low bit
    // flipped, must read ConferenciaErrada.
    if (r[i] == 0x03) continue;
    std::string ruim = r;
    ruim[i] = static_cast<char>(ruim[i] ^ 0x01);
    EXPECT_EQ(LeituraNormal(ruim), Leitura::ConferenciaErrada) << i;
  }
  // A frame with no data is whole too.
  const std::string vazia = sim::SimICash::Resposta('0', ' ', "");
  // A reply with empty data still has 8 bytes, and it is Completa.
  EXPECT_EQ(vazia.size(), 8u);
  EXPECT_EQ(LeituraNormal(vazia), Leitura::Completa);
  EXPECT_EQ(DadosNormal(vazia), "");
  // The two bytes alone give no data and do not throw.
  EXPECT_EQ(DadosNormal("0 "), "");
}

TEST(ICashProtocolo, ModoRelatorio) {
  // The explicit length 14 keeps the NUL inside the text; the report ends with 0x0C and two bytes.
  const std::string r = std::string("RELAT\0RIO\r\nFIM", 14) + "\x0C" "0 ";
  // Without its last byte the report is not done; 0x0C and a single byte are not enough either.
  EXPECT_FALSE(RelatorioCompleto(r.substr(0, r.size() - 1)));
  EXPECT_FALSE(RelatorioCompleto("\x0C" "0"));
  EXPECT_TRUE(RelatorioCompleto(r));
  // One byte of text before the 0x0C and its two bytes is already a whole report.
  EXPECT_TRUE(RelatorioCompleto("X\x0C" "0 "));
  // The text keeps its first characters; NULs become blanks.
  EXPECT_EQ(TextoRelatorio(r), "RELAT RIO\r\nFIM");
  EXPECT_EQ(TrocaNulosPorEspacos(std::string("a\0b", 3)), "a b");
}

TEST(ICashProtocolo, TextosDeStatusEmWindows1252) {
  struct Caso {
    int byte;
    std::string texto;
  };
  // Expected texts are Windows-1252 escapes, not UTF-8. Byte 0 has no text; a byte with no entry
  // falls back to its decimal value, 'Z' giving 90.
  const std::vector<Caso> casos = {
      {0, ""},
      {'0', "Em per\xEDodo de vendas"},
      {'1', "Cupom Fiscal Aberto (Cabe\xE7" "alho Impresso)"},
      {'2', "Cupom Fiscal em Posi\xE7\xE3o de Efetuar Venda"},
      {'3', "Cupom Fiscal Totalizando Venda"},
      {'4', "Cupom Fiscal Finalizando a Totaliza\xE7\xE3o (Formas de Pagamento)"},
      {'5', "Cupom Fiscal com Totaliza\xE7\xE3o Finalizada"},
      {'6', "Cupom N\xE3o Fiscal Aberto"},
      {'7', "Cupom N\xE3o Fiscal em Posi\xE7\xE3o de Efetuar Venda"},
      {'8', "Cupom N\xE3o Fiscal Totalizando Venda"},
      {'9', "Cupom N\xE3o Fiscal Finalizando a Totaliza\xE7\xE3o"},
      {'A', "Cupom N\xE3o Fiscal com Totaliza\xE7\xE3o Finalizada"},
      {'B', "Emitindo Relat\xF3rio Gerencial"},
      {'C', "Em Interven\xE7\xE3o T\xE9" "cnica"},
      {'D', "Dia j\xE1 Encerrado"},
      {'E', "Obrigat\xF3rio Fechar Dia"},
      {'F', "Comprovante de Cr\xE9" "dito/D\xE9" "bito Aberto"},
      {'G', "Comprovante de Estorno Cr\xE9" "dito/D\xE9" "bito Aberto"},
      {'H', "Fora de Per\xEDodo de Vendas"},
      {'Z', "Status retornado pelo ECF ICash: 90"},
  };
  for (const Caso& c : casos) EXPECT_EQ(DescricaoStatus(static_cast<uint8_t>(c.byte), "ICash"), c.texto) << c.byte;
}

TEST(ICashProtocolo, TextosDeErroEmWindows1252) {
  struct Caso {
    int byte;
    std::string texto;
  };
  // A blank error byte means no error and gives an empty text; an unlisted byte, NUL or '0'
  // included, gives its decimal value.
  const std::vector<Caso> casos = {
      {' ', ""},
      {'#', "Tamanho do Comando Inv\xE1lido"},
      {'$', "Comando Inv\xE1lido"},
      {'%', "O Comando deve ser executado ap\xF3s zerar toda a mem\xF3ria"},
      {'&', "N\xE3o \xE9 ap\xF3s Redu\xE7\xE3o Z"},
      {'\'', "Erro de Cupom Aberto"},
      {'(', "Dados Num\xE9ricos Inv\xE1lidos"},
      {')', "Data e Hora Inv\xE1lida"},
      {'*', "Comando j\xE1 executado ou proibido"},
      {'+', "Erro de Texto Inv\xE1lido"},
      {',', "Erro de Sequencia de Opera\xE7\xE3o"},
      {'-', "Erro de Parametro Inv\xE1lido"},
      {'/', "Necess\xE1rio Programa\xE7\xE3o Pr\xE9via"},
      {0x40, "Jumper de Interven\xE7\xE3o na Posi\xE7\xE3o Errada"},
      {'C', "Redu\xE7\xE3o Z do Dia j\xE1 Realizada"},
      {'D', "Efetuar Redu\xE7\xE3o Z"},
      {'O', "Erro n\xE3o Definido!"},
      {'.', "Erro retornado pelo ECF ICash: 46"},
      {0, "Erro retornado pelo ECF ICash: 0"},
      {'0', "Erro retornado pelo ECF ICash: 48"},
  };
  // The model name passed here is the one that shows in the fallback text.
  for (const Caso& c : casos) EXPECT_EQ(DescricaoErro(static_cast<uint8_t>(c.byte), "ICash"), c.texto) << c.byte;
}
