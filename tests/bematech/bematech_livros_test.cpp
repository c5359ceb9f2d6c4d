// The Bematech simulator's books against what the driver reads and records:
// a day with an item discount, an item cancelled, a subtotal discount and two
// payments; items whose total a double cannot hold, recorded as the printer
// booked them; and what the printer holds, read from it.
#include <gtest/gtest.h>
#include "apoio/ManhaSeguinte.h"

#include "apoio/Falha.h"

#include <functional>
#include <string>
#include <vector>

#include "core/VornECF.h"
#include "drivers/bematech/VornECFBematech.h"
#include "platform/Texto.h"
#include "sim/bematech/SimBematech.h"
#include "sim/bematech/SimBematechDocumentos.h"
#include "sim/bematech/SimBematechTabelas.h"
#include "sim/Simulacao.h"

using namespace vorn;
using vorn::sim::SimBematech;
using vorn::sim::SimBematechDocumentos;
using vorn::sim::SimBematechTabelas;

namespace {

struct AmbienteLivros {
  sim::Bancada bancada;
  SimBematech impressora;
  SimBematechDocumentos docs{impressora};
  SimBematechTabelas tabelas{impressora, docs};
  TVornECF ecf;

  explicit AmbienteLivros(bool novaGeracao = true, bool arredonda = true) {
    FormatSettings().DecimalSeparator = ',';
    impressora.ConfiguraGeracao(novaGeracao);
    impressora.Arredonda = arredonda ? 1 : 0;
    tabelas.ComecaDiaApos(19, 811, 1234567);
    bancada.Conecta("COM1", &impressora);
    ecf.SetModelo(ecfBematech);
    ecf.SetPorta("COM1");
    ecf.SetReTentar(false);
    ecf.SetTimeOut(3);
    ecf.Ativar();
  }
  TVornECFBematech* Bema() { return dynamic_cast<TVornECFBematech*>(ecf.ECF()); }
};

}  // namespace

// Items 10.00 x 2 (1.00 off), 12.50, 5.00 (cancelled), 10.00; a subtotal
// discount of 2.50; cash and card with change. The rate total is net of the
// subtotal discount, the cancelled item is among the cancellations, and the
// grand total moves by the gross sale, so that the day's gross sale read from
// the grand total is the Z record's.
TEST(BematechLivros, DiaComDescontosCancelamentoEDoisPagamentos) {
  for (bool nova : {true, false}) {
    SCOPED_TRACE(nova ? "nova geracao" : "geracao antiga");
    AmbienteLivros a(nova);
    a.ecf.AbreCupom();
    a.ecf.VendeItem("1", "ARROZ", "01", 2, 10.0, 1.0, "UN", "$", "D");
    a.ecf.VendeItem("2", "FEIJAO", "01", 1, 12.5);
    a.ecf.VendeItem("3", "SAL", "01", 1, 5.0);
    a.ecf.VendeItem("4", "OLEO", "01", 1, 10.0);
    a.ecf.CancelaItemVendido(3);
    a.ecf.SubtotalizaCupom(-2.5);
    a.ecf.EfetuaPagamento("01", 20.0);
    a.ecf.EfetuaPagamento("02", 20.0);
    a.ecf.FechaCupom();

    const sim::Livros l = a.impressora.LivrosDaImpressora();
    ASSERT_TRUE(l.Conhecidos);
    EXPECT_EQ(l.COO, 812);
    EXPECT_EQ(l.Itens, 4);
    EXPECT_EQ(l.ItensCancelados, 1);
    EXPECT_EQ(l.SubtotalCent, 3900);   // 19.00 + 12.50 + 10.00 - 2.50
    EXPECT_EQ(l.PagoCent, 4000);
    EXPECT_EQ(l.Totalizadores.at("01T1800"), 3900);
    EXPECT_EQ(l.Totalizadores.at("DT"), 350);
    EXPECT_EQ(l.Totalizadores.at("Can-T"), 500);
    EXPECT_EQ(l.VendaBrutaCent, 4750);  // every item registered, before discounts
    EXPECT_EQ(l.GrandeTotalCent, 1234567 + 4750);
    EXPECT_EQ(l.PagamentosCent.at("Dinheiro"), 2000);
    EXPECT_EQ(l.PagamentosCent.at("Cartao"), 2000);

    // The driver reads the same figures.
    EXPECT_DOUBLE_EQ(a.Bema()->VendaBruta(), 47.5);
    EXPECT_DOUBLE_EQ(a.Bema()->TotalCancelamentos(), 5.0);
    EXPECT_DOUBLE_EQ(a.Bema()->TotalDescontos(), 3.5);
    a.Bema()->LerTotaisAliquota();
    EXPECT_DOUBLE_EQ(a.Bema()->Aliquotas()->Items(0)->Total, 39.0);

    // The Z record is made from the day's books, and a new day begins.
    a.ecf.ReducaoZ(0);
    const sim::Livros depois = a.impressora.LivrosDaImpressora();
    EXPECT_EQ(depois.CRZ, 20);
    EXPECT_EQ(depois.VendaBrutaCent, 0);
    EXPECT_EQ(depois.Totalizadores.at("01T1800"), 0);
    EXPECT_EQ(depois.GrandeTotalCent, 1234567 + 4750);
    EXPECT_EQ(a.tabelas.UltimaReducao.VendaBruta(), 4750);
    EXPECT_EQ(a.tabelas.UltimaReducao.Aliquotas[0], 3900);
    EXPECT_EQ(a.tabelas.UltimaReducao.Cancelamentos, 500);
    EXPECT_EQ(a.tabelas.UltimaReducao.Descontos, 350);
    const std::string z = a.ecf.DadosUltimaReducaoZ();
    EXPECT_NE(z.find("VendaBruta = 47,5\r\n"), std::string::npos) << z;
    EXPECT_NE(z.find("01T1800 = 39\r\n"), std::string::npos) << z;
  }
}

