// The Urano simulator's books against what the driver reads and records: a
// day with an item discount, an item cancelled, a subtotal discount and two
// payments with change; the item as the printer booked it in both forms; an
// open non-fiscal receipt, a sale to the printer, cancelled and restored; and
// a close whose reply is lost.
#include <gtest/gtest.h>

#include "apoio/CupomDosLivros.h"
#include "UranoTeste.h"

using namespace vorn;
using namespace vorn::teste;

TEST(UranoLivros, DiaComDescontosCancelamentoEDoisPagamentos) {
  AmbienteUrano a;
  const sim::Livros antes = a.impressora.LivrosDaImpressora();
  const CupomDosLivros c = VendeCupomDosLivros(a.ecf, FormaCupomDosLivros::Mercado, "00", "00", "01");
  const sim::Livros l = a.impressora.LivrosDaImpressora();
  ConfereCupomNosLivros(antes, l, c, "Dinheiro", "Cartao");
  EXPECT_EQ(ValorDosLivros(l.Totalizadores, "02T1200"), ValorDosLivros(antes.Totalizadores, "02T1200"));
  ConfereLeiturasDoDia(a.ecf, l);
  a.ecf.ReducaoZ(0);
  ConfereDiaNovo(a.ecf, l, a.impressora.LivrosDaImpressora());
}

// The last receipt cancelled ("081") comes off the rates.
TEST(UranoLivros, UltimoCupomCanceladoSaiDasAliquotas) {
  AmbienteUrano a;
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "A", "00", 1, 8.0);
  a.ecf.EfetuaPagamento("00", 8.0);
  a.ecf.FechaCupom();
  a.ecf.CancelaCupom();
  const sim::Livros l = a.impressora.LivrosDaImpressora();
  EXPECT_EQ(l.Totalizadores.at("01T1800"), 0);
  EXPECT_EQ(l.Totalizadores.at("Can-T"), 800);
  EXPECT_EQ(l.CuponsCancelados, 1);
  // A second cancel has no receipt to reach.
  EXPECT_THROW(a.ecf.CancelaCupom(), EVornECFSemResposta);
}

// A whole quantity goes with the price in hundredths, another with the price
// in thousandths; the printer truncates the item total.
TEST(UranoLivros, ItemRegistradoComoAImpressoraLancou) {
  struct Caso {
    double qtd, preco;
    int64_t qtdEnviada;
    int casasQtd;
    int64_t precoEnviado;
    int casasPreco;
    int64_t total;
  };
  const std::vector<Caso> casos = {
      {2, 2.675, 2, 0, 268, 2, 536},         {3, 1.015, 3, 0, 102, 2, 306},
      {0.3, 4.35, 300, 3, 4350, 3, 130},     {1.2301, 99.99, 1230, 3, 99990, 3, 12298},
      {0.5, 0.25, 500, 3, 250, 3, 12},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::to_string(c.qtd) + " x " + std::to_string(c.preco));
    AmbienteUrano a;
    a.ecf.AbreCupom();
    a.ecf.VendeItem("1", "ITEM", "00", c.qtd, c.preco);
    const TVornECFItemEnviado& e = a.ecf.ECF()->ItemEnviado();
    ASSERT_TRUE(e.Valido);
    EXPECT_EQ(e.Qtd, c.qtdEnviada);
    EXPECT_EQ(e.CasasQtd, c.casasQtd);
    EXPECT_EQ(e.Preco, c.precoEnviado);
    EXPECT_EQ(e.CasasPreco, c.casasPreco);
    EXPECT_EQ(e.TotalCent, c.total);
    ASSERT_FALSE(a.impressora.ItensVendidos.empty());
    EXPECT_EQ(a.impressora.ItensVendidos.back().TotalCent, c.total);
    EXPECT_EQ(a.impressora.SubtotalCent, c.total);
  }
}

// The non-fiscal receipt opens with its item and goes through the sale's
// payment and close: the printer shows it as a sale, so it is cancelled and
// the free state restored.
TEST(UranoLivros, NaoFiscalAbertoECancelado) {
  AmbienteUrano a;
  a.ecf.SetOperador("OP");
  a.ecf.RegistraItemNaoFiscal("00", 5.0);
  EXPECT_EQ(a.ecf.Estado(), estVenda);
  a.ecf.CancelaNaoFiscal();
  EXPECT_EQ(a.impressora.Documento, 0);
  EXPECT_EQ(a.impressora.LivrosDaImpressora().NaoFiscaisCancelados, 1);

  a.ecf.RegistraItemNaoFiscal("00", 5.0);
  a.ecf.EfetuaPagamento("00", 5.0);
  EXPECT_EQ(a.ecf.Estado(), estPagamento);
  a.ecf.ECF()->RestauraEstadoLivre();
  EXPECT_EQ(a.impressora.Documento, 0);
  EXPECT_EQ(a.ecf.Estado(), estLivre);
}

// The close's reply is lost after the printer closed the receipt: the printer
// is free with the receipt's COO, the receipt stands, and the close, settled
// by that reading, returns normally.
TEST(UranoLivros, SituacaoDepoisDoFechamentoSemResposta) {
  AmbienteUrano a;
  a.ecf.SetOperador("OP");
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "A", "00", 1, 3.0);
  a.ecf.EfetuaPagamento("00", 3.0);
  a.impressora.CorrompeProximoCheck = true;  // the reply never completes
  EXPECT_NO_THROW(a.ecf.FechaCupom());
  const TVornECFSituacao s = a.ecf.ECF()->SituacaoDocumento();
  EXPECT_EQ(s.Estado, estLivre);
  EXPECT_EQ(s.COO, "000501");
  EXPECT_EQ(a.impressora.LivrosDaImpressora().CuponsCancelados, 0);
}

// A damaged answer to the state query names no state: the cancel sends
// nothing and says the state is unknown, instead of returning as if the
// receipt were cancelled.
TEST(UranoLivros, CancelamentoComEstadoIlegivelNaoVoltaComoFeito) {
  AmbienteUrano a;
  a.ecf.SetOperador("OP");
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "A", "00", 1, 3.0);
  a.Limpa();
  a.impressora.RespostaEstado = "A";  // no state letter
  EXPECT_THROW(a.ecf.CancelaCupom(), EVornECFSemResposta);
  EXPECT_TRUE(a.Documentos().empty());
  a.impressora.RespostaEstado.clear();
  EXPECT_EQ(a.impressora.Documento, 1);
  EXPECT_EQ(a.impressora.LivrosDaImpressora().CuponsCancelados, 0);
}
