// The emulated printer's day in simulated time: the Z reduction closes the
// day, the printer stays blocked until midnight, then asks for the X reading
// that opens the new movement day; a day left without its Z asks for it.
#include <gtest/gtest.h>

#include "NaoFiscalAmbiente.h"
#include "platform/DataHora.h"

using namespace vorn;
using namespace vorn::teste;

namespace {

void Venda(TVornECF& ecf, double valor) {
  ecf.AbreCupom();
  ecf.VendeItem("1", "ITEM", "01", 1, valor);
  ecf.SubtotalizaCupom();
  ecf.EfetuaPagamento("01", valor);
  ecf.FechaCupom();
}

TEST(NaoFiscalDia, ReducaoZBloqueiaAteAMeiaNoiteEDepoisExigeLeituraX) {
  AmbienteNaoFiscal a;
  a.ecf->Ativar();
  TVornECFNaoFiscal* d = a.Driver();
  Venda(*a.ecf, 10);
  Venda(*a.ecf, 5);
  EXPECT_EQ(a.ecf->NumCupom(), "000002");
  EXPECT_DOUBLE_EQ(a.ecf->VendaBruta(), 15);
  EXPECT_EQ(a.ecf->NumCRZ(), "0000");

  // 10:00: the Z closes the day.
  a.ecf->ReducaoZ();
  EXPECT_EQ(a.ecf->Estado(), estBloqueada);
  EXPECT_EQ(a.ecf->NumCupom(), "000003");
  EXPECT_EQ(d->ReducoesZ(), 1);
  // The counter the day's records take is the one the reduction moved.
  EXPECT_EQ(a.ecf->NumCRZ(), "0001");
  EXPECT_EQ(d->COOInicial(), 3);
  EXPECT_EQ(d->COOFinal(), 3);
  EXPECT_DOUBLE_EQ(a.ecf->VendaBruta(), 0);
  EXPECT_DOUBLE_EQ(a.ecf->TotalSubstituicaoTributaria(), 0);
  EXPECT_DOUBLE_EQ(a.ecf->GrandeTotal(), 15);
  EXPECT_EQ(d->TabelaFormasPagamento()[0].TotalDia, 0);
  EXPECT_EQ(a.Variavel("Estado"), "6");
  EXPECT_EQ(a.Variavel("ReducoesZ"), "1");

  // Still the same day: no second Z, no sale.
  a.AvancaRelogio(13.0 / 24);  // 23:00
  EXPECT_EQ(a.ecf->Estado(), estBloqueada);
  FalhaExata<Exception>([&] { a.ecf->ReducaoZ(); }, "Dia já foi fechado. Redução Z já emitida");
  FalhaExata<EVornECFCMDInvalido>([&] { a.ecf->AbreCupom(); }, "Reduçao Z de hoje já emitida, ECF bloqueado até as 00:00");
  EXPECT_EQ(a.ecf->NumCupom(), "000003");

  // After midnight the X reading is required, and only it opens the day.
  a.AvancaRelogio(2.0 / 24);  // 01:00 the next day
  EXPECT_EQ(a.ecf->Estado(), estRequerX);
  EXPECT_EQ(a.Variavel("Estado"), "8");
  EXPECT_THROW(a.ecf->AbreCupom(), EVornECFCMDInvalido);
  a.ecf->LeituraX();
  EXPECT_EQ(a.ecf->Estado(), estLivre);
  EXPECT_EQ(d->LeiturasX(), 1);
  EXPECT_EQ(a.ecf->NumCupom(), "000004");
  EXPECT_EQ(d->COOInicial(), 4);
  EXPECT_EQ(DateOf(a.ecf->DataMovimento()), EncodeDate(2026, 12, 15));
  EXPECT_EQ(a.Variavel("DiaMovimento"), "15/12/2026");

  // The new day sells.
  Venda(*a.ecf, 7);
  EXPECT_EQ(a.ecf->NumCupom(), "000005");
  EXPECT_EQ(d->COOInicial(), 4);
  EXPECT_EQ(d->COOFinal(), 5);
  EXPECT_DOUBLE_EQ(a.ecf->VendaBruta(), 7);
  EXPECT_DOUBLE_EQ(a.ecf->GrandeTotal(), 22);
}

TEST(NaoFiscalDia, LeituraXNoDiaLivreNaoMudaODia) {
  AmbienteNaoFiscal a;
  a.ecf->Ativar();
  Venda(*a.ecf, 10);
  const TDateTime dia = a.ecf->DataMovimento();
  a.AvancaRelogio(1.0 / 24);
  a.ecf->LeituraX();
  EXPECT_EQ(a.ecf->DataMovimento(), dia);
  EXPECT_EQ(a.Driver()->COOInicial(), 0);
  EXPECT_EQ(a.Driver()->COOFinal(), 2);
  EXPECT_EQ(a.ecf->Estado(), estLivre);
  // The X reading books nothing: the day's totals stay.
  EXPECT_DOUBLE_EQ(a.ecf->VendaBruta(), 10);
}

TEST(NaoFiscalDia, DiaSemReducaoZExigeAZQueAbreONovoDia) {
  AmbienteNaoFiscal a;
  a.ecf->Ativar();
  Venda(*a.ecf, 10);
  a.ecf->Desativar();
  a.AvancaRelogio(1);  // the program comes back the next day
  a.NovoComponente();
  a.ecf->Ativar();
  EXPECT_EQ(a.ecf->Estado(), estRequerZ);
  EXPECT_EQ(a.Variavel("Estado"), "7");
  FalhaExata<EVornECFCMDInvalido>(
      [&] { a.ecf->AbreCupom(); },
      "Redução Z de dia anterior não emitida.\n Imprima uma Redução Z para poder vender");
  a.ecf->ReducaoZ();
  EXPECT_EQ(a.ecf->Estado(), estLivre);
  EXPECT_EQ(DateOf(a.ecf->DataMovimento()), EncodeDate(2026, 12, 15));
  EXPECT_EQ(a.Driver()->COOInicial(), 2);
  Venda(*a.ecf, 3);
  EXPECT_EQ(a.ecf->NumCupom(), "000003");
}

TEST(NaoFiscalDia, ReceitaAbertaNaViradaDoDiaExigeReducaoZ) {
  AmbienteNaoFiscal a;
  a.ecf->Ativar();
  a.ecf->AbreCupom();
  a.AvancaRelogio(1);
  EXPECT_EQ(a.ecf->Estado(), estRequerZ);
  // The management report is still allowed when a reading is due.
  a.ecf->AbreRelatorioGerencial();
  a.ecf->FechaRelatorio();
  EXPECT_EQ(a.ecf->Estado(), estRequerZ);
}

TEST(NaoFiscalDia, EstadoDesconhecidoNoArquivoLeComoLivreMesmoNoutroDia) {
  for (const char* estado : {"0", "1"}) {
    SCOPED_TRACE(estado);
    AmbienteNaoFiscal a;
    a.ecf->Ativar();
    a.ecf->Desativar();
    TMemIniFile ini = a.Estado();
    ini.WriteString("Variaveis", "Estado", estado);
    GravaArquivoAtomico(a.ArquivoEstado(), TextoDeLinhas(ini.GetStrings()));
    a.AvancaRelogio(1);
    a.NovoComponente();
    // The driver alone: the component asks the state during its activation.
    TVornECFNaoFiscal* d = a.Driver();
    d->Ativar();
    EXPECT_EQ(d->Estado(), estLivre);
    EXPECT_EQ(a.Variavel("Estado"), "2");
    // The next query applies the day rule.
    EXPECT_EQ(d->Estado(), estRequerZ);
    d->Desativar();
  }
}

}  // namespace

