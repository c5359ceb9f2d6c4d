// Schalter documents against the simulated printer: the whole fiscal receipt
// on both firmware generations with its golden commands and its command log,
// item and payment forms, cancellations, non-fiscal receipts, reports,
// linked receipts, pending linked receipts, drawer, clock, and the field
// checks that refuse a value before anything is sent.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "apoio/LogComandos.h"
#include "apoio/PastaTemporaria.h"
#include "core/VornMensagens.h"
#include "platform/Relogio.h"
#include "platform/Sistema.h"
#include "schalter/FixtureSchalter.h"

using namespace vorn;
using vorn::teste::AmbienteSchalter;
using vorn::teste::B;
using vorn::teste::E0;
using vorn::teste::FalhaCom;
using vorn::teste::Pad;
using ::testing::ElementsAre;

namespace {

// Blank runs build the fixed-width fields of the expected frames, so a width mismatch shows up as
// a failed comparison rather than as a different command.
std::string Brancos(size_t n) { return std::string(n, ' '); }

// Eight blanks stand where the operator field goes in the closing, cancel, report and Z frames,
// since these tests never set an operator; TextosLimposDeBytesDeControle sends one and shows "OP 1
// " in that place.
const std::string Op8 = Brancos(8);
const std::string Fecha = std::string("\x06") + "  " + Op8;
// The literal is split so the digits 107 are not read as part of the \x escape, which would
// otherwise take every following hex digit. PulaLinhas(3) sends the same first byte followed by
// 103, so this is the frame that ends each document.
const std::string Pula = "\xEC" "107";

// Item frames hold four blanks, the code padded to 13, a blank, the description padded to 62, a
// 7-character quantity, 'x', a 2-character unit, nine blanks, then the decimal count and a 9-digit
// price, then the tax code. For example, 21.90 becomes "2000002190" and 1.255 becomes
// "3000001255".
std::string ItemNovo(const std::string& codigo, const std::string& descricao, const std::string& qtd,
                     const std::string& unidade, const std::string& casasEPreco, const std::string& aliquota) {
  return "\xD0" + Brancos(4) + Pad(codigo, 13) + " " + Pad(descricao, 62) + qtd + "x" + Pad(unidade, 2) + Brancos(9) +
         casasEPreco + aliquota;
}

TEST(SchalterCupom, CupomInteiroNaGeracaoNova) {
  sim::PastaTemporaria pasta;
  const std::string log = pasta / "log.txt";
  AmbienteSchalter a;
  // The payment table is read before Marca, so its frames fall before `m` and only the receipt's
  // own commands are compared.
  a.ecf.FormasPagamento();  // the table read before the receipt
  a.ecf.SetArqLOG(log);
  const size_t m = a.Marca();
  const std::string cooAntes = a.ecf.NumCupom();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("7891000100103", "ARROZ TIPO 1 5KG", "01", 2, 21.90);
  a.ecf.VendeItem("7891000200200", "FEIJAO CARIOCA 1KG", "01", 1, 8.49, 0.50, "KG", "$", "D");
  a.ecf.SubtotalizaCupom();
  a.ecf.EfetuaPagamento("01", 100.00);
  a.ecf.FechaCupom("OBRIGADO");
  EXPECT_EQ(a.ecf.Estado(), estLivre);
  EXPECT_NE(a.ecf.NumCupom(), cooAntes);

  // The golden order is open, two items, the discount on the second item, subtotal, payment,
  // observation line, close, and line skip. The discount field "000000050" is the 0.50 passed with
  // "$".
  const std::vector<std::string> esperado = {
      B({0x01, 0x92}),
      ItemNovo("7891000100103", "ARROZ TIPO 1 5KG", "0000002", "", "2000002190", "01"),
      ItemNovo("7891000200200", "FEIJAO CARIOCA 1KG", "0000001", "KG", "2000000849", "01"),
      B({0xD3, 0x03, 0x20, 0x00}) + Brancos(65) + "000000050",
      "\xD1 ",
      B({0xD5, 0x00, 0x00, 0x00}) + Brancos(10) + "01" + "0000010000",
      "n" + Pad("OBRIGADO", 48),
      Fecha,
      Pula,
  };
  std::vector<std::string> vistos = a.ComandosDesde(m);
  ASSERT_GE(vistos.size(), esperado.size());
  // The printer may take more readings after the close, so only the first frames, as many as the
  // golden list holds, are compared.
  vistos.resize(esperado.size());
  for (size_t i = 0; i < esperado.size(); ++i)
    EXPECT_EQ(sim::TraduzLog(vistos[i]), sim::TraduzLog(esperado[i])) << i;
  EXPECT_EQ(a.impressora.Itens.size(), 2u);
  // 2 x 21.90 gives 4380 cents and 8.49 gives 849; the 0.50 item discount takes away 50, leaving
  // 5179.
  EXPECT_EQ(a.impressora.SubtotalCent, 4380 + 849 - 50);
  EXPECT_EQ(a.impressora.PagoCent, 10000);

  // The log holds every frame sent, as the printer got it.
  std::string conteudo;
  ASSERT_TRUE(LeArquivo(log, conteudo));
  std::vector<std::string> tx;
  for (const std::string& linha : LinhasDeTexto(conteudo))
    if (linha.rfind("            TX -> ", 0) == 0 && linha.substr(18) != "[ESC]f[223]  `") tx.push_back(linha.substr(18));
  // Every frame the printer took (the readings too), the printing wait's
  // status polls left out, as the log does.
  std::vector<std::string> quadros;
  for (size_t i = m; i < a.impressora.Comandos.size(); ++i) {
    const std::string& c = a.impressora.Comandos[i];
    if (c == std::string("\xDF") + "  ") continue;
    // Text lines (those starting with 'n') go on the wire wrapped between ESC and CR, while all
    // other frames are built by Quadro. Both are put through TraduzLog so they match the log's own
    // rendering.
    quadros.push_back(sim::TraduzLog(c[0] == 'n' ? "\x1B" + c + "\r" : sim::SimSchalter::Quadro(c)));
  }
  EXPECT_EQ(tx, quadros);
}

}  // namespace

