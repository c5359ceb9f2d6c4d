// What the driver tells the component before an item goes, so that the
// record of an item announced before a lost reply or a stop holds what the
// printer books: the quantity and price fields of the printer's generation
// (the old one takes two price decimals: 2.675 goes as 2.68), the total the
// printer rounds, and the item discount in the cents its command carries.
#include <gtest/gtest.h>

#include <string>

#include "schalter/FixtureSchalter.h"

namespace vorn::teste {
namespace {

TEST(SchalterItemPrevisto, ItemEDescontoPrevistosComoAImpressoraRegistra) {
  struct Caso {
    const char* versao;
    double qtd, preco, desconto;
    const char* tipo;
    int64_t precoEnviado;
    int casasPreco;
    int64_t totalCent, descontoCent;
  };
  const Caso casos[] = {
      {"2.04", 2, 2.675, 0, "$", 268, 2, 536, 0},       // two decimals: 2.68, 5.36
      {"2.04", 1.5, 3.10, 0.25, "$", 310, 2, 465, -25},
      {"3.10", 2, 2.675, 0, "$", 2675, 3, 535, 0},      // three decimals: 5.35
      {"3.10", 3, 1.99, 10, "%", 199, 2, 597, -60},     // 10% of 5.97, in cents
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.versao) + " " + std::to_string(c.qtd) + " x " + std::to_string(c.preco));
    AmbienteSchalter amb(true, c.versao);
    amb.ecf.AbreCupom();
    TVornECFItemEnviado previsto;
    ASSERT_TRUE(amb.SC()->PreveItemEnviado(c.qtd, c.preco, previsto));
    EXPECT_EQ(previsto.Preco, c.precoEnviado);
    EXPECT_EQ(previsto.CasasPreco, c.casasPreco);
    EXPECT_EQ(previsto.TotalCent, c.totalCent);
    int64_t desconto = 0;
    EXPECT_EQ(amb.SC()->PreveDescontoAcrescimoEnviado(previsto, c.qtd, c.preco, c.desconto, c.tipo, "D", desconto),
              c.desconto > 0);
    if (c.desconto > 0) {
      EXPECT_EQ(desconto, c.descontoCent);
    }
    // The printer books exactly that.
    const sim::Livros antes = amb.impressora.LivrosDaImpressora();
    amb.ecf.VendeItem("1", "ITEM", "01", c.qtd, c.preco, c.desconto, "UN", c.tipo, "D");
    const sim::Livros depois = amb.impressora.LivrosDaImpressora();
    EXPECT_EQ(depois.SubtotalCent - antes.SubtotalCent, c.totalCent + c.descontoCent);
    // And the component's record of the sale takes the same figures.
    EXPECT_EQ(amb.ecf.ECF()->ItemEnviado().TotalCent, c.totalCent);
    EXPECT_EQ(amb.ecf.ECF()->ItemEnviado().DescontoAcrescimoCent, c.descontoCent);
  }
}

// A surcharge on an item is refused before anything goes: nothing to tell.
TEST(SchalterItemPrevisto, AcrescimoNoItemNaoEPrevisto) {
  AmbienteSchalter amb;
  TVornECFItemEnviado previsto;
  ASSERT_TRUE(amb.SC()->PreveItemEnviado(1, 10.00, previsto));
  int64_t centavos = 0;
  EXPECT_FALSE(amb.SC()->PreveDescontoAcrescimoEnviado(previsto, 1, 10.00, 1.00, "$", "A", centavos));
}

}  // namespace
}  // namespace vorn::teste
