// INI files: case-insensitive sections and keys, tolerant reading, atomic writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "apoio/Textos.h"
#include "platform/Ini.h"
#include "platform/Sistema.h"

using namespace vorn;
namespace fs = std::filesystem;

namespace {

using vorn::teste::LeTudo;

void GravaTudo(const fs::path& p, const std::string& t) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << t;
}

class PlataformaIni : public ::testing::Test {
protected:
  void SetUp() override {
    std::string modelo = (fs::temp_directory_path() / "vorn_ini_XXXXXX").string();
    ASSERT_NE(mkdtemp(modelo.data()), nullptr);
    pasta = modelo;
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(pasta, fs::perms::owner_all, ec);
    fs::remove_all(pasta, ec);
  }
  // Files in the folder other than the given one (left-over temporaries).
  std::vector<std::string> Sobras(const std::string& exceto) {
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(pasta))
      if (e.path().filename() != exceto) r.push_back(e.path().filename().string());
    return r;
  }
  fs::path pasta;
};

}  // namespace

TEST_F(PlataformaIni, SecoesEChavesIgnoramCaixa) {
  TMemIniFile ini;
  ini.WriteString("Secao", "Chave", "valor");
  EXPECT_EQ(ini.ReadString("SECAO", "chave", "x"), "valor");
  ini.WriteString("secao", "CHAVE", "outro");  // same key
  EXPECT_EQ(ini.ReadSection("Secao"), TLinhas{"Chave"});
  EXPECT_EQ(ini.ReadString("Secao", "Chave", "x"), "outro");
  // Accented letters too, as the system compares them.
  ini.WriteString("Ação", "Preço", "1");
  EXPECT_EQ(ini.ReadString("AÇÃO", "PREÇO", "0"), "1");
  EXPECT_TRUE(ini.SectionExists("aÇÃo"));
  EXPECT_TRUE(ini.ValueExists("Ação", "preço"));
  EXPECT_FALSE(ini.ValueExists("Ação", "custo"));
  EXPECT_EQ(ini.ReadSections(), (TLinhas{"Secao", "Ação"}));
}

TEST_F(PlataformaIni, TiposDeValor) {
  TMemIniFile ini;
  ini.WriteInteger("S", "i", -42);
  ini.WriteBool("S", "b", true);
  ini.WriteBool("S", "f", false);
  ini.WriteFloat("S", "r", 1234.5);
  ini.WriteString("S", "texto", "abc");
  ini.WriteString("S", "vazio", "");
  EXPECT_EQ(ini.ReadString("S", "i", ""), "-42");
  EXPECT_EQ(ini.ReadInteger("S", "i", 0), -42);
  EXPECT_EQ(ini.ReadString("S", "b", ""), "1");
  EXPECT_TRUE(ini.ReadBool("S", "b", false));
  EXPECT_FALSE(ini.ReadBool("S", "f", true));
  EXPECT_EQ(ini.ReadString("S", "r", ""), "1234,5");
  EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "r", 0), 1234.5);
  // Unreadable values give the default; an empty value is a value.
  EXPECT_EQ(ini.ReadInteger("S", "texto", 7), 7);
  EXPECT_TRUE(ini.ReadBool("S", "texto", true));
  EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "texto", 2.5), 2.5);
  EXPECT_EQ(ini.ReadString("S", "vazio", "padrao"), "");
  EXPECT_EQ(ini.ReadString("S", "nada", "padrao"), "padrao");
  EXPECT_EQ(ini.ReadString("Nada", "i", "padrao"), "padrao");
  ini.WriteString("S", "n", "5");
  EXPECT_TRUE(ini.ReadBool("S", "n", false));  // any number but 0 is true
}

TEST_F(PlataformaIni, LeituraToleraQualquerLixo) {
  const TLinhas linhas = {
      "chave=antes de qualquer secao",
      "  [ Geral ]  ",
      "Nome = Loja  ",
      "linha sem igual",
      "=valor sem nome",
      "; comentario",
      "",
      "Vazio=",
      "Igual=a=b",
      "[",
      "x=1",
      "[Sem fim",
      "y=2\r",
      "[]",
      "z=3",
      std::string("b\0inario=\xff\x01", 11),
      "[Geral]",
      "Nome=duplicada",
  };
  TMemIniFile ini(linhas);
  EXPECT_EQ(ini.ReadString("Geral", "Nome", ""), "Loja");  // the first section and key win
  EXPECT_EQ(ini.ReadString("Geral", "Vazio", "x"), "");
  EXPECT_EQ(ini.ReadString("Geral", "Igual", ""), "a=b");
  EXPECT_EQ(ini.ReadString("Geral", "", ""), "valor sem nome");
  EXPECT_EQ(ini.ReadString("", "x", ""), "1");
  EXPECT_EQ(ini.ReadString("Sem fim", "y", ""), "2");
  EXPECT_FALSE(ini.ValueExists("Geral", "linha sem igual"));
  EXPECT_EQ(ini.ReadSection("Geral"), (TLinhas{"Nome", "", "Vazio", "Igual"}));
  EXPECT_EQ(ini.ReadSectionValues("Geral"), (TLinhas{"Nome=Loja", "=valor sem nome", "Vazio=", "Igual=a=b"}));
  // Lines that are no keys survive a round trip.
  TLinhas volta = ini.GetStrings();
  EXPECT_NE(std::find(volta.begin(), volta.end(), "linha sem igual"), volta.end());
  EXPECT_NE(std::find(volta.begin(), volta.end(), "; comentario"), volta.end());
  EXPECT_EQ(volta.front(), "chave=antes de qualquer secao");

  // Whatever bytes a file holds, reading it never fails.
  std::string lixo;
  for (int i = 0; i < 5000; ++i) lixo += static_cast<char>((i * 7919 + 13) % 256);
  fs::path arq = pasta / "lixo.ini";
  GravaTudo(arq, lixo + "\n[S]\r\nk=v\r\n");
  TIniFile f(arq.string());
  EXPECT_EQ(f.ReadString("S", "k", ""), "v");
}

