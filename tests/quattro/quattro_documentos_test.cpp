// Quattro documents against the simulated printer through the component:
// golden frames of a whole fiscal receipt, the item's extra description and
// discounts, payments, closing, the cancellations, the non-fiscal receipt,
// the management report, the linked receipt, the readings, the fiscal-memory
// readings over the line and the cheques; values that do not fit their field
// are refused before anything is sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "apoio/PastaTemporaria.h"
#include "platform/DataHora.h"
#include "platform/Sistema.h"
#include "quattro/AmbienteQuattro.h"

using namespace vorn;
using namespace vorn::teste;
using Doc = vorn::sim::SimQuattro::Documento;
using Lista = std::vector<std::string>;

namespace {

// n blanks, for the blank runs inside frames, such as the 12 after an item's unit price.
std::string B(int n) { return std::string(static_cast<size_t>(n), ' '); }
// Fits s into a field of exactly n characters: longer text is cut, shorter is padded with blanks,
// so P("ITEM", 6) is "ITEM  " and P("ABCDEFG", 3) is "ABC".
std::string P(const std::string& s, size_t n) {
  std::string r = s.substr(0, std::min(s.size(), n));
  r.resize(n, ' ');
  return r;
}

TEST(QuattroCupom, ReciboInteiroQuadroAQuadro) {
  AmbienteQuattro a;
  a.Ativa();
  a.Marca();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("7891000100103", "ARROZ TIPO 1 5KG", "T01", 2, 21.90);
  a.ecf.VendeItem("7891000200200", "FEIJAO CARIOCA 1KG", "T02", 1, 8.49, 0.50, "KG", "$", "D");
  a.ecf.SubtotalizaCupom(-1);
  a.ecf.EfetuaPagamento("01", 30.00);
  a.ecf.EfetuaPagamento("02", 100.00, "CHEQUE 123");
  a.ecf.FechaCupom("OBRIGADO PELA PREFERENCIA");
  // An item frame is "01", the 13-digit code, the quantity in 7 digits with 3 decimals (2 is
  // 0002000), the unit price in 9 digits with 3 decimals (21.90 is 000021900), 12 blanks, "~", the
  // description in 23 and the tax; the unit "KG" is joined to the description. The -1 adjustment
  // goes as "03" with 1.00, payments carry 12 digits in cents and a "{", and each closing line is
  // "0" plus 40 characters.
  EXPECT_EQ(a.AcoesDesde(),
            (Lista{"17",
                   "017891000100103" "0002000" "000021900" + B(12) + "~" + P("ARROZ TIPO 1 5KG", 23) + "T01",
                   "017891000200200" "0001000" "000008490" + B(12) + "~" + P("FEIJAO CARIOCA 1KG KG", 23) + "T02",
                   "02" + B(10) + "000000000050",
                   "03" + B(10) + "000000000100",
                   "1001000000003000{",
                   "1002000000010000{CHEQUE 123",
                   "120" + P("OBRIGADO PELA PREFERENCIA", 40)}));
  // After closing, both the printer and the driver's payment flag are back at rest.
  EXPECT_EQ(a.impressora.Doc, Doc::Livre);
  EXPECT_FALSE(a.Drv().EmPagamento());
}

TEST(QuattroCupom, ConsumidorNaAbertura) {
  AmbienteQuattro a;
  a.Ativa();
  a.Marca();
  a.ecf.Consumidor()->AtribuiConsumidor("123.456.789-09", "", "");
  a.ecf.AbreCupom();
  // The consumer's document rides on the open-receipt command itself, padded to 20, and is then
  // marked as sent.
  EXPECT_EQ(a.AcoesDesde(), Lista{"17" + P("123.456.789-09", 20)});
  EXPECT_TRUE(a.ecf.Consumidor()->Enviado);
}

TEST(QuattroCupom, DescricaoGrandeEmLinhasDe40) {
  // The first 23 characters stay in the item's description field; the rest follows the
  // 70-character frame in a block of 40-character lines: a rest of 7 or 39 takes 40, a rest of
  // exactly 40 (size 63) takes 80, a rest of 120 takes 160, and a rest of 277 is cut at 160.
  const struct {
    size_t tamanho;
    size_t extra;
  } casos[] = {{23, 0}, {30, 40}, {50, 40}, {62, 40}, {63, 80}, {143, 160}, {300, 160}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tamanho);
    AmbienteQuattro a;
    a.ecf.SetDescricaoGrande(true);
    a.Ativa();
    a.ecf.AbreCupom();
    std::string descricao;
    // Letters cycle from A to Z, so a piece taken from the wrong place in the description shows in
    // the comparison.
    for (size_t i = 0; i < c.tamanho; ++i) descricao += static_cast<char>('A' + i % 26);
    a.Marca();
    a.ecf.VendeItem("1", descricao, "T01", 1, 1);
    // AcoesDesde drops reads, so the first action is the item frame itself.
    const std::string cmd = a.AcoesDesde().at(0);
    ASSERT_EQ(cmd.size(), 70 + c.extra);
    EXPECT_EQ(cmd.substr(44, 23), descricao.substr(0, 23));
    if (c.extra) {
      EXPECT_EQ(cmd.substr(70), P(descricao.substr(23), c.extra));
    }
  }
}

