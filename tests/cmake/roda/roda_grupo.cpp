// Runs one CTest test of a test program: the cases of a filter in one
// process, then checks from the program's own report that every case it was
// given ran, and tells CTest about the ones skipped.
//
// GoogleTest's exit code alone says too little for a group of cases: a case
// that calls GTEST_SKIP() returns 0 like a pass, so CTest counted the group
// as passed and the skip vanished from the summary; and a case that ends the
// process early with status 0 (exit(0) in a library, a stray fork's child)
// drops every case after it without a word. So the program writes its report
// (--gtest_output=json) and this runner compares it with the list of cases
// the group holds: a case that did not report fails the group, and a group
// whose cases all passed or skipped, with at least one skipped, prints the
// line that SKIP_REGULAR_EXPRESSION (vorn_descobre_testes) turns into
// "Skipped" in CTest's summary. A group with a failure never prints it, so a
// failure is never hidden by a skip beside it.
//
//   vorn_roda_grupo <program> <gtest filter> <Suite.Case:...> <report file>
//
// It runs once per CTest test, a few hundred times a run, beside the test
// programs: it is a small native program built without sanitizers (a CMake
// script in its place cost thousands of page faults to start), and uses the
// standard library alone.
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The line CTest looks for; vorn_descobre_testes uses the same text.
constexpr const char* kMarcaPulados = "vorn-grupo: casos pulados";

[[noreturn]] void Falha(const std::string& texto) {
  std::fflush(stdout);
  std::fprintf(stderr, "vorn-grupo: %s\n", texto.c_str());
  std::exit(1);
}

// Names are compared with every run of bytes outside printable ASCII as one
// "?": a test name holds the program's own text bytes (Windows-1252), which
// the report carries raw or escaped, and the case list raw.
std::string Normaliza(std::string_view nome) {
  std::string r;
  r.reserve(nome.size());
  bool fora = false;
  for (unsigned char c : nome) {
    if (c >= 0x20 && c <= 0x7E) {
      r.push_back(static_cast<char>(c));
      fora = false;
    } else if (!fora) {
      r.push_back('?');
      fora = true;
    }
  }
  return r;
}

// ---- A strict JSON reader ----------------------------------------------
// The whole grammar, nothing more: a report that does not parse is a report
// the program did not finish writing, and must not pass for an empty one.
// Strings may hold any byte from 0x80 up (the program's names are
// Windows-1252, not UTF-8); \uXXXX escapes become UTF-8.

struct Valor {
  enum class Tipo { Nulo, Logico, Numero, Texto, Lista, Objeto };
  Tipo tipo = Tipo::Nulo;
  std::string texto;  // Texto, Numero (as written), Logico ("true"/"false")
  std::vector<Valor> itens;
  std::vector<std::pair<std::string, Valor>> membros;

  // The member named `nome` (the last one, when repeated), or null.
  const Valor* Membro(std::string_view nome) const {
    const Valor* achado = nullptr;
    for (const auto& [chave, valor] : membros) {
      if (chave == nome) achado = &valor;
    }
    return achado;
  }
};

class LeitorJson {
 public:
  explicit LeitorJson(std::string_view texto) : t_(texto) {}

  Valor Le() {
    Valor v = LeValor(0);
    PulaEspacos();
    if (p_ != t_.size()) Erro("text after the end of the document");
    return v;
  }

 private:
  static constexpr int kProfundidadeMaxima = 64;

  [[noreturn]] void Erro(const std::string& oque) const {
    throw std::runtime_error(oque + " at byte " + std::to_string(p_));
  }

  void PulaEspacos() {
    while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\t' || t_[p_] == '\n' || t_[p_] == '\r')) ++p_;
  }

  char Proximo() {
    if (p_ >= t_.size()) Erro("unexpected end of the document");
    return t_[p_];
  }

  void Espera(char c) {
    if (Proximo() != c) Erro(std::string("expected '") + c + "'");
    ++p_;
  }

