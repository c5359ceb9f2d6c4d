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

const teste::ReceitaRFD ReceitasRFD[] = {teste::ReceitaRFD::Venda, teste::ReceitaRFD::VendaAcrescimo,
                                         teste::ReceitaRFD::CancelaAberto,
                                         teste::ReceitaRFD::CancelaUltimo, teste::ReceitaRFD::NaoFiscal};

// Faults the sweep found that are not mended yet (in drivers or in the writer
// that other work mends), by set and document, with what they are. Such a
// case is reported skipped with its reason and verdicts; once it no longer
// shows, the test fails until it leaves this table.
const std::map<std::string, std::string>& FaltasEmAberto() {
  static const std::map<std::string, std::string> t = {};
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
  teste::PastasTemporariasEmMemoria();
  const std::clock_t cpu0 = std::clock();
  const std::string nome = std::get<0>(GetParam());
  const teste::ReceitaRFD receita = std::get<1>(GetParam());
  const teste::ConjuntoVarredura* conjunto = teste::ConjuntoVarreduraDeNome(nome);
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
    ASSERT_FALSE(v.empty()) << chave << ": não mostra mais a falha; retire-o de FaltasEmAberto";
    std::string vereditos;
    for (const std::string& j : v) vereditos += "\n  " + TextoLocal(j);
    GTEST_SKIP() << "falha conhecida, " << TextoLocal(chave + ": " + aberta->second) << vereditos;
  }
  for (const std::string& j : v) ADD_FAILURE() << chave << ": " << TextoLocal(j);
}

INSTANTIATE_TEST_SUITE_P(Conjuntos, RFDVarredura,
                         ::testing::Combine(::testing::ValuesIn(teste::NomesConjuntosVarredura()), ::testing::ValuesIn(ReceitasRFD)),
                         NomeCasoVarreduraRFD);

namespace {

}  // namespace

// A cancel whose reply came back cut, with the Z right after it: the printer
// cancelled, and its day figures (its cancellations) tell so only until the
// reduction zeroes them. The day file must hold the receipt cancelled.
TEST(RFDCancelamentoAntesDaZ, CancelamentoSemRespostaSeguidoDaReducaoZ) {
  for (const char* nome : {"ncr", "yanco"}) {
    for (const teste::ReceitaRFD receita : {teste::ReceitaRFD::CancelaAberto, teste::ReceitaRFD::CancelaUltimo}) {
      SCOPED_TRACE(std::string(nome) + " " + teste::NomeReceitaRFD(receita));
      const teste::ConjuntoVarredura* c = teste::ConjuntoVarreduraDeNome(nome);
      ASSERT_NE(c, nullptr);
      teste::AmbienteVarreduraRFD amb(*c, teste::ArquivoLogFalhas());
      ASSERT_TRUE(amb.aceito) << TextoLocal(amb.recusa);
      teste::AmbienteLivros& a = amb.a;
      sim::LinhaScript* linha = a.Linha();
      ASSERT_NE(linha, nullptr);
      const std::string dia = DataParaAMD(amb.rfd.DiaMov());
      const sim::Livros inicio = a.Livros();

      // An unfaulted cancel first, to find the reply that follows the
      // printer's own cancel.
      teste::PreparaReceitaRFD(a, receita);
      const int cancelados = a.Livros().CuponsCancelados;
      int resposta = 0;
      linha->Respostas = 0;
      linha->AntesDeEnviar = [&](const std::string&) {
        if (resposta == 0 && a.Livros().CuponsCancelados > cancelados) resposta = linha->Respostas;
      };
      a.ecf.CancelaCupom();
      linha->AntesDeEnviar = nullptr;
      ASSERT_GT(resposta, 0);

      // The same cancel with that reply cut.
      teste::PreparaReceitaRFD(a, receita);
      linha->Respostas = 0;
      linha->Operacoes = 0;
      linha->Falha = sim::LinhaScript::TipoFalha::RespostaCortada;
      linha->FalhaNaOperacao = resposta;
      try {
        a.ecf.CancelaCupom();
      } catch (const std::exception&) {
      }
      linha->FalhaNaOperacao = 0;
      a.bancada.Relogio().Dorme(2000);
      ASSERT_EQ(a.Livros().CuponsCancelados, cancelados + 2);
      ASSERT_TRUE(teste::EncerraAberto(a));

      const sim::Livros antesZ = a.Livros();
      const std::string arquivo = amb.rfd.NomeArquivoRFD(amb.rfd.DiaMov());
      a.ecf.ReducaoZ();
      if (std::string(nome) == "yanco") {
        // The printer has no reading of the day's non-fiscal total: its day
        // waits for that figure alone (the user's, from the printed Z).
        EXPECT_FALSE(teste::Existe(arquivo));
        EXPECT_NE(amb.rfd.Pendencia().find("(faltam: TotalNaoFiscal)"), std::string::npos)
            << TextoLocal(amb.rfd.Pendencia());
        continue;
      }
      ASSERT_TRUE(teste::Existe(arquivo)) << TextoLocal(amb.rfd.Pendencia());
      for (const std::string& j : teste::JulgaDiaRFD(teste::CorposDoDia(arquivo), antesZ,
                                                     inicio.CCF >= 0 ? inicio.CCF - 1 : -1, 0, dia))
        ADD_FAILURE() << TextoLocal(j);
    }
  }
}
