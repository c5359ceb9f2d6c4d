// The receipt mirror: layout loading, tags, HTML and text rendering, the
// payment and subtotal blocks, and the delivery to the memo and the event.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "core/VornECF.h"
#include "core/VornUtil.h"
#include "drivers/bematech/VornECFBematech.h"
#include "platform/Relogio.h"
#include "sim/bematech/SimBematech.h"
#include "sim/bematech/SimBematechDocumentos.h"
#include "sim/bematech/SimBematechTabelas.h"
#include "sim/Simulacao.h"

using namespace vorn;

namespace {

// A driver whose identity and totals the test sets.
class DriverEspelho : public TVornECFClass {
public:
  using TVornECFClass::TVornECFClass;
  // The identity the header and the tags print. Tests overwrite these fields directly before the
  // call that reads them; Tags, for example, sets numSerie and then calls MemoTrocaTags, with no
  // printer involved.
  std::string numCupom = "000123";
  std::string numSerie = "SERIE123";
  std::string numECF = "007";
  double subtotal = 0;
  double totalPago = 0;
  int leituras = 0;  // identity reads (each would be a printer command)

  // Each override bumps leituras before it answers. A count still at zero after a Memo call
  // therefore proves that the call queried nothing, which is what SemDestinoNadaRoda checks.
  std::string NumCupom() override { ++leituras; return numCupom; }
  std::string NumSerie() override { ++leituras; return numSerie; }
  std::string NumECF() override { ++leituras; return numECF; }
  // Subtotal and TotalPago are what the subtotal and payment blocks compare. With totalPago at 12
  // against a subtotal of 10, the sum line and a change of 2 appear; with 4, neither does.
  double Subtotal() override { ++leituras; return subtotal; }
  double TotalPago() override { ++leituras; return totalPago; }
};

// Builders for expected text: Tracos(n) is the text form of <hr> at n columns, and B(n) is the
// padding that centring or alignment adds.
std::string Tracos(int n) { return std::string(n, '-'); }
std::string B(int n) { return std::string(n, ' '); }

// The default layout with the HTML switch and the width changed.
TLinhas LayoutPadrao(bool html, int colunas = 48) {
  // Only lines exactly equal to "HTML=1" or "Colunas=48" are swapped; every other line of the
  // default layout passes through unchanged.
  TLinhas l = MemoParamsPadrao();
  for (auto& s : l) {
    if (s == "HTML=1") s = html ? "HTML=1" : "HTML=0";
    if (s == "Colunas=48") s = "Colunas=" + std::to_string(colunas);
  }
  return l;
}

class Espelho : public ::testing::Test {
protected:
  void SetUp() override {
    // FormatSettings is process-wide, so it is saved here and restored in TearDown. ',' decimals
    // and '.' thousands make money render as "1.234,00" in the expected strings.
    formatoAnterior = FormatSettings();
    FormatSettings().DecimalSeparator = ',';
    FormatSettings().ThousandSeparator = '.';
    FormatSettings().TimeSeparator = ':';
    FormatSettings().DateSeparator = '/';
    DefineRelogio(&relogio);  // 2026-12-14 10:00:00

    // Only the Bematech model gets a driver, and the component owns it; the raw pointer in driver
    // is valid only while ecf lives. The tests use driver right after SetUp, so it is built by
    // SetModelo.
    DefineFabricaDriver([this](TVornECFModelo m, TVornECF* dono) -> std::unique_ptr<TVornECFClass> {
      if (m != ecfBematech) return nullptr;
      auto d = std::make_unique<DriverEspelho>(dono);
      driver = d.get();
      return d;
    });
    ecf = std::make_unique<TVornECF>();
    ecf->SetModelo(ecfBematech);
    // One callback call is one block, recorded together with its operation name. Unico and every
    // block count rely on this one-to-one record.
    ecf->OnBobinaAdicionaLinhas = [this](const std::string& linhas, const std::string& operacao) {
      blocos.push_back(linhas);
      operacoes.push_back(operacao);
    };
  }
  void TearDown() override {
    // The ecf is reset first, so the driver it owns goes before the factory and the clock are
    // cleared. The format is restored last.
    ecf.reset();
    DefineFabricaDriver(nullptr);
    DefineRelogio(nullptr);
    FormatSettings() = formatoAnterior;
  }

