// The emulated printer's line shapes as pure functions.
#include <gtest/gtest.h>

#include "drivers/naofiscal/VornECFNaoFiscalLayout.h"
#include "platform/Texto.h"

using namespace vorn;
using namespace vorn::naofiscal;

namespace {

TEST(NaoFiscalLayout, ContadorPreencheComZerosSemNuncaCortar) {
  struct Caso {
    int64_t valor;
    int digitos;
    const char* texto;
  };
  // Values narrower than the digit count are zero-padded on the left, and wider ones are kept
  // whole: 1234 at 3 digits stays "1234".
  for (const Caso c : {Caso{0, 6, "000000"}, Caso{42, 3, "042"}, Caso{999, 3, "999"}, Caso{1234, 3, "1234"},
                       Caso{12345, 4, "12345"}, Caso{123456789, 6, "123456789"}}) {
    EXPECT_EQ(Contador(c.valor, c.digitos), c.texto) << c.valor;
  }
}

TEST(NaoFiscalLayout, PreencheMascaraPelasPosicoesDoModelo) {
  const std::string m = "III DDDDD QQQ xAA";
  struct Caso {
    char letra;
    const char* valor;
    bool direita;
    const char* linha;
  };
  for (const Caso c : {Caso{'I', "001", false, "001 DDDDD QQQ xAA"}, Caso{'D', "AB", false, "III AB    QQQ xAA"},
                       Caso{'D', "ABCDEFG", false, "III ABCDE QQQ xAA"}, Caso{'Q', "7", true, "III DDDDD   7 xAA"},
                       Caso{'Q', "12345", true, "III DDDDD 345 xAA"}, Caso{'A', "", false, "III DDDDD QQQ x  "},
                       Caso{'Z', "nada", false, "III DDDDD QQQ xAA"}}) {
    // Fields are located by the runs of the letter in the model. Left-aligned values are cut at
    // the right ("ABCDEFG" becomes "ABCDE"), right-aligned values keep their last characters
    // ("12345" in QQQ gives "345"), an empty value blanks the run, and a letter missing from the
    // model leaves the line unchanged.
    EXPECT_EQ(PreencheMascara(m, m, c.letra, c.valor, c.direita), c.linha) << c.letra << " " << c.valor;
  }
  // A value that holds a later letter is not filled over by that letter.
  std::string linha = PreencheMascara(m, m, 'D', "QAQA", false);
  // The model, not the current line, gives the positions, so the Q and A already written by "QAQA"
  // are not filled again.
  linha = PreencheMascara(m, linha, 'Q', "1", true);
  linha = PreencheMascara(m, linha, 'A', "T", false);
  EXPECT_EQ(linha, "III QAQA    1 xT ");
}

TEST(NaoFiscalLayout, LarguraExpandidaEMetadeComComandoDeExpansao) {
  EXPECT_EQ(LarguraExpandido(48, "\x0e"), 24);
  // When an expand command is present the width is halved with ties going to the even neighbour:
  // 47 / 2 = 23,5 becomes 24, and 45 / 2 = 22,5 becomes 22.
  EXPECT_EQ(LarguraExpandido(47, "\x0e"), 24);  // 23,5: halves to the even neighbour
  EXPECT_EQ(LarguraExpandido(45, "\x0e"), 22);  // 22,5
  EXPECT_EQ(LarguraExpandido(48, ""), 48);
  EXPECT_EQ(LinhaExpandida("TOTAL", "\x0e", "\x14"), "\x0eTOTAL\x14");
  // The text sits centred in dashes up to the given width: 3 characters plus 3 dashes on each side
  // make 9.
  EXPECT_EQ(TituloTracejado(" X ", 9), "--- X ---");
}

TEST(NaoFiscalLayout, Pedacos) {
  // Each chunk is exactly the width except the last, and empty text gives no chunks at all.
  EXPECT_EQ(Pedacos("ABCDEFGHIJ", 4), (TLinhas{"ABCD", "EFGH", "IJ"}));
  EXPECT_EQ(Pedacos("ABCD", 4), (TLinhas{"ABCD"}));
  EXPECT_TRUE(Pedacos("", 4).empty());
}

TEST(NaoFiscalLayout, TextosDeQuantidadeEPreco) {
  // The default format settings are reset first, since other tests change the global separator.
  FormatSettings() = TFormatSettings{};
  EXPECT_EQ(TextoQuantidade(2), "2");
  EXPECT_EQ(TextoQuantidade(12345678), "12345678");
  // Whole quantities print without decimals, and fractional ones print three decimals with
  // rounding, so 0,0005 gives 0,001.
  EXPECT_EQ(TextoQuantidade(1.5), "1,500");
  EXPECT_EQ(TextoQuantidade(0.0005), "0,001");
  EXPECT_EQ(TextoPreco(1.5), "1,50");
  // Prices keep two decimals unless a third is needed, as in 0,999.
  EXPECT_EQ(TextoPreco(0.999), "0,999");
  EXPECT_EQ(TextoPreco(1234.56), "1234,56");
}

}  // namespace
