// Text and number services of the platform layer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/Texto.h"

using namespace vorn;

namespace {

// Brazilian settings unless a test says otherwise; restored afterwards.
class PlataformaTexto : public ::testing::Test {
protected:
  // FormatSettings() returns the shared settings by reference. Replacing them with the defaults
  // gives each test comma decimals and dot thousands.
  void SetUp() override {
    salvo_ = FormatSettings();
    FormatSettings() = TFormatSettings{};
  }
  // Restores the saved settings, so a test that changes the separators does not affect the next
  // test.
  void TearDown() override { FormatSettings() = salvo_; }

private:
  TFormatSettings salvo_;
};

}  // namespace

// ---- 1-based copies never read outside the text ----

TEST_F(PlataformaTexto, CopiasForaDoTextoDaoOQueExiste) {
  struct Caso {
    int64_t a, b;
    const char* esperado;
  };
  const std::string s = "ABCDE";
  // Copy(s, start, count) is 1-based. A start below 1 counts as 1, so {-5, 2} gives "AB". A count
  // of zero or less gives empty text. Extreme int64 values do not overflow.
  const Caso copy[] = {
      {1, 3, "ABC"}, {4, 10, "DE"}, {0, 2, "AB"}, {-5, 2, "AB"}, {6, 1, ""}, {3, 0, ""}, {3, -1, ""},
      {1, std::numeric_limits<int64_t>::max(), "ABCDE"}, {std::numeric_limits<int64_t>::max(), 5, ""},
      {std::numeric_limits<int64_t>::min(), 3, "ABC"},
  };
  for (const auto& c : copy) EXPECT_EQ(Copy(s, c.a, c.b), c.esperado) << c.a << "," << c.b;
  // Trecho(s, from, to) takes an inclusive 1-based range clamped to the text. For example {4, 99}
  // gives "DE", and a reversed or fully negative range gives empty text.
  const Caso trecho[] = {
      {2, 4, "BCD"}, {0, 2, "AB"}, {4, 99, "DE"}, {5, 5, "E"}, {6, 9, ""}, {3, 2, ""}, {-10, -1, ""},
      {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), "ABCDE"},
  };
  for (const auto& c : trecho) EXPECT_EQ(Trecho(s, c.a, c.b), c.esperado) << c.a << "," << c.b;
  EXPECT_EQ(CopyDe(s, 3), "CDE");
  // A start of 0 counts as 1, the same as in Copy.
  EXPECT_EQ(CopyDe(s, 0), "ABCDE");
  EXPECT_EQ(CopyDe(s, 9), "");
  EXPECT_EQ(CopyDe("", 1), "");
  EXPECT_EQ(CharEm(s, 1), 'A');
  EXPECT_EQ(CharEm(s, 5), 'E');
  // Outside the text, CharEm returns the byte 0 instead of reading past the end.
  EXPECT_EQ(CharEm(s, 0), 0);
  EXPECT_EQ(CharEm(s, 6), 0);
  EXPECT_EQ(CharEm("", 1), 0);
  EXPECT_EQ(Pos("CD", s), 3);
  EXPECT_EQ(Pos("X", s), 0);
  // Pos returns a 1-based position, with 0 for not found. An empty needle also gives 0.
  EXPECT_EQ(Pos("", s), 0);
}

