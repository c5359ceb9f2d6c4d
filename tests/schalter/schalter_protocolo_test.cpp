// The Schalter protocol without a line: frames and their check byte, the
// re-check of data replies, every status text in its Windows-1252 bytes, the
// state letters and the printer's number texts.
#include <gtest/gtest.h>

#include <string>

#include "apoio/LogComandos.h"
#include "drivers/schalter/SchalterProtocolo.h"
#include "platform/Texto.h"
#include "schalter/FixtureSchalter.h"

using namespace vorn;
using vorn::teste::B;

namespace {

// Each frame is the escape byte, the letter 'f', the command and one check byte that brings the
// sum of all its bytes to a multiple of 256.
TEST(SchalterProtocolo, QuadroDoStatusComSeuByteDeCheck) {
  // 0x1B + 0x66 + 0xDF + 0x20 + 0x20 = 0x1A0, taken to 0xA0: 0x100 - 0xA0.
  EXPECT_EQ(schalter::MontaPacote(std::string("\xDF") + "  "), B({0x1B, 0x66, 0xDF, 0x20, 0x20, 0x60}));
  // CheckByte must give exactly the byte MontaPacote appends, since both are checked against the
  // same frame.
  EXPECT_EQ(schalter::CheckByte(std::string("\xDF") + "  "), 0x60);
}

TEST(SchalterProtocolo, QuadrosSomamMultiploDe256) {
  for (const std::string& cmd : {std::string("\x01\x92"), std::string("\xE0") + "  ", std::string("\x12 "),
                                 std::string("\x14") + "OPER    ", B({0xD5, 0x00, 0x00, 0x00}), std::string("$01X")}) {
    const std::string q = schalter::MontaPacote(cmd);
    // Every frame is the command plus three bytes: the two-byte header and the check byte.
    ASSERT_EQ(q.size(), cmd.size() + 3);
    EXPECT_EQ(q.substr(0, 2), "\x1B" "f");
    unsigned soma = 0;
    // Iterating as unsigned char keeps bytes such as 0xD5 from counting as negative where char is
    // signed, and the unsigned sum keeps carries past 255.
    for (unsigned char c : q) soma += c;
    EXPECT_EQ(soma % 256, 0u) << sim::TraduzLog(q);
  }
  // A sum that ends at exactly 256 needs the check byte 0.
  const std::string cmd(1, static_cast<char>(256 - 0x1B - 0x66));
  // The single byte here is 0x7F, so header and command add up to exactly 256 before the check
  // byte.
  EXPECT_EQ(schalter::CheckByte(cmd), 0);
}

TEST(SchalterProtocolo, LinhaDeTextoSemByteDeCheck) {
  // A command starting with 'n' is a text line: escape, the text and a carriage return, with no
  // 'f' and no check byte. An empty command builds no frame at all.
  EXPECT_EQ(schalter::MontaPacote("nTEXTO"), std::string("\x1BnTEXTO\r"));
  EXPECT_EQ(schalter::MontaPacote(""), "");
}

TEST(SchalterProtocolo, RecheckDoRetorno) {
  const std::string bom = sim::SimSchalter::Dados(std::string("\xE0") + "0001");
  EXPECT_TRUE(schalter::RetornoConfere(bom));
  std::string ruim = bom;
  // Raising the last byte by one moves the sum off a multiple of 256, so the same reply must now
  // fail.
  ruim.back() = static_cast<char>(ruim.back() + 1);
  EXPECT_FALSE(schalter::RetornoConfere(ruim));
  // Data that begins with "n" carries its check byte like any other reply.
  EXPECT_TRUE(schalter::RetornoConfere(sim::SimSchalter::Dados("nABC")));
  // A bare header with no check byte is refused.
  EXPECT_FALSE(schalter::RetornoConfere("\x1B" "f"));
  // A lone zero byte sums to 0, a multiple of 256, yet is refused, so the check needs more than
  // the sum.
  EXPECT_FALSE(schalter::RetornoConfere(std::string(1, '\0')));
}

// Some texts are shared by several codes, which then end with their own code (73 and 118, 92, 94
// and 112). Codes with no text, here 3 and 255, get a generic text built from the model name
// passed in.
TEST(SchalterProtocolo, TextosDeStatus) {
  struct Caso {
    int codigo;
    const char* texto;
  } casos[] = {
      {2, "Impressora não responde."},
      {65, "Comando não permitido com a Impressora EM VENDA."},
      {68, "Cabeçalho de Venda já impresso"},
      {69, "Cabeçalho de Venda ainda não foi impresso"},
      {70, "Valor da venda do Item é inválido"},
      {73, "Valor Total de Pagamentos\x82 inferior ao Total da Venda  Erro:(73)"},
      {118, "Valor Total de Pagamentos\x82 inferior ao Total da Venda  Erro:(118)"},
      {79, "Checksum errado. Comando inválido"},
      {80, "A palavra \"TOTAL\" não pode ser enviada para a Impressora"},
      {81, "Papel próximo do fim."},
      {86, "Nao houve nenhum pagamento. Impossível fechar o cupom."},
      {87, "Cupom já totalizado"},
      {88, "Não é possível cancelar VENDA, pois ainda não foi iniciada."},
      {89, "Comando incompleto"},
      {90, "Cupom ainda está aberto. Termine a venda primeiro, ou cancele-a."},
      {91, "Impossivel cancelar. Ultimo documento não é um Cupom Fiscal."},
      {92, "Aliquota nao programada  Erro:(92)"},
      {94, "Aliquota nao programada  Erro:(94)"},
      {112, "Aliquota nao programada  Erro:(112)"},
      {99, "Impressora em Intervenção Técnica"},
      {100, "Impressora em periodo de Venda. É necessário a impressão de uma REDUÇAO Z"},
      {101, "Comando permitido somente sob Intervenção Técnica"},
      {102, "Desconto Inválido, Item já possui desconto"},
      {103, "Número de linhas comerciais excedido (8)"},
      {107, "Comando inexistente"},
      {108, "Não houve fechamento do dia Efetue uma Redução Z"},
      {110, "Data/Hora Inválida (110)"},
      {133, "Data/Hora Inválida (133)"},
      {111, "Somente é permitida a alteração da hora para mais ou menos uma hora, uma vez por dia e após a Redução Z. "
            "(Horario de verão) Erro: (111)"},
      {116, "Somente é permitida a alteração da hora para mais ou menos uma hora, uma vez por dia e após a Redução Z. "
            "(Horario de verão) Erro: (116)"},
      {147, "Somente é permitida a alteração da hora para mais ou menos uma hora, uma vez por dia e após a Redução Z. "
            "(Horario de verão) Erro: (147)"},
      {113, "Fechamento do dia anterior não foi realizado. Efetue uma REDUÇÃO Z para imprimir as Vendas de HOJE."},
      {114, "Dia já foi fechado (REDUÇÃO Z). Impossível vender hoje Impressora bloqueada até amanha"},
      {115, "Dia já foi fechado REDUÇÃO Z já foi efetuada"},
      {126, "Comando fora da sequencia"},
      {132, "Houve uma queda de energia"},
      {136, "Parâmetros de Venda de Produtos errados (136)"},
      {141, "Parâmetros de Venda de Produtos errados (141)"},
      {137, "Valor da Venda muito alto"},
      {138, "Relógio fora de operação (138). Será necessária uma Intervenção Técnica."},
      {148, "Relógio fora de operação (148). Será necessária uma Intervenção Técnica."},
      {144, "Cupom Vinculado Pendente. Utilize a rotina CorrigeEstadoErro"},
      {146, "Não há Cupom Vinculado pendente"},
      {149, "Nenhuma forma de pagamento foi programada"},
      {3, "Erro na impressora Schalter (3)"},
      {255, "Erro na impressora Schalter (255)"},
  };
  for (const Caso& c : casos) EXPECT_EQ(schalter::DescricaoErro(c.codigo, "Schalter"), c.texto) << c.codigo;
  // Code 0 is no error and gives an empty text.
  EXPECT_EQ(schalter::DescricaoErro(0, "Schalter"), "");
  // Windows-1252 inside: "não" holds the byte 0xE3, the quote after
  // "Pagamentos" the byte 0x82.
  EXPECT_NE(schalter::DescricaoErro(2, "Schalter").find('\xE3'), std::string::npos);
  // "Valor Total de Pagamentos" fills indices 0 to 24, so index 25 is the byte right after it.
  EXPECT_EQ(schalter::DescricaoErro(73, "Schalter")[25], '\x82');
}

TEST(SchalterProtocolo, LetrasDeEstado) {
  struct Caso {
    char letra;
    TVornECFEstado estado;
  } casos[] = {{'A', estVenda}, {'Z', estVenda}, {'c', estDesconhecido}, {'q', estRequerZ}, {'s', estBloqueada},
               {'z', estRelatorio}, {'{', estPagamento}, {'|', estPagamento}, {'R', estLivre}, {'\0', estLivre},
               {'a', estLivre}};
  // Several letters share a state ('A' and 'Z' are a sale, '{' and '|' payment), and 'R', NUL and
  // 'a' all read as free, while 'c' is unknown.
  for (const Caso& c : casos) EXPECT_EQ(schalter::EstadoDaLetra(c.letra), c.estado) << c.letra;
}

TEST(SchalterProtocolo, TextosDeValorDaImpressoraEmQualquerLocale) {
  // The printer's numbers always use '.' for thousands and ',' for decimals, so reading and
  // formatting must not follow the process's separator; both settings are tried.
  for (char decimal : {',', '.'}) {
    FormatSettings().DecimalSeparator = decimal;
    EXPECT_DOUBLE_EQ(schalter::ValorTexto("   1.234.567,89"), 1234567.89);
    EXPECT_DOUBLE_EQ(schalter::ValorTexto("0,50"), 0.5);
    // Blank and non-numeric texts read as 0 rather than failing.
    EXPECT_DOUBLE_EQ(schalter::ValorTexto("  "), 0);
    EXPECT_DOUBLE_EQ(schalter::ValorTexto("xx"), 0);
    EXPECT_EQ(schalter::FormataNumero("##,##0.00", 1234.5), "1.234,50");
  }
  // The loop leaves the separator at '.', so it is put back to ',' for the tests that run after
  // this one.
  FormatSettings().DecimalSeparator = ',';
}

}  // namespace
