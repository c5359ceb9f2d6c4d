/*
 * Provides the program's file, folder, library and process services on POSIX. The program folder
 * is the override set through DefinePastaPrograma, read under a mutex, or else the folder of
 * /proc/self/exe. Path helpers split on '/' only and drop trailing separators. GravaArquivoAtomico
 * writes a hidden temporary file beside the target, flushes it, renames it over the target and
 * flushes the folder, telling the optional step hook after the flush, after the rename and after
 * each successful ApagaArquivo. Programs start through posix_spawn with an argument vector, and
 * SeparaParametros builds such a vector from one parameter text.
 */
#include "platform/Sistema.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Excecoes.h"
#include "platform/Texto.h"

extern char** environ;

namespace vorn {

namespace {

// A function-local static, so the mutex exists on first use whatever the order in which static
// objects are initialised.
std::mutex& MutexPasta() {
  static std::mutex m;
  return m;
}

// The folder override; empty means none is set. It is read and written only while MutexPasta is
// held.
std::string& PastaDefinida() {
  static std::string p;
  return p;
}

std::string TextoErro(int e) {
  char buf[256];
  const char* t = strerror_r(e, buf, sizeof buf);
  return Utf8ParaCp1252(t ? t : "erro desconhecido");
}

// The size check keeps a lone "/" as the root: "/" stays "/", while "a//" becomes "a".
std::string SemBarraFinal(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

}  // namespace

// The lock covers only the override; the executable's own folder needs no shared state.
std::string PastaPrograma() {
  {
    std::lock_guard<std::mutex> g(MutexPasta());
    if (!PastaDefinida().empty()) return PastaDefinida();
  }
  char buf[PATH_MAX + 1];
  // readlink does not end the text with NUL, so the string is built from the returned length n.
  ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
  if (n <= 0) return ".";
  std::string exe(buf, static_cast<size_t>(n));
  std::string pasta = PastaDoArquivo(exe);
  return pasta.empty() ? "." : pasta;
}

void DefinePastaPrograma(const std::string& pasta) {
  std::lock_guard<std::mutex> g(MutexPasta());
  // Empty clears the override, so PastaPrograma falls back to the executable's folder; otherwise
  // "/tmp/x/" is stored as "/tmp/x".
  PastaDefinida() = pasta.empty() ? std::string() : SemBarraFinal(pasta);
}

bool ArquivoExiste(const std::string& caminho) {
  struct stat st {};
  // stat follows symbolic links; a folder counts as missing, while a device or FIFO counts as an
  // existing file.
  return !caminho.empty() && ::stat(caminho.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

namespace {
AposPassoDeArquivo& FuncaoAposPasso() {
  static AposPassoDeArquivo f;
  return f;
}
}  // namespace

void DefineAposPassoDeArquivo(AposPassoDeArquivo f) { FuncaoAposPasso() = std::move(f); }

void AvisaPassoDeArquivo(const std::string& passo, const std::string& arquivo) {
  // An unset std::function is empty, so nothing is called until DefineAposPassoDeArquivo stores
  // one.
  if (FuncaoAposPasso()) FuncaoAposPasso()(passo, arquivo);
}

bool ApagaArquivo(const std::string& caminho) {
  if (caminho.empty() || ::unlink(caminho.c_str()) != 0) return false;
  AvisaPassoDeArquivo("apagado", caminho);
  return true;
}

// Examples: "a/b/c" gives "a/b", "/x" gives "/", "x" gives "", and "a//b" gives "a" once the
// trailing slash is removed.
std::string PastaDoArquivo(const std::string& caminho) {
  size_t p = caminho.find_last_of('/');
  if (p == std::string::npos) return {};
  if (p == 0) return "/";
  return SemBarraFinal(caminho.substr(0, p));
}

std::string NomeDoArquivo(const std::string& caminho) {
  size_t p = caminho.find_last_of('/');
  return p == std::string::npos ? caminho : caminho.substr(p + 1);
}

// Leading slashes of nome are skipped so it never restarts from the root: ("/tmp/", "/x") gives
// "/tmp/x".
std::string JuntaCaminho(const std::string& pasta, const std::string& nome) {
  if (pasta.empty()) return nome;
  if (nome.empty()) return pasta;
  std::string r = pasta;
  if (r.back() != '/') r += '/';
  size_t i = 0;
  while (i < nome.size() && nome[i] == '/') ++i;
  return r + nome.substr(i);
}

bool LeArquivo(const std::string& caminho, std::string& conteudo) {
  int fd = ::open(caminho.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // A folder can be opened read-only, so fstat is what rejects it.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return false;
  }
  std::string r;
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      r.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    break;
  }
  ::close(fd);
  // The swap happens only after the whole read succeeds, so conteudo is untouched when false is
  // returned.
  conteudo.swap(r);
  return true;
}

void GravaArquivoAtomico(const std::string& caminho, const std::string& conteudo) {
  // falha always throws, so each call ends the function; desiste closes and removes the temporary
  // file first.
  auto falha = [&](const std::string& motivo) {
    throw Exception("Erro gravando o arquivo " + caminho + ": " + motivo);
  };
  if (caminho.empty()) falha("nome vazio");
  std::string pasta = PastaDoArquivo(caminho);
  if (pasta.empty()) pasta = ".";
  // The temporary file sits in the same folder so the rename stays on one file system. mkostemp
  // replaces the six X in place, which is why the name is copied into a writable buffer.
  std::string modelo = JuntaCaminho(pasta, "." + NomeDoArquivo(caminho) + ".tmpXXXXXX");
  std::vector<char> nomeTmp(modelo.begin(), modelo.end());
  nomeTmp.push_back('\0');
  int fd = ::mkostemp(nomeTmp.data(), O_CLOEXEC);
  if (fd < 0) falha(TextoErro(errno));
  const std::string tmp = nomeTmp.data();
  auto desiste = [&](int e) {
    ::close(fd);
    ::unlink(tmp.c_str());
    falha(TextoErro(e));
  };
  // The new file keeps the permissions of the one it replaces; a new one gets
  // the usual ones (0666 less the umask).
  struct stat st {};
  mode_t modo;
  // The umask can only be read by setting it, so it is set to 0 and restored at once; with umask
  // 022 a new file gets 0644.
  if (::stat(caminho.c_str(), &st) == 0) {
    modo = st.st_mode & 07777;
  } else {
    mode_t m = ::umask(0);
    ::umask(m);
    modo = 0666 & ~m;
  }
  if (::fchmod(fd, modo) != 0) desiste(errno);
  size_t feito = 0;
  while (feito < conteudo.size()) {
    ssize_t n = ::write(fd, conteudo.data() + feito, conteudo.size() - feito);
    if (n > 0) {
      feito += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 counts as EIO, so the loop cannot spin without progress.
    desiste(n < 0 ? errno : EIO);
  }
  // Contents reach the disk before the name points to them, and the hook hears "temporario" only
  // after that.
  if (::fsync(fd) != 0) desiste(errno);
  // The descriptor is already released whether or not close fails, so this path removes the file
  // without calling desiste, which would close it again.
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    falha(TextoErro(e));
  }
  AvisaPassoDeArquivo("temporario", caminho);
  if (::rename(tmp.c_str(), caminho.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    falha(TextoErro(e));
  }
  // The rename itself reaches the disk with the folder.
  int dfd = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A failure to open or flush the folder is ignored, because the rename has already taken place.
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  AvisaPassoDeArquivo("renomeado", caminho);
}

int AbreParaEscrita(const std::string& caminho, bool anexar) {
  // /dev/shm is the system's memory folder for plain files (a common TMPDIR):
  // a log or a file there is created like anywhere else.
  const bool dispositivo = caminho.rfind("/dev/", 0) == 0 && caminho.rfind("/dev/shm/", 0) != 0;
  int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (anexar ? O_APPEND : 0);
  if (!dispositivo) flags |= O_CREAT;
  // With O_NONBLOCK, opening a FIFO that has no reader fails at once instead of hanging; the flag
  // is cleared again below.
  const int fd = ::open(caminho.c_str(), flags, 0666);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // errno is saved across close so the caller sees the reason from fstat, not from close.
    const int erro = errno;
    ::close(fd);
    errno = erro;
    return -1;
  }
  // Emptied only now: a FIFO or a device has nothing to empty, and O_TRUNC on
  // the open would have touched a file that then failed to open.
  if (!anexar && S_ISREG(info.st_mode) && ::ftruncate(fd, 0) != 0) {
    const int erro = errno;
    ::close(fd);
    errno = erro;
    return -1;
  }
  const int atuais = ::fcntl(fd, F_GETFL);
  // If F_SETFL fails, the descriptor is returned still non-blocking.
  if (atuais >= 0) static_cast<void>(::fcntl(fd, F_SETFL, atuais & ~O_NONBLOCK));
  return fd;
}

void* CarregaBiblioteca(const std::string& nome) {
  if (nome.empty()) return nullptr;
  // RTLD_NOW resolves every symbol at load, so a missing one fails here instead of at its first
  // call; RTLD_LOCAL keeps its symbols out of the lookup for libraries loaded later.
  return ::dlopen(nome.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* ObtemFuncao(void* biblioteca, const std::string& nome) {
  if (!biblioteca || nome.empty()) return nullptr;
  return ::dlsym(biblioteca, nome.c_str());
}

int ExecutaProcesso(const std::string& programa, const std::vector<std::string>& args, bool aguardar,
                    const std::string& pasta) {
  if (programa.empty()) return -1;
  // argv needs non-const char pointers, so the arguments are copied into itens, which is not
  // changed after argv points into it.
  std::vector<std::string> itens;
  itens.reserve(args.size() + 1);
  itens.push_back(programa);
  for (const auto& a : args) itens.push_back(a);
  std::vector<char*> argv;
  argv.reserve(itens.size() + 1);
  for (auto& s : itens) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t acoes;
  if (posix_spawn_file_actions_init(&acoes) != 0) return -1;
  // Destroys the file actions on every return after a successful init.
  struct Libera {
    posix_spawn_file_actions_t* a;
    ~Libera() { posix_spawn_file_actions_destroy(a); }
  } libera{&acoes};
  if (!pasta.empty() && posix_spawn_file_actions_addchdir_np(&acoes, pasta.c_str()) != 0) return -1;

  pid_t pid = -1;
  // A name without a folder is looked up in PATH, as the system's program
  // start does; the arguments go as they are, no shell in between.
  int e = programa.find('/') == std::string::npos
              ? posix_spawnp(&pid, programa.c_str(), &acoes, nullptr, argv.data(), environ)
              : posix_spawn(&pid, programa.c_str(), &acoes, nullptr, argv.data(), environ);
  if (e != 0 || pid <= 0) return -1;

  // The detached thread holds only the pid, and waitpid is retried when interrupted.
  if (!aguardar) {
    // Nobody waits for it: reap it when it ends so it leaves no zombie.
    std::thread([pid] {
      int st = 0;
      while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
      }
    }).detach();
    return 0;
  }
  int st = 0;
  while (::waitpid(pid, &st, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A normal end returns the exit status; a program killed by signal 9 returns 137; any other
  // state returns -1.
  if (WIFEXITED(st)) return WEXITSTATUS(st);
  if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
  return -1;
}

// Trace of `a "b c" x\\"y z"`: a; then b c grouped; then two backslashes before a quote give one
// backslash and the quote opens a group, so the last item is `x\y z`.
std::vector<std::string> SeparaParametros(const std::string& parametros) {
  // The Windows command-line rules: blanks separate; double quotes group;
  // 2n backslashes before a quote are n backslashes and the quote groups;
  // 2n+1 are n backslashes and a literal quote; "" inside quotes is a quote;
  // other backslashes are literal.
  std::vector<std::string> r;
  const size_t n = parametros.size();
  size_t i = 0;
  while (true) {
    while (i < n && (parametros[i] == ' ' || parametros[i] == '\t')) ++i;
    if (i >= n) break;
    std::string item;
    bool aspas = false;
    while (i < n) {
      char c = parametros[i];
      if (!aspas && (c == ' ' || c == '\t')) break;
      if (c == '\\') {
        size_t b = 0;
        while (i < n && parametros[i] == '\\') {
          ++b;
          ++i;
        }
        if (i < n && parametros[i] == '"') {
          item.append(b / 2, '\\');
          if (b % 2 == 1) {
            item += '"';
            ++i;
          }
        } else {
          item.append(b, '\\');
        }
        continue;
      }
      if (c == '"') {
        if (aspas && i + 1 < n && parametros[i + 1] == '"') {
          item += '"';
          i += 2;
          continue;
        }
        aspas = !aspas;
        ++i;
        continue;
      }
      item += c;
      ++i;
    }
    // Pushed even when empty, so `""` yields one empty argument.
    r.push_back(item);
  }
  return r;
}

}  // namespace vorn
