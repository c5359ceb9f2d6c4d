// The Epson printer's books against what the driver reads and records: a
// receipt with an item discount, a cancelled item, a subtotal discount and
// two payments moves the receipt, the rates and the day; the Z starts a new
// day; the item is recorded as sent (two-decimal price field, the total not
// rounded); a reply lost on the closing of the one-call non-fiscal receipt
// never cancels the receipt the printer finished; and the totals and
// counters raise when the reply does not hold them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "apoio/CupomDosLivros.h"
#include "epson/EpsonTeste.h"

using namespace vorn;
using vorn::sim::Livros;
using vorn::sim::SimEpson;
using vorn::teste::AmbienteEpson;

namespace {

struct ProntaLivros : AmbienteEpson {
  ProntaLivros() {
    FormatSettings().DecimalSeparator = ',';
    impressora.OcupadosAntes = 0;
    impressora.DiaComMovimento();
    Ativa();
    ecf.FormasPagamento();
    ecf.ComprovantesNaoFiscais();
    Esquece();
  }
  size_t Conta(const std::string& chave) const {
    const std::vector<std::string> c = Chaves();
    return static_cast<size_t>(std::count(c.begin(), c.end(), chave));
  }
};

}  // namespace

TEST(EpsonLivros, CupomMoveOCupomAsAliquotasEODia) {
  ProntaLivros a;
  const Livros antes = a.impressora.LivrosDaImpressora();
  ASSERT_TRUE(antes.Conhecidos);
  const teste::CupomDosLivros c =
      teste::VendeCupomDosLivros(a.ecf, teste::FormaCupomDosLivros::Pequeno, "T01", "1", "2", false);
  EXPECT_DOUBLE_EQ(a.ecf.Subtotal(), 31.50);
  a.ecf.FechaCupom();
  const Livros l = a.impressora.LivrosDaImpressora();
  teste::ConfereCupomNosLivros(antes, l, c, "DINHEIRO", "CARTAO");
  teste::ConfereLeiturasDoDia(a.ecf, l);
  EXPECT_DOUBLE_EQ(a.ecf.GrandeTotal(), static_cast<double>(l.GrandeTotalCent) / 100);
  a.ecf.ReducaoZ(0);
  teste::ConfereDiaNovo(a.ecf, l, a.impressora.LivrosDaImpressora());
}

TEST(EpsonLivros, ItemRegistradoComoEnviado) {
  struct Caso {
    const char* decimais;
    double qtd, preco;
    int64_t qtdEnviada, precoEnviado, total;
  };
  // Two decimals in the price field: 2.675 goes as 2.68, 1.015 as 1.02; the
  // printer does not round the item total (0.333 x 4.35 = 1.44855).
  for (const Caso& c : {Caso{"2", 2, 2.675, 2000, 268, 536}, Caso{"2", 3, 1.015, 3000, 102, 306},
                        Caso{"2", 0.333, 4.35, 333, 435, 144}, Caso{"3", 2, 2.675, 2000, 2675, 535},
                        Caso{"3", 0.333, 4.35, 333, 4350, 144}}) {
    SCOPED_TRACE(std::string(c.decimais) + " decimais: " + std::to_string(c.qtd) + " x " + std::to_string(c.preco));
    AmbienteEpson a;
    FormatSettings().DecimalSeparator = ',';
    a.impressora.OcupadosAntes = 0;
    a.impressora.DecimaisPreco = c.decimais;
    a.Ativa();
    EXPECT_FALSE(a.ecf.Arredonda());
    a.ecf.AbreCupom();
    a.ecf.VendeItem("1", "A", "T01", c.qtd, c.preco, 7, "UN", "%", "D");
    const TVornECFItemEnviado& item = a.Epson().ItemEnviado();
    ASSERT_TRUE(item.Valido);
    EXPECT_EQ(item.Qtd, c.qtdEnviada);
    EXPECT_EQ(item.Preco, c.precoEnviado);
    EXPECT_EQ(item.TotalCent, c.total);
    ASSERT_FALSE(a.impressora.ItensVendidos.empty());
    EXPECT_EQ(item.TotalCent, a.impressora.ItensVendidos.back().TotalCent);
    ASSERT_TRUE(item.TemDescontoAcrescimo);
    EXPECT_EQ(item.TotalCent + item.DescontoAcrescimoCent, a.impressora.SubtotalCupom);
  }
}

