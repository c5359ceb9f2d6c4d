// The Quattro printer's books against what the driver reads and records: an
// item cancelled leaves the subtotal at the items left, a whole day adds up
// in the registers the driver reads before the Z and a new day starts after
// it, the item as sent is the item booked (by the printer's rounding
// setting, the base of a percentage discount too), and a cancel whose
// answer is lost is settled by asking the printer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "apoio/CupomDosLivros.h"
#include "quattro/AmbienteQuattro.h"
#include "sim/DiaInteiro.h"

using namespace vorn;
using vorn::teste::AmbienteQuattro;
using CmdsLivros = std::vector<std::string>;

namespace {

TEST(QuattroLivros, ItemCanceladoSaiDoSubtotalEDaAliquota) {
  AmbienteQuattro a;
  a.Ativa();
  const sim::Livros antes = a.impressora.LivrosDaImpressora();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "T01", 1, 12.25);
  a.ecf.VendeItem("2", "FEIJAO", "T01", 1, 26.75);
  a.ecf.VendeItem("3", "SAL", "T01", 1, 6.75);
  a.ecf.CancelaItemVendido(3);
  const sim::Livros l = a.impressora.LivrosDaImpressora();
  EXPECT_EQ(l.SubtotalCent, 3900);
  EXPECT_EQ(l.ItensCancelados, 1);
  EXPECT_DOUBLE_EQ(a.ecf.Subtotal(), 39.00);
  EXPECT_EQ(l.VendaBrutaCent - antes.VendaBrutaCent, 4575);
  EXPECT_EQ(l.CancelamentosCent - antes.CancelamentosCent, 675);
  EXPECT_EQ(l.Totalizadores.at("01T1800") - antes.Totalizadores.at("01T1800"), 3900);
  EXPECT_THROW(a.ecf.CancelaItemVendido(3), EVornECFSemResposta);
  EXPECT_EQ(a.impressora.LivrosDaImpressora().SubtotalCent, 3900);
}

TEST(QuattroLivros, DiaInteiro) {
  int conjuntos = 0;
  for (const sim::ConjuntoDia& c : sim::ConjuntosDia()) {
    if (c.Familia != "quattro") continue;
    ++conjuntos;
    AmbienteQuattro a;
    a.Ativa();
    TVornECF& ecf = a.ecf;
    auto& s = a.impressora;
    const sim::Livros inicio = s.LivrosDaImpressora();
    ecf.AbreCupom();
    ecf.VendeItem("1", "ARROZ", c.Aliquota, 2, 10.25);
    ecf.VendeItem("2", "FEIJAO", c.Aliquota, 1, 8.49, 0.49, "UN", "$", "D");
    ecf.VendeItem("3", "SAL", c.Aliquota, 3, 1.35);
    ecf.VendeItem("4", "OLEO", c.Aliquota, 1, 7.15);
    ecf.CancelaItemVendido(3);
    ecf.SubtotalizaCupom(-1.25);
    EXPECT_EQ(s.LivrosDaImpressora().SubtotalCent, 3440);
    ecf.EfetuaPagamento(c.Pagamento1, 20.00);
    ecf.EfetuaPagamento(c.Pagamento2, 20.00);
    ecf.FechaCupom("");
    const sim::Livros dia = s.LivrosDaImpressora();
    EXPECT_EQ(dia.Aberto, sim::Livros::Nenhum);
    EXPECT_EQ(dia.SubtotalCent, 3440);
    EXPECT_EQ(dia.PagoCent, 4000);
    EXPECT_EQ(dia.VendaBrutaCent - inicio.VendaBrutaCent, 2050 + 849 + 405 + 715);
    EXPECT_EQ(dia.DescontosCent - inicio.DescontosCent, 49 + 125);
    EXPECT_EQ(dia.CancelamentosCent - inicio.CancelamentosCent, 405);
    EXPECT_EQ(dia.Totalizadores.at("01T1800") - inicio.Totalizadores.at("01T1800"), 3440);
    EXPECT_EQ(dia.PagamentosCent.at("$CHEQUE") - inicio.PagamentosCent.at("$CHEQUE"), 2000);
    EXPECT_DOUBLE_EQ(ecf.VendaBruta(), dia.VendaBrutaCent / 100.0);
    EXPECT_DOUBLE_EQ(ecf.TotalDescontos(), dia.DescontosCent / 100.0);
    EXPECT_DOUBLE_EQ(ecf.TotalCancelamentos(), dia.CancelamentosCent / 100.0);
    EXPECT_DOUBLE_EQ(ecf.GrandeTotal(), dia.GrandeTotalCent / 100.0);
    ecf.LerTotaisAliquota();
    EXPECT_DOUBLE_EQ(ecf.Aliquotas()->Items(0)->Total, dia.Totalizadores.at("01T1800") / 100.0);

    ecf.ReducaoZ(0);
    ASSERT_EQ(s.Reducoes.size(), 1u);
    EXPECT_EQ(s.Reducoes[0].Totalizadores, dia.Totalizadores);
    const sim::Livros novo = s.LivrosDaImpressora();
    EXPECT_EQ(novo.CRZ, dia.CRZ + 1);
    EXPECT_EQ(novo.VendaBrutaCent, 0);
    EXPECT_EQ(novo.Totalizadores.at("01T1800"), 0);
    EXPECT_EQ(novo.GrandeTotalCent, dia.GrandeTotalCent);
    EXPECT_EQ(StrToInt(Trim(ecf.NumCRZ())), novo.CRZ);
  }
  EXPECT_EQ(conjuntos, 1);
}

