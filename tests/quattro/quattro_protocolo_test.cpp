// The Quattro protocol without a line: the completion rule, the error
// number field, the printer's 87 error messages in their exact bytes, the
// decoding of every reply form, the state from the status "28" and the
// bank cheque layouts.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "drivers/quattro/QuattroProtocolo.h"
#include "drivers/sweda/SwedaProtocolo.h"

using namespace vorn;
using namespace vorn::quattro;

namespace {

// Checklist appended after the link-fault messages; it starts with its own CRLF, so the offline
// status ends up with a blank line between its text and the list.
const std::string Verifique =
    "\r\nVerifique:\r\n- A impressora está ligada ? \r\n- A tampa está aberta ?\r\n- Os cabos estão conectados ?";

// The frame is ESC, '.', the command and a closing '}', with no length field and no check byte;
// "++" shows the command text is copied unchanged.
TEST(QuattroProtocolo, QuadroSemTamanhoNemVerificacao) {
  EXPECT_EQ(sweda::MontaQuadro("5604"), std::string("\x1b.5604}"));
  EXPECT_EQ(sweda::MontaQuadro("++"), std::string("\x1b.++}"));
}

// A reply is complete only when its last byte is '}' and something comes before the brace besides
// a lone '.': ".}" and "}" wait for more. Bytes after the brace, even CRLF, make it incomplete. A
// '}' inside the text, as in ".+0001LINHA}.]}", neither ends nor spoils the reply.
TEST(QuattroProtocolo, RespostaCompletaSoComChaveFinal) {
  const struct {
    std::string r;
    bool completa;
  } casos[] = {
      {".+}", true},           {"}", false},          {".}", false},          {"", false},
      {".+0001}", true},       {".+0001}\r\n", false}, {".+0001}x", false},   {".+0001", false},
      {".+0001LINHA}.]}", true}, {".-0001ERRO:         98}", true},
  };
  // Streaming the reply names the failing case in the gtest output.
  for (const auto& c : casos) EXPECT_EQ(RespostaCompleta(c.r), c.completa) << c.r;
}

// MensagemErro maps the printer's error numbers to its own texts, byte for byte; numbers with no
// entry give an empty string.
TEST(QuattroProtocolo, TabelaDeErrosNosBytesExatos) {
  const std::map<int, std::string> esperado = {
      {2, "O parâmetro de código enviado no comando não pode ser zero."},
      {3, "O parâmetro de valor enviado no comando possui caracteres não numéricos."},
      {4, "O parâmetro de quantidade enviado no comando não pode ser zero."},
      {5, "O primeiro dígito do parâmetro deve ser obrigatoriamente zero."},
      {6, "O valor informado no comando não pode ser zero."},
      {7, "Foi detectado um byte não alfanumérico."},
      {8, "O parâmetro informado só possui espaços ou zeros"},
      {9, "O código de tributação não é válido."},
      {10, "O código de tributação não foi programado."},
      {11, "No há documento para autenticar."},
      {12, "O comando não foi terminado corretamente"},
      {13, "O preço total do item não pode ser zero."},
      {14, "O cabeçalho não foi programado"},
      {15, "O relógio não foi programado."},
      {16, "O número do caixa não foi programado."},
      {17, "O cupom está aberto."},
      {18, "O desconto não pode ser maior ou igual ao total."},
      {19, "A operação comandada não é permitida."},
      {20, "Código do par Contador/Totalizador é inválido."},
      {23, "Código de indicador inválido"},
      {25, "Número de linhas maior que 10."},
      {26, "Parâmetro diferente de “S”ou “N”."},
      {27, "A porcentagem não confere."},
      {28, "O cupom não está aberto."},
      {29, "Não está em intervenção técnica."},
      {31, "Taxa não pode ser zero ou espaços."},
      {32, "O comando deve ser terminado com 4 zeros."},
      {33, "A Tabela está completa."},
      {34, "Primeiro caracter diferente de “T” ou “S”"},
      {35, "Código de tributação inválido."},
      {36, "O valor não é válido."},
      {37, "A legenda não é válida."},
      {38, "O número da redução não é válido."},
      {39, "Registro não encontrado."},
      {40, "Não pode autenticar."},
      {42, "Comando não pode ser realizado neste modo de operação."},
      {43, "É preciso tirar leitura X."},
      {44, "É preciso executar redução Z."},
      {45, "Não é possível executar duas reduções no mesmo dia."},
      {49, "Comando permitido somente antes da primeira venda."},
      {50, "Não é permitido entrar no horário de verão das 23 às 24h."},
      {51, "Não é permitido sair do horário de verão das 24h à 1h."},
      {52, "Venda Bruta diária excederia 12 dígitos após o comando ou o valor total do item tem mais de 11 dígitos."},
      {53, "Número de caracteres ímpar."},
      {54, "Caracteres inválidos."},
      {55, "Modalidade de pagamento não ativa."},
      {56, "Acréscimo maior que o total."},
      {57, "Contador/Totalizador não fiscal desativado ou Tentativa de acumular em totalizadores não fiscais positivos e negativos no mesmo comprovante não fiscal."},
      {58, "Número de modalidades de pagamento maior que 10."},
      {59, "Cupom já foi totalizado. Falta fechar."},
      {60, "Não pode executar cancelamento."},
      {61, "O dia já foi encerrado."},
      {62, "O cupom está sendo totalizado."},
      {63, "A data é inválida."},
      {64, "Cupom com acumulador negativo não pode ser totalizado."},
      {65, "Comando válido apenas em cupom não fiscal."},
      {66, "Comando válido apenas em cupom fiscal."},
      {67, "Só é permitido um lançamento (ESC.07) em um comprovante não-fiscal"},
      {68, "Impressora sem papel."},
      {69, "Ocorreu falta de energia durante execução de comando."},
      {70, "A palavra TOTAL não é permitida."},
      {71, "Acerto de relógio no modo venda só pode ser feita com data igual."},
      {72, "Acerto de relógio em venda só até 5 minutos."},
      {73, "Acerto de relógio em venda só uma vez após a redução."},
      {75, "Já se encontra no horário de verão"},
      {76, "Já saiu do horário de verão"},
      {77, "Comando não-definido"},
      {78, "COO informado não consta na tabela"},
      {79, "Mais de 2 minutos dentro do Comprovante Vinculado"},
      {80, "<esc>.08 não é aceito neste modo"},
      {81, "Mais de 10 minutos dentro do relatório gerencial"},
      {83, "Item a cancelar não existe"},
      {84, "Item já foi cancelado"},
      {85, "Comando com tamanho errado"},
      {86, "Tabela de Vinculados vazia"},
      {87, "Cancelamento de item em cupom com acréscimo / Apenas um acréscimo por cupom / Apenas um desconto no subtotal por cupom / Nenhum item após acréscimo ou desconto no subtotal."},
      {88, "Comando não aceito em cupom vinculado"},
      {89, "Comando não aceito em relatório gerencial"},
      {90, "Não há Segunda via para imprimir"},
      {91, "Tipo de modalidade de pagamento não existe/ Tipo de parâmetro do comando não existe."},
      {92, "Valor do cheque não pode ser nulo ou valor não cabe no extenso."},
      {93, "Layout do cheque é inválido ou mecanismo de impressão do cheque não está disponível."},
      {94, "Não pode sair do horário de verão : existe uma redução com menos de uma hora de diferença."},
      {95, "Segunda via do comprovante não fiscal vinculado já foi impressa."},
      {96, "Erro na gravação de modelo com cheque"},
      {97, "Desconto em ISS desabilitado / Desconto maior que o valor tributado."},
      {98, "Impressora não está respondendo."},
  };
  // A std::map initializer silently drops a repeated key, so the count of 87 catches a duplicated
  // number as well as a lost one.
  ASSERT_EQ(esperado.size(), 87u);
  // The sweep from -1 to 1000 checks the gaps (21, 22, 24, 30, 41, 46 to 48, 74, 82) and every
  // out-of-range number return an empty string, not a neighbour's text.
  for (int n = -1; n <= 1000; ++n) {
    const auto it = esperado.find(n);
    // The literals above must compile to the same single-byte encoding as the escaped check below,
    // or case 26 fails here.
    EXPECT_EQ(MensagemErro(n), it == esperado.end() ? std::string() : it->second) << n;
  }
  // Curly quotes are the Windows-1252 bytes 0x93 and 0x94.
  EXPECT_EQ(MensagemErro(26), "Par\xe2metro diferente de \x93S\x94ou \x93N\x94.");
}

// The cases fit a number read from the three characters before '}', with leading blanks allowed.
// "X  7" gives 7, but an inner blank ("9 8"), a sign, a hex mark, all blanks, or a reply too short
// to hold the field gives -1.
TEST(QuattroProtocolo, NumeroDeErro) {
  const struct {
    std::string r;
    int n;
  } casos[] = {
      {".-0001ERRO:         98}", 98}, {".-0001ERRO:021}", 21}, {".-0001X  7}", 7}, {".-0001X007}", 7},
      {".-0001ERRO:9 8}", -1},         {".-0001ERRO:0x1}", -1}, {".-0001ERRO: -1}", -1}, {".-}", -1},
      {".-0001ERRO:   }", -1},         {".-0001ERRO:+12}", -1},
  };
  for (const auto& c : casos) EXPECT_EQ(NumeroErro(c.r), c.n) << c.r;
}

// `anterior` is the document counter held before the command, `consulta` marks the status query
// and `leitura` a read command. The decoded error is empty on success, and `Contador` is the
// counter to keep.
TEST(QuattroProtocolo, DecodificaCadaFormaDeResposta) {
  const struct {
    std::string r;
    std::string anterior;
    bool consulta, leitura;
    std::string erro;
    bool poucoPapel;
    std::string contador;
  } casos[] = {
      // Success: the counter is kept, except from reads.
      {".+0512}", "0511", false, false, "", false, "0512"},
      {".+09000125}", "0511", false, true, "", false, ""},
      {".+C007 }", "0511", false, true, "", false, ""},
      // The empty reply's stand-in: the table's message, no checklist.
      {RespostaVazia, "", false, false, "Impressora não está respondendo.", false, ""},
      {".-0001ERRO:         44}", "", false, false, "É preciso executar redução Z.", false, ""},
      // No entry for 21: the printer's own text.
      {".-0001ERRO: INTERVENCAO 021}", "", false, false, "ERRO: INTERVENCAO 021", false, ""},
      // A number field that is no number: the reply text too.
      {".-0001FALHA GERAL X9}", "", false, false, "FALHA GERAL X9", false, ""},
      {".-0001}", "", false, false, ".-0001", false, ""},
      // Faults on the way to the printer.
      {".-P0020", "", false, false, "Comando não foi enviado a Impressora." + Verifique, false, ""},
      {".-P0030", "", false, false, "Impressora fora de linha ou sem papel." + Verifique, false, ""},
      {".-P0040", "", false, false, "Não foi recebida a resposta da Impressora." + Verifique, false, ""},
      {".-P0060", "", false, false, "Não foi recebida a resposta da Impressora." + Verifique, false, ""},
      {".-P002}", "", false, false, "Comando não foi enviado a Impressora." + Verifique, false, ""},
      // Link statuses.
      {".-P001000512}", "0512", false, false, "Impressora fora de linha\r\n" + Verifique, false, ""},
      {".-P005000513}", "0512", false, false, "", true, "0513"},
      {".-P005000512}", "0512", false, false, "Impressora Sem Papel", false, ""},
      {".-P005000512}", "", false, false, "Impressora Sem Papel", false, ""},
      {".-P005000512}", "0512", true, false, "", true, ""},
      {".-P000000512}", "0512", false, false, "", false, ""},
      // A status the printer does not document is not a success.
      {".-P007000512}", "0512", false, false,
       "Estado desconhecido da impressora: .-P007000512\r\n" + Verifique, false, ""},
      {".-P}", "0512", false, false, "Estado desconhecido da impressora: .-P\r\n" + Verifique, false, ""},
      // A reply of no known form is no success.
      {"?+0512}", "0511", false, false, "Resposta desconhecida da impressora: ?+0512}", false, ""},
      // The status query answers whatever it is.
      {".-P006000512}", "0512", true, false, "", false, ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.r);
    // With P005, a counter that moved from `anterior` (0512 to 0513) means the command ran on low
    // paper. The same counter, or none known, means it did not run, and that is reported as no
    // paper.
    const Decodificada d = DecodificaResposta(c.r, c.anterior, c.consulta, c.leitura);
    EXPECT_EQ(d.Erro, c.erro);
    EXPECT_EQ(d.PoucoPapel, c.poucoPapel);
    EXPECT_EQ(d.Contador, c.contador);
  }
}

// The read set holds the 56xx counters, the 27x registers, the status "28" and the 29x tables.
// Other 5x and 59x commands, "17", "++" and the rest are not reads, so their success replies keep
// the counter.
TEST(QuattroProtocolo, ComandosDeLeitura) {
  for (const char* c : {"5601", "5609", "27", "271", "28", "293", "29A"}) EXPECT_TRUE(ComandoDeLeitura(c)) << c;
  for (const char* c : {"17", "01", "23", "10", "12", "5701S", "5909", "++"}) EXPECT_FALSE(ComandoDeLeitura(c)) << c;
}

// Builds a status reply with flag `z` at index 17 and flag `x` at index 123. The six-character
// head plus 11 blanks puts `z` at 17; the 21 zeros and the eleven-character field end at 50;
// padding to 123 places `x`, and '}' closes it at 125 bytes.
std::string Status(char z, char x) {
  std::string r = ".+0000" + std::string(11, ' ') + z + std::string(21, '0') + "!1412261000";
  r.resize(123, ' ');
  r += x;
  return r + "}";
}

// 'F' at `z` asks for a Z reduction, and a blank or 'S' with 'N' at `x` asks for an X reading. 'S'
// at `x` means payment only when the caller knows it is in payment, and then `z` 'S' blocks it.
// Without that knowledge the state stays undecided.
TEST(QuattroProtocolo, EstadoDoStatus) {
  const struct {
    char z, x;
    bool emPagamento;
    TVornECFEstado estado;
    bool decidido;
  } casos[] = {
      {'F', 'N', false, estRequerZ, true},   {' ', 'N', false, estRequerX, true},
      {'S', 'S', true, estBloqueada, true},  {' ', 'S', true, estPagamento, true},
      {' ', 'S', false, estDesconhecido, false}, {'S', 'N', false, estRequerX, true},
  };
  for (const auto& c : casos) {
    // Starting `decidido` at the opposite of the expected value shows EstadoDoStatus really writes
    // it.
    bool decidido = !c.decidido;
    EXPECT_EQ(EstadoDoStatus(Status(c.z, c.x), c.emPagamento, decidido), c.estado) << c.z << c.x;
    EXPECT_EQ(decidido, c.decidido);
  }
  // A status cut short has no flags.
  bool decidido = true;
  // A reply too short to reach the flag positions yields the unknown state and leaves it
  // undecided, rather than reading past the end.
  EXPECT_EQ(EstadoDoStatus(".+0000!}", false, decidido), estDesconhecido);
  EXPECT_FALSE(decidido);
}

// Each of the 63 rows is a three-digit bank code followed by a 14-character layout. LayoutCheque
// returns what follows the matching code.
TEST(QuattroProtocolo, ModelosDeChequePadrao) {
  const auto& m = ModelosChequePadrao();
  ASSERT_EQ(m.size(), 63u);
  EXPECT_EQ(m.front(), "00108080607071005");
  EXPECT_EQ(m.back(), "90005050505050505");
  for (const std::string& l : m) EXPECT_EQ(l.size(), 17u) << l;
  EXPECT_EQ(LayoutCheque(m, "001"), "08080607071005");
  EXPECT_EQ(LayoutCheque(m, "237"), "09090706071005");
  // Bank 356 is listed twice: the first row wins.
  EXPECT_EQ(LayoutCheque(m, "356"), "08110506061005");
  // An unlisted bank and an empty code both return an empty layout, not an error.
  EXPECT_EQ(LayoutCheque(m, "002"), "");
  EXPECT_EQ(LayoutCheque(m, ""), "");
}

TEST(QuattroProtocolo, LayoutIgnoraSeparadores) {
  // The empty row and a row holding only "12" are tolerated. The ';' and ',' separators are
  // dropped, turning "341;08,10,08,08,08,10,05" into "08100808081005", and the later "341" row
  // loses to the first.
  const std::vector<std::string> linhas = {"", "12", "341;08,10,08,08,08,10,05", "341 99999999999999"};
  EXPECT_EQ(LayoutCheque(linhas, "341"), "08100808081005");
  // No layout is found for "12", even though a row reads exactly "12".
  EXPECT_EQ(LayoutCheque(linhas, "12"), "");
}

}  // namespace