// The reply to the closing is lost after the printer closed the receipt: no
// cancel goes, and the call returns (the receipt stands).
TEST(EpsonLivros, RespostaDoFechamentoPerdidaNaoCancela) {
  ProntaLivros a;
  auto original = a.impressora.Comandos["0E06/0001"];
  a.impressora.Comandos["0E06/0001"] = [&a, original](const SimEpson::Pedido& p) {
    a.impressora.PerdeRespostas = 1;  // done, and its reply lost
    return original(p);
  };
  const Livros antes = a.impressora.LivrosDaImpressora();
  EXPECT_NO_THROW(a.ecf.EmiteComprovanteNaoFiscal("2", 7.50, "1", "OBS"));
  const Livros depois = a.impressora.LivrosDaImpressora();
  EXPECT_EQ(a.Conta("0E18/0008"), 0u);
  EXPECT_EQ(a.Conta("0A18/0008"), 0u);
  EXPECT_EQ(a.Conta("0E06/0001"), 1u);
  EXPECT_EQ(depois.COO, antes.COO + 1);
  EXPECT_EQ(depois.NaoFiscaisCancelados, 0);
  EXPECT_EQ(depois.NaoFiscalCent - antes.NaoFiscalCent, 750);
  EXPECT_EQ(depois.Aberto, Livros::Nenhum);
}

// The closing never reached the printer: the receipt this call opened is
// still open, so it is cancelled and the failure passes on.
TEST(EpsonLivros, FechamentoNaoFeitoCancelaOAberto) {
  ProntaLivros a;
  a.impressora.Comandos["0E06/0001"] = [&a](const SimEpson::Pedido&) {
    a.impressora.PerdeRespostas = 1;  // not done, and no reply
    return SimEpson::Resposta{};
  };
  EXPECT_THROW(a.ecf.EmiteComprovanteNaoFiscal("2", 7.50, "1", "OBS"), EVornECFSemResposta);
  EXPECT_EQ(a.Conta("0E18/0008"), 1u);
  const Livros l = a.impressora.LivrosDaImpressora();
  EXPECT_EQ(l.Aberto, Livros::Nenhum);
  EXPECT_EQ(l.NaoFiscaisCancelados, 1);
}

// The printer cannot be read after the loss: the receipt is left as it is and
// the error says its state is unknown.
TEST(EpsonLivros, EstadoIlegivelDepoisDaPerdaNaoMexe) {
  ProntaLivros a;
  auto original = a.impressora.Comandos["0E06/0001"];
  a.impressora.Comandos["0E06/0001"] = [&a, original](const SimEpson::Pedido& p) {
    a.impressora.Silencioso = true;
    return original(p);
  };
  try {
    a.ecf.EmiteComprovanteNaoFiscal("2", 7.50, "1", "OBS");
    ADD_FAILURE() << "nenhuma exceção";
  } catch (const EVornECFSemResposta& e) {
    EXPECT_NE(e.Message().find("desconhecido"), std::string::npos) << e.Message();
  }
  EXPECT_EQ(a.Conta("0E18/0008"), 0u);
  EXPECT_EQ(a.impressora.LivrosDaImpressora().NaoFiscaisCancelados, 0);
}

TEST(EpsonLivros, TotaisEContadoresAusentesLevantam) {
  ProntaLivros a;
  a.impressora.Comandos["0906"] = [](const SimEpson::Pedido&) {
    SimEpson::Resposta r;
    r.Campos = {"123456", "2799"};  // cut short after the gross sale
    return r;
  };
  EXPECT_DOUBLE_EQ(a.ecf.VendaBruta(), 27.99);
  EXPECT_THROW(a.ecf.TotalDescontos(), EVornECFSemResposta);
  EXPECT_THROW(a.ecf.TotalCancelamentos(), EVornECFSemResposta);
  a.impressora.Comandos["0907"] = [](const SimEpson::Pedido&) {
    SimEpson::Resposta r;
    r.Campos = {"000123", "000031"};  // no CRO onwards
    return r;
  };
  EXPECT_EQ(a.ecf.NumCRZ(), "000031");
  EXPECT_THROW(a.ecf.NumCRO(), EVornECFSemResposta);
  EXPECT_THROW(a.ecf.NumCCF(), EVornECFSemResposta);
}