TEST(QuattroCupom, DescontoPercentualPeloArredondamentoDaImpressora) {
  for (char letra : {'S', 'N'}) {
    SCOPED_TRACE(letra);
    AmbienteQuattro a;
    a.impressora.LetraArredonda = letra;
    a.Ativa();
    a.ecf.AbreCupom();
    a.Marca();
    // 3 x 0.335 = 1.005: 1.01 rounded, 1.00 truncated; 50 % of it.
    a.ecf.VendeItem("1", "ITEM", "T01", 3, 0.335, 50, "", "%", "D");
    // The first percentage discount makes the driver read the rounding setting ("5610") before
    // anything else is sent.
    EXPECT_EQ(a.Desde().at(0), "5610");
    // 1.01 or 1.00: half of it is 0.50 either way (0.505 rounds to even).
    EXPECT_EQ(a.AcoesDesde().at(1), "02" + B(10) + "000000000050");
    a.Marca();
    a.ecf.VendeItem("1", "ITEM", "T01", 3, 0.339, 50, "", "%", "D");  // 1.017: 1.02 or 1.01
    // With 'S' the total 1.017 becomes 1.02 and half of it 0.51; with 'N' it is 1.01, half 0.505,
    // sent as 0.50.
    EXPECT_EQ(a.AcoesDesde().at(1), "02" + B(10) + (letra == 'S' ? "000000000051" : "000000000050"));
    const Lista desde = a.Desde();
    EXPECT_EQ(std::count(desde.begin(), desde.end(), "5610"), 0);  // read once
  }
}

TEST(QuattroCupom, AcrescimoNoSubtotal) {
  AmbienteQuattro a;
  a.Ativa();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ITEM", "T01", 1, 10);
  a.Marca();
  a.ecf.SubtotalizaCupom(2.5);
  // A positive adjustment is a surcharge, command "11", with 2.5 ending the frame as 250 in cents.
  EXPECT_EQ(a.AcoesDesde(), Lista{"11  0000" "00000000250"});
  EXPECT_TRUE(a.Drv().EmPagamento());
  a.Marca();
  // A zero adjustment sends nothing, and the driver is already in payment from the call before.
  a.ecf.SubtotalizaCupom(0);
  EXPECT_TRUE(a.AcoesDesde().empty());
}

TEST(QuattroCupom, PagamentoSemObservacaoTerminaComChave) {
  AmbienteQuattro a;
  a.Ativa();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ITEM", "T01", 1, 10);
  a.Marca();
  a.ecf.EfetuaPagamento("01", 10);
  // Even with no observation, the payment frame ends with "{", and the payment puts the driver in
  // payment.
  EXPECT_EQ(a.AcoesDesde(), Lista{"1001000000001000{"});
  EXPECT_TRUE(a.Drv().EmPagamento());
  // The observation: 80 characters at most, and no byte that ends the frame.
  AmbienteQuattro b;
  b.Ativa();
  b.ecf.AbreCupom();
  b.ecf.VendeItem("1", "ITEM", "T01", 1, 10);
  b.Marca();
  b.ecf.EfetuaPagamento("01", 10, "A}B\r\n" + std::string(100, 'X'));
  // '}' becomes a blank and CR LF are dropped, leaving "A B"; those 3 plus 77 X reach the
  // 80-character limit, so 23 of the 100 X are cut.
  EXPECT_EQ(b.AcoesDesde(), Lista{"1001000000001000{A B" + std::string(77, 'X')});
}

