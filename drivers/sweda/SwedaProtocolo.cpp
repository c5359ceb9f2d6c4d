/*
 * Builds Sweda frames and decodes their replies: it cleans text for a frame, tests whether a reply
 * has ended, and turns a reply into an error text, a paper notice and a counter. It also maps a
 * model letter and version to a sub-model and reads the status register "28" at fixed offsets from
 * its "!". Positions are 1-based as in Copy and Trecho, so character 1 is the first byte. The
 * counter DecodificaResposta hands back is meant to come in again as contadorAnterior for the next
 * reply, and the text from CapturaBlocos is meant for LinhasCapturadas.
 */
#include "drivers/sweda/SwedaProtocolo.h"

#include <algorithm>
#include <cctype>

#include "core/VornUtil.h"
#include "drivers/comum/Campos.h"
#include "drivers/comum/Controle.h"
#include "platform/DataHora.h"

namespace vorn::sweda {

namespace {

// An empty string is not taken as a number, so an absent field never passes as digits.
bool SoDigitos(const std::string& s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

char Maiuscula(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

}  // namespace

std::string TextoQuadro(const std::string& s) {
  std::string r = TextoCampo(s);
  // TextoCampo runs first and "}" is blanked after it, so text inside a field can never close the
  // frame early.
  std::replace(r.begin(), r.end(), '}', ' ');
  return r;
}

std::string TextoLinhasQuadro(const std::string& s) {
  // CR LF is folded before single bytes are looked at, so the pair gives one line break, not two.
  // For example "a\r\nb\rc\t" becomes "a\nb\nc ".
  std::string r = StringReplaceAll(s, "\r\n", "\n");
  for (char& c : r) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '\r')
      c = '\n';
    else if (c == '}' || ((u < 32 || u == 127) && c != '\n'))
      c = ' ';
  }
  return r;
}

// For example "28" becomes ESC ".28}".
std::string MontaQuadro(const std::string& cmd) { return std::string(1, ctl::ESC) + "." + cmd + "}"; }

std::string LimpaInicio(const std::string& resposta) {
  size_t i = 0;
  while (i < resposta.size() && static_cast<unsigned char>(resposta[i]) <= ' ') ++i;
  return resposta.substr(i);
}

bool RespostaCompleta(const std::string& resposta) {
  const size_t n = resposta.size();
  if (n <= 2) return false;
  // "}\r\n" needs its own test: there "}" is the third byte from the end, which the last-two check
  // below would miss. ".+0001}\r" passes on n-2, while "x}" is too short at two bytes.
  if (resposta.compare(n - 3, 3, "}\r\n") == 0) return true;
  return resposta[n - 1] == '}' || resposta[n - 2] == '}';
}

std::string ContadorResposta(const std::string& resposta) {
  if (Copy(resposta, 1, 2) != ".+") return std::string();
  const std::string contador = Copy(resposta, 3, 4);
  // For example ".+0042}" gives "0042", while ".+C1..." gives an empty string because 'C' is not a
  // digit.
  return (contador.size() == 4 && SoDigitos(contador)) ? contador : std::string();
}

std::string TextoVerifique() {
  return "\r\nVerifique:\r\n- A impressora está ligada ? \r\n- A tampa está aberta ?\r\n- Os cabos estão conectados ?";
}

bool ExecutouComFimDePapel(const std::string& resposta, const std::string& contadorAnterior, bool consulta) {
  if (consulta) return true;
  const std::string contador = Copy(resposta, 9, 4);
  // For example, with the previous counter "0041" and characters 9-12 reading "0042", the command
  // ran. Reading "0041" again, or no earlier counter at all, means it did not.
  return !contadorAnterior.empty() && contador.size() == 4 && SoDigitos(contador) && contador != contadorAnterior;
}

Decodificada DecodificaResposta(const std::string& resposta, char letraModelo, const std::string& contadorAnterior,
                                bool consulta) {
  Decodificada d;
  const std::string& r = resposta;
  // Exactly seven bytes such as ".-P002}": character 6 tells whether the frame never left (2) or
  // no reply came back (6). Any other digit leaves only the checklist as the error.
  if (r.size() == 7 && Copy(r, 1, 5) == ".-P00") {
    const char c = CharEm(r, 6);
    if (c == '2')
      d.Erro = "Comando não foi enviado a Impressora.";
    else if (c == '6')
      d.Erro = "Não foi recebida a resposta da Impressora.";
    d.Verifique = true;
  } else if (Copy(r, 1, 3) == ".-P") {
    auto status = [&r](int i) {
      const char c = CharEm(r, i);
      return c == 0 ? ' ' : c;
    };
    // Characters 4-6 of a link status, with blanks for any that lie past the end. On letter "B"
    // character 5 is ignored by blanking it.
    const char s4 = status(4);
    const char s5 = (letraModelo == 'B') ? ' ' : status(5);
    const char s6 = status(6);
    auto algum = [&](char c) { return s4 == c || s5 == c || s6 == c; };
    // The order gives priority: '1' in any of the three places wins over '2', and '2' wins over
    // '6'.
    if (algum('1')) {
      d.Erro = "Impressora fora de linha\r\n";
      d.Verifique = true;
    } else if (algum('2')) {
      d.Erro = "Time-out de Transmissao\r\n";
      d.Verifique = true;
    } else if (algum('6')) {
      d.Erro = "Impressora não está pronta para aceitar novo comando\r\n";
      d.Verifique = true;
    }
    // The paper-end mark is read only in character 6. When the command did not run, "Sem papel"
    // replaces any text set above, and the checklist still follows it if one was flagged.
    if (s6 == '5') {
      if (ExecutouComFimDePapel(r, contadorAnterior, consulta)) {
        d.PoucoPapel = true;
        // The command ran, so the printer's counter moved on: the next
        // paper-end status is weighed against the new one. Kept at the old
        // one, a later command that did not run would look as if it had.
        if (!consulta) d.Contador = Copy(r, 9, 4);
      } else {
        d.Erro = "Sem papel";
      }
    }
  } else if (Copy(r, 1, 2) == ".-") {
    // The refusal text runs from character 7 up to the byte before the last, so the closing mark
    // is left out.
    d.Erro = Trecho(r, 7, static_cast<int64_t>(r.size()) - 1);
    // A refusal with no text of its own still is a refusal.
    if (d.Erro.empty()) d.Erro = Copy(r, 1, 6);
  } else if (Copy(r, 1, 2) == ".+") {
    // A register reply such as ".+C" yields no counter here, so the caller keeps the one it had.
    d.Contador = ContadorResposta(r);
  } else if (Copy(r, 1, 2) != ".]") {
    // Neither a success, a refusal nor the end mark of a report: a reply
    // spoiled on the way (the protocol has no check byte) says nothing of
    // what the printer did, and its data must not be taken as read.
    d.Erro = "Resposta desconhecida da impressora: " + TextoCampo(r);
  }
  // The checklist is added once, after whichever branch set the flag.
  if (d.Verifique) d.Erro += TextoVerifique();
  return d;
}

// Each letter maps to a fixed name. IdentificaSubModelo treats every letter after 'F' as ST,
// whatever name it has here.
std::string NomeModeloLetra(char letra) {
  switch (letra) {
    case 'A': return "7000-III";
    case 'B': return "7000-I / 9000-I";
    case 'C': return "7000-II / 9000-IIE";
    case 'D': return "7000-IE / 9000-IE";
    case 'E': return "7000-IEE / 9000-II";
    case 'F': return "9000-IIIE";
    case 'G': return "ST1000";
    case 'H': return "ST100";
    case 'I': return "ST200";
    case 'J': return "ST120";
    default: return "???";
  }
}

int PesoVersao(const std::string& versao) {
  // For example "1.A" becomes "1.0", which is 10; "1.1" is 11 and "0.3" is 3. The dot is swapped
  // for the local decimal separator before parsing, so "1.1" still reads as 1.1 where the comma is
  // used.
  std::string v = Trim(versao);
  if (v == "1.A") v = "1.0";
  v = StringReplaceAll(v, ".", std::string(1, FormatSettings().DecimalSeparator));
  double n = 0;
  if (!TryStrToFloat(v, n)) n = 0;
  // A negative, huge or NaN reading falls back to 0, so the cast below stays in range.
  if (!(n >= 0 && n < 1e6)) n = 0;
  return static_cast<int>(TruncaSeguro(n * 10));
}

Identificacao IdentificaSubModelo(char letra, const std::string& versao) {
  Identificacao id;
  // With no letter or no version the result stays SubNenhum with an empty suffix.
  if (letra == ' ' || letra == 0 || Trim(versao).empty()) return id;
  const unsigned char l = static_cast<unsigned char>(letra);
  if (l == 'F') {
    id.SubModelo = SubD;
    id.Sufixo = " (D)";
  } else if (l > 'F') {
    id.SubModelo = SubST;
    id.Sufixo = " (ST)";
    id.MFD = true;
  } else {
    const int v = PesoVersao(versao);
    // The version picks A, B or C for letters up to 'E'. "0.3" weighs 3, so it is A and rounds;
    // "1.A" weighs 10, so it is B and rounds; "1.1" weighs 11, so it is B without rounding; "2.0"
    // weighs 20, so it is C.
    if (v <= 9) {
      id.SubModelo = SubA;
      id.Sufixo = " (A)";
      id.Arredonda = true;
    } else if (v == 10 || v == 11) {
      id.SubModelo = SubB;
      id.Sufixo = " (B)";
      id.Arredonda = (v == 10);
    } else {
      id.SubModelo = SubC;
      id.Sufixo = " (C)";
    }
  }
  return id;
}

// SubNenhum and SubA both read the letter at character 7.
int PosicaoLetraStatus(int subModelo) { return subModelo <= SubA ? 7 : 10; }

int PosicaoNovaAliquota(const std::string& posicao, const std::function<bool(int)>& livre) {
  // An unreadable position reads as 0, which falls into the search below.
  int64_t pos = StrToIntDef(Trim(posicao), 0);
  if (pos < 1 || pos > 15) {
    pos = 1;
    while (pos <= 15 && !livre(static_cast<int>(pos))) ++pos;
  }
  return static_cast<int>(pos);
}

int UltimoItemDaResposta(const std::string& resposta, int de, int ate, const std::string& modelo) {
  // Any status reply carries the item number, whatever its counter reads: a
  // counter past 999 (or one the line spoiled) must not make it a 0 that
  // would settle an item as never sold.
  if (Copy(resposta, 1, 2) != ".+")
    throw EVornECFSemResposta("Erro retornado pela Impressora: " + modelo +
                              "\r\n\r\nResposta inválida ao ler o registrador 28");
  // The sign is refused as well: SoDigitos rejects '-', so only plain digits reach TryStrToInt.
  const std::string campo = Trecho(resposta, de, ate);
  int64_t item = 0;
  if (!SoDigitos(campo) || !TryStrToInt(campo, item) || item < 0)
    throw EVornECFSemResposta("Erro retornado pela Impressora: " + modelo +
                              "\r\n\r\nNúmero do último item ilegível na resposta: " + TextoCampo(campo));
  return static_cast<int>(item);
}

double Dinheiro(const std::string& campo) {
  int64_t n = 0;
  const std::string t = Trim(campo);
  // A field with '$' counts as 0, so only a clean integer gives money. For example "  001234 "
  // gives 12.34 and "-000150" gives -1.50.
  if (t.empty() || !TryStrToInt(t, n) || t.find('$') != std::string::npos) return 0;
  return RoundTo2(static_cast<double>(n) / 100.0);
}

double DinheiroExigido(const std::string& campo, const std::string& registrador, const std::string& modelo) {
  int64_t n = 0;
  const std::string t = Trim(campo);
  // Some totals come signed ("-" in front of the digits).
  const bool negativo = !t.empty() && t[0] == '-';
  // The sign is stripped only for the digit test, and TryStrToInt reads it back from t. A lone "-"
  // leaves nothing, so it fails and throws.
  if (!SoDigitos(negativo ? t.substr(1) : t) || !TryStrToInt(t, n))
    throw EVornECFSemResposta("Erro retornado pela Impressora: " + modelo + "\r\n\r\n" +
                              "Valor inválido no registrador " + registrador + ": " + TextoCampo(campo));
  return RoundTo2(static_cast<double>(n) / 100.0);
}

std::string NumeroComZeros(const std::string& campo, int digitos) {
  int64_t n = 0;
  const std::string t = Trim(campo);
  // A negative, unreadable or '$'-marked field becomes 0 rather than an error.
  if (t.find('$') != std::string::npos || !TryStrToInt(t, n) || n < 0) n = 0;
  return InteiroComZeros(n, digitos);
}

Status LeStatus(const std::string& resposta, int subModelo) {
  Status s;
  // Pos is 1-based and gives 0 when there is no "!", so every field below is an offset from it.
  // For example, with p = 40 the subtotal is read from characters 16-27.
  const int p = Pos("!", resposta);
  if (p == 0) return s;
  s.Valido = true;
  s.P = p;
  s.Subtotal = Dinheiro(Trecho(resposta, p - 24, p - 13));
  s.Restante = Dinheiro(Trecho(resposta, p + 52, p + 63));
  s.NaoFiscal = Dinheiro(Trecho(resposta, p + 64, p + 75));
  // The letter, the document and the sub-state sit at a fixed position that depends on the
  // sub-model, not on "!".
  const int k = PosicaoLetraStatus(subModelo);
  const char letra = CharEm(resposta, k);
  s.Letra = letra == 0 ? ' ' : Maiuscula(letra);
  s.Documento = UpperCase(Trim(Trecho(resposta, k + 1, k + 8)));
  s.SubEstado = Trim(Trecho(resposta, k + 9, k + 10));
  const char x = CharEm(resposta, p + 76);
  const char z = CharEm(resposta, p + 77);
  s.FlagX = x == 0 ? ' ' : x;
  s.FlagZ = z == 0 ? ' ' : z;
  s.DataHora = Trecho(resposta, p + 1, p + 10);
  s.HorarioVerao = CharEm(resposta, p + 11) == 'S';
  return s;
}

TVornECFEstado EstadoDoStatus(const Status& s, double totalPagoAcumulado) {
  if (!s.Valido) return estDesconhecido;
  // Letters C and E mean that no receipt is open. A Z already given (S) blocks the printer, and a
  // Z or X being due (F) is reported before the free state.
  if (s.Letra == 'C' || s.Letra == 'E') {
    if (s.FlagZ == 'S') return estBloqueada;
    if (s.FlagZ == 'F') return estRequerZ;
    if (s.FlagX == 'F') return estRequerX;
    return estLivre;
  }
  if (s.Documento == "N.FISCAL") return s.NaoFiscal > 0 ? estNaoFiscal : estRelatorio;
  if (s.Documento == "LEIT. X") return estRelatorio;
  // A payment total that the driver tracks (0 or more) settles the state as payment before the
  // figures are looked at.
  if (totalPagoAcumulado >= 0) return estPagamento;
  // Some value paid shows as payment. For example, subtotal 10.00 with 4.00 remaining is payment,
  // while 10.00 and 10.00 falls through to the document test.
  if (s.Subtotal != 0 && s.Subtotal != s.Restante) return estPagamento;
  if (s.Documento == "VENDAS") return estVenda;
  return estDesconhecido;
}

TDateTime DataDDMMYY(const std::string& ddmmyy, const std::string& hhnn) {
  const std::string d = Copy(ddmmyy, 1, 6);
  // Only six digits pass; anything else gives 0 (no date) before any conversion is tried.
  if (d.size() != 6 || !SoDigitos(d)) return 0;
  const char sep = FormatSettings().DateSeparator;
  TDateTime data = 0;
  try {
    // For example "010224" with '/' as the separator becomes "01/02/24", read as dd/mm/yy.
    data = StrToDateTimeFmt(Copy(d, 1, 2) + sep + Copy(d, 3, 2) + sep + Copy(d, 5, 2), "dd/mm/yy");
  } catch (const EConvertError&) {
    return 0;
  }
  if (!hhnn.empty()) {
    const int64_t h = StrToIntDef(Trim(Copy(hhnn, 1, 2)), 0);
    const int64_t n = StrToIntDef(Trim(Copy(hhnn, 3, 2)), 0);
    TDateTime t = 0;
    // "1430" adds 14:30. A time TryEncodeTime rejects, such as "2575", leaves the date at
    // midnight.
    if (TryEncodeTime(static_cast<int>(h), static_cast<int>(n), 0, 0, t)) data += t;
  }
  return data;
}

std::string CapturaBlocos(const std::function<std::string(const std::string&)>& envia, const std::string& comando,
                          int maxBlocos, const std::string& modelo) {
  // The reply to the report command is only a first piece: at least one "++" always follows, even
  // when this reply already holds the end mark.
  std::string texto = envia(comando);
  for (int blocos = 1;; ++blocos) {
    // The bound is checked before each "++", so with maxBlocos 3 at most three "++" go out and the
    // fourth pass throws.
    if (blocos > maxBlocos)
      throw EVornECFSemResposta("Erro retornado pela Impressora: " + modelo +
                                "\r\n\r\nO relatório não terminou depois de " + IntToStr(maxBlocos) + " blocos");
    const std::string bloco = envia("++");
    texto += bloco;
    if (bloco.find(".]}") != std::string::npos) break;
  }
  return texto;
}

TLinhas LinhasCapturadas(std::string texto) {
  // The end marks are removed first, so their "}" cannot be taken for the end of a line.
  texto = StringReplaceAll(texto, ".]}", "");
  TLinhas linhas;
  while (!texto.empty()) {
    int f = Pos("}", texto);
    // The last piece may have no "}": its last character is text, not a mark.
    if (f == 0) f = static_cast<int>(texto.size()) + 1;
    const int p = Pos(".+", texto);
    // ".+" counts only inside the current piece. Then ".+" and the four counter characters are
    // skipped: ".+0012ABC}" gives "ABC".
    if (p == 0 || p > f)
      linhas.push_back(Copy(texto, 1, f - 1));
    else
      linhas.push_back(Trecho(texto, p + 6, f - 1));
    texto = CopyDe(texto, f + 1);
  }
  return linhas;
}

}  // namespace vorn::sweda
