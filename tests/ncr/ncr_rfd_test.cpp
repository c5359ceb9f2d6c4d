// The one-call non-fiscal receipt on the NCR printer with the RFD writer on:
// a lost answer never leaves a finished receipt without its document record.
#include <gtest/gtest.h>

#include "apoio/RegistroNaoFiscalRFD.h"
#include "rfd/VarreduraRFD.h"

using namespace vorn;

TEST(NCRRegistroNaoFiscal, RespostaPerdidaDeixaODocumentoEOPagamento) {
  teste::NaoFiscalComRespostaPerdidaDeixaODocumentoEOPagamento("ncr");
}

// The program restarted while the printer holds a non-fiscal receipt in its
// payments: the writer takes up no fiscal receipt for it, and the day file
// holds the receipts the printer made, no more.
TEST(NCRRegistroNaoFiscal, ReinicioComComprovanteEmPagamentoNaoRegistraCupomFiscal) {
  const teste::ConjuntoVarredura* c = nullptr;
  static const std::vector<teste::ConjuntoVarredura> conjuntos = teste::ConjuntosVarredura();
  for (const teste::ConjuntoVarredura& k : conjuntos)
    if (k.Nome == "ncr") c = &k;
  ASSERT_NE(c, nullptr);
  teste::AmbienteVarreduraRFD amb(*c, teste::ArquivoLogFalhas());
  ASSERT_TRUE(amb.aceito) << amb.recusa;
  teste::AmbienteLivros& a = amb.a;
  ASSERT_FALSE(a.cnf.empty());
  const std::string dia = DataParaAMD(amb.rfd.DiaMov());
  const sim::Livros inicio = a.Livros();
  a.ecf.AbreNaoFiscal();
  a.ecf.RegistraItemNaoFiscal(a.cnf, 10.00);
  a.ecf.SubtotalizaNaoFiscal();
  a.ecf.EfetuaPagamentoNaoFiscal(c->Pagamento, 10.00);
  a.ecf.Desativar();
  a.ecf.Ativar();
  a.ecf.FechaNaoFiscal();
  const sim::Livros antesZ = a.Livros();
  ASSERT_EQ(antesZ.Aberto, sim::Livros::Nenhum);
  const std::string arquivo = amb.rfd.NomeArquivoRFD(amb.rfd.DiaMov());
  a.ecf.ReducaoZ();
  ASSERT_TRUE(teste::Existe(arquivo)) << amb.rfd.Pendencia();
  EXPECT_EQ(teste::JulgaDiaRFD(teste::CorposDoDia(arquivo), antesZ, inicio.CCF >= 0 ? inicio.CCF - 1 : -1, 0, dia),
            std::vector<std::string>{});
}
