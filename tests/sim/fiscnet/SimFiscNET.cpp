/*
 * Simulates a FiscNET-style fiscal printer for the test harnesses. Bytes passed to Recebe are
 * buffered and cut into brace-delimited frames, then parsed into a Pedido with its sequence,
 * command and named parameters. A frame is either answered at once with a protocol error or passed
 * to Executa, which runs the matching handler that the constructor stored in Tratadores. Handlers
 * share the printer's state: counters in Inteiros held as decimal strings, money registers in
 * Moedas held as doubles kept to cents, the open-document state in EstadoFiscal, and the current
 * receipt's items, adjustments and payments. Forced errors queued by Falha take precedence over
 * any handler, and flags such as Silencioso, NakProximos or CorrompeProximoCheck shape what is
 * stored in Respostas and sent through Responde.
 */
#include "sim/fiscnet/SimFiscNET.h"
#include "sim/RateioSim.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace vorn::sim {

namespace {

// Value of one hexadecimal digit in either case, or -1 for any other character, so a caller can
// check both digits of an escape before combining them.
int Hexa(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Every byte at or below space is trimmed from both ends, control characters included; bytes above
// 0x7F are kept because the comparison is unsigned. An all-blank string gives an empty result.
std::string Apara(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
  return s.substr(a, b - a);
}

// Accepts only an optional leading minus followed by digits, after trimming, so "", "-", "+3" and
// "1,5" fail. On failure `v` is left untouched, which is why callers preset it to the default they
// want (-1, -100 or 0).
bool Inteiro(const std::string& s, int64_t& v) {
  const std::string t = Apara(s);
  if (t.empty()) return false;
  // For "-12" the digit check starts at index 1, and a lone "-" is refused by the next test.
  size_t i = t[0] == '-' ? 1 : 0;
  if (i >= t.size()) return false;
  for (size_t k = i; k < t.size(); ++k)
    if (!std::isdigit(static_cast<unsigned char>(t[k]))) return false;
  v = std::stoll(t);
  return true;
}

// Reads a decimal comma or a decimal point. stod takes the longest leading number, so "18,5x"
// gives 18.5; text with no leading number gives 0 instead of throwing.
double Real(const std::string& s) {
  std::string t = Apara(s);
  std::replace(t.begin(), t.end(), ',', '.');
  try {
    return std::stod(t);
  } catch (...) {
    return 0;
  }
}

// Rounds a currency value to whole cents after a double addition, e.g. 8.4949 becomes 849.49,
// which rounds to 849 and gives 8.49. Receipt totals are passed through it on every change.
double Centavos2(double v) { return std::round(v * 100.0) / 100.0; }

// A money parameter (decimal comma, up to four decimals, a sign) in cents,
// taken to cents as the printer takes an item total.
int64_t CentavosDe(const std::string& s) {
  // The sign is taken off here and put back on the result, so the cent conversion only ever sees
  // the magnitude.
  std::string t = Apara(s);
  const bool negativo = !t.empty() && t[0] == '-';
  if (negativo) t.erase(0, 1);
  // The figure is read as a quantity with a unit price of 1, so the item rule (quantity times
  // price, rounded to cents) gives the figure itself in cents.
  ItemRegistrado conta;
  conta.Preco = 1;
  // An unreadable figure counts as zero, and every caller refuses a zero amount.
  if (!LeDecimal(t, 0, conta.Qtd, conta.CasasQtd)) return 0;
  const int64_t v = CentavosDoItem(conta, true);
  return negativo ? -v : v;
}

// A percentage (decimal comma, sign) of `base` cents, in cents.
int64_t CentavosPercentual(int64_t base, const std::string& s, bool arredonda) {
  std::string t = Apara(s);
  const bool negativo = !t.empty() && t[0] == '-';
  if (negativo) t.erase(0, 1);
  // The base in cents becomes a quantity with two decimals (4380 stands for 43,80) and the
  // percentage becomes the price. So "10" on 4380 cents works out as 43,80 × 0,10 = 438 cents.
  ItemRegistrado conta;
  conta.Qtd = base;
  conta.CasasQtd = 2;
  if (!LeDecimal(t, 0, conta.Preco, conta.CasasPreco)) return 0;
  conta.CasasPreco += 2;  // per cent
  const int64_t v = CentavosDoItem(conta, arredonda);
  return negativo ? -v : v;
}

// Fixed-width, zero-padded decimal. Negatives print as zeros, and a number wider than `n` keeps
// only its last `n` digits, e.g. Zeros(5, 2) is "05" and Zeros(1234567, 6) is "234567".
std::string Zeros(int64_t v, int n) {
  std::string s = std::to_string(v < 0 ? 0 : v);
  if (static_cast<int>(s.size()) < n) s.insert(0, static_cast<size_t>(n) - s.size(), '0');
  return s.substr(s.size() - static_cast<size_t>(n));
}

// Positions of the semicolons outside quoted texts, up to the closing brace
// (returned in `fim`, npos while the frame is not whole).
std::vector<size_t> Separadores(const std::string& s, size_t inicio, size_t& fim) {
  std::vector<size_t> seps;
  fim = std::string::npos;
  bool aspas = false;
  // The scan starts past the opening brace at `inicio`, and only semicolons outside quoted texts
  // count as separators.
  for (size_t i = inicio; i < s.size(); ++i) {
    const char c = s[i];
    // Inside a quoted text a backslash skips the next character, so an escaped quote does not end
    // the text.
    if (aspas) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        aspas = false;
      continue;
    }
    if (c == '"')
      aspas = true;
    else if (c == ';')
      seps.push_back(i);
    else if (c == '}' && seps.size() >= 3) {
      fim = i;
      break;
    }
  }
  // When no closing brace is found, `fim` stays npos and `seps` holds the separators seen so far;
  // callers then wait for more bytes.
  return seps;
}

// Position of a brace that opens a new frame inside the frame that starts at
// 0 (outside quoted texts, before the brace that closes it), or npos.
size_t InicioSeguinte(const std::string& s) {
  size_t fim = std::string::npos;
  // The closing brace is located first, so only an opening brace before it counts. If the frame
  // has not closed yet, the whole buffer is searched.
  Separadores(s, 1, fim);
  bool aspas = false;
  const size_t ate = fim == std::string::npos ? s.size() : fim;
  // The search starts at 1 to step over the frame's own opening brace.
  for (size_t i = 1; i < ate; ++i) {
    const char c = s[i];
    if (aspas) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        aspas = false;
    } else if (c == '"') {
      aspas = true;
    } else if (c == '{') {
      return i;
    }
  }
  return std::string::npos;
}

}  // namespace

// ---------------------------------------------------------------------------
// Requests

bool SimFiscNET::Pedido::Tem(const std::string& nome) const {
  // The name must match exactly; with duplicate names Valor returns the first one.
  for (const auto& [n, v] : Params)
    if (n == nome) return true;
  return false;
}

// A missing parameter reads as an empty string, which Inteiro refuses, so handlers fall back to
// their preset code.
std::string SimFiscNET::Pedido::Valor(const std::string& nome) const {
  for (const auto& [n, v] : Params)
    if (n == nome) return v;
  return std::string();
}

// Commands of every frame received, in arrival order. This includes frames later refused for their
// size or answered silently, because Recebe records the request before those checks.
std::vector<std::string> SimFiscNET::Comandos() const {
  std::vector<std::string> r;
  for (const Pedido& p : Pedidos) r.push_back(p.Comando);
  return r;
}

// ---------------------------------------------------------------------------
// Value forms

std::string SimFiscNET::Escapa(const std::string& valor) {
  // Backslash and quote get a backslash escape. Control bytes and every byte from 0x80 up become
  // \x with two uppercase hex digits, e.g. a newline becomes "\x0A".
  static const char h[] = "0123456789ABCDEF";
  std::string r;
  for (char ch : valor) {
    const auto b = static_cast<unsigned char>(ch);
    if (ch == '\\')
      r += "\\\\";
    else if (ch == '"')
      r += "\\\"";
    else if (b < 0x20 || b >= 0x80) {
      r += "\\x";
      r += h[b >> 4];
      r += h[b & 15];
    } else
      r += ch;
  }
  return r;
}