TEST(NaoFiscalDia, RelatorioAntesDaLeituraXNaoPedeSegundaReducao) {
  for (const bool reinicia : {false, true}) {
    SCOPED_TRACE(reinicia ? "restarted with the report open" : "same session");
    AmbienteNaoFiscal a;
    a.ecf->Ativar();
    TVornECFNaoFiscal* d = a.Driver();
    Venda(*a.ecf, 10);
    a.ecf->ReducaoZ();
    a.AvancaRelogio(15.0 / 24);  // 01:00 the next day
    ASSERT_EQ(a.ecf->Estado(), estRequerX);

    // A management report is allowed before the X reading; the day it
    // follows stays reduced.
    a.ecf->AbreRelatorioGerencial();
    a.ecf->LinhaRelatorioGerencial("FECHAMENTO DE CAIXA");
    if (reinicia) {
      a.ecf->Desativar();
      a.ecf->Ativar();
      d = a.Driver();
    }
    a.ecf->FechaRelatorio();
    EXPECT_EQ(a.ecf->Estado(), estRequerX);
    EXPECT_EQ(a.Variavel("Estado"), "8");
    FalhaExata<Exception>([&] { a.ecf->ReducaoZ(); },
                        "O Estado da Impressora não é \"LIVRE\" Cancele o último Documento");
    EXPECT_EQ(d->ReducoesZ(), 1);

    // The X reading opens the new day, which closes with its own Z.
    a.ecf->LeituraX();
    EXPECT_EQ(a.ecf->Estado(), estLivre);
    EXPECT_EQ(DateOf(a.ecf->DataMovimento()), EncodeDate(2026, 12, 15));
    Venda(*a.ecf, 7);
    a.ecf->ReducaoZ();
    EXPECT_EQ(d->ReducoesZ(), 2);
    EXPECT_EQ(a.ecf->Estado(), estBloqueada);
  }
}
