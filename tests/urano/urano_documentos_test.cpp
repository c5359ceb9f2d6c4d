// Urano documents against the simulated printer through the component: the
// commands each operation sends (golden texts), whole receipts, the one-call
// non-fiscal receipt, reports in blocks, readings and the field checks.
#include <gtest/gtest.h>

#include "sim/Familias.h"
#include "urano/UranoTeste.h"

using namespace vorn;
using namespace vorn::teste;

namespace {

// Builds the expected sale frame: "01", the code widened to 13 and the description to 66 by
// CompletaDireita, the quantity and price texts exactly as given, the rate, the unit widened to 2,
// the mode character, then the "XXXXX" tail.
std::string Item(const std::string& cod, const std::string& desc, const std::string& qtd, const std::string& preco,
                 const std::string& aliq, const std::string& uni, char modo) {
  return "01" + CompletaDireita(cod, 13) + CompletaDireita(desc, 66) + qtd + preco + aliq + CompletaDireita(uni, 2) +
         modo + "XXXXX";
}

// A whole quantity goes as seven digits ("0000002") with mode '0'. The quantity 1.5 goes as
// "001,500", using the comma that AmbienteUrano sets as DecimalSeparator, with mode '2'. The price
// 2.345 keeps its third decimal as "000002345", while 5.00 becomes "000000500".
TEST(UranoItem, QuantidadeInteiraEFracionada) {
  AmbienteUrano a;
  a.ecf.AbreCupom();
  // Cleared after the opening, so that the two frames counted are only the items.
  a.Limpa();
  a.ecf.VendeItem("1", "ARROZ", "00", 2, 5.00);
  a.ecf.VendeItem("2", "FEIJAO", "01", 1.5, 2.345, 0, "KG");
  ASSERT_EQ(a.Cmds().size(), 2u);
  EXPECT_EQ(a.Cmds()[0], Item("1", "ARROZ", "0000002", "000000500", "00", "", '0'));
  EXPECT_EQ(a.Cmds()[1], Item("2", "FEIJAO", "001,500", "000002345", "01", "KG", '2'));
}

// Each discount goes as its own "030" frame right after its item, so two sales give four frames.
// The subtotal is 2 × 5.00 − 10% = 9.00, plus 8.49 − 0.50 = 7.99, which makes 16.99.
TEST(UranoItem, Descontos) {
  AmbienteUrano a;
  a.ecf.AbreCupom();
  a.Limpa();
  a.ecf.VendeItem("1", "ARROZ", "00", 2, 5.00, 10, "", "%", "D");
  a.ecf.VendeItem("2", "CAFE", "00", 1, 8.49, 0.50, "", "$", "D");
  ASSERT_EQ(a.Cmds().size(), 4u);
  // The percentage discount ends in "00000000100" and the amount discount in "000000050": the two
  // fields differ in width.
  EXPECT_EQ(a.Cmds()[1], "030" + CompletaDireita("Desconto Aplicado", 26) + "00000000100" "XXXXX");
  EXPECT_EQ(a.Cmds()[3], "030" + CompletaDireita("Desconto Aplicado", 26) + "000000050" "XXXXX");
  EXPECT_DOUBLE_EQ(a.ecf.Subtotal(), 16.99);
}

// Each call has one bad field: quantity, rate, price, an increase instead of a discount, an
// oversized discount, the item number, the payment code or the line count. RecusadoSemEnviar
// expects EVornECFCMDInvalido with no frame on the line.
TEST(UranoItem, CamposRecusadosAntesDeEnviar) {
  AmbienteUrano a;
  a.ecf.AbreCupom();
  RecusadoSemEnviar(a, [&] { a.ecf.VendeItem("1", "X", "00", 10000, 1.0); });
  RecusadoSemEnviar(a, [&] { a.ecf.VendeItem("1", "X", "00", 1000.5, 1.0); });  // "iii,ddd" holds less
  RecusadoSemEnviar(a, [&] { a.ecf.VendeItem("1", "X", "T1", 1, 1.0); });
  RecusadoSemEnviar(a, [&] { a.ecf.VendeItem("1", "X", "001", 1, 1.0); });
  RecusadoSemEnviar(a, [&] { a.ecf.VendeItem("1", "X", "00", 1, 1e8); });
  RecusadoSemEnviar(a, [&] { a.ecf.VendeItem("1", "X", "00", 1, 1.0, 1, "", "%", "A"); });
  RecusadoSemEnviar(a, [&] { a.ecf.VendeItem("1", "X", "00", 1, 1.0, 1e10, "", "$", "D"); });
  RecusadoSemEnviar(a, [&] { a.ecf.CancelaItemVendido(1000); });
  RecusadoSemEnviar(a, [&] { a.ecf.ECF()->EfetuaPagamento("1A", 1.0); });
  RecusadoSemEnviar(a, [&] { a.ecf.PulaLinhas(100); });
  // FalhaCom converts both texts from Windows-1252 before comparing, so the escapes in these
  // literals must be Windows-1252 bytes.
  FalhaCom<EVornECFCMDInvalido>([&] { a.ecf.VendeItem("1", "X", "00", 1, 1.0, 1, "", "%", "A"); },
                                "ECF Urano n\xE3o permite Acr\xE9scimo por Item");
  FalhaCom<EVornECFCMDInvalido>([&] { a.ecf.VendeItem("1", "X", "00", 10000, 1.0); },
                                "Quantidade deve ser inferior a 9999.");
}

// A whole receipt with the log on. The consumer goes as "34" after the payments and before the
// "170" footer. The −1.00 subtotal becomes a "100" frame holding the absolute value in cents. The
// linked card payment ends its "0401" frame with '1'.
TEST(UranoCupom, CupomInteiroComLog) {
  AmbienteUrano a(true, true);
  a.ecf.SetOperador("CAIXA1");
  a.ecf.AtribuiConsumidor("12345678909", "JOSE", "");
  a.ecf.AbreCupom();
  a.ecf.VendeItem("7891", "ARROZ", "00", 2, 5.25);
  a.ecf.VendeItem("7892", "FEIJAO", "01", 1, 7.90);
  a.ecf.CancelaItemVendido(1);
  a.ecf.SubtotalizaCupom(-1.00);
  a.ecf.EfetuaPagamento("01", 10.00, "CARTAO", true);
  a.ecf.EfetuaPagamento("00", 10.00);
  a.ecf.ECF()->FechaCupom("Volte sempre");
  EXPECT_TRUE(a.ecf.Consumidor()->Enviado);
  const std::vector<std::string> esperado = {
      "00XXXXX",
      Item("7891", "ARROZ", "0000002", "000000525", "00", "", '0'),
      Item("7892", "FEIJAO", "0000001", "000000790", "01", "", '0'),
      "02" + CompletaDireita("Item Cancelado", 22) + "001XXXXX",
      "100" + std::string(10, ' ') + "0000000100XXXXX",
      "0401" + CompletaDireita("CARTAO", 17) + "00000001000" "1XXXXX",
      "0400" + std::string(17, ' ') + "00000001000" "0XXXXX",
      "34" + CompletaDireita("IDENTIFICACAO DO CONSUMIDOR", 42) + "0" + CompletaDireita("12345678909", 18) +
          std::string(84, ' ') + "XXXXX",
      "170" + CompletaDireita("Volte sempre", 192) + "XXXXX",
      "050CAIXA1  XXXXX",
  };
  // Compared through Legivel, so a failure prints every frame decoded by sim::TraduzLog, one per
  // line.
  EXPECT_EQ(Legivel(a.Documentos()), Legivel(esperado));
  EXPECT_EQ(a.ecf.Estado(), estLivre);

  // The text after each "TX -> " mark in the log must match, in order, every frame the printer
  // received as TraduzLog renders it. The log thus records each sent frame once.
  std::vector<std::string> tx;
  for (const std::string& l : a.LinhasLog())
    if (l.find("TX -> ") != std::string::npos) tx.push_back(l.substr(l.find("TX -> ") + 6));
  std::vector<std::string> quadros;
  for (const std::string& q : a.impressora.Quadros) quadros.push_back(sim::TraduzLog(q));
  EXPECT_EQ(tx, quadros);
}

// A zero adjustment sends nothing. A positive one is a "090" frame, where the negative one in
// CupomInteiroComLog was "100". Both carry the value in cents, for example 2.50 as "0000000250".
TEST(UranoCupom, AcrescimoEZeroNoSubtotal) {
  AmbienteUrano a;
  a.ecf.AbreCupom();
  a.Limpa();
  a.ecf.SubtotalizaCupom(0);
  EXPECT_TRUE(a.Cmds().empty());
  a.ecf.SubtotalizaCupom(2.50);
  EXPECT_EQ(a.Cmds()[0], "090" + std::string(10, ' ') + "0000000250XXXXX");
}

TEST(UranoCupom, CabecalhoJaImpressoNaoEErro) {
  AmbienteUrano a;
  // The status goes to the opening itself, not to the reading before it.
  char status = '\x49';
  // The lambda holds `status` by reference, so the change made before the second opening takes
  // effect. Only the frame starting with ESC, 'f', "00" gets the status; the state read before it
  // does not.
  a.bancada.Linha("COM1")->AntesDeEnviar = [&](const std::string& bytes) {
    if (bytes.compare(0, 4, "\x1B" "f00") == 0) a.impressora.ErroProximo = status;
  };
  EXPECT_NO_THROW(a.ecf.AbreCupom());
  status = '\x32';
  EXPECT_THROW(a.ecf.AbreCupom(), EVornECFSemResposta);
}

// On a free printer CancelaCupom sends "081" with the operator. With a sale open it sends "07"
// instead and leaves the printer free.
TEST(UranoCupom, CancelamentoPorEstado) {
  AmbienteUrano a;
  a.ecf.SetOperador("OP");
  a.ecf.CancelaCupom();
  EXPECT_EQ(a.Documentos(), std::vector<std::string>{"081OP      XXXXX"});
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "00", 1, 1.00);
  a.Limpa();
  a.ecf.CancelaCupom();
  EXPECT_EQ(a.Documentos(), std::vector<std::string>{"07OP      XXXXX"});
  EXPECT_EQ(a.ecf.Estado(), estLivre);
}