  Valor LeValor(int profundidade) {
    if (profundidade > kProfundidadeMaxima) Erro("nested too deep");
    PulaEspacos();
    Valor v;
    const char c = Proximo();
    if (c == '{') {
      v.tipo = Valor::Tipo::Objeto;
      ++p_;
      PulaEspacos();
      if (Proximo() == '}') {
        ++p_;
        return v;
      }
      for (;;) {
        PulaEspacos();
        if (Proximo() != '"') Erro("expected a member name");
        std::string chave = LeTexto();
        PulaEspacos();
        Espera(':');
        v.membros.emplace_back(std::move(chave), LeValor(profundidade + 1));
        PulaEspacos();
        if (Proximo() == ',') {
          ++p_;
          continue;
        }
        Espera('}');
        return v;
      }
    }
    if (c == '[') {
      v.tipo = Valor::Tipo::Lista;
      ++p_;
      PulaEspacos();
      if (Proximo() == ']') {
        ++p_;
        return v;
      }
      for (;;) {
        v.itens.push_back(LeValor(profundidade + 1));
        PulaEspacos();
        if (Proximo() == ',') {
          ++p_;
          continue;
        }
        Espera(']');
        return v;
      }
    }
    if (c == '"') {
      v.tipo = Valor::Tipo::Texto;
      v.texto = LeTexto();
      return v;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      v.tipo = Valor::Tipo::Numero;
      v.texto = LeNumero();
      return v;
    }
    for (const char* palavra : {"true", "false", "null"}) {
      const std::string_view w(palavra);
      if (t_.substr(p_, w.size()) == w) {
        p_ += w.size();
        v.tipo = w == "null" ? Valor::Tipo::Nulo : Valor::Tipo::Logico;
        v.texto = std::string(w);
        return v;
      }
    }
    Erro("unexpected character");
  }

  bool Digito() const { return p_ < t_.size() && t_[p_] >= '0' && t_[p_] <= '9'; }

  std::string LeNumero() {
    const size_t inicio = p_;
    if (t_[p_] == '-') ++p_;
    if (!Digito()) Erro("a number without digits");
    if (t_[p_] == '0') {
      ++p_;
    } else {
      while (Digito()) ++p_;
    }
    if (p_ < t_.size() && t_[p_] == '.') {
      ++p_;
      if (!Digito()) Erro("a number without digits after its point");
      while (Digito()) ++p_;
    }
    if (p_ < t_.size() && (t_[p_] == 'e' || t_[p_] == 'E')) {
      ++p_;
      if (p_ < t_.size() && (t_[p_] == '+' || t_[p_] == '-')) ++p_;
      if (!Digito()) Erro("a number without digits in its exponent");
      while (Digito()) ++p_;
    }
    return std::string(t_.substr(inicio, p_ - inicio));
  }

