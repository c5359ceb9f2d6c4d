/*
 * Builds and reads Mecaf protocol frames as pure functions, without touching a line. A command is
 * wrapped as STX ESC "$" text ETX, and a reply counts as whole once it ends in ETX. The body of a
 * reply is judged by its first character and, for commands that return no data, by the two-digit
 * code at 6-7, which also maps to an error text. The other helpers read body fields: hexadecimal
 * bytes, the register 83 date and all-digit numbers, each giving a failure value when the field is
 * damaged instead of reading it as zero.
 */
#include "drivers/mecaf/MecafProtocolo.h"

#include <map>

#include "core/VornUtil.h"
#include "drivers/comum/Controle.h"
#include "platform/Texto.h"

namespace vorn::mecaf {

// Example: "32" becomes the six bytes STX, ESC, '$', '3', '2', ETX.
std::string MontaPacote(const std::string& cmd) {
  std::string r;
  r += ctl::STX;
  r += ctl::ESC;
  r += '$';
  r += cmd;
  r += ctl::ETX;
  return r;
}

bool RespostaCompleta(const std::string& lido) { return !lido.empty() && lido.back() == ctl::ETX; }

std::string Corpo(const std::string& resposta) {
  // A reply of exactly two bytes gives an empty body.
  if (resposta.size() < 2) return {};
  return resposta.substr(1, resposta.size() - 2);
}

bool ComandoDeLeitura(const std::string& cmd) {
  const std::string n = Copy(cmd, 1, 2);
  // Only the first two characters decide, so "34M83" counts as a reading and "35" does not.
  return n == "30" || n == "31" || n == "32" || n == "33" || n == "34" || n == "36" || n == "37";
}

// Any other first character, an empty body included, leaves the result invalid with code 0.
Analise AnalisaResposta(const std::string& corpo, const std::string& cmd) {
  Analise a;
  const char sinal = CharEm(corpo, 1);
  if (sinal == '-') {
    a.Resultado = Sinal::Recusado;
    a.Codigo = static_cast<int>(StrToIntDef(Trecho(corpo, 6, 7), 0));
  } else if (sinal == '+') {
    a.Resultado = Sinal::Aceito;
    // A reading's data begin where a code would stand: a value starting "01"
    // is no paper notice.
    if (!ComandoDeLeitura(cmd)) {
      a.Codigo = static_cast<int>(StrToIntDef(Trecho(corpo, 6, 7), 0));
      a.PoucoPapel = a.Codigo == CodigoPoucoPapel;
    }
  }
  // A signed field such as "-5" would parse as negative; it is kept at 0 instead.
  if (a.Codigo < 0) a.Codigo = 0;
  return a;
}

std::string MensagemErro(int codigo) {
  // Codes not in the table, such as 8, fall back to "Erro retornado pelo ECF: 8".
  static const std::map<int, std::string> textos = {
      {1, "Cabeçalho contém caracteres inválidos"},
      {2, "Comando inexistente"},
      {3, "Valor não numérico em campo numérico"},
      {4, "Caracteres inválidos no Comando"},
      {5, "Campo deve iniciar com `@\xB4, `&\xB4 ou `%\xB4"},
      {6, "Campo deve iniciar com `$\xB4, `#\xB4 ou `?\xB4"},
      {7, "O intervalo é inconsistente"},
      {9, "A palavra TOTAL não é aceita"},
      {10, "A sintaxe do comando está errada"},
      {11, "Excedeu o nº máximo de linhas permitidas pelo comando"},
      {12, "O terminador enviado não está obedecendo o protocolo de comunicação"},
      {13, "O checksum enviado está incorreto"},
      {14, "A situação tributária deve iniciar com `T\xB4, `F\xB4,`I\xB4 ou \xB4N\xB4"},
      {16, "Data Inválida"},
      {17, "Hora Inválida"},
      {18, "Aliquota não programada ou fora do Intervalo"},
      {20, "Comando só aceito em Intervenção Fiscal"},
      {21, "Comando só aceito em Modo Normal"},
      {22, "Necessário abrir cupom"},
      {23, "Comando não aceito durante Cupom Fiscal"},
      {26, "O relógio já está em horário de verão"},
      {27, "O relógio não está em horário de verão"},
      {28, "Necessário realizar Redução Z"},
      {29, "Fechamento diário (Redução Z) já realizada"},
      {31, "Item inexistente ou já cancelado"},
      {32, "Cupom anterior não pode ser cancelado"},
      {33, "Detectado falta de papel"},
      {37, "Necessário realizar intervenção fiscal"},
      {38, "Memória fiscal não permite mais realizar vendas. Só é possível efetuar Leitura X ou da Mem.Fiscal."},
      {39, "OCORREU ALGUM PROBLEMA NA MEMORIA FISCAL. Será necessário realizar uma Intervenção Técnica Só é "
           "possível efetuar Leitura X ou da Mem.Fiscal."},
      {40, "Necessário programar a Data do Relógio"},
      {41, "Número máximo de itens por cupom ultrapassado"},
      {44, "Impressora em Estado de impressão de cheque"},
      {46, "Necessário inserir o cheque"},
      {47, "Necessário inserir nova bobina"},
      {48, "Necessário executar uma Leitura X"},
      {49, "Detectado algum problema na Impressora. Papel encravado, sobretensão, etc..."},
      {50, "Cupom já foi totalizado"},
      {53, "Ocorreu erro de gravação na memória fiscal"},
      {58, "Falta completar valor do pagamento"},
      {61, "Troco não realizado"},
      {63, "Impressora não está respondendo"},
  };
  const auto it = textos.find(codigo);
  if (it != textos.end()) return it->second;
  return "Erro retornado pelo ECF: " + IntToStr(codigo);
}

namespace {
int DigitoHexa(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
}  // namespace

int ByteHexa(const std::string& corpo, int pos) {
  const std::string par = Trecho(corpo, pos, pos + 1);
  // Fewer than two characters, as at the end of a short body, give -1, never a one-digit value.
  const int alto = par.size() == 2 ? DigitoHexa(par[0]) : -1;
  const int baixo = par.size() == 2 ? DigitoHexa(par[1]) : -1;
  if (alto < 0 || baixo < 0) return -1;
  // Example: "3F" gives 3 × 16 + 15 = 63.
  return alto * 16 + baixo;
}

int ByteHexaDef(const std::string& corpo, int pos, int padrao) {
  const int v = ByteHexa(corpo, pos);
  return v < 0 ? padrao : v;
}

std::string DataRegistro83(const std::string& corpo) {
  // The eight characters at 6-13 lose every '/', so "dd/mm/yy" and "ddmmyy" followed by other
  // characters both come down to six; fewer than six, or any non-digit, gives empty.
  std::string d = StringReplaceAll(Trecho(corpo, 6, 13), "/", "");
  d = Copy(d, 1, 6);
  if (d.size() != 6 || ApenasDigitos(d) != d) return {};
  return d;
}

bool NumeroCampo(const std::string& corpo, int a, int b, int64_t& valor) {
  const std::string digitos = Trim(Trecho(corpo, a, b));
  int64_t v = 0;
  // Only outer spaces are trimmed: an inner space or sign fails the digit test, and then valor is
  // left unchanged.
  if (digitos.empty() || ApenasDigitos(digitos) != digitos || !TryStrToInt(digitos, v)) return false;
  valor = v;
  return true;
}

}  // namespace vorn::mecaf
