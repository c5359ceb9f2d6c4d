// The Mecaf readers the RFD writer signs with, on both command sets, against
// a reply with one digit damaged: each raises or answers the clean figure.
#include <gtest/gtest.h>

#include "apoio/LeitoresDanificados.h"

using namespace vorn;

namespace {

std::vector<teste::LeitorDanificavel> LeitoresMecaf() {
  using teste::TextoDinheiroLeitor;
  return {
      {"NumCupom", [](TVornECF& e) { return e.NumCupom(); }},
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
      {"TotalAcrescimos", [](TVornECF& e) { return TextoDinheiroLeitor(e.TotalAcrescimos()); }},
      {"TotalPago", [](TVornECF& e) { return TextoDinheiroLeitor(e.TotalPago()); }},
      {"LerTotaisAliquota",
       [](TVornECF& e) {
         e.LerTotaisAliquota();
         return teste::TextoTotaisLeitor(e.ECF()->Aliquotas());
       }},
      {"LerTotaisComprovanteNaoFiscal",
       [](TVornECF& e) {
         e.LerTotaisComprovanteNaoFiscal();
         return teste::TextoTotaisLeitor(e.ECF()->ComprovantesNaoFiscais());
       }},
      {"LerTotaisFormaPagamento",
       [](TVornECF& e) {
         e.LerTotaisFormaPagamento();
         return teste::TextoTotaisLeitor(e.ECF()->FormasPagamento());
       }},
  };
}

}  // namespace

TEST(MecafLeitores, RespostaDanificadaLevantaOuDaAFiguraLimpa) {
  for (const char* conjunto : {"mecaf", "mecaf novo"}) teste::ConfereLeitoresDanificados(conjunto, LeitoresMecaf());
}

TEST(MecafLeitores, SubtotalDanificadoNoCupomAberto) {
  for (const char* conjunto : {"mecaf", "mecaf novo"})
    teste::ConfereLeitoresDanificados(
        conjunto, {{"Subtotal", [](TVornECF& e) { return teste::TextoDinheiroLeitor(e.Subtotal()); }}}, true);
}
