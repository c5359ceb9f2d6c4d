// A reply lost on the line in the one-call non-fiscal receipt: the printer is
// asked what it holds; a receipt this call opened is never cancelled by the
// cancel of the last receipt.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "UranoTeste.h"

namespace vorn::teste {
namespace {

// The reply to the next command that begins with `prefixo` is lost.
void PerdeRespostaUrano(AmbienteUrano& a, const std::string& prefixo) {
  sim::LinhaScript* l = a.bancada.Linha("COM1");
  auto feito = std::make_shared<bool>(false);
  l->AntesDeEnviar = [l, prefixo, feito](const std::string& bytes) {
    if (*feito || bytes.compare(0, 2 + prefixo.size(), "\x1B" "f" + prefixo) != 0) return;
    *feito = true;
    l->Respostas = 0;
    l->FalhaNaOperacao = 1;
    l->Falha = sim::LinhaScript::TipoFalha::RespostaPerdida;
  };
}

// A finished sale before, so that a cancel of "the last receipt" would show.
void VendaFechada(AmbienteUrano& a) {
  a.ecf.SetOperador("OP");
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "00", 1, 12.34);
  a.ecf.EfetuaPagamento("00", 12.34);
  a.ecf.FechaCupom("");
  a.Limpa();
}

// The item's reply is lost after the printer booked it (the receipt it
// opened took a COO): the item is read done, and the receipt goes on to its
// payment and close. Nothing is cancelled, the sale before stays, and the
// item went once.
TEST(UranoNaoFiscalFalhas, ItemSemRespostaLancadoSegueAteOFechamento) {
  AmbienteUrano a;
  VendaFechada(a);
  const sim::Livros antes = a.impressora.LivrosDaImpressora();
  PerdeRespostaUrano(a, "41");
  EXPECT_NO_THROW(a.ecf.EmiteComprovanteNaoFiscal("01", 50.00, "00", ""));
  int itens = 0;
  for (const std::string& c : a.Documentos()) {
    if (c.rfind("41", 0) == 0) ++itens;
    EXPECT_NE(c.rfind("07", 0), 0u) << c;
    EXPECT_NE(c.rfind("081", 0), 0u) << c;
  }
  EXPECT_EQ(itens, 1);
  EXPECT_EQ(a.impressora.Documento, 0);
  const sim::Livros depois = a.impressora.LivrosDaImpressora();
  EXPECT_EQ(depois.COO, antes.COO + 1);
  EXPECT_EQ(depois.NaoFiscalCent, antes.NaoFiscalCent + 5000);
  EXPECT_EQ(depois.NaoFiscaisCancelados, antes.NaoFiscaisCancelados);
  EXPECT_EQ(depois.CuponsCancelados, antes.CuponsCancelados);
  EXPECT_EQ(depois.CancelamentosCent, antes.CancelamentosCent);
  EXPECT_EQ(a.ecf.Estado(), estLivre);
}

// A sale open before the call: the printer refuses the item over it, and a
// lost reply must not make the library cancel the sale.
TEST(UranoNaoFiscalFalhas, ItemSemRespostaComVendaAbertaNaoCancelaAVenda) {
  AmbienteUrano a;
  a.ecf.SetOperador("OP");
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "00", 1, 12.34);
  a.Limpa();
  PerdeRespostaUrano(a, "41");
  EXPECT_THROW(a.ecf.EmiteComprovanteNaoFiscal("01", 50.00, "00", ""), EVornECFSemResposta);
  EXPECT_EQ(Legivel(a.Documentos()), Legivel({"4101" + std::string(20, ' ') + "000005000XXXXX"}));
  EXPECT_EQ(a.impressora.Documento, 1);
}

// The cancel of a non-fiscal receipt on a free printer sends nothing: "081"
// would cancel the last fiscal receipt.
TEST(UranoNaoFiscalFalhas, CancelaNaoFiscalComECFLivreNaoCancelaOUltimoCupom) {
  AmbienteUrano a;
  VendaFechada(a);
  const int cancelados = a.impressora.CuponsCancelados;
  a.ecf.CancelaNaoFiscal();
  EXPECT_TRUE(a.Documentos().empty());
  EXPECT_EQ(a.impressora.CuponsCancelados, cancelados);
}

// A command whose terminator is spoiled on the way gets no answer; the
// printer drops it after its transmission time-out, so the state read and
// the sale that follow are understood (not glued to the fragment and refused
// as unknown commands).
TEST(UranoLinhaFalhas, TerminadorEstragadoNaoAtrapalhaOComandoSeguinte) {
  AmbienteUrano a;
  a.ecf.SetOperador("OP");
  sim::LinhaScript* l = a.bancada.Linha("COM1");
  l->Operacoes = 0;
  l->FalhaNaOperacao = 1;
  l->Falha = sim::LinhaScript::TipoFalha::ByteCorrompido;
  EXPECT_THROW(a.ecf.Estado(), Exception);
  l->FalhaNaOperacao = 0;
  EXPECT_EQ(a.ecf.Estado(), estLivre);
  const sim::Livros antes = a.impressora.LivrosDaImpressora();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "00", 1, 12.34);
  a.ecf.EfetuaPagamento("00", 12.34);
  a.ecf.FechaCupom("");
  const sim::Livros depois = a.impressora.LivrosDaImpressora();
  EXPECT_EQ(depois.COO, antes.COO + 1);
  EXPECT_EQ(a.impressora.Documento, 0);
}

}  // namespace
}  // namespace vorn::teste
