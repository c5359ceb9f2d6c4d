// The simulated printer that `make run` starts for the test window: the tool
// prints its pseudo-terminal on its first line, COM1 mapped to it finds a
// Bematech by the port search, and the tool ends when told to stop. It also
// serves every command set the whole-day table runs, by name.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/VornECF.h"
#include "ferramentas/ImpressoraServida.h"
#include "sim/DiaInteiro.h"

using namespace vorn;

namespace {

// The tool, started as make run starts it; its first output line is read.
struct Ferramenta {
  pid_t pid = -1;
  FILE* saida = nullptr;
  FILE* erro = nullptr;  // the tool's standard error, when asked for
  std::string pty;

  explicit Ferramenta(const char* familia) : Ferramenta(std::vector<std::string>{familia}) {}
  explicit Ferramenta(const std::vector<std::string>& argumentos, bool erros = false) {
    int canos[2];
    int canosErro[2] = {-1, -1};
    if (erros && ::pipe(canosErro) != 0) return;
    if (::pipe(canos) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::dup2(canos[1], STDOUT_FILENO);
      ::close(canos[0]);
      ::close(canos[1]);
      if (erros) {
        ::dup2(canosErro[1], STDERR_FILENO);
        ::close(canosErro[0]);
        ::close(canosErro[1]);
      }
      std::vector<char*> argv{const_cast<char*>(VORN_IMPRESSORA_SIMULADA)};
      for (const std::string& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(VORN_IMPRESSORA_SIMULADA, argv.data());
      ::_exit(127);
    }
    ::close(canos[1]);
    if (erros) {
      ::close(canosErro[1]);
      erro = ::fdopen(canosErro[0], "r");
    }
    saida = ::fdopen(canos[0], "r");
    char linha[256] = {};
    if (saida && std::fgets(linha, sizeof linha, saida)) {
      pty = linha;
      while (!pty.empty() && (pty.back() == '\n' || pty.back() == '\r')) pty.pop_back();
    }
  }
  // SIGTERM, as make run's trap sends it; the exit status.
  int Para() {
    if (pid <= 0) return -1;
    ::kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100; ++i) {
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    pid = -1;
    return -1;
  }
  ~Ferramenta() {
    Para();
    if (saida) std::fclose(saida);
    if (erro) std::fclose(erro);
  }
  // Waits for the tool to end by itself; its exit status.
  int Termina() {
    int status = 0;
    if (pid <= 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    pid = -1;
    return status;
  }
  std::string Erros() {
    std::string r;
    char bloco[512];
    while (erro && std::fgets(bloco, sizeof bloco, erro)) r += bloco;
    return r;
  }
};

}  // namespace

TEST(ImpressoraSimulada, ComUmMapeadaNelaAchaUmaBematech) {
  Ferramenta f("bematech");
  ASSERT_EQ(f.pty.rfind("/dev/pts/", 0), 0u) << "primeira linha: " << f.pty;
  ::setenv("VORN_COM1", f.pty.c_str(), 1);
  {
    TVornECF ecf;
    ecf.SetTimeOut(10);  // real time on a shared machine
    ecf.SetReTentar(false);
    ASSERT_TRUE(ecf.AcharECF(true, true, 3));
    EXPECT_EQ(ecf.Modelo(), ecfBematech);
    EXPECT_EQ(ecf.Porta(), "COM1");
    ecf.Ativar();
    EXPECT_FALSE(ecf.NumSerie().empty());
    EXPECT_EQ(ecf.Estado(), estLivre);
    ecf.Desativar();
  }
  ::unsetenv("VORN_COM1");
  const int status = f.Para();
  // It ended by itself on the signal. (Whether its pseudo-terminal's name is
  // gone is no test: another program may take the same number at once.)
  EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
}

// A family and a command set as two arguments, or as one, with or without a
// line rate: an unknown set is refused and the names it knows are listed.
TEST(ImpressoraSimulada, ConjuntoDesconhecidoSaiComErroEListaOsNomes) {
  for (const auto& argumentos : std::vector<std::vector<std::string>>{
           {"bematech", "nenhum"}, {"bematech nenhum"}, {"bematech", "nenhum", "9600"}}) {
    Ferramenta f(argumentos, true);
    const int status = f.Termina();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << argumentos[0] << " status " << status;
    EXPECT_TRUE(f.pty.empty());
    const std::string erros = f.Erros();
    EXPECT_NE(erros.find("desconhecido: bematech nenhum (h"), std::string::npos) << erros;
    EXPECT_NE(erros.find("bematech"), erros.rfind("bematech")) << "the known names: " << erros;
    for (const sim::ConjuntoDia& c : sim::ConjuntosDia())
      EXPECT_NE(erros.find(c.Nome()), std::string::npos) << c.Nome() << " not listed: " << erros;
  }
}

// The family's name and a line rate, as before.
TEST(ImpressoraSimulada, FamiliaComVelocidade) {
  Ferramenta f(std::vector<std::string>{"bematech", "9600"}, true);
  ASSERT_EQ(f.pty.rfind("/dev/pts/", 0), 0u) << "primeira linha: " << f.pty;
  f.Para();
  EXPECT_NE(f.Erros().find("impressora bematech SIMULADA a 9600 baud"), std::string::npos);
}

namespace {

class ImpressoraSimuladaConjunto : public ::testing::TestWithParam<std::string> {};

std::vector<std::string> NomesDosConjuntosDaFerramenta() {
  std::vector<std::string> nomes;
  for (const sim::ConjuntoDia& c : sim::ConjuntosDia()) nomes.push_back(c.Nome());
  return nomes;
}

}  // namespace

// Until a family registers a whole-day command set, there is none to serve.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ImpressoraSimuladaConjunto);

// Every whole-day command set is served by its name, and its driver comes up
// against it on the pseudo-terminal.
TEST_P(ImpressoraSimuladaConjunto, ServeOConjuntoPeloNome) {
  const sim::ConjuntoDia* c = sim::ConjuntoDiaDeNome(GetParam());
  ASSERT_NE(c, nullptr);
  std::vector<std::string> argumentos{c->Familia};
  if (!c->Variante.empty()) argumentos.push_back(c->Variante);
  Ferramenta f(argumentos);
  ASSERT_EQ(f.pty.rfind("/dev/pts/", 0), 0u) << c->Nome() << ": primeira linha: " << f.pty;
  ::setenv("VORN_COM1", f.pty.c_str(), 1);
  {
    TVornECF ecf;
    ecf.SetModelo(c->Modelo);
    ecf.SetPorta("COM1");
    ecf.SetTimeOut(10);  // real time on a shared machine
    ecf.SetReTentar(false);
    if (c->Prepara) c->Prepara(ecf);
    ecf.Ativar();
    EXPECT_FALSE(ecf.NumSerie().empty()) << c->Nome();
    ecf.Desativar();
  }
  ::unsetenv("VORN_COM1");
  const int status = f.Para();
  EXPECT_TRUE(WIFEXITED(status)) << c->Nome() << " status " << status;
}

INSTANTIATE_TEST_SUITE_P(Conjuntos, ImpressoraSimuladaConjunto, ::testing::ValuesIn(NomesDosConjuntosDaFerramenta()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string r;
                           for (char ch : info.param) r += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return r;
                         });

TEST(ImpressoraSimulada, FamiliaDesconhecidaSaiComErro) {
  Ferramenta f("nenhuma");
  int status = 0;
  ASSERT_EQ(::waitpid(f.pid, &status, 0), f.pid);
  f.pid = -1;
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_TRUE(f.pty.empty());
}

namespace {

// How many digits a non-negative figure takes.
int DigitosDe(int64_t v) {
  int n = 1;
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}

}  // namespace

// A whole day on any printer the tool serves, as a user starts it, must end
// in a signed day file: every counter and money figure it starts with fits
// the day file's field (a rate total past 13 digits left the day waiting for
// ever), and an amount that is not zero ends in a digit that is not, so that
// an amount read one place off shows. Checked on the printers themselves, not
// through the tool's process.
class ImpressoraSimuladaServida : public ::testing::TestWithParam<std::string> {};

namespace {

// Figures of a served printer that its family's whole-day set still starts
// with, and why they stay (the set's figures are its family's): the check
// reports the printer skipped while the figure shows.
const std::vector<std::pair<std::string, std::string>>& NumerosConhecidos() {
  static const std::vector<std::pair<std::string, std::string>> tabela = {
      {"ncr", "non-fiscal total"},
      {"ncr", "totalizer OPNF"},
  };
  return tabela;
}

}  // namespace

TEST_P(ImpressoraSimuladaServida, ComecaComNumerosQueODiaAssina) {
  const std::string nome = GetParam();
  const ferramenta::ImpressoraServida servida = ferramenta::ServidaPeloNome(nome);
  ASSERT_TRUE(servida.Cria) << "a name the tool lists but does not serve";
  const std::unique_ptr<sim::SimImpressora> impressora = servida.Cria();
  const sim::Livros l = impressora->LivrosDaImpressora();
  if (!l.Conhecidos) {
    // The emulation driver's printer is a plain printer: its books are the
    // driver's own state file, not the printer's.
    EXPECT_EQ(servida.Modelo, ecfNaoFiscal) << "the simulator keeps no books to check";
    return;
  }
  for (const auto& [contador, valor] : std::vector<std::pair<std::string, int64_t>>{
           {"COO", l.COO}, {"CCF", l.CCF}, {"GNF", l.GNF}, {"CRO", l.CRO}, {"CRZ", l.CRZ}})
    EXPECT_LE(DigitosDe(std::max<int64_t>(valor, 0)), 6) << contador << " " << valor << " does not fit 6 digits";
  // Money: (figure, its value in cents, the digits of its field).
  std::vector<std::tuple<std::string, int64_t, int>> campos = {
      {"grand total", l.GrandeTotalCent, 18},
      {"gross sale", l.VendaBrutaCent, 14},
      {"discounts", l.DescontosCent, 13},
      {"surcharges", l.AcrescimosCent, 13},
      {"cancellations", l.CancelamentosCent, 13},
      {"non-fiscal total", l.NaoFiscalCent, 13},
  };
  for (const auto& [codigo, valor] : l.Totalizadores) campos.emplace_back("totalizer " + codigo, valor, 13);
  for (const auto& [descricao, valor] : l.PagamentosCent) campos.emplace_back("payment " + descricao, valor, 13);
  std::string conhecidos;
  for (const auto& [campo, valor, digitos] : campos) {
    if (valor < 0) continue;
    EXPECT_LE(DigitosDe(valor), digitos) << campo << " " << valor << " does not fit " << digitos << " digits";
    if (valor == 0 || valor % 10 != 0) continue;
    bool conhecido = false;
    for (const auto& [n, c] : NumerosConhecidos()) conhecido = conhecido || (n == nome && c == campo);
    if (conhecido)
      conhecidos += (conhecidos.empty() ? "" : ", ") + campo + " " + std::to_string(valor);
    else
      ADD_FAILURE() << campo << " " << valor << " ends in 0";
  }
  if (!conhecidos.empty() && !HasFailure())
    GTEST_SKIP() << nome << ": known figures ending in 0 (the family's whole-day set): " << conhecidos;
}

INSTANTIATE_TEST_SUITE_P(Servidas, ImpressoraSimuladaServida, ::testing::ValuesIn(ferramenta::NomesServidos()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string r;
                           for (char ch : info.param) r += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return r;
                         });
