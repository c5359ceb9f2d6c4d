// The NCR printer's books against what the driver reads and records: a
// receipt with an item discount, a cancelled item, a subtotal discount and
// two payments moves the receipt, the rates and the day; the Z starts a new
// day; the item is recorded as sent; and a reply lost on the closing of the
// one-call non-fiscal receipt never cancels the receipt the printer finished
// (command 68 answers "cancellable" for the last receipt too: the document
// register tells the two apart).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "apoio/CupomDosLivros.h"
#include "ncr/AmbienteNCR.h"

using namespace vorn;
using vorn::sim::Livros;
using vorn::sim::SimNCR;
using vorn::teste::AmbienteNCR;

namespace {

size_t ContaNCR(const std::vector<int>& comandos, int c) {
  return static_cast<size_t>(std::count(comandos.begin(), comandos.end(), c));
}

void PreparaLivrosNCR(AmbienteNCR& a) {
  a.impressora.AtrasoLeituraMs = 0;
  a.impressora.DiaComMovimento();
  a.Ativa();
  a.ecf.Aliquotas();
  a.ecf.FormasPagamento();
  a.ecf.ComprovantesNaoFiscais();
  a.Esquece();
}

}  // namespace

TEST(NCRLivros, CupomMoveOCupomAsAliquotasEODia) {
  AmbienteNCR a;
  PreparaLivrosNCR(a);
  const Livros antes = a.impressora.LivrosDaImpressora();
  ASSERT_TRUE(antes.Conhecidos);
  EXPECT_DOUBLE_EQ(a.ecf.VendaBruta(), static_cast<double>(antes.VendaBrutaCent) / 100);
  const teste::CupomDosLivros c =
      teste::VendeCupomDosLivros(a.ecf, teste::FormaCupomDosLivros::Pequeno, "01", "01", "02", false);
  EXPECT_DOUBLE_EQ(a.ecf.Subtotal(), 31.50);
  a.ecf.FechaCupom();
  const Livros l = a.impressora.LivrosDaImpressora();
  teste::ConfereCupomNosLivros(antes, l, c, "DINHEIRO", "CARTAO");
  teste::ConfereLeiturasDoDia(a.ecf, l);
  a.ecf.ReducaoZ(0);
  teste::ConfereDiaNovo(a.ecf, l, a.impressora.LivrosDaImpressora());
}

TEST(NCRLivros, CancelamentoDoUltimoCupomDesfazOQueEleLancou) {
  AmbienteNCR a;
  PreparaLivrosNCR(a);
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "A", "01", 2, 10.00);
  a.ecf.SubtotalizaCupom(-0.50);
  a.ecf.EfetuaPagamento("01", 20.00);
  a.ecf.FechaCupom();
  const Livros antes = a.impressora.LivrosDaImpressora();
  a.ecf.CancelaCupom();
  const Livros l = a.impressora.LivrosDaImpressora();
  EXPECT_EQ(l.CuponsCancelados, antes.CuponsCancelados + 1);
  EXPECT_EQ(l.CancelamentosCent - antes.CancelamentosCent, 1950);
  EXPECT_EQ(l.Totalizadores.at("01T1800") - antes.Totalizadores.at("01T1800"), -1950);
  EXPECT_EQ(l.GrandeTotalCent, antes.GrandeTotalCent);
}

TEST(NCRLivros, ItemRegistradoComoEnviado) {
  AmbienteNCR a;
  PreparaLivrosNCR(a);
  a.ecf.AbreCupom();
  // The driver sends the total, truncated to cents: 0.333 x 4.35 = 1.44855.
  a.ecf.VendeItem("1", "A", "01", 0.333, 4.35, 10, "UN", "%", "D");
  const TVornECFItemEnviado& item = a.NCR()->ItemEnviado();
  ASSERT_TRUE(item.Valido);
  EXPECT_EQ(item.TotalCent, 144);
  EXPECT_EQ(item.TotalCent, a.impressora.ItensVendidos.back().TotalCent);
  ASSERT_TRUE(item.TemDescontoAcrescimo);
  EXPECT_EQ(item.DescontoAcrescimoCent, a.impressora.Itens.back().Ajuste);
  EXPECT_EQ(item.TotalCent + item.DescontoAcrescimoCent, a.impressora.Subtotal());
}

// The reply to the closing (22) is lost after the printer closed the
// receipt: 68, 224, 225 and 37 would cancel it. Nothing goes after the
// state read, and the call returns.
TEST(NCRLivros, RespostaDoFechamentoPerdidaNaoCancela) {
  AmbienteNCR a;
  PreparaLivrosNCR(a);
  auto original = a.impressora.Comandos[22];
  a.impressora.Comandos[22] = [original](const std::vector<std::string>& p) {
    SimNCR::Resposta r = original(p);
    r.AtrasoMs = 3600000;  // the printer never says it is done, in time
    return r;
  };
  const Livros antes = a.impressora.LivrosDaImpressora();
  EXPECT_NO_THROW(a.ecf.EmiteComprovanteNaoFiscal("02", 7.50, "01", "OBS"));
  const std::vector<int>& c = a.impressora.ComandosRecebidos;
  EXPECT_EQ(ContaNCR(c, 22), 1u);
  EXPECT_EQ(ContaNCR(c, 68), 0u);
  EXPECT_EQ(ContaNCR(c, 37), 0u);
  const Livros depois = a.impressora.LivrosDaImpressora();
  EXPECT_EQ(depois.COO, antes.COO + 1);
  EXPECT_EQ(depois.NaoFiscaisCancelados, 0);
  EXPECT_EQ(depois.NaoFiscalCent - antes.NaoFiscalCent, 750);
  EXPECT_EQ(depois.Aberto, Livros::Nenhum);
}

