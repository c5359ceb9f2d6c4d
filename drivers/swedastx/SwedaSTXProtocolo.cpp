/*
 * Builds SwedaSTX command frames and takes reply text apart, all as pure string functions with no
 * port access. A frame is STX, a sequence byte from ProximaSequencia, the command, ETX and a
 * byte-sum check from CalculaChecksum. A reply is handled in steps: RemoveBlocosStatus drops the
 * blocks whose fifth byte is '!', and ExpandeRepeticoes then unpacks ESC-count runs. CodigoRetorno
 * reads a block's four-digit code, which DescricaoErro turns into text. LeStatus parses a status
 * reply into a StatusSTX, which EstadoDoStatus maps to a printer state.
 */
#include "drivers/swedastx/SwedaSTXProtocolo.h"

#include <cmath>
#include <cstdio>

#include "core/VornUtil.h"
#include "drivers/comum/Campos.h"
#include "drivers/comum/Controle.h"
#include "platform/Texto.h"

namespace vorn::swedastx {

using ctl::ESC;
using ctl::ETX;
using ctl::STX;

// The sequence byte never holds 255 after a step. From 254 the sum is 255, which meets the >= 0xFF
// test and restarts at 43. An input of 255 gives 256 and also yields 43.
uint8_t ProximaSequencia(uint8_t atual) {
  const int proxima = atual + 1;
  return proxima >= 0xFF ? 43 : static_cast<uint8_t>(proxima);
}

// Only the low eight bits of the total are kept, so a total of 300 gives 44.
uint8_t CalculaChecksum(const std::string& dados) { return static_cast<uint8_t>(SomaBytes(dados) & 0xFF); }

std::string MontaQuadro(uint8_t sequencia, const std::string& cmd) {
  if (cmd.empty()) return std::string();
  std::string quadro;
  // Four framing bytes surround the command: STX, sequence, ETX and check.
  quadro.reserve(cmd.size() + 4);
  quadro += STX;
  quadro += static_cast<char>(sequencia);
  quadro += cmd;
  quadro += ETX;
  // The check is computed over STX, sequence, command and ETX before its own byte is appended.
  quadro += static_cast<char>(CalculaChecksum(quadro));
  return quadro;
}

std::string RemoveBlocosStatus(const std::string& texto) {
  // Short texts come back unfiltered, even if they hold bytes before an STX or a '!' block.
  if (texto.size() <= 4) return texto;
  const size_t inicio = texto.find(STX);
  if (inicio == std::string::npos) return std::string();
  std::string r;
  r.reserve(texto.size());
  size_t i = inicio;
  while (i < texto.size()) {
    if (texto[i] != STX) {
      // Bytes lying between blocks, after the first STX, are copied through.
      r += texto[i++];
      continue;
    }
    const size_t etx = texto.find(ETX, i + 1);
    // A block runs from its STX to the checksum byte after its ETX; an
    // unfinished one is kept as it is.
    const size_t fim = etx == std::string::npos ? texto.size() : std::min(etx + 2, texto.size());
    // The type byte is the fifth of a block: STX, sequence, two task characters, then the type. A
    // block too short to reach it is kept.
    const bool status = i + 4 < fim && texto[i + 4] == '!';
    if (!status) r.append(texto, i, fim - i);
    i = fim;
  }
  return r;
}

std::string ExtraiDadosBlocos(const std::string& texto) {
  std::string r;
  size_t i = texto.find(STX);
  while (i != std::string::npos && i < texto.size()) {
    const size_t etx = texto.find(ETX, i + 1);
    if (etx == std::string::npos) break;
    // Data begins six bytes past STX and ends before ETX. Only '>' blocks contribute, and a block
    // with no ETX ends the scan.
    if (i + 4 < etx && texto[i + 4] == '>' && i + 6 <= etx) r.append(texto, i + 6, etx - (i + 6));
    // The search resumes past the check byte after ETX. This keeps a check byte equal to STX from
    // being taken as the start of a block.
    i = texto.find(STX, etx + 2);
  }
  return r;
}

std::string ExpandeRepeticoes(const std::string& texto) {
  std::string r;
  r.reserve(texto.size());
  for (size_t i = 0; i < texto.size(); ++i) {
    const char c = texto[i];
    // Right after an ETX this ESC is a checksum byte; with nothing before it
    // or no count byte after it there is nothing to repeat.
    const bool expande = c == ESC && i > 0 && texto[i - 1] != ETX && i + 1 < texto.size();
    if (!expande) {
      r += c;
      continue;
    }
    const uint8_t contagem = static_cast<uint8_t>(texto[i + 1]);
    // The count byte minus 31 is taken in 8-bit arithmetic. A count of 35 adds four more copies of
    // the last output byte, while a count of 30 wraps to 255 copies. r is never empty here,
    // because every earlier iteration wrote at least one byte.
    const uint8_t copias = static_cast<uint8_t>(contagem - 31);
    r.append(copias, r.back());
    ++i;  // the count byte
  }
  return r;
}

int CodigoRetorno(const std::string& bloco) {
  // Four characters are taken from position 6. A shorter block or any non-digit yields -1, which
  // DescricaoErro reports as an unreadable reply.
  const std::string codigo = Copy(bloco, 6, 4);
  if (codigo.size() != 4) return -1;
  for (char c : codigo)
    if (c < '0' || c > '9') return -1;
  return static_cast<int>(StrToInt(codigo));
}

namespace {

struct Mensagem {
  int codigo;
  const char* texto;
};

const Mensagem Mensagens[] = {
    {2, "Documento já Cancelado"},
    {3, "Documento já foi Totalmente Pago"},
    {4, "Documento ainda não foi Totalmente Pago"},
    {5, "Documento já foi Totalizado"},
    {6, "Item Inválido"},
    {7, "Item Cancelado"},
    {8, "Total apurado igual a Zero"},
    {9, "Acréscimo já aplicado sobre este Item"},
    {10, "Não há Acréscimo sobre este Item"},
    {11, "Desconto já aplicado sobre este Item"},
    {12, "Não há Desconto sobre este Item"},
    {13, "Valor de Desconto superior ao Total do Item"},
    {14, "Acréscimo já aplicado em Subtotal"},
    {15, "Não há Acréscimo aplicado no Subtotal"},
    {16, "Desconto já aplicado em Subtotal"},
    {17, "Não há Desconto aplicado no Subtotal"},
    {18, "Valor de Desconto superior ao Total do Documento"},
    {19, "Meio de Pagamento não programado"},
    {20, "Atingido Limite de Itens por Cupom"},
    {21, "Alíquota de Imposto não programada"},
    {22, "Alteração de Estilo de Fonte não permitida nesse comando"},
    {23, "Erro na Sintaxe do Comando Enviado"},
    {25, "Informado Valor Nulo"},
    {27, "Data com formato inválido"},
    {28, "Hora com formato inválido"},
    {29, "Comando não reconhecido"},
    {30, "Tabela Cheia"},
    {31, "Faixa Informada é Inválida"},
    {32, "Tentativa de registro em um mesmo comprovante de operações não fiscais cadastradas com sinais distintos"},
    {33, "Informado Sinal Inválido"},
    {34, "Excedida capacidade de pagamento por meio de CCD"},
    {35, "Operação de TEF informada pelo comando de abertura do comprovante não encontrada"},
    {36, "Classificação do meio de pagamento inválida"},
    {37, "Título informado na abertura de Relatório Gerencial não encontrado"},
    {40, "Mensagem: Abertura do Movimento"},
    {41, "Denominação informada no Registro de Operação não fiscal não encontrada "},
    {42, "Valor total do Item excedido"},
    {43, "Valor do estorno excede a soma dos pagamentos registrados no meio indicado"},
    {44, "Valor efetivado é insuficiente para o pagamento!"},
    {50, "Campo de Descrição não informado"},
    {58, "Comando ou operação inválida!"},
    {60, "É necessária a emissão do documento de Redução Z!"},
    {124, "Tampa Aberta"},
    {125, "Sem Papel"},
    {126, "Avançando Papel"},
    {127, "Substituir Bobina"},
    {193, "Falha de comunicação na transmissão das informações"},
};

// Codes that mean a fault only a technician can clear.
const int Assistencia[][2] = {
    {24, 24},   {38, 39},   {45, 47},   {65, 66},   {69, 73},   {75, 79},   {81, 86},   {88, 91},
    {97, 97},   {100, 102}, {106, 106}, {118, 119}, {129, 129}, {137, 138}, {145, 147}, {150, 150},
    {152, 155}, {158, 158}, {173, 183}, {185, 186}, {188, 191}, {199, 199}, {210, 210}, {219, 219},
    {221, 221}, {225, 225}, {230, 230}, {235, 237}, {241, 242}, {244, 248},
};

}  // namespace

// An empty text means success, so every other code, known or not, yields a non-empty message. The
// table is searched before the technician ranges.
std::string DescricaoErro(int codigo) {
  if (codigo == 0) return std::string();
  if (codigo == -1) return "Erro na Interpretação da Resposta do ECF";
  for (const Mensagem& m : Mensagens)
    if (m.codigo == codigo) return m.texto;
  for (const auto& faixa : Assistencia)
    if (codigo >= faixa[0] && codigo <= faixa[1]) return "Chamar Assistência Técnica";
  return "Consulte o manual";
}

std::string FormataValor(int decimais, double valor) {
  // The decimals are clamped to 0 through 9.
  if (decimais < 0) decimais = 0;
  if (decimais > 9) decimais = 9;
  // The decimals the caller wrote, rounded once: the printf of a double
  // would write 2.675 as 2,67.
  int64_t escalado = 0;
  // The snprintf path runs only when EscalaDecimal reports failure. Its dot is then swapped for a
  // comma, so 12.5 with 2 decimals gives "12,50".
  if (EscalaDecimal(valor, decimais, escalado)) return TextoDecimal(escalado, decimais, ',');
  char texto[64];
  std::snprintf(texto, sizeof texto, "%.*f", decimais, valor);
  std::string r = texto;
  for (char& c : r)
    if (c == '.') c = ',';
  return Trim(r);
}

bool StatusSTX::Bit(int k, int n) const {
  // k counts from 1. A k past the stored bytes reads as an unset bit rather than failing.
  if (k < 1 || k > static_cast<int>(Bytes.size())) return false;
  return BitLigado(static_cast<uint8_t>(Bytes[static_cast<size_t>(k - 1)]), n);
}

StatusSTX LeStatus(const std::string& resposta) {
  StatusSTX s;
  // A reply that is not "34" or is shorter than 18 characters returns the default StatusSTX with
  // Valido false. EstadoDoStatus then maps it to estDesconhecido.
  if (Copy(resposta, 3, 2) != "34" || resposta.size() < 18) return s;
  s.Valido = true;
  s.Grupo = CharEm(resposta, 10);
  s.Estado = CharEm(resposta, 11);
  s.Bytes = Copy(resposta, 12, 5);
  return s;
}

TVornECFEstado EstadoDoStatus(const StatusSTX& s) {
  if (!s.Valido) return estDesconhecido;
  switch (s.Grupo) {
    case 'A':
      switch (s.Estado) {
        case 'A':
          return estLivre;
        case 'C':
          // The payment bit is tested first, so a reply with both bits set reads as estPagamento.
          if (s.Bit(2, 5)) return estPagamento;
          if (s.Bit(2, 4)) return estVenda;
          return estDesconhecido;
        case 'D':
          return estNaoFiscal;
        case 'E':
        case 'G':
        case 'I':
          return estRelatorio;
        default:
          return estDesconhecido;
      }
    case 'B':
      return estBloqueada;
    case 'C':
      return estRequerZ;
    default:
      return estDesconhecido;
  }
}

// VerificaFimImpressao applies this to character 11 of the poll reply. 'E' counts as a report
// state in EstadoDoStatus but is absent here, so the wait continues for it.
bool EstadoSemImpressao(char estado) {
  switch (estado) {
    case 'A':
    case 'C':
    case 'D':
    case 'G':
    case 'I':
      return true;
    default:
      return false;
  }
}

}  // namespace vorn::swedastx
