// Sweda documents against the simulated printer, through the component: the
// whole fiscal receipt of each sub-model with its golden commands, discounts
// and increases, linked payments, closing flags, cancellations, the
// non-fiscal receipt, reports, linked receipts, readings, captured reports,
// cheques and the checks that refuse a value before anything is sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/DataHora.h"
#include "sweda/AmbienteSweda.h"

using namespace vorn;
using vorn::teste::AmbienteSweda;
using vorn::teste::Falha;
using vorn::teste::P;
using Cmds = std::vector<std::string>;

namespace {


// The sale frame carries the quantity with three decimals (0002000 is 2), the unit price with
// three decimals (000021900 is 21.900) and the total in cents (000000004380 is 2 × 21.90 = 43.80),
// then the description padded to 23 after the tilde, and the rate last.
const std::string Item1 = "01" "7891000100103" "0002000" "000021900" "000000004380" "~" + P("ARROZ TIPO 1 5KG", 23) + "T01";
// The unit KG goes after the description inside the 23-byte field. The 0.50 discount given in
// Recibo is not in this frame; it follows as its own "02" command.
const std::string Item2 =
    "01" "7891000200200" "0001000" "000008490" "000000000849" "~" + P("FEIJAO CARIOCA 1KG KG", 23) + "T01";
// A closing message line goes out as a "0" followed by the text padded to 40.
const std::string Linha = "0" + P("OBRIGADO PELA PREFERENCIA", 40);

// Total is 43.80 + 8.49 − 0.50 = 51.79. The single payment of 100.00 covers it, so FechaCupom can
// close without another payment.
void Recibo(TVornECF& ecf) {
  ecf.AbreCupom();
  ecf.VendeItem("7891000100103", "ARROZ TIPO 1 5KG", "T01", 2, 21.90);
  ecf.VendeItem("7891000200200", "FEIJAO CARIOCA 1KG", "T01", 1, 8.49, 0.50, "KG", "$", "D");
  ecf.SubtotalizaCupom();
  ecf.EfetuaPagamento("01", 100.00);
  ecf.FechaCupom("OBRIGADO PELA PREFERENCIA");
}

// Golden sequences differ by sub-model. Sub-model A sends no "10" after a plain subtotal. F and H
// send the item discount as a fixed numeric field, and the others send a padded "00,50". The
// closing flag grows from "12" to "12N" or "12NN".
TEST(SwedaCupom, ReciboCompletoDeCadaSubModelo) {
  struct Caso {
    char letra;
    const char* versao;
    Cmds esperado;
  };
  const Caso casos[] = {
      {'A', "0.3", {"17", Item1, Item2, "02" + P("00,50", 10) + "000000000050", "1001000000010000", "12" + Linha}},
      {'C', "1.1", {"17", Item1, Item2, "02" + P("00,50", 10) + "000000000050", "10", "1001000000010000",
                    "12N" + Linha}},
      {'C', "1.2", {"17", Item1, Item2, "02" + P("00,50", 10) + "000000000050", "10", "1001000000010000",
                    "12NN" + Linha}},
      {'F', "1.0", {"17", Item1, Item2, "020000000000000050", "10", "1001000000010000", "12N" + Linha}},
      {'H', "1.0", {"17", Item1, Item2, "020000000000000050", "10", "1001000000010000", "12NN" + Linha}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(1, c.letra) + " " + c.versao);
    AmbienteSweda a(c.letra, c.versao);
    a.Ativa();
    // The COO is read before Marca. The closed receipt must then add exactly one to it.
    const int coo = a.impressora.COO;
    a.Marca();
    Recibo(a.ecf);
    EXPECT_EQ(a.AcoesDesde(), c.esperado);
    EXPECT_EQ(a.ecf.Estado(), estLivre);
    EXPECT_EQ(a.impressora.COO, coo + 1);
    // Once the receipt is closed, the accumulated-paid value is expected to be back at -1.
    EXPECT_DOUBLE_EQ(a.Drv().TotalPagoAcumulado(), -1);
  }
}

// With a consumer assigned, the opening on A stays a bare "17". On H the document number follows,
// padded to 20.
TEST(SwedaCupom, ConsumidorSoNosSubModelosAcimaDeA) {
  for (char letra : {'A', 'H'}) {
    AmbienteSweda a(letra, letra == 'A' ? "0.3" : "1.0");
    a.Ativa();
    a.ecf.AtribuiConsumidor("123.456.789-09", "", "");
    a.Marca();
    a.ecf.AbreCupom();
    EXPECT_EQ(a.AcoesDesde().at(0), letra == 'A' ? "17" : "17" + P("123.456.789-09", 20));
  }
}

TEST(SwedaCupom, DescricaoGrandeEArredondamento) {
  // The version string, not the letter alone, picks the sub-model here: C with 1.A is handled as
  // B.
  AmbienteSweda a('C', "1.A");  // sub-model B, rounds
  a.Ativa();
  a.ecf.SetDescricaoGrande(true);
  a.ecf.AbreCupom();
  a.Marca();
  // The 42-byte description is split. The first 23 bytes go in the item field and the rest goes
  // after the rate, padded to 40.
  a.ecf.VendeItem("1", "DESCRICAO MUITO LONGA PARA O CAMPO DO ITEM", "T02", 0.333, 10.005);
  // 0.333 x 10.005 = 3.331665: rounded to 3.33
  const std::string esperado = "01" + P("1", 13) + "0000333" + "000010005" + "000000000333" + "~" +
                               "DESCRICAO MUITO LONGA P" + "T02" + P("ARA O CAMPO DO ITEM", 40);
  EXPECT_EQ(a.AcoesDesde(), Cmds{esperado});

  // Sub-model C truncates. 0.999 × 9.999 = 9.989001 gives 9.98. The total field starts at offset
  // 31: 2 command bytes, 13 code, 7 quantity and 9 price.
  AmbienteSweda b('C', "1.2");  // sub-model C, truncates
  b.Ativa();
  b.ecf.AbreCupom();
  b.Marca();
  b.ecf.VendeItem("1", "X", "T02", 0.999, 9.999);  // 9.989001 -> 9.98
  EXPECT_EQ(b.AcoesDesde().at(0).substr(31, 12), "000000000998");
}

// A negative value is a discount and goes out as "03". A positive value is an increase and goes
// out as "11". Both use cents, so 1.50 becomes 150 and 2 becomes 200. Each sub-model has its own
// layout. With zero, C sends only the plain "10" subtotal and A sends nothing.
TEST(SwedaCupom, DescontoEAcrescimoNoSubtotal) {
  struct Caso {
    char letra;
    const char* versao;
    double valor;
    Cmds esperado;
  };
  const Caso casos[] = {
      {'A', "0.3", -1.5, {"03        R$000000000150"}},
      {'C', "1.A", -1.5, {"03        R$S000000000150", "10"}},
      {'C', "1.1", -1.5, {"030000S000000000150", "10"}},
      {'C', "1.2", -1.5, {"03        R$S000000000150", "10"}},
      {'F', "1.0", -1.5, {"030000S000000000150", "10"}},
      {'H', "1.0", -1.5, {"030000000000000150", "10"}},
      {'A', "0.3", 2, {"1153000000000000200   N"}},
      {'C', "1.2", 2, {"1151000000000000200S", "10"}},
      {'F', "1.0", 2, {"115100000000000020" "0", "10"}},
      {'C', "1.2", 0, {"10"}},
      {'A', "0.3", 0, {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(1, c.letra) + " " + c.versao + " " + std::to_string(c.valor));
    AmbienteSweda a(c.letra, c.versao);
    a.Ativa();
    a.ecf.AbreCupom();
    a.ecf.VendeItem("1", "ARROZ", "T01", 1, 10);
    a.Marca();
    a.ecf.SubtotalizaCupom(c.valor);
    EXPECT_EQ(a.AcoesDesde(), c.esperado);
    // Right after the subtotal the payments are counted here: no read.
    a.Marca();
    EXPECT_DOUBLE_EQ(a.ecf.TotalPago(), 0);
    EXPECT_TRUE(a.Desde().empty());
  }
}

// Each case below must fail inside the component with EVornECFCMDInvalido. The final check shows
// no frame reached the printer.
TEST(SwedaCupom, ValoresQueNaoCabemSaoRecusadosAntesDeEnviar) {
  AmbienteSweda a('C', "1.2");
  a.Ativa();
  a.ecf.AbreCupom();
  a.Marca();
  // The quantity field holds 9999.999 at most, so 10000 is refused with a fixed message.
  EXPECT_EQ(Falha<EVornECFCMDInvalido>([&] { a.ecf.VendeItem("1", "X", "T01", 10000, 1); }),
            "Quantidade deve ser inferior a 9999.");
  // Any case and blanks around: a surcharge this printer cannot take is never
  // sold as a discount.
  for (const char* sinal : {"A", "a", " A "})
    EXPECT_EQ(Falha<EVornECFCMDInvalido>([&] { a.ecf.VendeItem("1", "X", "T01", 1, 1, 0.5, "", "%", sinal); }),
              "ECF Sweda 7000-II / 9000-IIE (C) n\xE3o permite Acr\xE9scimo por Item");
  // Each rate shape here is refused with a message naming AliquotaICMS: a missing T, one digit,
  // three digits, empty, or a stray brace.
  for (const std::string aliquota : {"01", "T1", "T001", "", "T0}"}) {
    SCOPED_TRACE(aliquota);
    EXPECT_NE(Falha<EVornECFCMDInvalido>([&] { a.ecf.VendeItem("1", "X", aliquota, 1, 1); }).find("AliquotaICMS"),
              std::string::npos);
  }
  // Each of these values overflows or underflows its field and is refused: a unit price of
  // 1,000,000; a quantity below the third decimal; a discount of 123456789; a non-numeric payment
  // code; a negative payment; item 1000, past the three-digit item number; a three-digit CNF code;
  // a six-digit COO on C; and a final reduction of 10000.
  EXPECT_NE(Falha<EVornECFCMDInvalido>([&] { a.ecf.VendeItem("1", "X", "T01", 1, 1000000); }).find("ValorUnitario"),
            std::string::npos);
  EXPECT_NE(Falha<EVornECFCMDInvalido>([&] { a.ecf.VendeItem("1", "X", "T01", 0.0001, 1); }).find("Quantidade"),
            std::string::npos);
  EXPECT_NE(Falha<EVornECFCMDInvalido>([&] { a.ecf.VendeItem("1", "X", "T01", 1, 1, 123456789.0); })
                .find("ValorDescontoAcrescimo"),
            std::string::npos);
  EXPECT_NE(Falha<EVornECFCMDInvalido>([&] { a.Drv().EfetuaPagamento("ABC", 1); }).find("CodFormaPagto"),
            std::string::npos);
  EXPECT_NE(Falha<EVornECFCMDInvalido>([&] { a.Drv().EfetuaPagamento("01", -1); }).find("Valor"), std::string::npos);
  EXPECT_NE(Falha<EVornECFCMDInvalido>([&] { a.ecf.CancelaItemVendido(1000); }).find("NumItem"), std::string::npos);
  EXPECT_NE(Falha<EVornECFCMDInvalido>([&] { a.Drv().RegistraItemNaoFiscal("123", 1); }).find("CodCNF"),
            std::string::npos);
  EXPECT_NE(Falha<EVornECFCMDInvalido>([&] { a.ecf.AbreCupomVinculado("123456", "01", "", 0); }).find("COO"),
            std::string::npos);
  EXPECT_NE(Falha<EVornECFCMDInvalido>([&] { a.ecf.LeituraMemoriaFiscal(1, 10000); }).find("ReducaoFinal"),
            std::string::npos);
  EXPECT_TRUE(a.Desde().empty());
}

// A '}' in a text field, or any control byte, becomes a blank. The code lands at offset 2 and the
// description at offset 44, right after the tilde at 43.
TEST(SwedaCupom, TextosNaoQuebramOQuadro) {
  AmbienteSweda a('H');
  a.Ativa();
  a.ecf.AbreCupom();
  a.Marca();
  a.ecf.VendeItem("12}3", "ARROZ}\x01X", "T01", 1, 1);
  const std::string c = a.AcoesDesde().at(0);
  EXPECT_EQ(c.substr(2, 13), P("12 3", 13));
  EXPECT_EQ(c.substr(44, 23), P("ARROZ  X", 23));
  // The sanitised item is still registered once by the simulated printer.
  EXPECT_EQ(a.impressora.Itens, 1);
}

TEST(SwedaCupom, SegundoPagamentoVinculado) {
  // Sub-models A to C take one linked payment per receipt.
  for (char letra : {'A', 'C'}) {
    AmbienteSweda a(letra, letra == 'A' ? "0.3" : "1.2");
    a.Ativa();
    a.ecf.AbreCupom();
    a.ecf.VendeItem("1", "ARROZ", "T01", 1, 10);
    a.ecf.SubtotalizaCupom();
    a.ecf.EfetuaPagamento("02", 5, "", true);
    a.Marca();
    // The second linked payment throws before anything is sent.
    const std::string m = Falha<Exception>([&] { a.ecf.EfetuaPagamento("03", 5, "", true); });
    EXPECT_EQ(m, "J\xE1 existe Forma de Pagamento com \r\ncomprovante NAO fiscal vinculado pendente. \r\nImpressora: " +
                     a.Drv().ModeloStr() + " Modelo: " + std::string(1, letra) +
                     "\r\n aceita apenas 1 Compr.NAO Fiscal Viculado por Cupom.");
    EXPECT_TRUE(a.Desde().empty());
  }
  // ST takes more, and the closing tells the printer a linked receipt follows.
  AmbienteSweda st('H');
  st.Ativa();
  st.ecf.AbreCupom();
  st.ecf.VendeItem("1", "ARROZ", "T01", 1, 10);
  st.ecf.SubtotalizaCupom();
  st.Marca();
  st.ecf.EfetuaPagamento("02", 5, "OBS DO PAGAMENTO", true);
  st.ecf.EfetuaPagamento("03", 5, "", true);
  EXPECT_EQ(st.Drv().PagamentosVinculados(), 2);
  st.ecf.FechaCupom("");
  // The payment value 5.00 goes as 000000000500. A non-empty observation follows a '{' in the same
  // frame. The closing carries "12SN".
  EXPECT_EQ(st.AcoesDesde(), (Cmds{"1002000000000500{OBS DO PAGAMENTO", "1003000000000500", "12SN"}));
}

TEST(SwedaCupom, PrimeiroPagamentoEsperaOTotalPago) {
  // Without a subtotal the payments are not counted: the printer is asked.
  AmbienteSweda a('C', "1.2");
  a.Ativa();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "T01", 1, 10);
  a.Marca();
  a.ecf.FormasPagamento();
  a.Marca();
  a.ecf.EfetuaPagamento("01", 4);
  const Cmds c = a.Desde();
  // The payment frame is the first command in both the action log and the raw traffic.
  EXPECT_EQ(a.AcoesDesde().at(0), "1001000000000400");
  // What was left to pay is known from the item the printer answered: the
  // payment goes first, then the amount paid is read: 4 of 10, answered at
  // once.
  EXPECT_EQ(c.at(0), "1001000000000400");
  // The amount paid is read with "28" just once after the payment.
  EXPECT_EQ(std::count(c.begin(), c.end(), "28"), 1);
  EXPECT_DOUBLE_EQ(a.ecf.TotalPago(), 4);
}

// Ten observation lines are passed, and only the first eight go out after "12NN". Each one goes as
// "0" plus the text padded to 40.
TEST(SwedaCupom, ObservacaoDoFechamento) {
  AmbienteSweda a('H');
  a.Ativa();
  std::string dez;
  for (int i = 1; i <= 10; ++i) dez += "LINHA " + std::to_string(i) + "\r\n";
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "T01", 1, 10);
  a.ecf.SubtotalizaCupom();
  a.ecf.EfetuaPagamento("01", 10);
  a.Marca();
  a.ecf.FechaCupom(dez);
  std::string esperado = "12NN";
  for (int i = 1; i <= 8; ++i) esperado += "0" + P("LINHA " + std::to_string(i), 40);
  EXPECT_EQ(a.AcoesDesde().at(0), esperado);
}

