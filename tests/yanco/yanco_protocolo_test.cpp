// The Yanco protocol as pure functions: frames, sequence, check bytes,
// completion of a reply read in pieces, its data, return codes and texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/comum/QuadroSoma16.h"
#include "drivers/yanco/YancoProtocolo.h"

using namespace vorn;
using namespace vorn::yanco;

namespace {
// Turns a list of byte values into a string, one char per value, so frames and check bytes can be
// written out as numbers.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}
// Builds a reply the way the printer frames it: the four-digit sequence, "RS", then the data,
// wrapped by QuadroSoma16 in STX, ETX and two check bytes.
std::string Resposta(const std::string& seq, const std::string& dados) {
  return QuadroSoma16(seq + "RS" + dados);
}
}  // namespace

// MontaQuadro writes the sequence as four digits after STX, then the command and ETX. The 16-bit
// sum covers every byte including STX and ETX, high byte first. An empty command yields no frame
// at all.
TEST(YancoProtocolo, QuadroComSequenciaEFSomaAltaPrimeiro) {
  // STX "0001" "25" ETX: 2 + 4*'0'... written out byte for byte.
  const int soma = 2 + '0' + '0' + '0' + '1' + '2' + '5' + 3;
  // Worked: 2 + 3*48 + 49 + 50 + 53 + 3 = 301, so the check bytes are 0x01 and 0x2D.
  EXPECT_EQ(MontaQuadro(1, "25"), B({2, '0', '0', '0', '1', '2', '5', 3, soma >> 8, soma & 0xFF}));
  EXPECT_EQ(MontaQuadro(1, ""), "");
}

TEST(YancoProtocolo, SomaDe300DaOsBytes01E2C) {
  // STX + ETX = 5; 295 more in the body: "0000" (192) + 'g' (103).
  const std::string q = QuadroSoma16("0000g");
  // STX, the five body bytes, ETX and two check bytes make nine.
  ASSERT_EQ(q.size(), 9u);
  // 300 is 0x012C.
  EXPECT_EQ(q.substr(7), B({0x01, 0x2C}));
  // A sum past 65535 keeps its low 16 bits.
  const std::string longo = QuadroSoma16(std::string(300, '\xFF'));
  // 300*255 + 5 = 76505; dropping 65536 leaves 10969, so the bytes are 0x2A and 0xD9.
  const int soma = (300 * 255 + 5) & 0xFFFF;
  EXPECT_EQ(longo.substr(longo.size() - 2), B({soma >> 8, soma & 0xFF}));
}

// The sequence stays within four digits: after 9999 comes 1, not 0.
TEST(YancoProtocolo, SequenciaComecaEm1EVoltaA1Apos9999) {
  EXPECT_EQ(ProximaSequencia(0), 1);
  EXPECT_EQ(ProximaSequencia(41), 42);
  EXPECT_EQ(ProximaSequencia(9999), 1);
}

TEST(YancoProtocolo, RespostaCompletaSoComOsDoisBytesDeConferencia) {
  const std::string r = Resposta("0007", "VORN");
  // No proper prefix counts as complete, including the one that ends right after ETX with no check
  // bytes.
  for (size_t n = 0; n < r.size(); ++n) EXPECT_FALSE(RespostaCompleta(r.substr(0, n))) << n;
  EXPECT_TRUE(RespostaCompleta(r));
  // A check byte that is ETX (a sum of 0x03xx) does not end a piece early.
  std::string etx = "0001RS00";
  // Searches printable final body bytes for one whose high check byte comes out as 3, so an ETX
  // value appears after the real ETX.
  for (char c = ' '; c < 127; ++c) {
    const std::string q = QuadroSoma16("0001RSzzz" + std::string(1, c));
    if (q[q.size() - 2] == 3) {
      // Cut after that high byte, the reply must still be incomplete; completion is not decided by
      // the last byte being ETX.
      EXPECT_FALSE(RespostaCompleta(q.substr(0, q.size() - 1)));
      EXPECT_TRUE(RespostaCompleta(q));
      etx.clear();
      break;
    }
  }
  // The etx string serves only as a flag: it starts non-empty and is cleared once a sample is
  // found.
  EXPECT_TRUE(etx.empty()) << "no sample with an ETX check byte";
  // A trailing byte after the check bytes still reads the same data.
  EXPECT_TRUE(RespostaCompleta(r + "X"));
  EXPECT_EQ(DadosResposta(r + "X"), "VORN");
}