TEST(QuattroCupom, FechamentoComOitoLinhasNoMaximo) {
  AmbienteQuattro a;
  a.Ativa();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ITEM", "T01", 1, 10);
  a.ecf.EfetuaPagamento("01", 10);
  a.Marca();
  std::string obs;
  for (int i = 1; i <= 10; ++i) obs += "LINHA " + std::to_string(i) + "\n";
  a.ecf.FechaCupom(obs);
  std::string esperado = "12";
  for (int i = 1; i <= 8; ++i) esperado += "0" + P("LINHA " + std::to_string(i), 40);
  EXPECT_EQ(a.AcoesDesde(), Lista{esperado});
}

TEST(QuattroCupom, CancelamentoSimples) {
  AmbienteQuattro a;
  a.Ativa();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ITEM", "T01", 1, 10);
  a.Marca();
  a.ecf.CancelaCupom();
  // Outside payment, a cancellation is the single action "05".
  EXPECT_EQ(a.AcoesDesde(), Lista{"05"});
  // The COO before it (what tells a cancel made when its answer is lost),
  // and only FechaRelatorio's counter reads after the cancellation.
  Lista lidos;
  // The status "23" polls are left out because their number follows the simulated printing time.
  for (const std::string& c : a.Desde())
    if (c != "23") lidos.push_back(c);
  EXPECT_EQ(lidos, (Lista{"5609", "05", "5605", "5606"}));
}

TEST(QuattroCupom, CancelamentoEmPagamentoPagaFechaECancela) {
  AmbienteQuattro a;
  a.Ativa();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ITEM", "T01", 2, 10);
  a.ecf.SubtotalizaCupom();
  a.ecf.EfetuaPagamento("01", 5);
  a.Marca();
  a.ecf.CancelaCupom();
  // After the first "05", the driver pays 20.00 (the whole 2 x 10) in method 01 with a frame that
  // has no "{", closes with a bare "12" and sends "05" again.
  EXPECT_EQ(a.AcoesDesde(), (Lista{"05", "1001000000002000", "12", "05"}));
  EXPECT_EQ(a.impressora.Doc, Doc::Livre);
}

// Paid in full but not closed (the answer to the payment lost): the printer
// refuses another payment, so the receipt is closed and cancelled as it is.
TEST(QuattroCupom, CancelamentoPagoSemFecharFechaECancela) {
  AmbienteQuattro a;
  a.Ativa();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ITEM", "T01", 2, 10);
  a.ecf.SubtotalizaCupom();
  a.ecf.EfetuaPagamento("01", 20);
  a.Marca();
  a.ecf.CancelaCupom();
  // Nothing is left to pay, so there is no payment frame, only the close between the two cancels.
  EXPECT_EQ(a.AcoesDesde(), (Lista{"05", "12", "05"}));
  EXPECT_EQ(a.impressora.Doc, Doc::Livre);
}

TEST(QuattroCupom, CancelamentoRecusadoForaDoPagamento) {
  AmbienteQuattro a;
  a.Ativa();
  a.impressora.Recusas["05"] = {60, 1};
  a.Marca();
  EXPECT_EQ(Falha<EVornECFSemResposta>([&] { a.ecf.CancelaCupom(); }),
            "Erro retornado pela Impressora: Quattro\r\n\r\nNão pode executar cancelamento.");
  // With no receipt in payment, the refused cancel is not followed by a payment or a close.
  EXPECT_EQ(a.AcoesDesde(), Lista{"05"});
}

TEST(QuattroCupom, CancelaItem) {
  AmbienteQuattro a;
  a.Ativa();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ITEM", "T01", 1, 10);
  a.Marca();
  a.ecf.CancelaItemVendido(1);
  // The item number goes in three digits after "04": 1 is "04001".
  EXPECT_EQ(a.AcoesDesde(), Lista{"04001"});
}

