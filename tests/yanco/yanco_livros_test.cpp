// The simulated Yanco printer's books: a receipt moves the day's figures as
// the printer's move, a cancelled receipt and item go to the cancellations,
// and a Z starts a new day.
#include <gtest/gtest.h>
#include "apoio/ManhaSeguinte.h"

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

namespace {
// The day's rate totals added up (substitution, exempt and not taxed too).
int64_t SomaDasAliquotas(const sim::Livros& l) {
  int64_t soma = 0;
  for (const auto& [codigo, v] : l.Totalizadores)
    if (codigo != "DT" && codigo != "AT" && codigo != "Can-T") soma += v;
  return soma;
}
}  // namespace

// The printer takes thousandths and books cents: every figure it shows agrees
// with the others to the cent. Items whose thousandths add up past a cent
// (12.197 + 59.288) leave the receipt, its rates and the day's gross sale at
// the same 71.47; a subtotal discount is shared over the rates in cents.
TEST(YancoLivros, CentavosDoCupomConferemEntreSi) {
  AmbienteYanco a;
  a.impressora.ComecaDia();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "A", "01", 1, 12.197);
  a.ecf.VendeItem("2", "B", "02", 1, 59.288);
  sim::Livros l = a.impressora.LivrosDaImpressora();
  EXPECT_EQ(l.SubtotalCent, 1219 + 5928);
  EXPECT_EQ(SomaDasAliquotas(l), l.SubtotalCent);
  EXPECT_EQ(l.VendaBrutaCent, l.SubtotalCent);
  EXPECT_DOUBLE_EQ(a.ecf.Subtotal(), 71.47);

  a.ecf.VendeItem("3", "C", "03", 3, 0.333);  // 0.999: 0.99
  a.ecf.CancelaItemVendido(3);
  a.ecf.SubtotalizaCupom(-0.37);
  a.ecf.EfetuaPagamento("01", 80);
  a.ecf.FechaCupom("");
  l = a.impressora.LivrosDaImpressora();
  EXPECT_EQ(l.SubtotalCent, 7147 - 37);
  EXPECT_EQ(l.Totalizadores.at("01T1800"), 1219 - 6);
  EXPECT_EQ(l.Totalizadores.at("02T1200"), 5928 - 31);
  EXPECT_EQ(l.Totalizadores.at("03T0700"), 0);
  EXPECT_EQ(SomaDasAliquotas(l), l.SubtotalCent);
  // The day's gross sale is its rates with the discounts and cancellations
  // put back, and so is the grand total's move.
  EXPECT_EQ(l.VendaBrutaCent, 7147 + 99);
  EXPECT_EQ(l.VendaBrutaCent, SomaDasAliquotas(l) + l.Totalizadores.at("DT") + l.Totalizadores.at("Can-T"));
  EXPECT_DOUBLE_EQ(a.ecf.VendaBruta(), 72.46);
  EXPECT_DOUBLE_EQ(a.ecf.TotalDescontos(), 0.37);
  EXPECT_DOUBLE_EQ(a.ecf.TotalCancelamentos(), 0.99);
}

// An item's surcharge goes to the day's surcharges (AT) as well as to its
// rate and the grand total: an amount, and a percentage of the item's cents
// with the fraction of a cent dropped, as the driver announces it.
TEST(YancoLivros, AcrescimoDoItemVaiAoAT) {
  AmbienteYanco a;
  const sim::Livros antes = a.impressora.LivrosDaImpressora();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "AGUA", "03", 1, 2.50, 0.25, "UN", "$", "A");
  EXPECT_EQ(a.ecf.ECF()->ItemEnviado().DescontoAcrescimoCent, 25);
  a.ecf.VendeItem("2", "SAL", "03", 3, 0.333, 10, "UN", "%", "A");  // 0.99, 10 %: 0.099
  EXPECT_EQ(a.ecf.ECF()->ItemEnviado().DescontoAcrescimoCent, 9);
  const sim::Livros l = a.impressora.LivrosDaImpressora();
  EXPECT_EQ(l.AcrescimosCent - antes.AcrescimosCent, 25 + 9);
  EXPECT_EQ(l.Totalizadores.at("AT") - antes.Totalizadores.at("AT"), 25 + 9);
  EXPECT_EQ(l.Totalizadores.at("03T0700") - antes.Totalizadores.at("03T0700"), 250 + 25 + 99 + 9);
  EXPECT_EQ(l.GrandeTotalCent - antes.GrandeTotalCent, 250 + 25 + 99 + 9);
  EXPECT_EQ(l.SubtotalCent, 250 + 25 + 99 + 9);
  EXPECT_DOUBLE_EQ(a.ecf.TotalAcrescimos(), static_cast<double>(l.AcrescimosCent) / 100);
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

