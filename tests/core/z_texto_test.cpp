// The Z-report data text: written byte for byte by the shared builder, and
// read back as the RFD writer reads it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/VornZ.h"
#include "platform/DataHora.h"
#include "platform/Texto.h"

using namespace vorn;

namespace {

// Every test runs with ',' as the decimal mark, '.' for thousands and '/' in dates. SetUp saves
// the previous settings first and TearDown puts them back, so a test that changes them leaves
// nothing behind.
class TextoZ : public ::testing::Test {
protected:
  void SetUp() override {
    formato = FormatSettings();
    FormatSettings().DecimalSeparator = ',';
    FormatSettings().ThousandSeparator = '.';
    FormatSettings().DateSeparator = '/';
  }
  void TearDown() override { FormatSettings() = formato; }

  // Each aliquota entry is index, type, rate and total; each non-fiscal entry is index,
  // description and total.
  static TVornDadosReducaoZ Completo() {
    TVornDadosReducaoZ d;
    d.DataMovimento = EncodeDate(2026, 12, 14);
    d.NumSerie = "BE0123456789";
    d.NumLoja = "001";
    d.NumECF = "002";
    d.NumCOO = "000123";
    d.NumCRZ = "0042";
    d.NumCRO = "0001";
    d.Aliquotas = std::vector<TVornZAliquota>{
        {"01", 'T', 18, 100.5}, {"3", 'S', 2.5, 20}, {"04", 'T', 17.4, 10.1}};
    d.TotalSubstituicaoTributaria = 1;
    d.TotalNaoTributado = 2;
    d.TotalIsencao = 3;
    d.NaoFiscais = std::vector<TVornZNaoFiscal>{{"01", "SANGRIA", 5}, {"2", "SUPRIMENTO", 7.25}};
    d.TotalDescontos = 4;
    d.TotalCancelamentos = 0.5;
    d.TotalAcrescimos = 6;
    d.GrandeTotal = 1234.5;
    return d;
  }

