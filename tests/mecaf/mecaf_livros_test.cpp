// The Mecaf simulator's books against what the driver reads and records: a
// day with an item discount, an item cancelled, a subtotal discount and two
// payments with change; the item as the printer booked it on both models;
// and what the printer holds after a lost reply.
#include <gtest/gtest.h>

#include "apoio/CupomDosLivros.h"
#include "MecafTeste.h"

using namespace vorn;
using namespace vorn::teste;

TEST(MecafLivros, DiaComDescontosCancelamentoEDoisPagamentos) {
  for (ModeloMecaf m : {ModeloMecaf::Antigo, ModeloMecaf::Novo}) {
    SCOPED_TRACE(m == ModeloMecaf::Novo ? "novo" : "antigo");
    AmbienteMecaf a(m);
    const sim::Livros antes = a.impressora.LivrosDaImpressora();
    const CupomDosLivros c = VendeCupomDosLivros(a.ecf, FormaCupomDosLivros::Mercado, "T01", "00", "01");
    const sim::Livros l = a.impressora.LivrosDaImpressora();
    ConfereCupomNosLivros(antes, l, c, "Dinheiro", "Cartao");
    EXPECT_EQ(ValorDosLivros(l.Totalizadores, "02T1200"), ValorDosLivros(antes.Totalizadores, "02T1200"));
    ConfereLeiturasDoDia(a.ecf, l);
    a.ecf.ReducaoZ(0);
    ConfereDiaNovo(a.ecf, l, a.impressora.LivrosDaImpressora());
  }
}

// A cancelled receipt comes off the rates; its items were sold (gross sale).
TEST(MecafLivros, CupomCanceladoSaiDasAliquotas) {
  AmbienteMecaf a;
  const int64_t vb0 = a.impressora.VendaBrutaCent;
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "A", "T01", 1, 8.0);
  a.ecf.VendeItem("2", "B", "T02", 1, 4.0);
  a.ecf.CancelaCupom();
  const sim::Livros l = a.impressora.LivrosDaImpressora();
  EXPECT_EQ(l.Totalizadores.at("01T1800"), 0);
  EXPECT_EQ(l.Totalizadores.at("02T1200"), 0);
  EXPECT_EQ(l.Totalizadores.at("Can-T"), 1200);
  EXPECT_EQ(l.CuponsCancelados, 1);
  EXPECT_EQ(l.VendaBrutaCent - vb0, 1200);
}

// The fields as sent and the total the printer booked: the newer model takes
// the price with two decimals; the older one in thousandths when it has a
// third ("H"); the printer rounds or truncates as it is set.
TEST(MecafLivros, ItemRegistradoComoAImpressoraLancou) {
  struct Caso {
    ModeloMecaf modelo;
    bool arredonda;
    double qtd, preco;
    int64_t qtdEnviada, precoEnviado;
    int casasPreco;
    int64_t total;
  };
  const std::vector<Caso> casos = {
      {ModeloMecaf::Novo, false, 2, 2.675, 2000, 268, 2, 536},
      {ModeloMecaf::Novo, true, 3, 1.015, 3000, 102, 2, 306},
      // Rounding takes a half cent to the even neighbour.
      {ModeloMecaf::Novo, true, 0.3, 4.35, 300, 435, 2, 130},
      {ModeloMecaf::Novo, true, 0.5, 0.35, 500, 35, 2, 18},
      {ModeloMecaf::Novo, false, 0.5, 0.35, 500, 35, 2, 17},
      {ModeloMecaf::Antigo, false, 3, 1.015, 3000, 1015, 3, 304},
      {ModeloMecaf::Antigo, true, 3, 1.005, 3000, 1005, 3, 302},
      {ModeloMecaf::Antigo, false, 3, 1.005, 3000, 1005, 3, 301},
      {ModeloMecaf::Antigo, true, 1.2301, 99.99, 1230, 9999, 2, 12299},
      {ModeloMecaf::Antigo, false, 1.2301, 99.99, 1230, 9999, 2, 12298},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.modelo == ModeloMecaf::Novo ? "novo " : "antigo ") + std::to_string(c.qtd) + " x " +
                 std::to_string(c.preco) + (c.arredonda ? " arredonda" : " trunca"));
    AmbienteMecaf a(c.modelo);
    a.impressora.Arredonda = c.arredonda;
    a.ecf.AbreCupom();
    a.ecf.VendeItem("1", "ITEM", "T01", c.qtd, c.preco);
    const TVornECFItemEnviado& e = a.ecf.ECF()->ItemEnviado();
    ASSERT_TRUE(e.Valido);
    EXPECT_EQ(e.Qtd, c.qtdEnviada);
    EXPECT_EQ(e.CasasQtd, 3);
    EXPECT_EQ(e.Preco, c.precoEnviado);
    EXPECT_EQ(e.CasasPreco, c.casasPreco);
    EXPECT_EQ(e.TotalCent, c.total);
    ASSERT_FALSE(a.impressora.ItensVendidos.empty());
    EXPECT_EQ(a.impressora.ItensVendidos.back().TotalCent, c.total);
    EXPECT_EQ(a.impressora.SubtotalCent, c.total);
  }
}

// The open receipt's subtotal and amount paid are the printer's own (its
// registers), so that a payment whose reply was lost, or announced before a
// stop, is settled by them; one the line spoiled reads as not known.
TEST(MecafLivros, SituacaoDoCupomTrazSubtotalEPago) {
  AmbienteMecaf a;
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "T01", 2, 10.25);
  TVornECFSituacao s = a.ecf.ECF()->SituacaoDocumento();
  EXPECT_EQ(s.Estado, estVenda);
  EXPECT_DOUBLE_EQ(s.Subtotal, 20.50);
  EXPECT_DOUBLE_EQ(s.TotalPago, 0);
  a.ecf.SubtotalizaCupom();
  a.ecf.EfetuaPagamento("00", 5.00);
  s = a.ecf.ECF()->SituacaoDocumento();
  EXPECT_EQ(s.Estado, estPagamento);
  EXPECT_DOUBLE_EQ(s.Subtotal, 20.50);
  EXPECT_DOUBLE_EQ(s.TotalPago, 5.00);
  EXPECT_EQ(a.impressora.PagoCent, 500);
}

// An open non-fiscal receipt is told apart from a report; after the close's
// reply is lost the printer holds nothing open, the receipt stands, and the
// close, settled by that reading, returns normally.
TEST(MecafLivros, SituacaoDepoisDoFechamentoSemResposta) {
  AmbienteMecaf a;
  a.ecf.AbreNaoFiscal();
  a.ecf.RegistraItemNaoFiscal("16", 5.0);
  TVornECFSituacao s = a.ecf.ECF()->SituacaoDocumento();
  EXPECT_EQ(s.Estado, estNaoFiscal);
  EXPECT_EQ(s.COO, "001235");
  a.ecf.EfetuaPagamentoNaoFiscal("00", 5.0);
  a.impressora.CorrompeProximoCheck = true;  // the reply to the close never ends
  EXPECT_NO_THROW(a.ecf.FechaNaoFiscal());
  s = a.ecf.ECF()->SituacaoDocumento();
  EXPECT_EQ(s.Estado, estLivre);
  EXPECT_EQ(s.COO, "001235");
  const sim::Livros l = a.impressora.LivrosDaImpressora();
  EXPECT_EQ(l.NaoFiscalCent, 500);
  EXPECT_EQ(l.NaoFiscaisCancelados, 0);
}