// A subtotal discount over two rates is shared in proportion, the last rate
// taking what the division left; a receipt cancelled keeps its discounts
// booked and cancels its net value.
TEST(BematechLivros, DescontoDoSubtotalEntreAliquotasECupomCancelado) {
  AmbienteLivros a;
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "A", "01", 1, 10.0);
  a.ecf.VendeItem("2", "B", "02", 1, 20.0);
  a.ecf.SubtotalizaCupom(-1.0);
  a.ecf.EfetuaPagamento("01", 29.0);
  a.ecf.FechaCupom();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "C", "01", 1, 8.0, 0.5, "UN", "$", "D");
  a.ecf.CancelaCupom();

  const sim::Livros l = a.impressora.LivrosDaImpressora();
  EXPECT_EQ(l.Totalizadores.at("01T1800"), 1000 - 33);
  EXPECT_EQ(l.Totalizadores.at("02T1200"), 2000 - 67);
  EXPECT_EQ(l.Totalizadores.at("DT"), 150);
  EXPECT_EQ(l.Totalizadores.at("Can-T"), 750);
  EXPECT_EQ(l.CuponsCancelados, 1);
  EXPECT_EQ(l.VendaBrutaCent, 3800);
  EXPECT_EQ(l.GrandeTotalCent - 1234567, 3800);
  EXPECT_DOUBLE_EQ(a.Bema()->VendaBruta(), 38.0);
}

// Items whose total a double cannot hold: the record holds the fields as sent
// and the total the printer computed from them, rounding or truncating.
TEST(BematechLivros, ItemRegistradoComoAImpressoraLancou) {
  struct Caso {
    double qtd, preco;
    bool arredonda;
    int64_t qtdEnviada, precoEnviado, total;
  };
  const std::vector<Caso> casos = {
      // Rounding takes a half cent to the even neighbour.
      {0.3, 4.35, true, 300, 4350, 130},       {1.2301, 99.99, true, 1230, 99990, 12299},
      {0.5, 0.25, true, 500, 250, 12},         {3, 1.015, true, 3000, 1015, 304},
      {0.5, 0.35, true, 500, 350, 18},
      {0.3, 4.35, false, 300, 4350, 130},      {1.2301, 99.99, false, 1230, 99990, 12298},
      {0.5, 0.25, false, 500, 250, 12},        {3, 1.015, false, 3000, 1015, 304},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::to_string(c.qtd) + " x " + std::to_string(c.preco) + (c.arredonda ? " arredonda" : " trunca"));
    AmbienteLivros a(true, c.arredonda);
    a.ecf.AbreCupom();
    a.ecf.VendeItem("1", "ITEM", "01", c.qtd, c.preco);
    const TVornECFItemEnviado& e = a.ecf.ECF()->ItemEnviado();
    ASSERT_TRUE(e.Valido);
    EXPECT_EQ(e.Qtd, c.qtdEnviada);
    EXPECT_EQ(e.CasasQtd, 3);
    EXPECT_EQ(e.Preco, c.precoEnviado);
    EXPECT_EQ(e.CasasPreco, 3);
    EXPECT_EQ(e.TotalCent, c.total);
    ASSERT_FALSE(a.docs.Atual.Itens.empty());
    EXPECT_EQ(a.docs.Atual.Itens.back().Total, c.total);
  }
}

