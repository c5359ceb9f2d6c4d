// The open receipt's journal: items, item cancellations, the subtotal and
// payments are appended beside the state file instead of rewriting it (each
// announced before the printer is told, then noted as made), replayed on
// every reading of the state, and taken into the state file at its next full
// write.
#include <gtest/gtest.h>

#include <string>

#include "rfd/AmbienteRFD.h"

using namespace vorn;
using teste::Ativo;

namespace {

std::string Diario(teste::AmbienteRFD& a) { return a.Log("cupom.jnl"); }

}  // namespace

TEST(RFDDiario, ItensVaoAoDiarioSemReescreverOEstado) {
  Ativo a;
  a.ecf->AtribuiConsumidor("123.456.789-09", "FULANO");
  a.ecf->AbreCupom();
  const std::string estado = teste::Le(a.Log("cupom.ini"));
  a.ecf->VendeItem("1", "ARROZ", "01", 2, 10.50);
  a.ecf->VendeItem("2", "FEIJAO", "02", 1.5, 7.99, 0.50, "KG", "$", "D");
  a.ecf->VendeItem("3", "LEITE", "01", 3, 1.00);
  a.ecf->CancelaItemVendido(2);
  EXPECT_EQ(teste::Le(a.Log("cupom.ini")), estado);
  // Each change: its announcement, then its line once the printer made it.
  EXPECT_EQ(LinhasDeTexto(teste::Le(Diario(a))).size(), 8u);

  // A restart reads the items back from the journal.
  a.Reinicia();
  TVornRFDCupom& c = a.rfd->Cupom();
  ASSERT_EQ(c.ListaItens.size(), 3u);
  EXPECT_EQ(c.ListaItens[1]->Descricao, "FEIJAO");
  EXPECT_EQ(c.ListaItens[1]->Qtd, 1.5);
  EXPECT_EQ(c.ListaItens[1]->ValorUnit, 7.99);
  EXPECT_EQ(c.ListaItens[1]->Unidade, "KG");
  EXPECT_EQ(c.ListaItens[1]->Desconto, 0.50);
  EXPECT_EQ(c.ListaItens[1]->Cancelado(), 'S');
  EXPECT_EQ(c.ListaItens[2]->Cancelado(), 'N');

  // The subtotal and the payments go to the journal too.
  a.ecf->SubtotalizaCupom();
  a.ecf->EfetuaPagamento("01", 30.00);
  EXPECT_EQ(teste::Le(a.Log("cupom.ini")), estado);
  EXPECT_EQ(LinhasDeTexto(teste::Le(Diario(a))).size(), 12u);

  // The close writes the state file whole: the journal is in it.
  a.ecf->FechaCupom();
  EXPECT_FALSE(teste::Existe(Diario(a)));
  TMemIniFile ini(LinhasDeTexto(teste::Le(a.Log("cupom.ini"))));
  EXPECT_EQ(ini.ReadString("Item_Cupom001", "Descricao", ""), "FEIJAO");
  EXPECT_EQ(ini.ReadString("Item_Cupom001", "Cancelado", ""), "S");
  EXPECT_EQ(ini.ReadString("Item_Cupom002", "Codigo", ""), "3");
  EXPECT_EQ(ini.ReadString("Pagamento_Cupom00", "ValorPago", ""), "30");

  // The receipt's records come out whole.
  a.rfd->Documento("CN");
  EXPECT_FALSE(teste::Existe(Diario(a)));
  EXPECT_FALSE(teste::Existe(a.Log("cupom.ini")));
  const auto e15 = teste::Log(a, "e15.txt");
  ASSERT_EQ(e15.size(), 3u);
  EXPECT_EQ(e15[1].substr(29, 6), "FEIJAO");
  EXPECT_EQ(e15[1][184], 'S');
  ASSERT_EQ(teste::Log(a, "e21.txt").size(), 1u);
}

// What a stop can leave in the journal: the piece of a line whose append
// never ended, a line that does not check, lines of a receipt already
// finished. None is taken, and what follows them still counts.
TEST(RFDDiario, PedacosELinhasAlheiasSaoIgnorados) {
  Ativo a;
  a.ecf->AbreCupom();
  a.ecf->VendeItem("1", "ARROZ", "01", 1, 1.00);
  const std::string alheia = teste::Le(Diario(a));  // the previous receipt's
  a.ecf->CancelaCupom();
  a.ecf->AbreCupom();
  a.ecf->VendeItem("2", "FEIJAO", "01", 1, 2.00);
  const std::string linha = teste::Le(Diario(a));
  // A line that does not check: a value changed, as a second item.
  std::string adulterada = linha;
  adulterada.replace(adulterada.find("FEIJAO"), 6, "FEIJAX");
  adulterada.replace(adulterada.find("Item_Cupom000"), 13, "Item_Cupom001");
  GravaArquivoAtomico(Diario(a), alheia + linha + adulterada + adulterada.substr(0, adulterada.size() / 2));
  a.Reinicia();
  ASSERT_EQ(a.rfd->Cupom().ListaItens.size(), 1u);
  EXPECT_EQ(a.rfd->Cupom().ListaItens[0]->Descricao, "FEIJAO");

  // The next item starts a line of its own after the piece.
  a.ecf->VendeItem("3", "LEITE", "01", 1, 2.00);
  a.Reinicia();
  ASSERT_EQ(a.rfd->Cupom().ListaItens.size(), 2u);
  EXPECT_EQ(a.rfd->Cupom().ListaItens[1]->Descricao, "LEITE");
}

// A journal without a state file belongs to no receipt: the next receipt
// does not take its lines.
TEST(RFDDiario, DiarioSemEstadoNaoPassaAoProximoCupom) {
  Ativo a;
  a.ecf->AbreCupom();
  a.ecf->VendeItem("1", "ARROZ", "01", 1, 1.00);
  const std::string diario = teste::Le(Diario(a));
  a.ecf->CancelaCupom();
  ASSERT_FALSE(teste::Existe(a.Log("cupom.ini")));
  GravaArquivoAtomico(Diario(a), diario);
  a.Reinicia();
  a.ecf->AbreCupom();
  EXPECT_TRUE(a.rfd->Cupom().ListaItens.empty());
  EXPECT_FALSE(teste::Existe(Diario(a)));
  a.Reinicia();
  EXPECT_TRUE(a.rfd->Cupom().ListaItens.empty());
}