  void Layout(const TLinhas& l) {
    // SetMemoParams stores the layout and CarregaMemoParams applies it at once. Without the second
    // call, the new layout would wait for the next Ativar, as the Bematech tests show.
    ecf->SetMemoParams(l);
    ecf->CarregaMemoParams();
  }
  void Texto(int colunas = 48) { Layout(LayoutPadrao(false, colunas)); }

  // The one block the last call delivered.
  std::string Unico() {
    // The test fails on zero or several blocks. On zero it returns an empty text, so the caller's
    // EXPECT_EQ never reads a missing element.
    EXPECT_EQ(blocos.size(), 1u);
    return blocos.empty() ? std::string() : blocos.back();
  }

  TFormatSettings formatoAnterior;
  sim::RelogioSimulado relogio;
  DriverEspelho* driver = nullptr;
  std::unique_ptr<TVornECF> ecf;
  std::vector<std::string> blocos;
  std::vector<std::string> operacoes;
};

TEST_F(Espelho, CabecalhoPadraoEmTexto) {
  Texto();
  ecf->MemoCabecalho();
  // Centring puts the odd space on the right: "Nome da Empresa" is 15 characters, so 48 - 15 = 33
  // becomes 16 spaces left and 17 right. On the time line, 17 + 11 characters leave 20 spaces
  // between the cells.
  const std::string esperado =
      B(16) + "Nome da Empresa" + B(17) + "\r\n" +                   // 15 characters centred in 48
      B(9) + "Nome da Rua , 1234  -  Bairro" + B(10) + "\r\n" +      // 29
      B(10) + "Cidade  -  UF  -  99999-999" + B(11) + "\r\n" +       // 27
      B(1) + "CNPJ: 01.234.567/0001-22    IE: 012.345.678.90" + B(1) + "\r\n" +  // 46
      "14:12:26 10:00:00" + B(20) + "COO: 000123" + "\r\n" +
      Tracos(48);
  EXPECT_EQ(Unico(), esperado);
}

TEST_F(Espelho, CabecalhoPadraoEmHTML) {
  // The default layout is HTML. Each line becomes a <center> block, and each space of a run after
  // the first becomes &nbsp;.
  Layout(MemoParamsPadrao());
  ecf->MemoCabecalho();
  const std::string esperado =
      "<font size=\"2\" face=\"Lucida Console\">"
      "<center><b>Nome da Empresa</b></center>"
      "<center>Nome da Rua , 1234&nbsp;&nbsp;-&nbsp;&nbsp;Bairro</center>"
      "<center>Cidade&nbsp;&nbsp;-&nbsp;&nbsp;UF&nbsp;&nbsp;-&nbsp;&nbsp;99999-999</center>"
      "<center>CNPJ: 01.234.567/0001-22&nbsp;&nbsp;&nbsp;&nbsp;IE: 012.345.678.90</center>"
      "<table width=100%><tr><td align=left>14:12:26 10:00:00</td>"
      "<td align=right>COO: <b>000123</b></td></tr></table>"
      "<hr>"
      "</font>";
  EXPECT_EQ(Unico(), esperado);
}

TEST_F(Espelho, RodapePadraoEmTextoTrazAVersao) {
  Texto(40);
  // The table's left cell goes to the left edge and its right cell to the right edge: at 40
  // columns, 8 characters of date and 20 of the right cell leave 12 spaces between them.
  ecf->MemoAdicionaLinhas("<hr>\r\n<table width=100%><tr><td align=left><code>Data</code></td>"
                          "<td align=right>Projeto Vorn: <b><code>VORN</code></b></td></tr></table>");
  EXPECT_EQ(Unico(), Tracos(40) + "\r\n" + "14:12:26" + B(12) + "Projeto Vorn: 0.8.9b");
}

TEST_F(Espelho, Tags) {
  // The date tag joins its parts with the time separator, so setting '.' here changes both the
  // date and the hour cases. Tag names match in any letter case; an unknown name comes back
  // lowercased.
  FormatSettings().TimeSeparator = '.';
  driver->numSerie = "SN-99";
  struct Caso {
    std::string entrada, saida;
  } casos[] = {
      {"<code>numserie</code>", "SN-99"},
      {"<CODE>NumSerie</CODE>", "SN-99"},
      {"<Code>NUMCOO</cOdE> e <code>numcupom</code>", "000123 e 000123"},
      {"ECF <code>numecf</code>", "ECF 007"},
      {"<code>vorn</code>", "0.8.9b"},
      {"<code>data</code>", "14.12.26"},  // the time separator joins the date
      {"<code>hora</code>", "10.00.00"},
      {"[<code>Nome Qualquer</code>]", "[nome qualquer]"},
      {"<code></code>", ""},
      {"<code><code>vorn</code></code>", "0.8.9b"},
      // Tags that are not closed stay as written.
      {"a <code>numserie", "a <code>numserie"},
      {"</code>vorn<code>", "</code>vorn<code>"},
      {"<code>vorn</code><code>numecf", "0.8.9b<code>numecf"},
  };
  for (const auto& c : casos) EXPECT_EQ(ecf->MemoTrocaTags(c.entrada), c.saida) << c.entrada;
}

TEST_F(Espelho, TagNoValorDaImpressoraNaoRepete) {
  // A value read from the printer is data: tags inside it are left alone, so
  // no reply can keep the replacement going.
  driver->numSerie = "<code>numserie</code>";
  EXPECT_EQ(ecf->MemoTrocaTags("<code>numserie</code>!"), "<code>numserie</code>!");
  driver->numSerie = "<code>";
  // The tag is replaced by "<code>", and the text after it is copied without another scan.
  // "<code>numserie</code>numserie</code>" therefore ends as "<code>" + "numserie</code>".
  EXPECT_EQ(ecf->MemoTrocaTags("<code>numserie</code>numserie</code>"), "<code>numserie</code>");
}

// Header lines are read from LIN000 upward and stop at the first missing number or at *FIM*. Keys
// match in any letter case, and only the first '=' separates a key from its value.
TEST_F(Espelho, RegraLIN) {
  struct Caso {
    const char* nome;
    TLinhas cabecalho;
    std::string esperado;
  } casos[] = {
      {"sem LIN001", {"LIN000=A", "LIN002=C"}, "A"},
      {"fim marcado", {"LIN000=A", "LIN001=*FIM*", "LIN002=C"}, "A"},
      {"sem LIN000", {"LIN001=B"}, ""},
      {"chaves em outra caixa", {"lin000=A", "Lin001=B"}, "A\r\nB"},
      {"valor com igual", {"LIN000=x=y"}, "x=y"},
  };
  for (const auto& c : casos) {
    TLinhas l = {"[Formato]", "HTML=0", "[Cabecalho]"};
    l.insert(l.end(), c.cabecalho.begin(), c.cabecalho.end());
    blocos.clear();
    Layout(l);
    ecf->MemoCabecalho();
    if (c.esperado.empty())
      EXPECT_TRUE(blocos.empty()) << c.nome;
    else
      EXPECT_EQ(Unico(), c.esperado) << c.nome;
  }
}

TEST_F(Espelho, FormatoAusenteMantemOsValoresAtuais) {
  // The text mode and width set here must survive a layout with no [Formato] section and one with
  // an impossible width.
  Texto(20);
  Layout({"[Cabecalho]", "LIN000=<hr>"});
  ecf->MemoCabecalho();
  EXPECT_EQ(Unico(), Tracos(20));  // still text mode, still 20 columns

  // A width no line can have keeps the width in use.
  blocos.clear();
  Layout({"[Formato]", "Colunas=0", "[Cabecalho]", "LIN000=<hr>"});
  ecf->MemoCabecalho();
  EXPECT_EQ(Unico(), Tracos(20));
}

TEST_F(Espelho, LinhasEmHTML) {
  // An empty HTML_Font drops the <font> wrapper, so each expected string is only the converted
  // line.
  Layout({"[Formato]", "HTML=1", "HTML_Font="});
  struct Caso {
    std::string entrada, saida;
  } casos[] = {
      {"<center>x</center>", "<center>x</center>"},
      {"<CENTER>x</CENTER>", "<CENTER>x</CENTER>"},
      {"texto", "texto<br>"},
      {"<br>", "<br>"},
      {"<hr>", "<hr>"},
      {"<table><tr><td>1</td></tr></table>", "<table><tr><td>1</td></tr></table>"},
      {"<h2><center>T</center></h2>", "<h2><center>T</center></h2><br>"},
      {" um", "&nbsp;um<br>"},
      {"a   b", "a&nbsp;&nbsp; b<br>"},
      {"  dois", "&nbsp;&nbsp;dois<br>"},
      {"linha\r\n\r\nfim", "linha<br><br>fim<br>"},  // an empty line gets its <br>
      {"xx\nyy\rzz", "xx<br>yy<br>zz<br>"},
      // The ending is looked up as a piece of the list of closing tags, so a
      // line whose end is such a piece ("e", "le>") gets no <br>.
      {"e", "e"},
  };
  for (const auto& c : casos) {
    // Cleared per case so that Unico sees only this call's block.
    blocos.clear();
    ecf->MemoAdicionaLinhas(c.entrada);
    EXPECT_EQ(Unico(), c.saida) << c.entrada;
  }
}

TEST_F(Espelho, LinhasEmTexto) {
  // In text mode the table cells spread across the width: two cells give 1 + 18 + 1 = 20, three
  // give 1 + 8 + 1 + 9 + 1, and centring "abcd" leaves 8 spaces on each side.
  Texto(20);
  struct Caso {
    std::string entrada, saida;
  } casos[] = {
      {"<hr>", Tracos(20)},
      {"  <HR> ", Tracos(20)},
      {"<center>abcd</center>", B(8) + "abcd" + B(8)},
      {"<CENTER><B>ab</B></CENTER>", B(9) + "ab" + B(9)},
      {"<table><tr><td>A</td><td>B</td></tr></table>", "A" + B(18) + "B"},
      {"<TR><TD>A</TD><TD>B</TD><TD>C</TD></TR>", "A" + B(8) + "B" + B(9) + "C"},
      {"um<br>dois", "um\r\ndois"},
      {"<b>negrito</b> comum", "negrito comum"},
      {"1 < 2", "1 < 2"},            // "<" without ">" is no tag
      {"a <b>c< d", "a c< d"},
      {"<x", "<x"},
      {"texto", "texto"},
      {"a\r\nb\r\n", "a\r\nb"},      // the block's last line end is dropped
      {"\r\n", ""},
  };
  for (const auto& c : casos) {
    blocos.clear();
    ecf->MemoAdicionaLinhas(c.entrada);
    EXPECT_EQ(Unico(), c.saida) << c.entrada;
  }
}

TEST_F(Espelho, HTMLMalformadoNaoTrava) {
  // [Formato] is appended after [Cabecalho], so the sections are found whatever their order. Each
  // malformed line must still yield exactly one block in both modes.
  const TLinhas cabecalho = {
      "[Cabecalho]",
      "LIN000=<center>abc <code>numserie",
      "LIN001=<<<>>><",
      "LIN002=<",
      "LIN003=<tr></td></td><td",
      "LIN004=<code><code></code>",
      "LIN005=</code><code>",
      "LIN006=<table width=100%><tr><td align=left>x",
  };
  for (bool html : {true, false}) {
    TLinhas l = cabecalho;
    l.push_back("[Formato]");
    l.push_back(html ? "HTML=1" : "HTML=0");
    blocos.clear();
    Layout(l);
    ecf->MemoCabecalho();
    ASSERT_EQ(blocos.size(), 1u);
    if (!html) {
      // Unclosed code tags stay and are then removed as tags; a "<" with no
      // ">" after it stays as text.
      const std::string esperado = B(18) + "abc numserie" + B(18) + "\r\n" + ">><" + "\r\n" + "<" + "\r\n" +
                                   B(45) + "<td" + "\r\n" + "" + "\r\n" + "" + "\r\n" + "x" + B(47);
      EXPECT_EQ(blocos[0], esperado);
    }
  }
}

TEST_F(Espelho, SubtotalEPagamentos) {
  Texto();
  driver->subtotal = 10;
  // With no discount, only the TOTAL line comes out: 9 characters of label, 34 spaces and "10,00"
  // fill 48 columns.
  ecf->MemoSubTotaliza(0);
  EXPECT_EQ(Unico(), "TOTAL  R$" + B(34) + "10,00");
  EXPECT_EQ(operacoes.back(), "subtotalizanaofiscal");

  // First payment below the subtotal: the payment and its observation only.
  blocos.clear();
  // totalPago is the driver's running amount paid. At 4, below the subtotal of 10, only the
  // payment line and its observation are delivered.
  driver->totalPago = 4;
  ecf->MemoEfetuaPagamento("Dinheiro", "", 4);
  ASSERT_EQ(blocos.size(), 2u);
  EXPECT_EQ(blocos[0], "Dinheiro" + B(36) + "4,00");
  EXPECT_EQ(blocos[1], "");  // an empty observation is one empty line
  EXPECT_EQ(operacoes.back(), "efetuapagamento");

  // Second payment reaches past the subtotal: the sum and the change.
  blocos.clear();
  // Now 12 is at least 10, so the sum (12) and the change (12 - 10 = 2) follow the payment and its
  // observation.
  driver->totalPago = 12;
  ecf->MemoEfetuaPagamento("Cheque", "obs", 8);
  ASSERT_EQ(blocos.size(), 4u);
  EXPECT_EQ(blocos[0], "Cheque" + B(38) + "8,00");
  EXPECT_EQ(blocos[1], "obs");
  EXPECT_EQ(blocos[2], "S O M A  R$" + B(32) + "12,00");
  EXPECT_EQ(blocos[3], "TROCO  R$" + B(35) + "2,00");
}

TEST_F(Espelho, PagamentoUnicoExatoNaoSomaNemTroco) {
  Texto();
  driver->subtotal = 10;
  ecf->MemoSubTotaliza(0);
  blocos.clear();
  driver->totalPago = 10;
  // A single payment equal to the subtotal gives no sum and no change. The sum appears only once a
  // second payment is counted, as the next call shows.
  ecf->MemoEfetuaPagamento("Dinheiro", "", 10);
  EXPECT_EQ(blocos.size(), 2u);

  // A second exact payment sums without change.
  blocos.clear();
  ecf->MemoEfetuaPagamento("Dinheiro", "", 0);
  ASSERT_EQ(blocos.size(), 3u);
  EXPECT_EQ(blocos[2], "S O M A  R$" + B(32) + "10,00");
}

TEST_F(Espelho, ObservacaoDoPagamentoEmAteDuasLinhas) {
  Texto(10);
  driver->subtotal = 100;
  ecf->MemoSubTotaliza(0);
  blocos.clear();
  // The observation is cut into lines of the 10-column width and kept to two: "uvwxyz" is dropped.
  ecf->MemoEfetuaPagamento("X", "abcdefghijKLMNOPQRSTuvwxyz", 1);
  ASSERT_EQ(blocos.size(), 2u);
  EXPECT_EQ(blocos[1], "abcdefghij\r\nKLMNOPQRST");
}

// A negative value prints as Desconto and a positive one as Acrescimo. The SUBTOTAL line shows the
// driver's subtotal minus the value: 8.5 - (-1.5) = 10 and 1236.25 - 2.25 = 1234.
TEST_F(Espelho, DescontoEAcrescimoNoSubtotal) {
  Texto();
  struct Caso {
    double subtotal, desconto;
    std::string subtotalLinha, tipoLinha, total;
  } casos[] = {
      {8.5, -1.5, "SUBTOTAL   R$" + B(30) + "10,00", "Desconto   R$" + B(30) + "-1,50", "8,50"},
      {1236.25, 2.25, "SUBTOTAL   R$" + B(27) + "1.234,00", "Acrescimo  R$" + B(31) + "2,25", "1.236,25"},
  };
  for (const auto& c : casos) {
    blocos.clear();
    driver->subtotal = c.subtotal;
    ecf->MemoSubTotaliza(c.desconto);
    ASSERT_EQ(blocos.size(), 3u);
    EXPECT_EQ(blocos[0], c.subtotalLinha);
    EXPECT_EQ(blocos[1], c.tipoLinha);
    // TOTAL is right-aligned in the 39 columns after its 9-character label.
    EXPECT_EQ(blocos[2], "TOTAL  R$" + B(39 - static_cast<int>(c.total.size())) + c.total);
  }
}

TEST_F(Espelho, ValoresComSeparadoresLocais) {
  Texto();
  FormatSettings().DecimalSeparator = '.';
  FormatSettings().ThousandSeparator = ',';
  // The value is shown with two decimals in the current separators: "1,234,567.89" is 12
  // characters, so 9 + 27 + 12 = 48.
  driver->subtotal = 1234567.891;
  ecf->MemoSubTotaliza(0);
  EXPECT_EQ(Unico(), "TOTAL  R$" + B(27) + "1,234,567.89");
}

TEST_F(Espelho, TituloEmHTML) {
  // HTML_Title_Size picks the heading level of the title, h3 here.
  Layout({"[Formato]", "HTML=1", "HTML_Font=", "HTML_Title_Size=3"});
  ecf->MemoTitulo("CUPOM NAO FISCAL");
  EXPECT_EQ(Unico(), "<h3><center>CUPOM NAO FISCAL</center></h3><br>");
}

TEST_F(Espelho, SemDestinoNadaRoda) {
  // With neither a callback nor a memo, MemoAtivo is false and every Memo call returns before
  // reading from the driver.
  ecf->OnBobinaAdicionaLinhas = nullptr;
  EXPECT_FALSE(ecf->MemoAtivo());
  ecf->MemoAdicionaLinhas("<code>numserie</code>");
  ecf->MemoCabecalho();
  ecf->MemoSubTotaliza(1);
  ecf->MemoEfetuaPagamento("x", "", 1);
  EXPECT_EQ(driver->leituras, 0);  // nothing asked of the printer
}

TEST_F(Espelho, MemoRecebeAsLinhasEEsqueceAoSerLiberado) {
  ecf->OnBobinaAdicionaLinhas = nullptr;
  auto memo = std::make_unique<TMemo>();
  ecf->SetMemoBobina(memo.get());
  EXPECT_TRUE(ecf->MemoAtivo());
  Texto(10);
  // The block is split at its line ends into the memo's Lines. Each MemoAdicionaLinhas call
  // appends after the previous call.
  ecf->MemoAdicionaLinhas("<hr>\r\n<center>ab</center>");
  ecf->MemoAdicionaLinhas("fim");
  EXPECT_EQ(memo->Lines, (TLinhas{Tracos(10), B(4) + "ab" + B(4), "fim"}));

  // Destroying the memo clears the component's pointer, so the memo's lifetime is watched and a
  // freed memo is never written to.
  memo.reset();
  EXPECT_EQ(ecf->MemoBobina(), nullptr);
  EXPECT_FALSE(ecf->MemoAtivo());
}

TEST_F(Espelho, TrocaDeMemo) {
  auto a = std::make_unique<TMemo>();
  auto b = std::make_unique<TMemo>();
  ecf->SetMemoBobina(a.get());
  ecf->SetMemoBobina(b.get());
  // Setting b stopped the watch on a, so destroying a leaves b in place. The memo is unset before
  // b dies so the last check sees null either way.
  a.reset();  // no longer watched: the component keeps b
  EXPECT_EQ(ecf->MemoBobina(), b.get());
  ecf->SetMemoBobina(nullptr);
  b.reset();
  EXPECT_EQ(ecf->MemoBobina(), nullptr);
}

// ---- a whole non-fiscal receipt on a simulated Bematech printer ----

class EspelhoBematech : public ::testing::Test {
protected:
  void SetUp() override {
    formatoAnterior = FormatSettings();
    // Default-constructed settings, which the expected text shows give ',' decimals and '.'
    // thousands.
    FormatSettings() = TFormatSettings{};
    bancada = std::make_unique<sim::Bancada>();  // 2026-12-14 10:00:00
    impressora = std::make_unique<sim::SimBematech>();
    docs = std::make_unique<sim::SimBematechDocumentos>(*impressora);
    tabelas = std::make_unique<sim::SimBematechTabelas>(*impressora, *docs);
    // The next document the simulated printer opens takes COO 42, as checked below.
    docs->COO = 41;
    bancada->Conecta("COM1", impressora.get());
    ecf = std::make_unique<TVornECF>();
    ecf->SetModelo(ecfBematech);
    ecf->SetPorta("COM1");
  }
  void TearDown() override {
    // Reverse order of construction: the component goes before the printer it talks to, and
    // tabelas goes before the docs and printer it was built over.
    ecf.reset();
    tabelas.reset();
    docs.reset();
    impressora.reset();
    bancada.reset();
    FormatSettings() = formatoAnterior;
  }