// The old generation's forms: a whole quantity in 4 digits, a price in cents
// (0x09) or thousandths ("8"), a percentage discount taken of the item total.
TEST(BematechLivros, ItemDaGeracaoAntigaRegistradoComoEnviado) {
  struct Caso {
    double qtd, preco, desconto;
    const char* tipo;
    int64_t qtdEnviada;
    int casasQtd;
    int64_t precoEnviado;
    int casasPreco;
    int64_t total, descontoCent;
  };
  const std::vector<Caso> casos = {
      {3, 1.015, 0, "$", 3, 0, 1015, 3, 304, 0},
      {2, 2.67, 0, "$", 2, 0, 267, 2, 534, 0},
      {0.5, 0.25, 0, "$", 500, 3, 25, 2, 12, 0},
      {3, 1.005, 0, "$", 3, 0, 1005, 3, 302, 0},
      {3, 1.50, 10, "%", 3, 0, 150, 2, 450, -45},
      {1, 3.33, 1.11, "$", 1, 0, 333, 2, 333, -111},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::to_string(c.qtd) + " x " + std::to_string(c.preco));
    AmbienteLivros a(false, true);
    a.ecf.AbreCupom();
    a.ecf.VendeItem("1", "ITEM", "01", c.qtd, c.preco, c.desconto, "", c.tipo, "D");
    const TVornECFItemEnviado& e = a.ecf.ECF()->ItemEnviado();
    ASSERT_TRUE(e.Valido);
    EXPECT_EQ(e.Qtd, c.qtdEnviada);
    EXPECT_EQ(e.CasasQtd, c.casasQtd);
    EXPECT_EQ(e.Preco, c.precoEnviado);
    EXPECT_EQ(e.CasasPreco, c.casasPreco);
    EXPECT_EQ(e.TotalCent, c.total);
    EXPECT_EQ(e.DescontoAcrescimoCent, c.descontoCent);
    ASSERT_FALSE(a.docs.Atual.Itens.empty());
    EXPECT_EQ(a.docs.Atual.Itens.back().Total, c.total + c.descontoCent);
  }
}

// What the printer holds, read from it: an open non-fiscal receipt is not a
// free printer, a finished one is, and a document flag that cannot be read
// is an error, not "free".
TEST(BematechLivros, SituacaoDoDocumentoLidaDaImpressora) {
  AmbienteLivros a;
  a.ecf.AbreNaoFiscal();
  a.ecf.RegistraItemNaoFiscal("01", 5.0);
  TVornECFSituacao s = a.ecf.ECF()->SituacaoDocumento();
  EXPECT_EQ(s.Estado, estNaoFiscal);
  EXPECT_EQ(s.COO, "000812");
  a.ecf.SubtotalizaNaoFiscal(0);
  a.ecf.EfetuaPagamentoNaoFiscal("01", 5.0);
  a.ecf.FechaNaoFiscal();
  s = a.ecf.ECF()->SituacaoDocumento();
  EXPECT_EQ(s.Estado, estLivre);
  EXPECT_EQ(s.COO, "000812");

  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "A", "01", 1, 7.25);
  s = a.ecf.ECF()->SituacaoDocumento();
  EXPECT_EQ(s.Estado, estVenda);
  EXPECT_EQ(s.UltimoItem, 1);
  EXPECT_DOUBLE_EQ(s.Subtotal, 7.25);
  a.ecf.CancelaCupom();

  a.impressora.Comandos["#A"] = [](const std::string&) {
    SimBematech::Resposta r;
    r.SemDados = true;
    r.St2 = 0x01;
    return r;
  };
  EXPECT_THROW(a.ecf.ECF()->SituacaoDocumento(), EVornECFErro);
}

