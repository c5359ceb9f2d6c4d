// The Quattro readers the RFD writer signs with, against a reply with one
// digit damaged: each raises or answers the clean figure, never blanks, a
// zero or the damaged text.
#include <gtest/gtest.h>

#include "apoio/LeitoresDanificados.h"

using namespace vorn;

TEST(QuattroLeitores, RespostaDanificadaLevantaOuDaAFiguraLimpa) {
  teste::ConfereLeitoresDanificados(
      "quattro", teste::LeitoresPorNome({"NumCupom", "NumCRZ", "NumCRO", "NumCCF", "NumECF", "NumSerie", "CNPJ", "IE",
                                         "LerTotaisComprovanteNaoFiscal", "LerTotaisFormaPagamento"}));
}

TEST(QuattroLeitores, NumUltimoItemDanificadoNoCupomAberto) {
  teste::ConfereLeitoresDanificados(
      "quattro", {{"NumUltimoItem", [](TVornECF& e) { return std::to_string(e.NumUltimoItem()); }}}, true);
}
