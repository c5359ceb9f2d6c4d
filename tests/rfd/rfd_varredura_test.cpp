// The books sweep with the RFD writer on, on every command set the writer
// records: a sale, a cancel of the open receipt, a cancel of the last one and
// a one-call non-fiscal receipt, each with every operation of the line
// failing in turn, then the Z; the signed day must be the printer's books.
#include <gtest/gtest.h>

#include <cctype>
#include <ctime>
#include <iostream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "rfd/VarreduraRFD.h"

using namespace vorn;

namespace {

std::vector<std::string> NomesVarreduraRFD() {
  std::vector<std::string> r;
  for (const teste::ConjuntoVarredura& c : teste::ConjuntosVarredura()) r.push_back(c.Nome);
  return r;
}

const teste::ReceitaRFD ReceitasRFD[] = {teste::ReceitaRFD::Venda, teste::ReceitaRFD::CancelaAberto,
                                         teste::ReceitaRFD::CancelaUltimo, teste::ReceitaRFD::NaoFiscal};

// Faults the sweep found that are not mended yet, by set and document, with
// what they are. Their verdicts are shown, not failed; once one no longer
// shows, the test fails until it leaves this table.
const std::map<std::string, std::string>& FaltasEmAberto() {
  static const std::map<std::string, std::string> t = {
      {"ncr CancelaAberto", "um cupom que o ECF cancelou fica registrado como vendido"},
      {"ncr CancelaUltimo", "um cancelamento do último cupom que o ECF fez não é marcado"},
      {"quattro CancelaAberto", "um cupom que o ECF cancelou fica registrado como vendido"},
      {"quattro CancelaUltimo", "um cupom que o ECF não cancelou é marcado cancelado"},
      {"schalter NaoFiscal", "a abertura do não fiscal sem resposta deixa um cupom fiscal que o driver cancela sem que o dia o registre"},
      {"schalter 2.04 NaoFiscal", "a abertura do não fiscal sem resposta deixa um cupom fiscal que o driver cancela sem que o dia o registre"},
      {"sweda b 1.0 CancelaUltimo", "um cupom que o ECF não cancelou é marcado cancelado"},
      {"sweda b 1.1 CancelaUltimo", "um cupom que o ECF não cancelou é marcado cancelado"},
      {"sweda c CancelaUltimo", "um cupom que o ECF não cancelou é marcado cancelado"},
      {"sweda d CancelaUltimo", "um cupom que o ECF não cancelou é marcado cancelado"},
      {"sweda st CancelaUltimo", "um cupom que o ECF não cancelou é marcado cancelado"},
      {"yanco CancelaAberto", "um cupom que o ECF cancelou fica registrado como vendido"},
  };
  return t;
}

class RFDVarredura : public ::testing::TestWithParam<std::tuple<std::string, teste::ReceitaRFD>> {};

std::string NomeCasoVarreduraRFD(const ::testing::TestParamInfo<std::tuple<std::string, teste::ReceitaRFD>>& info) {
  std::string r;
  for (char c : std::get<0>(info.param)) r += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return r + "_" + teste::NomeReceitaRFD(std::get<1>(info.param));
}

}  // namespace

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RFDVarredura);

TEST_P(RFDVarredura, ODiaAssinadoSaoOsLivrosDoECF) {
  const std::clock_t cpu0 = std::clock();
  const std::string nome = std::get<0>(GetParam());
  const teste::ReceitaRFD receita = std::get<1>(GetParam());
  const teste::ConjuntoVarredura* conjunto = nullptr;
  static const std::vector<teste::ConjuntoVarredura> todos = teste::ConjuntosVarredura();
  for (const auto& c : todos)
    if (c.Nome == nome) conjunto = &c;
  ASSERT_NE(conjunto, nullptr) << nome;
  std::string naoVarrido;
  int casos = 0;
  bool assinado = false;
  std::string pendencia;
  const std::vector<std::string> v = teste::VarreRFD(*conjunto, receita, naoVarrido, casos, assinado, pendencia);
  const double cpu = static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
  if (!naoVarrido.empty()) {
    std::cout << "[NAO VARRIDO ] " << TextoLocal(naoVarrido) << std::endl;
    RecordProperty("nao varrido", TextoLocal(naoVarrido));
  }
  std::cout << "[ VARREDURA  ] " << nome << " " << teste::NomeReceitaRFD(receita) << ": " << casos << " casos, "
            << (assinado ? "dia assinado" : "dia aguardando") << ", " << cpu << " s de CPU" << std::endl;
  if (!pendencia.empty()) std::cout << "               " << TextoLocal(pendencia) << std::flush;
  RecordProperty("casos", casos);
  const std::string chave = nome + " " + teste::NomeReceitaRFD(receita);
  auto aberta = FaltasEmAberto().find(chave);
  if (aberta != FaltasEmAberto().end()) {
    std::cout << "[ EM ABERTO  ] " << TextoLocal(chave + ": " + aberta->second) << std::endl;
    for (const std::string& j : v) std::cout << "               " << TextoLocal(j) << std::endl;
    EXPECT_FALSE(v.empty()) << chave << ": não mostra mais a falha; retire-o de FaltasEmAberto";
    return;
  }
  for (const std::string& j : v) ADD_FAILURE() << chave << ": " << TextoLocal(j);
}

INSTANTIATE_TEST_SUITE_P(Conjuntos, RFDVarredura,
                         ::testing::Combine(::testing::ValuesIn(NomesVarreduraRFD()), ::testing::ValuesIn(ReceitasRFD)),
                         NomeCasoVarreduraRFD);