// One call gives the "41" item for type 01 with 50.00 as "000005000", a "0400" payment and the
// "050" close. The log must name EfetuaPagamentoNaoFiscal, showing the payment goes through the
// component's non-fiscal operations.
TEST(UranoNaoFiscal, EmUmaChamadaPelasOperacoesNaoFiscais) {
  AmbienteUrano a(true, true);
  a.ecf.SetOperador("OP");
  a.ecf.EmiteComprovanteNaoFiscal("01", 50.00, "00", "");
  const std::vector<std::string> esperado = {
      "4101" + std::string(20, ' ') + "000005000XXXXX",
      "0400" + std::string(17, ' ') + "00000005000" "0XXXXX",
      "050OP      XXXXX",
  };
  EXPECT_EQ(Legivel(a.Documentos()), Legivel(esperado));
  bool pagamentoNaoFiscal = false;
  for (const std::string& l : a.LinhasLog())
    if (l.find("EfetuaPagamentoNaoFiscal") != std::string::npos) pagamentoNaoFiscal = true;
  EXPECT_TRUE(pagamentoNaoFiscal);
}

TEST(UranoNaoFiscal, FalhaNoPagamentoCancela) {
  AmbienteUrano a;
  a.ecf.SetOperador("OP");
  a.impressora.ErroProximo = 0;
  // The forms are read while form 01 still has a description. The driver then accepts "01", and
  // the refusal comes from the printer once Formas[1] is blanked.
  a.ecf.LerFormasPagamento();
  a.Limpa();
  // The item goes (it opens the receipt); the payment is refused by the
  // printer; the receipt, a sale to the printer, is then cancelled through
  // the component, and nothing is left open.
  a.impressora.Formas[1] = "";
  EXPECT_THROW(a.ecf.EmiteComprovanteNaoFiscal("01", 50.00, "01", ""), EVornECFSemResposta);
  const auto docs = a.Documentos();
  ASSERT_EQ(docs.size(), 3u);
  EXPECT_EQ(docs[0].substr(0, 4), "4101");
  EXPECT_EQ(docs[1].substr(0, 4), "0401");
  EXPECT_EQ(docs[2], "07OP      XXXXX");
  // Documento 0 shows nothing left open, and the printer's books count the cancel as one cancelled
  // non-fiscal receipt.
  EXPECT_EQ(a.impressora.Documento, 0);
  EXPECT_EQ(a.impressora.LivrosDaImpressora().NaoFiscaisCancelados, 1);
  EXPECT_EQ(a.ecf.Estado(), estLivre);
}

