// The way back to the free state, as the RFD writer sees it: what the printer
// cancels or reduces on the way is recorded like the same operation asked of
// the component, on a simulated Bematech printer with a linked writer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rfd/AmbienteRFD.h"

using namespace vorn;
using teste::AmbienteRFD;
using teste::Ativo;
using teste::Log;

namespace {

// The document type of an E16 body (after COO, GNF, GRG, CDC and CRZ).
std::string TipoE16(const std::string& corpo) { return corpo.substr(28, 2); }

}  // namespace

TEST(RestauraEstadoLivreRegistro, CupomAbertoCanceladoFicaCanceladoNoRegistro) {
  Ativo a;
  a.ecf->AbreCupom();
  a.ecf->VendeItem("1", "ARROZ", "01", 1, 10.00);
  a.ecf->AtribuiConsumidor("12345678909", "FULANO", "");
  ASSERT_EQ(a.ecf->Estado(), estVenda);

  a.ecf->RestauraEstadoLivre(false);
  EXPECT_EQ(a.ecf->Estado(), estLivre);

  // The receipt is finished in the registry as cancelled, not left open to be
  // written later as a sale.
  EXPECT_FALSE(teste::Existe(a.Log("cupom.ini")));
  const auto e14 = Log(a, "e14.txt");
  ASSERT_EQ(e14.size(), 1u);
  EXPECT_EQ(e14[0].substr(6, 6), "000001");
  EXPECT_EQ(e14[0][76], 'S');
  // The cancelled receipt's consumer does not pass to the next one.
  EXPECT_TRUE(a.ecf->Consumidor()->SemConsumidorPendente());
  EXPECT_EQ(a.ecf->Consumidor()->Documento, "");
}

TEST(RestauraEstadoLivreRegistro, NaoFiscalAbertoCanceladoFicaNoRegistro) {
  Ativo a;
  a.ecf->AbreNaoFiscal("");
  ASSERT_EQ(a.ecf->Estado(), estNaoFiscal);

  a.ecf->RestauraEstadoLivre(false);
  EXPECT_EQ(a.ecf->Estado(), estLivre);

  const auto e16 = Log(a, "e16.txt");
  ASSERT_EQ(e16.size(), 2u);
  EXPECT_EQ(TipoE16(e16[0]), "CN");
  EXPECT_EQ(TipoE16(e16[1]), "NC");
}

TEST(RestauraEstadoLivreRegistro, ReducaoPendenteFeitaFicaNoRegistroUmaVez) {
  Ativo a;
  // The printer's movement day is the day before: a reduction is due.
  a.impressora.DataMovimento = "131226";
  ASSERT_EQ(a.ecf->Estado(), estRequerZ);

  a.ecf->RestauraEstadoLivre(true);

  // The writer was told of the reduction: the day is closed in a day file.
  ASSERT_TRUE(teste::Existe(a.rfd->ArquivoRFD()));
  int reducoes = 0;
  for (const std::string& l : LinhasDeTexto(teste::Le(a.rfd->ArquivoRFD())))
    if (l.rfind("E16", 0) == 0 && l.find("RZ") != std::string::npos) ++reducoes;
  EXPECT_EQ(reducoes, 1);
}
