/*
 * Provides the file and process steps of the RFD writer: a failure hook that tests set and each
 * named write step consults, whole-file state writes, log appends that are taken back on failure,
 * owner-only files and folders, and a time-limited run of an external program. The hook sits
 * behind a mutex and is copied out before it is called. AnexaRegistro writes half its bytes,
 * passes the "registro" step, then writes the rest, and puts the file back to its old size on any
 * failure. The helpers at the end turn values into fixed-width record fields and read date texts.
 */
#include "rfd/VornRFDArquivos.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Excecoes.h"
#include "platform/Relogio.h"
#include "platform/Sistema.h"
#include "platform/Texto.h"

extern char** environ;

namespace vorn::rfd {

namespace {

// Function-local statics give one hook, and one lock for it, shared by every thread and built on
// first use.
std::mutex& MutexFalha() {
  static std::mutex m;
  return m;
}

FalhaInjetada& Falha() {
  static FalhaInjetada f;
  return f;
}

std::string TextoErro(int e) { return Utf8ParaCp1252(std::strerror(e)); }

}  // namespace

void DefineFalhaInjetada(FalhaInjetada f) {
  std::lock_guard<std::mutex> g(MutexFalha());
  Falha() = std::move(f);
}

void PassoGravacao(const std::string& passo) {
  FalhaInjetada f;
  {
    std::lock_guard<std::mutex> g(MutexFalha());
    // Copied under the lock and called outside it: a hook that calls DefineFalhaInjetada would
    // otherwise lock the same mutex twice.
    f = Falha();
  }
  if (f) f(passo);
}

void GravaEstado(const std::string& arquivo, const std::string& conteudo) {
  // The step runs before anything is written, so an injected failure leaves the old state file
  // whole.
  PassoGravacao("estado");
  GravaArquivoAtomico(arquivo, conteudo);
}

void AnexaRegistro(const std::string& arquivo, const std::string& texto) {
  // Empty text opens nothing and creates no file.
  if (texto.empty()) return;
  const int fd = ::open(arquivo.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) throw Exception("Erro gravando o arquivo " + arquivo + ": " + TextoErro(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int e = errno;
    ::close(fd);
    throw Exception("Erro gravando o arquivo " + arquivo + ": " + TextoErro(e));
  }
  // The point desfaz cuts back to: a 120-byte log taking a 40-byte record gets 20 bytes, and a
  // failure at the step truncates it to 120 again.
  const off_t antes = info.st_size;
  // On any failure the file goes back to its size before the append, so a
  // retry never finds a piece of a record in front of the whole one.
  auto desfaz = [&](const std::string& motivo) {
    static_cast<void>(!::ftruncate(fd, antes));
    static_cast<void>(::fdatasync(fd));
    ::close(fd);
    throw Exception("Erro gravando o arquivo " + arquivo + ": " + motivo);
  };
  size_t feito = 0;
  auto escreve = [&](size_t ate) {
    while (feito < ate) {
      const ssize_t w = ::write(fd, texto.data() + feito, ate - feito);
      if (w < 0 && errno == EINTR) continue;
      // A write of zero bytes is taken as EIO, so the loop cannot spin without progress.
      if (w <= 0) desfaz(TextoErro(w < 0 ? errno : EIO));
      feito += static_cast<size_t>(w);
    }
  };
  escreve(texto.size() / 2);
  // A test may stop the append here, half-way through its bytes.
  try {
    PassoGravacao("registro");
  } catch (const std::exception& e) {
    desfaz(MensagemDe(e));
  }
  escreve(texto.size());
  if (::fdatasync(fd) != 0) desfaz(TextoErro(errno));
  // The data is already flushed here, so a failed close raises without truncating.
  if (::close(fd) != 0) throw Exception("Erro gravando o arquivo " + arquivo + ": " + TextoErro(errno));
  AvisaPassoDeArquivo("anexado", arquivo);
}

bool TerminaEmLinha(const std::string& arquivo) {
  const int fd = ::open(arquivo.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  struct stat st {};
  char c = '\n';
  // A missing file or an empty one counts as ending in a line; a failed read of the last byte sets
  // c to 0, which gives false.
  if (::fstat(fd, &st) == 0 && st.st_size > 0 && ::pread(fd, &c, 1, st.st_size - 1) != 1) c = 0;
  ::close(fd);
  return c == '\n';
}

long long TamanhoArquivo(const std::string& arquivo) {
  struct stat st {};
  // An empty name and a failed stat both give 0.
  if (arquivo.empty() || ::stat(arquivo.c_str(), &st) != 0) return 0;
  return static_cast<long long>(st.st_size);
}

void GravaArquivoPrivado(const std::string& arquivo, const std::string& conteudo) {
  // O_EXCL with O_NOFOLLOW fails when the name exists, a symbolic link included; 0600 is further
  // narrowed by the umask.
  const int fd = ::open(arquivo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw Exception("Erro gravando o arquivo " + arquivo + ": " + TextoErro(errno));
  size_t feito = 0;
  while (feito < conteudo.size()) {
    const ssize_t w = ::write(fd, conteudo.data() + feito, conteudo.size() - feito);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      const int e = w < 0 ? errno : EIO;
      ::close(fd);
      ::unlink(arquivo.c_str());
      throw Exception("Erro gravando o arquivo " + arquivo + ": " + TextoErro(e));
    }
    feito += static_cast<size_t>(w);
  }
  if (::close(fd) != 0) {
    const int e = errno;
    ::unlink(arquivo.c_str());
    throw Exception("Erro gravando o arquivo " + arquivo + ": " + TextoErro(e));
  }
}

std::string CriaPastaPrivada(const std::string& pai) {
  std::string modelo = JuntaCaminho(pai, ".assinaturaXXXXXX");
  // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable, NUL-ended buffer; it
  // creates the folder with mode 0700.
  std::vector<char> nome(modelo.begin(), modelo.end());
  nome.push_back('\0');
  if (!::mkdtemp(nome.data())) throw Exception("Erro ao criar pasta temporária em " + pai + ": " + TextoErro(errno));
  return nome.data();
}

void RemovePasta(const std::string& pasta) {
  if (pasta.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(pasta, ec);
}

void RemovePastasPrivadas(const std::string& pai) {
  std::error_code ec;
  std::vector<std::string> pastas;
  // Names are collected first and removed afterwards, so the folder is not changed while it is
  // iterated; iteration errors go to ec.
  for (const auto& e : std::filesystem::directory_iterator(pai, ec)) {
    const std::string nome = e.path().filename().string();
    if (nome.rfind(".assinatura", 0) == 0) pastas.push_back(e.path().string());
  }
  for (const auto& p : pastas) RemovePasta(p);
}

namespace {
std::atomic<int>& Limite() {
  // 30000 ms unless a test changes it; atomic, so that change may come from another thread.
  static std::atomic<int> ms{30000};
  return ms;
}
}  // namespace

int LimiteAssinaturaMs() { return Limite().load(); }
void DefineLimiteAssinaturaMs(int ms) { Limite().store(ms); }

int ExecutaComLimite(const std::string& programa, const std::vector<std::string>& args, const std::string& pasta,
                     int limiteMs) {
  // argv points into itens, which must outlive the spawn; argv[0] is the program's name, and a
  // null ends the vector.
  std::vector<std::string> itens;
  itens.push_back(programa);
  itens.insert(itens.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : itens) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t acoes;
  if (posix_spawn_file_actions_init(&acoes) != 0) return -1;
  // The destructor frees the actions on every return below.
  struct Libera {
    posix_spawn_file_actions_t* a;
    ~Libera() { posix_spawn_file_actions_destroy(a); }
  } libera{&acoes};
  // Nothing may wait on a keyboard: a program that asks for a pass phrase
  // finds no input and fails instead of hanging.
  if (posix_spawn_file_actions_addopen(&acoes, 0, "/dev/null", O_RDONLY, 0) != 0) return -1;
  if (!pasta.empty() && posix_spawn_file_actions_addchdir_np(&acoes, pasta.c_str()) != 0) return -1;

  // A group of its own, so that whatever it starts ends with it at the limit.
  posix_spawnattr_t atributos;
  if (posix_spawnattr_init(&atributos) != 0) return -1;
  struct LiberaAtributos {
    posix_spawnattr_t* a;
    ~LiberaAtributos() { posix_spawnattr_destroy(a); }
  } liberaAtributos{&atributos};
  // Process group 0 makes the child's pid its group id, so kill(-pid) reaches everything it
  // starts.
  if (posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETPGROUP) != 0 || posix_spawnattr_setpgroup(&atributos, 0) != 0)
    return -1;

  pid_t pid = -1;
  if (posix_spawnp(&pid, programa.c_str(), &acoes, &atributos, argv.data(), environ) != 0 || pid <= 0) return -1;

  // The program runs in real time whatever clock the system reads, so its
  // limit is real time too.
  const auto fim = std::chrono::steady_clock::now() + std::chrono::milliseconds(limiteMs);
  int st = 0;
  while (true) {
    // Polled without blocking every 5 ms, with ProcessaMensagens between polls.
    const pid_t r = ::waitpid(pid, &st, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() >= fim) {
      ::kill(-pid, SIGKILL);
      // The killed child is reaped, retrying on EINTR, so no zombie is left.
      while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
      }
      return -2;
    }
    ProcessaMensagens();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(st)) return WEXITSTATUS(st);
  // Death by a signal gives 128 plus its number, as a shell reports it: SIGKILL (9) gives 137.
  return 128 + (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
}

}  // namespace vorn::rfd

#include "core/VornUtil.h"

namespace vorn::rfd {

std::string SoLetrasDigitos(const std::string& texto) {
  std::string r;
  for (char c : texto)
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) r += c;
  return r;
}

std::string NumeroCampo(long long valor, int largura, const std::string& campo) {
  const std::string t = IntToStr(valor);
  // Width 6: 42 gives "000042"; 1234567 and -1 raise.
  if (valor < 0 || static_cast<int>(t.size()) > largura)
    throw Exception("Valor " + t + " não cabe no campo " + campo + " do RFD (" + IntToStr(largura) + " dígitos)");
  return std::string(static_cast<size_t>(largura) - t.size(), '0') + t;
}

// Halves go to the even cent: 0.125 gives 12.5 cents, then 12.
long long Centavos(double valor) { return RoundTiesEven(valor * 100.0); }

double DataDeTexto(const std::string& texto) {
  const std::string t = Trim(texto);
  // Only 8 or 14 digits, after trimming, can be a date.
  if (t.size() != 8 && t.size() != 14) return 0;
  for (char c : t)
    if (c < '0' || c > '9') return 0;
  try {
    // The date part is checked alone first, so a 14-digit text with an invalid day gives 0; a
    // conversion that raises gives 0 as well.
    if (AMDParaData(t.substr(0, 8)) == 0) return 0;
    return AMDParaData(t);
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace vorn::rfd