// With a receipt open and unpaid, a plain "05" cancels it and the component is free again.
TEST(SwedaCupom, CancelamentoSimplesFechaRelatorio) {
  AmbienteSweda a('H');
  a.Ativa();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "T01", 1, 10);
  a.Marca();
  a.ecf.CancelaCupom();
  EXPECT_EQ(a.AcoesDesde(), Cmds{"05"});
  EXPECT_EQ(a.ecf.Estado(), estLivre);
}

// The printer refuses the first "05" because the receipt is in payment. The component then pays
// the 10.00 in form "01", closes with that sub-model's flag and sends "05" again.
TEST(SwedaCupom, CancelamentoRecusadoPagaFechaECancela) {
  struct Caso {
    char letra;
    const char* versao;
    const char* fecha;
  };
  for (const Caso& c : {Caso{'A', "0.3", "12"}, Caso{'C', "1.2", "12NN"}, Caso{'F', "1.0", "12N"}}) {
    SCOPED_TRACE(c.letra);
    AmbienteSweda a(c.letra, c.versao);
    a.Ativa();
    a.ecf.AbreCupom();
    a.ecf.VendeItem("1", "ARROZ", "T01", 1, 10);
    a.impressora.Recusas["05"] = {"0020", "CUPOM EM PAGAMENTO", 1};
    a.Marca();
    a.ecf.CancelaCupom();
    EXPECT_EQ(a.AcoesDesde(), (Cmds{"05", "1001000000001000", c.fecha, "05"}));
    EXPECT_EQ(a.ecf.Estado(), estLivre);
  }
}

