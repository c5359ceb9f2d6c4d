/*
 * Frames NCR requests and checks and cuts the printer's replies, without touching a line.
 * SetComando gives each command a new sequence number, and MontaPacote wraps the parameters in
 * SOH, sequence, command, length and a byte-sum check. The check covers every byte after SOH.
 * SetResposta reads either a CAN error frame (group and code) or an SOH data frame. A data frame's
 * check byte is verified, and its data are cut into fields by the widths TamanhosCamposNCR lists
 * for the echoed command. RespostaNCRCompleta tells a reader when enough bytes have arrived to
 * hand to SetResposta.
 */
#include "drivers/ncr/NCRProtocolo.h"

#include <map>

#include "core/VornECFRegistros.h"
#include "core/VornUtil.h"
#include "drivers/comum/Controle.h"
#include "platform/Texto.h"

namespace vorn {

namespace {

// Positions count from 1. Position 0 or one past the end gives 0, so a short frame reads as zeros
// instead of throwing.
uint8_t ByteEm(const std::string& s, size_t posicao1) {
  return posicao1 >= 1 && posicao1 <= s.size() ? static_cast<uint8_t>(s[posicao1 - 1]) : 0;
}

// Data length of a data frame: byte 4 low, byte 5 high.
size_t TamanhoDados(const std::string& frame) { return ByteEm(frame, 4) + 256u * ByteEm(frame, 5); }

}  // namespace

// ---------------------------------------------------------------------------
// Field widths

const TVornPosParam& TamanhosCamposNCR(int comando) {
  // Widths of the reply's fields in order. For example, command 12 is cut 6, 6, 1, which the
  // driver reads as date, time and summer-time flag.
  static const std::map<int, TVornPosParam> tabela = {
      {1, {20, 1, 20, 7, 20, 19, 6, 6, 1}},
      {3, {3, 20, 20, 20, 18, 6, 6, 1}},
      {7, {3}},
      {12, {6, 6, 1}},
      {15, {4}},
      {60, {1, 6, 6, 6, 1, 4, 6, 3, 18, 6}},
      {63, {1}},
      {64, {2, 2, 4, 1, 1}},
      {65, {1, 6}},
      {66, {1, 1, 1}},
      {67, {1}},
      {68, {1}},
      {69, {18}},
      {70, {18}},
      {71, {18}},
      {72, {18, 18}},
      {74, {18, 4, 4, 4, 4}},
      {76, {6, 18}},
      {160, {2}},
      {161, {4, 6, 6, 1}},
      {162, {15, 6, 6, 1}},
      {163, {2}},
      {165, {2}},
      {166, {1, 15, 6, 6, 1}},
      {167, {2}},
      {169, {2}},
      {187, {3, 1, 1, 1, 1, 1, 1, 1, 1, 3, 1, 2, 4}},
      {189, {2, 2, 2, 6, 6, 1}},
      {220, {6}},
      {221, {6}},
      {224, {4, 4, 4}},
      {225, {2, 2, 1, 2, 18}},
      {226, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
  };
  // An unlisted command gets a static empty list, so the returned reference stays valid and its
  // reply has no fields.
  static const TVornPosParam nenhum;
  const auto it = tabela.find(comando);
  return it != tabela.end() ? it->second : nenhum;
}

// Group 1 and code 15 give "Erro: 001/015 - " followed by the table's text, which may be empty.
std::string MensagemErroNCR(uint8_t grupo, uint8_t codigo) {
  return "Erro: " + InteiroComZeros(grupo, 3) + "/" + InteiroComZeros(codigo, 3) + " - " +
         TextoErroNCR(grupo, codigo);
}

// The sum wraps at 8 bits: bytes 0x80 and 0x90 give 0x10.
uint8_t ChecksumNCR(const std::string& dados) {
  unsigned soma = 0;
  for (unsigned char c : dados) soma += c;
  return static_cast<uint8_t>(soma & 0xFF);
}

// ---------------------------------------------------------------------------
// Command object

void TVornECFNCRComando::SetComando(const std::string& codigo) {
  // The sequence runs 1 to 255 and then back to 1, never 0. Each new command, even a resend, takes
  // the next number.
  sequencia_ = sequencia_ >= 255 ? 1 : static_cast<uint8_t>(sequencia_ + 1);
  params_.clear();
  timeOut_ = 0;
  codigo_ = codigo;
  pronto_ = true;
}

// The command number must parse as 0 to 255 because it travels as one byte. Every parameter, the
// last included, ends with a backslash: "A" and "B" make the 4-byte block "A\B\". The check byte
// covers sequence, command, length and block, but not SOH.
std::string TVornECFNCRComando::MontaPacote() const {
  int64_t numero = 0;
  if (!TryStrToInt(codigo_, numero) || numero < 0 || numero > 255)
    throw EVornECFCMDInvalido("Comando inválido para a Impressora NCR: \"" + codigo_ +
                              "\" (o número do comando vai de 0 a 255)");
  std::string bloco;
  for (const std::string& p : params_) {
    bloco += p;
    bloco += '\\';
  }
  if (bloco.size() > MaxBloco)
    throw EVornECFCMDInvalido("Comando " + codigo_ + " muito longo para a Impressora NCR: parâmetros com " +
                              IntToStr(static_cast<int64_t>(bloco.size())) + " bytes (máximo " +
                              IntToStr(static_cast<int64_t>(MaxBloco)) + ")");
  std::string corpo;
  corpo += static_cast<char>(sequencia_);
  corpo += static_cast<char>(numero);
  corpo += static_cast<char>(bloco.size());
  corpo += bloco;
  return std::string(1, ctl::SOH) + corpo + static_cast<char>(ChecksumNCR(corpo));
}

// ---------------------------------------------------------------------------
// Reply object

void TVornECFNCRResposta::SetResposta(const std::string& frame) {
  // Everything is cleared first, so an empty or CAN frame keeps no field of the previous reply.
  bruta_.clear();
  sequencia_ = comando_ = grupo_ = codigoErro_ = checksum_ = 0;
  erro_ = false;
  tamanhos_.clear();
  params_.clear();
  dados_.clear();
  if (frame.empty()) return;
  bruta_ = frame;

  const char primeiro = frame[0];
  if (primeiro == ctl::CAN) {
    // Bytes 2 and 3 carry nothing: only the group and the code are read.
    erro_ = true;
    grupo_ = ByteEm(frame, 4);
    codigoErro_ = ByteEm(frame, 5);
    return;
  }
  if (primeiro != ctl::SOH) throw Exception("Resposta inválida. Não inicia com SOH (01) ou CAN (24) ");

  // The frame ends at its own length: a byte after it is not its check byte.
  const size_t tamanho = TamanhoDados(frame);
  // A length of 3 needs at least 9 bytes: SOH, sequence, command, two length bytes, 3 data bytes
  // and the check byte. Any bytes past that are dropped.
  if (frame.size() < 6 || frame.size() < tamanho + 6)
    throw Exception("Resposta inválida. Tamanho da Resposta menor que o informado.");
  const std::string quadro = frame.substr(0, tamanho + 6);
  checksum_ = static_cast<uint8_t>(quadro.back());
  // Summed from byte 2 up to the byte before the check, matching what MontaPacote sums.
  const std::string meio = quadro.substr(1, quadro.size() - 2);
  if (ChecksumNCR(meio) != checksum_)
    throw Exception(meio + " | " + frame + "Resposta inválida. CheckSum da Resposta não está correto.");

  sequencia_ = ByteEm(quadro, 2);
  comando_ = ByteEm(quadro, 3);
  // Data start after the two length bytes. The whole block stays in Dados even when the widths do
  // not cover all of it.
  dados_ = quadro.substr(5, tamanho);
  tamanhos_ = TamanhosCamposNCR(comando_);
  size_t pos = 0;
  // A field starting past the data end is empty, and one running over the end is cut short.
  for (uint8_t largura : tamanhos_) {
    params_.push_back(pos < dados_.size() ? dados_.substr(pos, largura) : std::string());
    pos += largura;
  }
}

std::string TVornECFNCRResposta::DescricaoErro() const { return TextoErroNCR(grupo_, codigoErro_); }

// ---------------------------------------------------------------------------
// Completion

bool RespostaNCRCompleta(const std::string& retorno) {
  // A busy byte counts as whole, so the caller can act on it at once. A non-SOH frame of five or
  // more bytes is whole, for example a CAN frame.
  if (!retorno.empty() && retorno[0] == ctl::DC1) return true;
  if (retorno.size() <= 4) return false;
  if (retorno[0] != ctl::SOH) return true;
  return retorno.size() >= TamanhoDados(retorno) + 6;
}

}  // namespace vorn
