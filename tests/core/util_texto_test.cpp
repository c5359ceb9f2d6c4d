// Text, number, search and escape helpers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/VornUtil.h"

namespace vorn {
namespace {

using std::string;

// Sets the local separators for one test and puts the old ones back.
class Separadores {
public:
  // Copies the current settings into antes_ before changing only the decimal separator, so every
  // other field keeps its value during the test.
  explicit Separadores(char decimal) : antes_(FormatSettings()) { FormatSettings().DecimalSeparator = decimal; }
  // Restoring in the destructor puts the saved settings back even when a call inside the scope
  // throws.
  ~Separadores() { FormatSettings() = antes_; }

private:
  TFormatSettings antes_;
};

// ---- fixed-width fields ----

struct CasoCampo {
  const char* nome;
  std::function<string()> chama;
  string esperado;
};

TEST(UtilCampos, CortaPeloFimEPreenche) {
  // Text longer than the width loses its end, not its start. A centred text with an odd amount of
  // fill gets the smaller part on the left: "ab" in 5 leaves 3 fill, 1 on the left and 2 on the
  // right. Any width of zero or less gives an empty string. ZerosEsquerda trims blanks first, so "
  // 42 " becomes "42" and then "00042". InteiroComZeros pads the decimal text together with its
  // minus sign, so -5 in 3 is "0-5", and the 20 characters of INT64_MIN in 21 get one zero.
  const std::vector<CasoCampo> casos = {
      {"esquerda perde o fim", [] { return CompletaEsquerda("12345", 3); }, "123"},
      {"direita com ponto", [] { return CompletaDireita("ab", 4, '.'); }, "ab.."},
      {"esquerda com zeros", [] { return CompletaEsquerda("7", 3, '0'); }, "007"},
      {"direita perde o fim", [] { return CompletaDireita("abcdef", 4); }, "abcd"},
      {"centro um e dois", [] { return CompletaCentro("ab", 5); }, " ab  "},
      {"centro par", [] { return CompletaCentro("ab", 6, '*'); }, "**ab**"},
      {"centro cortado", [] { return CompletaCentro("abcdef", 4); }, "abcd"},
      {"centro vazio", [] { return CompletaCentro("", 3, '-'); }, "---"},
      {"largura zero", [] { return CompletaDireita("abc", 0); }, ""},
      {"largura negativa", [] { return CompletaEsquerda("abc", -2); }, ""},
      {"centro negativo", [] { return CompletaCentro("abc", -1); }, ""},
      {"zeros apara", [] { return ZerosEsquerda(" 42 ", 5); }, "00042"},
      {"zeros corta", [] { return ZerosEsquerda("98765", 2); }, "98"},
      {"inteiro 42", [] { return InteiroComZeros(42, 5); }, "00042"},
      {"inteiro perde o fim", [] { return InteiroComZeros(123456, 4); }, "1234"},
      {"negativo mantem o sinal", [] { return InteiroComZeros(-5, 3); }, "0-5"},
      {"inteiro zero digitos", [] { return InteiroComZeros(7, 0); }, ""},
      {"inteiro minimo", [] { return InteiroComZeros(INT64_MIN, 21); }, "0-9223372036854775808"},
      {"brancos", [] { return Brancos(3); }, "   "},
      {"brancos zero", [] { return Brancos(0); }, ""},
      {"brancos negativo", [] { return Brancos(-4); }, ""},
  };
  for (const auto& c : casos) EXPECT_EQ(c.chama(), c.esperado) << c.nome;
}

struct CasoDistribui {
  string nome;
  string texto;
  int largura;
  char separador;
  char caractere;
  string esperado;
};

// googletest calls this overload to print a parameter in failure messages, and only nome is shown.
void PrintTo(const CasoDistribui& c, std::ostream* os) { *os << c.nome; }

class UtilDistribuiEspacos : public testing::TestWithParam<CasoDistribui> {};

TEST_P(UtilDistribuiEspacos, LinhaDeColunas) {
  const auto& c = GetParam();
  const string r = DistribuiEspacos(c.texto, c.largura, c.separador, c.caractere);
  EXPECT_EQ(r, c.esperado);
  // Every case here comes out exactly the requested width, whether it was cut, trimmed or filled,
  // with a negative width taken as zero.
  EXPECT_EQ(static_cast<int>(r.size()), std::max(c.largura, 0));
}

// The generator makes each nome a test name, so names must stay unique and alphanumeric.
// "TOTAL|12,00" has 10 characters of text, so in width 20 its single separator takes all 10 fill
// characters. "QTD UN VALOR" has 10 letters in width 16, which leaves 6 for its 2 separators, 3
// each.
INSTANTIATE_TEST_SUITE_P(
    Casos, UtilDistribuiEspacos,
    testing::Values(
        CasoDistribui{"DuasColunas", "TOTAL|12,00", 20, '|', ' ', "TOTAL" + string(10, ' ') + "12,00"},
        // Three separators, 8 fill characters: 2 each and the remainder of 2 on
        // the two right-most separators.
        CasoDistribui{"QuatroColunasComResto", "A|B|C|D", 12, '|', ' ', "A  B   C   D"},
        CasoDistribui{"QuatroColunasComPonto", "A|B|C|D", 12, '|', '.', "A..B...C...D"},
        // Blank separator with blank fill.
        CasoDistribui{"SeparadorBranco", "A B", 6, ' ', ' ', "A    B"},
        CasoDistribui{"TresColunasBrancas", "QTD UN VALOR", 16, ' ', ' ', "QTD   UN   VALOR"},
        // No separator: filled on the right.
        CasoDistribui{"SemSeparador", "abc", 5, '|', ' ', "abc  "},
        // Cut first: the separator past the width no longer counts.
        CasoDistribui{"CortadoAntes", "ABCDEFGH|X", 8, '|', ' ', "ABCDEFGH"},
        // Blanks at the ends are trimmed before distributing.
        CasoDistribui{"PontasAparadas", "  A|B  ", 6, '|', ' ', "A    B"},
        // A blank separator trimmed away at the end does not make the line short.
        CasoDistribui{"SeparadorAparadoNoFim", "A B ", 5, ' ', '.', "A...B"},
        CasoDistribui{"SoSeparador", "|", 3, '|', ' ', "   "},
        CasoDistribui{"LarguraZero", "A|B", 0, '|', ' ', ""}),
    [](const testing::TestParamInfo<CasoDistribui>& i) { return i.param.nome; });

// ---- numbers and bits ----

struct CasoReal {
  string texto;
  double esperado;
};

// Each case is read under both local decimal separators, so '.' and ',' are each taken as the
// decimal mark whichever one the settings hold.
TEST(UtilNumeros, TextoParaRealAceitaPontoEVirgula) {
  const std::vector<CasoReal> casos = {{"1.5", 1.5}, {"1,5", 1.5}, {" 2 ", 2}, {"-3,25", -3.25}, {"0.001", 0.001}};
  for (char local : {',', '.'}) {
    // Declared inside the loop, so the previous settings come back at the end of each pass, before
    // the next separator is set.
    Separadores sep(local);
    for (const auto& c : casos) EXPECT_DOUBLE_EQ(TextoParaReal(c.texto), c.esperado) << c.texto << " local " << local;
  }
}

// With ',' local, a text holding both marks, a grouped thousands form, letters, or nothing at all
// is refused. The Padrao form returns the default instead of throwing.
TEST(UtilNumeros, TextoParaRealRecusaTextoInvalido) {
  Separadores sep(',');
  for (const string t : {"1.5,3", "1.000,00", "abc", "", "12a"}) {
    EXPECT_THROW(TextoParaReal(t), EConvertError) << t;
    EXPECT_DOUBLE_EQ(TextoParaRealPadrao(t, 7.25), 7.25) << t;
  }
  // A valid text gives its own value, not the default, even when it uses '.' while the local
  // separator is ','.
  EXPECT_DOUBLE_EQ(TextoParaRealPadrao("4.5", 7), 4.5);
}

TEST(UtilNumeros, TruncaSeguroArredondaNaNonaCasa) {
  const struct {
    double valor;
    int64_t esperado;
  } casos[] = {
      {2.9999999999, 3},     // ten nines: a hair below 3
      {2.999999, 2},         // far enough below 3
      {2.5, 2},
      {0.1 * 3 * 10, 3},     // 3.0000000000000004 and alike
      {1.15 * 100, 115},     // 114.99999999999999
      {-2.9999999999, -3},   // a hair above -3
      {-2.5, -2},
      {0, 0},
      {1e12 + 0.25, 1000000000000},
  };
  for (const auto& c : casos) EXPECT_EQ(TruncaSeguro(c.valor), c.esperado) << c.valor;
}

TEST(UtilNumeros, Bits) {
  // Positions count from 0 at the least significant bit: 5 is binary 101, so positions 0 and 2 are
  // set and 1 is not.
  EXPECT_TRUE(BitLigado(5, 0));
  EXPECT_FALSE(BitLigado(5, 1));
  EXPECT_TRUE(BitLigado(5, 2));
  EXPECT_TRUE(BitLigado(int64_t(1) << 31, 31));
  // -1 has every bit set, so false here shows that positions outside 0 to 63 are rejected.
  EXPECT_FALSE(BitLigado(-1, 64));
  EXPECT_FALSE(BitLigado(-1, -1));

  // The width fixes the digit count, most significant first, zero-padded on the left. 200 is 128 +
  // 64 + 8, which gives 11001000. Widths past 64 are padded with further zeros.
  EXPECT_EQ(InteiroParaBinario(5, 4), "0101");
  EXPECT_EQ(InteiroParaBinario(0, 3), "000");
  EXPECT_EQ(InteiroParaBinario(200, 8), "11001000");
  EXPECT_EQ(InteiroParaBinario(1, 0), "");
  EXPECT_EQ(InteiroParaBinario(1, 70), string(69, '0') + "1");
}

// Each byte gives two digits, high half first: 0x12 gives "12" and a null byte gives "00". For
// 0xAB the high half 10 is written as "10", and the low half 11 becomes character 48 + 11 = 59,
// ';'.
TEST(UtilNumeros, BcdEHexa) {
  EXPECT_EQ(BcdParaDigitos("\x12\x34\x09"), "123409");
  EXPECT_EQ(BcdParaDigitos(string(1, '\0')), "00");
  // Not BCD: the high half as a number, the low half as the character 48 + n.
  EXPECT_EQ(BcdParaDigitos("\xAB"), "10;");
  EXPECT_EQ(BcdParaDigitos(""), "");

  // Blanks where a pair would start are skipped. A pair holding a character that is not
  // hexadecimal, including a blank as in "4 1", gives one blank byte. A text of blanks gives
  // nothing.
  const struct {
    string texto, esperado;
  } hexa[] = {
      {"1B40", "\x1B@"},
      {" 1b 40 ", "\x1B@"},
      {"ZZ41", " A"},
      {"41G", "A "},   // a single character left is read on its own
      {"A", "\n"},
      {"4 1", " \x01"},
      {"", ""},
      {"   ", ""},
  };
  for (const auto& c : hexa) EXPECT_EQ(HexaParaBytes(c.texto), c.esperado) << c.texto;

  // The string is built with its length so the embedded null is kept; each byte becomes two
  // upper-case digits.
  EXPECT_EQ(BytesParaHexa(string("\x1B\xFF\x00\x0A", 4)), "1BFF000A");
  EXPECT_EQ(HexaParaBytes(BytesParaHexa("ação")), "ação");
}

TEST(UtilNumeros, SomaECrc16Arc) {
  // Bytes are added as unsigned values: 0xFF + 0x01 gives 256, where signed chars would give 0.
  EXPECT_EQ(SomaBytes("\xFF\x01"), 256);
  EXPECT_EQ(SomaBytes(""), 0);
  EXPECT_EQ(CalculaCRC16("123456789"), 0xBB3D);  // the CRC-16/ARC check value
  EXPECT_EQ(CalculaCRC16(""), 0);
  EXPECT_EQ(CalculaCRC16(string(1, '\0')), 0);
  EXPECT_EQ(CalculaCRC16("A"), 0x30C0);
  uint16_t crc = 0;
  // Feeding the bytes one at a time into a register that starts at 0 reaches the same value as
  // CalculaCRC16 on the whole text. crc is updated in place.
  for (char c : string("123456789")) AcumulaCRC16(static_cast<uint8_t>(c), crc);
  EXPECT_EQ(crc, 0xBB3D);
}

// ---- characters ----

TEST(UtilCaracteres, LetrasEDigitos) {
  EXPECT_TRUE(EhLetra('a'));
  EXPECT_TRUE(EhLetra('Z'));
  EXPECT_FALSE(EhLetra('1'));
  // "ç"[0] is a single byte above 127 in this source's encoding, and only ASCII letters count.
  EXPECT_FALSE(EhLetra("ç"[0]));
  EXPECT_TRUE(EhDigito('0'));
  EXPECT_FALSE(EhDigito('a'));
  EXPECT_TRUE(SoLetras(""));
  EXPECT_TRUE(SoLetras("abcXYZ"));
  EXPECT_FALSE(SoLetras("ab c"));
  EXPECT_FALSE(SoLetras("ação"));
  EXPECT_EQ(ApenasDigitos("12.345.678/0001-90"), "12345678000190");
  EXPECT_EQ(ApenasDigitos("abc"), "");
}

TEST(UtilCaracteres, LetraSemAcento) {
  const struct {
    string de, para;
  } casos[] = {
      {"ÀÁÂÃÄ", "AAAAA"}, {"Ç", "C"}, {"ÈÉÊË", "EEEE"}, {"ÌÍÎÏ", "IIII"}, {"Ñ", "N"}, {"ÒÓÔÕÖ", "OOOOO"},
      {"ÙÚÛÜ", "UUUU"},   {"àáâãä", "aaaaa"}, {"ç", "c"}, {"èéêë", "eeee"}, {"ìíîï", "iiii"}, {"ñ", "n"},
      {"òóôõö", "ooooo"}, {"ùúûü", "uuuu"},
      // Left as they are.
      {"ÅåÿØøÝýªº", "ÅåÿØøÝýªº"}, {"aZ9 ", "aZ9 "},
  };
  for (const auto& c : casos) {
    string r;
    // Each byte is mapped on its own. Only the accented letters listed change; every other byte
    // comes back as it was.
    for (char ch : c.de) r += LetraSemAcento(ch);
    // TextoLocal turns the source's bytes into UTF-8 so that a failing input prints readably.
    EXPECT_EQ(r, c.para) << TextoLocal(c.de);
  }
}

TEST(UtilCaracteres, TextoImprimivel) {
  // Accented letters become plain ones and a tab becomes a blank. CR, LF, backspace and '~' are
  // kept, and each other unprintable byte becomes one blank, so every case here keeps its length.
  EXPECT_EQ(TextoImprimivel("AÇÃO ação"), "ACAO acao");
  EXPECT_EQ(TextoImprimivel("a\tb"), "a b");
  EXPECT_EQ(TextoImprimivel("\r\n\b~"), "\r\n\b~");
  EXPECT_EQ(TextoImprimivel(string("\x7F\x01", 2) + string(1, '\0')), "   ");
  // Not turned into a plain letter, and not printable: a blank.
  EXPECT_EQ(TextoImprimivel("Åª€"), "   ");
}

// ---- search and removal ----

TEST(UtilBusca, Posicoes) {
  // Positions are 1-based and 0 means not found. The a's of "banana" are at 2, 4 and 6, so a start
  // of 3 finds 4 and a start of 2 finds 2 itself. A start of 0 acts as 1, a start past the end
  // finds nothing, and an empty pattern gives 0.
  EXPECT_EQ(PosicaoAPartir("a", "banana", 3), 4);
  EXPECT_EQ(PosicaoAPartir("a", "banana", 2), 2);
  EXPECT_EQ(PosicaoAPartir("a", "banana", 0), 2);
  EXPECT_EQ(PosicaoAPartir("a", "banana", 7), 0);
  EXPECT_EQ(PosicaoAPartir("a", "banana", 100), 0);
  EXPECT_EQ(PosicaoAPartir("", "banana", 1), 0);
  EXPECT_EQ(PosicaoAPartir("x", "banana", 1), 0);

  // Counting overlaps, "aa" occurs in "aaaa" at 1, 2 and 3, so asking for the fourth gives 0. An
  // index of zero or below gives the first.
  EXPECT_EQ(PosicaoEnesima("aa", "aaaa", 1), 1);
  EXPECT_EQ(PosicaoEnesima("aa", "aaaa", 2), 2);  // overlapping ones count
  EXPECT_EQ(PosicaoEnesima("aa", "aaaa", 3), 3);
  EXPECT_EQ(PosicaoEnesima("aa", "aaaa", 4), 0);
  EXPECT_EQ(PosicaoEnesima("aa", "aaaa", 0), 1);
  EXPECT_EQ(PosicaoEnesima("aa", "aaaa", -3), 1);
  EXPECT_EQ(PosicaoEnesima("", "aaaa", 2), 0);

  EXPECT_EQ(PosicaoUltima("an", "banana"), 4);
  EXPECT_EQ(PosicaoUltima("x", "banana"), 0);
  EXPECT_EQ(PosicaoUltima("", "banana"), 0);

  // Here the text comes first and the pattern second, the reverse of the Posicao calls.
  // Overlapping matches count.
  EXPECT_EQ(ContaOcorrencias("aaaa", "aa"), 3);
  EXPECT_EQ(ContaOcorrencias("banana", "an"), 2);
  EXPECT_EQ(ContaOcorrencias("banana", ""), 0);
  EXPECT_EQ(ContaOcorrencias("", "a"), 0);
}

TEST(UtilBusca, ApagaTexto) {
  EXPECT_EQ(ApagaTexto("ab", "xabyab"), "xy");
  EXPECT_EQ(ApagaTexto("AB", "xaby"), "xaby");  // case matters
  EXPECT_EQ(ApagaTexto("", "abc"), "abc");
}

// In "abxab", removing "ab" first leaves "x"; removing "a" first would leave "bxb", where "ab" no
// longer occurs. In "aabb", removing the middle "ab" joins the outer "a" and "b" into a new "ab",
// which goes too, leaving "".
TEST(UtilBusca, ApagaTextos) {
  const struct {
    string texto;
    TLinhas trechos;
    string esperado;
  } casos[] = {
      {"<b>x</b>y", {"<b>", "</b>"}, "xy"},
      // The longest first: "ab" goes before "a" could break it.
      {"abxab", {"a", "ab"}, "x"},
      // Of equal length, the later one first.
      {"abc", {"ab", "bc"}, "a"},
      {"abc", {"bc", "ab"}, "c"},
      // A piece joined by a removal is removed too.
      {"aabb", {"ab"}, ""},
      {"<<e>e>x", {"<e>"}, "x"},
      // An empty piece is ignored.
      {"xx", {"", "x"}, ""},
      {"abc", {}, "abc"},
  };
  for (const auto& c : casos) EXPECT_EQ(ApagaTextos(c.texto, c.trechos), c.esperado) << c.texto;
}

// ---- escape forms ----

TEST(UtilEscapes, Codigos) {
  // Each byte becomes '#' and its decimal value, with items joined by commas.
  EXPECT_EQ(TextoParaCodigos("\x1B@"), "#27,#64");
  EXPECT_EQ(TextoParaCodigos(string(1, '\0')), "#0");
  EXPECT_EQ(TextoParaCodigos(""), "");

  // Items split on commas, and a doubled comma stands for a literal one. An item that is not '#'
  // followed by a number from 0 to 255 is kept as written.
  const struct {
    string texto, esperado;
  } casos[] = {
      {"#27,#64,ABC", "\x1B@ABC"},
      {"A,,B", "A,B"},        // two commas keep a literal comma
      {",,", ","},
      {"#300", "#300"},       // not a byte: stays as written
      {"#x1", "#x1"},
      {"#", "#"},
      {" #65 ", "A"},         // the whole text is trimmed
      {"#65, #66", "A #66"},  // blanks belong to the items
      {"#0", string(1, '\0')},
      {"", ""},
  };
  for (const auto& c : casos) EXPECT_EQ(CodigosParaTexto(c.texto), c.esperado) << c.texto;

  string todos;
  for (int i = 0; i < 256; ++i) todos += static_cast<char>(i);
  // Every byte value, comma and '#' included, comes back unchanged after encoding and decoding.
  EXPECT_EQ(CodigosParaTexto(TextoParaCodigos(todos)), todos);
}

TEST(UtilEscapes, EscapaHexa) {
  // 0x01, 0x00, 0x80 and é (0xE9 here) are written as \x plus two upper-case digits, while 0x7F
  // and plain letters stay as they are.
  EXPECT_EQ(EscapaHexa("A\x01\x7F\x80é"), "A\\x01\x7F\\x80\\xE9");
  EXPECT_EQ(EscapaHexa(string(1, '\0')), "\\x00");
  EXPECT_EQ(EscapaHexa(""), "");
}

// Worked case: "\x5C\x5Cx7878" first becomes two backslashes followed by x7878. The next pass
// turns "\x78" into 'x', leaving "\x78", and the third pass gives "x".
TEST(UtilEscapes, DesescapaHexaTerminaEmQualquerTexto) {
  const struct {
    string texto, esperado;
  } casos[] = {
      {"\\x41\\x42", "AB"},
      {"\\x1b\\x1B", "\x1B\x1B"},
      {"a\\x0D\\x0Ab", "a\r\nb"},
      {"\\x\\x", " "},       // "\x\x" is not hexadecimal: one blank for it
      {"abc\\x", "abc "},    // cut at the end
      {"abc\\x4", "abc "},
      {"\\xZZ", " "},
      {"\\x5Cx41", "A"},     // the decoded backslash forms a new escape
      {"\\x5C\\x5Cx7878", "x"},  // decoded again and again until no escape is left
      {"sem escape", "sem escape"},
      {"", ""},
  };
  for (const auto& c : casos) EXPECT_EQ(DesescapaHexa(c.texto), c.esperado) << c.texto;

  string longo;
  for (int i = 0; i < 5000; ++i) longo += "\\x";
  // Each 4-character "\x\x" becomes one blank, so 5000 copies of "\x" give 2500 blanks.
  EXPECT_EQ(DesescapaHexa(longo), string(2500, ' '));
  longo.clear();
  for (int i = 0; i < 2000; ++i) longo += "\\x5C";
  longo += "x41";
  // Only the absence of an exception is checked: 2000 stacked backslash escapes must decode to the
  // end.
  EXPECT_NO_THROW(DesescapaHexa(longo));

  string todos;
  for (int i = 0; i < 256; ++i) todos += static_cast<char>(i);
  EXPECT_EQ(DesescapaHexa(EscapaHexa(todos)), todos);
}

// ---- text adapter ----

TEST(UtilTextoLocal, Windows1252ParaUtf8) {
  // ã becomes C3 A3, é C3 A9, í C3 AD, and the euro sign the three bytes E2 82 AC; ASCII passes
  // through unchanged.
  EXPECT_EQ(TextoLocal("Não é possível"), "N\xC3\xA3o \xC3\xA9 poss\xC3\xADvel");
  EXPECT_EQ(TextoLocal("€"), "\xE2\x82\xAC");
  EXPECT_EQ(TextoLocal("abc"), "abc");
  EXPECT_EQ(TextoLocal(""), "");
}

}  // namespace
}  // namespace vorn