TEST(YancoProtocolo, CodigoDeRetorno) {
  // Every case answers the frame with sequence 12 and command "130".
  const std::string quadro = MontaQuadro(12, "130");
  struct Caso {
    std::string resposta, codigo;
  };
  // Two-character data is the code itself; data of any other length reads as "00"; a reply with
  // another sequence, or an empty one, gives "EE".
  const std::vector<Caso> casos = {
      {Resposta("0012", "00"), "00"},
      {Resposta("0012", "41"), "41"},
      {Resposta("0012", "VORN"), "00"},
      {Resposta("0012", "4"), "00"},
      {Resposta("0012", "123"), "00"},
      {Resposta("0013", "00"), "EE"},
      {"", "EE"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.resposta);
    // The data is taken from the same reply and passed alongside it, the way a caller would.
    EXPECT_EQ(CodigoRetorno(quadro, c.resposta, DadosResposta(c.resposta)), c.codigo);
  }
}

// The texts are Windows-1252 bytes. A literal is split after an escape such as \xED because a
// following c would otherwise be read as part of the hex escape.
TEST(YancoProtocolo, TextosDosCodigosEmWindows1252) {
  struct Caso {
    std::string codigo, texto;
  };
  const std::vector<Caso> casos = {
      {"00", ""},
      {"10", "Fim de Papel"},
      {"31", "Fun\xE7\xE3o n\xE3o permitida ap\xF3s totaliza\xE7\xE3o"},
      {"32", "Fun\xE7\xE3o n\xE3o permitida sem totaliza\xE7\xE3o"},
      {"34", "Situa\xE7\xE3o tribut\xE1ria inv\xE1lida"},
      {"35", "Campo num\xE9rico inv\xE1lido"},
      {"36", "N\xFAmeros n\xE3o permitidos neste campo"},
      {"37", "Mensagem inv\xE1lida"},
      {"38", "Tamanho M\xE1ximo do Valor Inv\xE1lido"},
      {"39", "Campo deve conter, no m\xEDnimo, um caractere"},
      {"40", "Fun\xE7\xE3o inexistente"},
      {"41", "Fun\xE7\xE3o n\xE3o permitida sem inicio de opera\xE7\xE3o Fiscal"},
      {"42", "Fun\xE7\xE3o n\xE3o permitida sem in\xED" "cio de opera\xE7\xE3o N\xE3o Fiscal"},
      {"43", "Fun\xE7\xE3o n\xE3o permitida durante opera\xE7\xE3o Fiscal ou N\xE3o Fiscal"},
      {"44", "Fun\xE7\xE3o n\xE3o permitida sem in\xED" "cio do Dia"},
      {"45", "Fun\xE7\xE3o n\xE3o permitida sem status de interven\xE7\xE3o ou durante opera\xE7\xE3o Fiscal ou N\xE3o-Fiscal"},
      {"46", "Fun\xE7\xE3o n\xE3o permitida com status de interven\xE7\xE3o"},
      {"47", "Fun\xE7\xE3o n\xE3o permitida ap\xF3s o In\xED" "cio do Dia"},
      {"48", "N\xE3o s\xE3o permitidos mais coment\xE1rios"},
      {"49", "N\xE3o \xE9 permitido o Inicio do Dia ap\xF3s Redu\xE7\xE3o Z"},
      {"50", "Necessita Redu\xE7\xE3o Z"},
      {"51", "Hora / Data inv\xE1lida"},
      {"52", "Data menor que a da Mem\xF3ria Fiscal"},
      {"53", "\xDAltima fun\xE7\xE3o n\xE3o permite a execu\xE7\xE3o deste comando"},
      {"54", "Cupom aberto mas n\xE3o finalizado"},
      {"55", "Fun\xE7\xE3o n\xE3o permitida sem abertura de Relat\xF3rio X ou Z"},
      {"56", "\xC9 permitido apenas quatro valida\xE7\xF5" "es"},
      {"57", "Tempo esgotado para este comando"},
      {"62", "Mem\xF3ria Fiscal Esgotada"},
      {"63", "Mem\xF3ria fiscal n\xE3o dispon\xEDvel ou erro de leitura/grava\xE7\xE3o"},
      {"64", "Equipamento necessita Interven\xE7\xE3o T\xE9" "cnica"},
      {"65", "Palavra de uso exclusivo do firmware fiscal"},
      {"67", "Leitura da Mem\xF3ria Fiscal chegou ao fim"},
      {"68", "Mem\xF3ria Fiscal n\xE3o est\xE1 esgotada"},
      {"69", "Impressora de cheque n\xE3o est\xE1 pronta"},
      {"70", "Imposs\xEDvel cancelar item"},
      {"71", "Excedido limite de cupons n\xE3o fiscais vinculados"},
      {"EE", "Retorno da Impressora inv\xE1lido."},
      {"99", "Erro C\xF3" "digo (99)"},
      {"0A", "Erro C\xF3" "digo (0A)"},
  };
  // Codes without a text of their own fall back to "Erro Código" with the code in parentheses,
  // digits or not.
  for (const Caso& c : casos) EXPECT_EQ(DescricaoRetorno(c.codigo), c.texto) << c.codigo;
}