// The refusal repeats here, so the second "05" fails too. The message joins the model description
// and the printer's own text.
TEST(SwedaCupom, CancelamentoQueFalhaDeNovoDizPorque) {
  AmbienteSweda a('C', "1.2");
  a.Ativa();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "T01", 1, 10);
  a.impressora.Recusas["05"] = {"0020", "NAO PODE", 0};
  EXPECT_EQ(Falha<Exception>([&] { a.ecf.CancelaCupom(); }),
            "Erro retornado pela Impressora: Sweda 7000-II / 9000-IIE (C)\r\n\r\nNAO PODE");
}

// On the ST, a refusal code of 0031 leads the component to send "53", close with "12" and retry
// "05".
TEST(SwedaCupom, CancelamentoNoSTEstornaCCD) {
  AmbienteSweda a('H');
  a.Ativa();
  Recibo(a.ecf);
  a.impressora.Recusas["05"] = {"0031", "ESTORNAR CCD ANTES", 1};
  a.Marca();
  a.ecf.CancelaCupom();
  EXPECT_EQ(a.AcoesDesde(), (Cmds{"05", "53", "12", "05"}));

  // A printer that keeps asking is not looped on for ever.
  AmbienteSweda b('H');
  b.Ativa();
  Recibo(b.ecf);
  b.impressora.Recusas["05"] = {"0031", "ESTORNAR CCD ANTES", 0};
  b.Marca();
  EXPECT_EQ(Falha<Exception>([&] { b.ecf.CancelaCupom(); }),
            "Erro retornado pela Impressora: Sweda ST100 (ST)\r\n\r\nESTORNAR CCD ANTES");
  const Cmds c = b.AcoesDesde();
  // When the printer keeps refusing, "53" is sent exactly MaxEstornosCCD times before the error is
  // raised.
  EXPECT_EQ(std::count(c.begin(), c.end(), "53"), TVornECFSweda::MaxEstornosCCD);
}

