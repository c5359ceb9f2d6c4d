// Mecaf documents against the simulated printer through the component: the
// commands each operation sends (golden texts), the whole receipts, the
// one-linked-voucher rule, the cancelling recovery and the field checks.
#include <gtest/gtest.h>

#include "mecaf/MecafTeste.h"
#include "sim/Familias.h"

using namespace vorn;
using namespace vorn::teste;

namespace {

const std::string Z15(15, '0');

// Quantity goes in thousandths (1 → 0001000, 2.5 → 0002500). A price with three decimals (1.005)
// goes as 1005 under mode letter H, while two-decimal prices go in cents (1.50 → 00000000150)
// under G. A percent discount of 10 becomes %1000, and a money discount of 0.25 becomes & followed
// by fifteen digits ending in 025.
TEST(MecafItem, ModosGeH) {
  AmbienteMecaf a;
  a.ecf.AbreCupom();
  // Drops the opening's commands, so Documentos holds only the three items.
  a.Limpa();
  a.ecf.VendeItem("123", "ARROZ", "T01", 1, 1.005);
  a.ecf.VendeItem("124", "FEIJAO", "T02", 1, 1.50, 10, "KG", "%", "D");
  a.ecf.VendeItem("125", "CAFE", "F00", 2.5, 3.00, 0.25, "UN", "$", "D");
  ASSERT_EQ(a.Documentos().size(), 3u);
  EXPECT_EQ(a.Documentos()[0], "11H0001000" "00000001005" "T01" "%0000" "  " "123          " "0" "ARROZ               ");
  EXPECT_EQ(a.Documentos()[1], "11G0001000" "00000000150" "T02" "%1000" "KG" "124          " "0" "FEIJAO              ");
  EXPECT_EQ(a.Documentos()[2],
            "11G0002500" "00000000300" "F00" "&000000000000025" "UN" "125          " "0" "CAFE                ");
}

// On the newer model, the first item's mode slot holds "-". With the long-description flag set,
// that slot is gone and a digit comes before the text. Fifty characters get 2 and are padded with
// 26 spaces; thirty get 1 and are padded with 8.
TEST(MecafItem, ModeloNovoEDescricaoGrande) {
  AmbienteMecaf a(ModeloMecaf::Novo);
  a.ecf.AbreCupom();
  a.Limpa();
  a.ecf.VendeItem("1", "ARROZ", "T01", 1, 1.50);
  const std::string cinquenta(50, 'D');
  a.ecf.SetDescricaoGrande(true);
  a.ecf.VendeItem("2", cinquenta, "T01", 1, 1.50);
  a.ecf.VendeItem("3", std::string(30, 'E'), "T01", 1, 1.50);
  ASSERT_EQ(a.Documentos().size(), 3u);
  EXPECT_EQ(a.Documentos()[0], "11-001000" "00000000150" "T01" "%0000" "  " "1            " "0" "ARROZ               ");
  EXPECT_EQ(a.Documentos()[1], "11001000" "00000000150" "T01" "%0000" "  " "2            " "2" + cinquenta +
                             std::string(26, ' '));
  EXPECT_EQ(a.Documentos()[2], "11001000" "00000000150" "T01" "%0000" "  " "3            " "1" + std::string(30, 'E') +
                             std::string(8, ' '));
}

// Without the long-description flag, only the first 20 characters go out, so the frame ends in "0"
// and twenty D; the trailing newline never reaches it.
TEST(MecafItem, DescricaoSemDescricaoGrandeCortadaEm20) {
  AmbienteMecaf a;
  a.ecf.AbreCupom();
  a.Limpa();
  a.ecf.VendeItem("1", std::string(50, 'D') + "\n", "T01", 1, 1.50);
  EXPECT_EQ(a.Documentos()[0].substr(a.Documentos()[0].size() - 21), "0" + std::string(20, 'D'));
}

// Each case carries one field the frame cannot hold: a quantity of 10000, 1000 on the newer model,
// or 0.0001; a two-character rate; a price of 1e12; a 100 % discount; an item surcharge; item
// 1000; or payment code "100".
TEST(MecafItem, CamposQueNaoCabemSaoRecusadosAntesDeEnviar) {
  AmbienteMecaf a(ModeloMecaf::Novo);
  a.ecf.AbreCupom();
  RecusadoSemEnviar(a, [&] { a.ecf.VendeItem("1", "X", "T01", 10000, 1.0); });
  RecusadoSemEnviar(a, [&] { a.ecf.VendeItem("1", "X", "T01", 1000, 1.0); });  // 6 digits of thousandths
  RecusadoSemEnviar(a, [&] { a.ecf.VendeItem("1", "X", "T01", 0.0001, 1.0); });
  RecusadoSemEnviar(a, [&] { a.ecf.VendeItem("1", "X", "T1", 1, 1.0); });
  RecusadoSemEnviar(a, [&] { a.ecf.VendeItem("1", "X", "T01", 1, 1e12); });
  RecusadoSemEnviar(a, [&] { a.ecf.VendeItem("1", "X", "T01", 1, 1.0, 100, "", "%", "D"); });
  RecusadoSemEnviar(a, [&] { a.ecf.VendeItem("1", "X", "T01", 1, 1.0, 1, "", "%", "A"); });
  RecusadoSemEnviar(a, [&] { a.ecf.CancelaItemVendido(1000); });
  RecusadoSemEnviar(a, [&] { a.ecf.ECF()->EfetuaPagamento("100", 1.0); });
  // Beyond being refused, the surcharge and the oversized quantity must raise EVornECFCMDInvalido
  // with these exact texts.
  FalhaCom<EVornECFCMDInvalido>([&] { a.ecf.VendeItem("1", "X", "T01", 1, 1.0, 1, "", "%", "A"); },
                                "ECF Mecaf n\xE3o permite Acr\xE9scimo por Item");
  FalhaCom<EVornECFCMDInvalido>([&] { a.ecf.VendeItem("1", "X", "T01", 10000, 1.0); },
                                "Quantidade deve ser inferior a 9999.");
}

// The cancel of item 1 goes as "12001", and the subtotal's 1.00 off goes as "06&" with 100 cents
// in fifteen digits. The two payments, 5.00 + 1.11, cover the 6.11. The card payment's text is
// padded to 40 after the digit 2, and the closing message is padded to 40 and ends in a newline.
TEST(MecafCupom, CupomInteiroComLog) {
  AmbienteMecaf a(ModeloMecaf::Antigo, true, true);
  a.ecf.AbreCupom();
  a.ecf.VendeItem("7891", "ARROZ", "T01", 2, 5.25);
  a.ecf.VendeItem("7892", "FEIJAO", "T02", 1, 7.90, 10, "UN", "%", "D");
  a.ecf.CancelaItemVendido(1);
  a.ecf.SubtotalizaCupom(-1.00);
  // 7.90 less 10 % less the subtotal's 1.00: the cancelled item is gone.
  EXPECT_DOUBLE_EQ(a.ecf.Subtotal(), 6.11);
  a.ecf.EfetuaPagamento("01", 5.00, "CARTAO 1234");
  a.ecf.EfetuaPagamento("00", 1.11);
  a.ecf.FechaCupom("Volte sempre");
  const std::vector<std::string> esperado = {
      "10",
      "11G0002000" "00000000525" "T01" "%0000" "  " "7891         " "0" "ARROZ               ",
      "11G0001000" "00000000790" "T02" "%1000" "UN" "7892         " "0" "FEIJAO              ",
      "12001",
      "06&000000000000100",
      "0701000000000000500" "2" "CARTAO 1234" + std::string(29, ' '),
      "0700000000000000111",
      "08S041Volte sempre" + std::string(28, ' ') + "\n",
  };
  EXPECT_EQ(Legivel(a.Documentos()), Legivel(esperado));
  // After the close the simulator has no document open; the booking steps elsewhere show 1 while a
  // receipt is open.
  EXPECT_EQ(a.impressora.Documento, 0);
  EXPECT_EQ(a.ecf.Estado(), estLivre);

  // The log holds every frame sent, in order, with the reply.
  std::vector<std::string> tx;
  // Each log line holding "TX -> " gives the six characters after its marker as the frame text.
  for (const std::string& l : a.LinhasLog())
    if (l.find("TX -> ") != std::string::npos) tx.push_back(l.substr(l.find("TX -> ") + 6));
  std::vector<std::string> quadros;
  // The simulator's raw frames go through TraduzLog to take the same text form the log writes, so
  // the two lists match frame for frame.
  for (const std::string& q : a.impressora.Quadros) quadros.push_back(sim::TraduzLog(q));
  EXPECT_EQ(tx, quadros);
}

// Paying 10.00 on a 7.00 receipt sends "07", then payment code 01, then 1000 cents in fifteen
// digits. A zero payment in cash (code 00) follows, and after it the receipt can close with
// nothing left open.
TEST(MecafCupom, TrocoSeguidoDePagamentoZeroEmDinheiro) {
  AmbienteMecaf a;
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "T01", 1, 7.00);
  a.Limpa();
  a.ecf.EfetuaPagamento("01", 10.00);
  const auto docs = a.Documentos();
  ASSERT_EQ(docs.size(), 2u);
  EXPECT_EQ(docs[0], "0701000000000001000");
  EXPECT_EQ(docs[1], "0700" + Z15);
  a.ecf.FechaCupom();
  EXPECT_EQ(a.impressora.Documento, 0);
}