namespace {

// A percentage discount on an item goes as cents of price x quantity x rate,
// and the printer books exactly that; a payment observation longer than the
// printer's line is cut at its width.
TEST(SchalterCupom, DescontoPercentualNoItemEObservacaoCortada) {
  AmbienteSchalter a;
  a.ecf.FormasPagamento();
  a.ecf.AbreCupom();
  const size_t m = a.Marca();
  // Here 7.5 is a percentage ("%") discount ("D") on the item. The expected frame carries 278
  // cents, and the subtotal is 3702 - 278 = 3424 cents.
  a.ecf.VendeItem("1", "X", "01", 3, 12.34, 7.5, "", "%", "D");
  a.ecf.SubtotalizaCupom();
  const std::string obs = "OBSERVACAO DO PAGAMENTO COM MAIS DE QUARENTA E OITO LETRAS";
  a.ecf.EfetuaPagamento("01", 40.00, obs);
  const std::vector<std::string> vistos = a.ComandosDesde(m);
  ASSERT_GE(vistos.size(), 5u);
  // 12.34 x 3 x 7.5 = 277.65 cents: 278.
  EXPECT_EQ(sim::TraduzLog(vistos[1]), sim::TraduzLog(B({0xD3, 0x03, 0x20, 0x00}) + Brancos(65) + "000000278"));
  // The payment amount goes as ten digits in cents, so 40.00 becomes "0000004000"; the observation
  // follows as its own text frame.
  EXPECT_EQ(sim::TraduzLog(vistos[3]), sim::TraduzLog(B({0xD5, 0x00, 0x01, 0x00}) + Brancos(10) + "01" + "0000004000"));
  // The 57-character observation is cut to the 48-character width of a text line.
  EXPECT_EQ(vistos[4], "n" + obs.substr(0, 48));
  EXPECT_EQ(a.impressora.DescontoCent, 278);
  EXPECT_EQ(a.impressora.SubtotalCent, 3702 - 278);
  EXPECT_EQ(a.impressora.PagoCent, 4000);
}

TEST(SchalterCupom, GeracaoAntigaSemCodigoDePagamentoEComFormatoFixo) {
  // The old generation's item frame must come out the same whatever decimal separator the locale
  // settings hold.
  for (char decimal : {',', '.'}) {
    AmbienteSchalter a(true, "2.04");
    FormatSettings().DecimalSeparator = decimal;
    FormatSettings().ThousandSeparator = decimal == ',' ? '.' : ',';
    a.SC()->Consumidor()->AtribuiConsumidor("12345678901", "", "");
    const size_t m = a.Marca();
    a.ecf.AbreCupom();
    a.ecf.VendeItem("123", "LEITE", "01", 1.5, 1234.5);
    a.ecf.SubtotalizaCupom();
    a.ecf.EfetuaPagamento("00", 2000, "OBSERVACAO LONGA");
    // The fields are fixed-format: quantity 1.5 becomes "     1,50", price "  1.234,50", and the
    // total is 1.5 x 1234.5 = 1851.75, sent as "0000185175". The payment code is sent as two
    // blanks, and the observation never reaches the printer.
    EXPECT_THAT(a.ComandosDesde(m),
                ElementsAre(B({0x01, 0x92}),
                            "\xD6" + Pad("123", 10) + Pad("LEITE", 48) + "     1,50" + "  1.234,50" + "0000185175" + "01",
                            "\xD1 ", B({0xD5, 0x00, 0x00, 0x00}) + Brancos(10) + "  " + "0000200000"));
    // The separators are put back for the next loop pass and for later tests, since FormatSettings
    // is shared global state.
    FormatSettings().DecimalSeparator = ',';
    FormatSettings().ThousandSeparator = '.';
  }
}

TEST(SchalterCupom, GeracaoIntermediariaImprimeOCabecalhoDosItens) {
  AmbienteSchalter a(true, "2.50");
  const size_t m = a.Marca();
  a.ecf.AbreCupom();
  // The 2.50 generation follows the open with two header lines, each padded to 48 characters.
  EXPECT_THAT(a.ComandosDesde(m), ElementsAre(B({0x01, 0x92}), "n" + Pad("Item  Codigo      Descricao", 48),
                                              "n" + Pad("                    Qtd            Preco", 48)));
}

TEST(SchalterCupom, QuantidadeEPrecoNaGeracaoNova) {
  struct Caso {
    double qtd, preco;
    std::string q, casasPreco;
  } casos[] = {
      {1.2345678, 1, "1,23457", "2000000100"},  // rounded to fit 7 characters
      {12345.678, 1, "12345,7", "2000000100"},
      {0.5, 1.5, "00000,5", "2000000150"},
      {2, 1.255, "0000002", "3000001255"},
      {3, 0.001, "0000003", "3000000001"},
  };
  for (const Caso& c : casos) {
    AmbienteSchalter a;
    // The locale is switched to '.' only for the sale, and the quantity still goes out with ',',
    // so the driver's number format does not follow FormatSettings.
    FormatSettings().DecimalSeparator = '.';
    const size_t m = a.Marca();
    a.ecf.AbreCupom();
    a.ecf.VendeItem("1", "X", "01", c.qtd, c.preco);
    FormatSettings().DecimalSeparator = ',';
    const auto vistos = a.ComandosDesde(m);
    ASSERT_EQ(vistos.size(), 2u);
    EXPECT_EQ(vistos[1], ItemNovo("1", "X", c.q, "", c.casasPreco, "01")) << c.qtd << " " << c.preco;
  }
}

TEST(SchalterCupom, ValoresRecusadosAntesDeEnviar) {
  AmbienteSchalter a;
  a.ecf.AbreCupom();
  a.ecf.FormasPagamento();
  // Every call below must throw before sending: the frame count taken here is checked again at the
  // end.
  const size_t quadros = a.impressora.Quadros.size();
  FalhaCom<EVornECFCMDInvalido>([&] { a.ecf.VendeItem("1", "X", "01", 1, 10, 1, "", "$", "A"); },
                                "ECF Schalter não permite Acréscimo por Item");
  FalhaCom<EVornECFCMDInvalido>([&] { a.ecf.VendeItem("1", "X", "01", 100000, 10); },
                                "Quantidade deve ser inferior a 99999.");
  EXPECT_THROW(a.ecf.VendeItem("1", "X", "T01", 1, 10), EVornECFCMDInvalido);
  EXPECT_THROW(a.ecf.VendeItem("1", "X", "01", 1, 10000000), EVornECFCMDInvalido);
  EXPECT_THROW(a.ecf.VendeItem("1", "X", "01", 0, 10), EVornECFCMDInvalido);
  EXPECT_THROW(a.ecf.VendeItem("1", "X", "01", 1, -1), EVornECFCMDInvalido);
  EXPECT_THROW(a.SC()->EfetuaPagamento("1X", 10), EVornECFCMDInvalido);
  EXPECT_THROW(a.SC()->CancelaItemVendido(10000), EVornECFCMDInvalido);
  EXPECT_THROW(a.SC()->AbreCupomVinculado("12A", "01", "", 1), EVornECFCMDInvalido);
  EXPECT_THROW(a.SC()->PulaLinhas(100), EVornECFCMDInvalido);
  EXPECT_EQ(a.impressora.Quadros.size(), quadros);
}

TEST(SchalterCupom, TextosLimposDeBytesDeControle) {
  AmbienteSchalter a;
  a.ecf.SetOperador("OP\r1");
  const size_t m = a.Marca();
  a.ecf.AbreCupom();
  // Control bytes are replaced by a blank one for one, so "1\x1B" becomes "1 " and "A\rB" becomes
  // "A B"; the operator "OP\r1" is cleaned the same way.
  a.ecf.VendeItem("1\x1B", "A\rB", "01", 1, 1);
  a.ecf.AbreGaveta();
  const auto vistos = a.ComandosDesde(m);
  ASSERT_EQ(vistos.size(), 3u);
  EXPECT_EQ(vistos[1], ItemNovo("1 ", "A B", "0000001", "", "2000000100", "01"));
  a.impressora.Letra = 'R';
  const size_t n = a.Marca();
  a.SC()->LeituraX();
  EXPECT_THAT(a.ComandosDesde(n), ElementsAre("\x14" "OP 1    ", Pula));
}

TEST(SchalterCupom, ConsumidorNaGeracaoNova) {
  struct Caso {
    std::string doc, campo;
    bool enviado;
  } casos[] = {{"12345678901", Brancos(18) + "12345678901", true},
               {"12345678000190", "12345678000190    " + Brancos(11), true}};
  for (const Caso& c : casos) {
    AmbienteSchalter a;
    a.SC()->Consumidor()->AtribuiConsumidor(c.doc, "", "");
    const size_t m = a.Marca();
    a.ecf.AbreCupom();
    const auto vistos = a.ComandosDesde(m);
    ASSERT_EQ(vistos.size(), 2u);
    EXPECT_EQ(vistos[1], std::string("\x05") + "  " + c.campo);
    EXPECT_EQ(a.SC()->Consumidor()->Enviado, c.enviado);
  }
}

TEST(SchalterCupom, ConsumidorRecusadoEsperaAImpressoraComLimite) {
  {
    AmbienteSchalter a;
    a.SC()->Consumidor()->AtribuiConsumidor("12345678901", "", "");
    // The printer answers 89 to the consumer frame. AbreCupom must wait for the printer to answer
    // again and then open the receipt, and the timeout of 3 set by the fixture must come back
    // unchanged.
    a.impressora.Erros[0x05] = 89;
    a.ecf.AbreCupom();  // the printer answers again: the receipt goes on
    EXPECT_EQ(a.ecf.Estado(), estVenda);
    EXPECT_EQ(a.ecf.TimeOut(), 3);
  }
  AmbienteSchalter a;
  a.SC()->Consumidor()->AtribuiConsumidor("12345678901", "", "");
  a.impressora.Erros[0x05] = 89;
  // A printer that keeps answering "unknown state" would hold the call.
  a.impressora.RespostasFixas[0xDF] = sim::SimSchalter::Dados(std::string("\xDF\x02") + " c" + std::string(1, '\0'));
  const int64_t antes = a.bancada.Relogio().AgoraMs();
  FalhaCom<EVornECFSemResposta>([&] { a.ecf.AbreCupom(); },
                                "Impressora Schalter não voltou a responder após a identificação do consumidor");
  const int64_t gasto = a.bancada.Relogio().AgoraMs() - antes;
  EXPECT_LT(gasto, 8000);
  EXPECT_EQ(a.ecf.TimeOut(), 3);
}

TEST(SchalterCupom, SubtotalComDescontoOuAcrescimo) {
  struct Caso {
    double valor;
    std::vector<std::string> comandos;
  } casos[] = {
      {0, {"\xD1 "}},
      {-1.5, {"\xD1 ", B({0xD9, 0x00, 0x00}) + Pad("Desconto:", 25) + "0000000150"}},
      {2, {"\xD1 ", B({0xD9, 0x01, 0x00}) + Pad("Acrescimo:", 25) + "0000000200"}},
  };
  for (const Caso& c : casos) {
    AmbienteSchalter a;
    a.ecf.AbreCupom();
    a.ecf.VendeItem("1", "X", "01", 1, 10);
    const size_t m = a.Marca();
    a.ecf.SubtotalizaCupom(c.valor);
    EXPECT_EQ(a.ComandosDesde(m), c.comandos);
    EXPECT_TRUE(a.SC()->EmPagamento());
  }
}

TEST(SchalterCupom, FechaComObservacaoVaziaImprimeUmaLinhaEmBranco) {
  AmbienteSchalter a;
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "X", "01", 1, 10);
  a.ecf.SubtotalizaCupom();
  a.ecf.EfetuaPagamento("00", 10);
  const size_t m = a.Marca();
  a.ecf.FechaCupom("");
  // An empty observation still sends one text line of 48 blanks before the close, and the close
  // resets the accumulated paid total.
  EXPECT_THAT(a.ComandosDesde(m), ElementsAre("n" + Brancos(48), Fecha, Pula));
  EXPECT_FALSE(a.SC()->EmPagamento());
  EXPECT_DOUBLE_EQ(a.SC()->TotalPagoAcumulado(), 0);
}