std::string SimFiscNET::Desescapa(const std::string& valor) {
  std::string r;
  for (size_t i = 0; i < valor.size(); ++i) {
    if (valor[i] != '\\' || i + 1 >= valor.size()) {
      r += valor[i];
      continue;
    }
    const char p = valor[i + 1];
    if (p == '\\' || p == '"') {
      r += p;
      ++i;
    } else if (p == 'x' && i + 3 < valor.size() && Hexa(valor[i + 2]) >= 0 && Hexa(valor[i + 3]) >= 0) {
      r += static_cast<char>(Hexa(valor[i + 2]) * 16 + Hexa(valor[i + 3]));
      i += 3;
    } else {
      r += valor[i];
    }
  }
  return r;
}

// Text values in replies are always quoted and escaped, which is the form Recebe reads back from
// requests.
std::string SimFiscNET::Texto(const std::string& valor) { return "\"" + Escapa(valor) + "\""; }

// Four decimals, then trailing zeros and a bare point are dropped and the point becomes a comma,
// so 18.0 gives "18" and 12.5 gives "12,5".
std::string SimFiscNET::Numero(double valor) {
  char b[64];
  std::snprintf(b, sizeof b, "%.4f", valor);
  std::string s = b;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  std::replace(s.begin(), s.end(), '.', ',');
  return s;
}

// Rounds to cents and writes thousands dots with a decimal comma: 123456.78 becomes 12345678
// cents, the whole part "123456" becomes "123.456", and the result is "123.456,78".
std::string SimFiscNET::Moeda(double valor) {
  const int64_t c = std::llround(std::fabs(valor) * 100.0);
  std::string inteiro = std::to_string(c / 100);
  // Dots go in from the right in steps of three, e.g. "1234567" takes them at positions 4 and then
  // 1.
  for (int p = static_cast<int>(inteiro.size()) - 3; p > 0; p -= 3) inteiro.insert(static_cast<size_t>(p), ".");
  return (valor < 0 ? "-" : "") + inteiro + "," + Zeros(c % 100, 2);
}

// Builds a request frame whose size field is the length of the text before the last semicolon,
// which is the rule Recebe checks. Quadro(1, "X", {}) gives "{1;X;" of length 5, hence "{1;X;;5}".
std::string SimFiscNET::Quadro(int seq, const std::string& comando, const std::vector<std::string>& params) {
  std::string t = "{" + std::to_string(seq) + ";" + comando + ";";
  for (size_t i = 0; i < params.size(); ++i) t += (i ? " " : "") + params[i];
  return t + ";" + std::to_string(t.size()) + "}";
}

// ---------------------------------------------------------------------------
// State helpers

int64_t SimFiscNET::Coo() const {
  // The COO as a number, or 0 when it is missing or unreadable.
  int64_t v = 0;
  auto it = Inteiros.find("COO");
  if (it != Inteiros.end()) Inteiro(it->second, v);
  return v;
}

// A missing or unreadable counter counts from 0; operator[] creates the entry if it is absent.
void SimFiscNET::IncInteiro(const std::string& nome, int64_t n) {
  int64_t v = 0;
  Inteiro(Inteiros[nome], v);
  v += n;
  // The COO goes round after its last number (six digits, as the Z record
  // holds it).
  if (nome == "COO") v %= 1000000;
  Inteiros[nome] = std::to_string(v);
}

// Printed lines are only collected here, for the tests to inspect.
void SimFiscNET::Imprime(const std::string& texto) { TextosImpressos.push_back(texto); }

// The register in cents, rounded so that double error never shows; a missing register reads 0.
int64_t SimFiscNET::Cent(const std::string& nome) const {
  auto it = Moedas.find(nome);
  return it == Moedas.end() ? 0 : std::llround(it->second * 100.0);
}

// Adds in integer cents and stores the result back as currency, so repeated bookings do not drift.
// The register is created if it is missing.
void SimFiscNET::Soma(const std::string& nome, int64_t cent) {
  Moedas[nome] = static_cast<double>(Cent(nome) + cent) / 100.0;
}

// Mirrors the receipt's running totals into the registers that LeMoeda serves; it must follow
// every change to TotalDocumento or PagoDocumento.
void SimFiscNET::AtualizaDocumento() {
  Moedas["TotalDocLiquido"] = TotalDocumento;
  Moedas["TotalDocValorPago"] = PagoDocumento;
}

// Negative codes give no register name, and Cent of that empty name reads 0.
std::string SimFiscNET::RegistroAliquota(int64_t codigo) {
  return codigo >= 0 ? "TotalDiaValorAliquota[" + std::to_string(codigo) + "]" : std::string();
}

// The codes without a rate book on their own totals.
namespace {
// Codes other than -2, -3 and -4 (such as the -100 used by the subtotal adjustment) give an empty
// name, and callers then book nothing.
std::string RegistroOutros(int64_t codigo) {
  switch (codigo) {
    case -2: return "TotalDiaSubstituicaoTributariaICMS";
    case -3: return "TotalDiaIsencaoICMS";
    case -4: return "TotalDiaNaoTributadoICMS";
    default: return std::string();
  }
}
std::string RegistroDoItem(int64_t codigo) {
  return codigo >= 0 ? "TotalDiaValorAliquota[" + std::to_string(codigo) + "]" : RegistroOutros(codigo);
}
}  // namespace

void SimFiscNET::CancelaFiscal() {
  // The rate totals lose what the receipt left on them; the day's
  // cancellations take its net total; the discounts given stay booked.
  int64_t liquido = 0;
  // Items already cancelled left their rate and went into cancellations in CancelaItemFiscal, so
  // they are skipped to avoid counting them twice.
  for (const ItemDoc& i : ItensDoc) {
    if (i.Cancelado) continue;
    const std::string r = RegistroDoItem(i.Aliquota);
    // The rate loses the item's net total plus its share of the subtotal adjustment, undoing what
    // the sale, the item adjustment and the subtotal sharing booked there.
    if (!r.empty()) Soma(r, -(i.Liquido() + i.RateioCent));
    liquido += i.Liquido();
  }
  // Cancellations take the receipt's net total. Live items of 1000 and 500 cents with a subtotal
  // discount of -100 give 1400 cents.
  liquido += AjusteSubtotalCent;
  Soma("TotalDiaCancelamentosIcms", liquido);
  // Its payments leave their methods' totals.
  for (const auto& [meio, v] : PagamentosDoc) Soma(meio, -v);
  PagamentosDoc.clear();
  // Counted for LivrosDaImpressora until the next Z clears it.
  ++CuponsCancelados;
}

void SimFiscNET::FazReducaoZ() {
  // COO and CRZ rise before the record is built, so the Z record carries the new COO. The record
  // is also built before the day's totals are erased, so it still holds them.
  IncInteiro("COO");
  IncInteiro("CRZ");
  Textos["DadosUltimaReducaoZ"] = RegistroZ();
  // A new day: the day's totals back to zero, the grand total carried on.
  for (auto it = Moedas.begin(); it != Moedas.end();)
    it = it->first.rfind("TotalDia", 0) == 0 ? Moedas.erase(it) : std::next(it);
  int64_t coo = Coo();
  // The next document's COO, wrapping the same way COO does.
  Inteiros["COOInicioDia"] = std::to_string((coo + 1) % 1000000);
  CuponsCancelados = NaoFiscaisCancelados = 0;
  int64_t ind = 0;
  Inteiro(Inteiros["Indicadores"], ind);
  // Only bit 128 of the indicator word is cleared; the other bits are kept.
  Inteiros["Indicadores"] = std::to_string(ind & ~int64_t{128});
}

