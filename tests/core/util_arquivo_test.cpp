// File, program and library helpers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "core/VornUtil.h"
#include "platform/Sistema.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using std::string;

string Le(const string& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void Escreve(const string& caminho, const string& conteudo) {
  std::ofstream f(caminho, std::ios::binary | std::ios::trunc);
  f << conteudo;
}

// A fresh folder per test, removed at the end; also the program's folder.
class UtilArquivo : public testing::Test {
protected:
  void SetUp() override {
    string modelo = (fs::temp_directory_path() / "vornutil-XXXXXX").string();
    ASSERT_NE(::mkdtemp(modelo.data()), nullptr);
    pasta_ = fs::canonical(modelo).string();
    DefinePastaPrograma(pasta_);
  }
  void TearDown() override {
    DefinePastaPrograma("");
    std::error_code ec;
    fs::remove_all(pasta_, ec);
  }
  string Em(const string& nome) const { return pasta_ + "/" + nome; }
  // Names in the folder, to see that nothing was left behind.
  std::vector<string> Conteudo() const {
    std::vector<string> r;
    for (const auto& e : fs::directory_iterator(pasta_)) r.push_back(e.path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
  }

  string pasta_;
};

// ---- GravaLinhaArquivo ----

TEST_F(UtilArquivo, GravaLinhaCriaAnexaEEsvazia) {
  const string arq = Em("log.txt");
  GravaLinhaArquivo(arq, "L1", true);  // missing file: created
  EXPECT_EQ(Le(arq), "L1\r\n");
  GravaLinhaArquivo(arq, "ação", true);  // bytes as they are
  EXPECT_EQ(Le(arq), "L1\r\nação\r\n");
  GravaLinhaArquivo(arq, "", true);
  EXPECT_EQ(Le(arq), "L1\r\nação\r\n\r\n");
  GravaLinhaArquivo(arq, "L3", false);  // not appending: emptied first
  EXPECT_EQ(Le(arq), "L3\r\n");

  const string novo = Em("novo.txt");
  GravaLinhaArquivo(novo, "x", false);
  EXPECT_EQ(Le(novo), "x\r\n");
}

TEST_F(UtilArquivo, GravaLinhaEngoleFalhas) {
  EXPECT_NO_THROW(GravaLinhaArquivo(Em("nao/existe/log.txt"), "L1", true));
  EXPECT_FALSE(fs::exists(Em("nao")));
  fs::create_directory(Em("pasta"));
  EXPECT_NO_THROW(GravaLinhaArquivo(Em("pasta"), "L1", false));
  EXPECT_TRUE(fs::is_directory(Em("pasta")));
  EXPECT_NO_THROW(GravaLinhaArquivo("", "L1", true));
}

// ---- TAnexoArquivo: the lines of one exchange, one sync ----

TEST_F(UtilArquivo, AnexoGravaCadaLinhaESincronizaUmaVez) {
  const string arq = Em("log.txt");
  Escreve(arq, "antes\r\n");
  const uint64_t antes = SincronizacoesDeArquivo();
  {
    TAnexoArquivo anexo;
    anexo.GravaLinha(arq, "L1");
    EXPECT_EQ(Le(arq), "antes\r\nL1\r\n");  // readable at once
    anexo.GravaLinha(arq, "L2");
    EXPECT_EQ(SincronizacoesDeArquivo(), antes);
    anexo.Conclui();
    EXPECT_EQ(SincronizacoesDeArquivo() - antes, 1u);
    anexo.Conclui();  // nothing left to sync
    EXPECT_EQ(SincronizacoesDeArquivo() - antes, 1u);

    // Another file: the first one's lines are synced before it is left.
    const string outro = Em("outro.txt");
    anexo.GravaLinha(arq, "L3");
    anexo.GravaLinha(outro, "O1");
    EXPECT_EQ(SincronizacoesDeArquivo() - antes, 2u);
    EXPECT_EQ(Le(outro), "O1\r\n");
  }  // the destructor syncs what is left
  EXPECT_EQ(SincronizacoesDeArquivo() - antes, 3u);
  EXPECT_EQ(Le(arq), "antes\r\nL1\r\nL2\r\nL3\r\n");

  // A file that cannot be opened is skipped, with nothing to sync.
  TAnexoArquivo falha;
  EXPECT_NO_THROW(falha.GravaLinha(Em("nao/existe/log.txt"), "L1"));
  EXPECT_NO_THROW(falha.Conclui());
  EXPECT_EQ(SincronizacoesDeArquivo() - antes, 3u);
  EXPECT_FALSE(fs::exists(Em("nao")));
}

// ---- CopiaArquivo ----

TEST_F(UtilArquivo, CopiaArquivo) {
  const string origem = Em("origem.bin");
  const string conteudo("A\0B\r\n\xFF", 6);
  Escreve(origem, conteudo);
  ::chmod(origem.c_str(), 0750);

  EXPECT_TRUE(CopiaArquivo(origem, Em("copia.bin"), true));
  EXPECT_EQ(Le(Em("copia.bin")), conteudo);
  struct stat info {};
  ASSERT_EQ(::stat(Em("copia.bin").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0750u);

  // An existing destination: refused with the flag, replaced without it.
  Escreve(Em("existe.bin"), "antigo");
  EXPECT_FALSE(CopiaArquivo(origem, Em("existe.bin"), true));
  EXPECT_EQ(Le(Em("existe.bin")), "antigo");
  EXPECT_TRUE(CopiaArquivo(origem, Em("existe.bin"), false));
  EXPECT_EQ(Le(Em("existe.bin")), conteudo);

  // Nothing half-made is left behind by any of them.
  EXPECT_EQ(Conteudo(), (std::vector<string>{"copia.bin", "existe.bin", "origem.bin"}));
}

TEST_F(UtilArquivo, CopiaArquivoFalhaSemDeixarRastro) {
  Escreve(Em("origem.txt"), "abc");
  EXPECT_FALSE(CopiaArquivo(Em("falta.txt"), Em("destino.txt"), false));
  EXPECT_FALSE(CopiaArquivo(Em("falta.txt"), Em("destino.txt"), true));
  fs::create_directory(Em("pasta"));
  EXPECT_FALSE(CopiaArquivo(Em("pasta"), Em("destino.txt"), false));
  EXPECT_FALSE(CopiaArquivo(Em("origem.txt"), Em("nao/existe.txt"), false));
  EXPECT_FALSE(CopiaArquivo(Em("origem.txt"), Em("pasta"), false));
  EXPECT_EQ(Conteudo(), (std::vector<string>{"origem.txt", "pasta"}));
  EXPECT_TRUE(fs::is_empty(Em("pasta")));
}

// ---- ExecutaPrograma ----

// A program that writes its working folder and its arguments, one per line in
// brackets, to saida.txt beside itself.
string CriaPrograma(const string& pasta) {
  fs::create_directories(pasta);
  const string prog = pasta + "/mostra.sh";
  Escreve(prog,
          "#!/bin/sh\n"
          "out=\"$(dirname \"$0\")/saida.txt\"\n"
          "pwd > \"$out.tmp\"\n"
          "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> \"$out.tmp\"; done\n"
          "mv \"$out.tmp\" \"$out\"\n");
  ::chmod(prog.c_str(), 0755);
  return prog;
}

// The child of a start without waiting writes on its own time: wait for it
// (bounded; the process is real, not a printer).
string EsperaSaida(const string& arq) {
  for (int i = 0; i < 500 && !fs::exists(arq); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return Le(arq);
}

TEST_F(UtilArquivo, ExecutaProgramaAguardandoPassaParametrosLiteralmente) {
  const string pastaProg = Em("pasta com espaco");
  const string prog = CriaPrograma(pastaProg);
  ExecutaPrograma("  " + prog + "  ", R"( a "b c" ; $(touch invadido) `touch invadido` "x \"y\" z" 'q' )", true);
  EXPECT_EQ(Le(pastaProg + "/saida.txt"), pastaProg + "\n[a]\n[b c]\n[;]\n[$(touch]\n[invadido)]\n[`touch]\n[invadido`]\n"
                                                      "[x \"y\" z]\n['q']\n");
  EXPECT_FALSE(fs::exists(pastaProg + "/invadido"));
  EXPECT_FALSE(fs::exists("invadido"));
}

TEST_F(UtilArquivo, ExecutaProgramaAguardandoComCaminhoRelativo) {
  const string pastaProg = Em("bin");
  const string prog = CriaPrograma(pastaProg);
  const string relativo = fs::relative(prog).string();
  ASSERT_NE(relativo.find('/'), string::npos);
  ExecutaPrograma(relativo, "", true);
  // Ran in its own folder.
  EXPECT_EQ(Le(pastaProg + "/saida.txt"), pastaProg + "\n");
}

TEST_F(UtilArquivo, ExecutaProgramaSemAguardar) {
  const string pastaProg = Em("prog");
  const string prog = CriaPrograma(pastaProg);
  ExecutaPrograma(prog, "um \"dois tres\"", false);
  const string saida = EsperaSaida(pastaProg + "/saida.txt");
  EXPECT_NE(saida.find("[um]\n[dois tres]\n"), string::npos) << saida;
}

TEST_F(UtilArquivo, ExecutaProgramaFalhaEmSilencio) {
  EXPECT_NO_THROW(ExecutaPrograma(Em("nao-existe"), "a b", true));
  EXPECT_NO_THROW(ExecutaPrograma(Em("nao-existe"), "a b", false));
  EXPECT_NO_THROW(ExecutaPrograma("", "", true));
  EXPECT_NO_THROW(ExecutaPrograma("   ", "x", false));
}

// ---- CarregaFuncaoDLL ----

using FuncaoSoma = int (*)(int, int);

TEST_F(UtilArquivo, CarregaFuncaoDLLSemBibliotecaOuSemFuncao) {
  void* p = reinterpret_cast<void*>(1);
  EXPECT_FALSE(CarregaFuncaoDLL("NaoExiste32.dll", "Funcao", p));
  EXPECT_EQ(p, nullptr);
  p = reinterpret_cast<void*>(1);
  EXPECT_FALSE(CarregaFuncaoDLL("", "Funcao", p));
  EXPECT_EQ(p, nullptr);
  // A library of the system, by the name as given.
  EXPECT_TRUE(CarregaFuncaoDLL("libc.so.6", "getpid", p));
  EXPECT_NE(p, nullptr);
  EXPECT_FALSE(CarregaFuncaoDLL("libc.so.6", "FuncaoQueNaoExiste", p));
  EXPECT_EQ(p, nullptr);
}

#ifdef VORN_BIB_TESTE
TEST_F(UtilArquivo, CarregaFuncaoDLLAcheSharedObjectDoMesmoNomeAoLadoDoPrograma) {
  const struct {
    string arquivo;  // what lies beside the program
    string pedido;   // the name the driver asks for
  } casos[] = {
      {"libVornUm.so", "VornUm.dll"},
      {"VornDois.so", "VornDois.DLL"},
      {"libVornTres.so", "libVornTres.so"},
      {"VornQuatro.so", "VornQuatro"},
  };
  for (const auto& c : casos) {
    fs::copy_file(VORN_BIB_TESTE, Em(c.arquivo));
    void* p = nullptr;
    ASSERT_TRUE(CarregaFuncaoDLL(c.pedido, "VornTesteSoma", p)) << c.pedido;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<FuncaoSoma>(p)(40, 2), 42);
    EXPECT_FALSE(CarregaFuncaoDLL(c.pedido, "NaoExiste", p)) << c.pedido;
    EXPECT_EQ(p, nullptr);
  }
  // A file of that name that is not a loadable library is passed over.
  Escreve(Em("VornCinco.dll"), "MZ nao e uma biblioteca");
  fs::copy_file(VORN_BIB_TESTE, Em("libVornCinco.so"));
  void* p = nullptr;
  EXPECT_TRUE(CarregaFuncaoDLL("VornCinco.dll", "VornTesteSoma", p));
  EXPECT_NE(p, nullptr);
  // An absolute path is taken as it is.
  EXPECT_TRUE(CarregaFuncaoDLL(VORN_BIB_TESTE, "VornTesteSoma", p));
  EXPECT_NE(p, nullptr);
}
#endif

}  // namespace
}  // namespace vorn