TEST_F(PlataformaIni, ApagaChaveESecao) {
  TMemIniFile ini({"[A]", "x=1", "y=2", "[B]", "z=3", "[a]", "w=4"});
  ini.DeleteKey("a", "X");
  EXPECT_FALSE(ini.ValueExists("A", "x"));
  EXPECT_TRUE(ini.ValueExists("A", "y"));
  ini.EraseSection("A");  // every section of that name
  EXPECT_FALSE(ini.SectionExists("a"));
  EXPECT_EQ(ini.ReadSections(), TLinhas{"B"});
  ini.DeleteKey("Nada", "x");
  ini.EraseSection("Nada");
  EXPECT_EQ(ini.GetStrings(), (TLinhas{"[B]", "z=3", ""}));
  ini.SetStrings({"[C]", "k=v"});
  EXPECT_EQ(ini.ReadSections(), TLinhas{"C"});
}

// Sections are found by name however many there are, after erasing some
// (the others move) and in a copy; writing keeps their order.
TEST_F(PlataformaIni, MuitasSecoesApagadasECopiadas) {
  TMemIniFile ini;
  for (int i = 0; i < 300; ++i) ini.WriteInteger("Item" + std::to_string(i), "N", i);
  ini.EraseSection("ITEM10");
  ini.EraseSection("item250");
  const TMemIniFile copia = ini;
  for (const TCustomIniFile* f : {static_cast<const TCustomIniFile*>(&ini), static_cast<const TCustomIniFile*>(&copia)})
    for (int i = 0; i < 300; ++i) {
      const bool apagada = i == 10 || i == 250;
      EXPECT_EQ(f->SectionExists("item" + std::to_string(i)), !apagada) << i;
      EXPECT_EQ(f->ReadInteger("ITEM" + std::to_string(i), "n", -1), apagada ? -1 : i) << i;
    }
  ini.WriteInteger("item10", "N", 10);  // back, at the end
  ini.WriteInteger("ITEM299", "M", 1);  // the existing section, not a new one
  const TLinhas secoes = ini.ReadSections();
  ASSERT_EQ(secoes.size(), 299u);
  EXPECT_EQ(secoes.front(), "Item0");
  EXPECT_EQ(secoes[9], "Item9");
  EXPECT_EQ(secoes[10], "Item11");
  EXPECT_EQ(secoes.back(), "item10");
  EXPECT_EQ(ini.ReadSectionValues("Item299"), (TLinhas{"N=299", "M=1"}));
}

TEST_F(PlataformaIni, ArquivoGravadoACadaMudanca) {
  fs::path arq = pasta / "Estado.ini";
  {
    TIniFile ini(arq.string());
    EXPECT_FALSE(ini.SectionExists("X"));  // missing file reads as empty
    EXPECT_FALSE(fs::exists(arq));
    ini.WriteString("Estado", "Cupom", "123");
    ini.WriteInteger("Estado", "Itens", 4);
    EXPECT_EQ(ini.FileName(), arq.string());
  }
  EXPECT_EQ(LeTudo(arq), "[Estado]\r\nCupom=123\r\nItens=4\r\n\r\n");
  TIniFile de_novo(arq.string());
  EXPECT_EQ(de_novo.ReadInteger("estado", "itens", 0), 4);
  EXPECT_TRUE(Sobras("Estado.ini").empty());
}

TEST_F(PlataformaIni, DoisUsuariosDoMesmoArquivoNaoSeDesfazem) {
  fs::path arq = pasta / "comum.ini";
  TIniFile a(arq.string());
  TIniFile b(arq.string());
  a.WriteString("S", "a", "1");
  b.WriteString("S", "b", "2");  // b sees a's change before writing its own
  EXPECT_EQ(a.ReadString("S", "b", ""), "2");
  TIniFile c(arq.string());
  EXPECT_EQ(c.ReadString("S", "a", ""), "1");
  EXPECT_EQ(c.ReadString("S", "b", ""), "2");
}