// The payment of the one-call non-fiscal receipt is never swallowed: a
// refused one cancels the receipt this call opened and reaches the caller
// (the receipt is not closed unpaid). A payment whose reply was lost is
// settled by the method's total of the day: the printer took it, so the
// receipt is closed, once.
TEST(EpsonLivros, PagamentoDoComprovanteNuncaEngolido) {
  {
    ProntaLivros a;
    a.impressora.Comandos["0E1A"] = [](const SimEpson::Pedido&) {
      SimEpson::Resposta r;
      r.Retorno = 0x0B01;  // the printer's error reply
      return r;
    };
    const Livros antes = a.impressora.LivrosDaImpressora();
    EXPECT_THROW(a.ecf.EmiteComprovanteNaoFiscal("2", 7.50, "1", "OBS"), EVornECFErro);
    const Livros depois = a.impressora.LivrosDaImpressora();
    EXPECT_EQ(a.Conta("0E06/0001"), 0u);
    EXPECT_EQ(a.Conta("0E18/0008"), 1u);
    EXPECT_EQ(depois.Aberto, Livros::Nenhum);
    EXPECT_EQ(depois.NaoFiscaisCancelados - antes.NaoFiscaisCancelados, 1);
    EXPECT_EQ(depois.NaoFiscalCent, antes.NaoFiscalCent);
  }
  {
    ProntaLivros a;
    auto original = a.impressora.Comandos["0E1A"];
    a.impressora.Comandos["0E1A"] = [&a, original](const SimEpson::Pedido& p) {
      a.impressora.PerdeRespostas = 1;  // done, and its reply lost
      return original(p);
    };
    const Livros antes = a.impressora.LivrosDaImpressora();
    EXPECT_NO_THROW(a.ecf.EmiteComprovanteNaoFiscal("2", 7.50, "1", "OBS"));
    const Livros depois = a.impressora.LivrosDaImpressora();
    EXPECT_EQ(a.Conta("0E1A/0000"), 1u);
    EXPECT_EQ(a.Conta("0E06/0001"), 1u);
    EXPECT_EQ(a.Conta("0E18/0008"), 0u);
    EXPECT_EQ(depois.Aberto, Livros::Nenhum);
    EXPECT_EQ(depois.NaoFiscaisCancelados, antes.NaoFiscaisCancelados);
    EXPECT_EQ(depois.PagamentosCent.at("DINHEIRO") - antes.PagamentosCent.at("DINHEIRO"), 750);
  }
}

// The subtotal's discount spread over the rates, a surcharge in the gross
// sale and the grand total.
TEST(EpsonLivros, AjusteDoSubtotalRateadoEAcrescimoNaVendaBruta) {
  ProntaLivros a;
  teste::ConfereAjusteDoSubtotalRateado(
      a.ecf, [&a] { return a.impressora.LivrosDaImpressora(); }, {"T01", "01T1800"}, {"T02", "02T1200"}, "1");
}

// The movement day follows the printer's work: after a Z it still names the
// day the Z closed, the first document of another day opens that day, and a
// Z with no document before it closes the clock's day.
TEST(EpsonLivros, DiaDoMovimentoSegueAsReducoes) {
  AmbienteEpson a;
  a.Ativa();
  a.ecf.ReducaoZ(0);
  a.impressora.Data = "15122026";
  EXPECT_EQ(a.ecf.DataMovimento(), EncodeDate(2026, 12, 14));
  a.ecf.LeituraX();
  EXPECT_EQ(a.ecf.DataMovimento(), EncodeDate(2026, 12, 15));
  a.ecf.ReducaoZ(0);
  a.impressora.Data = "16122026";
  a.ecf.ReducaoZ(0);
  EXPECT_EQ(a.ecf.DataMovimento(), EncodeDate(2026, 12, 16));
}
