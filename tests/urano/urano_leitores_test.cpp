// The Urano readers the RFD writer signs with, against a reply with one
// digit damaged: each raises or answers the clean figure.
#include <gtest/gtest.h>

#include "apoio/LeitoresDanificados.h"

using namespace vorn;

TEST(UranoLeitores, RespostaDanificadaLevantaOuDaAFiguraLimpa) {
  teste::ConfereLeitoresDanificados(
      "urano", teste::LeitoresPorNome({"NumCupom", "NumGNF", "NumCRZ", "NumCRO", "NumECF", "NumSerie", "CNPJ", "IE",
                                       "GrandeTotal", "VendaBruta", "TotalDescontos", "TotalCancelamentos"}));
}