TEST(SchalterCupom, CancelaEmPagamentoPagaORestoAntes) {
  AmbienteSchalter a;
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "X", "01", 1, 25);
  a.ecf.SubtotalizaCupom();
  a.ecf.EfetuaPagamento("01", 10);
  const size_t m = a.Marca();
  a.ecf.CancelaCupom();
  // The driver first pays the 15.00 still owed, using code "00", then prints the notice, closes,
  // and only then sends the cancel. This is why the printer ends with 2500 cents paid, the full
  // item value.
  EXPECT_THAT(a.ComandosDesde(m),
              ElementsAre(B({0xD5, 0x00, 0x01, 0x00}) + Brancos(10) + "00" + "0000001500",
                          "n" + Pad("CUPOM SERA CANCELADO", 48), Fecha, "\xC7" + std::string("  ") + Op8, Pula));
  EXPECT_EQ(a.impressora.PagoCent, 2500);
  EXPECT_EQ(a.ecf.Estado(), estLivre);
}

TEST(SchalterCupom, CancelaEmVendaECancelaItem) {
  AmbienteSchalter a;
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "X", "01", 1, 25);
  a.ecf.VendeItem("2", "Y", "01", 1, 5);
  size_t m = a.Marca();
  a.ecf.CancelaItemVendido(2);
  // The item number is sent as four digits followed by 30 blanks, and cancelling item 2 takes its
  // 500 cents out of the subtotal.
  EXPECT_THAT(a.ComandosDesde(m), ElementsAre("\xD4" "0002" + Brancos(30)));
  EXPECT_EQ(a.impressora.SubtotalCent, 2500);
  m = a.Marca();
  a.ecf.CancelaCupom();
  // With no payment made, the cancel is a single frame that includes four extra blanks after the
  // operator field, unlike the one sent once payment has started.
  EXPECT_THAT(a.ComandosDesde(m), ElementsAre("\x07" + std::string("  ") + Op8 + Brancos(4), Pula));
  EXPECT_EQ(a.ecf.Estado(), estLivre);
}