// The old generation keeps the receipt's amount paid (information 22): the
// situation gives it, so that a payment whose reply was lost or that a stop
// cut short is settled by the printer. The new generation keeps none there.
TEST(BematechLivros, SituacaoDoCupomTrazOPagoNaGeracaoAntiga) {
  for (const bool nova : {false, true}) {
    SCOPED_TRACE(nova ? "new generation" : "old generation");
    AmbienteLivros a(nova);
    a.ecf.AbreCupom();
    a.ecf.VendeItem("1", "A", "01", 2, 10.25);
    a.ecf.SubtotalizaCupom();
    a.ecf.EfetuaPagamento("01", 5.00);
    const TVornECFSituacao s = a.ecf.ECF()->SituacaoDocumento();
    EXPECT_EQ(s.Estado, estPagamento);
    EXPECT_DOUBLE_EQ(s.Subtotal, 20.50);
    EXPECT_DOUBLE_EQ(s.TotalPago, nova ? -1 : 5.00);
  }
}

// The reply to the close of a non-fiscal receipt is lost after the printer
// closed it: what the printer holds says so (free, the receipt's COO), the
// close returns normally, and the receipt stands, closed and not cancelled.
TEST(BematechLivros, FechamentoNaoFiscalSemRespostaLidoDaImpressora) {
  AmbienteLivros a;
  a.ecf.AbreNaoFiscal();
  a.ecf.RegistraItemNaoFiscal("01", 5.0);
  a.ecf.SubtotalizaNaoFiscal(0);
  a.ecf.EfetuaPagamentoNaoFiscal("01", 5.0);
  SimBematech::Tratador fecha = a.impressora.Comandos["\""];
  a.impressora.Comandos["\""] = [fecha](const std::string& cmd) {
    SimBematech::Resposta r = fecha(cmd);
    r.SoHandshake = true;  // carried out; the status pair never comes
    return r;
  };
  EXPECT_NO_THROW(a.ecf.FechaNaoFiscal());
  const TVornECFSituacao s = a.ecf.ECF()->SituacaoDocumento();
  EXPECT_EQ(s.Estado, estLivre);
  EXPECT_EQ(s.COO, "000812");
  ASSERT_FALSE(a.docs.Cupons.empty());
  EXPECT_TRUE(a.docs.Cupons.back().Fechado);
  EXPECT_FALSE(a.docs.Cupons.back().Cancelado);
  EXPECT_EQ(a.impressora.LivrosDaImpressora().NaoFiscaisCancelados, 0);
}

// The payment register the printer reports (read through the driver) agrees
// with its books after the last receipt is cancelled: the cancelled receipt's
// payments leave their methods' totals.
TEST(BematechLivros, CancelamentoDoUltimoCupomTiraSeusPagamentosDoRegistrador) {
  for (bool nova : {true, false}) {
    SCOPED_TRACE(nova ? "nova geracao" : "geracao antiga");
    AmbienteLivros a(nova);
    const auto venda = [&a](double valor) {
      a.ecf.AbreCupom();
      a.ecf.VendeItem("7891", "ARROZ", "01", 1, valor);
      a.ecf.SubtotalizaCupom(0);
      a.ecf.EfetuaPagamento("01", valor);
      a.ecf.FechaCupom("");
    };
    venda(8.70);
    venda(4.35);
    a.ecf.CancelaCupom();  // the last receipt, already closed
    a.Bema()->LerTotaisFormaPagamento();
    TVornECFFormaPagamento* fpg = a.Bema()->AchaFPGIndice("01");
    ASSERT_NE(fpg, nullptr);
    const sim::Livros livros = a.impressora.LivrosDaImpressora();
    ASSERT_EQ(livros.PagamentosCent.count(fpg->Descricao), 1u);
    EXPECT_EQ(livros.PagamentosCent.at(fpg->Descricao), 870);
    EXPECT_DOUBLE_EQ(fpg->Total, 8.70);
  }
}