bool SimFiscNET::ArredondaItem() const {
  // A firmware without the register truncates (the driver reads it as mode 1).
  if (RegistradoresInexistentes.count("Arredondamento")) return false;
  int64_t modo = 0;
  auto it = Inteiros.find("Arredondamento");
  // A missing or unreadable register reads as mode 0, so the item is rounded; only modes 0 and 2
  // round, and any other value truncates.
  if (it != Inteiros.end() && !Inteiro(it->second, modo)) modo = 0;
  return modo == 0 || modo == 2;
}

void SimFiscNET::DiaComMovimento() {
  // Each day total is seeded with distinct odd cents, so a figure read from the wrong register
  // shows up in a test.
  const std::map<std::string, int64_t> inicio = {
      {"TotalDiaValorAliquota[0]", 15017}, {"TotalDiaValorAliquota[1]", 2023},
      {"TotalDiaValorAliquota[2]", 3031},  {"TotalDiaSubstituicaoTributariaICMS", 341},
      {"TotalDiaIsencaoICMS", 153},        {"TotalDiaNaoTributadoICMS", 267},
      {"TotalDiaDescontos", 419},          {"TotalDiaCancelamentosIcms", 571},
      {"TotalDiaAcrescimos", 89},          {"TotalDiaNaoFiscal[00]", 1113},
      {"TotalDiaDinheiro", 9721},          {"TotalDiaMeioPagamento[00]", 12101}};
  int64_t bruta = 0;
  for (const auto& [nome, cent] : inicio) {
    Moedas[nome] = static_cast<double>(cent) / 100.0;
    // The gross sale sums the rate, other-code, discount and cancellation registers, leaving out
    // surcharges, non-fiscal totals and payments: 15017 + 2023 + 3031 + 341 + 153 + 267 + 419 +
    // 571 = 21822 cents.
    if (nome != "TotalDiaAcrescimos" && nome.rfind("TotalDiaNaoFiscal", 0) != 0 &&
        nome != "TotalDiaDinheiro" && nome.rfind("TotalDiaMeioPagamento", 0) != 0)
      bruta += cent;
  }
  Moedas["TotalDiaVendaBruta"] = static_cast<double>(bruta) / 100.0;
}

Livros SimFiscNET::LivrosDaImpressora() const {
  Livros l;
  l.Conhecidos = true;
  auto inteiro = [this](const char* nome) {
    // A missing or unreadable counter reads -1, so it is not mistaken for a real zero.
    int64_t v = -1;
    auto it = Inteiros.find(nome);
    if (it != Inteiros.end()) Inteiro(it->second, v);
    return v;
  };
  l.COO = inteiro("COO");
  l.CCF = inteiro("CCF");
  l.GNF = inteiro("GNF");
  l.CRO = inteiro("CRO");
  l.CRZ = inteiro("CRZ");
  // States 2 and 4 are the fiscal receipt states set by the handlers below, 32 a report, 64 a
  // voucher, 128 a non-fiscal receipt; any other state means no document is open.
  switch (EstadoFiscal) {
    case 2: case 4: case 8: case 16: l.Aberto = Livros::CupomFiscal; break;
    case 32: l.Aberto = Livros::Relatorio; break;
    case 64: l.Aberto = Livros::Vinculado; break;
    case 128: l.Aberto = Livros::NaoFiscal; break;
    default: l.Aberto = Livros::Nenhum; break;
  }
  l.Itens = static_cast<int>(ItensDoc.size());
  for (const ItemDoc& i : ItensDoc) l.ItensCancelados += i.Cancelado ? 1 : 0;
  l.SubtotalCent = Cent("TotalDocLiquido");
  l.PagoCent = Cent("TotalDocValorPago");
  l.GrandeTotalCent = Cent("GT");
  l.VendaBrutaCent = Cent("TotalDiaVendaBruta");
  l.DescontosCent = Cent("TotalDiaDescontos");
  l.AcrescimosCent = Cent("TotalDiaAcrescimos");
  l.CancelamentosCent = Cent("TotalDiaCancelamentosIcms");
  l.CuponsCancelados = CuponsCancelados;
  l.NaoFiscaisCancelados = NaoFiscaisCancelados;
  // Rates by the day file's code: position in the rate list, kind, percent.
  int posicao = 0;
  for (const auto& [codigo, a] : Aliquotas) {
    // Key made of position, kind and percent: the first rate, 18 % ICMS, gives "01T1800", and a
    // third rate of 5 % without ICMS gives "03S0500". Positions follow ascending code order.
    char cod[16];
    std::snprintf(cod, sizeof cod, "%02d%c%04lld", ++posicao, a.ICMS ? 'T' : 'S',
                  static_cast<long long>(std::llround(a.Percentual * 100.0)));
    l.Totalizadores[cod] = Cent(RegistroAliquota(codigo));
  }
  l.Totalizadores["F1"] = Cent("TotalDiaSubstituicaoTributariaICMS");
  l.Totalizadores["I1"] = Cent("TotalDiaIsencaoICMS");
  l.Totalizadores["N1"] = Cent("TotalDiaNaoTributadoICMS");
  l.Totalizadores["DT"] = l.DescontosCent;
  l.Totalizadores["AT"] = l.AcrescimosCent;
  l.Totalizadores["Can-T"] = l.CancelamentosCent;
  int64_t naoFiscal = 0;
  // Only non-fiscal codes present in the table are summed.
  for (const auto& [codigo, nome] : NaoFiscais) naoFiscal += Cent("TotalDiaNaoFiscal[" + Zeros(codigo, 2) + "]");
  l.NaoFiscalCent = naoFiscal;
  l.Totalizadores["OPNF"] = naoFiscal;
  for (const auto& [codigo, m] : Meios) {
    const int64_t v = Cent(codigo == -2 ? std::string("TotalDiaDinheiro")
                                        : "TotalDiaMeioPagamento[" + Zeros(codigo, 2) + "]");
    // Payment methods that took nothing are left out of the books.
    if (v != 0) l.PagamentosCent[m.Nome] = v;
  }
  return l;
}

// Queues an error that Executa returns in place of the handler's reply for `comando`, for `vezes`
// matching requests. Param and ValorParam are not set here.
void SimFiscNET::Falha(const std::string& comando, int64_t codigo, const std::string& nome,
                       const std::string& circunstancia, int vezes) {
  ErroForcado e;
  e.Comando = comando;
  e.Codigo = codigo;
  e.Nome = nome;
  e.Circunstancia = circunstancia;
  e.Vezes = vezes;
  Erros.push_back(e);
}

// Only the code and the two texts are filled; the other reply fields keep their defaults.
SimFiscNET::Resposta SimFiscNET::Erro(int64_t codigo, const std::string& nome, const std::string& circ) const {
  Resposta r;
  r.Codigo = codigo;
  r.NomeErro = nome;
  r.Circunstancia = circ;
  return r;
}

// Fixed 620-character record: "00", GT in 18 digits, cancellations and discounts in 14 each, zeros
// up to 112, then 16 rate totals, exempt, non-taxed, tax-substitution and 9 non-fiscal totals of
// 14 each (ending at 504), zeros up to 568, COO in 6, zeros up to 582, date in 6, surcharges in
// 14, zeros up to 620.
std::string SimFiscNET::RegistroZ() const {
  auto moeda = [this](const std::string& nome, int digitos) {
    auto it = Moedas.find(nome);
    // GT 123456,78 gives "000000000012345678"; negative amounts print as zeros.
    return Zeros(it == Moedas.end() ? 0 : std::llround(it->second * 100.0), digitos);
  };
  std::string r = "00";
  r += moeda("GT", 18);
  r += moeda("TotalDiaCancelamentosIcms", 14);
  r += moeda("TotalDiaDescontos", 14);
  r += std::string(112 - r.size(), '0');
  for (int k = 0; k < 16; ++k) r += moeda("TotalDiaValorAliquota[" + std::to_string(k) + "]", 14);
  r += moeda("TotalDiaIsencaoICMS", 14);
  r += moeda("TotalDiaNaoTributadoICMS", 14);
  r += moeda("TotalDiaSubstituicaoTributariaICMS", 14);
  for (int k = 0; k < 9; ++k) r += moeda("TotalDiaNaoFiscal[" + Zeros(k, 2) + "]", 14);
  r += std::string(568 - r.size(), '0');
  r += Zeros(Coo(), 6);
  r += std::string(582 - r.size(), '0');
  const std::string data = Datas.count("Data") ? Datas.at("Data") : "14/12/2026";
  // A date written dd/mm/yyyy gives day, month and the last two digits of the year.
  r += data.substr(0, 2) + data.substr(3, 2) + data.substr(8, 2);
  r += moeda("TotalDiaAcrescimos", 14);
  r += std::string(620 - r.size(), '0');
  return r;
}