// The closing never reached the printer: still open, so cancelled; the
// printer unreadable after the loss: left as it is, the error says so.
TEST(NCRLivros, FechamentoNaoFeitoCancelaEEstadoIlegivelNaoMexe) {
  {
    AmbienteNCR a;
    PreparaLivrosNCR(a);
    a.impressora.Comandos[22] = [](const std::vector<std::string>&) {
      SimNCR::Resposta r;
      r.AtrasoMs = 3600000;
      return r;
    };
    EXPECT_THROW(a.ecf.EmiteComprovanteNaoFiscal("02", 7.50, "01", "OBS"), EVornECFSemResposta);
    EXPECT_EQ(ContaNCR(a.impressora.ComandosRecebidos, 37), 1u);
    const Livros l = a.impressora.LivrosDaImpressora();
    EXPECT_EQ(l.Aberto, Livros::Nenhum);
    EXPECT_EQ(l.NaoFiscaisCancelados, 1);
  }
  {
    AmbienteNCR a;
    PreparaLivrosNCR(a);
    auto original = a.impressora.Comandos[22];
    a.impressora.Comandos[22] = [&a, original](const std::vector<std::string>& p) {
      SimNCR::Resposta r = original(p);
      a.impressora.Silencioso = true;
      return r;
    };
    try {
      a.ecf.EmiteComprovanteNaoFiscal("02", 7.50, "01", "OBS");
      ADD_FAILURE() << "nenhuma exceção";
    } catch (const EVornECFSemResposta& e) {
      EXPECT_NE(e.Message().find("desconhecido"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(ContaNCR(a.impressora.ComandosRecebidos, 37), 0u);
    EXPECT_EQ(a.impressora.LivrosDaImpressora().NaoFiscaisCancelados, 0);
  }
}

// The payment of the one-call non-fiscal receipt is never swallowed: a
// refused one cancels the receipt this call opened and reaches the caller
// (the receipt is not closed unpaid); one whose reply never came is settled
// by the amount the printer holds paid (command 70): booked, the receipt
// closes and the call returns; not booked, it is cancelled and the failure
// passes on.
TEST(NCRLivros, PagamentoDoComprovanteNuncaEngolido) {
  struct Caso {
    const char* nome;
    bool recusado, feito;  // refused by the printer; booked (its reply lost)
  };
  for (const Caso& c : {Caso{"recusado", true, false}, Caso{"perdido depois de feito", false, true},
                        Caso{"perdido sem ser feito", false, false}}) {
    SCOPED_TRACE(c.nome);
    AmbienteNCR a;
    PreparaLivrosNCR(a);
    auto original = a.impressora.Comandos[42];
    const bool recusado = c.recusado, feito = c.feito;
    a.impressora.Comandos[42] = [original, recusado, feito](const std::vector<std::string>& p) {
      if (recusado) return SimNCR::Erro(13, 3);
      SimNCR::Resposta r = feito ? original(p) : SimNCR::Resposta{};
      r.AtrasoMs = 3600000;  // no reply in time
      return r;
    };
    const Livros antes = a.impressora.LivrosDaImpressora();
    bool falhou = false;
    try {
      a.ecf.EmiteComprovanteNaoFiscal("02", 7.50, "01", "OBS");
    } catch (const EVornECFErro&) {
      falhou = true;
    }
    const Livros depois = a.impressora.LivrosDaImpressora();
    const std::vector<int>& cmds = a.impressora.ComandosRecebidos;
    EXPECT_EQ(falhou, !c.feito);
    EXPECT_EQ(ContaNCR(cmds, 42), 1u);
    EXPECT_EQ(ContaNCR(cmds, 22), c.feito ? 1u : 0u);
    EXPECT_EQ(ContaNCR(cmds, 37), c.feito ? 0u : 1u);
    EXPECT_EQ(depois.Aberto, Livros::Nenhum);
    EXPECT_EQ(depois.NaoFiscaisCancelados - antes.NaoFiscaisCancelados, c.feito ? 0 : 1);
    EXPECT_EQ(depois.NaoFiscalCent - antes.NaoFiscalCent, c.feito ? 750 : 0);
  }
}

// The subtotal's discount spread over the rates, a surcharge in the gross
// sale and the grand total.
TEST(NCRLivros, AjusteDoSubtotalRateadoEAcrescimoNaVendaBruta) {
  AmbienteNCR a;
  PreparaLivrosNCR(a);
  teste::ConfereAjusteDoSubtotalRateado(
      a.ecf, [&a] { return a.impressora.LivrosDaImpressora(); }, {"01", "01T1800"}, {"02", "02T0700"}, "01");
}