// An item's percentage discount is announced as the printer books it: 10 %
// of 3 x 3,33 is 0,99 on old firmware (the printer drops the fraction of a
// cent) and 1,00 in the newer form (the driver sends the amount, rounded).
TEST(BematechLivros, DescontoPercentualDoItemComoAImpressoraRegistra) {
  struct Caso {
    bool nova;
    int64_t centavos;
  };
  for (const Caso& c : {Caso{false, 99}, Caso{true, 100}}) {
    SCOPED_TRACE(c.nova ? "nova geracao" : "geracao antiga");
    AmbienteLivros a(c.nova);
    a.ecf.AbreCupom();
    a.ecf.VendeItem("7891", "ARROZ", "01", 3, 3.33, 10, "", "%", "D");
    ASSERT_EQ(a.docs.Atual.Itens.size(), 1u);
    EXPECT_EQ(a.docs.Atual.Itens[0].Desconto, c.centavos);
    EXPECT_TRUE(a.Bema()->ItemEnviado().TemDescontoAcrescimo);
    EXPECT_EQ(a.Bema()->ItemEnviado().DescontoAcrescimoCent, -c.centavos);
  }
}

// The morning after: the Z blocks the rest of its day, also for a program
// started again after it; on the printer's next date the first receipt is
// sold without a reading first, and it is the new day's only sale.
TEST(BematechLivros, ManhaSeguinteVendeOPrimeiroCupomDepoisDaZ) {
  for (bool nova : {true, false}) {
    SCOPED_TRACE(nova ? "nova geracao" : "geracao antiga");
    AmbienteLivros a(nova);
    a.ecf.AbreCupom();
    a.ecf.VendeItem("1", "ARROZ", "01", 1, 3.10);
    a.ecf.SubtotalizaCupom(0);
    a.ecf.EfetuaPagamento("01", 3.10);
    a.ecf.FechaCupom("");
    a.ecf.ReducaoZ(0);
    const sim::Livros aposZ = a.impressora.LivrosDaImpressora();
    a.ecf.Desativar();
    teste::ConfereBloqueadaNoDiaDaZ(ecfBematech, true);
    a.impressora.DataHora = "151226080000";
    TVornECF manha;
    teste::AtivaComoNoReinicio(manha, ecfBematech);
    EXPECT_EQ(manha.Estado(), estLivre);
    manha.AbreCupom();
    manha.VendeItem("2", "FEIJAO", "01", 1, 4.20);
    manha.SubtotalizaCupom(0);
    manha.EfetuaPagamento("01", 4.20);
    manha.FechaCupom("");
    const sim::Livros l = a.impressora.LivrosDaImpressora();
    EXPECT_EQ(l.Aberto, sim::Livros::Nenhum);
    EXPECT_EQ(l.COO, aposZ.COO + 1);
    EXPECT_EQ(l.VendaBrutaCent, 420);
    EXPECT_EQ(l.GrandeTotalCent, aposZ.GrandeTotalCent + 420);
    EXPECT_EQ(l.PagamentosCent.at(a.docs.FormasPagamento.at(0).Descricao), 420);
    manha.Desativar();
  }
}

// The day's non-fiscal total covers every slot the printer books, supply
// included, though the Z record holds the totals of types 1 to 9 only: the
// Z data of the reduction the driver made sign the figure the driver read
// before it, which is the printer's books.
TEST(BematechLivros, TotalNaoFiscalDaReducaoIncluiSuprimento) {
  for (bool nova : {true, false}) {
    SCOPED_TRACE(nova ? "nova geracao" : "geracao antiga");
    AmbienteLivros a(nova);
    a.ecf.EmiteComprovanteNaoFiscal("SU", 37.77, "01", "", 0);
    a.ecf.EmiteComprovanteNaoFiscal("01", 4.57, "01", "", 0);
    EXPECT_DOUBLE_EQ(a.ecf.TotalNaoFiscal(), 42.34);
    EXPECT_EQ(a.impressora.LivrosDaImpressora().NaoFiscalCent, 4234);
    a.ecf.ReducaoZ(0);
    const std::string z = a.ecf.DadosUltimaReducaoZ();
    EXPECT_NE(z.find("TotalNaoFiscal = 42,34\r\n"), std::string::npos) << z;
  }
}

