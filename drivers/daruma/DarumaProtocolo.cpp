/*
 * Turns Daruma commands into frames and reads the replies as plain text operations with no line
 * access. MontaPacote chooses between an XOR check byte and a CR ending. ExtraiResposta and
 * RespostaCompleta decide when bytes read form a reply and cut it out. CodigosDaResposta then
 * reads error codes by the rules of the Conjunto in use, and MensagemErro words them. The rest
 * reads status bits, parses digit fields, maps model codes, and cleans report and free texts.
 */
#include "drivers/daruma/DarumaProtocolo.h"

#include <algorithm>
#include <cstdint>

#include "drivers/comum/Campos.h"
#include "drivers/comum/Controle.h"

namespace vorn::daruma {

using ctl::CR;
using ctl::ESC;
using ctl::FS;
using ctl::GS;
using ctl::NUL;

char CheckXOR(const std::string& dados) {
  uint8_t x = 0;
  // For example, "AB" gives 0x41 XOR 0x42 = 0x03.
  for (unsigned char c : dados) x ^= c;
  return static_cast<char>(x);
}

std::string MontaPacote(const std::string& cmd) {
  if (cmd.empty()) return std::string();
  const bool comCheck = cmd[0] == FS || (cmd.size() >= 2 && cmd[0] == GS && cmd[1] == 0x06);
  if (!comCheck) return cmd + CR;
  const char check = CheckXOR(cmd);
  std::string pacote = cmd + check;
  // The padding NUL is added only for FS commands; a GS 0x06 frame ends with its check byte
  // whatever it is.
  if (cmd[0] == FS && (check == ESC || check == FS || check == GS)) pacote += NUL;
  return pacote;
}

std::string ExtraiResposta(const std::string& bruto) {
  const size_t p = bruto.find(':');
  const size_t cr = bruto.rfind(CR);
  // For "xx:123" followed by CR, the reply is ":123" plus the CR. A ':' found only after the last
  // CR means the reply has not arrived whole yet.
  if (p == std::string::npos || cr == std::string::npos || p > cr) return std::string();
  return bruto.substr(p);
}

bool RespostaCompleta(const std::string& lido, bool respostaLonga) {
  if (lido.empty()) return false;
  if (respostaLonga) {
    const size_t n = lido.size();
    // With 10 bytes read, the pairs starting at positions 5 to 8 are checked, so the 0xFF CR
    // ending must arrive within the last five bytes.
    const size_t inicio = n > 5 ? n - 5 : 0;
    for (size_t i = inicio; i + 1 < n; ++i)
      if (lido[i] == SEP && lido[i + 1] == CR) return true;
    return false;
  }
  return !ExtraiResposta(lido).empty();
}

int64_t Numero(const std::string& texto) {
  // A field wider than 18 digits (the FS-315's subtotal has 21) reads its
  // value when the digits beyond 18 are leading zeros.
  size_t inicio = 0;
  while (texto.size() - inicio > 18 && texto[inicio] == '0') ++inicio;
  // A 21-character field "000000000000000000123" skips three zeros, leaving 18 digits, and gives
  // 123. The same width with a nonzero first digit gives 0.
  if (texto.empty() || texto.size() - inicio > 18) return 0;
  int64_t v = 0;
  for (char c : texto.substr(inicio)) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + (c - '0');
  }
  return v;
}

double Centavos(const std::string& texto) { return RoundTo2(static_cast<double>(Numero(Trim(texto))) / 100.0); }

Codigos CodigosDaResposta(const std::string& resposta, const std::string& cmd, Conjunto conjunto) {
  Codigos c;
  // The codes are read in a fixed order, and a later rule overrides an earlier one: an FS
  // command's own positions win over ":E".
  if (Copy(resposta, 1, 2) == ":E") c.Erro = static_cast<int>(Numero(Trecho(resposta, 3, 4)));
  if (conjunto == Conjunto::FS2000 && Trecho(resposta, 3, 4) != "00") {
    const int64_t n = Numero(Trecho(resposta, 3, 4));
    // A reply whose [3..4] holds data rather than a number is no error.
    if (n != 0) c.Erro = static_cast<int>(n);
  }
  if (!cmd.empty() && cmd[0] == FS) {
    c.Erro = static_cast<int>(Numero(Trecho(resposta, 2, 3)));
    c.Estendido = static_cast<int>(Numero(Trecho(resposta, 4, 6)));
  }
  // The FS2000 reports code 8 on commands it carried out.
  if (conjunto == Conjunto::FS2000 && c.Erro == 8) c.Erro = 0;
  return c;
}