TEST(UranoRelatorios, DozeLinhasEmDoisBlocos) {
  AmbienteUrano a(true, true);
  a.ecf.SetOperador("OP");
  a.ecf.AbreRelatorioGerencial();
  EXPECT_TRUE(a.Cmds().empty());
  std::string texto;
  for (int i = 1; i <= 12; ++i) texto += "LINHA " + IntToStr(i) + "\n";
  a.ecf.LinhaRelatorioGerencial(texto);
  a.ecf.FechaRelatorio();
  const auto docs = a.Documentos();
  ASSERT_EQ(docs.size(), 3u);
  EXPECT_EQ(docs[0].size(), 2u + 480 + 5);
  EXPECT_EQ(docs[1], "06" + CompletaDireita("LINHA 11", 48) + CompletaDireita("LINHA 12", 48) +
                         std::string(384, '\0') + "XXXXX");
  EXPECT_EQ(docs[2], "12OP      XXXXX");
  EXPECT_EQ(a.ecf.Estado(), estLivre);
}

TEST(UranoRelatorios, Vinculado) {
  AmbienteUrano a;
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "00", 1, 10.00);
  a.ecf.EfetuaPagamento("01", 10.00, "", true);
  a.ecf.FechaCupom();
  a.Limpa();
  // The linked receipt opens with one "44" frame, and its line goes in an "06" block like the
  // report.
  a.ecf.AbreCupomVinculado(a.ecf.NumCupom(), "01", "", 10.00);
  a.ecf.LinhaCupomVinculado("VIA DO CLIENTE");
  a.ecf.FechaRelatorio();
  const auto docs = a.Documentos();
  ASSERT_EQ(docs.size(), 3u);
  EXPECT_EQ(docs[0], "4400000001XXXXX");
  EXPECT_EQ(docs[1].substr(0, 2 + 48), "06" + CompletaDireita("VIA DO CLIENTE", 48));
  // Form 09 was never programmed, so the call fails with the component's Exception and its
  // message.
  FalhaCom<Exception>([&] { a.ecf.ECF()->AbreCupomVinculado("1", "09", "", 1.0); },
                      "Forma de Pagamento: 09 n\xE3o foi cadastrada.");
}

