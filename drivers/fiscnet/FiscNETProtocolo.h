#pragma once
// The FiscNET protocol as pure pieces, testable without a line.
//
// A request is one line of printable text between braces:
//   {seq;Comando;Nome1="texto" Nome2=12,5 Nome3=t;len}
// and the printer answers in the same shape with a return code in place of the
// command name and named values in place of the parameters:
//   {seq;0;ValorTexto="FISCNET";len}
// There is no check byte and no handshake byte: the hardware handshake paces
// the line, and a reply is complete at the closing brace that ends its
// structure (a brace or a semicolon inside a quoted text belongs to the text).
#include <cstdint>
#include <string>

#include "core/VornECFRegistros.h"
#include "platform/DataHora.h"
#include "platform/Texto.h"

namespace vorn {

// ---------------------------------------------------------------------------
// The command object: the request being prepared and its frame.
class TVornECFFiscNETComando {
public:
  // Advances the frame number (1..250, then 1 again), takes the trimmed name,
  // clears the parameters and the command's own time-out.
  void SetComando(const std::string& nome);

  // Text between double quotes. An empty value adds nothing. A backslash and a
  // double quote each go behind a backslash, every byte below 20h or from 80h
  // up as \xHH; blanks at the end are dropped.
  void AddParamString(const std::string& nome, const std::string& valor);
  // Rounded to four decimals (halves to even), shortest form, decimal comma
  // whatever the locale. NaN, infinities and numbers beyond what the printer
  // holds are refused with EVornECFCMDInvalido before anything is sent.
  void AddParamDouble(const std::string& nome, double valor);
  // The check AddParamDouble makes, for a value to be sent by a later
  // command of the same operation.
  static void ConfereDouble(const std::string& nome, double valor);
  void AddParamInteger(const std::string& nome, int64_t valor);
  // t or f.
  void AddParamBool(const std::string& nome, bool valor);
  // Between two "#": tipo H or T gives the time hh:nn:ss, anything else the
  // date dd/mm/yyyy (a date that is no date is refused).
  void AddParamDateTime(const std::string& nome, char tipo, TDateTime valor);

  // The frame of the current command.
  std::string MontaPacote() const;

  const std::string& CodigoComando() const { return codigo_; }
  const TLinhas& Params() const { return params_; }
  // Parameter lines given whole (an application's own command).
  void SetParams(const TLinhas& params) { params_ = params; }
  uint8_t Sequencia() const { return sequencia_; }
  int TimeOutComando() const { return timeOutComando_; }
  void SetTimeOutComando(int segundos) { timeOutComando_ = segundos; }

private:
  std::string codigo_;
  TLinhas params_;
  uint8_t sequencia_ = 0;
  int timeOutComando_ = 0;
};

// ---------------------------------------------------------------------------
// The reply object: the printer's answer taken apart.
class TVornECFFiscNETResposta {
public:
  // Clears every field; an empty frame stops there. Otherwise parses the
  // frame, raising a plain Exception ("Num.Identificação inválido",
  // "Cod.Retorno inválido") when it is malformed.
  void SetResposta(const std::string& quadro);

  const std::string& RespostaBruta() const { return bruta_; }
  uint8_t Sequencia() const { return sequencia_; }
  int64_t CodRetorno() const { return codRetorno_; }
  // The length field as sent (kept, never compared; 0 when empty).
  int64_t Tamanho() const { return tamanho_; }
  // One "Nome=valor" per named value, delimiters removed, escapes decoded.
  const TLinhas& Params() const { return params_; }
  // The value of the first entry whose name equals `nome` ignoring letter
  // case; empty when there is none.
  std::string Values(const std::string& nome) const;

private:
  std::string bruta_;
  uint8_t sequencia_ = 0;
  int64_t codRetorno_ = 0;
  int64_t tamanho_ = 0;
  TLinhas params_;
};

// ---------------------------------------------------------------------------
// The printer's error, as the exchange raises it. The message is the one the
// user sees; callers that must tell one error from another read the return
// code and the error name the printer gave, never the text of the message (a
// circumstance text may well hold "8000" or an error name of its own).
class EVornECFFiscNETErro : public EVornECFSemResposta {
public:
  EVornECFFiscNETErro(const std::string& mensagem, int64_t codRetorno, std::string nomeErro)
      : EVornECFSemResposta(mensagem), codRetorno_(codRetorno), nomeErro_(std::move(nomeErro)) {}
  int64_t CodRetorno() const { return codRetorno_; }
  const std::string& NomeErro() const { return nomeErro_; }
  // Whether the printer's error name holds `nome` (letter case aside).
  bool Nome(const std::string& nome) const;

private:
  int64_t codRetorno_;
  std::string nomeErro_;
};

namespace fiscnet {

// Whether `retorno` holds a whole reply: a closing brace outside any quoted
// text after at least three semicolons outside quoted texts. Bytes after
// that brace (a trailing CR LF, say) do not keep the reply open.
bool RespostaCompleta(const std::string& retorno);
// The reply frame inside `retorno`: from its opening brace to the brace that
// completes it (all of `retorno` when it holds no complete reply).
std::string QuadroResposta(const std::string& retorno);

// Escaped text for a quoted parameter, and the decoding of a quoted reply
// value (\\ one backslash, \" a double quote, \xHH the byte HH; any other
// backslash stays as it stands).
std::string EscapaTexto(const std::string& valor);
std::string DesescapaTexto(const std::string& valor);

// "Erro: <cod> - <NomeErro>\n<Circunstancia>" of a reply with an error code.
std::string TextoErro(const TVornECFFiscNETResposta& resposta);

// The printer's document codes for a set of journal document types: the
// codes of the members present, ascending, joined by ","; empty for a set
// holding tdTodosDocumentos or mapping to nothing.
std::string ListaTiposDocumento(TVornECFTiposDocumento documentos);

// The printer's format escapes that captured print text carries.
const TLinhas& EscapesFormato();
// Captured print text made readable: wrapped to the width of its first run
// of 40 or more "-" (else `colunas`), without the format escapes.
std::string LimpaTextoImpressao(const std::string& texto, int colunas);

// Money of a reply value: every "." dropped, then the decimal number (0 when
// it is not one).
double ValorMoeda(const std::string& valor);

}  // namespace fiscnet

}  // namespace vorn
