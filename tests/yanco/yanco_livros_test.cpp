// The simulated Yanco printer's books: a receipt moves the day's figures as
// the printer's move, a cancelled receipt and item go to the cancellations,
// and a Z starts a new day.
#include <gtest/gtest.h>

#include "yanco/FixtureYanco.h"

using namespace vorn;
using namespace vorn::teste;

TEST(YancoLivros, CupomMoveOsLivrosDoDia) {
  AmbienteYanco a;
  const sim::Livros antes = a.impressora.LivrosDaImpressora();
  ASSERT_TRUE(antes.Conhecidos);
  EXPECT_GT(antes.VendaBrutaCent, 0);
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "01", 2, 10.00);            // 20.00
  a.ecf.VendeItem("2", "FEIJAO", "01", 1, 7.50, 10, "UN");  // 7.50, 0.75 off
  a.ecf.VendeItem("3", "OLEO", "01", 3, 5.25);              // 15.75, cancelled
  a.ecf.CancelaItemVendido(3);
  a.ecf.SubtotalizaCupom(-1.25);
  a.ecf.EfetuaPagamento("01", 20.00);
  a.ecf.EfetuaPagamento("02", 10.00);
  a.ecf.FechaCupom("");
  const sim::Livros l = a.impressora.LivrosDaImpressora();
  EXPECT_EQ(l.Itens, 3);
  EXPECT_EQ(l.ItensCancelados, 1);
  EXPECT_EQ(l.SubtotalCent, 2550);
  EXPECT_EQ(l.VendaBrutaCent - antes.VendaBrutaCent, 2000 + 750 + 1575);
  EXPECT_EQ(l.DescontosCent - antes.DescontosCent, 200);
  EXPECT_EQ(l.CancelamentosCent - antes.CancelamentosCent, 1575);
  EXPECT_EQ(l.Totalizadores.at("01T1800") - antes.Totalizadores.at("01T1800"), 2550);
  EXPECT_EQ(l.PagamentosCent.at("DINHEIRO"), 2000);
  EXPECT_EQ(l.PagamentosCent.at("CHEQUE"), 1000);
  // What the driver reads agrees.
  EXPECT_DOUBLE_EQ(a.ecf.VendaBruta(), static_cast<double>(l.VendaBrutaCent) / 100);
  EXPECT_DOUBLE_EQ(a.ecf.TotalDescontos(), static_cast<double>(l.DescontosCent) / 100);
  EXPECT_DOUBLE_EQ(a.ecf.TotalCancelamentos(), static_cast<double>(l.CancelamentosCent) / 100);
  a.ecf.ECF()->LerTotaisAliquota();
  EXPECT_DOUBLE_EQ(a.ecf.ECF()->Aliquotas()->Items(0)->Total, static_cast<double>(l.Totalizadores.at("01T1800")) / 100);

  // A receipt cancelled: its net goes to the cancellations, its payment
  // off its method.
  a.ecf.AbreCupom();
  a.ecf.VendeItem("4", "CAFE", "01", 1, 5.00);
  a.ecf.EfetuaPagamento("01", 5.00);
  a.ecf.CancelaCupom();
  const sim::Livros c = a.impressora.LivrosDaImpressora();
  EXPECT_EQ(c.CuponsCancelados, 1);
  EXPECT_EQ(c.CancelamentosCent - l.CancelamentosCent, 500);
  EXPECT_EQ(c.Totalizadores.at("01T1800"), l.Totalizadores.at("01T1800"));
  EXPECT_EQ(c.VendaBrutaCent, l.VendaBrutaCent + 500);
  EXPECT_EQ(c.PagamentosCent.at("DINHEIRO"), 2000);

  // The Z: a new day, the grand total carried on.
  a.ecf.ReducaoZ(0);
  const sim::Livros z = a.impressora.LivrosDaImpressora();
  EXPECT_EQ(z.CRZ, c.CRZ + 1);
  EXPECT_EQ(z.VendaBrutaCent, 0);
  EXPECT_EQ(z.GrandeTotalCent, c.GrandeTotalCent);
  for (const auto& [codigo, v] : z.Totalizadores) EXPECT_EQ(v, 0) << codigo;
}

// The item record: the fields as sent and the printer's total, the third
// decimal of the thousandths it books dropped.
TEST(YancoItemEnviado, TotalComoAImpressoraRegistra) {
  AmbienteYanco a;
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ITEM", "01", 0.3, 4.35);  // 1.305 booked, 1.30 in cents
  const TVornECFItemEnviado& e = a.ecf.ECF()->ItemEnviado();
  ASSERT_TRUE(e.Valido);
  EXPECT_EQ(e.Qtd, 300);
  EXPECT_EQ(e.Preco, 4350);
  EXPECT_EQ(e.TotalCent, 130);
  EXPECT_EQ(a.impressora.ItensVendidos.back().TotalCent, 130);
  EXPECT_FALSE(a.ecf.Arredonda());
  a.ecf.VendeItem("2", "ITEM", "01", 3, 0.333, 10, "UN", "%", "D");  // 0.999, 10 %: 0.099
  EXPECT_EQ(a.ecf.ECF()->ItemEnviado().DescontoAcrescimoCent, -9);
  EXPECT_EQ(a.impressora.LivrosDaImpressora().SubtotalCent, (1305 + 999 - 99) / 10);
}
