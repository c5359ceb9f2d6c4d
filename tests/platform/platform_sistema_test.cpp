// Files, folders, libraries and programs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "apoio/Textos.h"
#include "platform/Sistema.h"
#include "platform/Texto.h"

using namespace vorn;
namespace fs = std::filesystem;

namespace {

// This test program is also the helper program the tests start: run with
// "--vorn-eco ARQ args..." it writes each argument it received, ended by a NUL
// byte, to ARQ, and its working folder to ARQ.pasta; with "--vorn-sai N" it
// ends with code N. Decided before any test runs.
struct Ajudante {
  // Runs as a static object, so it executes before any test: it reads this process's own arguments
  // from /proc/self/cmdline, where each argument ends with a NUL byte.
  Ajudante() {
    std::ifstream f("/proc/self/cmdline", std::ios::binary);
    std::string tudo((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<std::string> argv;
    std::string atual;
    // Every argument, the last one included, ends with a NUL, so each one is pushed here and
    // nothing is left in atual at the end.
    for (char c : tudo) {
      if (c == '\0') {
        argv.push_back(atual);
        atual.clear();
      } else {
        atual += c;
      }
    }
    // argv[2] is the output file. The arguments from argv[3] on are what the test sent.
    if (argv.size() >= 3 && argv[1] == "--vorn-eco") {
      std::ofstream o(argv[2], std::ios::binary);
      // A NUL after each argument lets empty ones and ones that contain a newline come back intact
      // through Itens.
      for (size_t i = 3; i < argv.size(); ++i) o << argv[i] << '\0';
      o.close();
      char pasta[4096];
      std::ofstream p(argv[2] + ".pasta", std::ios::binary);
      // If getcwd fails, the .pasta file stays empty, and the folder comparison in the test fails.
      if (getcwd(pasta, sizeof pasta)) p << pasta;
      p.close();
      // _exit ends at once with code 0, so no test runs and no static destructor runs in the
      // helper copy.
      _exit(0);
    }
    // atoi turns text that is not a number into 0, so "--vorn-sai x" ends with code 0.
    if (argv.size() >= 3 && argv[1] == "--vorn-sai") _exit(std::atoi(argv[2].c_str()));
  }
} ajudante;

using vorn::teste::LeTudo;

// Splits text made of NUL-terminated items. For example "a\0\0b\0" gives {"a", "", "b"}. Trailing
// text with no NUL after it is dropped.
std::vector<std::string> Itens(const std::string& t) {
  std::vector<std::string> r;
  std::string atual;
  for (char c : t) {
    if (c == '\0') {
      r.push_back(atual);
      atual.clear();
    } else {
      atual += c;
    }
  }
  return r;
}

// readlink does not add a terminator, so the string is built from the returned length. On failure
// the result is empty, and ExecutaProcesso("") returns -1.
std::string EsteExecutavel() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

class PlataformaSistema : public ::testing::Test {
protected:
  // mkdtemp replaces the XXXXXX in place, so it needs the writable buffer that modelo.data()
  // gives.
  void SetUp() override {
    std::string modelo = (fs::temp_directory_path() / "vorn_sis_XXXXXX").string();
    ASSERT_NE(mkdtemp(modelo.data()), nullptr);
    pasta = modelo;
  }
  void TearDown() override {
    // Clears any folder a test set, so later tests see the executable's folder again.
    DefinePastaPrograma("");
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    fs::remove_all(pasta, ec);
  }
  fs::path pasta;
};

}  // namespace

TEST_F(PlataformaSistema, SeparaParametrosComoALinhaDeComandoDoWindows) {
  struct Caso {
    const char* texto;
    std::vector<std::string> esperado;
  };
  // Backslashes are literal unless a quote follows them. Before a quote, each pair gives one
  // backslash, and an odd one left over makes the quote literal. For example, a\\\"b (three
  // backslashes) gives a\"b. Inside quotes, a doubled quote gives one quote. An unclosed quote
  // runs to the end. Shell characters are plain text.
  const Caso casos[] = {
      {"", {}},
      {"   ", {}},
      {"a b  c", {"a", "b", "c"}},
      {"\"com espaco\" x", {"com espaco", "x"}},
      {"a\"b c\"d", {"ab cd"}},
      {"\"\"", {""}},
      {"a \"\" b", {"a", "", "b"}},
      {"\\\"x\\\"", {"\"x\""}},
      {"\"a\\\"b\"", {"a\"b"}},
      {"c:\\pasta\\arq.txt", {"c:\\pasta\\arq.txt"}},
      {"\"c:\\pasta com espaco\\\\\" y", {"c:\\pasta com espaco\\", "y"}},
      {"a\\\\\\\"b", {"a\\\"b"}},
      {"\"a\"\"b\"", {"a\"b"}},
      {"\"sem fim", {"sem fim"}},
      {"\tx\ty\t", {"x", "y"}},
      {"; rm -rf / $(id) `id` | > <", {";", "rm", "-rf", "/", "$(id)", "`id`", "|", ">", "<"}},
  };
  for (const auto& c : casos) EXPECT_EQ(SeparaParametros(c.texto), c.esperado) << c.texto;
}

// What a shell would read as commands reaches the program as plain text.
TEST_F(PlataformaSistema, ArgumentosChegamLiteralmente) {
  const std::string saida = (pasta / "args").string();
  // This file is created only if some argument were run by a shell as a touch command.
  const std::string marca = (pasta / "nao-deve-existir").string();
  const std::vector<std::string> args = {
      "com espaco", "\"aspas\"", "'simples'", "a;b", "$(touch " + marca + ")", "`touch " + marca + "`",
      "; touch " + marca, "> " + marca, "*", "~", "$HOME", "\\", "", "linha\nnova", "ação",
  };
  std::vector<std::string> todos = {"--vorn-eco", saida};
  todos.insert(todos.end(), args.begin(), args.end());
  EXPECT_EQ(ExecutaProcesso(EsteExecutavel(), todos, true, ""), 0);
  // Covers the empty argument, the embedded newline and the non-ASCII bytes.
  EXPECT_EQ(Itens(LeTudo(saida)), args);
  EXPECT_FALSE(fs::exists(marca));

  // The same through the parameter text the system builds.
  const std::string texto = "--vorn-eco \"" + saida + "\" \"$(touch " + marca + ")\" ;x \"a b\"";
  // The quoted output path stays one item, and $(touch ...) arrives as a literal argument.
  EXPECT_EQ(ExecutaProcesso(EsteExecutavel(), SeparaParametros(texto), true, ""), 0);
  EXPECT_EQ(Itens(LeTudo(saida)), (std::vector<std::string>{"$(touch " + marca + ")", ";x", "a b"}));
  EXPECT_FALSE(fs::exists(marca));
}

TEST_F(PlataformaSistema, CodigoDeSaidaPastaEFalhaAoIniciar) {
  EXPECT_EQ(ExecutaProcesso(EsteExecutavel(), {"--vorn-sai", "7"}, true, ""), 7);
  EXPECT_EQ(ExecutaProcesso(EsteExecutavel(), {"--vorn-sai", "0"}, false, ""), 0);
  // Each start failure gives -1: a missing file, a name not found in PATH, an empty name, and a
  // working folder that does not exist.
  EXPECT_EQ(ExecutaProcesso((pasta / "nao-existe").string(), {}, true, ""), -1);
  EXPECT_EQ(ExecutaProcesso("programa-que-nao-existe-vorn", {}, true, ""), -1);
  EXPECT_EQ(ExecutaProcesso("", {}, true, ""), -1);
  EXPECT_EQ(ExecutaProcesso(EsteExecutavel(), {}, true, (pasta / "sem-pasta").string()), -1);
  // The working folder is the one asked for.
  const std::string saida = (pasta / "args").string();
  fs::create_directory(pasta / "trabalho");
  EXPECT_EQ(ExecutaProcesso(EsteExecutavel(), {"--vorn-eco", saida}, true, (pasta / "trabalho").string()), 0);
  // canonical resolves any symlink in the temporary path, because getcwd in the child reports the
  // resolved folder.
  EXPECT_EQ(fs::path(LeTudo(saida + ".pasta")), fs::canonical(pasta / "trabalho"));
  // A name without a folder is looked up in PATH.
  EXPECT_EQ(ExecutaProcesso("true", {}, true, ""), 0);
}

TEST_F(PlataformaSistema, PastaDoPrograma) {
  EXPECT_EQ(PastaPrograma(), fs::path(EsteExecutavel()).parent_path().string());
  // The trailing slash is dropped from the stored folder.
  DefinePastaPrograma(pasta.string() + "/");
  EXPECT_EQ(PastaPrograma(), pasta.string());
  DefinePastaPrograma("");
  EXPECT_EQ(PastaPrograma(), fs::path(EsteExecutavel()).parent_path().string());
}

TEST_F(PlataformaSistema, CaminhosENomes) {
  EXPECT_EQ(PastaDoArquivo("/a/b/c.txt"), "/a/b");
  EXPECT_EQ(PastaDoArquivo("c.txt"), "");
  EXPECT_EQ(PastaDoArquivo("/c.txt"), "/");
  // Repeated separators count as one, so the folder is "a".
  EXPECT_EQ(PastaDoArquivo("a//c.txt"), "a");
  EXPECT_EQ(NomeDoArquivo("/a/b/c.txt"), "c.txt");
  EXPECT_EQ(NomeDoArquivo("c.txt"), "c.txt");
  EXPECT_EQ(NomeDoArquivo("/a/"), "");
  EXPECT_EQ(JuntaCaminho("/a", "b.ini"), "/a/b.ini");
  // Joins with exactly one slash, whether the parts bring none or two.
  EXPECT_EQ(JuntaCaminho("/a/", "/b.ini"), "/a/b.ini");
  EXPECT_EQ(JuntaCaminho("", "b.ini"), "b.ini");
}

TEST_F(PlataformaSistema, ArquivosInteirosEAtomicos) {
  const std::string arq = (pasta / "dados.bin").string();
  EXPECT_FALSE(ArquivoExiste(arq));
  std::string lido = "x";
  // On failure, LeArquivo leaves its output argument untouched.
  EXPECT_FALSE(LeArquivo(arq, lido));
  EXPECT_EQ(lido, "x");
  // The NUL, CR LF and 0xFF bytes check a byte-for-byte round trip with no text translation.
  const std::string conteudo = std::string("a\0b\r\n\xff", 6);
  GravaArquivoAtomico(arq, conteudo);
  EXPECT_TRUE(ArquivoExiste(arq));
  EXPECT_TRUE(LeArquivo(arq, lido));
  EXPECT_EQ(lido, conteudo);
  GravaArquivoAtomico(arq, "");
  EXPECT_TRUE(LeArquivo(arq, lido));
  EXPECT_EQ(lido, "");
  EXPECT_FALSE(ArquivoExiste(pasta.string()));  // a folder is no file
  EXPECT_FALSE(LeArquivo(pasta.string(), lido));
  EXPECT_TRUE(ApagaArquivo(arq));
  // Deleting a file that is already gone reports false.
  EXPECT_FALSE(ApagaArquivo(arq));
  // Into a folder that does not exist: the failure names the file.
  const std::string ruim = (pasta / "nao" / "existe.ini").string();
  try {
    GravaArquivoAtomico(ruim, "x");
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find(ruim), std::string::npos);
  }
  // No temporary file is left behind.
  int n = 0;
  for (const auto& e : fs::directory_iterator(pasta)) {
    (void)e;
    ++n;
  }
  // At this point dados.bin is deleted and the bad write failed, so any entry left is a stray
  // temporary file.
  EXPECT_EQ(n, 0);
}

TEST_F(PlataformaSistema, BibliotecasDinamicas) {
  void* libc = CarregaBiblioteca("libc.so.6");
  ASSERT_NE(libc, nullptr);
  using Strlen = size_t (*)(const char*);
  auto f = reinterpret_cast<Strlen>(ObtemFuncao(libc, "strlen"));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f("abc"), 3u);
  EXPECT_EQ(ObtemFuncao(libc, "funcao_que_nao_existe_vorn"), nullptr);
  // A library that cannot be loaded gives nullptr instead of throwing. The same holds for an empty
  // name and for a null handle.
  EXPECT_EQ(CarregaBiblioteca("Bemafi32.dll"), nullptr);
  EXPECT_EQ(CarregaBiblioteca(""), nullptr);
  EXPECT_EQ(ObtemFuncao(nullptr, "strlen"), nullptr);
}
