// The Urano readers the RFD writer signs with, against a reply with one
// digit damaged: each raises or answers the clean figure.
#include <gtest/gtest.h>

#include "apoio/LeitoresDanificados.h"

using namespace vorn;

TEST(UranoLeitores, RespostaDanificadaLevantaOuDaAFiguraLimpa) {
  using teste::TextoDinheiroLeitor;
  teste::ConfereLeitoresDanificados(
      "urano", {
                   {"NumCupom", [](TVornECF& e) { return e.NumCupom(); }},
                   {"NumGNF", [](TVornECF& e) { return e.NumGNF(); }},
                   {"NumCRZ", [](TVornECF& e) { return e.NumCRZ(); }},
                   {"NumCRO", [](TVornECF& e) { return e.NumCRO(); }},
                   {"NumECF", [](TVornECF& e) { return e.NumECF(); }},
                   {"NumSerie", [](TVornECF& e) { return e.NumSerie(); }},
                   {"CNPJ", [](TVornECF& e) { return e.CNPJ(); }},
                   {"IE", [](TVornECF& e) { return e.IE(); }},
                   {"GrandeTotal", [](TVornECF& e) { return TextoDinheiroLeitor(e.GrandeTotal()); }},
                   {"VendaBruta", [](TVornECF& e) { return TextoDinheiroLeitor(e.VendaBruta()); }},
                   {"TotalDescontos", [](TVornECF& e) { return TextoDinheiroLeitor(e.TotalDescontos()); }},
                   {"TotalCancelamentos", [](TVornECF& e) { return TextoDinheiroLeitor(e.TotalCancelamentos()); }},
               });
}
