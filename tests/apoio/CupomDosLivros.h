#pragma once
// The receipt the families' books tests sell through the component, and what
// it must move in the simulator's books and in what the driver reads: items
// on the first rate, one with an item discount, one cancelled, a subtotal
// discount, two payment methods with change. One receipt for every family,
// so that a family whose books drift from the others' shows it in the same
// figures.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <utility>
#include <functional>
#include <string>
#include <vector>

#include "core/VornECF.h"
#include "sim/Simulacao.h"

namespace vorn::teste {

// What the receipt moves, in cents.
struct CupomDosLivros {
  int64_t Bruta = 0;        // every item registered, before discounts and cancellations
  int64_t Liquido = 0;      // the receipt's subtotal: the rate's share of the day
  int64_t Descontos = 0;    // item and subtotal discounts
  int64_t Cancelados = 0;   // the cancelled item
  int64_t Pagamento1 = 0, Pagamento2 = 0;
  int Itens = 0;
};

// The two forms the families sell:
//  - Pequeno: 2 x 10.00; 3 x 4.35 (13.05) less 1.05; 1 x 7.77 cancelled; the
//    subtotal less 0.50 (31.50); 20.00 and 15.00 paid.
//  - Mercado: ARROZ 2 x 10.00 less 1.00; FEIJAO 12.50; SAL 5.00 cancelled;
//    the subtotal less 2.50 (29.00); 20.00 and 10.00 paid.
enum class FormaCupomDosLivros { Pequeno, Mercado };

// Sells the receipt up to its payments; `fecha` closes it too.
inline CupomDosLivros VendeCupomDosLivros(TVornECF& ecf, FormaCupomDosLivros forma, const std::string& aliquota,
                                          const std::string& pagamento1, const std::string& pagamento2,
                                          bool fecha = true) {
  CupomDosLivros c;
  ecf.AbreCupom();
  if (forma == FormaCupomDosLivros::Pequeno) {
    ecf.VendeItem("1", "A", aliquota, 2, 10.00);
    ecf.VendeItem("2", "B", aliquota, 3, 4.35, 1.05, "UN", "$", "D");
    ecf.VendeItem("3", "C", aliquota, 1, 7.77);
    ecf.CancelaItemVendido(3);
    ecf.SubtotalizaCupom(-0.50);
    ecf.EfetuaPagamento(pagamento1, 20.00);
    ecf.EfetuaPagamento(pagamento2, 15.00);
    c = {2000 + 1305 + 777, 3150, 105 + 50, 777, 2000, 1500, 3};
  } else {
    ecf.VendeItem("1", "ARROZ", aliquota, 2, 10.0, 1.0, "UN", "$", "D");
    ecf.VendeItem("2", "FEIJAO", aliquota, 1, 12.5);
    ecf.VendeItem("3", "SAL", aliquota, 1, 5.0);
    ecf.CancelaItemVendido(3);
    ecf.SubtotalizaCupom(-2.5);
    ecf.EfetuaPagamento(pagamento1, 20.0);
    ecf.EfetuaPagamento(pagamento2, 10.0);
    c = {2000 + 1250 + 500, 2900, 100 + 250, 500, 2000, 1000, 3};
  }
  if (fecha) ecf.FechaCupom();
  return c;
}

// A figure the books may leave out while it is zero.
inline int64_t ValorDosLivros(const std::map<std::string, int64_t>& m, const std::string& chave) {
  const auto i = m.find(chave);
  return i == m.end() ? 0 : i->second;
}

// The books after the closed receipt, against the books before it: the
// receipt's own figures, and the day's moved by them on the first rate
// ("01T1800"). The payment methods are named as the simulator books them.
inline void ConfereCupomNosLivros(const sim::Livros& antes, const sim::Livros& l, const CupomDosLivros& c,
                                  const std::string& meio1, const std::string& meio2) {
  ASSERT_TRUE(l.Conhecidos);
  EXPECT_EQ(l.COO, antes.COO + 1);
  EXPECT_EQ(l.Aberto, sim::Livros::Nenhum);
  EXPECT_EQ(l.Itens, c.Itens);
  EXPECT_EQ(l.ItensCancelados, 1);
  EXPECT_EQ(l.SubtotalCent, c.Liquido);
  EXPECT_EQ(l.PagoCent, c.Pagamento1 + c.Pagamento2);
  // The gross sale and the grand total take every item registered.
  EXPECT_EQ(l.VendaBrutaCent - antes.VendaBrutaCent, c.Bruta);
  EXPECT_EQ(l.GrandeTotalCent - antes.GrandeTotalCent, c.Bruta);
  EXPECT_EQ(l.DescontosCent - antes.DescontosCent, c.Descontos);
  EXPECT_EQ(l.CancelamentosCent - antes.CancelamentosCent, c.Cancelados);
  EXPECT_EQ(ValorDosLivros(l.Totalizadores, "01T1800") - ValorDosLivros(antes.Totalizadores, "01T1800"), c.Liquido);
  EXPECT_EQ(ValorDosLivros(l.PagamentosCent, meio1) - ValorDosLivros(antes.PagamentosCent, meio1), c.Pagamento1);
  EXPECT_EQ(ValorDosLivros(l.PagamentosCent, meio2) - ValorDosLivros(antes.PagamentosCent, meio2), c.Pagamento2);
}

// What the driver reads of the day is the printer's books.
inline void ConfereLeiturasDoDia(TVornECF& ecf, const sim::Livros& l) {
  EXPECT_DOUBLE_EQ(ecf.VendaBruta(), static_cast<double>(l.VendaBrutaCent) / 100);
  EXPECT_DOUBLE_EQ(ecf.TotalDescontos(), static_cast<double>(l.DescontosCent) / 100);
  EXPECT_DOUBLE_EQ(ecf.TotalCancelamentos(), static_cast<double>(l.CancelamentosCent) / 100);
  ecf.LerTotaisAliquota();
  EXPECT_DOUBLE_EQ(ecf.Aliquotas()->Items(0)->Total, static_cast<double>(l.Totalizadores.at("01T1800")) / 100);
}

// The Z: a new day (the reduction counter moves, the day's figures start at
// zero) and the grand total carried on.
inline void ConfereDiaNovo(TVornECF& ecf, const sim::Livros& dia, const sim::Livros& z) {
  EXPECT_EQ(z.CRZ, dia.CRZ + 1);
  EXPECT_EQ(z.VendaBrutaCent, 0);
  EXPECT_EQ(z.CancelamentosCent, 0);
  EXPECT_EQ(z.Totalizadores.at("01T1800"), 0);
  EXPECT_EQ(z.GrandeTotalCent, dia.GrandeTotalCent);
  EXPECT_DOUBLE_EQ(ecf.VendaBruta(), 0);
}

// A rate of the printer: the code an item is sold on, and its totalizer in
// the books.
struct AliquotaDosLivros {
  std::string aliquota;
  std::string totalizador;
};

// The subtotal's discount is shared among the receipt's rates, so that no
// rate is left below zero (1.00 and 100.00 less 50.00: 0.51 and 50.49); a
// surcharge is sold: the gross sale and the grand total take it as the rates
// do. Gives the books before and after the receipt with the surcharge.
inline std::pair<sim::Livros, sim::Livros> ConfereAjusteDoSubtotalRateado(
    TVornECF& ecf, const std::function<sim::Livros()>& livros, const AliquotaDosLivros& r1,
    const AliquotaDosLivros& r2, const std::string& forma) {
  const sim::Livros antes = livros();
  ecf.AbreCupom();
  ecf.VendeItem("1", "A", r1.aliquota, 1, 1.00);
  ecf.VendeItem("2", "B", r2.aliquota, 1, 100.00);
  ecf.SubtotalizaCupom(-50);
  ecf.EfetuaPagamento(forma, 51);
  ecf.FechaCupom();
  const sim::Livros rateado = livros();
  EXPECT_EQ(rateado.Totalizadores.at(r1.totalizador) - antes.Totalizadores.at(r1.totalizador), 51);
  EXPECT_EQ(rateado.Totalizadores.at(r2.totalizador) - antes.Totalizadores.at(r2.totalizador), 5049);

  ecf.AbreCupom();
  ecf.VendeItem("3", "C", r1.aliquota, 1, 10.00);
  ecf.SubtotalizaCupom(1);
  ecf.EfetuaPagamento(forma, 11);
  ecf.FechaCupom();
  const sim::Livros l = livros();
  EXPECT_EQ(l.VendaBrutaCent - rateado.VendaBrutaCent, 1100);
  EXPECT_EQ(l.GrandeTotalCent - rateado.GrandeTotalCent, 1100);
  EXPECT_EQ(l.Totalizadores.at(r1.totalizador) - rateado.Totalizadores.at(r1.totalizador), 1100);
  EXPECT_DOUBLE_EQ(ecf.VendaBruta(), static_cast<double>(l.VendaBrutaCent) / 100);
  return {rateado, l};
}

// The cancel of the last receipt with its outcome unknown, on a printer of
// the text protocol ("05"), whose cancellation prints under a COO of its own:
// an answer lost after the printer cancelled stands (nothing sent again), a
// frame spoiled on its way (the printer never took it) is sent again, once.
// Either way the printer cancels exactly once. `a` is an active bench with
// Linha(), Marca(), AcoesDesde() and a simulator with COO and
// RespostasPerdidas.
template <class Ambiente>
void ConfereCancelamentoDoUltimoSemResposta(Ambiente& a, bool chegou) {
  auto vende = [&a] {
    a.ecf.AbreCupom();
    a.ecf.VendeItem("1", "ARROZ", "T01", 1, 10);
    a.ecf.SubtotalizaCupom();
    a.ecf.EfetuaPagamento("01", 10);
    a.ecf.FechaCupom("");
  };
  sim::LinhaScript* linha = a.Linha();
  ASSERT_NE(linha, nullptr);
  // The operation that writes the cancel, from an unfaulted one.
  vende();
  int operacao = 0;
  linha->Operacoes = 0;
  linha->AntesDeEnviar = [&](const std::string& b) {
    if (b.find(".05}") != std::string::npos) operacao = linha->Operacoes;
  };
  a.ecf.CancelaCupom();
  linha->AntesDeEnviar = nullptr;
  ASSERT_GT(operacao, 0);

  vende();
  const int coo = a.impressora.COO;
  const int cancelados = a.impressora.LivrosDaImpressora().CuponsCancelados;
  a.Marca();
  linha->Operacoes = 0;
  if (chegou) {
    a.impressora.RespostasPerdidas["05"] = 1;
  } else {
    linha->Falha = sim::LinhaScript::TipoFalha::ByteCorrompido;
    linha->FalhaNaOperacao = operacao;
  }
  a.ecf.CancelaCupom();
  linha->FalhaNaOperacao = 0;
  EXPECT_EQ(a.AcoesDesde(), std::vector<std::string>{"05"});
  EXPECT_EQ(a.impressora.COO, coo + 1);
  EXPECT_EQ(a.impressora.LivrosDaImpressora().CuponsCancelados, cancelados + 1);
}

}  // namespace vorn::teste