// ---------------------------------------------------------------------------
// Commands

SimFiscNET::SimFiscNET() {
  Textos = {{"VersaoSW", "01.02.03"},
            {"Marca", "DATAREGIS"},
            {"Modelo", "EP375"},
            {"NumeroSerieECF", "DR0307BR000000012345"},
            {"CNPJ", "12.345.678/0001-95"},
            {"IE", "123.456.789.110"},
            {"IM", "9876543"},
            {"Cliche", "LOJA DE TESTE LTDA"},
            {"CMC7Documento", "<00100123<0010012345>123456789012:"}};
  // Counters are strings because LeInteiro sends them back exactly as stored.
  Inteiros = {{"COO", "123"},         {"ECF", "7"},   {"Loja", "12"},  {"ContadorProprietarios", "1"},
              {"CRO", "2"},           {"CCF", "45"},  {"GNF", "10"},   {"GRG", "3"},
              {"CDC", "1"},           {"CRZ", "30"},  {"COOInicioDia", "100"},
              {"ContadorDocUltimoItemVendido", "0"}, {"Arredondamento", "0"}, {"Indicadores", "0"}};
  Moedas = {{"GT", 123456.78}, {"TotalDocLiquido", 0}, {"TotalDocValorPago", 0}};
  Indicadores = {{"SensorGaveta", "0"}, {"SensorPoucoPapel", "0"}, {"HorarioVerao", "0"},
                 {"SensorCheque", "0"}, {"DiaAberto", "0"},        {"DiaFechado", "0"}};
  Datas = {{"Data", "14/12/2026"}, {"DataAbertura", "13/12/2026"}};
  // Rate codes 0 to 2 with their percentages and ICMS flag; payment method -2 is cash.
  Aliquotas = {{0, {18.0, true}}, {1, {12.0, true}}, {2, {5.0, false}}};
  Meios = {{-2, {"Dinheiro", false}}, {0, {"Cartao", true}}, {1, {"Cheque", false}}};
  NaoFiscais = {{0, "Sangria"}, {1, "Suprimento"}, {2, "Recebimento"}};
  Gerenciais = {{1, "Fechamento"}};

  // Builds a reader handler that takes the register name from `nomeParam`, asks `leitor` for its
  // value and answers it as `nomeValor`. A name listed in RegistradoresInexistentes is refused
  // even when a value exists, as is any name `leitor` does not know.
  auto registrador = [this](const std::string& nomeParam, const std::string& nomeValor, auto&& leitor) {
    return [this, nomeParam, nomeValor, leitor](const Pedido& p) {
      const std::string nome = p.Valor(nomeParam);
      Resposta r;
      std::string valor;
      if (RegistradoresInexistentes.count(nome) || !leitor(nome, valor))
        return Erro(CodNomeRegistrador, "ErroProtNomeRegistrador", "Registrador " + nome + " desconhecido");
      r.Valores.push_back({nomeValor, valor});
      return r;
    };
  };
  Tratadores["LeInteiro"] = registrador("NomeInteiro", "ValorInteiro", [this](const std::string& n, std::string& v) {
    // The document state is served from its field, not from the counter map.
    if (n == "EstadoFiscal") {
      v = std::to_string(EstadoFiscal);
      return true;
    }
    auto it = Inteiros.find(n);
    if (it == Inteiros.end()) {
      // Per-type counters of the non-fiscal receipts read as 0 until used.
      if (n.rfind("CON[", 0) == 0) {
        v = "0";
        return true;
      }
      return false;
    }
    v = it->second;
    return true;
  });
  Tratadores["LeTexto"] = registrador("NomeTexto", "ValorTexto", [this](const std::string& n, std::string& v) {
    // Before any Z the record is built from the current state; after a Z the stored record is
    // returned.
    if (n == "DadosUltimaReducaoZ" && !Textos.count(n)) {
      v = Texto(RegistroZ());
      return true;
    }
    auto it = Textos.find(n);
    if (it == Textos.end()) return false;
    v = Texto(it->second);
    return true;
  });
  Tratadores["LeMoeda"] = registrador("NomeDadoMonetario", "ValorMoeda", [this](const std::string& n, std::string& v) {
    auto it = Moedas.find(n);
    // The day's totals of a code read as 0 until something is booked on it.
    if (it == Moedas.end() && n.find('[') == std::string::npos && n.rfind("TotalDia", 0) != 0) return false;
    v = Moeda(it == Moedas.end() ? 0 : it->second);
    return true;
  });
  Tratadores["LeIndicador"] = [this](const Pedido& p) {
    const std::string nome = p.Valor("NomeIndicador");
    auto it = Indicadores.find(nome);
    // Unlike the other readers, an indicator must exist in the table as well as not being hidden.
    if (it == Indicadores.end() || RegistradoresInexistentes.count(nome))
      return Erro(CodNomeRegistrador, "ErroProtNomeRegistrador", "Indicador " + nome + " desconhecido");
    Resposta r;
    r.Valores.push_back({"ValorNumericoIndicador", it->second});
    r.Valores.push_back({"ValorTextoIndicador", Texto(it->second)});
    return r;
  };
  Tratadores["LeData"] = registrador("NomeData", "ValorData", [this](const std::string& n, std::string& v) {
    auto it = Datas.find(n);
    if (it == Datas.end()) return false;
    // Dates travel between # marks, the form Recebe parses for values.
    v = "#" + it->second + "#";
    return true;
  });
  Tratadores["LeHora"] = [this](const Pedido& p) {
    // With SemHora the printer answers as if the command did not exist.
    if (SemHora) return Erro(CodComandoInexistente, "ComandoInexistente", "LeHora");
    if (p.Valor("NomeHora") != "Hora") return Erro(CodNomeRegistrador, "ErroProtNomeRegistrador");
    Resposta r;
    r.Valores.push_back({"ValorHora", "#" + Hora + "#"});
    return r;
  };

  // ---- tables ----
  Tratadores["LeAliquota"] = [this](const Pedido& p) {
    // A missing or unreadable code stays -1 and finds no rate.
    int64_t c = -1;
    Inteiro(p.Valor("CodAliquotaProgramavel"), c);
    auto it = Aliquotas.find(static_cast<int>(c));
    if (it == Aliquotas.end()) return Erro(CodAliquotaNaoCarregada, "ErroCMDAliquotaNaoCarregada");
    Resposta r;
    r.Valores = {{"AliquotaICMS", it->second.ICMS ? "t" : "f"},
                 {"CodAliquotaProgramavel", std::to_string(c)},
                 {"PercentualAliquota", Numero(it->second.Percentual)}};
    return r;
  };
  Tratadores["DefineAliquota"] = [this](const Pedido& p) {
    int64_t c = -1;
    Inteiro(p.Valor("CodAliquotaProgramavel"), c);
    // Without a code, the rate goes after the highest code present: rates 0 to 2 give 3, an empty
    // table gives 0. A given code overwrites its rate.
    if (c < 0) c = Aliquotas.empty() ? 0 : Aliquotas.rbegin()->first + 1;
    // The percentage passes through Real, so "12,5" becomes 12.5; only "t" marks the rate as ICMS.
    Aliquotas[static_cast<int>(c)] = {Real(p.Valor("PercentualAliquota")), p.Valor("AliquotaICMS") == "t"};
    Resposta r;
    r.Valores = {{"CodAliquotaProgramavel", std::to_string(c)}};
    return r;
  };
  Tratadores["LeMeioPagamento"] = [this](const Pedido& p) {
    // The preset is -100 because -2 is a valid code, the cash method.
    int64_t c = -100;
    Inteiro(p.Valor("CodMeioPagamentoProgram"), c);
    auto it = Meios.find(static_cast<int>(c));
    if (it == Meios.end()) return Erro(CodFormaPagamentoIndefinida, "ErroCMDFormaPagamentoIndefinida");
    Resposta r;
    r.Valores = {{"CodMeioPagamentoProgram", std::to_string(c)},
                 {"NomeMeioPagamento", Texto(it->second.Nome)},
                 {"PermiteVinculado", it->second.Vinculado ? "t" : "f"}};
    return r;
  };
  Tratadores["DefineMeioPagamento"] = [this](const Pedido& p) {
    int64_t c = -1;
    Inteiro(p.Valor("CodMeioPagamentoProgram"), c);
    // Any negative code is replaced by the next free one, so negative methods cannot be defined
    // through this command.
    if (c < 0) c = Meios.empty() ? 0 : Meios.rbegin()->first + 1;
    Meios[static_cast<int>(c)] = {p.Valor("NomeMeioPagamento"), p.Valor("PermiteVinculado") == "t"};
    Resposta r;
    r.Valores = {{"CodMeioPagamentoProgram", std::to_string(c)}};
    return r;
  };
  Tratadores["LeNaoFiscal"] = [this](const Pedido& p) {
    int64_t c = -1;
    Inteiro(p.Valor("CodNaoFiscal"), c);
    auto it = NaoFiscais.find(static_cast<int>(c));
    if (it == NaoFiscais.end()) return Erro(CodNaoFiscalIndefinido, "ErroCMDNaoFiscalIndefinido");
    Resposta r;
    r.Valores = {{"CodNaoFiscal", std::to_string(c)}, {"NomeNaoFiscal", Texto(it->second)}};
    return r;
  };
  Tratadores["DefineNaoFiscal"] = [this](const Pedido& p) {
    int64_t c = -1;
    Inteiro(p.Valor("CodNaoFiscal"), c);
    if (c < 0) c = NaoFiscais.empty() ? 0 : NaoFiscais.rbegin()->first + 1;
    NaoFiscais[static_cast<int>(c)] = p.Valor("NomeNaoFiscal");
    Resposta r;
    r.Valores = {{"CodNaoFiscal", std::to_string(c)}};
    return r;
  };
  Tratadores["LeGerencial"] = [this](const Pedido& p) {
    int64_t c = -1;
    Inteiro(p.Valor("CodGerencial"), c);
    auto it = Gerenciais.find(static_cast<int>(c));
    if (it == Gerenciais.end()) return Erro(CodGerencialIndefinido, "ErroCMDGerencialIndefinido");
    Resposta r;
    r.Valores = {{"CodGerencial", std::to_string(c)}, {"NomeGerencial", Texto(it->second)}};
    return r;
  };
  Tratadores["DefineGerencial"] = [this](const Pedido& p) {
    int64_t c = -1;
    Inteiro(p.Valor("CodGerencial"), c);
    // Unlike the other Define handlers, a missing code is not replaced: the name is stored under
    // -1.
    Gerenciais[static_cast<int>(c)] = p.Valor("NomeGerencial");
    return Resposta{};
  };
  Tratadores["AcertaHorarioVerao"] = [this](const Pedido& p) {
    // Only "1" turns the indicator on; any other value turns it off.
    Indicadores["HorarioVerao"] = p.Valor("EntradaHV") == "1" ? "1" : "0";
    return Resposta{};
  };
  Tratadores["ReinicializaEquipamento"] = [this](const Pedido&) {
    // Forces the printer free without clearing the document data, so a later CancelaCupom still
    // sees the last document.
    EstadoFiscal = 1;
    return Resposta{};
  };

  // ---- fiscal receipt ----
  Tratadores["AbreCupomFiscal"] = [this](const Pedido& p) {
    // A fiscal receipt opens only on a free printer; it takes a new COO and a new CCF.
    if (EstadoFiscal != 1) return ErroEstado("Documento aberto");
    EstadoFiscal = 2;
    IncInteiro("COO");
    IncInteiro("CCF");
    TotalDocumento = PagoDocumento = 0;
    ItensDocumento = 0;
    // The new receipt's last item: none yet.
    Inteiros["ContadorDocUltimoItemVendido"] = "0";
    ItensDoc.clear();
    PagamentosDoc.clear();
    AjusteSubtotalCent = 0;
    // Marks this receipt as the one a CancelaCupom on a free printer reverses.
    Ultimo = UltimoDoc::Fiscal;
    UltimoCancelado = false;
    AtualizaDocumento();
    // Pending vouchers are forgotten, so they no longer block a cancellation.
    Vouchers.clear();
    Imprime("CUPOM FISCAL " + p.Valor("IdConsumidor"));
    return Resposta{};
  };
  auto vende = [this](const Pedido& p) {
    if (EstadoFiscal != 2) return ErroEstado("Cupom fiscal não aberto");
    // A missing code sells on rate 0. Negative codes (-2, -3, -4) skip the rate table and book on
    // their own registers.
    int64_t aliquota = 0;
    Inteiro(p.Valor("CodAliquota"), aliquota);
    if (aliquota >= 0 && !Aliquotas.count(static_cast<int>(aliquota)))
      return Erro(CodAliquotaNaoCarregada, "ErroCMDAliquotaNaoCarregada");
    // Quantity and price exactly as written; the total rounded to cents.
    ItemRegistrado item;
    // A zero quantity or an unreadable figure is refused; a zero price is accepted.
    if (!LeDecimal(p.Valor("Quantidade"), 0, item.Qtd, item.CasasQtd) ||
        !LeDecimal(p.Valor("PrecoUnitario"), 0, item.Preco, item.CasasPreco) || item.Qtd == 0)
      return Erro(CodAliquotaNaoCarregada, "ErroCMDParametroInvalido");
    // The rounding mode is read again for every item, so changing the register mid-receipt applies
    // from the next item on.
    item.TotalCent = CentavosDoItem(item, ArredondaItem());
    ItensVendidos.push_back(item);
    ItemDoc doc;
    doc.TotalCent = item.TotalCent;
    doc.Aliquota = aliquota;
    ItensDoc.push_back(doc);
    TotalDocumento = Centavos2(TotalDocumento + static_cast<double>(item.TotalCent) / 100.0);
    ++ItensDocumento;
    // LeInteiro reports this count as the last item sold on the document.
    Inteiros["ContadorDocUltimoItemVendido"] = std::to_string(ItensDocumento);
    // The gross sale and the grand total take every item registered; the
    // rate totals are net of discounts and cancellations.
    if (const std::string r = RegistroDoItem(aliquota); !r.empty()) Soma(r, item.TotalCent);
    Soma("GT", item.TotalCent);
    Soma("TotalDiaVendaBruta", item.TotalCent);
    AtualizaDocumento();
    Imprime(p.Valor("CodProduto") + " " + p.Valor("NomeProduto"));
    return Resposta{};
  };
  Tratadores["VendeItem"] = [this, vende](const Pedido& p) {
    // Listing VendeItem in Inexistentes makes the printer behave as firmware that knows only
    // VendaDeItem.
    if (Inexistentes.count("VendeItem")) return Erro(CodComandoInexistente, "ComandoInexistente", "VendeItem");
    return vende(p);
  };
  Tratadores["VendaDeItem"] = vende;
  // A discount (negative) or surcharge moves the receipt, the rate and the
  // day's discounts or surcharges; its cancellation moves them back. A
  // surcharge is sold: the gross sale and the grand total take it.
  auto ajusta = [this](int64_t aliquota, int64_t v) {
    TotalDocumento = Centavos2(TotalDocumento + static_cast<double>(v) / 100.0);
    if (const std::string r = RegistroDoItem(aliquota); !r.empty()) Soma(r, v);
    if (v < 0) Soma("TotalDiaDescontos", -v);
    if (v > 0) {
      Soma("TotalDiaAcrescimos", v);
      Soma("TotalDiaVendaBruta", v);
      Soma("GT", v);
    }
    AtualizaDocumento();
  };
  // Reverses only the day's bookings made by `ajusta`; callers reverse the receipt and the rate. A
  // -150 undoes 150 of discounts, while a +200 takes 200 off surcharges, the gross sale and GT.
  auto desfaz = [this](int64_t v) {
    Soma(v < 0 ? "TotalDiaDescontos" : "TotalDiaAcrescimos", -std::llabs(v));
    if (v > 0) {
      Soma("TotalDiaVendaBruta", -v);
      Soma("GT", -v);
    }
  };
  // The subtotal's discount or surcharge, shared among the receipt's rates;
  // each share stays with the first live item of its rate.
  auto rateia = [this](int64_t v) {
    // Shares are computed over live items, grouped by rate code, weighted by each item's net total
    // plus any share it already holds.
    const std::vector<int64_t> partes = PartesDosItens(
        ItensDoc.size(), [this](size_t i) { return std::to_string(ItensDoc[i].Aliquota); },
        [this](size_t i) { return ItensDoc[i].Liquido() + ItensDoc[i].RateioCent; },
        [this](size_t i) { return !ItensDoc[i].Cancelado; }, v);
    for (size_t i = 0; i < partes.size(); ++i) {
      // Each item keeps its share, so cancelling the receipt or the subtotal adjustment can take
      // it back from the right rate.
      ItensDoc[i].RateioCent += partes[i];
      if (const std::string r = RegistroDoItem(ItensDoc[i].Aliquota); !r.empty()) Soma(r, partes[i]);
    }
  };
  Tratadores["AcresceItemFiscal"] = [this, ajusta, desfaz](const Pedido& p) {
    // Only the last item can take an adjustment, and only while it is live and the receipt is
    // unpaid.
    if (EstadoFiscal != 2 || ItensDoc.empty() || ItensDoc.back().Cancelado) return ErroEstado("Sem item");
    ItemDoc& item = ItensDoc.back();
    if (p.Valor("Cancelar") == "t") {
      if (item.AjusteCent == 0) return ErroEstado("Sem desconto no item");
      const int64_t v = item.AjusteCent;
      item.AjusteCent = 0;
      TotalDocumento = Centavos2(TotalDocumento - static_cast<double>(v) / 100.0);
      if (const std::string r = RegistroDoItem(item.Aliquota); !r.empty()) Soma(r, -v);
      desfaz(v);
      AtualizaDocumento();
      return Resposta{};
    }
    // An item holds one adjustment at a time; it must be cancelled before another is given.
    if (item.AjusteCent != 0) return ErroEstado("Item já tem desconto");
    int64_t v = 0;
    if (p.Tem("ValorPercentual")) {
      // The percentage of the item's total, taken to cents as the item is.
      v = CentavosPercentual(item.TotalCent, p.Valor("ValorPercentual"), ArredondaItem());
    } else {
      v = CentavosDe(p.Valor("ValorAcrescimo"));
    }
    // A discount may not take the item to zero or below: on 500 cents, -500 is refused and -499 is
    // accepted.
    if (v == 0 || v <= -item.TotalCent) return Erro(CodAliquotaNaoCarregada, "ErroCMDParametroInvalido");
    item.AjusteCent = v;
    ajusta(item.Aliquota, v);
    return Resposta{};
  };
  Tratadores["AcresceSubtotal"] = [this, ajusta, desfaz, rateia](const Pedido& p) {
    if (EstadoFiscal != 2) return ErroEstado("Cupom fiscal não aberto");
    if (p.Valor("Cancelar") == "t") {
      if (AjusteSubtotalCent == 0) return ErroEstado("Sem desconto no subtotal");
      const int64_t v = AjusteSubtotalCent;
      AjusteSubtotalCent = 0;
      TotalDocumento = Centavos2(TotalDocumento - static_cast<double>(v) / 100.0);
      // Each item's share leaves its rate and is zeroed.
      for (ItemDoc& i : ItensDoc) {
        if (const std::string r = RegistroDoItem(i.Aliquota); !r.empty()) Soma(r, -i.RateioCent);
        i.RateioCent = 0;
      }
      desfaz(v);
      AtualizaDocumento();
      return Resposta{};
    }
    const int64_t v = CentavosDe(p.Valor("ValorAcrescimo"));
    // The subtotal in cents, read from the running total before this adjustment.
    const int64_t subtotal = std::llround(TotalDocumento * 100.0);
    // One subtotal adjustment at a time, and a discount may not reach the whole subtotal.
    if (AjusteSubtotalCent != 0 || v == 0 || v <= -subtotal) return ErroEstado("Desconto inválido");
    AjusteSubtotalCent = v;
    // The receipt and the day's totals as any adjustment moves them (no
    // single rate: the shares follow).
    ajusta(-100, v);
    rateia(v);
    return Resposta{};
  };
  Tratadores["PagaCupom"] = [this](const Pedido& p) {
    // Payments are accepted on an open fiscal receipt, whether unpaid or already part paid, and on
    // a non-fiscal receipt.
    if (EstadoFiscal != 2 && EstadoFiscal != 4 && EstadoFiscal != 128) return ErroEstado("Sem documento a pagar");
    int64_t c = -100;
    Inteiro(p.Valor("CodMeioPagamento"), c);
    if (!Meios.count(static_cast<int>(c))) return Erro(CodFormaPagamentoIndefinida, "ErroCMDFormaPagamentoIndefinida");
    const int64_t v = CentavosDe(p.Valor("Valor"));
    if (v <= 0) return Erro(CodFormaPagamentoIndefinida, "ErroCMDParametroInvalido");
    PagoDocumento = Centavos2(PagoDocumento + static_cast<double>(v) / 100.0);
    // Cash books on its own register; other methods on a two-digit register, e.g. method 1 books
    // on "TotalDiaMeioPagamento[01]".
    const std::string meio = c == -2 ? std::string("TotalDiaDinheiro") : "TotalDiaMeioPagamento[" + Zeros(c, 2) + "]";
    Soma(meio, v);
    // Only fiscal payments are kept for CancelaFiscal; a cancelled non-fiscal receipt keeps its
    // payment totals.
    if (EstadoFiscal != 128) PagamentosDoc.emplace_back(meio, v);
    // The first payment moves the receipt to state 4, after which sales and subtotal adjustments
    // are refused.
    if (EstadoFiscal == 2) EstadoFiscal = 4;
    AtualizaDocumento();
    return Resposta{};
  };
  Tratadores["ImprimeTexto"] = [this](const Pedido& p) {
    if (EstadoFiscal == 1) return ErroEstado("Sem documento aberto");
    Imprime(p.Valor("TextoLivre"));
    return Resposta{};
  };
  Tratadores["IdentificaConsumidor"] = [this](const Pedido& p) {
    if (EstadoFiscal != 4 && EstadoFiscal != 2) return ErroEstado("Sem cupom");
    Imprime("CONSUMIDOR " + p.Valor("IdConsumidor"));
    return Resposta{};
  };
  Tratadores["EncerraDocumento"] = [this](const Pedido& p) {
    switch (EstadoFiscal) {
      case 2:
      case 4:
      case 128:
        // Payment may exceed the total; the half cent absorbs double error in the comparison.
        if (PagoDocumento + 0.005 < TotalDocumento) return ErroEstado("Pagamento incompleto");
        break;
      case 32:
      case 64:
        break;
      default:
        return ErroEstado("Sem documento aberto");
    }
    if (p.Tem("TextoPromocional")) Imprime(p.Valor("TextoPromocional"));
    // The document data stays after closing, so CancelaCupom can still reverse it.
    EstadoFiscal = 1;
    AtualizaDocumento();
    return Resposta{};
  };
  // The open document, or on a free printer the last one (its cancel prints
  // a document of its own).
  Tratadores["CancelaCupom"] = [this](const Pedido&) {
    // An open receipt of either kind is closed and reversed without taking a new COO.
    if (EstadoFiscal == 2 || EstadoFiscal == 4 || EstadoFiscal == 128) {
      EstadoFiscal = 1;
    } else if (EstadoFiscal == 1) {
      // While a voucher from the last receipt is pending, the cancellation is refused.
      if (!Vouchers.empty()) return Erro(CodCancelamentoComCDC, "ErroCMDCancelamentoComCDC", "COO 8000 pendente");
      if (Ultimo == UltimoDoc::Nenhum || UltimoCancelado) return ErroEstado("Nada a cancelar");
      // Cancelling a closed document prints a document of its own, so it takes a COO.
      IncInteiro("COO");
    } else {
      return ErroEstado("Relatorio aberto");
    }
    if (Ultimo == UltimoDoc::Fiscal) {
      CancelaFiscal();
    } else if (Ultimo == UltimoDoc::NaoFiscal) {
      // Each non-fiscal item leaves the total of its code.
      for (const auto& [codigo, cent] : ItensNaoFiscal) Soma("TotalDiaNaoFiscal[" + Zeros(codigo, 2) + "]", -cent);
      ++NaoFiscaisCancelados;
    }
    // Stops the same document from being reversed twice.
    UltimoCancelado = true;
    return Resposta{};
  };
  Tratadores["CancelaItemFiscal"] = [this](const Pedido& p) {
    int64_t n = 0;
    Inteiro(p.Valor("NumItem"), n);
    // NumItem counts from 1 and works only before payment (state 2); a cancelled item cannot be
    // cancelled again.
    if (EstadoFiscal != 2 || n < 1 || n > static_cast<int64_t>(ItensDoc.size()) ||
        ItensDoc[static_cast<size_t>(n - 1)].Cancelado)
      return ErroEstado("Item inexistente");
    // The item leaves the receipt and its rate; the day's cancellations take
    // what it left there (its total after its own discount or surcharge).
    ItemDoc& item = ItensDoc[static_cast<size_t>(n - 1)];
    const int64_t liquido = item.Liquido();
    item.Cancelado = true;
    TotalDocumento = Centavos2(TotalDocumento - static_cast<double>(liquido) / 100.0);
    if (const std::string r = RegistroDoItem(item.Aliquota); !r.empty()) Soma(r, -liquido);
    Soma("TotalDiaCancelamentosIcms", liquido);
    AtualizaDocumento();
    return Resposta{};
  };
  Tratadores["EstornaCreditoDebito"] = [this](const Pedido& p) {
    int64_t coo = 0;
    Inteiro(p.Valor("COO"), coo);
    // The voucher is found by the COO it was given when opened.
    auto it = std::find(Vouchers.begin(), Vouchers.end(), coo);
    if (EstadoFiscal != 1 || it == Vouchers.end()) return ErroEstado("Comprovante inexistente");
    Vouchers.erase(it);
    IncInteiro("COO");
    // The reversal opens a voucher document, closed by EncerraDocumento.
    EstadoFiscal = 64;
    return Resposta{};
  };

  // ---- non-fiscal receipt, reports, vouchers ----
  Tratadores["AbreCupomNaoFiscal"] = [this](const Pedido&) {
    if (EstadoFiscal != 1) return ErroEstado("Documento aberto");
    EstadoFiscal = 128;
    // A non-fiscal receipt takes a COO and a GNF; the receipt's state is reset as for a fiscal
    // one.
    IncInteiro("COO");
    IncInteiro("GNF");
    TotalDocumento = PagoDocumento = 0;
    ItensDocumento = 0;
    Inteiros["ContadorDocUltimoItemVendido"] = "0";
    ItensDoc.clear();
    ItensNaoFiscal.clear();
    AjusteSubtotalCent = 0;
    Ultimo = UltimoDoc::NaoFiscal;
    UltimoCancelado = false;
    AtualizaDocumento();
    return Resposta{};
  };
  Tratadores["EmiteItemNaoFiscal"] = [this](const Pedido& p) {
    if (EstadoFiscal != 128) return ErroEstado("Cupom não fiscal não aberto");
    int64_t c = -1;
    Inteiro(p.Valor("CodNaoFiscal"), c);
    if (!NaoFiscais.count(static_cast<int>(c))) return Erro(CodNaoFiscalIndefinido, "ErroCMDNaoFiscalIndefinido");
    const int64_t v = CentavosDe(p.Valor("Valor"));
    if (v <= 0) return Erro(CodNaoFiscalIndefinido, "ErroCMDParametroInvalido");
    TotalDocumento = Centavos2(TotalDocumento + static_cast<double>(v) / 100.0);
    // Code 1 books on "TotalDiaNaoFiscal[01]".
    Soma("TotalDiaNaoFiscal[" + Zeros(c, 2) + "]", v);
    // Kept so that cancelling the receipt can take each amount back.
    ItensNaoFiscal.push_back({c, v});
    AtualizaDocumento();
    return Resposta{};
  };
  Tratadores["AbreGerencial"] = [this](const Pedido& p) {
    if (EstadoFiscal != 1) return ErroEstado("Documento aberto");
    int64_t c = -1;
    Inteiro(p.Valor("CodGerencial"), c);
    if (!Gerenciais.count(static_cast<int>(c))) return Erro(CodGerencialIndefinido, "ErroCMDGerencialIndefinido");
    EstadoFiscal = 32;
    // A report takes a COO and a GRG and is closed by EncerraDocumento without any payment.
    IncInteiro("COO");
    IncInteiro("GRG");
    return Resposta{};
  };
  Tratadores["AbreCreditoDebito"] = [this](const Pedido& p) {
    if (EstadoFiscal != 1) return ErroEstado("Documento aberto");
    int64_t c = -100;
    Inteiro(p.Valor("CodMeioPagamento"), c);
    if (!Meios.count(static_cast<int>(c))) return Erro(CodFormaPagamentoIndefinida, "ErroCMDFormaPagamentoIndefinida");
    EstadoFiscal = 64;
    IncInteiro("COO");
    IncInteiro("CDC");
    // The voucher's COO is remembered so that a cancellation is refused while it is pending and
    // EstornaCreditoDebito can find it.
    Vouchers.push_back(Coo());
    return Resposta{};
  };

  // ---- paper, drawer, cheque ----
  for (const char* nome : {"AvancaPapel", "CortaPapel", "AbreGaveta", "ChancelaCheque"})
    Tratadores[nome] = [](const Pedido&) { return Resposta{}; };

  // ---- readings ----
  auto leitura = [this](const Pedido& p, bool comCOO) {
    if (EstadoFiscal != 1) return ErroEstado("Documento aberto");
    if (comCOO) IncInteiro("COO");
    // Destination "S" queues the reading text in pieces of PedacoImpressao for LeImpressao; a
    // 10-character text in pieces of 4 gives pieces of 4, 4 and 2.
    if (p.Valor("Destino") == "S")
      for (size_t i = 0; i < TextoLeitura.size(); i += PedacoImpressao)
        ImpressaoPendente.push_back(TextoLeitura.substr(i, PedacoImpressao));
    return Resposta{};
  };
  // The X and MF readings take a COO; the detail reading does not.
  Tratadores["EmiteLeituraX"] = [leitura](const Pedido& p) { return leitura(p, true); };
  Tratadores["EmiteLeituraMF"] = [leitura](const Pedido& p) { return leitura(p, true); };
  Tratadores["EmiteLeituraFitaDetalhe"] = [leitura](const Pedido& p) { return leitura(p, false); };
  Tratadores["EmiteReducaoZ"] = [this](const Pedido&) {
    if (EstadoFiscal != 1) return ErroEstado("Documento aberto");
    FazReducaoZ();
    return Resposta{};
  };
  Tratadores["LeImpressao"] = [this](const Pedido&) {
    Resposta r;
    // With ImpressaoSemFim every call returns a piece, so the reader never sees an end; otherwise
    // an empty reply means nothing is left.
    if (ImpressaoSemFim) {
      r.Valores.push_back({"TextoImpressao", Texto("x")});
    } else if (!ImpressaoPendente.empty()) {
      r.Valores.push_back({"TextoImpressao", Texto(ImpressaoPendente.front())});
      ImpressaoPendente.pop_front();
    }
    return r;
  };
}