TEST(QuattroCupom, ValoresQueNaoCabemNadaEnviam) {
  AmbienteQuattro a;
  a.Ativa();
  a.ecf.AbreCupom();
  a.Marca();
  // The quantity field has 7 digits with 3 decimals, so 10000 does not fit.
  EXPECT_EQ(Falha<EVornECFCMDInvalido>([&] { a.ecf.VendeItem("1", "X", "T01", 10000, 1); }),
            "Quantidade deve ser inferior a 9999.");
  EXPECT_EQ(Falha<EVornECFCMDInvalido>([&] { a.ecf.VendeItem("1", "X", "T01", 1, 1, 1, "", "%", "A"); }),
            "ECF Quattro não permite Acréscimo por Item");
  // 0.0001 comes to zero at three decimals, 1000000 needs one digit more than the price field,
  // "T1" is short of the three-character tax field, and '}' is the byte that ends a frame.
  EXPECT_THROW(a.ecf.VendeItem("1", "X", "T01", 0.0001, 1), EVornECFCMDInvalido);
  EXPECT_THROW(a.ecf.VendeItem("1", "X", "T01", 1, 1000000), EVornECFCMDInvalido);
  EXPECT_THROW(a.ecf.VendeItem("1", "X", "T1", 1, 1), EVornECFCMDInvalido);
  EXPECT_THROW(a.ecf.VendeItem("1", "X", "T0}", 1, 1), EVornECFCMDInvalido);
  EXPECT_THROW(a.ecf.VendeItem("1", "X", "T01", 1, -1), EVornECFCMDInvalido);
  EXPECT_THROW(a.ecf.SubtotalizaCupom(-1e12), EVornECFCMDInvalido);
  EXPECT_THROW(a.Drv().EfetuaPagamento("ABC", 1), EVornECFCMDInvalido);
  EXPECT_THROW(a.ecf.EfetuaPagamento("01", -1), EVornECFCMDInvalido);
  // 1000 needs four digits, and the item number has three.
  EXPECT_THROW(a.ecf.CancelaItemVendido(1000), EVornECFCMDInvalido);
  EXPECT_THROW(a.Drv().RegistraItemNaoFiscal("1", 1), EVornECFCMDInvalido);
  EXPECT_THROW(a.ecf.AbreCupomVinculado("ABC", "01", "", 0), EVornECFCMDInvalido);
  EXPECT_THROW(a.ecf.AbreCupomVinculado("10000", "01", "", 0), EVornECFCMDInvalido);
  EXPECT_THROW(a.ecf.ReducaoZ(EncodeDate(1999, 1, 1)), EVornECFCMDInvalido);
  EXPECT_THROW(a.ecf.LeituraMemoriaFiscal(-1, 2), EVornECFCMDInvalido);
  EXPECT_THROW(a.ecf.LeituraMemoriaFiscal(EncodeDate(1899, 1, 1), EncodeDate(2026, 1, 1)), EVornECFCMDInvalido);
  // Each refusal came before its frame: with a receipt open, nothing after the mark reached the
  // printer.
  EXPECT_TRUE(a.AcoesDesde().empty());
}

TEST(QuattroNaoFiscal, ComprovantePassoAPasso) {
  AmbienteQuattro a;
  a.Ativa();
  a.Marca();
  a.ecf.AbreNaoFiscal();
  a.ecf.RegistraItemNaoFiscal("12", 25.5);
  a.ecf.EfetuaPagamentoNaoFiscal("01", 25.5);
  a.ecf.FechaNaoFiscal();
  // "19" opens, "07" carries the code "12" and 25.5 as 2550 cents in 12 digits, the payment is
  // built as in the fiscal receipt, and "12" closes.
  EXPECT_EQ(a.AcoesDesde(), (Lista{"19", "0712000000002550", "1001000000002550{", "12"}));
  EXPECT_FALSE(a.Drv().EmPagamento());
  EXPECT_EQ(a.impressora.CNFs[1].TotalCent, 2550);
}