// The non-fiscal totals cannot be read before the Z: the reduction still
// goes, and its Z data leave the day's non-fiscal total out (the day waits
// for it) rather than sign the record's part of it.
TEST(BematechLivros, TotalNaoFiscalIlegivelAntesDaReducaoFicaDeFora) {
  AmbienteLivros a;
  a.ecf.EmiteComprovanteNaoFiscal("SU", 37.77, "01", "", 0);
  a.ecf.EmiteComprovanteNaoFiscal("01", 4.57, "01", "", 0);
  a.Bema()->LerTotaisComprovanteNaoFiscal();
  // Information 33 goes unanswered from now on.
  a.impressora.Comandos[std::string("#") + '\x21'] = [](const std::string&) {
    SimBematech::Resposta r;
    r.Mudo = true;
    return r;
  };
  const int crz = a.tabelas.CRZ;
  a.ecf.ReducaoZ(0);
  EXPECT_EQ(a.tabelas.CRZ, crz + 1);
  a.impressora.Comandos.erase(std::string("#") + '\x21');
  const std::string z = a.ecf.DadosUltimaReducaoZ();
  EXPECT_EQ(z.find("TotalNaoFiscal"), std::string::npos) << z;
  EXPECT_NE(z.find("VendaBruta"), std::string::npos) << z;
}

// The owner's numbers and the serial number carry no check of their own: with
// one digit of the reply damaged on the way, the reader raises or, having
// read again, answers the printer's own text; never the damaged one.
TEST(BematechLivros, IdentidadeComDigitoDanificadoNuncaVoltaEstragada) {
  struct Caso {
    const char* nome;
    std::function<std::string(TVornECF&)> le;
  };
  const std::vector<Caso> casos = {
      {"CNPJ", [](TVornECF& e) { return e.CNPJ(); }},
      {"IE", [](TVornECF& e) { return e.IE(); }},
      {"NumSerie", [](TVornECF& e) { return e.NumSerie(); }},
  };
  for (bool nova : {true, false}) {
    AmbienteLivros a(nova);
    for (const Caso& c : casos) {
      SCOPED_TRACE(std::string(nova ? "nova " : "antiga ") + c.nome);
      const std::string limpo = c.le(a.ecf);
      sim::LinhaScript* linha = a.bancada.Linha("COM1");
      linha->Respostas = 0;
      linha->Danificou = false;
      linha->DanificaNaResposta = 1;
      linha->DanificaDigito = 3;
      try {
        EXPECT_EQ(c.le(a.ecf), limpo);
      } catch (const EVornECFSemResposta&) {
      }
      EXPECT_TRUE(linha->Danificou);
      linha->DanificaNaResposta = 0;
    }
  }
}

// A program started after the Z (the one that made it stopped before keeping
// its data) has no reading of the whole non-fiscal list from before it: the
// record gives types 1 to 9 only, so supply and withdrawal are not read. The
// Z data keep what the record gives and leave the day's non-fiscal total out
// (the day waits for it) rather than sign the record's part of it.
TEST(BematechLivros, TotalNaoFiscalLidoDepoisDeReiniciarFicaDeFora) {
  AmbienteLivros a;
  a.ecf.EmiteComprovanteNaoFiscal("SU", 37.77, "01", "", 0);
  a.ecf.EmiteComprovanteNaoFiscal("01", 4.57, "01", "", 0);
  a.ecf.ReducaoZ(0);
  a.ecf.Desativar();

  TVornECF novo;
  novo.SetModelo(ecfBematech);
  novo.SetPorta("COM1");
  novo.SetReTentar(false);
  novo.SetTimeOut(3);
  novo.Ativar();
  const std::string z = novo.DadosUltimaReducaoZ();
  EXPECT_EQ(z.find("TotalNaoFiscal"), std::string::npos) << z;
  // The type the record holds keeps its figure; the slots it does not hold
  // are not written as 0.
  std::string tipo01;
  for (const auto& c : *novo.ComprovantesNaoFiscais())
    if (c && c->Indice == "01") tipo01 = c->Descricao;
  ASSERT_FALSE(tipo01.empty());
  EXPECT_NE(z.find("01_" + tipo01 + " = 4,57\r\n"), std::string::npos) << z;
  EXPECT_EQ(z.find("SU_"), std::string::npos) << z;
  EXPECT_EQ(z.find("SA_"), std::string::npos) << z;
  EXPECT_NE(z.find("VendaBruta"), std::string::npos) << z;
  novo.Desativar();
}