// X and Z are "110" and "111". By dates, "160" carries both dates as six digits each. By
// reductions, "161" carries twelve spaces and each number in four digits, "0001" and "0030". Three
// blank lines become "20003".
TEST(UranoLeituras, XZMemoriaFiscalEAvanco) {
  AmbienteUrano a;
  a.ecf.LeituraX();
  a.ecf.ReducaoZ();
  a.ecf.LeituraMemoriaFiscal(EncodeDate(2026, 12, 1), EncodeDate(2026, 12, 14));
  a.ecf.LeituraMemoriaFiscal(1, 30);
  a.ecf.PulaLinhas(3);
  const std::vector<std::string> esperado = {
      "110XXXXX", "111XXXXX", "160011226141226" + std::string(8, ' ') + "XXXXX",
      "161" + std::string(12, ' ') + "00010030XXXXX", "20003XXXXX"};
  EXPECT_EQ(Legivel(a.Documentos()), Legivel(esperado));
}

// The serial reading ends only when the line goes quiet after data has come. The 300 ms pauses
// between 100-byte pieces must not end it, nor may the 800 ms wait before the first byte.
TEST(UranoLeituras, SerialTerminaNoSilencioAposDados) {
  AmbienteUrano a;
  // A long reading arrives in pieces with pauses shorter than the idle gap.
  a.impressora.TextoLeitura = std::string(2000, 'L') + "\r\nFIM\r\n";
  a.impressora.TamanhoPedaco = 100;
  a.impressora.PausaPedacoMs = 300;
  a.impressora.AtrasoMs = 800;  // nothing for a while: no end before the data
  // Starts non-empty, so that the size check shows the reading replaces the list instead of
  // appending to it.
  TLinhas linhas{"velha"};
  a.ecf.LeituraMemoriaFiscalSerial(EncodeDate(2026, 12, 1), EncodeDate(2026, 12, 14), linhas);
  ASSERT_EQ(linhas.size(), 2u);
  EXPECT_EQ(linhas[0], std::string(2000, 'L'));
  EXPECT_EQ(linhas[1], "FIM");
  EXPECT_EQ(a.Cmds().back(), "16011226141226" "00000000" "XXXXX");
  // The expected reply size goes back to 0 once the reading is over.
  EXPECT_EQ(a.U()->TamanhoRespostaEsperado(), 0);
  // By reduction numbers: nothing is sent.
  a.Limpa();
  a.ecf.LeituraMemoriaFiscalSerial(1, 2, linhas);
  EXPECT_TRUE(a.Cmds().empty());
}

// Each of these calls sends nothing to the printer, so every frame on the line, if any, is a read
// made by the driver.
TEST(UranoVazios, NadaEnviado) {
  AmbienteUrano a;
  a.ecf.AbreGaveta();
  a.ecf.MudaHorarioVerao();
  a.ecf.MudaHorarioVerao(true);
  a.ecf.MudaArredondamento(true);
  std::string d = "X";
  a.ecf.ECF()->ProgramaFormaPagamento(d, true, "");
  a.ecf.ECF()->ProgramaComprovanteNaoFiscal(d, "", "");
  a.ecf.ECF()->AbreNaoFiscal();
  EXPECT_TRUE(a.Documentos().empty());
}

// sim::ReciboCurto drives a short receipt through the component. A new receipt number and a free
// state show that it ran to the end.
TEST(UranoRegistro, ReciboCurtoDaFamilia) {
  AmbienteUrano a;
  const std::string antes = a.ecf.NumCupom();
  sim::ReciboCurto(a.ecf);
  EXPECT_NE(a.ecf.NumCupom(), antes);
  EXPECT_EQ(a.ecf.Estado(), estLivre);
}

}  // namespace