// The subtotal puts the driver in payment: once the receipt is closed, or
// cancelled, the free printer reads as free.
TEST(QuattroNaoFiscal, ComprovanteDeUmaChamadaDeixaAImpressoraLivre) {
  AmbienteQuattro a;
  a.Ativa();
  a.ecf.EmiteComprovanteNaoFiscal("12", 25.5, "01", "");
  EXPECT_EQ(a.impressora.Doc, Doc::Livre);
  EXPECT_EQ(a.ecf.Estado(), estLivre);

  // The next "12" is refused, so the one-call receipt fails after its payment.
  a.impressora.Recusas["12"] = {19, 1};
  const int coo = a.impressora.COO;
  a.Marca();
  EXPECT_THROW(a.ecf.EmiteComprovanteNaoFiscal("12", 25.5, "01", ""), EVornECFSemResposta);
  const Lista acoes = a.AcoesDesde();
  ASSERT_GE(acoes.size(), 2u);
  // The refused close is the second-last action, and a "05" cancel is the last, which leaves the
  // printer free.
  EXPECT_EQ(acoes[acoes.size() - 2], "12");
  EXPECT_EQ(acoes.back(), "05");
  EXPECT_EQ(a.impressora.Doc, Doc::Livre);
  EXPECT_EQ(a.impressora.COO, coo + 2);  // the receipt and its cancel
  // estLivre shows that the cancel also dropped the driver's payment flag.
  EXPECT_EQ(a.ecf.Estado(), estLivre);
}

TEST(QuattroRelatorios, GerencialELinhas) {
  AmbienteQuattro a;
  a.Ativa();
  a.Marca();
  a.ecf.AbreRelatorioGerencial();
  a.ecf.LinhaRelatorioGerencial("PRIMEIRA}LINHA\nSEGUNDA");
  a.ecf.FechaRelatorio();
  // '}' inside a line becomes a blank, and the newline splits the text into two "080" frames of 40
  // characters; "13S" opens the report and a bare "08" closes it.
  EXPECT_EQ(a.AcoesDesde(), (Lista{"13S", "080" + P("PRIMEIRA LINHA", 40), "080" + P("SEGUNDA", 40), "08"}));
  EXPECT_EQ(a.impressora.Doc, Doc::Livre);
}

TEST(QuattroRelatorios, CupomVinculado) {
  AmbienteQuattro a;
  a.Ativa();
  a.Marca();
  a.ecf.AbreCupomVinculado("123", "2", "", 10);
  a.ecf.LinhaCupomVinculado("COMPROVANTE");
  a.ecf.FechaRelatorio();
  // "19" opens the linked receipt with the COO in 6 digits (123 is 000123) and the method in 2 (2
  // is 02); the value 10 is not in the frame, and this document closes with "12", not "08".
  EXPECT_EQ(a.AcoesDesde(), (Lista{"1900012302", "080" + P("COMPROVANTE", 40), "12"}));
  EXPECT_EQ(a.impressora.Doc, Doc::Livre);
}

TEST(QuattroRelatorios, LeiturasEReducao) {
  AmbienteQuattro a;
  a.Ativa();
  a.Marca();
  a.ecf.LeituraX();
  a.ecf.ReducaoZ(EncodeDate(2026, 12, 15) + EncodeTime(8, 30, 5, 0));
  a.ecf.ReducaoZ();
  // A reduction given a date is followed by "35" with the time HHMMSS and the date DDMMYY: 8:30:05
  // on 15/12/26 is 083005151226; with no date, only "14N" goes.
  EXPECT_EQ(a.AcoesDesde(), (Lista{"13N", "14N", "35083005151226", "14N"}));
  // A clock the printer refuses after the reduction is not an error: the
  // reduction stands, and the log keeps the refusal.
  const std::string log = ::testing::TempDir() + "quattro_relogio_z.log";
  // Starts from no log, so the search below sees only this run's text.
  ApagaArquivo(log);
  a.ecf.SetArqLOG(log);
  a.impressora.Recusas["35"] = {63, 1};
  const int crz = a.impressora.CRZ;
  EXPECT_NO_THROW(a.ecf.ReducaoZ(EncodeDate(2026, 12, 16)));
  // The simulated printer's reduction count must still grow by one.
  EXPECT_EQ(a.impressora.CRZ, crz + 1);
  std::string texto;
  LeArquivo(log, texto);
  EXPECT_NE(texto.find("Quattro: ReducaoZ feita; o acerto do rel"), std::string::npos);
  ApagaArquivo(log);
}

TEST(QuattroRelatorios, LeituraXPelaSerial) {
  AmbienteQuattro a;
  a.Ativa();
  a.Marca();
  TLinhas linhas;
  a.ecf.LeituraXSerial(linhas);
  EXPECT_EQ(linhas, a.impressora.TextoRelatorio);
  // Every command is shown here: "13|" starts the transfer and each "++" fetches a block.
  EXPECT_EQ(a.Desde(), (Lista{"13|", "++", "++"}));
}