TEST_F(PlataformaIni, PermissoesDoArquivoSaoMantidas) {
  fs::path arq = pasta / "p.ini";
  GravaTudo(arq, "[S]\nk=1\n");
  ASSERT_EQ(chmod(arq.c_str(), 0640), 0);
  TIniFile ini(arq.string());
  ini.WriteString("S", "k", "2");
  struct stat st {};
  ASSERT_EQ(stat(arq.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A write killed half-way (here by the file-size limit, which kills the
// process with SIGXFSZ in the middle of writing) leaves the old file whole.
TEST_F(PlataformaIni, GravacaoInterrompidaDeixaOArquivoAntigoInteiro) {
  fs::path arq = pasta / "estado.ini";
  const std::string antigo = "[Estado]\r\nTotal=1000\r\n\r\n";
  GravaTudo(arq, antigo);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    rlimit lim{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &lim);
    TIniFile ini(arq.string());
    ini.WriteString("Estado", "Grande", std::string(1 << 20, 'x'));
    _exit(0);  // not reached: the write is killed
  }
  int st = 0;
  ASSERT_EQ(waitpid(pid, &st, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(st));
  EXPECT_EQ(WTERMSIG(st), SIGXFSZ);
  EXPECT_EQ(LeTudo(arq), antigo);
  TIniFile ini(arq.string());
  EXPECT_EQ(ini.ReadInteger("Estado", "Total", 0), 1000);
}

// When the write fails without killing the process, the failure names the
// file, the temporary file is gone and the old file is whole.
TEST_F(PlataformaIni, FalhaDeGravacaoNomeiaOArquivo) {
  fs::path arq = pasta / "estado.ini";
  const std::string antigo = "[Estado]\r\nTotal=1000\r\n\r\n";
  GravaTudo(arq, antigo);
  int canal[2];
  ASSERT_EQ(pipe(canal), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(canal[0]);
    signal(SIGXFSZ, SIG_IGN);
    rlimit lim{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &lim);
    std::string msg = "sem falha";
    try {
      TIniFile ini(arq.string());
      ini.WriteString("Estado", "Grande", std::string(1 << 20, 'x'));
    } catch (const Exception& e) {
      msg = e.what();
    }
    ssize_t w = write(canal[1], msg.data(), msg.size());
    (void)w;
    _exit(0);
  }
  close(canal[1]);
  std::string msg;
  char buf[512];
  ssize_t n;
  while ((n = read(canal[0], buf, sizeof buf)) > 0) msg.append(buf, static_cast<size_t>(n));
  close(canal[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  EXPECT_NE(msg.find(arq.string()), std::string::npos) << msg;
  EXPECT_EQ(LeTudo(arq), antigo);
  EXPECT_TRUE(Sobras("estado.ini").empty());
}

// A write whose rename fails leaves the old file whole, leaves no temporary
// file and raises naming the file. As root the rename is refused for real: in
// a sticky folder open to all, a child running as another user may create its
// temporary file but not replace a file it does not own. Without root, a
// folder that refuses changes stands in.
TEST_F(PlataformaIni, RenomeQueFalhaDeixaOArquivoAntigo) {
  fs::path arq = pasta / "estado.ini";
  const std::string antigo = "[Estado]\r\nTotal=1000\r\n\r\n";
  GravaTudo(arq, antigo);
  const bool root = geteuid() == 0;
  // 0: as expected; otherwise the step that went wrong.
  auto cenario = [&]() -> int {
    TIniFile ini(arq.string());
    if (!root && chmod(pasta.c_str(), 0500) != 0) return 1;
    int r = 0;
    try {
      ini.WriteString("Estado", "Total", "2000");
      r = 2;  // no failure
    } catch (const Exception& e) {
      if (std::string(e.what()).find(arq.string()) == std::string::npos) r = 3;
    }
    if (!root) chmod(pasta.c_str(), 0700);
    if (r) return r;
    if (LeTudo(arq) != antigo) return 4;
    // After a failed write the object reads the file again, not its unwritten change.
    if (ini.ReadInteger("Estado", "Total", 0) != 1000) return 5;
    if (!Sobras("estado.ini").empty()) return 6;
    return 0;
  };
  if (!root) {
    EXPECT_EQ(cenario(), 0);
    return;
  }
  ASSERT_EQ(chmod(pasta.c_str(), 01777), 0);
  ASSERT_EQ(chmod(arq.c_str(), 0644), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const uid_t ninguem = 65534;
    if (setgid(ninguem) != 0 || setuid(ninguem) != 0) _exit(20);
    _exit(cenario());
  }
  int st = 0;
  ASSERT_EQ(waitpid(pid, &st, 0), pid);
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0);
  EXPECT_EQ(LeTudo(arq), antigo);
}
