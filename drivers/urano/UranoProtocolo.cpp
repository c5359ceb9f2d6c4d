/*
 * Builds and reads the Urano protocol without touching the line. Commands are framed with an ESC
 * "f" prefix, and text fields and report blocks pass through QuebraX so they can never hold the
 * five-'X' terminator. On the reply side, the functions decide when a reply is whole, turn the
 * leading status byte into a message and a refusal verdict, map the raw state reply, and parse a
 * tax-rate register.
 */
#include "drivers/urano/UranoProtocolo.h"

#include <map>

#include "core/VornECFClass.h"
#include "core/VornUtil.h"
#include "drivers/comum/Campos.h"
#include "drivers/comum/Controle.h"

namespace vorn::urano {

std::string MontaPacote(const std::string& cmd) {
  // An empty command returns an empty string rather than a bare ESC "f" prefix.
  if (cmd.empty()) return {};
  return std::string(1, ctl::ESC) + "f" + cmd;
}

// Only the exact state query "23XXXXX" counts, while any text that starts with "27" is raw,
// whatever follows it.
bool ComandoBruto(const std::string& cmd) { return cmd == "23" + FimComando || cmd.rfind("27", 0) == 0; }

bool RespostaCompleta(const std::string& lido, int tamanho, bool bruto) {
  // A negative size (the reading of any length) is never judged whole here; the caller decides by
  // the idle gap.
  if (tamanho < 0) return false;
  // In a status-bearing reply, a first byte other than '!' or 'W' is an error with no data behind
  // it, so the reply is whole as soon as that byte arrives.
  if (!bruto && !lido.empty() && lido[0] != StatusOk && lido[0] != StatusPoucoPapel) return true;
  // Otherwise one status byte plus `tamanho` data bytes are needed, so a register read with
  // tamanho 21 is whole at 22 bytes. Raw replies use the same count, and the widening to int64_t
  // keeps tamanho + 1 from overflowing.
  return static_cast<int64_t>(lido.size()) >= static_cast<int64_t>(tamanho) + 1;
}

std::string MensagemStatus(const std::string& resposta) {
  static const std::map<int, std::string> textos = {
      {0x00, "Nenhuma resposta do ECF"},
      {0x22, "Cancelamento inválido"},
      {0x23, "Abertura do Dia inválida"},
      {0x24, "Aliquota inexistente"},
      {0x25, "Erro na gravação da Memoria Fiscal"},
      {0x27, "Erro na gravação da Memoria Fiscal"},
      {0x28, "Impressora em intervenção técnica"},
      {0x29, "Erro na gravação da Memoria Fiscal"},
      {0x2A, "Indice de Aliquota inválido"},
      {0x2C, "Desconto Inválido"},
      {0x2F, "Violaçao da memoria RAM"},
      {0x30, "Comando aceito apenas durante Interveção Técnica"},
      {0x32, "Fechamendo do dia (Redução Z) não realizada"},
      {0x33, "Fechamendo do dia (Redução Z) já realizada"},
      {0x34, "Comando fora da sequência"},
      {0x35, "Venda não iniciada (Abra o Cupom)"},
      {0x36, "Não houve pagamento"},
      {0x37, "Cupom já totalizado"},
      {0x38, "Comando inexistente"},
      {0x39, "TimeOut de transmissão de Comando"},
      {0x3D, "Desconto Inválido"},
      {0x3F, "Cancelamento de Cupom Inválido"},
      {0x41, "Alteração do Horário de Verão não permitida nesse momento"},
      {0x42, "Aliquota já programada"},
      {0x45, "Memória fiscal cheia"},
      {0x47, "Código de Produto inválido"},
      {0x48, "Limite do Valor Total por Item ultrapassado"},
      {0x49, "Cabeçalho já impresso"},
      {0x4A, "Alteração do Horário de Verão, somente após Redução Z"},
      {0x4B, "Alteração do Horário de Verão, permitida apenas 1 vez ao dia"},
      {0x4C, "Relógio Inconsistente"},
      {0x52, "Falta Papel para autenticar documento"},
      {0x53, "Não há item a descontar"},
      {0x54, "Item a cancelar inexistente"},
      {0x55, "Item já cancelado"},
      {0x58, "Acrescimo no SubTotal inválido"},
      {0x59, "Desconto no SubTotal inválido"},
      {0x5B, "Total do Item Vendido resulta em Zero"},
      {0x5D, "Indice de Forma de Pagamento inválido"},
      {0x5E, "Indice de Forma de Pagamento já programado"},
      {0x60, "Limite de autenticação alcançado"},
      {0x61, "Indice de Forma de Pagamento não programado"},
      {0x62, "Valor Unitário inválido"},
      {0x63, "Quantidade inválida"},
      {0x64, "Aliquota inválida"},
      {0x69, "Vinculado não encontrado"},
      {0x6A, "Valor da Aliquota inválido"},
      {0x6D, "Número de Vinculados por cupom, excedido"},
      {0x6E, "Vinculado cheio"},
      {0x6F, "Acrescimo financeiro não habilitado"},
  };
  // The byte is read as unsigned so that codes above 0x7F look up and format as positive numbers;
  // an empty reply becomes code 0.
  const int codigo = resposta.empty() ? 0 : static_cast<unsigned char>(resposta[0]);
  // Success and paper-low give an empty message, which the exchange takes as no error.
  if (codigo == static_cast<unsigned char>(StatusOk) || codigo == static_cast<unsigned char>(StatusPoucoPapel))
    return {};
  const auto it = textos.find(codigo);
  if (it != textos.end()) return it->second;
  // At least two digits; a code above 99 keeps all three.
  return "Erro retornado pelo ECF: " + InteiroComZeros(codigo, codigo > 99 ? 3 : 2);
}

bool StatusDeRecusa(char status) {
  const int c = static_cast<unsigned char>(status);
  // The empty reply and the three fiscal-memory write failures (0x25, 0x27, 0x29) are never
  // refusals, since the printer may have acted.
  if (c == 0 || c == 0x25 || c == 0x27 || c == 0x29) return false;
  // A refusal is a status with a named message: the generic "Erro retornado pelo ECF" text marks a
  // code the table lacks, and the empty message marks success or paper-low.
  return Pos("Erro retornado pelo ECF", MensagemStatus(std::string(1, status))) == 0 &&
         !MensagemStatus(std::string(1, status)).empty();
}

TVornECFEstado EstadoDoCaractere(const std::string& resposta) {
  // Any character not listed, including the missing one of an empty reply, gives estDesconhecido,
  // and the caller decides whether to read again.
  switch (CharEm(resposta, 1)) {
    case '2': return estRequerZ;
    case 'v': return estLivre;
    case 'w': return estVenda;
    case 'x':
    case 'y': return estPagamento;
    case '|': return estBloqueada;
    case '}':
    case '~':
    case '\x7F': return estRelatorio;
    default: return estDesconhecido;
  }
}

namespace {

// An 'X' that would make five in a row, or that ends the text, in lower case.
std::string QuebraX(const std::string& texto) {
  // For example, "XXXXXX" becomes "XXXXxx": the fifth X is lowered and the count restarts, then
  // the sixth is lowered because it ends the text. "XXXXaXXXX" becomes "XXXXaXXXx", because any
  // other character restarts the count.
  std::string r = texto;
  size_t seguidos = 0;
  for (size_t i = 0; i < r.size(); ++i) {
    if (r[i] != 'X') {
      seguidos = 0;
      continue;
    }
    ++seguidos;
    // Resetting the count after a lowered X keeps every later run below five as well.
    if (seguidos == 5 || i + 1 == r.size()) {
      r[i] = 'x';
      seguidos = 0;
    }
  }
  return r;
}

}  // namespace

// TextoCampo runs first, so control bytes are blanked before the X runs are counted.
std::string SemFimDeComando(const std::string& texto) { return QuebraX(TextoCampo(texto)); }

std::vector<std::string> BlocosRelatorio(const std::string& texto, int colunas) {
  // A width below one is raised to one so that wrapping always has a positive width.
  if (colunas < 1) colunas = 1;
  const TLinhas linhas = LinhasDeTexto(QuebraLinhas(texto, colunas));
  std::vector<std::string> blocos;
  // Lines are taken ten to a block, so 25 lines give blocks of 10, 10 and 5 lines.
  for (size_t i = 0; i < linhas.size(); i += 10) {
    std::string bloco;
    for (size_t j = i; j < linhas.size() && j < i + 10; ++j) bloco += CompletaDireita(TextoCampo(linhas[j]), colunas);
    // At 40 columns a full block is 400 characters and a five-line block is 200, and each is
    // padded with NUL to 480. QuebraX runs on the padded block, so an X at the end of a line is
    // lowered only if it ends the whole block.
    blocos.push_back(QuebraX(CompletaDireita(bloco, 480, '\0')));
  }
  return blocos;
}

Taxa TaxaDoRegistro(const std::string& dado) {
  Taxa t;
  std::string texto = dado;
  // The 'S' at the fourth character marks ISS and is erased (index 3) before the figure is parsed.
  if (CharEm(texto, 4) == 'S') {
    t.ISS = true;
    texto.erase(3, 1);
  }
  texto = Trim(texto);
  const size_t virgula = texto.find(',');
  // Only the first comma becomes the locale's decimal separator so that the conversion reads it as
  // the decimal point; text that does not parse gives 0.
  if (virgula != std::string::npos) texto[virgula] = FormatSettings().DecimalSeparator;
  t.Valor = TextoParaRealPadrao(texto, 0);
  return t;
}

}  // namespace vorn::urano