// A block the printer refuses cuts the report short: the transfer is ended
// with "41" and the failure passed on, not the part that arrived returned as
// the whole report.
TEST(QuattroRelatorios, BlocoRecusadoEncerraEFalha) {
  AmbienteQuattro a;
  a.Ativa();
  a.impressora.Recusas["++"] = {19, 1};
  a.Marca();
  // A stale line shows that the failure empties the list instead of leaving old or partial
  // content.
  TLinhas linhas{"velha"};
  EXPECT_EQ(Falha<EVornECFSemResposta>([&] { a.ecf.LeituraXSerial(linhas); }),
            "Erro retornado pela Impressora: Quattro\r\n\r\nA operação comandada não é permitida.");
  EXPECT_TRUE(linhas.empty());
  // The transfer ends with "41" right after the refused block.
  EXPECT_EQ(a.Desde(), (Lista{"13|", "++", "41"}));
}

TEST(QuattroRelatorios, RelatorioSemFimTemLimite) {
  AmbienteQuattro a;
  a.Ativa();
  a.impressora.RelatorioSemFim = true;
  TLinhas linhas;
  EXPECT_THROW(a.ecf.LeituraXSerial(linhas), EVornECFSemResposta);
  // Even on time-out, the last command is "41", so the transfer is ended.
  EXPECT_EQ(a.impressora.Comandos.back(), "41");
}

TEST(QuattroRelatorios, MemoriaFiscal) {
  AmbienteQuattro a;
  a.Ativa();
  a.Marca();
  a.ecf.LeituraMemoriaFiscal(10, 25);
  a.ecf.LeituraMemoriaFiscal(EncodeDate(2026, 12, 1), EncodeDate(2026, 12, 14));
  TLinhas linhas;
  a.ecf.LeituraMemoriaFiscalSerial(1, 2, linhas);
  EXPECT_EQ(linhas, a.impressora.TextoRelatorio);
  a.ecf.LeituraMemoriaFiscalSerial(EncodeDate(2026, 12, 1), EncodeDate(2026, 12, 14), linhas);
  const Lista acoes = a.AcoesDesde();
  // "15" takes two 4-digit numbers (10 and 25 are 0010 and 0025), and "16" takes two DDMMYY dates;
  // the serial forms add "|" and then fetch blocks with "++".
  EXPECT_EQ(acoes, (Lista{"1500100025", "16011226141226", "1500010002|", "++", "++", "16011226141226|", "++", "++"}));
}

TEST(QuattroOutros, GavetaLinhasVeraoArredondamento) {
  AmbienteQuattro a;
  a.Ativa();
  a.Marca();
  a.ecf.AbreGaveta();
  a.ecf.PulaLinhas(0);
  a.ecf.PulaLinhas(15);
  a.ecf.PulaLinhas(3);
  a.ecf.MudaHorarioVerao();
  a.ecf.MudaHorarioVerao();
  // Line feeds go as "089" plus one digit: 0 becomes 7, 15 becomes 9 and 3 stays 3; daylight
  // saving goes "36S" and then "36N".
  EXPECT_EQ(a.AcoesDesde(), (Lista{"21", "0897", "0899", "0893", "36S", "36N"}));
  EXPECT_FALSE(a.ecf.Arredonda());
  a.Marca();
  a.ecf.MudaArredondamento(true);
  EXPECT_TRUE(a.ecf.Arredonda());
  // Setting the rounding sends "5701S" and reads the setting back with "5610".
  EXPECT_EQ(a.Desde(), (Lista{"5701S", "5610"}));
}

TEST(QuattroCheque, BancoDaTabelaPadrao) {
  sim::PastaTemporaria pasta;
  // Points the program folder at an empty temporary folder, so no cheque file is found and the
  // built-in table is used.
  DefinePastaPrograma(pasta / "");
  AmbienteQuattro a;
  a.Ativa();
  a.Marca();
  a.ecf.ImprimeCheque("1", 1234.56, "FULANO DE TAL", "SAO PAULO", EncodeDate(2026, 12, 14), std::string(130, 'O'));
  // 1234.56 goes as 12 digits in cents; the 130-character text fills the 60-character frames 5905
  // and 5906, and its last 10 characters are not sent; 5909 carries bank 001 and that bank's
  // model.
  EXPECT_EQ(a.AcoesDesde(), (Lista{"5901FULANO DE TAL", "5902SAO PAULO", "5903141226", "5904000000123456",
                                   "5905" + std::string(60, 'O'), "5906" + std::string(60, 'O'), "5907Real",
                                   "5908Reais", "5909001S08080607071005"}));
  EXPECT_EQ(a.Drv().ModelosCheque().size(), 63u);
  // Resets the program folder so that later tests do not read this temporary one.
  DefinePastaPrograma("");
}

