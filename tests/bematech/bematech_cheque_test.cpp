// Bank cheque layouts of the Bematech driver: the layout file, its line rules,
// the built-in rows and the lookup by bank code.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "drivers/bematech/VornCHQClass.h"
#include "platform/Excecoes.h"
#include "platform/Sistema.h"

using namespace vorn;

namespace {

// Expected parameters of the built-in rows for banks "001" and "000"; the rows written to files in
// the later tests carry the same numbers, so one array checks both sources.
const std::array<int, 13> Banco001 = {51, 10, 1, 6, 18, 50, 54, 71, 2, 5, 8, 10, 12};
const std::array<int, 13> Banco000 = {51, 4, 1, 5, 6, 60, 65, 81, 1, 6, 8, 11, 14};

// A program folder of its own for each test.
class ChequeTeste : public ::testing::Test {
protected:
  // Each test gets a folder named after itself, emptied first so files from an earlier run cannot
  // change what the loader finds; DefinePastaPrograma makes Padrao() the file the loader looks for
  // by default.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    pasta_ = std::filesystem::path(::testing::TempDir()) / (std::string("bematech_cheque_") + info->name());
    std::filesystem::remove_all(pasta_);
    std::filesystem::create_directories(pasta_);
    DefinePastaPrograma(pasta_.string());
  }
  void TearDown() override {
    // The program folder is reset before the folder is removed, so later tests do not point at a
    // deleted path.
    DefinePastaPrograma("");
    std::filesystem::remove_all(pasta_);
  }
  std::string Arquivo(const std::string& nome) const { return (pasta_ / nome).string(); }
  std::string Grava(const std::string& nome, const std::string& conteudo) const {
    const std::string caminho = Arquivo(nome);
    GravaArquivoAtomico(caminho, conteudo);
    return caminho;
  }
  std::string Padrao() const { return Arquivo("BemaFi32.ini"); }

  std::filesystem::path pasta_;
};

