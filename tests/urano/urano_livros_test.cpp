// The Urano simulator's books against what the driver reads and records: a
// day with an item discount, an item cancelled, a subtotal discount and two
// payments with change; the item as the printer booked it in both forms; an
// open non-fiscal receipt, a sale to the printer, cancelled and restored; and
// a close whose reply is lost.
#include <gtest/gtest.h>

#include "UranoTeste.h"

using namespace vorn;
using namespace vorn::teste;

TEST(UranoLivros, DiaComDescontosCancelamentoEDoisPagamentos) {
  AmbienteUrano a;
  const int64_t gt0 = a.impressora.GrandeTotalCent;
  const int64_t vb0 = gt0 - a.impressora.VendaBrutaDescontoCent;
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "00", 2, 10.0, 1.0, "UN", "$", "D");
  a.ecf.VendeItem("2", "FEIJAO", "00", 1, 12.5);
  a.ecf.VendeItem("3", "SAL", "00", 1, 5.0);
  a.ecf.CancelaItemVendido(3);
  a.ecf.SubtotalizaCupom(-2.5);
  a.ecf.EfetuaPagamento("00", 20.0);
  a.ecf.EfetuaPagamento("01", 10.0);
  a.ecf.FechaCupom();

  const sim::Livros l = a.impressora.LivrosDaImpressora();
  ASSERT_TRUE(l.Conhecidos);
  EXPECT_EQ(l.Aberto, sim::Livros::Nenhum);
  EXPECT_EQ(l.Itens, 3);
  EXPECT_EQ(l.ItensCancelados, 1);
  EXPECT_EQ(l.SubtotalCent, 2900);
  EXPECT_EQ(l.Totalizadores.at("01T1800"), 2900);
  EXPECT_EQ(l.Totalizadores.at("02T1200"), 0);
  EXPECT_EQ(l.Totalizadores.at("DT"), 350);
  EXPECT_EQ(l.Totalizadores.at("Can-T"), 500);
  EXPECT_EQ(l.VendaBrutaCent - vb0, 3750);
  EXPECT_EQ(l.GrandeTotalCent - gt0, 3750);
  EXPECT_EQ(l.PagamentosCent.at("Dinheiro"), 2000);
  EXPECT_EQ(l.PagamentosCent.at("Cartao"), 1000);
  // The driver reads the same figures.
  EXPECT_DOUBLE_EQ(a.ecf.VendaBruta(), static_cast<double>(vb0 + 3750) / 100);
  EXPECT_DOUBLE_EQ(a.ecf.TotalCancelamentos(), 5.0);
  EXPECT_DOUBLE_EQ(a.ecf.TotalDescontos(), 3.5);
  a.U()->LerTotaisAliquota();
  EXPECT_DOUBLE_EQ(a.U()->Aliquotas()->Items(0)->Total, 29.0);

  // The Z starts a new day; the grand total goes on.
  a.ecf.ReducaoZ(0);
  const sim::Livros z = a.impressora.LivrosDaImpressora();
  EXPECT_EQ(z.VendaBrutaCent, 0);
  EXPECT_EQ(z.Totalizadores.at("01T1800"), 0);
  EXPECT_EQ(z.GrandeTotalCent - gt0, 3750);
  EXPECT_DOUBLE_EQ(a.ecf.VendaBruta(), 0);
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
// is free with the receipt's COO, and the receipt stands.
TEST(UranoLivros, SituacaoDepoisDoFechamentoSemResposta) {
  AmbienteUrano a;
  a.ecf.SetOperador("OP");
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "A", "00", 1, 3.0);
  a.ecf.EfetuaPagamento("00", 3.0);
  a.impressora.CorrompeProximoCheck = true;  // the reply never completes
  EXPECT_THROW(a.ecf.FechaCupom(), EVornECFSemResposta);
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
