// The SwedaSTX protocol as pure functions: frames, sequence, blocks, packing,
// return codes and the status poll.
#include <gtest/gtest.h>

#include <string>

#include "drivers/swedastx/SwedaSTXProtocolo.h"
#include "sim/swedastx/SimSwedaSTX.h"

using namespace vorn;
using namespace vorn::swedastx;
using vorn::sim::SimSwedaSTX;

namespace {

// One-byte strings for the frame start, the frame end and the repetition escape, so the cases
// below can build byte sequences with plain concatenation.
const std::string STXs(1, '\x02');
const std::string ETXs(1, '\x03');
const std::string ESCs(1, '\x1B');

// The expected frame is rebuilt apart from MontaQuadro: every byte from STX through ETX is summed
// and only the low byte is kept as the trailing checksum. An empty command gives an empty string,
// not a frame.
TEST(SwedaSTXProtocolo, QuadroComSequenciaEChecksum) {
  // STX, 43, "34|I1", ETX, sum mod 256 (397 mod 256 = 8Dh).
  const std::string q = MontaQuadro(43, "34|I1");
  const std::string corpo = STXs + std::string(1, 43) + "34|I1" + ETXs;
  unsigned soma = 0;
  for (unsigned char c : corpo) soma += c;
  EXPECT_EQ(q, corpo + std::string(1, static_cast<char>(soma & 0xFF)));
  // The literal is split after "\x2B" so the hex escape cannot swallow the hex digits "34"; the
  // explicit length 9 counts STX, the sequence byte, five command bytes, ETX and the checksum.
  EXPECT_EQ(q, std::string("\x02\x2B" "34|I1\x03\x8D", 9));
  EXPECT_EQ(MontaQuadro(43, ""), "");
}

// The counter stays in 43..254: it steps by one and wraps from 254 back to 43, never to 255 or 0.
TEST(SwedaSTXProtocolo, SequenciaVaiDe43A254) {
  EXPECT_EQ(ProximaSequencia(42), 43);
  EXPECT_EQ(ProximaSequencia(100), 101);
  EXPECT_EQ(ProximaSequencia(253), 254);
  EXPECT_EQ(ProximaSequencia(254), 43);
}

// Status blocks (task "00", marker '!') are dropped, along with any noise before the first STX,
// while data and final blocks stay in order. ExtraiDadosBlocos then joins only the data payloads,
// skipping the status block between the two lines.
TEST(SwedaSTXProtocolo, BlocosDeStatusSaemDaResposta) {
  const std::string dados = SimSwedaSTX::Bloco(43, "15", '>', "0", "LINHA 1");
  const std::string status = SimSwedaSTX::Bloco(43, "00", '!', "", "@@");
  const std::string fim = SimSwedaSTX::Bloco(43, "15", '+', "0000", "");
  EXPECT_EQ(RemoveBlocosStatus("ruido" + dados + status + fim), dados + fim);
  EXPECT_EQ(RemoveBlocosStatus("abcd"), "abcd");  // 4 bytes or fewer: unchanged
  EXPECT_EQ(RemoveBlocosStatus("abcdef"), "");    // no STX
  EXPECT_EQ(ExtraiDadosBlocos(dados + status + SimSwedaSTX::Bloco(43, "15", '>', "0", "LINHA 2") + fim),
            "LINHA 1LINHA 2");
}

// The byte after ESC, minus 31, is how many more copies of the preceding byte follow. For example,
// '!' is 33, so 33 - 31 = 2 and "AB" ESC "!C" becomes "ABBBC".
TEST(SwedaSTXProtocolo, RepeticoesExpandidas) {
  struct Caso {
    std::string entrada, saida;
  } casos[] = {
      {"A" + ESCs + "#", "AAAAA"},                 // 23h - 31 = 4 more copies
      {"XA" + ESCs + std::string(1, 31) + "B", "XAB"},  // count 31: nothing more
      {ETXs + ESCs + "#", ETXs + ESCs + "#"},      // after ETX: a checksum byte
      {ESCs + "#", ESCs + "#"},                    // nothing before it
      {"A" + ESCs, "A" + ESCs},                    // no count byte
      {"AB" + ESCs + "!C", "ABBBC"},
  };
  for (const Caso& c : casos) EXPECT_EQ(ExpandeRepeticoes(c.entrada), c.saida) << c.entrada;
}

// Code 0 has no text, and several codes share the assistance text. Codes without a text of their
// own, such as 1, 49 and 249, fall back to the manual text.
TEST(SwedaSTXProtocolo, TextosDosCodigosDeRetorno) {
  struct Caso {
    int codigo;
    const char* texto;
  } casos[] = {
      {0, ""},
      {-1, "Erro na Interpretação da Resposta do ECF"},
      {2, "Documento já Cancelado"},
      {21, "Alíquota de Imposto não programada"},
      {32, "Tentativa de registro em um mesmo comprovante de operações não fiscais cadastradas com sinais distintos"},
      {41, "Denominação informada no Registro de Operação não fiscal não encontrada "},
      {60, "É necessária a emissão do documento de Redução Z!"},
      {125, "Sem Papel"},
      {193, "Falha de comunicação na transmissão das informações"},
      {24, "Chamar Assistência Técnica"},
      {39, "Chamar Assistência Técnica"},
      {183, "Chamar Assistência Técnica"},
      {248, "Chamar Assistência Técnica"},
      {49, "Consulte o manual"},
      {249, "Consulte o manual"},
      {1, "Consulte o manual"},
  };
  for (const Caso& c : casos) EXPECT_EQ(DescricaoErro(c.codigo), c.texto) << c.codigo;
  // The texts are Windows-1252: one byte for each accented letter.
  EXPECT_EQ(DescricaoErro(2), std::string("Documento j\xE1 Cancelado"));
}

// The final block carries a sign and a four-digit code: '+' reads as 0, and '-' with "0125" reads
// as 125. A non-digit in the code or a block too short to hold one gives -1.
TEST(SwedaSTXProtocolo, CodigoDoBlocoFinal) {
  EXPECT_EQ(CodigoRetorno(SimSwedaSTX::Bloco(43, "02", '+', "0000", "")), 0);
  EXPECT_EQ(CodigoRetorno(SimSwedaSTX::Bloco(43, "02", '-', "0125", "")), 125);
  EXPECT_EQ(CodigoRetorno(SimSwedaSTX::Bloco(43, "02", '-', "01x5", "")), -1);
  EXPECT_EQ(CodigoRetorno("\x02+"), -1);
}

// A comma is the decimal separator and the first argument fixes the number of decimals; with zero
// decimals no separator appears.
TEST(SwedaSTXProtocolo, ValoresComVirgula) {
  EXPECT_EQ(FormataValor(2, 12.5), "12,50");
  EXPECT_EQ(FormataValor(3, 1.5), "1,500");
  EXPECT_EQ(FormataValor(0, 7), "7");
}

// Each reply is a task "34" block holding a group letter, a state letter, two flag bytes and three
// '@' fillers. In group A with state C, the second flag byte alone chooses between payment, sale
// and unknown.
TEST(SwedaSTXProtocolo, StatusEEstados) {
  auto resposta = [](char grupo, char estado, uint8_t b1, uint8_t b2) {
    return SimSwedaSTX::Bloco(43, "34", '+', "0000",
                              std::string{grupo, estado, static_cast<char>(b1), static_cast<char>(b2), '@', '@', '@'});
  };
  struct Caso {
    char grupo, estado;
    uint8_t b2;
    TVornECFEstado esperado;
  } casos[] = {
      {'A', 'A', 0x40, estLivre},       {'A', 'C', 0x60, estPagamento}, {'A', 'C', 0x50, estVenda},
      {'A', 'C', 0x40, estDesconhecido}, {'A', 'D', 0x40, estNaoFiscal}, {'A', 'E', 0x40, estRelatorio},
      {'A', 'G', 0x40, estRelatorio},   {'A', 'I', 0x40, estRelatorio}, {'A', 'X', 0x40, estDesconhecido},
      {'B', 'A', 0x40, estBloqueada},   {'C', 'A', 0x40, estRequerZ},   {'D', 'A', 0x40, estDesconhecido},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(EstadoDoStatus(LeStatus(resposta(c.grupo, c.estado, 0x40, c.b2))), c.esperado) << c.grupo << c.estado;
  // Shorter than 18 characters, or another task: not valid.
  EXPECT_FALSE(LeStatus(SimSwedaSTX::Bloco(43, "34", '+', "0000", "AA@")).Valido);
  EXPECT_FALSE(LeStatus(SimSwedaSTX::Bloco(43, "35", '+', "0000", "AA@@@@@")).Valido);
  // 0x24 has bits 2 and 5 set, so both bits read true through the first flag byte.
  const StatusSTX s = LeStatus(resposta('A', 'A', 0x24, 0x40));
  EXPECT_TRUE(s.Bit(1, 2));
  EXPECT_TRUE(s.Bit(1, 5));
  EXPECT_FALSE(s.Bit(9, 0));  // past the bytes: no bit
}

}  // namespace