// The item number goes as three digits, so item 1 becomes "04001".
TEST(SwedaCupom, CancelaItem) {
  AmbienteSweda a('H');
  a.Ativa();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "T01", 1, 10);
  a.Marca();
  a.ecf.CancelaItemVendido(1);
  EXPECT_EQ(a.AcoesDesde(), Cmds{"04001"});
}

// A non-fiscal receipt in group 01 opens with "1901". The item goes as "07" with code 02, the
// value 50.00 in cents and 40 blanks. Then come the subtotal, a payment of 50.00 and the closing
// with the observation.
TEST(SwedaNaoFiscal, ComprovanteCompletoAbreNoGrupo) {
  AmbienteSweda a('H');
  a.Ativa();
  a.Marca();
  a.ecf.EmiteComprovanteNaoFiscal("02", 50, "01", "OBS");
  EXPECT_EQ(a.AcoesDesde(), (Cmds{"1901", "0702000000005000" + std::string(40, ' '), "10", "1001000000005000",
                                  "12NN0" + P("OBS", 40)}));
  EXPECT_EQ(a.ecf.Estado(), estLivre);
  EXPECT_EQ(a.impressora.TotaisCNF[1], 5000);
}

// With CNF 2 set to "+OUTRO" on sub-model A, the opening uses the item's own code: "1902".
TEST(SwedaNaoFiscal, SemGrupoAbreNoProprioTipo) {
  AmbienteSweda a('A', "0.3");
  a.impressora.CNF[2] = "+OUTRO";
  a.Ativa();
  a.Marca();
  a.ecf.RegistraItemNaoFiscal("02", 12.34);
  EXPECT_EQ(a.AcoesDesde(), (Cmds{"1902", "0702000000001234"}));
}

