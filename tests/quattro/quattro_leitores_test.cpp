// The Quattro readers the RFD writer signs with, against a reply with one
// digit damaged: each raises or answers the clean figure, never blanks, a
// zero or the damaged text.
#include <gtest/gtest.h>

#include "apoio/LeitoresDanificados.h"

using namespace vorn;

TEST(QuattroLeitores, RespostaDanificadaLevantaOuDaAFiguraLimpa) {
  teste::ConfereLeitoresDanificados(
      "quattro", {
                     {"NumCupom", [](TVornECF& e) { return e.NumCupom(); }},
                     {"NumCRZ", [](TVornECF& e) { return e.NumCRZ(); }},
                     {"NumCRO", [](TVornECF& e) { return e.NumCRO(); }},
                     {"NumCCF", [](TVornECF& e) { return e.NumCCF(); }},
                     {"NumECF", [](TVornECF& e) { return e.NumECF(); }},
                     {"NumSerie", [](TVornECF& e) { return e.NumSerie(); }},
                     {"CNPJ", [](TVornECF& e) { return e.CNPJ(); }},
                     {"IE", [](TVornECF& e) { return e.IE(); }},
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
                 });
}

TEST(QuattroLeitores, NumUltimoItemDanificadoNoCupomAberto) {
  teste::ConfereLeitoresDanificados(
      "quattro", {{"NumUltimoItem", [](TVornECF& e) { return std::to_string(e.NumUltimoItem()); }}}, true);
}