TEST(SchalterNaoFiscal, ComprovanteComConsumidor) {
  AmbienteSchalter a;
  a.ecf.FormasPagamento();
  a.ecf.ComprovantesNaoFiscais();
  const size_t m = a.Marca();
  a.ecf.AbreNaoFiscal("12345678901");
  EXPECT_EQ(a.ecf.Estado(), estNaoFiscal);
  a.ecf.RegistraItemNaoFiscal("00", 50, "SANGRIA\r\n");
  a.SC()->SubtotalizaNaoFiscal();
  a.ecf.EfetuaPagamentoNaoFiscal("00", 50);
  a.ecf.FechaNaoFiscal();
  std::vector<std::string> vistos = a.ComandosDesde(m);
  // Readings of the printer's state are dropped, because their number depends on the driver's
  // waits and not on the document.
  vistos.erase(std::remove(vistos.begin(), vistos.end(), E0), vistos.end());
  EXPECT_THAT(vistos, ElementsAre(B({0x01, 0x92}), "\xDD ", std::string("\x05") + "  " + Brancos(18) + "12345678901",
                                  "\xD6" + Pad("SANGRIA  ", 78) + "000005000" + "00",
                                  B({0xD5, 0x00, 0x00, 0x00}) + Brancos(10) + "00" + "0000005000", "n" + Brancos(48),
                                  Fecha, Pula));
  EXPECT_EQ(a.ecf.Estado(), estLivre);
}