// The morning after: the Z blocks the rest of its day, also for a program
// started again after it; on the printer's next date the printer asks for
// the X reading that begins the day, a sale before it is refused by the
// printer, and after it the first receipt is the new day's only sale.
TEST(YancoLivros, ManhaSeguinteALeituraXAbreODia) {
  AmbienteYanco a;
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "01", 1, 3.10);
  a.ecf.EfetuaPagamento("01", 3.10);
  a.ecf.FechaCupom("");
  a.ecf.ReducaoZ(0);
  const sim::Livros aposZ = a.impressora.LivrosDaImpressora();
  a.ecf.Desativar();
  teste::ConfereBloqueadaNoDiaDaZ(ecfYanco, false);
  a.impressora.Data = "15/12/26";
  TVornECF manha;
  teste::AtivaComoNoReinicio(manha, ecfYanco);
  EXPECT_EQ(manha.Estado(), estRequerX);
  EXPECT_FALHA_TRECHO(manha.AbreCupom(), EVornECFSemResposta, "sem in\xED" "cio do Dia");
  const size_t marca = a.Marca();
  manha.LeituraX();
  EXPECT_EQ(a.ComandosDesde(marca), (std::vector<std::string>{"25", "121"}));
  EXPECT_EQ(manha.Estado(), estLivre);
  manha.AbreCupom();
  manha.VendeItem("2", "FEIJAO", "01", 1, 4.20);
  manha.EfetuaPagamento("01", 4.20);
  manha.FechaCupom("");
  const sim::Livros l = a.impressora.LivrosDaImpressora();
  EXPECT_EQ(l.Aberto, sim::Livros::Nenhum);
  EXPECT_EQ(l.COO, aposZ.COO + 2);
  EXPECT_EQ(l.VendaBrutaCent, 420);
  EXPECT_EQ(l.GrandeTotalCent, aposZ.GrandeTotalCent + 420);
  manha.Desativar();
}

// A clean sale with a surcharge on an item (by amount and by percentage) and
// one on the subtotal, paid exactly what the printer asks: the receipt
// closes, and the surcharges are in the day's books once each.
TEST(YancoLivros, AcrescimoNoItemENoSubtotalFechaOCupom) {
  const struct {
    const char* tipo;
    double valor;
    int64_t acrescimoCent;  // as the printer books it: 7.5 % of 9.99 is 0.74
  } casos[] = {{"$", 1.50, 150}, {"%", 7.5, 74}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tipo);
    AmbienteYanco a;
    const sim::Livros antes = a.impressora.LivrosDaImpressora();
    a.ecf.AbreCupom();
    a.ecf.VendeItem("7891000200224", "CAFE TORRADO 500G", "01", 1, 9.99, c.valor, "UN", c.tipo, "A");
    a.ecf.SubtotalizaCupom(0.15);
    const sim::Livros s = a.impressora.LivrosDaImpressora();
    EXPECT_EQ(s.SubtotalCent, 999 + c.acrescimoCent + 15);
    a.ecf.EfetuaPagamento("01", static_cast<double>(s.SubtotalCent - s.PagoCent) / 100);
    a.ecf.FechaCupom("OBRIGADO");
    const sim::Livros l = a.impressora.LivrosDaImpressora();
    EXPECT_EQ(l.Aberto, sim::Livros::Nenhum);
    EXPECT_EQ(l.AcrescimosCent - antes.AcrescimosCent, c.acrescimoCent + 15);
    EXPECT_EQ(l.GrandeTotalCent - antes.GrandeTotalCent, s.SubtotalCent);
  }
}