// The fourth argument asks for a linked voucher. A second such payment in the same receipt raises
// this message, and Cmds stays empty, so nothing was sent. A plain payment and the close clear the
// pending flag, and a new receipt may take one voucher again, even after a subtotal.
TEST(MecafCupom, UmVinculadoPorCupom) {
  AmbienteMecaf a;
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "T01", 1, 10.00);
  a.ecf.EfetuaPagamento("01", 4.00, "", true);
  EXPECT_TRUE(a.M()->VinculadoPendente());
  a.Limpa();
  FalhaCom<Exception>([&] { a.ecf.EfetuaPagamento("02", 4.00, "", true); },
                      "J\xE1 existe Forma de Pagamento com \ncomprovante NAO fiscal vinculado pendente. \n"
                      "Impressora: Mecaf aceita apenas um \nComprovante n\xE3o Fiscal Viculado por Cupom.");
  EXPECT_TRUE(a.Cmds().empty());
  a.ecf.EfetuaPagamento("02", 6.00);
  a.ecf.FechaCupom();
  EXPECT_FALSE(a.M()->VinculadoPendente());
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "T01", 1, 10.00);
  a.ecf.SubtotalizaCupom();
  a.ecf.EfetuaPagamento("01", 10.00, "", true);
  EXPECT_TRUE(a.M()->VinculadoPendente());
}