// A non-fiscal receipt cancelled while open is cancelled as the open
// document: the cancel of the last receipt would reach the sale before it.
TEST(SchalterNaoFiscal, ItemRecusadoCancelaOComprovanteENaoOCupomAnterior) {
  AmbienteSchalter a;
  a.ecf.FormasPagamento();
  a.ecf.ComprovantesNaoFiscais();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "X", "01", 1, 25);
  a.ecf.SubtotalizaCupom();
  a.ecf.EfetuaPagamento("01", 25);
  a.ecf.FechaCupom("");
  const int64_t cancelado = a.impressora.CanceladoCent;
  // The printer refuses the non-fiscal item with 136. The expected cancel is the open-document
  // frame, never the cancel of the last receipt, and the sale's cancelled total must stay as it
  // was.
  a.impressora.Erros[0xD6] = 136;
  const size_t m = a.Marca();
  EXPECT_THROW(a.ecf.EmiteComprovanteNaoFiscal("00", 50, "00", ""), EVornECFSemResposta);
  const std::vector<std::string> vistos = a.ComandosDesde(m);
  EXPECT_NE(std::find(vistos.begin(), vistos.end(), "\x07" + std::string("  ") + Op8 + Brancos(4)), vistos.end());
  EXPECT_EQ(std::find(vistos.begin(), vistos.end(), "\xC7" + std::string("  ") + Op8), vistos.end());
  EXPECT_EQ(a.impressora.CanceladoCent, cancelado);
  EXPECT_EQ(a.ecf.Estado(), estLivre);
}

