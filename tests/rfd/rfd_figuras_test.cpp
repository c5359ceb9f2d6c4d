// What the writer takes from each printer family, on every registered
// command set: a figure the writer signs comes from the printer, or from
// another reading of it, never from a stand-in a driver answers when it
// cannot read the printer. An item whose reply was lost is settled by what
// the printer shows (its item count where the family reads it, else the
// receipt's subtotal), so the signed receipt is the printer's. A printer
// between its Z and the next day (no movement date yet) keeps the writer's
// day instead of stopping the component.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "apoio/PastaTemporaria.h"
#include "core/VornECF.h"
#include "platform/Sistema.h"
#include "rfd/AmbienteRFD.h"
#include "rfd/VarreduraRFD.h"
#include "rfd/VornRFD.h"
#include "sim/Simulacao.h"
#include "sim/ncr/SimNCR.h"

using namespace vorn;

namespace {

// The reply to the next frame carrying `texto` is lost on the line (the
// printer carries the command out). The flag says whether it happened.
std::shared_ptr<bool> FgPerdeRespostaCom(sim::LinhaScript* linha, const std::string& texto) {
  auto feito = std::make_shared<bool>(false);
  linha->AntesDeEnviar = [=](const std::string& bytes) {
    if (*feito || bytes.find(texto) == std::string::npos) return;
    *feito = true;
    linha->Falha = sim::LinhaScript::TipoFalha::RespostaPerdida;
    linha->FalhaNaOperacao = linha->Respostas + 1;
  };
  return feito;
}

// The records of one receipt (by COO) in the writer's logs.
struct FgCupom {
  std::vector<std::string> e14, e15;
};
FgCupom FgRegistrosDoCupom(TVornRFD& rfd, int64_t coo) {
  FgCupom r;
  for (const auto& l : teste::Corpos(teste::Le(rfd.DirLog() + "/e14.txt")))
    if (l.size() >= 12 && StrToIntDef(l.substr(6, 6), -1) == coo) r.e14.push_back(l);
  for (const auto& l : teste::Corpos(teste::Le(rfd.DirLog() + "/e15.txt")))
    if (l.size() >= 6 && StrToIntDef(l.substr(0, 6), -1) == coo) r.e15.push_back(l);
  return r;
}

}  // namespace

// For every set the writer records: the figures it takes from the driver
// (FigurasDoECF) are read from the printer. A driver that says it reads the
// last item's number answers the printer's count; one that says it reads the
// movement day does not answer the computer's clock for it.
TEST(RFDFiguras, AsFigurasQueODriverDizLerSaoAsDaImpressora) {
  for (const teste::ConjuntoVarredura& c : teste::ConjuntosVarredura()) {
    SCOPED_TRACE(c.Nome);
    teste::AmbienteVarreduraRFD amb(c, "");
    if (!amb.aceito || !amb.a.Livros().Conhecidos) continue;
    TVornECFClass& drv = *amb.a.ecf.ECF();
    const TVornRFDFiguras f = FigurasDoECF(drv);
    // Off the minute, so that a clock reading shows.
    amb.a.bancada.Relogio().Dorme(37 * 1000 + 123);
    if (f.DataMovimento) {
      EXPECT_NE(drv.DataMovimento(), Now()) << "DataMovimento answers the computer's clock";
    }
    if (f.NumUltimoItem) {
      amb.a.ecf.AbreCupom();
      amb.a.ecf.VendeItem("1", "ARROZ", c.Aliquota, 1, 1.23);
      amb.a.ecf.VendeItem("2", "FEIJAO", c.Aliquota, 1, 2.34);
      EXPECT_EQ(drv.NumUltimoItem(), amb.a.Livros().Itens);
      amb.a.ecf.CancelaCupom();
    }
  }
}

