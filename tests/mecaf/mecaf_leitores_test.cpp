// The Mecaf readers the RFD writer signs with, on both command sets, against
// a reply with one digit damaged: each raises or answers the clean figure.
#include <gtest/gtest.h>

#include "apoio/LeitoresDanificados.h"

using namespace vorn;

namespace {

std::vector<teste::LeitorDanificavel> LeitoresMecaf() {
  return teste::LeitoresPorNome({"NumCupom", "NumCRZ", "NumCRO", "NumECF", "NumSerie", "CNPJ", "IE", "GrandeTotal",
                                 "VendaBruta", "TotalDescontos", "TotalCancelamentos", "TotalAcrescimos", "TotalPago",
                                 "LerTotaisAliquota", "LerTotaisComprovanteNaoFiscal", "LerTotaisFormaPagamento"});
}

}  // namespace

TEST(MecafLeitores, RespostaDanificadaLevantaOuDaAFiguraLimpa) {
  for (const char* conjunto : {"mecaf", "mecaf novo"}) teste::ConfereLeitoresDanificados(conjunto, LeitoresMecaf());
}

TEST(MecafLeitores, SubtotalDanificadoNoCupomAberto) {
  for (const char* conjunto : {"mecaf", "mecaf novo"})
    teste::ConfereLeitoresDanificados(conjunto, teste::LeitoresPorNome({"Subtotal"}), true);
}