// Paid, the receipt is closed before the cancel; the printer refuses to
// cancel a closed non-fiscal receipt, which leaves the printer free.
TEST(SchalterNaoFiscal, CancelaDepoisDoPagamentoDeixaOEstadoLivre) {
  AmbienteSchalter a;
  a.ecf.FormasPagamento();
  a.ecf.ComprovantesNaoFiscais();
  a.ecf.AbreNaoFiscal();
  a.ecf.RegistraItemNaoFiscal("00", 50);
  a.SC()->SubtotalizaNaoFiscal();
  a.ecf.EfetuaPagamentoNaoFiscal("00", 50);
  EXPECT_EQ(a.ecf.Estado(), estPagamento);
  // The cancel throws, yet the driver's payment flag and state are left clear, so the next
  // document can start.
  EXPECT_THROW(a.ecf.CancelaNaoFiscal(), EVornECFSemResposta);
  EXPECT_FALSE(a.SC()->EmPagamento());
  EXPECT_EQ(a.ecf.Estado(), estLivre);
}

TEST(SchalterRelatorios, GerencialComLinhasLimpas) {
  AmbienteSchalter a;
  const size_t m = a.Marca();
  a.ecf.AbreRelatorioGerencial();
  EXPECT_EQ(a.ecf.Estado(), estRelatorio);
  a.ecf.LinhaRelatorioGerencial("LINHA 1\r\nA\rB");
  a.ecf.FechaRelatorio();
  // Each piece of the line between CR/LF pairs becomes a text line of its own, and a lone CR is
  // turned into a blank.
  EXPECT_THAT(a.ComandosDesde(m), ElementsAre("\x10" + Op8, "n" + Pad("LINHA 1", 48), "n" + Pad("A B", 48), Fecha, Pula));
  EXPECT_EQ(a.ecf.Estado(), estLivre);
  // Nothing open: the close sends nothing but the status read.
  const size_t n = a.Marca();
  a.ecf.FechaRelatorio();
  // A second close with nothing open sends no command beyond the filtered reads.
  EXPECT_TRUE(a.ComandosDesde(n).empty());
}

TEST(SchalterRelatorios, VinculadoDoPagamentoEmCartao) {
  AmbienteSchalter a;
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "X", "01", 1, 50);
  a.ecf.SubtotalizaCupom();
  a.ecf.EfetuaPagamento("01", 50);
  a.ecf.FechaCupom();
  a.ecf.ComprovantesNaoFiscais();
  const size_t m = a.Marca();
  a.ecf.AbreCupomVinculado("121", "01", "", 50);
  a.ecf.LinhaCupomVinculado("VIA DO CLIENTE");
  a.ecf.FechaRelatorio();
  // The linked receipt frame carries the receipt number as six digits, the payment code, and 50.00
  // as nine digits in cents.
  EXPECT_THAT(a.ComandosDesde(m), ElementsAre(B({0x01, 0x92}), "\xDE" "000121" "01" "000005000",
                                              "n" + Pad("VIA DO CLIENTE", 48), Fecha, Pula));
}

