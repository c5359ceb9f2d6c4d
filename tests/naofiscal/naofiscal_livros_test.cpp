// The emulated printer's books are its state file: what a receipt books
// there (counters, the receipt, the rates, the day's gross sale and grand
// total, the payment methods) is what the simulator reports, and the
// whole-day set starts from a state file of its own with its tables.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "naofiscal/NaoFiscalAmbiente.h"
#include "sim/DiaInteiro.h"

using namespace vorn;
using vorn::sim::Livros;
using vorn::teste::AmbienteNaoFiscal;

TEST(NaoFiscalLivros, LivrosLidosDoArquivoDeEstado) {
  AmbienteNaoFiscal a;
  EXPECT_FALSE(a.impressora.LivrosDaImpressora().Conhecidos);  // no state file yet
  a.ecf->Ativar();
  const Livros antes = a.impressora.LivrosDaImpressora();
  ASSERT_TRUE(antes.Conhecidos);
  a.ecf->ProgramaAliquota(18, 'T', "");
  a.ecf->AbreCupom();
  a.ecf->VendeItem("1", "A", "04", 2, 10.00);
  a.ecf->VendeItem("2", "B", "04", 1, 7.77);
  a.ecf->CancelaItemVendido(2);
  a.ecf->SubtotalizaCupom(-0.50);
  {
    const Livros l = a.impressora.LivrosDaImpressora();
    EXPECT_EQ(l.Aberto, Livros::CupomFiscal);
    EXPECT_EQ(l.Itens, 2);
    EXPECT_EQ(l.ItensCancelados, 1);
    EXPECT_EQ(l.SubtotalCent, 1950);
    EXPECT_DOUBLE_EQ(a.ecf->Subtotal(), 19.50);
  }
  a.ecf->EfetuaPagamento("01", 20.00);
  a.ecf->FechaCupom();

  const Livros l = a.impressora.LivrosDaImpressora();
  EXPECT_EQ(l.Aberto, Livros::Nenhum);
  EXPECT_EQ(l.COO, antes.COO + 1);
  EXPECT_EQ(l.CCF, antes.CCF + 1);
  EXPECT_EQ(l.COO, StrToInt(a.ecf->NumCupom()));
  EXPECT_EQ(l.VendaBrutaCent - antes.VendaBrutaCent, 2777);
  EXPECT_EQ(l.GrandeTotalCent - antes.GrandeTotalCent, 2777);
  EXPECT_EQ(l.Totalizadores.at("04T1800"), 1950);
  EXPECT_EQ(l.Totalizadores.at("F1"), 0);
  EXPECT_EQ(l.PagamentosCent.at("DINHEIRO"), 1950);  // the change given back from cash
  EXPECT_DOUBLE_EQ(a.ecf->GrandeTotal(), static_cast<double>(l.GrandeTotalCent) / 100);
}

TEST(NaoFiscalLivros, ConjuntoDoDiaComecaDoSeuArquivoDeEstado) {
  const sim::ConjuntoDia* dia = sim::ConjuntoDiaDeNome("naofiscal");
  ASSERT_NE(dia, nullptr);
  sim::Bancada bancada;
  std::unique_ptr<sim::SimImpressora> impressora = dia->CriaImpressora();
  bancada.Conecta("COM1", impressora.get());
  {
    TVornECF ecf;
    ecf.SetModelo(dia->Modelo);
    ecf.SetPorta("COM1");
    ecf.SetIntervaloAposComando(0);
    dia->Prepara(ecf);
    ecf.Ativar();
    const Livros antes = impressora->LivrosDaImpressora();
    ASSERT_TRUE(antes.Conhecidos);
    EXPECT_EQ(antes.COO, 123);
    EXPECT_EQ(antes.Totalizadores.at("04T1800"), 15017);
    ecf.AbreCupom();
    ecf.VendeItem("1", "A", dia->Aliquota, 3, 4.35);
    ecf.SubtotalizaCupom();
    ecf.EfetuaPagamento(dia->Pagamento1, 10.00);
    ecf.EfetuaPagamento(dia->Pagamento2, 5.00);
    ecf.FechaCupom();
    const Livros l = impressora->LivrosDaImpressora();
    EXPECT_EQ(l.COO, 124);
    EXPECT_EQ(l.Totalizadores.at("04T1800"), 15017 + 1305);
    EXPECT_EQ(l.VendaBrutaCent - antes.VendaBrutaCent, 1305);
    EXPECT_EQ(l.PagamentosCent.at("CARTAO") - antes.PagamentosCent.at("CARTAO"), 500);
    ecf.Desativar();
  }
  DefinePastaPrograma("");
}
