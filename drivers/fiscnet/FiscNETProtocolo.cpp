/*
 * Builds FiscNET request frames and takes reply frames apart, together with the byte-level helpers
 * both directions need. TVornECFFiscNETComando collects a command name and its parameter lines,
 * each already rendered as Nome=valor text. MontaPacote then wraps them with the frame number and
 * a length field. On the way back, AnalisaEstrutura decides when the bytes read hold a whole reply
 * and where its frame lies. TVornECFFiscNETResposta::SetResposta cuts that frame into number,
 * return code, length and named values, which Values looks up. Quoted texts pass through
 * EscapaTexto going out and DesescapaTexto coming in, so each must stay the inverse of the other.
 */
#include "drivers/fiscnet/FiscNETProtocolo.h"

#include <cmath>
#include <vector>

#include "core/VornECFClass.h"
#include "core/VornUtil.h"
#include "drivers/comum/Campos.h"
#include "drivers/comum/Controle.h"

namespace vorn {

namespace {

// Upper-case digits for the two nibbles of each \xHH that EscapaTexto writes, indexed 0..15.
const char kHexa[] = "0123456789ABCDEF";

// Value 0..15 of one hex digit in either letter case, or -1 for any other byte, so that
// DesescapaTexto can leave a malformed \x escape as it stands.
int ValorHexa(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Positions (0-based) of the semicolons and the closing brace that give a
// reply its structure, from its opening brace on; those inside a quoted text
// are part of the text. `fim` is the position of the completing brace, or
// npos while the reply is not whole.
struct Estrutura {
  size_t inicio = std::string::npos;  // the opening brace (npos: none)
  std::vector<size_t> separadores;
  size_t fim = std::string::npos;
};

// Scans once from just after the first '{', or from the start when there is none, and toggles a
// quoted state at each unescaped double quote. The first '}' outside quotes ends the reply only
// after three separators: in {5;0;X="a}";14} the brace inside the quotes is skipped, and a stray
// '}' before the third ';' is passed over.
Estrutura AnalisaEstrutura(const std::string& r) {
  Estrutura e;
  e.inicio = r.find('{');
  bool aspas = false;
  for (size_t i = (e.inicio == std::string::npos ? 0 : e.inicio + 1); i < r.size(); ++i) {
    const char c = r[i];
    if (aspas) {
      // A backslash skips the byte after it, so \" inside a text does not close the text.
      if (c == '\\')
        ++i;  // the escaped character belongs to the text, whatever it is
      else if (c == '"')
        aspas = false;
      continue;
    }
    if (c == '"') {
      aspas = true;
    } else if (c == ';') {
      e.separadores.push_back(i);
    } else if (c == '}' && e.separadores.size() >= 3) {
      e.fim = i;
      break;
    }
  }
  return e;
}

// Accepts only an optional sign followed by 1 to 18 digits, so the value always fits in int64_t;
// 19 or more digits are refused rather than overflowed. A leading '+' is stripped before StrToInt:
// " +42 " trims to "+42" and reads 42.
bool InteiroDoCampo(const std::string& texto, int64_t& valor) {
  const std::string t = Trim(texto);
  if (t.empty()) return false;
  // Decimal digits with an optional sign only: a printer field is never hex.
  size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
  // A lone sign has no digits and is refused.
  if (i >= t.size()) return false;
  for (size_t k = i; k < t.size(); ++k)
    if (t[k] < '0' || t[k] > '9') return false;
  if (t.size() - i > 18) return false;
  valor = StrToInt(t[0] == '+' ? t.substr(1) : t);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Command object

void TVornECFFiscNETComando::SetComando(const std::string& nome) {
  // The number starts at 0, so the first command gets 1; after 250 the next is 1 again, never 0.
  sequencia_ = sequencia_ < 250 ? static_cast<uint8_t>(sequencia_ + 1) : 1;
  codigo_ = Trim(nome);
  timeOutComando_ = 0;
  params_.clear();
}

void TVornECFFiscNETComando::AddParamString(const std::string& nome, const std::string& valor) {
  if (valor.empty()) return;
  params_.push_back(nome + "=\"" + TrimRight(fiscnet::EscapaTexto(valor)) + "\"");
}

void TVornECFFiscNETComando::ConfereDouble(const std::string& nome, double valor) {
  // Four decimals of at most 15 significant digits stay exact in a double.
  if (!std::isfinite(valor) || std::fabs(valor) >= 1e11)
    RecusaCampo(nome, FloatToStr(valor), "número de até 11 dígitos inteiros");
}

void TVornECFFiscNETComando::AddParamDouble(const std::string& nome, double valor) {
  ConfereDouble(nome, valor);
  // Four decimals of the value the caller wrote, rounded once.
  int64_t dezMilesimos = 0;
  // EscalaDecimal is tried first. Only when it fails is the binary value multiplied by 10000 and
  // rounded half to even, so 12.5 gives 125000, written as 12,5.
  if (!EscalaDecimal(valor, 4, dezMilesimos)) dezMilesimos = RoundTiesEven(valor * 10000.0);
  params_.push_back(nome + "=" + TextoDecimal(dezMilesimos, 4, ',', '\0', true));
}

void TVornECFFiscNETComando::AddParamInteger(const std::string& nome, int64_t valor) {
  params_.push_back(nome + "=" + IntToStr(valor));
}

void TVornECFFiscNETComando::AddParamBool(const std::string& nome, bool valor) {
  params_.push_back(nome + "=" + (valor ? "t" : "f"));
}

void TVornECFFiscNETComando::AddParamDateTime(const std::string& nome, char tipo, TDateTime valor) {
  std::string texto;
  if (tipo == 'H' || tipo == 'T') {
    if (!std::isfinite(valor)) RecusaCampo(nome, "?", "hora válida");
    texto = FormatDateTime("hh:nn:ss", valor);
  } else {
    texto = FormatDateTime("dd/mm/yyyy", CampoData(valor, nome));
  }
  params_.push_back(nome + "=#" + texto + "#");
}

std::string TVornECFFiscNETComando::MontaPacote() const {
  // The length field counts the bytes from the opening brace up to just before its own ';'. With
  // frame number 3, LeTexto and the single parameter NomeTexto="Marca" the text is 28 bytes,
  // giving {3;LeTexto;NomeTexto="Marca";28}. With no parameters the frame is {3;LeTexto;;11},
  // which still has three separators.
  std::string texto = "{" + IntToStr(sequencia_) + ";" + codigo_ + ";";
  // Parameters are joined by one blank each, and the outer Trim drops the blank left after the
  // last one.
  for (const std::string& p : params_) texto += Trim(p) + " ";
  texto = Trim(texto);
  return texto + ";" + IntToStr(static_cast<int64_t>(texto.size())) + "}";
}

// ---------------------------------------------------------------------------
// Reply object

void TVornECFFiscNETResposta::SetResposta(const std::string& quadro) {
  // Every field is reset first, so a reply that raises partway leaves CodRetorno at 0 rather than
  // the previous reply's code.
  params_.clear();
  sequencia_ = 0;
  codRetorno_ = 0;
  tamanho_ = 0;
  bruta_.clear();
  if (quadro.empty()) return;
  bruta_ = quadro;

  // The text between the braces; its fields are cut at the semicolons that
  // lie outside quoted texts.
  std::string s = Copy(quadro, 2, static_cast<int64_t>(quadro.size()) - 2);
  std::vector<size_t> seps;
  {
    bool aspas = false;
    // Uses the same quote rule as AnalisaEstrutura, so a ';' inside a quoted value never splits a
    // field.
    for (size_t i = 0; i < s.size(); ++i) {
      const char c = s[i];
      if (aspas) {
        if (c == '\\')
          ++i;
        else if (c == '"')
          aspas = false;
      } else if (c == '"') {
        aspas = true;
      } else if (c == ';') {
        seps.push_back(i);
      }
    }
  }

  // The length field: after the last semicolon; an empty or odd one reads 0.
  std::string resto = s;
  // For 7;0;ValorTexto="A;B";25 the outside separators sit at 1, 3 and 20. Tamanho becomes 25, the
  // last separator is dropped, and resto becomes 7;0;ValorTexto="A;B", whose separators 1 and 3
  // bound the number and the return code.
  if (!seps.empty()) {
    int64_t t = 0;
    tamanho_ = InteiroDoCampo(s.substr(seps.back() + 1), t) ? t : 0;
    resto = s.substr(0, seps.back());
    seps.pop_back();
  } else {
    // With no separator there is nothing to parse, so the number check below raises.
    resto.clear();
  }

  int64_t n = 0;
  const std::string campoSeq = seps.empty() ? resto : resto.substr(0, seps[0]);
  if (!InteiroDoCampo(campoSeq, n)) throw Exception("Num.Identificação inválido");
  // Only the low byte is kept: 260 reads as 4.
  sequencia_ = static_cast<uint8_t>(n & 0xFF);

  // Without separators the code field is empty and raises. With only one, the code runs to the end
  // of resto and no values follow.
  const size_t inicioCod = seps.empty() ? resto.size() : seps[0] + 1;
  const size_t fimCod = seps.size() >= 2 ? seps[1] : resto.size();
  const std::string campoCod = inicioCod <= resto.size() ? resto.substr(inicioCod, fimCod - inicioCod) : "";
  if (!InteiroDoCampo(campoCod, n)) throw Exception("Cod.Retorno inválido");
  codRetorno_ = n;

  // The values are everything after the second separator, trimmed.
  std::string valores = seps.size() >= 2 ? Trim(resto.substr(seps[1] + 1)) : std::string();

  // Named values: Nome="texto", Nome=#data#, Nome=bare (up to a blank).
  size_t i = 0;
  // Each pass skips blanks and control bytes, takes the name up to the next '=' and reads the
  // value according to its first byte; leftover text with no '=' ends the parse.
  while (i < valores.size()) {
    while (i < valores.size() && static_cast<unsigned char>(valores[i]) <= ' ') ++i;
    const size_t igual = valores.find('=', i);
    if (igual == std::string::npos) break;
    const std::string nome = Trim(valores.substr(i, igual - i));
    const size_t v = igual + 1;
    const char c = v < valores.size() ? valores[v] : '\0';
    std::string valor;
    // A quoted value runs to the first unescaped quote; if no quote closes it, the value takes the
    // rest of the text and the loop ends.
    if (c == '"') {
      size_t k = v + 1;
      bool fechou = false;
      for (; k < valores.size(); ++k) {
        if (valores[k] == '\\') {
          ++k;
          continue;
        }
        if (valores[k] == '"') {
          fechou = true;
          break;
        }
      }
      const size_t fimTexto = std::min(k, valores.size());
      valor = fiscnet::DesescapaTexto(valores.substr(v + 1, fimTexto - (v + 1)));
      i = fechou ? k + 1 : valores.size();
    } else if (c == '#') {
      const size_t k = valores.find('#', v + 1);
      const size_t fimTexto = k == std::string::npos ? valores.size() : k;
      valor = fiscnet::DesescapaTexto(valores.substr(v + 1, fimTexto - (v + 1)));
      i = k == std::string::npos ? valores.size() : k + 1;
    } else {
      // A bare value stops at the first blank or control byte: ValorInteiro=12 Outro=3 yields
      // "12", and the next pass reads Outro.
      size_t k = v;
      while (k < valores.size() && static_cast<unsigned char>(valores[k]) > ' ') ++k;
      valor = valores.substr(std::min(v, valores.size()), k - std::min(v, valores.size()));
      i = k;
    }
    // Entries keep the reply's order; a repeated name adds a second entry, which Values never
    // reaches.
    params_.push_back(nome + "=" + valor);
  }
}

std::string TVornECFFiscNETResposta::Values(const std::string& nome) const {
  for (const std::string& p : params_) {
    const size_t igual = p.find('=');
    if (igual == std::string::npos) continue;
    // The name is compared whole, so ValorTexto does not match ValorTextoIndicador.
    if (SameText(p.substr(0, igual), nome)) return p.substr(igual + 1);
  }
  return std::string();
}

bool EVornECFFiscNETErro::Nome(const std::string& nome) const {
  // Matches any part of the printer's name: Nome("NomeRegistrador") is true for
  // ErroProtNomeRegistrador. An empty `nome` gives false rather than matching everything.
  return !nome.empty() && UpperCase(nomeErro_).find(UpperCase(nome)) != std::string::npos;
}

namespace fiscnet {

bool RespostaCompleta(const std::string& retorno) { return AnalisaEstrutura(retorno).fim != std::string::npos; }

std::string QuadroResposta(const std::string& retorno) {
  const Estrutura e = AnalisaEstrutura(retorno);
  if (e.fim == std::string::npos) return retorno;
  // Bytes before the opening brace are cut off; when no opening brace exists the frame starts at
  // 0.
  const size_t inicio = e.inicio == std::string::npos ? 0 : e.inicio;
  return retorno.substr(inicio, e.fim - inicio + 1);
}

std::string EscapaTexto(const std::string& valor) {
  // Every backslash is doubled, so a text that holds a backslash followed by
  // x reaches the printer as written and is never read as a byte escape.
  std::string r;
  r.reserve(valor.size() + 8);
  for (char ch : valor) {
    const auto b = static_cast<unsigned char>(ch);
    if (ch == '\\') {
      r += "\\\\";
    } else if (ch == '"') {
      r += "\\\"";
    } else if (b < 0x20 || b >= 0x80) {
      // A line feed (0Ah) becomes \x0A, and each byte of a multi-byte UTF-8 character is escaped
      // on its own.
      r += "\\x";
      r += kHexa[b >> 4];
      r += kHexa[b & 0x0F];
    } else {
      r += ch;
    }
  }
  return r;
}

std::string DesescapaTexto(const std::string& valor) {
  std::string r;
  r.reserve(valor.size());
  for (size_t i = 0; i < valor.size(); ++i) {
    const char c = valor[i];
    // A backslash as the last byte has nothing to escape and is kept.
    if (c != '\\' || i + 1 >= valor.size()) {
      r += c;
      continue;
    }
    // A \x escape needs two valid hex digits after it; \x4 at the end or \xG1 falls to the last
    // branch, which keeps the backslash and lets later passes copy the rest.
    const char prox = valor[i + 1];
    if (prox == '\\' || prox == '"') {
      r += prox;
      ++i;
    } else if ((prox == 'x' || prox == 'X') && i + 3 < valor.size() && ValorHexa(valor[i + 2]) >= 0 &&
               ValorHexa(valor[i + 3]) >= 0) {
      r += static_cast<char>(ValorHexa(valor[i + 2]) * 16 + ValorHexa(valor[i + 3]));
      i += 3;
    } else {
      r += c;  // an escape of no meaning here stays as it stands
    }
  }
  return r;
}

std::string TextoErro(const TVornECFFiscNETResposta& resposta) {
  return "Erro: " + IntToStr(resposta.CodRetorno()) + " - " + resposta.Values("NomeErro") + "\n" +
         resposta.Values("Circunstancia");
}

std::string ListaTiposDocumento(TVornECFTiposDocumento documentos) {
  if (documentos.Contem(tdTodosDocumentos)) return std::string();
  // Indexed by printer code 1..17, with index 0 unused. A code marked by two members appears once:
  // tdDoc11 and tdDoc13 both give 6.
  bool codigos[18] = {};
  auto marca = [&](std::initializer_list<int> l) {
    for (int c : l) codigos[c] = true;
  };
  if (documentos.Contem(tdDoc00)) marca({2});
  if (documentos.Contem(tdDoc01)) marca({1});
  if (documentos.Contem(tdDoc02)) marca({3});
  if (documentos.Contem(tdDoc04)) marca({10});
  if (documentos.Contem(tdDoc05)) marca({7, 8});
  if (documentos.Contem(tdDoc06)) marca({12, 13, 14});
  if (documentos.Contem(tdDoc10)) marca({17});
  if (documentos.Contem(tdDoc11)) marca({4, 5, 6});
  if (documentos.Contem(tdDoc12)) marca({9});
  if (documentos.Contem(tdDoc13)) marca({6});
  if (documentos.Contem(tdDoc14)) marca({5});
  if (documentos.Contem(tdDoc15)) marca({16});
  if (documentos.Contem(tdDoc16)) marca({15});
  if (documentos.Contem(tdDoc17)) marca({11});
  std::string lista;
  // The output is ordered by code, not by member: tdDoc05 with tdDoc14 gives "5,7,8".
  for (int c = 1; c <= 17; ++c) {
    if (!codigos[c]) continue;
    if (!lista.empty()) lista += ",";
    lista += IntToStr(c);
  }
  return lista;
}

const TLinhas& EscapesFormato() {
  // Built once, on the first call, and shared by every later call.
  static const TLinhas escapes = {
      std::string(1, ctl::ESC) + "E1", std::string(1, ctl::ESC) + "E0",   std::string(1, ctl::ESC) + "E",
      std::string(1, ctl::ESC) + "F",  std::string(1, ctl::ESC) + "!(",   std::string(1, ctl::ESC) + "!\x01",
      std::string(1, ctl::ESC) + "!\x02", std::string(1, ctl::ESC) + "W1", std::string(1, ctl::ESC) + "W0",
      std::string(1, ctl::RS)};
  return escapes;
}

// The dash scan only picks a width. A run shorter than 40 is skipped whole and the scan goes on; a
// 48-dash rule sets the width to 48 whatever `colunas` is.
std::string LimpaTextoImpressao(const std::string& texto, int colunas) {
  int largura = colunas;
  size_t i = 0;
  while (i < texto.size()) {
    if (texto[i] != '-') {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < texto.size() && texto[j] == '-') ++j;
    if (j - i >= 40) {
      largura = static_cast<int>(j - i);
      break;
    }
    i = j;
  }
  return QuebraLinhas(ApagaTextos(texto, EscapesFormato()), largura);
}

// "1.234,56" becomes "1234,56" before it is parsed.
double ValorMoeda(const std::string& valor) { return TextoParaRealPadrao(StringReplaceAll(valor, ".", ""), 0); }

}  // namespace fiscnet

}  // namespace vorn
