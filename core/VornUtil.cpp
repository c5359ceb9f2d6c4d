#include "core/VornUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/Sistema.h"

namespace vorn {

namespace {

int Tamanho(const std::string& s) { return static_cast<int>(s.size()); }

uint8_t Byte(char c) { return static_cast<uint8_t>(c); }

// Value of one hexadecimal digit, -1 when it is not one.
int DigitoHexa(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads one or two hexadecimal digits as a byte; false when any is not a digit.
bool LeHexa(const std::string& s, uint8_t& b) {
  if (s.empty() || s.size() > 2) return false;
  int v = 0;
  for (char c : s) {
    int d = DigitoHexa(c);
    if (d < 0) return false;
    v = v * 16 + d;
  }
  b = static_cast<uint8_t>(v);
  return true;
}

const char* const kHexa = "0123456789ABCDEF";

}  // namespace

// ---- text adapter ----

std::string TextoLocal(const std::string& texto) { return Cp1252ParaUtf8(texto); }

// ---- fixed-width fields ----

std::string CompletaDireita(const std::string& texto, int largura, char caractere) {
  if (largura <= 0) return {};
  std::string r = Copy(texto, 1, largura);
  r.append(static_cast<size_t>(largura - Tamanho(r)), caractere);
  return r;
}

std::string CompletaEsquerda(const std::string& texto, int largura, char caractere) {
  if (largura <= 0) return {};
  std::string r = Copy(texto, 1, largura);
  r.insert(0, static_cast<size_t>(largura - Tamanho(r)), caractere);
  return r;
}

std::string CompletaCentro(const std::string& texto, int largura, char caractere) {
  if (largura <= 0) return {};
  std::string r = Copy(texto, 1, largura);
  r.insert(0, static_cast<size_t>((largura - Tamanho(r)) / 2), caractere);
  r.append(static_cast<size_t>(largura - Tamanho(r)), caractere);
  return r;
}

std::string ZerosEsquerda(const std::string& texto, int largura) {
  return CompletaEsquerda(Trim(texto), largura, '0');
}

std::string InteiroComZeros(int64_t valor, int digitos) {
  try {
    return ZerosEsquerda(IntToStr(valor), digitos);
  } catch (...) {
    return {};
  }
}

std::string Brancos(int n) { return n <= 0 ? std::string() : std::string(static_cast<size_t>(n), ' '); }

std::string DistribuiEspacos(const std::string& texto, int largura, char separador, char caractere) {
  std::string s = Copy(texto, 1, std::max(largura, 0));
  // With a blank separator and blank filling, the separators would vanish in
  // the trim below and mix with the fill: mark them with byte 255 first.
  char sep = separador;
  if (separador == caractere) {
    sep = static_cast<char>(255);
    std::replace(s.begin(), s.end(), separador, sep);
  }
  if (std::count(s.begin(), s.end(), sep) == 0) return CompletaDireita(s, largura, caractere);

  s = Trim(s);
  // Counted after the trim, so a separator trimmed away at an end cannot make
  // the line come out narrower than Largura.
  const int n = static_cast<int>(std::count(s.begin(), s.end(), sep));
  if (n == 0) return CompletaDireita(s, largura, caractere);
  const int livre = largura + n - Tamanho(s);  // >= n: s is no longer than largura
  const int cada = livre / n;
  const int resto = livre - n * cada;  // one more on each of the right-most `resto`
  std::string r;
  r.reserve(static_cast<size_t>(largura));
  int visto = 0;
  for (char c : s) {
    if (c != sep) {
      r += c;
      continue;
    }
    ++visto;
    r.append(static_cast<size_t>(cada + (visto > n - resto ? 1 : 0)), caractere);
  }
  return r;
}

// ---- numbers and bits ----

double TextoParaReal(const std::string& texto) {
  std::string s = Trim(texto);
  const char dec = FormatSettings().DecimalSeparator;
  for (char& c : s)
    if (c == '.' || c == ',') c = dec;
  return StrToFloat(s);
}

double TextoParaRealPadrao(const std::string& texto, double padrao) {
  try {
    return TextoParaReal(texto);
  } catch (const EConvertError&) {
    return padrao;
  }
}

int64_t TruncaSeguro(double valor) {
  // Rounded at the ninth decimal half away from zero, so a hair above -3 gives
  // -3 just as a hair below 3 gives 3. The rounding stays in floating point so
  // that values too large for a 64-bit integer once multiplied by 10^9 are not
  // clamped into a wrong result.
  const double escala = valor * 1e9;
  const double arredondado = escala < 0 ? -std::trunc(-escala + 0.5) : std::trunc(escala + 0.5);
  return Trunc(arredondado / 1e9);
}

bool BitLigado(int64_t valor, int bit) {
  if (bit < 0 || bit > 63) return false;
  return (static_cast<uint64_t>(valor) >> bit) & 1u;
}

std::string InteiroParaBinario(int64_t valor, int digitos) {
  std::string r;
  if (digitos <= 0) return r;
  r.reserve(static_cast<size_t>(digitos));
  const uint64_t v = static_cast<uint64_t>(valor);
  for (int i = digitos - 1; i >= 0; --i) r += (i < 64 && ((v >> i) & 1u)) ? '1' : '0';
  return r;
}

std::string BcdParaDigitos(const std::string& dados) {
  std::string r;
  r.reserve(dados.size() * 2);
  for (char c : dados) {
    const uint8_t b = Byte(c);
    r += IntToStr(b >> 4);
    r += static_cast<char>(48 + (b & 0x0F));
  }
  return r;
}

std::string HexaParaBytes(const std::string& texto) {
  std::string r;
  std::string s = Trim(texto);
  while (!s.empty()) {
    uint8_t b = 0;
    r += LeHexa(Copy(s, 1, 2), b) ? static_cast<char>(b) : ' ';
    s = Trim(CopyDe(s, 3));
  }
  return r;
}

std::string BytesParaHexa(const std::string& dados) {
  std::string r;
  r.reserve(dados.size() * 2);
  for (char c : dados) {
    r += kHexa[Byte(c) >> 4];
    r += kHexa[Byte(c) & 0x0F];
  }
  return r;
}

int SomaBytes(const std::string& dados) {
  int soma = 0;
  for (char c : dados) soma += Byte(c);
  return soma;
}

void AcumulaCRC16(uint8_t b, uint16_t& crc) {
  crc ^= b;
  for (int i = 0; i < 8; ++i) crc = (crc & 1u) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001u) : static_cast<uint16_t>(crc >> 1);
}

uint16_t CalculaCRC16(const std::string& dados) {
  uint16_t crc = 0;
  for (char c : dados) AcumulaCRC16(Byte(c), crc);
  return crc;
}

// ---- dates ----

std::string DataParaAMD(TDateTime data) { return FormatDateTime("yyyymmdd", data); }

std::string DataHoraParaAMD(TDateTime dataHora) { return FormatDateTime("yyyymmddhhnnss", dataHora); }

TDateTime AMDParaData(const std::string& texto) {
  const std::string s = Trim(texto);
  auto parte = [&](int inicio, int tamanho, bool& ok) -> int {
    int64_t v = 0;
    ok = TryStrToInt(Copy(s, inicio, tamanho), v) && v >= -100000 && v <= 100000;
    return ok ? static_cast<int>(v) : 0;
  };
  TDateTime r = 0;
  bool okA, okM, okD;
  const int ano = parte(1, 4, okA), mes = parte(5, 2, okM), dia = parte(7, 2, okD);
  if (!(okA && okM && okD && TryEncodeDate(ano, mes, dia, r))) r = 0;
  if (Tamanho(s) > 8) {
    bool ok;
    const int hora = parte(9, 2, ok), minuto = parte(11, 2, ok), segundo = parte(13, 2, ok);
    r += EncodeTime(hora, minuto, segundo, 0);  // out of range raises EConvertError
  }
  return r;
}

TDateTime TextoParaDataHora(const std::string& texto, const std::string& formato) {
  // The pattern goes to the conversion itself: the process-wide short date
  // pattern is never touched, so it is the same after any outcome.
  return StrToDateTimeFmt(texto, formato);
}

// ---- characters ----

bool EhLetra(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool EhDigito(char c) { return c >= '0' && c <= '9'; }

bool SoLetras(const std::string& texto) { return std::all_of(texto.begin(), texto.end(), EhLetra); }

std::string ApenasDigitos(const std::string& texto) {
  std::string r;
  for (char c : texto)
    if (EhDigito(c)) r += c;
  return r;
}

char LetraSemAcento(char c) {
  const uint8_t b = Byte(c);
  if (b >= 192 && b <= 196) return 'A';
  if (b == 199) return 'C';
  if (b >= 200 && b <= 203) return 'E';
  if (b >= 204 && b <= 207) return 'I';
  if (b == 209) return 'N';
  if (b >= 210 && b <= 214) return 'O';
  if (b >= 217 && b <= 220) return 'U';
  if (b >= 224 && b <= 228) return 'a';
  if (b == 231) return 'c';
  if (b >= 232 && b <= 235) return 'e';
  if (b >= 236 && b <= 239) return 'i';
  if (b == 241) return 'n';
  if (b >= 242 && b <= 246) return 'o';
  if (b >= 249 && b <= 252) return 'u';
  return c;
}

std::string TextoImprimivel(const std::string& texto) {
  std::string r = texto;
  for (char& c : r) {
    c = LetraSemAcento(c);
    const uint8_t b = Byte(c);
    if (!(b == 8 || b == 10 || b == 13 || (b >= 32 && b <= 126))) c = ' ';
  }
  return r;
}

// ---- search and removal ----

int PosicaoAPartir(const std::string& trecho, const std::string& texto, int inicio) {
  if (trecho.empty()) return 0;
  if (inicio < 1) inicio = 1;
  if (inicio > Tamanho(texto)) return 0;
  const size_t p = texto.find(trecho, static_cast<size_t>(inicio - 1));
  return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
}

int PosicaoEnesima(const std::string& trecho, const std::string& texto, int n) {
  int p = PosicaoAPartir(trecho, texto, 1);
  for (int i = 2; i <= n && p > 0; ++i) p = PosicaoAPartir(trecho, texto, p + 1);
  return p;
}

int PosicaoUltima(const std::string& trecho, const std::string& texto) {
  if (trecho.empty()) return 0;
  const size_t p = texto.rfind(trecho);
  return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
}

int ContaOcorrencias(const std::string& texto, const std::string& trecho) {
  int n = 0;
  for (int p = PosicaoAPartir(trecho, texto, 1); p > 0; p = PosicaoAPartir(trecho, texto, p + 1)) ++n;
  return n;
}

std::string ApagaTexto(const std::string& trecho, const std::string& texto) {
  if (trecho.empty()) return texto;
  return StringReplaceAll(texto, trecho, "");
}

std::string ApagaTextos(const std::string& texto, const TLinhas& trechos) {
  // Longest pieces first; of equal length, the later one in the list first.
  std::vector<std::string> ordem(trechos.rbegin(), trechos.rend());
  std::stable_sort(ordem.begin(), ordem.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  std::string r = texto;
  for (const std::string& t : ordem) {
    if (t.empty()) continue;  // nothing to remove, and it would never end
    size_t p = r.find(t);
    while (p != std::string::npos) {
      r.erase(p, t.size());
      // Resume where the removal was, stepping back far enough to catch a piece
      // that the removal just joined together. Every pass shortens the text,
      // so the loop ends.
      p = r.find(t, p >= t.size() - 1 ? p - (t.size() - 1) : 0);
    }
  }
  return r;
}

// ---- escape forms ----

std::string TextoParaCodigos(const std::string& dados) {
  std::string r;
  for (size_t i = 0; i < dados.size(); ++i) {
    if (i > 0) r += ',';
    r += '#';
    r += IntToStr(Byte(dados[i]));
  }
  return r;
}

std::string CodigosParaTexto(const std::string& texto) {
  std::string r;
  auto fecha = [&r](const std::string& item) {
    if (item.size() > 1 && item[0] == '#') {
      int64_t v = 0;
      if (TryStrToInt(item.substr(1), v) && v >= 0 && v <= 255) {
        r += static_cast<char>(v);
        return;
      }
    }
    r += item;
  };
  const std::string s = Trim(texto);
  std::string item;
  for (char c : s) {
    if (c == ',' && !item.empty()) {
      fecha(item);
      item.clear();
    } else {
      item += c;  // a comma on an empty item starts it: ",," keeps a comma
    }
  }
  if (!item.empty()) fecha(item);
  return r;
}

std::string EscapaHexa(const std::string& dados) {
  std::string r;
  for (char c : dados) {
    const uint8_t b = Byte(c);
    if (b < 32 || b >= 128) {
      r += "\\x";
      r += kHexa[b >> 4];
      r += kHexa[b & 0x0F];
    } else {
      r += c;
    }
  }
  return r;
}

std::string DesescapaHexa(const std::string& texto) {
  std::string r = texto;
  // A decoded byte may form a new "\x" with what follows ("\x5Cx41" gives "A"),
  // which is decoded in its turn. Every pass replaces at least one sequence of
  // two to four characters by one, so the text shrinks each time and the passes
  // are bounded by its length; the explicit bound only states that.
  const size_t limite = r.size() + 1;
  for (size_t passo = 0; passo < limite; ++passo) {
    const size_t p = r.find("\\x");
    if (p == std::string::npos) break;
    const std::string sequencia = r.substr(p, 4);  // "\x" and up to two characters
    uint8_t b = 0;
    const std::string digitos = sequencia.substr(2);
    const char troca = (digitos.size() == 2 && LeHexa(digitos, b)) ? static_cast<char>(b) : ' ';
    r = StringReplaceAll(r, sequencia, std::string(1, troca));
  }
  return r;
}

// ---- files, programs and libraries ----

bool CopiaArquivo(const std::string& origem, const std::string& destino, bool falhaSeExistir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_regular_file(origem, ec)) return false;
  if (falhaSeExistir && fs::exists(destino, ec)) return false;

  // Copied whole to a temporary file beside the destination, then moved onto
  // it, so a failure half-way never leaves a truncated destination.
  const int entrada = ::open(origem.c_str(), O_RDONLY | O_CLOEXEC);
  if (entrada < 0) return false;
  struct stat info {};
  if (::fstat(entrada, &info) != 0) {
    ::close(entrada);
    return false;
  }
  std::string pasta = PastaDoArquivo(destino);
  std::string modelo = JuntaCaminho(pasta.empty() ? "." : pasta, "." + NomeDoArquivo(destino) + ".XXXXXX");
  std::vector<char> nomeTemp(modelo.begin(), modelo.end());
  nomeTemp.push_back('\0');
  const int saida = ::mkostemp(nomeTemp.data(), O_CLOEXEC);
  if (saida < 0) {
    ::close(entrada);
    return false;
  }
  const std::string temp(nomeTemp.data());
  bool ok = true;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(entrada, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    for (ssize_t feito = 0; ok && feito < n;) {
      const ssize_t w = ::write(saida, buf + feito, static_cast<size_t>(n - feito));
      if (w < 0) {
        if (errno != EINTR) ok = false;
      } else {
        feito += w;
      }
    }
    if (!ok) break;
  }
  ::close(entrada);
  if (ok) ok = ::fchmod(saida, info.st_mode & 07777) == 0;
  if (ok) ok = ::fsync(saida) == 0;
  if (::close(saida) != 0) ok = false;
  if (ok) {
    if (falhaSeExistir) {
      // link() refuses an existing name atomically; where links are not
      // supported, fall back to a check and a rename.
      if (::link(temp.c_str(), destino.c_str()) == 0) {
        ::unlink(temp.c_str());
        return true;
      }
      if (errno == EEXIST || fs::exists(destino, ec)) ok = false;
    }
    if (ok) ok = ::rename(temp.c_str(), destino.c_str()) == 0;
  }
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

namespace {
std::atomic<uint64_t> sincronizacoes{0};
}  // namespace

uint64_t SincronizacoesDeArquivo() { return sincronizacoes.load(); }

namespace {
// Writes all of `dados`; false when the file refused part of it.
bool EscreveTudo(int fd, const std::string& dados) {
  for (size_t feito = 0; feito < dados.size();) {
    const ssize_t w = ::write(fd, dados.data() + feito, dados.size() - feito);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    feito += static_cast<size_t>(w);
  }
  return true;
}

// Opens for writing and tells whether a disk lies behind it (a FIFO or a
// device has none to sync with) and how long the file was.
int AbreLinhas(const std::string& arquivo, bool anexar, bool& regular, off_t& tamanho) {
  const int fd = AbreParaEscrita(arquivo, anexar);
  if (fd < 0) return fd;
  struct stat info {};
  regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  tamanho = regular ? info.st_size : -1;
  return fd;
}
}  // namespace

void GravaLinhaArquivo(const std::string& arquivo, const std::string& linha, bool anexar, bool sincroniza) {
  const std::string dados = linha + "\r\n";
  for (int tentativa = 0; tentativa < 2; ++tentativa) {
    // Appends when the file existed and creates it otherwise, in one step; a
    // FIFO without a reader or a missing device fails at once instead of
    // holding the caller.
    bool regular = false;
    off_t antes = -1;
    const int fd = AbreLinhas(arquivo, anexar, regular, antes);
    if (fd < 0) continue;
    bool ok = EscreveTudo(fd, dados);
    // On disk before the caller reports the operation done.
    if (ok && sincroniza && regular) {
      ++sincronizacoes;
      ok = ::fdatasync(fd) == 0;
    }
    // A failed attempt takes back what it wrote, so the retry does not leave a
    // piece of the line in front of the whole one.
    if (!ok && antes >= 0) static_cast<void>(!::ftruncate(fd, antes));
    ::close(fd);
    if (ok) return;
  }
}

void TAnexoArquivo::GravaLinha(const std::string& arquivo, const std::string& linha) {
  if (fd_ >= 0 && arquivo != arquivo_) Conclui();
  const std::string dados = linha + "\r\n";
  for (int tentativa = 0; tentativa < 2; ++tentativa) {
    off_t antes = -1;
    if (fd_ < 0) {
      bool regular = false;
      fd_ = AbreLinhas(arquivo, true, regular, antes);
      if (fd_ < 0) continue;
      arquivo_ = arquivo;
      regular_ = regular;
    } else if (regular_) {
      struct stat info {};
      antes = ::fstat(fd_, &info) == 0 ? info.st_size : -1;
    }
    if (EscreveTudo(fd_, dados)) {
      pendente_ = pendente_ || regular_;
      return;
    }
    // Take back the piece that made it, then try once more on a fresh open.
    if (antes >= 0) static_cast<void>(!::ftruncate(fd_, antes));
    Conclui();
  }
}

void TAnexoArquivo::Conclui() {
  if (fd_ < 0) return;
  if (pendente_) {
    ++sincronizacoes;
    static_cast<void>(::fdatasync(fd_));
  }
  Fecha();
}

void TAnexoArquivo::Fecha() {
  ::close(fd_);
  fd_ = -1;
  regular_ = false;
  pendente_ = false;
  arquivo_.clear();
}

void ExecutaPrograma(const std::string& programa, const std::string& parametros, bool aguardar,
                     TModoJanela /*modo: console programs here have no window to show*/) {
  std::string prog = Trim(programa);
  if (prog.empty()) return;
  const std::vector<std::string> args = SeparaParametros(Trim(parametros));
  if (!aguardar) {
    // The program itself, started directly with its parameters as separate
    // arguments: no shell and no desktop opener ever reads them.
    ExecutaProcesso(prog, args, false, "");
    return;
  }
  std::string pasta = PastaDoArquivo(prog);
  if (!pasta.empty()) {
    // It runs in its own folder, so a relative name must be resolved here first.
    std::error_code ec;
    const std::filesystem::path abs = std::filesystem::absolute(prog, ec);
    if (!ec) {
      prog = abs.string();
      pasta = PastaDoArquivo(prog);
    }
  }
  ExecutaProcesso(prog, args, true, pasta);
}

bool CarregaFuncaoDLL(const std::string& biblioteca, const std::string& funcao, void*& ponteiro) {
  ponteiro = nullptr;
  if (biblioteca.empty() || funcao.empty()) return false;

  // The makers' libraries keep their Windows names ("Bemafi32.dll"). Here they
  // are looked for beside the program: the name as given, then a shared object
  // of the same base name ("Bemafi32.so", "libBemafi32.so"); last, the name as
  // given to the system's own search.
  std::vector<std::string> candidatos;
  if (biblioteca.find('/') == std::string::npos) {
    const std::string pasta = PastaPrograma();
    std::string base = biblioteca;
    const size_t ponto = base.rfind('.');
    if (ponto != std::string::npos && ponto > 0) base.erase(ponto);
    candidatos.push_back(JuntaCaminho(pasta, biblioteca));
    candidatos.push_back(JuntaCaminho(pasta, base + ".so"));
    candidatos.push_back(JuntaCaminho(pasta, "lib" + base + ".so"));
  }
  candidatos.push_back(biblioteca);

  void* lib = nullptr;
  for (const std::string& c : candidatos) {
    if (c != biblioteca && !ArquivoExiste(c)) continue;
    lib = CarregaBiblioteca(c);
    if (lib) break;
  }
  if (!lib) return false;
  ponteiro = ObtemFuncao(lib, funcao);
  return ponteiro != nullptr;
}

}  // namespace vorn