// Here the item frame is refused after the opening. The component sends "05", and that refusal
// does not replace the item's error: the message still names VALOR.
TEST(SwedaNaoFiscal, FalhaDepoisDeAbrirCancela) {
  AmbienteSweda a('H');
  a.Ativa();
  a.impressora.Recusas["07"] = {"0040", "VALOR INVALIDO", 1};
  a.impressora.Recusas["05"] = {"0008", "NADA A CANCELAR", 1};
  a.Marca();
  EXPECT_NE(Falha<EVornECFSemResposta>([&] { a.ecf.EmiteComprovanteNaoFiscal("02", 50, "01", ""); }).find("VALOR"),
            std::string::npos);
  const Cmds c = a.AcoesDesde();
  EXPECT_EQ(c.at(0), "1901");
  EXPECT_NE(std::find(c.begin(), c.end(), "05"), c.end());
}

// The item opens the receipt: when the opening is refused no receipt of this
// call is open, and a cancel would reach the last receipt issued.
TEST(SwedaNaoFiscal, AberturaRecusadaNaoCancela) {
  AmbienteSweda a('H');
  a.Ativa();
  a.impressora.Recusas["19"] = {"0001", "CUPOM ABERTO", 1};
  const int coo = a.impressora.COO;
  a.Marca();
  EXPECT_NE(Falha<EVornECFSemResposta>([&] { a.ecf.EmiteComprovanteNaoFiscal("02", 50, "01", ""); }).find("CUPOM"),
            std::string::npos);
  const Cmds c = a.AcoesDesde();
  // Only the refused "1901" goes out and the COO is unchanged.
  EXPECT_EQ(c, (Cmds{"1901"}));
  EXPECT_EQ(a.impressora.COO, coo);
}

// A text line is split at the line feed, and the trailing '}' becomes a blank. Each piece goes as
// "080" plus the text padded to 40. The report closes with "12N" on H.
TEST(SwedaRelatorio, GerencialAbreImprimeEFecha) {
  AmbienteSweda a('H');
  a.Ativa();
  a.Marca();
  a.ecf.AbreRelatorioGerencial(2);
  a.ecf.LinhaRelatorioGerencial("PRIMEIRA\nSEGUNDA}", 0);
  a.ecf.FechaRelatorio();
  EXPECT_EQ(a.AcoesDesde(), (Cmds{"13S" + P("FECHAMENTO", 15), "080" + P("PRIMEIRA", 40), "080" + P("SEGUNDA ", 40),
                                  "12N"}));
  EXPECT_EQ(a.ecf.Estado(), estLivre);
  // A lone CR breaks the line too; no control byte reaches a field.
  a.ecf.AbreRelatorioGerencial();
  a.Marca();
  a.ecf.LinhaRelatorioGerencial("A\rB\x01" "C", 0);
  EXPECT_EQ(a.AcoesDesde(), (Cmds{"080" + P("A", 40), "080" + P("B C", 40)}));
  a.ecf.FechaRelatorio();
  // Asking for report 9 fails with a message saying it is not registered.
  EXPECT_EQ(Falha<Exception>([&] { a.ecf.AbreRelatorioGerencial(9); }),
            "Relat\xF3rio Gerencial: 9 n\xE3o foi cadastrado.");
}

// Each sub-model closes a management report its own way. F sends "12" and then "12N".
TEST(SwedaRelatorio, FechaRelatorioPorSubModelo) {
  struct Caso {
    char letra;
    const char* versao;
    Cmds fecha;
  };
  const Caso casos[] = {{'A', "0.3", {"12"}},
                        {'C', "1.1", {"12"}},
                        {'C', "1.2", {"12NN"}},
                        {'F', "1.0", {"12", "12N"}},
                        {'H', "1.0", {"12N"}}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(1, c.letra) + c.versao);
    AmbienteSweda a(c.letra, c.versao);
    a.Ativa();
    a.ecf.AbreRelatorioGerencial();
    a.Marca();
    a.ecf.FechaRelatorio();
    EXPECT_EQ(a.AcoesDesde(), c.fecha);
  }
  // A reading left open ("LEIT. X") is ended with "08".
  AmbienteSweda x('C', "1.2");
  x.impressora.RelatorioComoLeituraX = true;
  x.Ativa();
  x.ecf.AbreRelatorioGerencial();
  x.Marca();
  x.ecf.FechaRelatorio();
  EXPECT_EQ(x.AcoesDesde(), Cmds{"08"});
  // Nothing open: nothing sent.
  x.Marca();
  x.ecf.FechaRelatorio();
  EXPECT_TRUE(x.AcoesDesde().empty());
}

// With a pause of 1 and two copies, the lines go out, then "0897", three blank lines, the lines
// again, and finally the closing.
TEST(SwedaRelatorio, RelatorioGerencialEmDuasVias) {
  AmbienteSweda a('C', "1.2");
  a.Ativa();
  a.ecf.SetPausaRelatorio(1);
  a.ecf.AbreRelatorioGerencial();
  a.Marca();
  a.ecf.RelatorioGerencial({"UM", "DOIS"}, 2, 0);
  EXPECT_EQ(a.AcoesDesde(), (Cmds{"080" + P("UM", 40), "080" + P("DOIS", 40), "0897", "080" + P("", 40),
                                  "080" + P("", 40), "080" + P("", 40), "080" + P("UM", 40), "080" + P("DOIS", 40),
                                  "12NN"}));
}