std::string MensagemErro(int codigo) {
  switch (codigo) {
    case 1: return "Comando disponível somente em modo de Intervenção Técnica";
    case 2: return "Erro gravando memória fiscal";
    case 3: return "Memória fiscal esgotada";
    case 4: return "Erro no relógio interno";
    case 5: return "Falha mecânica";
    case 6: return "Erro lendo memória fiscal";
    case 10: return "Documento sendo emitido";
    case 11: return "Documento não foi aberto";
    case 12: return "Não existe documento a cancelar";
    case 13: return "Erro nos parâmetros: Não numérico";
    case 14: return "Não há memória disponível para esta operação";
    case 15: return "Item a cancelar não encontrado";
    case 16: return "Erro de sintaxe no comando";
    case 17: return "Numeric overflow";
    case 18: return "Totalizador Tributário selecionado não possui aliquota definida";
    case 19: return "Memória fiscal vazia";
    case 21: return "Detectado proximidade do final da bobina de papel";
    case 22: return "Redução Z já foi emitida. ECF Bloqueado ate 00:00";
    case 23: return "Redução Z do dia anterior ainda pendente Efetue uma Redução Z.";
    case 24: return "Valor de desconto ou acrescimo inválido";
    case 25: return "Caracter inválido nos Parâmetros";
    case 30: return "Comprovante NÃO Fiscal inválido ou não programado";
    case 38: return "Forma de pagamento selecionada não é‚ válida";
    case 39: return "Erro na sequência de fechamento do cupom fiscal";
    case 41: return "Data inválida. Data fornecida é inferior à última gravada na Memória Fiscal";
    case 42: return "Leitura X inicial ainda não foi emitida";
    case 43: return "Não pode mais emitir CNF Vinculado solicitado";
    case 50: return "Sem Papel";
    case 61: return "Queda de energia durante a emissão do Cupom Fiscal";
    case 84: return "Impressora não está respondendo";
    default: {
      const std::string n = IntToStr(codigo);
      // Codes below 10 are padded to two digits, so 7 gives "Erro retornado pelo ECF: 07".
      return "Erro retornado pelo ECF: " + (n.size() < 2 ? "0" + n : n);
    }
  }
}

bool BitHexa(const std::string& texto, int pos, int bit) {
  const char c = CharEm(texto, pos);
  int v;
  if (c >= '0' && c <= '9')
    v = c - '0';
  else if (c >= 'A' && c <= 'F')
    v = c - 'A' + 10;
  else if (c >= 'a' && c <= 'f')
    v = c - 'a' + 10;
  else
    throw EConvertError("'" + std::string(1, c) + "' não é um dígito hexadecimal válido");
  // For example, 'A' is 10: bit 1 is set and bit 0 is clear.
  return ((v >> bit) & 1) != 0;
}

namespace {

struct Modelo {
  const char* nome;
  const char* codigo;
};

const Modelo Modelos[] = {
    {"FS-315", ""},          {"FS-345", ""},          {"FS-2000", ""},         {"FS-600", "010053"},
    {"FS-2100T", "010054"},  {"FS-600 USB", "010058"}, {"FS-700L", "010059"},  {"FS-700H", "010060"},
    {"FS-700M", "010061"},   {"FS-MACH1", "010063"},   {"FS-MACH2", "010064"}, {"FS-MACH3", "010062"},
};

}  // namespace

std::string NomeModelo(int indice) {
  // ModeloNaoIdentificado equals the number of entries in Modelos, so it also marks the end of the
  // table.
  if (indice < 0 || indice >= ModeloNaoIdentificado) return std::string();
  return Modelos[indice].nome;
}

int IndiceCodigoMFD(const std::string& codigo) {
  // The search starts at index 3 because the first three models have empty codes. An empty code
  // therefore never matches one of them and gives ModeloNaoIdentificado.
  for (int i = 3; i < ModeloNaoIdentificado; ++i)
    if (codigo == Modelos[i].codigo) return i;
  return ModeloNaoIdentificado;
}

const TLinhas& CodigosFormatacao() {
  // The list is built once, on the first call, and the same object is returned after that.
  static const TLinhas codigos = [] {
    const std::string esc(1, ESC);
    const std::string nul(1, NUL);
    TLinhas c = {nul, "\x03", "\x0E", "\x0F", "\x12", "\x14", "\x16", esc + "\x0E", esc + "\x0F", esc + "W0",
                 esc + "W1", esc + "G0", esc + "G1", esc + "E" + nul, esc + "E\x01", esc + "-" + nul,
                 esc + "-\x01", esc + "." + nul, esc + ".\x01", esc + "*" + nul, esc + "*\x01",
                 esc + "\x40\x18", esc + "\x40"};
    return c;
  }();
  return codigos;
}

std::string MascaraLeituraMFD(TVornECFTiposDocumento documentos) {
  TVornECFTiposDocumento outros = documentos;
  outros.Exclui(tdTodosDocumentos);
  std::string mascara;
  // When the set holds nothing besides tdTodosDocumentos, including an empty set, every document
  // type is asked for. Otherwise each type from tdDoc00 to tdDoc17 gives '1' or '0' in order.
  if (outros.Vazio()) {
    mascara = std::string(18, '1');
  } else {
    for (int t = tdDoc00; t <= tdDoc17; ++t)
      mascara += documentos.Contem(static_cast<TVornECFTipoDocumento>(t)) ? '1' : '0';
  }
  // Every position past the document types is filled with '1' up to 31 characters.
  mascara.resize(31, '1');
  return mascara;
}

}  // namespace vorn::daruma

namespace vorn::daruma {

std::string TextoLivre(const std::string& texto) {
  std::string r = TextoCampo(texto);
  // On top of what TextoCampo does, the 0xFF field separator also becomes a blank.
  std::replace(r.begin(), r.end(), SEP, ' ');
  return r;
}

std::string TextoComLinhas(const std::string& texto) {
  std::string r;
  r.reserve(texto.size() + 8);
  for (const char c : texto) {
    // A lone LF and a CR LF pair both come out as CR LF, because every CR is dropped first; so
    // "a\nb" and "a\r\nb" give the same text.
    if (c == '\n')
      r += "\r\n";
    else if (c == '\r')
      continue;
    else
      r += TextoLivre(std::string(1, c));
  }
  return r;
}

}  // namespace vorn::daruma
