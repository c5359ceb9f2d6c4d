// The Schalter frame, its check byte, the status texts and the readers of
// reply fields.
#include "drivers/schalter/SchalterProtocolo.h"

#include <cmath>

#include "core/VornUtil.h"
#include "drivers/comum/Controle.h"
#include "platform/AoSair.h"
#include "platform/Texto.h"

namespace vorn::schalter {

using ctl::CR;
using ctl::ESC;

// The running sum stays in 1..256 and never reaches 0, because ESC alone adds a non-zero byte. For
// the status command 0xDF followed by two spaces, ESC and "f" give 129, 0xDF gives 352, which
// wraps to 96, and the spaces give 160, so the check byte is 96.
uint8_t CheckByte(const std::string& cmd) {
  // The printer keeps its running sum below 257 by taking 256 off whenever
  // it passes 256; the check byte completes that sum to 256.
  int soma = 0;
  // One wrap per byte is enough: the sum is at most 256 before a byte is added and a byte adds at
  // most 255, so one subtraction brings it back to 256 or below.
  auto acumula = [&soma](unsigned char c) {
    soma += c;
    if (soma > 256) soma -= 256;
  };
  acumula(static_cast<unsigned char>(ESC));
  acumula('f');
  for (unsigned char c : cmd) acumula(c);
  // The modulo turns a sum of exactly 256 into a check byte of 0 instead of 256, which would not
  // fit in the byte.
  return static_cast<uint8_t>((256 - soma) % 256);
}

std::string MontaPacoteComCheck(const std::string& cmd) {
  std::string q;
  q += ESC;
  q += 'f';
  q += cmd;
  q += static_cast<char>(CheckByte(cmd));
  return q;
}

std::string MontaPacote(const std::string& cmd) {
  // An empty command gives an empty frame, so nothing is sent.
  if (cmd.empty()) return std::string();
  // A line of free text has no check byte: the CR ends it.
  if (cmd[0] == 'n') return std::string(1, ESC) + cmd + CR;
  return MontaPacoteComCheck(cmd);
}

bool RetornoConfere(const std::string& resposta) {
  // Three bytes is the smallest reply that can be checked: ESC, "f" and the check byte, with no
  // data between them.
  if (resposta.size() < 3 || resposta[0] != ESC || resposta[1] != 'f') return false;
  // Every data reply carries the check byte, even when its data begins with
  // "n": the text-line form is only for what the host sends.
  const std::string dados = resposta.substr(2, resposta.size() - 3);
  // Building the frame again from the bytes between "f" and the last byte recomputes the check
  // byte. Comparing the whole string makes any mismatch in a byte fail.
  return MontaPacoteComCheck(dados) == resposta;
}

bool CodigoDeErroConhecido(int codigo) {
  // Code 0 is ruled out here because its empty text does not begin with the default prefix and
  // would otherwise count as known. Any code that falls to the default branch gives that prefix
  // and counts as unknown.
  return codigo != 0 && DescricaoErro(codigo, "").rfind("Erro na impressora ", 0) != 0;
}

std::string DescricaoErro(int codigo, const std::string& m) {
  // Several texts append the code in decimal, for example "(118)", so codes that share one text
  // can still be told apart.
  const std::string c = IntToStr(codigo);
  switch (codigo) {
    case 0: return "";
    case 2: return "Impressora não responde.";
    case 65: return "Comando não permitido com a Impressora EM VENDA.";
    case 68: return "Cabeçalho de Venda já impresso";
    case 69: return "Cabeçalho de Venda ainda não foi impresso";
    case 70: return "Valor da venda do Item é inválido";
    case 73:
    case 118: return "Valor Total de Pagamentos\x82 inferior ao Total da Venda  Erro:(" + c + ")";
    case 79: return "Checksum errado. Comando inválido";
    case 80: return "A palavra \"TOTAL\" não pode ser enviada para a Impressora";
    case 81: return "Papel próximo do fim.";
    case 86: return "Nao houve nenhum pagamento. Impossível fechar o cupom.";
    case 87: return "Cupom já totalizado";
    case 88: return "Não é possível cancelar VENDA, pois ainda não foi iniciada.";
    case 89: return "Comando incompleto";
    case 90: return "Cupom ainda está aberto. Termine a venda primeiro, ou cancele-a.";
    case 91: return "Impossivel cancelar. Ultimo documento não é um Cupom Fiscal.";
    case 92:
    case 94:
    case 112: return "Aliquota nao programada  Erro:(" + c + ")";
    case 99: return "Impressora em Intervenção Técnica";
    case 100: return "Impressora em periodo de Venda. É necessário a impressão de uma REDUÇAO Z";
    case 101: return "Comando permitido somente sob Intervenção Técnica";
    case 102: return "Desconto Inválido, Item já possui desconto";
    case 103: return "Número de linhas comerciais excedido (8)";
    case 107: return "Comando inexistente";
    case 108: return "Não houve fechamento do dia Efetue uma Redução Z";
    case 110:
    case 133: return "Data/Hora Inválida (" + c + ")";
    case 111:
    case 116:
    case 147:
      return "Somente é permitida a alteração da hora para mais ou menos uma hora, uma vez por dia e após a "
             "Redução Z. (Horario de verão) Erro: (" +
             c + ")";
    case 113:
      return "Fechamento do dia anterior não foi realizado. Efetue uma REDUÇÃO Z para imprimir as Vendas de HOJE.";
    case 114: return "Dia já foi fechado (REDUÇÃO Z). Impossível vender hoje Impressora bloqueada até amanha";
    case 115: return "Dia já foi fechado REDUÇÃO Z já foi efetuada";
    case 126: return "Comando fora da sequencia";
    case 132: return "Houve uma queda de energia";
    case 136:
    case 141: return "Parâmetros de Venda de Produtos errados (" + c + ")";
    case 137: return "Valor da Venda muito alto";
    case 138:
    case 148: return "Relógio fora de operação (" + c + "). Será necessária uma Intervenção Técnica.";
    case 144: return "Cupom Vinculado Pendente. Utilize a rotina CorrigeEstadoErro";
    case 146: return "Não há Cupom Vinculado pendente";
    case 149: return "Nenhuma forma de pagamento foi programada";
    // Only this branch uses the model name. CodigoDeErroConhecido tests for its fixed opening
    // words.
    default: return "Erro na impressora " + m + " (" + c + ")";
  }
}

double ValorTexto(const std::string& texto) {
  // Thousands dots out; the comma left is read as the decimal separator under
  // any locale.
  const double v = TextoParaRealPadrao(ApagaTexto(".", texto), 0);
  // Removing the dots first makes "1.234,56" into "1234,56", read as 1234.56. A value that is
  // infinite or not a number gives 0, as an unreadable text does.
  return std::isfinite(v) ? v : 0;
}

TVornECFEstado EstadoDaLetra(char letra) {
  switch (letra) {
    case 'A':
    case 'Z': return estVenda;
    case 'c': return estDesconhecido;
    case 'q': return estRequerZ;
    case 's': return estBloqueada;
    case 'z': return estRelatorio;
    case '{':
    case '|': return estPagamento;
    // Any letter not listed above, including an unexpected byte, reads as free.
    default: return estLivre;
  }
}

std::string FormataNumero(const std::string& padrao, double valor) {
  TFormatSettings& fs = FormatSettings();
  const char decimal = fs.DecimalSeparator;
  const char milhar = fs.ThousandSeparator;
  // The separators saved above are put back through this guard. The settings object is shared, so
  // the forced "," and "." are in effect only while FormatFloat runs.
  AoSair restaura([&fs, decimal, milhar] {
    fs.DecimalSeparator = decimal;
    fs.ThousandSeparator = milhar;
  });
  fs.DecimalSeparator = ',';
  fs.ThousandSeparator = '.';
  return FormatFloat(padrao, valor);
}

}  // namespace vorn::schalter
