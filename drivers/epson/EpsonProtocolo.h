#pragma once
// The Epson fiscal printers' framed protocol, as pure pieces that need no
// line: the command object that frames a request, the reply object that
// checks and takes a reply apart, the escaping of field bytes, the search for
// a whole frame in the bytes received so far, and the return-code texts.
//
// A frame is STX, a sequence byte, the command code, FS, the extension, then
// FS and each field, ETX and four upper-case hexadecimal digits of the low
// 16 bits of the byte sum from STX to ETX. Inside the code, the extension and
// the fields every byte 02h, 03h and 1Ah..1Fh goes behind an ESC, so that no
// data byte can end a field or the frame.
#include <cstdint>
#include <string>
#include <vector>

namespace vorn {

namespace epson {

// ESC before every byte 02h, 03h, 1Ah..1Fh.
std::string EscapaEpson(const std::string& dados);
// Drops each ESC and keeps the byte after it as it is.
std::string RemoveEscapes(const std::string& dados);
// Low 16 bits of the byte sum, as four upper-case hexadecimal digits.
std::string CalculaChecksum(const std::string& dados);

// The seven bytes the printer sends while it is still working on a command.
const std::string& QuadroOcupado();

// Takes the first whole frame out of `buffer`: bytes before an STX are line
// noise and dropped, an STX inside a frame starts the frame afresh, and the
// frame ends at the first ETX that no ESC covers, four check digits later.
// True with the frame in `quadro` (and removed from `buffer`); false when no
// whole frame is there yet (the bytes of a frame begun stay in `buffer`).
bool ExtraiQuadro(std::string& buffer, std::string& quadro);

// The message of a return code (four hexadecimal digits), empty for 0000.
// A code the printer's table does not list is an error all the same.
std::string MensagemRetorno(const std::string& codRetorno);
// Number of codes in the table (FFFF included), and the n-th, for tests.
int TotalCodigosRetorno();
uint16_t CodigoRetornoN(int n);

}  // namespace epson

// One request: the driver fills it, it builds the frame.
class TVornECFEpsonComando {
public:
  TVornECFEpsonComando() = default;

  uint8_t Sequencia() const { return sequencia_; }
  const std::string& CodigoComando() const { return codigo_; }
  const std::string& Extensao() const { return extensao_; }
  const std::vector<std::string>& Params() const { return params_; }
  int TimeOutComando() const { return timeOut_; }
  void SetTimeOutComando(int segundos) { timeOut_ = segundos; }

  // A new command: advances the sequence (81h..FFh, then 81h again; also
  // when the code is refused), clears the fields, the extension (two zero
  // bytes) and the time-out. Four hexadecimal digits give two code bytes
  // (escaped); two characters are the code bytes as they are. Anything else
  // raises the plain exception.
  void SetComando(const std::string& codigo);
  // The extension, by the same rule (the sequence does not move).
  void SetExtensao(const std::string& extensao);
  // Appends a field (escaped); an empty field is a field too.
  void AddParam(const std::string& campo);
  // The frame of the current command.
  std::string MontaPacote() const;

private:
  static std::string CodigoDeTexto(const std::string& texto, const char* mensagem);
  uint8_t sequencia_ = 0x81;
  std::string codigo_ = std::string(2, '\0');
  std::string extensao_ = std::string(2, '\0');
  std::vector<std::string> params_;
  int timeOut_ = 0;
};

// One reply: checked and taken apart by SetResposta.
class TVornECFEpsonResposta {
public:
  // Clears every field; an empty text only clears. Otherwise checks the
  // frame (STX, ETX, check digits, at least four fields, readable status
  // words) and raises the plain exception on a malformed one.
  void SetResposta(const std::string& dados);
  // The message of the return code; empty means no error.
  std::string DescricaoErro() const;

  const std::string& RespostaBruta() const { return bruta_; }
  uint8_t Sequencia() const { return sequencia_; }
  int64_t StatusImpressora() const { return statusImpressora_; }
  int64_t StatusFiscal() const { return statusFiscal_; }
  const std::string& CodRetorno() const { return codRetorno_; }
  const std::string& ChecksumResposta() const { return checksum_; }
  // The data fields after the return code, unescaped, from 0.
  const std::vector<std::string>& Params() const { return params_; }
  // Data field n, empty when the reply has fewer.
  std::string Campo(int n) const;

private:
  void Limpa();
  std::string bruta_;
  uint8_t sequencia_ = 0;
  int64_t statusImpressora_ = 0;
  int64_t statusFiscal_ = 0;
  std::string codRetorno_;
  std::string checksum_;
  std::vector<std::string> params_;
};

}  // namespace vorn
