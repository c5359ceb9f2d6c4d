#pragma once
// The NCR protocol as pure pieces, testable without a line: the command object
// that frames a request (SOH, sequence, command, parameter-block length, the
// parameters each ended by "\", a byte-sum check), the reply object that
// checks a data frame (SOH) or an error frame (CAN) and cuts the data into the
// fixed-width fields of its command, the completion test of a reply being
// read, and the printer's error texts.
#include <cstdint>
#include <string>
#include <vector>

namespace vorn {

// Field widths with which a reply's data are cut into fields.
using TVornPosParam = std::vector<uint8_t>;

// The field widths of the data of a command's reply; empty for a command the
// printer answers without fields.
const TVornPosParam& TamanhosCamposNCR(int comando);

// The printer's text for an error group and code; empty for a pair it does not
// name. In groups 1 to 6 the code plays no part.
std::string TextoErroNCR(uint8_t grupo, uint8_t codigo);
// Every pair the error table names (groups 1 to 6 once, with code 0), in table
// order: what the tests walk.
struct ErroNCR {
  uint8_t Grupo;
  int Codigo;  // -1: any code of the group
  const char* Texto;
};
const std::vector<ErroNCR>& TabelaErrosNCR();

// "Erro: ggg/ccc - text", group and code in three digits.
std::string MensagemErroNCR(uint8_t grupo, uint8_t codigo);

// The command being prepared.
class TVornECFNCRComando {
public:
  // The parameter block's length travels in one byte.
  static constexpr size_t MaxBloco = 255;

  // Advances the sequence (1..255, then 1 again), empties the parameters and
  // the time-out, and takes the command number.
  void SetComando(const std::string& codigo);
  void AddParam(const std::string& valor) { params_.push_back(valor); }
  // SOH, sequence, command, block length, block, check byte. Raises
  // EVornECFCMDInvalido for a command number that is not a number from 0 to
  // 255 or a parameter block longer than its length byte holds: such a frame
  // would reach the printer as another command or with its fields shifted.
  std::string MontaPacote() const;

  const std::string& CodigoComando() const { return codigo_; }
  const std::vector<std::string>& Params() const { return params_; }
  uint8_t Sequencia() const { return sequencia_; }
  void SetSequencia(uint8_t s) { sequencia_ = s; }
  int TimeOutComando() const { return timeOut_; }
  void SetTimeOutComando(int s) { timeOut_ = s; }
  // True from SetComando until the exchange takes the command: an exchange
  // never sends the same command object twice on its own.
  bool Pronto() const { return pronto_; }
  void SetPronto(bool v) { pronto_ = v; }

private:
  std::string codigo_;
  std::vector<std::string> params_;
  uint8_t sequencia_ = 1;
  int timeOut_ = 0;
  bool pronto_ = false;
};

// The reply last received.
class TVornECFNCRResposta {
public:
  // Clears every field; an empty frame stops there. Otherwise checks and cuts
  // the frame (plain Exception for a frame that starts with neither SOH nor
  // CAN, or a data frame whose check byte does not match).
  void SetResposta(const std::string& frame);
  // The printer's text of CodRetorno; empty for a pair the table does not hold.
  std::string DescricaoErro() const;

  const std::string& RespostaBruta() const { return bruta_; }
  uint8_t Sequencia() const { return sequencia_; }
  uint8_t ComandoResposta() const { return comando_; }
  uint8_t GrupoErro() const { return grupo_; }
  uint8_t CodigoErro() const { return codigoErro_; }
  bool Erro() const { return erro_; }
  uint8_t ChecksumResposta() const { return checksum_; }
  const TVornPosParam& TamanhosCampos() const { return tamanhos_; }
  const std::vector<std::string>& Params() const { return params_; }
  // Field k (from 0), empty when the reply has no such field.
  std::string Param(size_t k) const { return k < params_.size() ? params_[k] : std::string(); }
  // The whole data block of a data frame.
  const std::string& Dados() const { return dados_; }

private:
  std::string bruta_;
  uint8_t sequencia_ = 0;
  uint8_t comando_ = 0;
  uint8_t grupo_ = 0;
  uint8_t codigoErro_ = 0;
  bool erro_ = false;
  uint8_t checksum_ = 0;
  TVornPosParam tamanhos_;
  std::vector<std::string> params_;
  std::string dados_;
};

// Whether a reply being read is whole: a busy byte (DC1) is; otherwise nothing
// of 4 bytes or fewer is; a frame that is not a data frame is at its fifth
// byte; a data frame holds its data length (bytes 4 and 5) plus 6 bytes.
bool RespostaNCRCompleta(const std::string& retorno);

// Sum of the bytes, low 8 bits.
uint8_t ChecksumNCR(const std::string& dados);

}  // namespace vorn
