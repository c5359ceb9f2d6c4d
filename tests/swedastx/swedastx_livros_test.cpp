// The SwedaSTX printer's books against what the driver records and tells:
// the item as its fields carried it (a two-decimal price field takes 2.675
// as 2,68), the item adjustment as booked, the receipt's books through an
// item cancellation, a subtotal discount, two payments and the Z, and the
// answers that say "cannot tell" where the printer keeps no figure.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/VornUtil.h"
#include "swedastx/FixtureSwedaSTX.h"

namespace vorn::teste {
namespace {

TEST(SwedaSTXItem, RegistroDoItemComoEnviado) {
  struct Caso {
    bool casaExtra;
    char letra;
    double qtd, preco;
    int64_t precoEnviado;
    int casasPreco;
    int64_t total;
  };
  const Caso casos[] = {
      {false, 'E', 2, 2.675, 268, 2, 536},      // the price field holds 2,68
      {false, 'E', 3, 1.015, 102, 2, 306},      // 1,02
      {true, 'E', 2, 2.675, 2675, 3, 535},      // three decimals: 5.35
      {true, 'E', 3, 1.016, 1016, 3, 305},      // 3.048 rounded
      {true, 'D', 3, 1.016, 1016, 3, 304},      // letter D truncates
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::to_string(c.qtd) + " x " + std::to_string(c.preco) + " " + c.letra);
    AmbienteSwedaSTX a(false);
    a.impressora.CasaExtraPreco = c.casaExtra;
    a.impressora.LetraFirmware = c.letra;
    a.ecf.Ativar();
    a.ecf.AbreCupom();
    a.ecf.VendeItem("1", "ITEM", "T01", c.qtd, c.preco, 10, "UN", "%", "D");
    const TVornECFItemEnviado& e = a.ecf.ECF()->ItemEnviado();
    ASSERT_TRUE(e.Valido);
    EXPECT_EQ(e.Qtd, static_cast<int64_t>(c.qtd * 1000));
    EXPECT_EQ(e.CasasQtd, 3);
    EXPECT_EQ(e.Preco, c.precoEnviado);
    EXPECT_EQ(e.CasasPreco, c.casasPreco);
    EXPECT_EQ(e.TotalCent, c.total);
    EXPECT_EQ(e.TotalCent, a.impressora.ItensVendidos.back().TotalCent);
    // 10 % of the item, to the nearest cent, off it.
    EXPECT_TRUE(e.TemDescontoAcrescimo);
    EXPECT_EQ(e.DescontoAcrescimoCent, -((c.total * 1000 + 5000) / 10000));
    EXPECT_EQ(a.impressora.LivrosDaImpressora().SubtotalCent, c.total + e.DescontoAcrescimoCent);
  }
}

TEST(SwedaSTXLivros, CupomEZ) {
  AmbienteSwedaSTX a;
  const sim::Livros inicio = a.impressora.LivrosDaImpressora();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "T01", 2, 10.25);
  a.ecf.VendeItem("2", "FEIJAO", "T01", 1, 8.49, 0.49, "UN", "$", "D");
  a.ecf.VendeItem("3", "SAL", "T01", 3, 1.35);
  a.ecf.CancelaItemVendido(3);
  a.ecf.SubtotalizaCupom(-1.25);
  a.ecf.ECF()->EfetuaPagamento("01", 20.00);
  a.ecf.ECF()->EfetuaPagamento("02", 20.00);
  a.ecf.FechaCupom("");
  const sim::Livros dia = a.impressora.LivrosDaImpressora();
  EXPECT_EQ(dia.Aberto, sim::Livros::Nenhum);
  EXPECT_EQ(dia.Itens, 3);
  EXPECT_EQ(dia.ItensCancelados, 1);
  EXPECT_EQ(dia.SubtotalCent, 2050 + 849 - 49 - 125);
  EXPECT_EQ(dia.PagoCent, 4000);
  EXPECT_EQ(dia.VendaBrutaCent - inicio.VendaBrutaCent, 2050 + 849 + 405);
  EXPECT_EQ(dia.DescontosCent - inicio.DescontosCent, 49 + 125);
  EXPECT_EQ(dia.CancelamentosCent - inicio.CancelamentosCent, 405);
  EXPECT_EQ(dia.Totalizadores.at("T01"), 2050 + 849 - 49 - 125);
  EXPECT_EQ(dia.PagamentosCent.at("01"), 2000);
  a.ecf.ReducaoZ(0);
  ASSERT_EQ(a.impressora.Reducoes.size(), 1u);
  EXPECT_EQ(a.impressora.Reducoes[0].Totalizadores, dia.Totalizadores);
  const sim::Livros novo = a.impressora.LivrosDaImpressora();
  EXPECT_EQ(novo.CRZ, dia.CRZ + 1);
  EXPECT_EQ(novo.VendaBrutaCent, 0);
  EXPECT_EQ(novo.GrandeTotalCent, dia.GrandeTotalCent);
}

// The printer cannot tell its movement day, its reduction counter or its
// last reduction: the driver answers what no printer that can tell would (no
// date, an empty counter, an empty record), never a day or a counter of its
// own making.
TEST(SwedaSTXLivros, SemDiaNemContadorDizQueNaoSabe) {
  AmbienteSwedaSTX a;
  const size_t desde = a.impressora.Comandos.size();
  EXPECT_EQ(a.ecf.DataMovimento(), 0);
  EXPECT_EQ(a.ecf.DadosUltimaReducaoZ(), "");
  EXPECT_TRUE(a.ComandosDesde(desde).empty());
}

// The day's figures the printer books and the driver does not read are
// refused as not read, never answered as a 0 the books do not hold (after a
// sale the printer's grand total and gross sale are not 0).
TEST(SwedaSTXLivros, FigurasNaoLidasNaoRespondemZero) {
  AmbienteSwedaSTX a;
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "X", "T01", 1, 12.34);
  const size_t desde = a.impressora.Comandos.size();
  const std::vector<std::pair<const char*, std::function<void()>>> leitores = {
      {"NumCRZ", [&] { a.ecf.NumCRZ(); }},
      {"GrandeTotal", [&] { a.ecf.GrandeTotal(); }},
      {"VendaBruta", [&] { a.ecf.VendaBruta(); }},
      {"TotalDescontos", [&] { a.ecf.TotalDescontos(); }},
      {"TotalCancelamentos", [&] { a.ecf.TotalCancelamentos(); }},
      {"TotalAcrescimos", [&] { a.ecf.TotalAcrescimos(); }},
      {"TotalIsencao", [&] { a.ecf.TotalIsencao(); }},
      {"TotalNaoTributado", [&] { a.ecf.TotalNaoTributado(); }},
      {"TotalSubstituicaoTributaria", [&] { a.ecf.TotalSubstituicaoTributaria(); }},
  };
  for (const auto& [nome, le] : leitores) {
    SCOPED_TRACE(nome);
    try {
      le();
      ADD_FAILURE() << "answered a figure the driver never read";
    } catch (const EVornECFCMDInvalido& e) {
      EXPECT_GT(Pos("implementada", e.Message()), 0) << e.Message();
    }
  }
  EXPECT_GT(a.impressora.LivrosDaImpressora().GrandeTotalCent, 0);
  EXPECT_TRUE(a.ComandosDesde(desde).empty());
}

}  // namespace
}  // namespace vorn::teste