// On the older model, fifty characters of observation go after the digit 4, padded to 80, while
// the one-character "y" goes with no digit. The newer model drops the observation from the frame
// entirely.
TEST(MecafCupom, ObservacaoDoPagamentoNoModeloAntigoENovo) {
  for (ModeloMecaf m : {ModeloMecaf::Antigo, ModeloMecaf::Novo}) {
    AmbienteMecaf a(m);
    a.ecf.AbreCupom();
    a.ecf.VendeItem("1", "ARROZ", "T01", 1, 100.00);
    a.Limpa();
    a.ecf.EfetuaPagamento("01", 1.00, std::string(50, 'x'));
    a.ecf.EfetuaPagamento("01", 1.00, "y");
    if (m == ModeloMecaf::Antigo) {
      EXPECT_EQ(a.Documentos()[0], "0701000000000000100" "4" + std::string(50, 'x') + std::string(30, ' '));
      EXPECT_EQ(a.Documentos()[1], "0701000000000000100" "y");
    } else {
      EXPECT_EQ(a.Documentos()[0], "0701000000000000100");
      EXPECT_EQ(a.Documentos()[1], "0701000000000000100");
    }
  }
}

// Ten closing lines are given, but only the first eight go out, each padded to 40 columns and
// ending in a newline.
TEST(MecafCupom, FechamentoComDezLinhasImprimeOito) {
  AmbienteMecaf a;
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "T01", 1, 1.00);
  a.ecf.EfetuaPagamento("00", 1.00);
  a.Limpa();
  std::string obs;
  for (int i = 1; i <= 10; ++i) obs += "L" + IntToStr(i) + "\n";
  a.ecf.ECF()->FechaCupom(obs);
  std::string texto;
  for (int i = 1; i <= 8; ++i) texto += CompletaDireita("L" + IntToStr(i), 40) + "\n";
  EXPECT_EQ(a.Cmds()[0], "08S328" + texto);
}