  TFormatSettings formato;
};

TEST_F(TextoZ, TextoCompletoByteAByte) {
  // VendaBruta is 100.5 + 20 + 10.1 + 1 + 2 + 3 + 4 + 0.5 = 141.1, leaving out the 6 of increases,
  // and TotalNaoFiscal is 5 + 7.25 = 12.25. Each aliquota key is the index padded to two
  // characters, then the type, then the rate in hundredths as four digits.
  const std::string esperado =
      "[ECF]\r\n"
      "DataMovimento = 14/12/26\r\n"
      "NumSerie = BE0123456789\r\n"
      "NumLoja = 001\r\n"
      "NumECF = 002\r\n"
      "NumCOO = 000123\r\n"
      "NumCRZ = 0042\r\n"
      "NumCRO = 0001\r\n"
      "\r\n[Aliquotas]\r\n"
      "01T1800 = 100,5\r\n"
      "3 S0250 = 20\r\n"      // a one-character index keeps its blank
      "04T1740 = 10,1\r\n"    // 17.40, not 1739 hundredths
      "\r\n[OutrasICMS]\r\n"
      "TotalSubstituicaoTributaria = 1\r\n"
      "TotalNaoTributado = 2\r\n"
      "TotalIsencao = 3\r\n"
      "\r\n[NaoFiscais]\r\n"
      "01_SANGRIA = 5\r\n"
      "2 _SUPRIMENTO = 7,25\r\n"
      "\r\n[Totalizadores]\r\n"
      "TotalDescontos = 4\r\n"
      "TotalCancelamentos = 0,5\r\n"
      "TotalAcrescimos = 6\r\n"
      "TotalNaoFiscal = 12,25\r\n"
      "VendaBruta = 141,1\r\n"  // rates + ST + NT + exempt + discounts + cancellations
      "GrandeTotal = 1234,5\r\n";
  EXPECT_EQ(TextoReducaoZ(Completo()), esperado);
}

TEST_F(TextoZ, SemTiposNaoFiscais) {
  TVornDadosReducaoZ d = Completo();
  d.NaoFiscais = std::vector<TVornZNaoFiscal>{};
  const std::string t = TextoReducaoZ(d);
  // An empty but complete list still writes its section heading, with nothing between it and the
  // next section, and still writes a TotalNaoFiscal of 0.
  EXPECT_NE(t.find("\r\n[NaoFiscais]\r\n\r\n[Totalizadores]\r\n"), std::string::npos);
  EXPECT_NE(t.find("TotalNaoFiscal = 0\r\n"), std::string::npos);
}

TEST_F(TextoZ, ValoresQueNaoPuderamSerLidosFicamDeFora) {
  TVornDadosReducaoZ d;
  d.NumCRZ = "0042";
  d.TotalDescontos = 1;
  // Only the fields that were set are written, but every section heading still appears, each after
  // a blank line.
  const std::string esperado =
      "[ECF]\r\n"
      "NumCRZ = 0042\r\n"
      "\r\n[Aliquotas]\r\n"
      "\r\n[OutrasICMS]\r\n"
      "\r\n[NaoFiscais]\r\n"
      "\r\n[Totalizadores]\r\n"
      "TotalDescontos = 1\r\n";
  // No sum is written from missing parts.
  EXPECT_EQ(TextoReducaoZ(d), esperado);
}

TEST_F(TextoZ, ListaComLinhaDeFora) {
  // A list with a line left out still writes the lines it has, but no sum
  // built on it: a sum with a missing part would be a wrong figure.
  for (const bool aliquotas : {true, false}) {
    SCOPED_TRACE(aliquotas ? "aliquotas" : "nao fiscais");
    TVornDadosReducaoZ d = Completo();
    (aliquotas ? d.AliquotasIncompletas : d.NaoFiscaisIncompletos) = true;
    const std::string t = TextoReducaoZ(d);
    EXPECT_NE(t.find("01T1800 = 100,5\r\n"), std::string::npos) << t;
    EXPECT_NE(t.find("01_SANGRIA = 5\r\n"), std::string::npos) << t;
    // Marking the aliquotas incomplete drops only VendaBruta; marking the non-fiscal list
    // incomplete drops only TotalNaoFiscal.
    EXPECT_EQ(t.find("VendaBruta") == std::string::npos, aliquotas) << t;
    EXPECT_EQ(t.find("TotalNaoFiscal") == std::string::npos, !aliquotas) << t;
  }
}

TEST_F(TextoZ, ChaveDaAliquotaComCentesimosVerdadeiros) {
  struct Caso {
    std::string indice;
    char tipo;
    double aliquota;
    std::string chave;
  } casos[] = {
      {"01", 'T', 18, "01T1800"}, {"3", 'S', 2.5, "3 S0250"}, {"04", 'T', 17.4, "04T1740"},
      {"05", 'T', 0.29, "05T0029"}, {"06", 'T', 4.35, "06T0435"}, {"07", 's', 12.005, "07S1200"},
      {"", 'T', 7, "  T0700"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.chave);
    EXPECT_EQ(ChaveAliquotaZ({c.indice, c.tipo, c.aliquota, 0}), c.chave);
  }
}

TEST_F(TextoZ, ListasDoDriver) {
  TVornECFAliquotas aliquotas;
  auto a = std::make_unique<TVornECFAliquota>();
  a->Indice = "01";
  a->Aliquota = 17.4;
  a->Total = 3.5;
  aliquotas.Add(std::move(a));
  const auto za = ZAliquotasDe(aliquotas);
  ASSERT_EQ(za.size(), 1u);
  // The driver entry sets no type, and its key still carries 'T'; the total passes through
  // unchanged.
  EXPECT_EQ(ChaveAliquotaZ(za[0]), "01T1740");
  EXPECT_EQ(za[0].Total, 3.5);

  TVornECFComprovantesNaoFiscais cnfs;
  auto c = std::make_unique<TVornECFComprovanteNaoFiscal>();
  c->Indice = "02";
  c->Descricao = "SANGRIA";
  c->Total = 8;
  cnfs.Add(std::move(c));
  const auto zn = ZNaoFiscaisDe(cnfs);
  ASSERT_EQ(zn.size(), 1u);
  EXPECT_EQ(ChaveNaoFiscalZ(zn[0]), "02_SANGRIA");
}

TEST_F(TextoZ, LidoDeVoltaComVirgula) {
  const TVornReducaoZLida z = LeTextoReducaoZ(TextoReducaoZ(Completo()));
  // The date stays the text that was written, while DoDia compares it with a date value.
  EXPECT_EQ(z.DataMovimento, "14/12/26");
  EXPECT_TRUE(z.DoDia(EncodeDate(2026, 12, 14)));
  EXPECT_FALSE(z.DoDia(EncodeDate(2026, 12, 13)));
  EXPECT_EQ(z.NumCOO, "000123");
  EXPECT_EQ(z.NumCRZ, "0042");
  EXPECT_EQ(z.NumCRO, "0001");
  EXPECT_EQ(z.NumSerie, "BE0123456789");
  EXPECT_DOUBLE_EQ(z.GrandeTotal, 1234.5);
  EXPECT_DOUBLE_EQ(z.VendaBruta, 141.1);
  EXPECT_DOUBLE_EQ(z.TotalNaoFiscal, 12.25);
  EXPECT_DOUBLE_EQ(z.TotalCancelamentos, 0.5);
  EXPECT_DOUBLE_EQ(z.TotalSubstituicaoTributaria, 1);
  EXPECT_DOUBLE_EQ(z.TotalNaoTributado, 2);
  EXPECT_DOUBLE_EQ(z.TotalIsencao, 3);
  ASSERT_EQ(z.Aliquotas.size(), 3u);
  // TipoAliquota is the key without its two index characters, and Chave keeps the whole key,
  // including the blank.
  EXPECT_EQ(z.Aliquotas[0].TipoAliquota, "T1800");
  EXPECT_EQ(z.Aliquotas[1].Chave, "3 S0250");
  EXPECT_EQ(z.Aliquotas[1].TipoAliquota, "S0250");
  EXPECT_DOUBLE_EQ(z.Aliquotas[0].Valor, 100.5);
}

TEST_F(TextoZ, PontoComoSeparador) {
  // With '.' local, figures are written with '.' and read back the same way.
  FormatSettings().DecimalSeparator = '.';
  const std::string t = TextoReducaoZ(Completo());
  EXPECT_NE(t.find("GrandeTotal = 1234.5\r\n"), std::string::npos);
  EXPECT_DOUBLE_EQ(LeTextoReducaoZ(t).GrandeTotal, 1234.5);
}

TEST_F(TextoZ, LeituraTolerante) {
  const std::string t =
      "[ecf]\n"
      "  numcrz=0007  \n"
      "linha sem igual\n"
      "[Aliquotas]\r\n"
      "01T1800=abc\r\n"
      "[TOTALIZADORES]\r\n"
      "GrandeTotal =  99,9\r\n"
      "[Outra]\r\n"
      "GrandeTotal = 1\r\n";
  // Section and key names match without regard to case, and blanks around keys and values are
  // trimmed. A bare LF ends a line, and a line without '=' is skipped. A known key under an
  // unknown section is ignored, so GrandeTotal stays 99.9.
  const TVornReducaoZLida z = LeTextoReducaoZ(t);
  EXPECT_EQ(z.NumCRZ, "0007");
  ASSERT_EQ(z.Aliquotas.size(), 1u);
  EXPECT_EQ(z.Aliquotas[0].Valor, 0);  // not a number
  EXPECT_DOUBLE_EQ(z.GrandeTotal, 99.9);
  // An empty text gives empty fields.
  EXPECT_EQ(LeTextoReducaoZ("").NumCRZ, "");
}

}  // namespace