// ---------------------------------------------------------------------------
// Frames

void SimFiscNET::Recebe(const std::string& bytes) {
  // Bytes accumulate across calls, so a frame split over several calls is parsed once it is whole.
  entrada_ += bytes;
  for (;;) {
    const size_t inicio = entrada_.find('{');
    if (inicio == std::string::npos) {
      // Without an opening brace, nothing in the buffer can start a frame, so all of it is
      // dropped.
      entrada_.clear();
      return;
    }
    entrada_.erase(0, inicio);
    // A brace outside a quoted text can only open a frame: what came before
    // it is a frame that lost its end on the line, and the printer drops it
    // rather than reading the two as one.
    if (const size_t novo = InicioSeguinte(entrada_); novo != std::string::npos) {
      entrada_.erase(0, novo);
      continue;
    }
    size_t fim = std::string::npos;
    std::vector<size_t> seps = Separadores(entrada_, 1, fim);
    // An incomplete frame stays in the buffer until more bytes arrive.
    if (fim == std::string::npos) return;
    const std::string quadro = entrada_.substr(0, fim + 1);
    entrada_.erase(0, fim + 1);
    Quadros.push_back(quadro);

    Pedido p;
    p.Quadro = quadro;
    // Sequence between the brace and the first separator, command between the first and second,
    // parameters up to the last separator, size after it. Unquoted semicolons inside the
    // parameters therefore stay part of them.
    const std::string seq = quadro.substr(1, seps[0] - 1);
    Inteiro(seq, p.Sequencia);
    p.Comando = quadro.substr(seps[0] + 1, seps[1] - seps[0] - 1);
    const std::string params = quadro.substr(seps[1] + 1, seps.back() - seps[1] - 1);
    const std::string tamanho = quadro.substr(seps.back() + 1, fim - seps.back() - 1);
    size_t i = 0;
    // Pairs are name=value separated by spaces. A value may be quoted and escaped, wrapped in #
    // marks, or bare up to the next space.
    while (i < params.size()) {
      while (i < params.size() && params[i] == ' ') ++i;
      const size_t igual = params.find('=', i);
      // Text without an equals sign ends parsing; the pairs read so far are kept.
      if (igual == std::string::npos) break;
      const std::string nome = params.substr(i, igual - i);
      size_t k = igual + 1;
      std::string valor;
      if (k < params.size() && params[k] == '"') {
        size_t j = k + 1;
        while (j < params.size() && params[j] != '"') j += params[j] == '\\' ? 2 : 1;
        valor = Desescapa(params.substr(k + 1, std::min(j, params.size()) - k - 1));
        i = j + 1;
      } else if (k < params.size() && params[k] == '#') {
        const size_t j = params.find('#', k + 1);
        valor = params.substr(k + 1, (j == std::string::npos ? params.size() : j) - k - 1);
        i = j == std::string::npos ? params.size() : j + 1;
      } else {
        size_t j = params.find(' ', k);
        if (j == std::string::npos) j = params.size();
        valor = params.substr(k, j - k);
        i = j;
      }
      p.Params.push_back({nome, valor});
    }
    Pedidos.push_back(p);

    // In silent mode the request is recorded with an empty reply placeholder, and nothing is sent.
    if (Silencioso) {
      Respostas.emplace_back();
      continue;
    }
    Resposta r;
    int64_t tam = -1;
    // The size must equal the index of the last separator, i.e. the length of the text before it,
    // so "{1;X;;5}" passes and "{1;X;;6}" is refused.
    if (!Inteiro(tamanho, tam) || tam != static_cast<int64_t>(seps.back())) {
      r = Erro(CodQuadro, "ErroProtTamanho", "Tamanho " + tamanho);
    } else if (NakProximos > 0) {
      --NakProximos;
      r = Erro(CodQuadro, "ErroProtQuadroInvalido", "Quadro recusado");
    } else {
      // Executa builds, records and sends its own reply.
      Executa(p);
      continue;
    }
    // Protocol errors come back at once.
    std::string corpo = "{" + std::to_string(p.Sequencia) + ";" + std::to_string(r.Codigo) + ";NomeErro=" +
                        Texto(r.NomeErro) + " Circunstancia=" + Texto(r.Circunstancia);
    // The reply's size counts its own text before the last separator, the same rule as requests;
    // Sufixo follows the closing brace.
    const std::string resposta = corpo + ";" + std::to_string(corpo.size()) + "}" + Sufixo;
    Respostas.push_back(resposta);
    Responde(resposta);
  }
}