TEST(SchalterRelatorios, VinculadoRecusadoPelasTabelas) {
  AmbienteSchalter a;
  // The comma expression reads both tables before the frame count is taken, so any frame sent
  // after it can only come from the refused calls.
  const size_t quadros = (a.ecf.FormasPagamento(), a.ecf.ComprovantesNaoFiscais(), a.impressora.Quadros.size());
  FalhaCom<Exception>([&] { a.SC()->AbreCupomVinculado("1", "09", "", 1); },
                      "Forma de Pagamento: 09 não foi cadastrada.");
  FalhaCom<Exception>([&] { a.SC()->AbreCupomVinculado("1", "01", "05", 1); },
                      "Comprovante NÃO Fiscal: 05 não cadastrado.");
  FalhaCom<Exception>([&] { a.SC()->AbreCupomVinculado("1", "00", "", 1); },
                      "Não existe nenhum Comprovante NÃO Fiscal  associado a Forma de Pagamento: 00");
  FalhaCom<Exception>([&] { a.SC()->AbreCupomVinculado("1", "01", "00", 1); },
                      "O Comprovante não Fiscal: SANGRIA não permite Cupom NÃO Fiscal Vinculado");
  EXPECT_EQ(a.impressora.Quadros.size(), quadros);
}

TEST(SchalterRelatorios, ReducaoZCancelaVinculadosPendentes) {
  AmbienteSchalter a;
  a.impressora.Pendentes[3] = {true, "01", 0, 2500, 55};
  a.ecf.FormasPagamento();
  a.ecf.ComprovantesNaoFiscais();
  const size_t m = a.Marca();
  a.ecf.ReducaoZ();
  const auto vistos = a.ComandosDesde(m);
  ASSERT_GE(vistos.size(), 3u);
  // The Z and the line skip come first; the search over pending linked receipts follows, starting
  // from the "\xE7" "00" frame.
  EXPECT_EQ(vistos[0], "\x13" + Op8);
  EXPECT_EQ(vistos[1], Pula);
  EXPECT_EQ(vistos[2], "\xE7" "00");
  auto tem = [&](const std::string& c) { return std::find(vistos.begin(), vistos.end(), c) != vistos.end(); };
  EXPECT_TRUE(tem("\xDE" "000055" "01" "000002500"));
  EXPECT_TRUE(tem("n" + Pad("** CANCELANDO VINCULO PENDENTE **", 48)));
  EXPECT_TRUE(tem("\xC7" + std::string("  ") + Op8));
  EXPECT_TRUE(tem("\xE7" "29"));
  EXPECT_EQ(a.impressora.CRZ, 15);
  EXPECT_FALSE(a.impressora.Pendentes[3].Pendente);
}

TEST(SchalterRelatorios, GeracaoAntigaNaoProcuraPendentes) {
  AmbienteSchalter a(true, "2.04");
  const size_t m = a.Marca();
  a.ecf.ReducaoZ();
  // The 2.04 generation gets only the Z and the skip, with no pending search.
  EXPECT_THAT(a.ComandosDesde(m), ElementsAre("\x13" + Op8, Pula));
}

TEST(SchalterOutros, GavetaRelogioEAvanco) {
  AmbienteSchalter a;
  size_t m = a.Marca();
  a.ecf.AbreGaveta();
  a.SC()->PulaLinhas(3);
  EXPECT_THAT(a.ComandosDesde(m), ElementsAre(std::string("\xFA") + "  ", "\xEC" "103"));
  // A '.' time separator must not leak into the clock frame, which is built from digits only:
  // seconds, minutes and hours, a blank, then day, month and year.
  FormatSettings().TimeSeparator = '.';
  m = a.Marca();
  const TDateTime agora = Now();
  a.ecf.MudaHorarioVerao();
  FormatSettings().TimeSeparator = ':';
  EXPECT_THAT(a.ComandosDesde(m),
              ElementsAre("\x16" + FormatDateTime("ssnnhh", agora) + " " + FormatDateTime("ddmmyy", agora)));
}

}  // namespace