TEST_F(PlataformaTexto, BrancosCaixaETroca) {
  // The explicit length keeps the whole literal. The \x01 control byte is trimmed like a blank.
  EXPECT_EQ(Trim(std::string("\t \x01 a b \r\n", 10)), "a b");
  EXPECT_EQ(TrimLeft("  a "), "a ");
  EXPECT_EQ(TrimRight("  a "), "  a");
  EXPECT_EQ(Trim("    "), "");
  EXPECT_EQ(UpperCase("ação"), "AçãO");  // ASCII only
  // The literals are Windows-1252 bytes. ÿ (0xFF) maps to Ÿ (0x9F) and š (0x9A) maps to Š (0x8A),
  // outside the Latin-1 block.
  EXPECT_EQ(AnsiUpperCase("ação ÿ š"), "AÇÃO Ÿ Š");
  EXPECT_EQ(AnsiLowerCase("AÇÃO Ÿ Š ×"), "ação ÿ š ×");  // × (215) is no letter
  EXPECT_EQ(AnsiUpperCase("÷ß"), "÷ß");
  EXPECT_TRUE(SameText("Secao", "SECAO"));
  EXPECT_FALSE(SameText("Secao", "Secao1"));
  EXPECT_EQ(StringReplaceAll("a.b.c", ".", ","), "a,b,c");
  // Matches are replaced left to right with no overlap: "aa" becomes "a", and the remaining "a" is
  // copied, giving "aa".
  EXPECT_EQ(StringReplaceAll("aaa", "aa", "a"), "aa");
  EXPECT_EQ(StringReplaceAll("abc", "", "x"), "abc");
  EXPECT_EQ(StringOfChar('-', 3), "---");
  EXPECT_EQ(StringOfChar('-', -3), "");
}

TEST_F(PlataformaTexto, LinhasDeTextoAceitamTodoFimDeLinha) {
  EXPECT_EQ(LinhasDeTexto("a\r\nb\nc\rd"), (TLinhas{"a", "b", "c", "d"}));
  EXPECT_EQ(LinhasDeTexto("a\r\n"), (TLinhas{"a"}));
  EXPECT_EQ(LinhasDeTexto("a\n\nb"), (TLinhas{"a", "", "b"}));
  EXPECT_EQ(LinhasDeTexto(""), TLinhas{});
  // LF CR is two breaks, CR LF one; a break at the very end adds no line.
  EXPECT_EQ(LinhasDeTexto("a\n\rb"), (TLinhas{"a", "", "b"}));
  // The input holds a CR, a CR LF and an LF: three breaks, each ending an empty line. The final
  // break opens no fourth line.
  EXPECT_EQ(LinhasDeTexto("\r\r\n\n"), (TLinhas{"", "", ""}));
  EXPECT_EQ(LinhasDeTexto("a\r"), (TLinhas{"a"}));
  EXPECT_EQ(LinhasDeTexto(std::string("a\0b\r\nc", 6)), (TLinhas{std::string("a\0b", 3), "c"}));
  // Every line, the last one included, ends with CR LF.
  EXPECT_EQ(TextoDeLinhas({"a", "", "b"}), "a\r\n\r\nb\r\n");
  EXPECT_EQ(LinhasDeTexto(TextoDeLinhas({"x", "y"})), (TLinhas{"x", "y"}));
}

// ---- Windows-1252 and UTF-8 ----

TEST_F(PlataformaTexto, Cp1252ParaUtf8TabelaCompleta) {
  // Every byte goes to UTF-8 and back unchanged.
  std::string todos;
  for (int i = 0; i < 256; ++i) todos += static_cast<char>(i);
  // The round trip of all 256 bytes proves the mapping is one-to-one, including the undefined
  // bytes.
  EXPECT_EQ(Utf8ParaCp1252(Cp1252ParaUtf8(todos)), todos);

  struct Caso {
    unsigned char byte;
    const char* utf8;
  };
  // Each undefined byte (0x81, 0x8D, 0x8F, 0x90, 0x9D) maps to the C1 code point of the same
  // value, so it still converts back.
  const Caso casos[] = {
      {0x80, "\xE2\x82\xAC"},  // euro sign
      {0x81, "\xC2\x81"},      // undefined: its C1 code point
      {0x8D, "\xC2\x8D"}, {0x8F, "\xC2\x8F"}, {0x90, "\xC2\x90"}, {0x9D, "\xC2\x9D"},
      {0x85, "\xE2\x80\xA6"},  // ellipsis
      {0x8A, "\xC5\xA0"},      // S caron
      {0x93, "\xE2\x80\x9C"},  // left double quote
      {0x99, "\xE2\x84\xA2"},  // trade mark
      {0x9F, "\xC5\xB8"},      // Y diaeresis
      {0xA0, "\xC2\xA0"},
      {0xE3, "\xC3\xA3"},      // a tilde
      {0xFF, "\xC3\xBF"},
      {'A', "A"},
  };
  for (const auto& c : casos) {
    std::string b(1, static_cast<char>(c.byte));
    EXPECT_EQ(Cp1252ParaUtf8(b), c.utf8) << int(c.byte);
    EXPECT_EQ(Utf8ParaCp1252(c.utf8), b) << int(c.byte);
  }
  // The literal as the system keeps it.
  EXPECT_EQ(Cp1252ParaUtf8("Não"), "N\xC3\xA3o");
}