// For every set the writer records: the second item's reply is lost (the
// printer booked it), the sale goes on. The writer settles the item from
// the printer (its count, or the subtotal where the family cannot read the
// count) before the next one: the receipt's records are the printer's, with
// every item in its place.
TEST(RFDFiguras, ItemDeRespostaPerdidaRegistradoComoAImpressoraOFez) {
  for (const teste::ConjuntoVarredura& c : teste::ConjuntosVarredura()) {
    SCOPED_TRACE(c.Nome);
    teste::AmbienteVarreduraRFD amb(c, "");
    if (!amb.aceito || !amb.a.Livros().Conhecidos) continue;
    teste::AmbienteLivros& a = amb.a;
    a.ecf.AbreCupom();
    a.ecf.VendeItem("7891000100103", "ARROZ TIPO 1", c.Aliquota, 1, 13.34);
    const int itensAntes = a.Livros().Itens;
    auto perdida = FgPerdeRespostaCom(a.Linha(), "FEIJAO");
    try {
      a.ecf.VendeItem("7891000200200", "FEIJAO CARIOCA", c.Aliquota, 2, 2.50);
    } catch (const std::exception&) {
    }
    a.Linha()->AntesDeEnviar = nullptr;
    if (!*perdida || a.Livros().Aberto != sim::Livros::CupomFiscal || a.Livros().Itens != itensAntes + 1) {
      // The driver sent the item again, or the printer did not book it:
      // not the case this test is about.
      teste::EncerraAberto(a);
      continue;
    }
    a.ecf.VendeItem("7891000300307", "OLEO DE SOJA", c.Aliquota, 1, 4.00);
    a.ecf.SubtotalizaCupom();
    const sim::Livros livros = a.Livros();
    a.Pagamento(c.Pagamento, static_cast<double>(livros.SubtotalCent) / 100);
    a.ecf.FechaCupom("");
    amb.rfd.Cupom().FinalizaCupom();
    const FgCupom r = FgRegistrosDoCupom(amb.rfd, livros.COO);
    ASSERT_EQ(r.e14.size(), 1u);
    EXPECT_EQ(StrToIntDef(r.e14[0].substr(62, 14), -1), livros.SubtotalCent);
    EXPECT_EQ(StrToIntDef(r.e14[0].substr(62, 14), -1), 1334 + 500 + 400);
    ASSERT_EQ(r.e15.size(), 3u);
    const int64_t esperados[] = {1334, 500, 400};
    for (size_t i = 0; i < r.e15.size(); ++i) {
      EXPECT_EQ(StrToIntDef(r.e15[i].substr(12, 3), -1), static_cast<int>(i + 1));
      EXPECT_EQ(StrToIntDef(r.e15[i].substr(163, 14), -1), esperados[i]);
    }
  }
}

// NCR after its Z tells no movement date (000000) until the reading that
// opens the next day. The program restarts in between: the component comes
// up with the writer on and the day it holds; the reading then opens the
// next day, whose documents go to it.
TEST(RFDFiguras, ImpressoraSemDataDepoisDaReducaoMantemODiaDoRegistro) {
  const teste::ConjuntoVarredura* c = teste::ConjuntoVarreduraDeNome("ncr");
  ASSERT_NE(c, nullptr);
  teste::AmbienteVarreduraRFD amb(*c, "");
  ASSERT_TRUE(amb.aceito) << amb.recusa;
  auto* ncr = dynamic_cast<sim::SimNCR*>(amb.a.impressora.get());
  ASSERT_NE(ncr, nullptr);
  const TDateTime dia = amb.rfd.DiaMov();
  amb.a.ecf.ReducaoZ();
  ASSERT_EQ(ncr->DataMovimento, "000000");
  ASSERT_TRUE(teste::Existe(amb.rfd.NomeArquivoRFD(dia))) << amb.rfd.Pendencia();
  amb.a.ecf.Desativar();
  // The next morning.
  ncr->Data = "151226";
  amb.a.bancada.Relogio().Dorme(20 * 3600 * 1000);
  EXPECT_NO_THROW(amb.a.ecf.Ativar());
  ASSERT_TRUE(amb.rfd.Ativo());
  EXPECT_EQ(amb.rfd.DiaMov(), dia);
  amb.a.ecf.LeituraX();
  amb.a.ecf.AbreCupom();
  amb.a.ecf.VendeItem("1", "ARROZ", c->Aliquota, 1, 3.21);
  EXPECT_EQ(amb.rfd.DiaMov(), dia + 1);
}