// The record holds the fields sent and the total the printer computes by
// its rounding setting; a percentage discount is taken of that same total.
TEST(QuattroItem, RegistroDoItemComoEnviado) {
  struct Caso {
    char arredonda;
    double qtd, preco;
    int64_t total;
  };
  const Caso casos[] = {{'N', 1.2301, 99.99, 12298}, {'S', 1.2301, 99.99, 12299}, {'N', 3, 1.016, 304},
                        {'S', 3, 1.016, 305}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(1, c.arredonda) + " " + std::to_string(c.qtd));
    AmbienteQuattro a;
    a.impressora.LetraArredonda = c.arredonda;
    a.Ativa();
    a.ecf.AbreCupom();
    a.ecf.VendeItem("1", "ITEM", "T01", c.qtd, c.preco, 50, "UN", "%", "D");
    const TVornECFItemEnviado& e = a.ecf.ECF()->ItemEnviado();
    ASSERT_TRUE(e.Valido);
    EXPECT_EQ(e.CasasQtd, 3);
    EXPECT_EQ(e.CasasPreco, 3);
    EXPECT_EQ(e.TotalCent, c.total);
    EXPECT_EQ(e.TotalCent, a.impressora.ItensVendidos.back().TotalCent);
    // Half of the booked total, to the cent; the printer books what was sent.
    EXPECT_TRUE(e.TemDescontoAcrescimo);
    EXPECT_LE(std::abs(2 * e.DescontoAcrescimoCent + c.total), 1);
    EXPECT_EQ(a.impressora.LivrosDaImpressora().SubtotalCent, c.total + e.DescontoAcrescimoCent);
  }
}

// The cancel's answer is lost after the printer cancelled: it is asked, and
// nothing pays, closes or cancels again.
TEST(QuattroCupom, CancelamentoSemRespostaNaoRepete) {
  for (const bool pagando : {false, true}) {
    SCOPED_TRACE(pagando);
    AmbienteQuattro a;
    a.Ativa();
    a.ecf.AbreCupom();
    a.ecf.VendeItem("1", "ARROZ", "T01", 1, 10);
    if (pagando) a.ecf.SubtotalizaCupom();
    const int coo = a.impressora.COO;
    a.impressora.RespostasPerdidas["05"] = 1;
    a.Marca();
    a.ecf.CancelaCupom();
    EXPECT_EQ(a.AcoesDesde(), CmdsLivros{"05"});
    EXPECT_EQ(a.impressora.COO, coo + 1);
    EXPECT_EQ(a.impressora.LivrosDaImpressora().CuponsCancelados, 1);
    EXPECT_EQ(a.ecf.Estado(), estLivre);
  }
}

// The cancel of the last receipt, its outcome unknown: the printer is free
// either way, and the COO read before the cancel tells. An answer lost after
// the printer cancelled stands (nothing sent again); a frame spoiled on its
// way (the printer never took it) is sent again, once: the caller is never
// told of a cancel the printer did not make.
TEST(QuattroCupom, CancelamentoDoUltimoSemRespostaLidoNoCOO) {
  for (const bool chegou : {true, false}) {
    SCOPED_TRACE(chegou ? "the printer cancelled" : "the printer never got it");
    AmbienteQuattro a;
    a.Ativa();
    teste::ConfereCancelamentoDoUltimoSemResposta(a, chegou);
    EXPECT_EQ(a.ecf.Estado(), estLivre);
  }
}