// On the older model, a consumer with only a document number rides in the opening frame, padded to
// 28, and is marked sent. With a name given, it is not marked sent. The newer model sends a bare
// "10" and never marks it.
TEST(MecafCupom, ConsumidorNoModeloAntigo) {
  AmbienteMecaf a;
  a.ecf.AtribuiConsumidor("12345678909", "", "");
  a.Limpa();
  a.ecf.AbreCupom();
  EXPECT_EQ(a.Documentos()[0], "10" + CompletaDireita("12345678909", 28));
  EXPECT_TRUE(a.ecf.Consumidor()->Enviado);

  AmbienteMecaf b;
  b.ecf.AtribuiConsumidor("12345678909", "JOSE", "");
  b.Limpa();
  b.ecf.AbreCupom();
  EXPECT_FALSE(b.ecf.Consumidor()->Enviado);

  AmbienteMecaf n(ModeloMecaf::Novo);
  n.ecf.AtribuiConsumidor("12345678909", "", "");
  n.Limpa();
  n.ecf.AbreCupom();
  EXPECT_EQ(n.Documentos()[0], "10");
  EXPECT_FALSE(n.ecf.Consumidor()->Enviado);
}

// Cancelling an open receipt with no item sends "14", then sells a one-cent item on N00 with this
// text, then sends "14" again. After that the printer holds nothing open.
TEST(MecafCupom, CancelamentoRecuperaDoCodigo51) {
  AmbienteMecaf a;
  a.ecf.AbreCupom();
  a.Limpa();
  a.ecf.CancelaCupom();
  const std::vector<std::string> esperado = {
      "14",
      "11G0001000" "00000000001" "N00" "%0000" "  " "00000        " "0" "CUPOM SERA CANCELADO",
      "14",
  };
  EXPECT_EQ(Legivel(a.Documentos()), Legivel(esperado));
  EXPECT_EQ(a.impressora.Documento, 0);
}

// With the next reply forced to code 32, and then to 53, only the first "14" goes out, and
// EVornECFSemResposta reaches the caller with no recovery item sold.
TEST(MecafCupom, CancelamentoNaoRecuperaDeOutroCodigoNemDeTextoCom51) {
  AmbienteMecaf a;
  a.impressora.ErroProximo = 32;
  EXPECT_THROW(a.ecf.CancelaCupom(), EVornECFSemResposta);
  EXPECT_EQ(a.Documentos().size(), 1u);
  // Code 53's text holds no "51", and code 5's text holds no code: only the
  // code decides.
  a.Limpa();
  a.impressora.ErroProximo = 53;
  EXPECT_THROW(a.ecf.CancelaCupom(), EVornECFSemResposta);
  EXPECT_EQ(a.Documentos().size(), 1u);
}

// The item frame holds code 17, then 5000 cents in fifteen digits, then & with fifteen zeros. The
// text goes as "260" padded to 40 columns. The frames open with "22" and close with "21".
TEST(MecafNaoFiscal, ComprovanteInteiro) {
  AmbienteMecaf a(ModeloMecaf::Antigo, true, true);
  a.ecf.AbreNaoFiscal();
  a.ecf.RegistraItemNaoFiscal("17", 50.00, "TROCO INICIAL");
  a.ecf.SubtotalizaNaoFiscal();
  a.ecf.FechaNaoFiscal();
  const std::vector<std::string> esperado = {
      "22",
      "2317000000000005000&" + Z15,
      "260" + CompletaDireita("TROCO INICIAL", 40),
      "21",
  };
  EXPECT_EQ(Legivel(a.Documentos()), Legivel(esperado));
  // A non-numeric code such as "1A" is refused before any frame goes.
  RecusadoSemEnviar(a, [&] { a.ecf.ECF()->RegistraItemNaoFiscal("1A", 1.0); });
}

// One call opens the voucher, books code 17, pays 25.00 in cash and closes it.
TEST(MecafNaoFiscal, EmUmaChamada) {
  AmbienteMecaf a;
  a.ecf.EmiteComprovanteNaoFiscal("17", 25.00, "00", "");
  const std::vector<std::string> esperado = {
      "22",
      "2317000000000002500&" + Z15,
      "0700000000000002500",
      "21",
  };
  EXPECT_EQ(Legivel(a.Documentos()), Legivel(esperado));
  EXPECT_EQ(a.impressora.Documento, 0);
}