  unsigned LeHex4() {
    unsigned u = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = Proximo();
      u <<= 4;
      if (h >= '0' && h <= '9') {
        u |= static_cast<unsigned>(h - '0');
      } else if (h >= 'a' && h <= 'f') {
        u |= static_cast<unsigned>(h - 'a' + 10);
      } else if (h >= 'A' && h <= 'F') {
        u |= static_cast<unsigned>(h - 'A' + 10);
      } else {
        Erro("a \\u escape without four hexadecimal digits");
      }
      ++p_;
    }
    return u;
  }

  static void PoeUtf8(std::string& r, unsigned u) {
    if (u < 0x80) {
      r.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
      r.push_back(static_cast<char>(0xC0 | (u >> 6)));
      r.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else if (u < 0x10000) {
      r.push_back(static_cast<char>(0xE0 | (u >> 12)));
      r.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
      r.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
      r.push_back(static_cast<char>(0xF0 | (u >> 18)));
      r.push_back(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
      r.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
      r.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
  }

  std::string LeTexto() {
    Espera('"');
    std::string r;
    for (;;) {
      const unsigned char c = static_cast<unsigned char>(Proximo());
      ++p_;
      if (c == '"') return r;
      if (c < 0x20) {
        --p_;
        Erro("a control character inside a string");
      }
      if (c != '\\') {
        r.push_back(static_cast<char>(c));
        continue;
      }
      const char e = Proximo();
      ++p_;
      switch (e) {
        case '"': r.push_back('"'); break;
        case '\\': r.push_back('\\'); break;
        case '/': r.push_back('/'); break;
        case 'b': r.push_back('\b'); break;
        case 'f': r.push_back('\f'); break;
        case 'n': r.push_back('\n'); break;
        case 'r': r.push_back('\r'); break;
        case 't': r.push_back('\t'); break;
        case 'u': {
          unsigned u = LeHex4();
          // A surrogate pair is one character; a lone half stays as it is
          // (any such byte compares as "?" in a name anyway).
          if (u >= 0xD800 && u < 0xDC00 && t_.substr(p_, 2) == "\\u") {
            const size_t antes = p_;
            p_ += 2;
            const unsigned baixo = LeHex4();
            if (baixo >= 0xDC00 && baixo < 0xE000) {
              u = 0x10000 + ((u - 0xD800) << 10) + (baixo - 0xDC00);
            } else {
              p_ = antes;
            }
          }
          PoeUtf8(r, u);
          break;
        }
        default:
          --p_;
          Erro("an unknown escape inside a string");
      }
    }
  }

  std::string_view t_;
  size_t p_ = 0;
};

// ---- The report ---------------------------------------------------------

struct Veredito {
  std::set<std::string> rodaram;
  std::vector<std::string> falharam;
  std::vector<std::string> pulados;
};

const Valor& Campo(const Valor& objeto, const char* nome, Valor::Tipo tipo, const char* onde) {
  const Valor* v = objeto.tipo == Valor::Tipo::Objeto ? objeto.Membro(nome) : nullptr;
  if (v == nullptr) throw std::runtime_error(std::string(onde) + " without \"" + nome + "\"");
  if (v->tipo != tipo) throw std::runtime_error(std::string(onde) + ": \"" + nome + "\" of the wrong type");
  return *v;
}

// A case counts as run when its status is RUN; as failed when it holds
// failures; as skipped when its result is SKIPPED.
Veredito LeRelatorio(const std::string& texto) {
  const Valor raiz = LeitorJson(texto).Le();
  Veredito r;
  using T = Valor::Tipo;
  for (const Valor& suite : Campo(raiz, "testsuites", T::Lista, "the report").itens) {
    const std::string& nome_suite = Campo(suite, "name", T::Texto, "a suite").texto;
    for (const Valor& caso : Campo(suite, "testsuite", T::Lista, "a suite").itens) {
      const std::string& nome = Campo(caso, "name", T::Texto, "a case").texto;
      if (Campo(caso, "status", T::Texto, "a case").texto != "RUN") continue;
      std::string completo = Normaliza(nome_suite + "." + nome);
      const Valor* falhas = caso.Membro("failures");
      if (falhas != nullptr && falhas->tipo == T::Lista && !falhas->itens.empty()) {
        r.falharam.push_back(completo);
      } else if (Campo(caso, "result", T::Texto, "a case").texto == "SKIPPED") {
        r.pulados.push_back(completo);
      }
      r.rodaram.insert(std::move(completo));
    }
  }
  return r;
}

std::string Lista(const std::vector<std::string>& nomes) {
  std::string r;
  for (const auto& n : nomes) r += "\n  " + n;
  return r;
}

// ---- The program --------------------------------------------------------

// Runs the program with the stdout and stderr of this one (CTest reads
// them); its status as waitpid gives it.
int Executa(const std::vector<std::string>& argumentos) {
  std::vector<char*> argv;
  for (const auto& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // A pipe closed by the exec: a byte on it is the exec's errno.
  int aviso[2];
  if (pipe2(aviso, O_CLOEXEC) != 0) Falha(std::string("cannot make a pipe: ") + std::strerror(errno));
  const pid_t pai = getpid();
  const pid_t filho = fork();
  if (filho < 0) Falha(std::string("cannot start ") + argumentos[0] + ": " + std::strerror(errno));
  if (filho == 0) {
    close(aviso[0]);
    // CTest stops a test past its time by killing this runner: the program
    // goes with it rather than run on, unseen, beside the next tests.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != pai) _exit(127);
    execvp(argv[0], argv.data());
    const int erro = errno;
    (void)!write(aviso[1], &erro, sizeof erro);
    _exit(127);
  }
  close(aviso[1]);
  int erro = 0;
  ssize_t lidos;
  do {
    lidos = read(aviso[0], &erro, sizeof erro);
  } while (lidos < 0 && errno == EINTR);
  close(aviso[0]);
  int status = 0;
  while (waitpid(filho, &status, 0) < 0) {
    if (errno != EINTR) Falha(std::string("cannot wait for ") + argumentos[0] + ": " + std::strerror(errno));
  }
  if (lidos == static_cast<ssize_t>(sizeof erro)) {
    Falha("cannot run " + argumentos[0] + ": " + std::strerror(erro));
  }
  return status;
}

std::string DescreveStatus(int status) {
  if (WIFEXITED(status)) return std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const int sinal = WTERMSIG(status);
    const char* nome = strsignal(sinal);
    return "signal " + std::to_string(sinal) + " (" + (nome != nullptr ? nome : "unknown") + ")";
  }
  return "status " + std::to_string(status);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <program> <gtest filter> <Suite.Case:...> <report file>\n", argv[0]);
    return 2;
  }
  const std::string exe = argv[1];
  const std::string filtro = argv[2];
  const std::string relatorio = argv[4];

  std::vector<std::string> esperados;
  {
    std::string_view casos = argv[3];
    while (!casos.empty()) {
      const size_t fim = casos.find(':');
      const std::string_view um = casos.substr(0, fim);
      if (!um.empty()) esperados.push_back(Normaliza(um));
      casos = fim == std::string_view::npos ? std::string_view() : casos.substr(fim + 1);
    }
  }

  std::remove(relatorio.c_str());
  const int status = Executa({exe, "--gtest_filter=" + filtro, "--gtest_output=json:" + relatorio});
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::remove(relatorio.c_str());
    Falha(exe + " ended with " + DescreveStatus(status));
  }
  std::string texto;
  {
    const int fd = open(relatorio.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
      Falha("the program ended without its report: a case stopped the process early; none of the " +
            std::to_string(esperados.size()) + " cases is known to have run");
    }
    if (fd < 0) Falha(std::string("the program's report cannot be read: ") + std::strerror(errno));
    char bloco[65536];
    for (;;) {
      const ssize_t n = read(fd, bloco, sizeof bloco);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        const int erro = errno;
        close(fd);
        std::remove(relatorio.c_str());
        Falha(std::string("the program's report cannot be read: ") + std::strerror(erro));
      }
      texto.append(bloco, static_cast<size_t>(n));
    }
    close(fd);
    std::remove(relatorio.c_str());
  }

  Veredito v;
  try {
    v = LeRelatorio(texto);
  } catch (const std::exception& e) {
    Falha(std::string("the program's report cannot be read: ") + e.what());
  }

  std::vector<std::string> faltam;
  for (const auto& c : esperados) {
    if (v.rodaram.count(c) == 0) faltam.push_back(c);
  }
  if (!faltam.empty()) {
    Falha(std::to_string(faltam.size()) + " of " + std::to_string(esperados.size()) +
          " cases did not report (the process stopped before them, or the filter missed them):" + Lista(faltam));
  }
  if (!v.falharam.empty()) Falha("failed:" + Lista(v.falharam));
  if (!v.pulados.empty()) {
    std::printf("%s: %zu of %zu%s\n", kMarcaPulados, v.pulados.size(), esperados.size(), Lista(v.pulados).c_str());
  }
  return 0;
}