// Returns the message of the Exception the load throws, or "" when it throws none; the load still
// fills rows when it throws, as the tests' Count checks show.
std::string MensagemDe(TVornCHQModelos& m) {
  try {
    m.CarregaModelosCheque();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

}  // namespace

// With no file, the load gives 90 built-in rows from "000" to "996" and writes nothing to disk;
// Items answers nullptr on either side of 0..89.
TEST_F(ChequeTeste, SemArquivoUsaAsLinhasInternas) {
  TVornCHQModelos m;
  EXPECT_NO_THROW(m.CarregaModelosCheque());
  EXPECT_EQ(m.Count(), 90);
  EXPECT_FALSE(ArquivoExiste(Padrao()));  // nothing written to disk
  EXPECT_EQ(m.Items(0)->Banco, "000");
  EXPECT_EQ(m.Items(0)->Parametros, Banco000);
  EXPECT_EQ(m.Items(89)->Banco, "996");
  EXPECT_EQ(m.Items(89)->Parametros, (std::array<int, 13>{61, 10, 1, 3, 57, 30, 30, 25, 16, 4, 6, 9, 2}));
  EXPECT_EQ(m.Items(90), nullptr);
  EXPECT_EQ(m.Items(-1), nullptr);
}

// The lookup loads on first use, and the code is compared as three digits: "1" finds "001", "1234"
// is cut to "123", which is not listed, and so falls back to "000", as does "999"; a code that is
// not a number throws EConvertError.
TEST_F(ChequeTeste, BuscaPorCodigoComRecurso000) {
  TVornCHQModelos m;
  EXPECT_EQ(m.Count(), 0);
  TVornCHQModelo* um = m.AchaModeloCheque("1");  // loads on first use
  ASSERT_NE(um, nullptr);
  EXPECT_EQ(m.Count(), 90);
  EXPECT_EQ(um->Banco, "001");
  EXPECT_EQ(um->Parametros, Banco001);
  EXPECT_EQ(m.AchaModeloCheque("001"), um);
  EXPECT_EQ(m.AchaModeloCheque("999")->Banco, "000");
  EXPECT_EQ(m.AchaModeloCheque("237")->Banco, "237");
  EXPECT_EQ(m.AchaModeloCheque("1234")->Banco, "000");  // "123" is not listed
  EXPECT_THROW(m.AchaModeloCheque("abc"), EConvertError);
}

// The section name matches in any case, and rows keep file order; a row is dropped quietly for 14
// numbers, a doubled "=", a blank before a comma or a non-number, while "|" separators, blanks
// after commas and text after the 13th number are accepted, giving 5 rows.
TEST_F(ChequeTeste, ArquivoComFormatoSubstituiAsLinhasInternas) {
  Grava("BemaFi32.ini",
        "[Sistema]\r\nPorta=COM1\r\n\r\n[formato]\r\n"
        "123=1,2,3,4,5,6,7,8,9,10,11,12,13\r\n"
        "001=51|10|01|06|18|50|54|71|02|05|08|10|12 comentario depois do ultimo\r\n"
        "1=9,9,9,9,9,9,9,9,9,9,9,9,9\r\n"
        "002=1,2,3,4,5,6,7,8,9,10,11,12,13,14\r\n"  // 14 numbers
        "003==1,2,3,4,5,6,7,8,9,10,11,12,13\r\n"    // two "="
        "004=1 ,2,3,4,5,6,7,8,9,10,11,12,13\r\n"    // blank before a comma
        "005=1, 2,  3,4,5,6,7,8,9,10,11,12,13\r\n"  // blanks after commas are fine
        "006=1,2,x,4,5,6,7,8,9,10,11,12,13\r\n"     // not a number
        "000=51,04,01,05,06,60,65,81,01,06,08,11,14\r\n");
  TVornCHQModelos m;
  EXPECT_NO_THROW(m.CarregaModelosCheque());
  ASSERT_EQ(m.Count(), 5);
  EXPECT_EQ(m.Items(0)->Banco, "123");
  EXPECT_EQ(m.Items(1)->Banco, "001");
  EXPECT_EQ(m.Items(1)->Parametros, Banco001);
  EXPECT_EQ(m.Items(2)->Banco, "1");
  EXPECT_EQ(m.Items(3)->Banco, "005");
  EXPECT_EQ(m.Items(3)->Parametros[2], 3);
  EXPECT_EQ(m.Items(4)->Banco, "000");

  EXPECT_EQ(m.AchaModeloCheque("1234")->Banco, "123");  // a longer code keeps its first 3 digits
  // The lookup pads "1" to "001", so the row stored under the key "1" is never reached.
  EXPECT_EQ(m.AchaModeloCheque("1")->Banco, "001");     // the key "1" never matches
  EXPECT_EQ(m.AchaModeloCheque("341")->Banco, "000");   // not in this file
}

// A [Formato] section with no valid row is reported, naming the file, and the 90 built-in rows are
// used.
TEST_F(ChequeTeste, ArquivoSemLinhaValidaERelatadoEUsaAsInternas) {
  const std::string f = Grava("BemaFi32.ini", "[Formato]\r\n001=51,10,01\r\n");
  TVornCHQModelos m;
  EXPECT_EQ(MensagemDe(m), "Erro lendo arquivo: " + f +
                               "\r\nFormatação do arquivo não está correta \r\n"
                               "Use o mesmo formato do arquivo BemaFI32.INI da Bematech \r\n"
                               "(Valores padrões serão utilizados.)");
  EXPECT_EQ(m.Count(), 90);
}

// A file that holds only the library's port settings, with no Formato section, is not an error: no
// message, and the built-in rows.
TEST_F(ChequeTeste, ArquivoDaBibliotecaSemFormatoContaComoSemArquivo) {
  // The maker's library keeps its port settings in a file of the same name.
  Grava("BemaFi32.ini", "[Sistema]\r\nPorta=COM1\r\nPath=/tmp\r\n");
  TVornCHQModelos m;
  EXPECT_EQ(MensagemDe(m), "");
  EXPECT_EQ(m.Count(), 90);
}

// A named file that does not exist is reported, the name is cleared, and the default file in the
// program folder is read in its place (here one row, "237").
TEST_F(ChequeTeste, ArquivoNomeadoInexistenteUsaOPadraoERelata) {
  Grava("BemaFi32.ini", "[Formato]\r\n237=50,01,01,04,18,50,54,71,02,06,09,11,14\r\n");
  const std::string nomeado = Arquivo("nao_existe.ini");
  TVornCHQModelos m;
  m.SetArquivoModelosCheque(nomeado);
  EXPECT_EQ(MensagemDe(m),
            "Erro lendo arquivo: " + nomeado + "\r\nArquivo não encontrado.\r\n(Valores padrões serão utilizados.)");
  EXPECT_EQ(m.ArquivoModelosCheque(), "");
  ASSERT_EQ(m.Count(), 1);
  EXPECT_EQ(m.Items(0)->Banco, "237");
}

// When both files are malformed, the message names the file the caller chose, not the default.
TEST_F(ChequeTeste, ArquivoNomeadoMalFormadoRelataEleMesmoQuandoOPadraoFalhaTambem) {
  Grava("BemaFi32.ini", "[Formato]\r\nlixo\r\n");
  const std::string nomeado = Grava("meus_cheques.ini", "[Formato]\r\n001=1,2\r\n");
  TVornCHQModelos m;
  m.SetArquivoModelosCheque(nomeado);
  EXPECT_EQ(MensagemDe(m), "Erro lendo arquivo: " + nomeado +
                               "\r\nFormatação do arquivo não está correta \r\n"
                               "Use o mesmo formato do arquivo BemaFI32.INI da Bematech \r\n"
                               "(Valores padrões serão utilizados.)");
  EXPECT_EQ(m.Count(), 90);
}

TEST_F(ChequeTeste, ArquivoNomeadoValidoELido) {
  const std::string nomeado = Grava("meus_cheques.ini", "[Formato]\r\n341=1,2,3,4,5,6,7,8,9,10,11,12,13\r\n");
  TVornCHQModelos m;
  m.SetArquivoModelosCheque(nomeado);
  EXPECT_EQ(MensagemDe(m), "");
  ASSERT_EQ(m.Count(), 1);
  EXPECT_EQ(m.AchaModeloCheque("341")->Parametros[12], 13);
  // With no "000" row in the file, an unknown bank gets nullptr rather than a layout.
  EXPECT_EQ(m.AchaModeloCheque("001"), nullptr);  // no "000" row to fall back to
  EXPECT_EQ(m.ArquivoModelosCheque(), nomeado);
}

// Each number must fit in 0..255: a row holding 300 or -1 is refused, and each refusal is reported
// while the valid rows are kept; 255 and 0 are accepted as the bounds. Because valid rows remain,
// the message has no "(Valores padrões...)" line.
TEST_F(ChequeTeste, NumeroQueNaoCabeEmUmByteERecusadoNaCarga) {
  const std::string f = Grava("BemaFi32.ini",
                              "[Formato]\r\n"
                              "001=51,10,01,06,18,50,54,71,02,05,08,10,300\r\n"
                              "104=-1,13,01,04,18,48,53,72,01,04,07,10,12\r\n"
                              "237=255,0,01,04,18,50,54,71,02,06,09,11,14\r\n"
                              "000=51,04,01,05,06,60,65,81,01,06,08,11,14\r\n");
  TVornCHQModelos m;
  EXPECT_EQ(MensagemDe(m), "Erro lendo arquivo: " + f +
                               "\r\nModelo do Banco: 001 recusado, valor 300 fora da faixa de 0 a 255"
                               "\r\nModelo do Banco: 104 recusado, valor -1 fora da faixa de 0 a 255");
  ASSERT_EQ(m.Count(), 2);
  EXPECT_EQ(m.Items(0)->Banco, "237");
  EXPECT_EQ(m.Items(0)->Parametros[0], 255);
  EXPECT_EQ(m.Items(0)->Parametros[1], 0);
  // The refused banks never get a layout built from a cut number.
  EXPECT_EQ(m.AchaModeloCheque("001")->Banco, "000");
}

// When range refusals leave no row at all, the message lists the reasons and then the fallback
// line, and the 90 built-in rows are loaded.
TEST_F(ChequeTeste, TodasAsLinhasRecusadasPorFaixaRelatamOMotivo) {
  const std::string f = Grava("BemaFi32.ini", "[Formato]\r\n001=256,10,01,06,18,50,54,71,02,05,08,10,12\r\n");
  TVornCHQModelos m;
  EXPECT_EQ(MensagemDe(m), "Erro lendo arquivo: " + f +
                               "\r\nModelo do Banco: 001 recusado, valor 256 fora da faixa de 0 a 255"
                               "\r\n(Valores padrões serão utilizados.)");
  EXPECT_EQ(m.Count(), 90);
}

// Each load empties the list first, so two loads still give 90 rows, and a file written later
// replaces the built-in rows with its single row.
TEST_F(ChequeTeste, RecargaEsvaziaAntes) {
  TVornCHQModelos m;
  m.CarregaModelosCheque();
  m.CarregaModelosCheque();
  EXPECT_EQ(m.Count(), 90);
  Grava("BemaFi32.ini", "[Formato]\r\n001=1,2,3,4,5,6,7,8,9,10,11,12,13\r\n");
  m.CarregaModelosCheque();
  EXPECT_EQ(m.Count(), 1);
}