TEST(QuattroCheque, BancoDesconhecidoRecusadoSemEnviar) {
  sim::PastaTemporaria pasta;
  DefinePastaPrograma(pasta / "");
  AmbienteQuattro a;
  a.Ativa();
  a.Marca();
  // The message shows bank "2" in three digits.
  EXPECT_EQ(Falha<EVornECFCMDInvalido>(
                [&] { a.ecf.ImprimeCheque("2", 10, "X", "Y", EncodeDate(2026, 12, 14)); }),
            "Banco 002 não cadastrado nos modelos de cheque do ECF Quattro");
  // 1000 needs four digits, and a negative value is refused.
  EXPECT_THROW(a.ecf.ImprimeCheque("1000", 10, "X", "Y", EncodeDate(2026, 12, 14)), EVornECFCMDInvalido);
  EXPECT_THROW(a.ecf.ImprimeCheque("1", -10, "X", "Y", EncodeDate(2026, 12, 14)), EVornECFCMDInvalido);
  EXPECT_TRUE(a.AcoesDesde().empty());
  // A bank that is not a number is bank 1.
  a.ecf.ImprimeCheque("ITAU", 10, "X", "Y", EncodeDate(2026, 12, 14));
  EXPECT_EQ(a.AcoesDesde().back(), "5909001S08080607071005");
  DefinePastaPrograma("");
}

TEST(QuattroCheque, ArquivoDaPastaDoProgramaEDoAjuste) {
  sim::PastaTemporaria pasta;
  DefinePastaPrograma(pasta / "");
  // The file mixes two row forms, a bank with ";" and comma-separated pairs, and a bank, a blank
  // and the joined digits; both are read as one 14-digit model.
  GravaArquivoAtomico(pasta / "Formato_cheque.txt", "341;08,10,08,08,08,10,05\r\n001 01010101010101\r\n");
  {
    AmbienteQuattro a;
    a.Ativa();
    a.ecf.ImprimeCheque("341", 10, "X", "Y", EncodeDate(2026, 12, 14));
    // The cheque call returns only after the end-of-printing status "23".
    EXPECT_EQ(a.impressora.Comandos.back(), "23");
    EXPECT_EQ(a.AcoesDesde().back(), "5909341S08100808081005");
    EXPECT_EQ(a.Drv().AchaModeloCheque("1"), "01010101010101");
    EXPECT_EQ(a.Drv().AchaModeloCheque("237"), "");  // the file replaces the built-in rows
  }
  GravaArquivoAtomico(pasta / "outro.txt", "237 99999999999999\n");
  {
    AmbienteQuattro a;
    a.Drv().SetArquivoModelosCheque(pasta / "outro.txt");
    // A file named on the driver is read in place of the program folder's.
    EXPECT_EQ(a.Drv().AchaModeloCheque("237"), "99999999999999");
  }
  {
    // A missing file is a warning: the name is forgotten and the default
    // file of the program's folder is used.
    AmbienteQuattro a;
    a.Drv().SetArquivoModelosCheque(pasta / "nao_existe.txt");
    // Bank 341 comes from the program folder's file written above.
    EXPECT_EQ(a.Drv().AchaModeloCheque("341"), "08100808081005");
    EXPECT_EQ(a.Drv().ArquivoModelosCheque(), "");
  }
  DefinePastaPrograma("");
}

TEST(QuattroCheque, CancelamentoNaoExiste) {
  AmbienteQuattro a;
  a.Ativa();
  EXPECT_EQ(Falha<Exception>([&] { a.ecf.CancelaImpressaoCheque(); }),
            "Impressora Quattro não possui comando para cancelar a impressão de cheques. \r\n"
            "Por favor desligue e ligue a impressora ou insira um documento.");
  // The cheque sensor still answers after the refusal and reports a cheque.
  EXPECT_TRUE(a.ecf.SensorCheque());
}

}  // namespace
