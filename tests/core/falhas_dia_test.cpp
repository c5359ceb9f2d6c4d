// The whole day on every family and command set, each step with faults of
// the line, the operator answering No or Yes, judged by the printer's books
// (tests/apoio/VarreduraDia.h). Known faults of the drivers wait in
// tests/apoio/FalhasConhecidas.h.
#include <gtest/gtest.h>

#include <cctype>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "apoio/FalhasConhecidas.h"
#include "apoio/VarreduraDia.h"

using namespace vorn;

namespace {

class DiaFamiliasLivros : public ::testing::TestWithParam<std::string> {};

TEST_P(DiaFamiliasLivros, CadaPassoDoDiaComFalhaDaLinhaFicaComoOsLivrosDizem) {
  const teste::ConjuntoVarredura* c = teste::ConjuntoVarreduraDeNome(GetParam());
  ASSERT_NE(c, nullptr);
  std::string naoVarrido;
  std::vector<std::string> avisos;
  const std::vector<teste::Veredicto> v = teste::VarreDia(*c, naoVarrido, avisos);
  if (!naoVarrido.empty()) GTEST_SKIP() << TextoLocal(naoVarrido);
  for (const std::string& a : avisos) std::cout << "[ SEM PASSO ] " << c->Nome << ": " << a << std::endl;
  teste::JulgaComFalhasConhecidas(c->Nome, "Dia", "", v);
}

INSTANTIATE_TEST_SUITE_P(Registro, DiaFamiliasLivros, ::testing::ValuesIn(teste::NomesConjuntosVarredura()),
                         [](const ::testing::TestParamInfo<std::string>& i) {
                           std::string r;
                           for (char ch : i.param) r += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return r;
                         });

}  // namespace
