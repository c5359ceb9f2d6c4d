/*
 * Reads the replies of a Quattro fiscal printer and supplies the fixed tables the driver works
 * with. DecodificaResposta sorts a reply by its prefix into a link status, a numbered refusal, a
 * success or an unknown reply. It fills a Decodificada with an error text, a low-paper flag and
 * the printer's counter. NumeroErro and MensagemErro turn a refusal's number into text from a
 * static table, while the paper-end check and the counter extraction go to the sweda helpers, with
 * the previous counter supplied by the caller. EstadoDoStatus maps a status reply to a driver
 * state, and LayoutCheque picks a cheque layout by bank code.
 */
#include "drivers/quattro/QuattroProtocolo.h"

#include <map>

#include "core/VornUtil.h"
#include "drivers/comum/Campos.h"
#include "drivers/sweda/SwedaProtocolo.h"
#include "platform/Texto.h"

namespace vorn::quattro {

namespace {

// Returns false on an empty string, so a field that was all spaces before trimming counts as no
// number and never reaches StrToInt.
bool SoDigitos(const std::string& s) {
  if (s.empty()) return false;
  // The check reads unsigned bytes and accepts only ASCII '0' to '9', so accented or other
  // non-ASCII bytes are rejected.
  for (unsigned char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

const std::map<int, std::string>& TabelaErros() {
  // The table is a function-local static, built once on the first call and shared by reference
  // after that. Numbers it lacks, such as 1, 21 or 74, give MensagemErro an empty string.
  static const std::map<int, std::string> tabela = {
      {2, "O parâmetro de código enviado no comando não pode ser zero."},
      {3, "O parâmetro de valor enviado no comando possui caracteres não numéricos."},
      {4, "O parâmetro de quantidade enviado no comando não pode ser zero."},
      {5, "O primeiro dígito do parâmetro deve ser obrigatoriamente zero."},
      {6, "O valor informado no comando não pode ser zero."},
      {7, "Foi detectado um byte não alfanumérico."},
      {8, "O parâmetro informado só possui espaços ou zeros"},
      {9, "O código de tributação não é válido."},
      {10, "O código de tributação não foi programado."},
      {11, "No há documento para autenticar."},
      {12, "O comando não foi terminado corretamente"},
      {13, "O preço total do item não pode ser zero."},
      {14, "O cabeçalho não foi programado"},
      {15, "O relógio não foi programado."},
      {16, "O número do caixa não foi programado."},
      {17, "O cupom está aberto."},
      {18, "O desconto não pode ser maior ou igual ao total."},
      {19, "A operação comandada não é permitida."},
      {20, "Código do par Contador/Totalizador é inválido."},
      {23, "Código de indicador inválido"},
      {25, "Número de linhas maior que 10."},
      {26, "Parâmetro diferente de “S”ou “N”."},
      {27, "A porcentagem não confere."},
      {28, "O cupom não está aberto."},
      {29, "Não está em intervenção técnica."},
      {31, "Taxa não pode ser zero ou espaços."},
      {32, "O comando deve ser terminado com 4 zeros."},
      {33, "A Tabela está completa."},
      {34, "Primeiro caracter diferente de “T” ou “S”"},
      {35, "Código de tributação inválido."},
      {36, "O valor não é válido."},
      {37, "A legenda não é válida."},
      {38, "O número da redução não é válido."},
      {39, "Registro não encontrado."},
      {40, "Não pode autenticar."},
      {42, "Comando não pode ser realizado neste modo de operação."},
      {43, "É preciso tirar leitura X."},
      {44, "É preciso executar redução Z."},
      {45, "Não é possível executar duas reduções no mesmo dia."},
      {49, "Comando permitido somente antes da primeira venda."},
      {50, "Não é permitido entrar no horário de verão das 23 às 24h."},
      {51, "Não é permitido sair do horário de verão das 24h à 1h."},
      {52, "Venda Bruta diária excederia 12 dígitos após o comando ou o valor total do item tem mais de 11 dígitos."},
      {53, "Número de caracteres ímpar."},
      {54, "Caracteres inválidos."},
      {55, "Modalidade de pagamento não ativa."},
      {56, "Acréscimo maior que o total."},
      {57, "Contador/Totalizador não fiscal desativado ou Tentativa de acumular em totalizadores não fiscais positivos e negativos no mesmo comprovante não fiscal."},
      {58, "Número de modalidades de pagamento maior que 10."},
      {59, "Cupom já foi totalizado. Falta fechar."},
      {60, "Não pode executar cancelamento."},
      {61, "O dia já foi encerrado."},
      {62, "O cupom está sendo totalizado."},
      {63, "A data é inválida."},
      {64, "Cupom com acumulador negativo não pode ser totalizado."},
      {65, "Comando válido apenas em cupom não fiscal."},
      {66, "Comando válido apenas em cupom fiscal."},
      {67, "Só é permitido um lançamento (ESC.07) em um comprovante não-fiscal"},
      {68, "Impressora sem papel."},
      {69, "Ocorreu falta de energia durante execução de comando."},
      {70, "A palavra TOTAL não é permitida."},
      {71, "Acerto de relógio no modo venda só pode ser feita com data igual."},
      {72, "Acerto de relógio em venda só até 5 minutos."},
      {73, "Acerto de relógio em venda só uma vez após a redução."},
      {75, "Já se encontra no horário de verão"},
      {76, "Já saiu do horário de verão"},
      {77, "Comando não-definido"},
      {78, "COO informado não consta na tabela"},
      {79, "Mais de 2 minutos dentro do Comprovante Vinculado"},
      {80, "<esc>.08 não é aceito neste modo"},
      {81, "Mais de 10 minutos dentro do relatório gerencial"},
      {83, "Item a cancelar não existe"},
      {84, "Item já foi cancelado"},
      {85, "Comando com tamanho errado"},
      {86, "Tabela de Vinculados vazia"},
      {87, "Cancelamento de item em cupom com acréscimo / Apenas um acréscimo por cupom / Apenas um desconto no subtotal por cupom / Nenhum item após acréscimo ou desconto no subtotal."},
      {88, "Comando não aceito em cupom vinculado"},
      {89, "Comando não aceito em relatório gerencial"},
      {90, "Não há Segunda via para imprimir"},
      {91, "Tipo de modalidade de pagamento não existe/ Tipo de parâmetro do comando não existe."},
      {92, "Valor do cheque não pode ser nulo ou valor não cabe no extenso."},
      {93, "Layout do cheque é inválido ou mecanismo de impressão do cheque não está disponível."},
      {94, "Não pode sair do horário de verão : existe uma redução com menos de uma hora de diferença."},
      {95, "Segunda via do comprovante não fiscal vinculado já foi impressa."},
      {96, "Erro na gravação de modelo com cheque"},
      {97, "Desconto em ISS desabilitado / Desconto maior que o valor tributado."},
      {98, "Impressora não está respondendo."},
  };
  return tabela;
}

}  // namespace

// A reply counts as complete only when it has at least three characters and ends in '}'. A lone
// "}" or "x}" is still taken as partial.
bool RespostaCompleta(const std::string& resposta) { return resposta.size() > 2 && resposta.back() == '}'; }

std::string MensagemErro(int numero) {
  const auto& t = TabelaErros();
  const auto it = t.find(numero);
  // An unknown number yields an empty string rather than an exception, and DecodificaResposta
  // relies on that to fall back to the printer's own text.
  return it == t.end() ? std::string() : it->second;
}

int NumeroErro(const std::string& resposta) {
  const int64_t n = static_cast<int64_t>(resposta.size());
  // A reply shorter than four characters cannot hold the three-character field, so it is treated
  // as having no number.
  if (n < 4) return -1;
  // The printer right-aligns the number in its three-character field.
  std::string campo = Trecho(resposta, n - 3, n - 1);
  size_t i = 0;
  while (i < campo.size() && campo[i] == ' ') ++i;
  campo = campo.substr(i);
  // -1 marks "no number", which cannot collide with a table key because all keys are positive.
  if (!SoDigitos(campo)) return -1;
  return static_cast<int>(StrToInt(campo));
}

bool ComandoDeLeitura(const std::string& cmd) {
  // Only the first two characters of the command are compared. A command shorter than that gives a
  // shorter string that matches none of the codes.
  const std::string c = Copy(cmd, 1, 2);
  return c == "56" || c == "27" || c == "28" || c == "29";
}

Decodificada DecodificaResposta(const std::string& resposta, const std::string& contadorAnterior, bool consulta,
                                bool leitura) {
  Decodificada d;
  const std::string& r = resposta;
  bool verifique = false;
  // This test must come before the ".-P" branch. A seven-character ".-P00x" reply would otherwise
  // be handled as a link status by its sixth character.
  if (r.size() == 7 && Copy(r, 1, 5) == ".-P00") {
    // Statuses other than 2, 3, 4 or 6 leave Erro empty, but verifique is still set, so the
    // appended verify text alone becomes the error.
    switch (CharEm(r, 6)) {
      case '2': d.Erro = "Comando não foi enviado a Impressora."; break;
      case '3': d.Erro = "Impressora fora de linha ou sem papel."; break;
      case '4':
      case '6': d.Erro = "Não foi recebida a resposta da Impressora."; break;
      default: break;
    }
    verifique = true;
  } else if (Copy(r, 1, 3) == ".-P") {
    // The sixth character holds the link status: '0' is a plain acknowledgement and leaves no
    // error.
    const char s6 = CharEm(r, 6);
    if (s6 == '1') {
      d.Erro = "Impressora fora de linha\r\n";
      verifique = true;
    } else if (s6 == '5') {
      // The sweda helper compares this reply's counter with contadorAnterior to decide whether the
      // command ran even though the paper ran out.
      if (sweda::ExecutouComFimDePapel(r, contadorAnterior, consulta)) {
        d.PoucoPapel = true;
        // The command ran and the printer's counter moved on: the next
        // paper-end status is weighed against the new one, so a command that
        // did not run is never taken as done.
        if (!consulta) d.Contador = Copy(r, 9, 4);
      } else {
        d.Erro = "Impressora Sem Papel";
      }
    } else if (s6 != '0' && !consulta) {
      // A link status the printer does not document for a command: nothing
      // says the command ran, so it is not taken as done.
      d.Erro = "Estado desconhecido da impressora: " + TextoCampo(Copy(r, 1, static_cast<int64_t>(r.size()) - 1)) +
               "\r\n";
      verifique = true;
    }
  } else if (Copy(r, 1, 2) == ".-") {
    const int numero = NumeroErro(r);
    // A negative number skips the table lookup, so the fallbacks below take over.
    d.Erro = numero >= 0 ? MensagemErro(numero) : std::string();
    // A number the table lacks, or a field that is no number: the printer's
    // own text is the message.
    if (d.Erro.empty()) d.Erro = Trecho(r, 7, static_cast<int64_t>(r.size()) - 1);
    // A refusal with no text of its own still is a refusal.
    if (d.Erro.empty()) d.Erro = Copy(r, 1, 6);
  } else if (Copy(r, 1, 2) == ".+") {
    // Read commands leave Contador empty, so a reading does not replace the counter later replies
    // are compared against.
    if (!leitura) d.Contador = sweda::ContadorResposta(r);
  } else {
    // Neither a success nor a refusal: nothing says the command ran.
    d.Erro = "Resposta desconhecida da impressora: " + TextoCampo(r);
  }
  // The verify text goes on last, after any branch has set Erro.
  if (verifique) d.Erro += sweda::TextoVerifique();
  return d;
}

TVornECFEstado EstadoDoStatus(const std::string& status28, bool emPagamento, bool& decidido) {
  // decidido starts as true and turns false only when no rule applies. The caller can then tell an
  // unknown state from a decided one.
  decidido = true;
  const char z = CharEm(status28, 18);
  const char x = CharEm(status28, 124);
  // The order sets the priority. With 'F' at position 18 and 'N' at 124, the result is estRequerZ,
  // because a pending reduction outranks a pending reading and a block.
  if (z == 'F') return estRequerZ;
  if (x == 'N') return estRequerX;
  if (z == 'S') return estBloqueada;
  // emPagamento is used only when the status marks none of the three conditions.
  if (emPagamento) return estPagamento;
  decidido = false;
  return estDesconhecido;
}

const std::vector<std::string>& ModelosChequePadrao() {
  // Each row begins with a three-character bank code, which LayoutCheque compares against.
  static const std::vector<std::string> linhas = {
      "00108080607071005",
      "00308080707061005",
      "00408080707071005",
      "00808080607061005",
      "02108080706071005",
      "02208080607071005",
      "02408080607071005",
      "02708080707061005",
      "02908120607081005",
      "03108080706071005",
      "03208070607081005",
      "03308080608071005",
      "03408070607071005",
      "03608070707061005",
      "03708080706071005",
      "03808110707061005",
      "04108070708071005",
      "04808080606061005",
      "07008080707071005",
      "10408080708091005",
      "15110070607071005",
      "15308080608061005",
      "18408080707071005",
      "20108090706061005",
      "21408080808081005",
      "23008080805091005",
      "23108080706081005",
      "23308080707061005",
      "23709090706071005",
      "24408080607071005",
      "25808100607061005",
      "26708080808061005",
      "29108060706071005",
      "29408080607071005",
      "30808080607071005",
      "32008080707081005",
      "34108100808081005",
      "34708090607081005",
      "35108080606081005",
      "35308080606061005",
      "35608110506061005",
      "35609100605071005",
      "36608090607061005",
      "36908090607061005",
      "37008070707061005",
      "37208080706081005",
      "37608100808081005",
      "38908100807081005",
      "39208070807071005",
      "39408060707091005",
      "39908080707071005",
      "40909090706061005",
      "42008070706071005",
      "42208080707071005",
      "42408100706071005",
      "47208060707081005",
      "47908100607061005",
      "48708080607071005",
      "48908070707071005",
      "49908070707071005",
      "61108080707061005",
      "74514070706071005",
      "90005050505050505",
  };
  return linhas;
}

std::string LayoutCheque(const std::vector<std::string>& linhas, const std::string& codigoBanco) {
  // The search is linear and returns the first row whose first three characters equal codigoBanco.
  // When two rows share a code, as two rows here begin alike, the earlier one is returned. A code
  // of any length other than three never matches.
  for (const std::string& l : linhas)
    if (Copy(l, 1, 3) == codigoBanco) return ApenasDigitos(CopyDe(l, 4));
  // An empty string tells the caller that no layout exists for that bank.
  return std::string();
}

}  // namespace vorn::quattro