// A reply lost after the printer carried out a step of the one-call
// non-fiscal receipt: the printer is asked before anything else goes, and a
// step it carried out stands: the receipt goes on as if the answer had come
// (nothing sent twice, nothing cancelled, nothing left open).
TEST(QuattroNaoFiscal, RespostaPerdidaLidaNaImpressora) {
  const CmdsLivros comprovante{"19", "0712000000002550", "1001000000002550{", "12"};
  for (const char* passo : {"19", "07", "10", "12"}) {
    SCOPED_TRACE(passo);
    AmbienteQuattro a;
    a.Ativa();
    const int coo = a.impressora.COO;
    const sim::Livros antes = a.impressora.LivrosDaImpressora();
    a.impressora.RespostasPerdidas[passo] = 1;
    a.Marca();
    EXPECT_NO_THROW(a.ecf.EmiteComprovanteNaoFiscal("12", 25.5, "01", ""));
    const sim::Livros l = a.impressora.LivrosDaImpressora();
    EXPECT_EQ(l.Aberto, sim::Livros::Nenhum);
    EXPECT_EQ(a.AcoesDesde(), comprovante);
    EXPECT_EQ(l.NaoFiscaisCancelados, antes.NaoFiscaisCancelados);
    EXPECT_EQ(l.NaoFiscalCent - antes.NaoFiscalCent, 2550);
    EXPECT_EQ(a.impressora.COO, coo + 1);
    EXPECT_EQ(a.ecf.Estado(), estLivre);
  }
}

// The printer refuses the payment of the one-call non-fiscal receipt: the
// refusal reaches the caller, and the receipt does not close unpaid: the
// printer cancels it while it is open.
TEST(QuattroNaoFiscal, PagamentoRecusadoChegaAQuemChamou) {
  AmbienteQuattro a;
  a.Ativa();
  const sim::Livros antes = a.impressora.LivrosDaImpressora();
  a.impressora.Recusas["10"] = {55, 1};
  a.Marca();
  std::string msg;
  try {
    a.ecf.EmiteComprovanteNaoFiscal("12", 25.5, "01", "");
    ADD_FAILURE() << "a recusa do pagamento não chegou a quem chamou";
  } catch (const EVornECFSemResposta& e) {
    msg = e.Message();
  }
  EXPECT_NE(msg.find("Modalidade de pagamento"), std::string::npos) << msg;
  EXPECT_EQ(a.AcoesDesde(), (CmdsLivros{"19", "0712000000002550", "1001000000002550{", "05"}));
  const sim::Livros l = a.impressora.LivrosDaImpressora();
  EXPECT_EQ(l.Aberto, sim::Livros::Nenhum);
  EXPECT_EQ(l.NaoFiscaisCancelados - antes.NaoFiscaisCancelados, 1);
  EXPECT_EQ(l.PagamentosCent, antes.PagamentosCent);
  EXPECT_EQ(l.NaoFiscalCent, antes.NaoFiscalCent);
}

// The state read after a lost answer is the printer's, not the payment the
// driver remembers: a receipt the printer closed reads free.
TEST(QuattroSituacao, LidaDaImpressora) {
  AmbienteQuattro a;
  a.Ativa();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "T01", 1, 10);
  a.ecf.SubtotalizaCupom();
  a.ecf.EfetuaPagamento("01", 10);
  TVornECFSituacao s = a.ecf.ECF()->SituacaoDocumento();
  EXPECT_EQ(s.Estado, estPagamento);
  EXPECT_DOUBLE_EQ(s.Subtotal, 10);
  EXPECT_DOUBLE_EQ(s.TotalPago, 10);
  a.impressora.RespostasPerdidas["12"] = 1;
  EXPECT_NO_THROW(a.ecf.FechaCupom(""));
  s = a.ecf.ECF()->SituacaoDocumento();
  EXPECT_EQ(s.Estado, estLivre);
  EXPECT_EQ(StrToInt(s.COO), a.impressora.COO);
}

}  // namespace