// The opening is "19", the COO padded to four digits (121 becomes 0121) and the payment form. The
// 20 blanks plus "01" are added on H and on 1.A but not on 1.2. ChaveCupomVinculado keeps the COO
// and the form together, "012102".
TEST(SwedaVinculado, AbreImprimeEFecha) {
  struct Caso {
    char letra;
    const char* versao;
    std::string abre;
    Cmds fecha;
  };
  const Caso casos[] = {
      {'H', "1.0", "1900012102" + std::string(20, ' ') + "01", {"12N"}},
      {'C', "1.2", "1900012102", {"12NN"}},
      {'C', "1.A", "1900012102" + std::string(20, ' ') + "01", {"12NN"}},
      {'C', "1.1", "1900012102" + std::string(20, ' ') + "01", {"12", "13N"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(1, c.letra) + c.versao);
    AmbienteSweda a(c.letra, c.versao);
    a.Ativa();
    Recibo(a.ecf);
    a.Marca();
    a.ecf.AbreCupomVinculado("121", "02", "", 0);
    EXPECT_EQ(a.Drv().ChaveCupomVinculado(), "012102");
    EXPECT_EQ(a.ecf.Estado(), estNaoFiscal);
    a.ecf.LinhaCupomVinculado("VIA DO CLIENTE");
    a.ecf.FechaRelatorio();
    Cmds esperado = {c.abre, "080" + P("VIA DO CLIENTE", 40)};
    esperado.insert(esperado.end(), c.fecha.begin(), c.fecha.end());
    EXPECT_EQ(a.AcoesDesde(), esperado);
  }
  AmbienteSweda b('H');
  b.Ativa();
  Recibo(b.ecf);
  b.Marca();
  // A non-numeric COO is not refused on H; it goes as four blanks.
  b.ecf.AbreCupomVinculado("ABC", "02", "", 0);
  EXPECT_EQ(b.AcoesDesde().at(0), "1900    02" + std::string(20, ' ') + "01");
}

// An ST counts its COO to six digits, the linked receipt's field holds four:
// past 9999 the COO goes as its last four digits, which the printer matches.
TEST(SwedaVinculado, COODeSeisDigitosNoST) {
  AmbienteSweda a('H');
  a.Ativa();
  // Starting from 123455, the receipt is numbered 123456 and its linked receipt goes as "3456".
  a.impressora.COO = 123455;
  Recibo(a.ecf);
  EXPECT_EQ(a.ecf.NumCupom(), "123456");
  a.Marca();
  a.ecf.AbreCupomVinculado("123456", "02", "", 0);
  EXPECT_EQ(a.AcoesDesde().at(0), "1900345602" + std::string(20, ' ') + "01");
  EXPECT_EQ(a.Drv().ChaveCupomVinculado(), "345602");
  EXPECT_EQ(a.ecf.Estado(), estNaoFiscal);
  a.ecf.FechaRelatorio();
  // Another receipt's COO is refused by the printer, not cut into a match.
  EXPECT_NE(Falha<EVornECFSemResposta>([&] { a.ecf.AbreCupomVinculado("123455", "02", "", 0); })
                .find("COO NAO CONFERE"),
            std::string::npos);
  // Only the ST counts past 9999.
  AmbienteSweda b('C', "1.2");
  b.Ativa();
  b.Marca();
  EXPECT_NE(Falha<EVornECFCMDInvalido>([&] { b.ecf.AbreCupomVinculado("123456", "02", "", 0); }).find("COO"),
            std::string::npos);
  EXPECT_TRUE(b.Desde().empty());
}

// On 1.1 each extra copy reopens the linked receipt with the short "1900012102" after "0897" and
// reprints the lines.
TEST(SwedaVinculado, ViasNosSubModelosAteB) {
  AmbienteSweda a('C', "1.1");
  a.Ativa();
  a.ecf.SetPausaRelatorio(1);
  Recibo(a.ecf);
  a.ecf.AbreCupomVinculado("121", "02", "", 0);
  a.Marca();
  a.ecf.CupomVinculado({"LINHA"}, 2);
  const Cmds c = a.AcoesDesde();
  ASSERT_GE(c.size(), 4u);
  EXPECT_EQ(c[0], "080" + P("LINHA", 40));
  EXPECT_EQ(c[1], "0897");
  EXPECT_EQ(c[2], "1900012102");
  EXPECT_EQ(c[3], "080" + P("LINHA", 40));
}

// LeituraX sends "13N". The reduction appends the date as ddmmyy, so 14/12/2026 becomes 141226. A
// zero date sends only the prefix: "14" on A, "14N" on H.
TEST(SwedaLeituras, XEZ) {
  struct Caso {
    char letra;
    const char* versao;
    const char* z;
  };
  for (const Caso& c : {Caso{'A', "0.3", "14141226"}, Caso{'H', "1.0", "14N141226"}}) {
    AmbienteSweda a(c.letra, c.versao);
    a.Ativa();
    a.Marca();
    a.ecf.LeituraX();
    a.ecf.ReducaoZ(EncodeDate(2026, 12, 14));
    a.ecf.ReducaoZ(0);
    EXPECT_EQ(a.AcoesDesde(), (Cmds{"13N", c.z, std::string(c.z).substr(0, c.letra == 'A' ? 2 : 3)}));
  }
}

// With blocks of 5, the capture is "13|" followed by two "++" requests. The old line is replaced,
// not kept. On 1.2 the lines are emptied and nothing is sent.
TEST(SwedaLeituras, LeituraXSerialCapturaBlocos) {
  AmbienteSweda a('H');
  a.Ativa();
  a.impressora.TamanhoPedaco = 5;
  a.Marca();
  TLinhas linhas = {"ANTIGA"};
  a.ecf.LeituraXSerial(linhas);
  EXPECT_EQ(linhas, a.impressora.TextoRelatorio);
  EXPECT_EQ(a.Desde(), (Cmds{"13|", "++", "++"}));

  AmbienteSweda b('C', "1.2");
  b.Ativa();
  b.Marca();
  b.ecf.LeituraXSerial(linhas);
  EXPECT_TRUE(linhas.empty());
  EXPECT_TRUE(b.Desde().empty());
}

// The MFD range goes as two six-digit numbers and '#'. A refused block ends the capture with "41"
// before the error is raised.
TEST(SwedaLeituras, CapturaComBlocoRecusadoEncerraEFalha) {
  AmbienteSweda a('H');
  a.Ativa();
  a.impressora.Recusas["++"] = {"0050", "ERRO NA TRANSFERENCIA", 1};
  a.Marca();
  TLinhas linhas;
  EXPECT_NE(Falha<EVornECFSemResposta>([&] { a.ecf.LeituraMFDSerial(1, 10, linhas); }).find("TRANSFERENCIA"),
            std::string::npos);
  EXPECT_EQ(a.Desde(), (Cmds{"55000001000010#", "++", "41"}));
}

// A report that never ends stops after MaxBlocosCaptura "++" requests, then "41". The resulting
// error says the report did not finish.
TEST(SwedaLeituras, CapturaSemFimTemLimite) {
  AmbienteSweda a('H');
  a.Ativa();
  a.impressora.RelatorioSemFim = true;
  a.ecf.SetIntervaloAposComando(0);
  TLinhas linhas;
  EXPECT_NE(Falha<EVornECFSemResposta>([&] { a.ecf.LeituraXSerial(linhas); }).find("n\xE3o terminou"),
            std::string::npos);
  const Cmds c = a.impressora.Comandos;
  EXPECT_EQ(c.back(), "41");
  EXPECT_EQ(std::count(c.begin(), c.end(), "++"), TVornECFSweda::MaxBlocosCaptura);
}

// Reductions go as two four-digit numbers and dates go as two ddmmyy values. The serial variants
// carry '|' and the MFD reading uses "56" with '#'.
TEST(SwedaLeituras, MemoriaFiscalEMFD) {
  AmbienteSweda a('H');
  a.Ativa();
  a.Marca();
  const TDateTime d1 = EncodeDate(2026, 12, 1), d2 = EncodeDate(2026, 12, 14);
  a.ecf.LeituraMemoriaFiscal(1, 5, true);
  a.ecf.LeituraMemoriaFiscal(d1, d2, false);
  TLinhas linhas;
  a.ecf.LeituraMemoriaFiscalSerial(1, 5, linhas, true);
  a.ecf.LeituraMemoriaFiscalSerial(d1, d2, linhas, false);
  a.ecf.LeituraMFDSerial(d1, d2, linhas);
  EXPECT_EQ(linhas, a.impressora.TextoRelatorio);
  const Cmds c = a.AcoesDesde();
  EXPECT_EQ(c.at(0), "1500010005NS");
  EXPECT_EQ(c.at(1), "16011226141226");
  EXPECT_NE(std::find(c.begin(), c.end(), "1500010005|S"), c.end());
  EXPECT_NE(std::find(c.begin(), c.end(), "16011226141226|"), c.end());
  EXPECT_NE(std::find(c.begin(), c.end(), "56011226141226#"), c.end());

  // Without a journal the electronic-journal reading leaves the lines alone.
  AmbienteSweda b('C', "1.2");
  b.Ativa();
  b.Marca();
  TLinhas minhas = {"X"};
  b.ecf.LeituraMFDSerial(1, 2, minhas);
  EXPECT_EQ(minhas, TLinhas{"X"});
  EXPECT_TRUE(b.Desde().empty());
}

// Reductions 10 to 25 on sub-model C allow 180 + 15 seconds.
TEST(SwedaLeituras, MemoriaFiscalDaTempoPelasReducoes) {
  AmbienteSweda a('C', "1.2");
  a.Ativa();
  // A delay of 194 s fits the 195 s window, so the reading ends on a "23" poll. A delay of 197 s
  // is over the window and fails as no answer.
  a.impressora.AtrasoMs = 194000;
  a.ecf.LeituraMemoriaFiscal(10, 25);
  EXPECT_EQ(a.impressora.Comandos.back().substr(0, 2), "23");

  AmbienteSweda b('C', "1.2");
  b.Ativa();
  b.impressora.AtrasoMs = 197000;
  EXPECT_FALSE(Falha<EVornECFSemResposta>([&] { b.ecf.LeituraMemoriaFiscal(10, 25); }).empty());
}

// "44" sets the payee (80), the city (30) and the currency words (20 each). "24" carries the bank,
// the value 123.45 as 000000012345, the observation padded to 120 and the date as day, month and a
// four-digit year.
TEST(SwedaCheque, ImprimeEEsperaRetirar) {
  for (char letra : {'C', 'H'}) {
    SCOPED_TRACE(letra);
    AmbienteSweda a(letra, letra == 'C' ? "1.1" : "1.0");
    a.Ativa();
    a.impressora.ChequePosicionado = true;
    a.Marca();
    const int64_t inicio = a.AgoraMs();
    a.ecf.ImprimeCheque("341", 123.45, "FULANO DE TAL", "SAO PAULO", EncodeDate(2026, 12, 14), "OBS");
    const std::string imprime =
        "24341000000012345 " + P("OBS", 120) + "4" + "14" + "12" + "2026";
    Cmds esperado = {"44" + P("FULANO DE TAL", 80) + P("SAO PAULO", 30) + P("Real", 20) + P("Reais", 20), imprime};
    if (letra == 'C') esperado.push_back(imprime);  // sub-model B prints it twice
    EXPECT_EQ(a.AcoesDesde(), esperado);
    // The cheque never left: 25 seconds, then the question (headless: No).
    EXPECT_GE(a.AgoraMs() - inicio, 25000);
  }
}

// Each of these bank codes is refused before sending. With the cheque not in place, only a "23"
// goes out before the failure.
TEST(SwedaCheque, RecusasAntesDeEnviar) {
  AmbienteSweda a('H');
  a.Ativa();
  a.Marca();
  a.impressora.ChequePosicionado = true;
  for (const std::string banco : {"ABC", "0", "1000", ""}) {
    SCOPED_TRACE(banco);
    EXPECT_NE(Falha<EVornECFCMDInvalido>(
                  [&] { a.ecf.ImprimeCheque(banco, 1, "X", "Y", EncodeDate(2026, 12, 14), ""); })
                  .find("Banco"),
              std::string::npos);
  }
  EXPECT_TRUE(a.Desde().empty());
  a.impressora.ChequePosicionado = false;
  EXPECT_EQ(Falha<Exception>([&] { a.ecf.ImprimeCheque("001", 1, "X", "Y", EncodeDate(2026, 12, 14), ""); }),
            "Cheque n\xE3o est\xE1 posicionado");
  EXPECT_EQ(a.Desde(), Cmds{"23"});
}

// The drawer command is "42" on A and F and "21" on C and H. A feed of 15 goes as 9 in the same
// command. The cut is "087" on H and three blank lines elsewhere. Daylight saving is "36S" or
// "36N".
TEST(SwedaOutros, GavetaPapelRelogio) {
  struct Caso {
    char letra;
    const char* versao;
    const char* gaveta;
    const char* pula;
  };
  for (const Caso& c : {Caso{'A', "0.3", "42", "089D3"}, Caso{'C', "1.2", "21", "0893"}, Caso{'F', "1.0", "42", "0893"},
                        Caso{'H', "1.0", "21", "0893"}}) {
    SCOPED_TRACE(c.letra);
    AmbienteSweda a(c.letra, c.versao);
    a.Ativa();
    a.Marca();
    a.ecf.AbreGaveta();
    a.ecf.PulaLinhas(3);
    a.ecf.PulaLinhas(15);
    a.ecf.CortaPapel();
    a.ecf.MudaHorarioVerao(true);
    a.ecf.MudaHorarioVerao();
    Cmds esperado = {c.gaveta, c.pula, std::string(c.pula).substr(0, std::string(c.pula).size() - 1) + "9"};
    if (c.letra == 'H')
      esperado.push_back("087");
    else
      esperado.push_back("080" + P("", 40)), esperado.push_back("080" + P("", 40)), esperado.push_back("080" + P("", 40));
    esperado.push_back("36S");
    esperado.push_back("36N");
    EXPECT_EQ(a.AcoesDesde(), esperado);
  }
}

// A refused drawer must not throw; the test passes just by returning.
TEST(SwedaOutros, GavetaQueFalhaNaoPara) {
  AmbienteSweda a('H');
  a.Ativa();
  a.impressora.Recusas["21"] = {"0001", "GAVETA", 1};
  a.ecf.AbreGaveta();
}

// An open receipt is cancelled with "05" and the clock is then set with "35" and the current time
// as hhnnssddmmyy.
TEST(SwedaOutros, RestauraEstadoLivreAcertaORelogio) {
  AmbienteSweda a('H');
  a.Ativa();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "T01", 1, 10);
  a.Marca();
  a.ecf.RestauraEstadoLivre();
  const Cmds c = a.AcoesDesde();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0], "05");
  EXPECT_EQ(c[1], "35" + FormatDateTime("hhnnssddmmyy", Now()));
  EXPECT_EQ(a.ecf.Estado(), estLivre);
}

// The PAF name and code go as two fields of 42 after "57". On 1.2 the call is refused.
TEST(SwedaOutros, IdentificaPAFSoComMFD) {
  AmbienteSweda a('H');
  a.Ativa();
  a.Marca();
  a.ecf.IdentificaPAF("PAF 1", "MD5 ABC");
  EXPECT_EQ(a.AcoesDesde(), Cmds{"57" + P("PAF 1", 42) + P("MD5 ABC", 42)});
  AmbienteSweda b('C', "1.2");
  b.Ativa();
  EXPECT_FALSE(Falha<EVornECFCMDInvalido>([&] { b.ecf.IdentificaPAF("A", "B"); }).empty());
}

}  // namespace