  TFormatSettings formatoAnterior;
  std::unique_ptr<sim::Bancada> bancada;
  std::unique_ptr<sim::SimBematech> impressora;
  std::unique_ptr<sim::SimBematechDocumentos> docs;
  std::unique_ptr<sim::SimBematechTabelas> tabelas;
  std::unique_ptr<TVornECF> ecf;
};

TEST_F(EspelhoBematech, CupomNaoFiscalInteiroEmTexto) {
  // The layout is only stored here; Ativar loads it.
  ecf->SetMemoParams(LayoutPadrao(false));
  std::vector<std::pair<std::string, std::string>> blocos;  // operation, block
  ecf->OnBobinaAdicionaLinhas = [&](const std::string& l, const std::string& op) { blocos.emplace_back(op, l); };
  ecf->Ativar();

  ecf->AbreNaoFiscal("12345678909");
  // The codes "01" and "30" print as Recebimento and Suprimento; the printer keeps money in cents,
  // so 12.5 + 1000 = 1012.50 is checked as 101000 after the discount.
  ecf->RegistraItemNaoFiscal("01", 12.5);
  ecf->RegistraItemNaoFiscal("30", 1000, "ref. 55");
  // The -2.5 discount takes the subtotal of 1012.50 to a total of 1010. The '|' splits the closing
  // message into two lines.
  ecf->SubtotalizaNaoFiscal(-2.5, "Volte sempre|obrigado");
  ecf->EfetuaPagamentoNaoFiscal("01", 500);
  // Paying 500 + 520 = 1020 against 1010 leaves a change of 10.
  ecf->EfetuaPagamentoNaoFiscal("02", 520, "cartao 1234");
  ecf->FechaNaoFiscal();

  // The printer saw the receipt the mirror shows.
  ASSERT_EQ(docs->Cupons.size(), 1u);
  EXPECT_EQ(docs->Cupons[0].COO, 42);
  EXPECT_EQ(docs->Cupons[0].Total(), 101000);
  EXPECT_EQ(docs->Cupons[0].TotalPago(), 102000);

  // The receipt block by block; the time of each block is the printer's
  // simulated time, checked apart.
  const std::regex dataHora("14:12:26 (10:0[0-9]:[0-5][0-9])");
  std::string recibo;
  std::vector<std::string> operacoes;
  for (const auto& [op, bloco] : blocos) {
    for (std::sregex_iterator it(bloco.begin(), bloco.end(), dataHora), fim; it != fim; ++it)
      EXPECT_GE((*it)[1].str(), "10:00:00");
    // "~~" marks the edge of each delivered block within the joined text.
    recibo += std::regex_replace(bloco, dataHora, "14:12:26 hh:nn:ss") + "\r\n~~\r\n";
    operacoes.push_back(op);
  }

  const std::string esperado =
      // header
      B(16) + "Nome da Empresa" + B(17) + "\r\n" +
      B(9) + "Nome da Rua , 1234  -  Bairro" + B(10) + "\r\n" +
      B(10) + "Cidade  -  UF  -  99999-999" + B(11) + "\r\n" +
      B(1) + "CNPJ: 01.234.567/0001-22    IE: 012.345.678.90" + B(1) + "\r\n" +
      "14:12:26 hh:nn:ss" + B(20) + "COO: 000042" + "\r\n" +
      Tracos(48) + "\r\n~~\r\n" +
      // consumer and title
      "CPF/CNPJ Consumidor: 12345678909" + "\r\n" + Tracos(48) + "\r\n~~\r\n" +
      B(16) + "CUPOM NAO FISCAL" + B(16) + "\r\n~~\r\n" +
      // items
      "001" + B(14) + "Recebimento" + B(15) + "12,50" + "\r\n~~\r\n" +
      "002" + B(13) + "Suprimento" + B(14) + "1.000,00" + "\r\n" + "ref. 55" + "\r\n~~\r\n" +
      // subtotal with the discount
      "SUBTOTAL   R$" + B(27) + "1.012,50" + "\r\n~~\r\n" +
      "Desconto   R$" + B(30) + "-2,50" + "\r\n~~\r\n" +
      "TOTAL  R$" + B(31) + "1.010,00" + "\r\n~~\r\n" +
      // payments
      "Dinheiro" + B(34) + "500,00" + "\r\n~~\r\n" +
      "" + "\r\n~~\r\n" +
      "Cartao" + B(36) + "520,00" + "\r\n~~\r\n" +
      "cartao 1234" + "\r\n~~\r\n" +
      "S O M A  R$" + B(29) + "1.020,00" + "\r\n~~\r\n" +
      "TROCO  R$" + B(34) + "10,00" + "\r\n~~\r\n" +
      // closing text and footer
      "Volte sempre" + "\r\n" + "obrigado" + "\r\n" + "" + "\r\n" + Tracos(48) + "\r\n" +
      "14:12:26 hh:nn:ss" + B(11) + "Projeto Vorn: 0.8.9b" + "\r\n" +
      B(13) + "Obrigado Volte Sempre" + B(14) + "\r\n" + Tracos(48) + "\r\n~~\r\n";
  EXPECT_EQ(recibo, esperado);

  // There are 15 blocks: the header, the consumer line, the title and both items are delivered
  // under abrenaofiscal; then three subtotal blocks, six payment blocks (two payments, their
  // observations, the sum and the change) and the closing block.
  const std::vector<std::string> operacoesEsperadas = {
      "abrenaofiscal",        "abrenaofiscal",        "abrenaofiscal",   "abrenaofiscal",   "abrenaofiscal",
      "subtotalizanaofiscal", "subtotalizanaofiscal", "subtotalizanaofiscal",
      "efetuapagamento",      "efetuapagamento",      "efetuapagamento", "efetuapagamento", "efetuapagamento",
      "efetuapagamento",      "fechanaofiscal"};
  EXPECT_EQ(operacoes, operacoesEsperadas);
}

// A receipt left open when the component is activated again: the mirror goes
// on from the printer's last item and subtotal, with the layout it loaded at
// activation (no header was printed since).
TEST_F(EspelhoBematech, AtivacaoComCupomAbertoContinuaDeOndeAImpressoraEsta) {
  ecf->Ativar();
  ecf->AbreCupom();
  ecf->VendeItem("1", "ARROZ", "01", 1, 5);
  ecf->VendeItem("2", "FEIJAO", "01", 2, 3.5);
  // Deactivating without closing leaves the receipt open in the simulated printer.
  ecf->Desativar();

  TLinhas layout = LayoutPadrao(false, 30);
  // A one-field mask makes each item line its number alone.
  for (auto& l : layout)
    if (l.rfind("MascaraItem=", 0) == 0) l = "MascaraItem=III";
  ecf->SetMemoParams(layout);
  std::vector<std::string> blocos;
  ecf->OnBobinaAdicionaLinhas = [&](const std::string& l, const std::string&) { blocos.push_back(l); };
  ecf->Ativar();
  ASSERT_EQ(ecf->Estado(), estVenda);
  // Reactivating into an open receipt prints no header; the state estVenda is read from the
  // printer.
  EXPECT_TRUE(blocos.empty());
  // The third item, in the item mask of the layout.
  ecf->VendeItem("3", "CAFE", "01", 1, 2);
  // Numbering continues from the printer's last item, 2, so the new item is 003.
  EXPECT_EQ(blocos, std::vector<std::string>{"003"});

  // The callback is off so the subtotal block is not recorded; reactivating then finds the receipt
  // in payment.
  ecf->OnBobinaAdicionaLinhas = nullptr;
  ecf->SubtotalizaCupom(0);
  ecf->Desativar();
  ecf->OnBobinaAdicionaLinhas = [&](const std::string& l, const std::string&) { blocos.push_back(l); };
  blocos.clear();
  ecf->Ativar();
  ASSERT_EQ(ecf->Estado(), estPagamento);

  // Paying 20 against the subtotal of 14 read at activation: change of 6, on
  // the 30 columns of the layout. The counter taken from the printer's last
  // item also counts the payments, so the sum line shows already.
  ecf->EfetuaPagamento("01", 20);
  // The subtotal is 5 + 2 × 3.5 + 2 = 14, so paying 20 leaves 6. On 30 columns, "Dinheiro" (8) +
  // 17 spaces + "20,00" (5) = 30.
  EXPECT_EQ(blocos, (std::vector<std::string>{"Dinheiro" + B(17) + "20,00", "", "S O M A  R$" + B(14) + "20,00",
                                               "TROCO  R$" + B(17) + "6,00"}));
}

}  // namespace
