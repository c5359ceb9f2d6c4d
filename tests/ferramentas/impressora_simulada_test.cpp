// The simulated printer that `make run` starts for the test window: the tool
// prints its pseudo-terminal on its first line, COM1 mapped to it finds a
// Bematech by the port search, and the tool ends when told to stop.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/VornECF.h"

using namespace vorn;

namespace {

// The tool, started as make run starts it; its first output line is read.
struct Ferramenta {
  pid_t pid = -1;
  FILE* saida = nullptr;
  std::string pty;

  explicit Ferramenta(const char* familia) {
    int canos[2];
    if (::pipe(canos) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::dup2(canos[1], STDOUT_FILENO);
      ::close(canos[0]);
      ::close(canos[1]);
      ::execl(VORN_IMPRESSORA_SIMULADA, VORN_IMPRESSORA_SIMULADA, familia, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(canos[1]);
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

TEST(ImpressoraSimulada, FamiliaDesconhecidaSaiComErro) {
  Ferramenta f("nenhuma");
  int status = 0;
  ASSERT_EQ(::waitpid(f.pid, &status, 0), f.pid);
  f.pid = -1;
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_TRUE(f.pty.empty());
}