TEST(MecafNaoFiscal, Cancelamento) {
  AmbienteMecaf a;
  a.ecf.AbreNaoFiscal();
  a.Limpa();
  a.ecf.CancelaNaoFiscal();
  // Cancelling an open non-fiscal voucher sends "25" and nothing more.
  EXPECT_EQ(a.Documentos(), std::vector<std::string>{"25"});
}

// A newline in the report text splits it into two "260" frames, each padded to 40. The report
// opens with "151" and closes with "21".
TEST(MecafRelatorios, GerencialEVinculado) {
  AmbienteMecaf a(ModeloMecaf::Antigo, true, true);
  a.ecf.AbreRelatorioGerencial();
  a.ecf.LinhaRelatorioGerencial("LINHA 1\nLINHA 2");
  a.ecf.FechaRelatorio();
  const std::vector<std::string> esperado = {
      "151",
      "260" + CompletaDireita("LINHA 1", 40),
      "260" + CompletaDireita("LINHA 2", 40),
      "21",
  };
  EXPECT_EQ(Legivel(a.Documentos()), Legivel(esperado));
  EXPECT_EQ(a.ecf.Estado(), estLivre);

  a.Limpa();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "T01", 1, 10.00);
  a.ecf.EfetuaPagamento("01", 10.00, "", true);
  a.ecf.FechaCupom();
  a.Limpa();
  // The linked voucher opens with "20" on the last receipt, whose payment asked for one.
  a.ecf.AbreCupomVinculado(a.ecf.NumCupom(), "01", "", 10.00);
  a.ecf.LinhaCupomVinculado("VIA DO CLIENTE");
  a.ecf.FechaRelatorio();
  const std::vector<std::string> vinculado = {"20", "260" + CompletaDireita("VIA DO CLIENTE", 40), "21"};
  EXPECT_EQ(Legivel(a.Documentos()), Legivel(vinculado));
  // Nothing open: nothing to close.
  a.Limpa();
  a.ecf.FechaRelatorio();
  EXPECT_TRUE(a.Documentos().empty());
}

TEST(MecafGavetaCheque, Comandos) {
  AmbienteMecaf a;
  // The workbench clock is read before and after, so the drawer call is seen to wait at least 300
  // ms.
  const int64_t antes = a.bancada.Relogio().AgoraMs();
  a.ecf.AbreGaveta();
  EXPECT_GE(a.bancada.Relogio().AgoraMs() - antes, 300);
  EXPECT_EQ(a.Cmds()[0], std::string("240\x14") + "P");
  a.Limpa();
  a.ecf.ImprimeCheque("001", 1234.56, "FULANO DE TAL", "SAO PAULO", EncodeDate(2026, 12, 14), "OBS");
  ASSERT_EQ(a.Cmds().size(), 2u);
  EXPECT_EQ(a.Cmds()[0], "011");
  // The cheque amount 1234.56 goes as 123456 cents in fifteen digits, the payee padded to 80 and
  // the city padded to 20.
  EXPECT_EQ(a.Cmds()[1], "02$KH\n$\n$$($$K" "000000000123456" + CompletaDireita("FULANO DE TAL", 80) +
                             CompletaDireita("SAO PAULO", 20) + "1141226OBS");
  a.Limpa();
  a.ecf.CancelaImpressaoCheque();
  EXPECT_EQ(a.Cmds()[0], "04");
  // A negative amount is refused before any frame goes.
  RecusadoSemEnviar(a, [&] { a.ecf.ImprimeCheque("001", -1, "X", "Y", EncodeDate(2026, 12, 14)); });
}

// FamiliaDoModelo gives the simulated family for this model. Its Recibo runs a whole sale through
// the component, so the COO must move and the component must end free.
TEST(MecafRegistro, ReciboDaFamilia) {
  AmbienteMecaf a;
  const sim::FamiliaSimulada* f = sim::FamiliaDoModelo(ecfMecaf);
  ASSERT_NE(f, nullptr);
  const std::string antes = a.ecf.NumCupom();
  f->Recibo(a.ecf);
  EXPECT_NE(a.ecf.NumCupom(), antes);
  EXPECT_EQ(a.ecf.Estado(), estLivre);
}

}  // namespace