TEST_F(PlataformaTexto, Utf8ForaDoCp1252ViraInterrogacao) {
  // A valid character outside Windows-1252 gives one "?" however many bytes it has. In a malformed
  // sequence, each bad byte gives its own "?", so the overlong form gives two and the surrogate
  // gives three.
  EXPECT_EQ(Utf8ParaCp1252("\xE4\xB8\xAD"), "?");           // a CJK character
  EXPECT_EQ(Utf8ParaCp1252("\xF0\x9F\x98\x80x"), "?x");     // an emoji
  // U+0080 has no byte of its own, because byte 0x80 already stands for the euro sign.
  EXPECT_EQ(Utf8ParaCp1252("\xC2\x80"), "?");               // C1 control Windows-1252 gives a letter to
  EXPECT_EQ(Utf8ParaCp1252("a\xC3"), "a?");                 // cut sequence
  EXPECT_EQ(Utf8ParaCp1252("\xC0\x80"), "??");              // overlong form
  EXPECT_EQ(Utf8ParaCp1252("\xED\xA0\x80"), "???");         // surrogate
  EXPECT_EQ(Utf8ParaCp1252("\xFF\xFE"), "??");
}

// ---- integers ----

TEST_F(PlataformaTexto, StrToIntComoAPlataforma) {
  struct Caso {
    const char* texto;
    bool ok;
    int64_t valor;
  };
  // Rules of TryStrToInt: leading spaces are allowed and trailing ones are not. "$" or "0x" marks
  // hex, with the sign before it. "007" is decimal. The full int64 range parses, including the
  // minimum, and one past the maximum fails.
  const Caso casos[] = {
      {"0", true, 0}, {"42", true, 42}, {"-42", true, -42}, {"+7", true, 7}, {"  12", true, 12},
      {"$1F", true, 31}, {"0x1f", true, 31}, {"-$10", true, -16}, {"007", true, 7},
      {"9223372036854775807", true, std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808", true, std::numeric_limits<int64_t>::min()},
      {"9223372036854775808", false, 0}, {"99999999999999999999", false, 0},
      {"", false, 0}, {" ", false, 0}, {"-", false, 0}, {"$", false, 0}, {"12 ", false, 0},
      {"1.5", false, 0}, {"1,5", false, 0}, {"abc", false, 0}, {"12a", false, 0}, {"$G", false, 0},
  };
  for (const auto& c : casos) {
    // v is preset to -1, so a success that never wrote v shows up as a mismatch.
    int64_t v = -1;
    EXPECT_EQ(TryStrToInt(c.texto, v), c.ok) << c.texto;
    if (c.ok) {
      EXPECT_EQ(v, c.valor) << c.texto;
      EXPECT_EQ(StrToInt(c.texto), c.valor);
    } else {
      EXPECT_THROW(StrToInt(c.texto), EConvertError) << c.texto;
      EXPECT_EQ(StrToIntDef(c.texto, -9), -9);
    }
  }
  EXPECT_EQ(IntToStr(-5), "-5");
  // Pads with zeros to the minimum digit count and never cuts digits, so 0x1234 with 2 digits
  // gives "1234". Hex digits are upper case.
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  EXPECT_EQ(IntToHex(0x1234, 2), "1234");
  EXPECT_EQ(IntToHex(0, 0), "0");
}

// ---- floating point ----

TEST_F(PlataformaTexto, StrToFloatUsaOSeparadorLocal) {
  EXPECT_DOUBLE_EQ(StrToFloat("1,5"), 1.5);
  EXPECT_DOUBLE_EQ(StrToFloat(" -0,25 "), -0.25);
  EXPECT_DOUBLE_EQ(StrToFloat("3"), 3.0);
  EXPECT_DOUBLE_EQ(StrToFloat(",5"), 0.5);
  EXPECT_DOUBLE_EQ(StrToFloat("1,5E2"), 150.0);
  // Rejected inputs: a dot decimal, thousands separators, a second separator, trailing text, inf
  // and nan, and an exponent that overflows.
  const char* ruins[] = {"1.5", "1.000,5", "", ",", "1,5,5", "abc", "1e", "1,5x", "inf", "nan", "1e999"};
  for (const char* r : ruins) {
    EXPECT_THROW(StrToFloat(r), EConvertError) << r;
    EXPECT_DOUBLE_EQ(StrToFloatDef(r, -1), -1) << r;
  }
  FormatSettings().DecimalSeparator = '.';
  EXPECT_DOUBLE_EQ(StrToFloat("1.5"), 1.5);
  // After the switch to '.', the comma form is rejected.
  EXPECT_THROW(StrToFloat("1,5"), EConvertError);
}

TEST_F(PlataformaTexto, FloatToStrFormaGeral) {
  struct Caso {
    double v;
    const char* esperado;
  };
  // FloatToStr uses at most 15 significant digits, so 0.1+0.2 prints as 0,3 and 2/3 ends in 7.
  // Negative zero prints as "0". Exponent form starts at 1e15 and below 1e-4: 0.0001 stays fixed,
  // 0.00001 becomes 1E-5.
  const Caso casos[] = {
      {1234.5, "1234,5"}, {0, "0"}, {-0.0, "0"}, {1, "1"}, {-2.5, "-2,5"}, {0.1 + 0.2, "0,3"},
      {100, "100"}, {1e14, "100000000000000"}, {999999999999999, "999999999999999"}, {1e15, "1E15"},
      {1.5e20, "1,5E20"}, {0.0001, "0,0001"}, {0.00001, "1E-5"}, {1.5e-7, "1,5E-7"},
      {123456789.123, "123456789,123"}, {1.0 / 3, "0,333333333333333"}, {2.0 / 3, "0,666666666666667"},
      {NAN, "NAN"}, {INFINITY, "INF"}, {-INFINITY, "-INF"},
  };
  for (const auto& c : casos) EXPECT_EQ(FloatToStr(c.v), c.esperado) << c.v;
  FormatSettings().DecimalSeparator = '.';
  EXPECT_EQ(FloatToStr(1234.5), "1234.5");
}

TEST_F(PlataformaTexto, FormatFloatPadroes) {
  struct Caso {
    const char* padrao;
    double v;
    const char* esperado;
  };
  // In a pattern, '0' forces a digit and '#' is optional. A ',' in the integer part turns on
  // grouping by three. '.' marks the decimals. The output uses the locale separators. The value is
  // first cut to 15 significant digits, so ties such as 2.675 round away from zero. Sections split
  // by ';' are positive, negative and zero. The zero section applies when the value rounds to
  // zero, as 0.001 does.
  const Caso casos[] = {
      {"0.00", 1234.5, "1234,50"},
      {"0.00", 0, "0,00"},
      {"0.00", -1.005, "-1,01"},  // 15 significant digits first: a decimal tie, away from zero
      {"0.00", 2.675, "2,68"},
      {"0.00", -0.001, "0,00"},
      {"#,###,##0.00", 1234567.891, "1.234.567,89"},
      {"#,###,##0.00", 12.3, "12,30"},
      {"#,###,##0.00", 0.5, "0,50"},
      {"#,###,##0.00", -1234.5, "-1.234,50"},
      {"#,##0.00", 123456789, "123.456.789,00"},
      {"0", 2.5, "3"},
      {"0", -2.5, "-3"},
      {"0", 0.4, "0"},
      {"0.000", 1.23456, "1,235"},
      {"000", 7, "007"},
      {"00000000000000", 12.34 * 100, "00000000001234"},
      {"0.##", 1.5, "1,5"},
      {"0.##", 1, "1"},
      {"#.##", 0.5, ",5"},
      {"#", 0, ""},
      {"00-00", 1234, "12-34"},
      {"\"R$ \"0.00", 3, "R$ 3,00"},
      {"0.00;(0.00)", -5, "(5,00)"},
      {"0.00;(0.00);\"zero\"", 0.001, "zero"},
      {"", 1.5, "1,5"},
  };
  for (const auto& c : casos) EXPECT_EQ(FormatFloat(c.padrao, c.v), c.esperado) << c.padrao << " " << c.v;
  FormatSettings().DecimalSeparator = '.';
  FormatSettings().ThousandSeparator = ',';
  // Swapped separators change only the output characters, not how the pattern is read.
  EXPECT_EQ(FormatFloat("#,###,##0.00", 1234567.891), "1,234,567.89");
}

TEST_F(PlataformaTexto, Arredondamentos) {
  struct Caso {
    double v;
    int64_t par, trunca;
  };
  // RoundTiesEven sends halves to the even neighbour. Trunc cuts toward zero. Values beyond int64
  // saturate at its limits, and NAN gives 0.
  const Caso casos[] = {
      {0.5, 0, 0}, {1.5, 2, 1}, {2.5, 2, 2}, {-0.5, 0, 0}, {-1.5, -2, -1}, {-2.5, -2, -2}, {2.4999, 2, 2},
      {2.51, 3, 2}, {1e30, std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max()},
      {-1e30, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::min()}, {NAN, 0, 0},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(RoundTiesEven(c.v), c.par) << c.v;
    EXPECT_EQ(Trunc(c.v), c.trunca) << c.v;
  }
  struct Caso2 {
    double v, esperado;
  };
  // RoundTo2 treats the written decimal as a tie and rounds to an even second digit: 1.005 gives
  // 1.00, but 1.015 gives 1.02. FormatFloat instead rounds 1.005 away from zero.
  const Caso2 dois[] = {
      {1.005, 1.00}, {1.015, 1.02}, {0.125, 0.12}, {0.135, 0.14}, {2.675, 2.68}, {-0.125, -0.12},
      {10.0, 10.0}, {1.234, 1.23}, {1.2351, 1.24}, {0, 0},
  };
  for (const auto& c : dois) EXPECT_DOUBLE_EQ(RoundTo2(c.v), c.esperado) << c.v;
}

// ---- the checked formatter ----

TEST_F(PlataformaTexto, FormataConversoesValidas) {
  struct Caso {
    const char* padrao;
    std::vector<FmtArg> args;
    const char* esperado;
  };
  // Conversion rules shown here: %u reads -1 as unsigned 64 bits. %f and %n default to 2 decimals.
  // %m puts the minus before "R$ ". For %e the precision counts significant digits, and the
  // exponent has three digits. %.2s cuts the text. "%1:" picks an argument by index. "*" takes the
  // width from an argument. Upper-case letters work too.
  const Caso casos[] = {
      {"Aguarde %d segundos", {int64_t(5)}, "Aguarde 5 segundos"},
      {"%s na porta %s", {std::string("Bematech"), std::string("COM1")}, "Bematech na porta COM1"},
      {"%5d|%-5d|%.3d", {int64_t(42), int64_t(42), int64_t(7)}, "   42|42   |007"},
      {"%d", {int64_t(-12)}, "-12"},
      {"%u", {int64_t(-1)}, "18446744073709551615"},
      {"%x %4x", {int64_t(255), int64_t(10)}, "FF    A"},
      {"%f", {1.5}, "1,50"},
      {"%.2f", {2.675}, "2,68"},
      {"%.0f", {2.5}, "3"},
      {"%8.3f|", {-1.5}, "  -1,500|"},
      {"%n", {1234567.891}, "1.234.567,89"},
      {"%m", {-1234.5}, "-R$ 1.234,50"},
      {"%e", {1234.5}, "1,23450000000000E+003"},
      {"%.3e", {0.00012345}, "1,23E-004"},
      {"%g", {1234.5}, "1234,5"},
      {"%s", {std::string("")}, ""},
      {"%-4s|%4s", {std::string("ab"), std::string("cd")}, "ab  |  cd"},
      {"%.2s", {std::string("abcdef")}, "ab"},
      {"100%%", {}, "100%"},
      {"%1:s %0:s", {std::string("a"), std::string("b")}, "b a"},
      {"%*d", {int64_t(4), int64_t(7)}, "   7"},
      {"sem nada", {int64_t(1)}, "sem nada"},  // unused arguments are allowed
      {"%S %D", {std::string("x"), int64_t(1)}, "x 1"},
  };
  for (const auto& c : casos) EXPECT_EQ(Formata(c.padrao, c.args), c.esperado) << c.padrao;
  // Fmt wraps its arguments as FmtArg. A char prints through %s as text, and 0.25 with %.1f rounds
  // away from zero to 0,3.
  EXPECT_EQ(Fmt("%s=%d (%.1f) %s", "a", 3, 0.25, 'c'), "a=3 (0,3) c");
}

TEST_F(PlataformaTexto, FormataPadraoQueNaoCasaFalhaLimpo) {
  struct Caso {
    const char* padrao;
    std::vector<FmtArg> args;
  };
  // Each mismatch between the pattern and the arguments throws EConvertError, never reading an
  // argument as the wrong type.
  const Caso casos[] = {
      {"%s%s%s%n", {int64_t(1)}},   // the classic: a number where a text is due
      {"%d", {}},                    // missing argument
      {"%d %d", {int64_t(1)}},
      {"%d", {1.5}},                 // a number with decimals for %d
      {"%f", {int64_t(1)}},          // an integer for %f
      {"%s", {int64_t(1)}},
      {"%s", {2.0}},
      {"%d", {std::string("1")}},
      {"%q", {int64_t(1)}},          // unknown conversion
      {"%", {}},                     // pattern ends in the middle
      {"%5", {int64_t(1)}},
      {"%-", {int64_t(1)}},
      {"%.", {int64_t(1)}},
      {"%p", {int64_t(1)}},
      {"%*d", {std::string("x"), int64_t(1)}},
      {"%9:d", {int64_t(1)}},
  };
  for (const auto& c : casos) {
    try {
      Formata(c.padrao, c.args);
      ADD_FAILURE() << "no failure for " << c.padrao;
    } catch (const EConvertError& e) {
      // The message quotes the pattern, so the failing call can be found.
      EXPECT_NE(std::string(e.what()).find(c.padrao), std::string::npos) << e.what();
    }
  }
  // A huge width is bounded, never a huge allocation.
  EXPECT_LE(Formata("%999999999999d", {int64_t(1)}).size(), 100001u);
}

TEST_F(PlataformaTexto, ExcecaoGuardaCp1252EDaUtf8) {
  Exception e("Modelo não definido");
  // Message() keeps the Windows-1252 bytes of the literal, while what() gives them converted to
  // UTF-8.
  EXPECT_EQ(e.Message(), "Modelo n\xE3o definido");
  EXPECT_STREQ(e.what(), "Modelo n\xC3\xA3o definido");
}