void SimFiscNET::Executa(const Pedido& p) {
  Resposta r;
  bool forcado = false;
  // The first queued error whose command matches, and whose parameter value matches when one is
  // set, replaces the handler. It counts down and leaves the queue once its uses run out.
  for (auto it = Erros.begin(); it != Erros.end(); ++it) {
    if (it->Comando != p.Comando) continue;
    if (!it->Param.empty() && p.Valor(it->Param) != it->ValorParam) continue;
    r = Erro(it->Codigo, it->Nome, it->Circunstancia);
    if (--it->Vezes <= 0) Erros.erase(it);
    forcado = true;
    break;
  }
  if (!forcado) {
    auto it = Tratadores.find(p.Comando);
    // A command with no handler, or one listed in Inexistentes, gets the missing-command error.
    if (it == Tratadores.end() || Inexistentes.count(p.Comando))
      r = Erro(CodComandoInexistente, "ComandoInexistente", "Comando " + p.Comando);
    else
      r = it->second(p);
  }
  // A silent handler reply leaves only an empty placeholder and sends nothing.
  if (r.Mudo) {
    Respostas.emplace_back();
    return;
  }
  if (r.Codigo != 0) {
    // Inserted at the front in reverse order, so NomeErro comes first and Circunstancia second,
    // ahead of any other values.
    r.Valores.insert(r.Valores.begin(), {"Circunstancia", Texto(r.Circunstancia)});
    r.Valores.insert(r.Valores.begin(), {"NomeErro", Texto(r.NomeErro)});
  }
  std::string codigo = std::to_string(r.Codigo);
  // A one-shot flag: only the next reply has its code corrupted with a leading "X".
  if (CorrompeProximoCheck) {
    CorrompeProximoCheck = false;
    codigo = "X" + codigo;
  }
  // EspacosExtras doubles every separator and adds a trailing space.
  const std::string sep = EspacosExtras ? "  " : " ";
  std::string valores;
  for (const auto& [nome, valor] : r.Valores) {
    std::string n = nome;
    // Only the names are lowercased; the values are sent as they are.
    if (NomesMinusculos)
      for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!valores.empty()) valores += sep;
    valores += n + "=" + valor;
  }
  if (EspacosExtras && !valores.empty()) valores += " ";
  const std::string corpo = "{" + std::to_string(p.Sequencia) + ";" + codigo + ";" + valores;
  // With TamanhoVazio the size field is left empty; otherwise it counts the reply's own text
  // before the last separator.
  const std::string resposta =
      corpo + ";" + (TamanhoVazio ? std::string() : std::to_string(corpo.size())) + "}" + Sufixo;
  Respostas.push_back(resposta);
  // The handler's delay is handed to Responde together with the reply.
  Responde(resposta, r.AtrasoMs);
}

}  // namespace vorn::sim
