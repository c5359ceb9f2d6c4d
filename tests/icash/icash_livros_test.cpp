// The simulated ICash printer's books: a receipt moves the day's figures as
// the printer's move, cancellations reach only what they name, a Z starts a
// new day; the item as the driver sent it.
#include <gtest/gtest.h>
#include "apoio/ManhaSeguinte.h"

#include "icash/FixtureICash.h"

using namespace vorn;
using namespace vorn::teste;

TEST(ICashLivros, CupomMoveOsLivrosDoDia) {
  AmbienteICash a;
  const sim::Livros antes = a.impressora.LivrosDaImpressora();
  ASSERT_TRUE(antes.Conhecidos);
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "T18,00%", 2, 10.00);            // 20.00
  a.ecf.VendeItem("2", "FEIJAO", "T18,00%", 1, 7.50, 10, "UN");  // 7.50, 0.75 off
  a.ecf.VendeItem("3", "OLEO", "T18,00%", 3, 5.25);              // 15.75, cancelled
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
  EXPECT_EQ(l.PagamentosCent.at("DINHEIRO") - antes.PagamentosCent.at("DINHEIRO"), 2000);
  EXPECT_EQ(l.PagamentosCent.at("CARTAO") - antes.PagamentosCent.at("CARTAO"), 1000);
  EXPECT_DOUBLE_EQ(a.ecf.VendaBruta(), static_cast<double>(l.VendaBrutaCent) / 100);
  a.ecf.ECF()->LerTotaisAliquota();
  EXPECT_DOUBLE_EQ(a.ecf.ECF()->Aliquotas()->Items(0)->Total, static_cast<double>(l.Totalizadores.at("01T1800")) / 100);

  // The last document is this receipt, not a non-fiscal one: that cancel is
  // refused, sends no cancel and changes nothing of the sale.
  const size_t antesDoCancelamento = a.Marca();
  EXPECT_FALHA(a.ecf.CancelaNaoFiscal(), EVornECFSemResposta,
               "Nenhum Comprovante Não Fiscal a cancelar na Impressora ICash: o último documento não é um "
               "comprovante não fiscal encerrado.");
  for (const std::string& c : a.ComandosDesde(antesDoCancelamento)) EXPECT_NE(c, "39");
  EXPECT_EQ(a.impressora.LivrosDaImpressora().CancelamentosCent, l.CancelamentosCent);
  EXPECT_EQ(a.impressora.LivrosDaImpressora().NaoFiscaisCancelados, 0);
  // The last receipt cancelled: its net to the cancellations.
  a.ecf.CancelaCupom();
  const sim::Livros c = a.impressora.LivrosDaImpressora();
  EXPECT_EQ(c.CuponsCancelados, 1);
  EXPECT_EQ(c.CancelamentosCent - l.CancelamentosCent, 2550);
  EXPECT_EQ(c.Totalizadores.at("01T1800"), antes.Totalizadores.at("01T1800"));

  a.ecf.ReducaoZ(0);
  const sim::Livros z = a.impressora.LivrosDaImpressora();
  EXPECT_EQ(z.CRZ, c.CRZ + 1);
  EXPECT_EQ(z.VendaBrutaCent, 0);
  EXPECT_EQ(z.GrandeTotalCent, c.GrandeTotalCent);
  for (const auto& [codigo, v] : z.Totalizadores) EXPECT_EQ(v, 0) << codigo;
}

TEST(ICashItemEnviado, CamposComoEnviadosETotalArredondado) {
  AmbienteICash a;
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ITEM", "T18,00%", 1.5, 0.97, 10, "UN", "%", "D");  // 1.455 -> 1.46, 10 %: 0.146 -> 0.14
  const TVornECFItemEnviado& e = a.ecf.ECF()->ItemEnviado();
  ASSERT_TRUE(e.Valido);
  EXPECT_EQ(e.Qtd, 1500);
  EXPECT_EQ(e.Preco, 97);
  EXPECT_EQ(e.CasasPreco, 2);
  EXPECT_EQ(e.TotalCent, 146);
  EXPECT_EQ(a.impressora.ItensVendidos.back().TotalCent, 146);
  EXPECT_EQ(e.DescontoAcrescimoCent, -14);
  EXPECT_EQ(a.impressora.LivrosDaImpressora().SubtotalCent, 146 - 14);
  EXPECT_TRUE(a.ecf.Arredonda());
}

// The morning after: the Z closes its day ("Dia já Encerrado"), also for a
// program started again after it; on the printer's next date the day is out
// of its sales period, which the driver reads as free, and the first receipt
// begins the new day and is its only sale.
TEST(ICashLivros, ManhaSeguinteVendeOPrimeiroCupomDepoisDaZ) {
  AmbienteICash a;
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "T18,00%", 1, 3.10);
  a.ecf.EfetuaPagamento("01", 3.10);
  a.ecf.FechaCupom("");
  a.ecf.ReducaoZ(0);
  const sim::Livros aposZ = a.impressora.LivrosDaImpressora();
  a.ecf.Desativar();
  teste::ConfereBloqueadaNoDiaDaZ(ecfICash, false);
  a.impressora.DataHora = "15122026080000";
  TVornECF manha;
  teste::AtivaComoNoReinicio(manha, ecfICash);
  EXPECT_EQ(manha.Estado(), estLivre);
  manha.AbreCupom();
  manha.VendeItem("2", "FEIJAO", "T18,00%", 1, 4.20);
  manha.EfetuaPagamento("01", 4.20);
  manha.FechaCupom("");
  const sim::Livros l = a.impressora.LivrosDaImpressora();
  EXPECT_EQ(l.Aberto, sim::Livros::Nenhum);
  EXPECT_GT(l.COO, aposZ.COO);
  EXPECT_EQ(l.VendaBrutaCent, 420);
  EXPECT_EQ(l.GrandeTotalCent, aposZ.GrandeTotalCent + 420);
  EXPECT_EQ(manha.Estado(), estLivre);
  manha.Desativar();
}
