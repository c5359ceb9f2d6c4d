#pragma once
// The Daruma serial protocol as pure functions: frame building, the completion
// test and extraction of a reply, the error codes a reply carries and their
// texts, the status digits, the models and the reading mask. Nothing here
// touches a line, so every rule is tested byte by byte.
//
// Three command sets share the line: the electronic-journal set (FS, class
// letter, command byte, fields split by 0xFF, an XOR check byte), and the
// FS345 and FS2000 sets (ESC, command byte, fixed fields, CR). Every reply is
// ':' ... CR; a long report ends with 0xFF CR.
#include <string>

#include "core/VornECFRegistros.h"
#include "platform/Texto.h"

namespace vorn::daruma {

// The byte that separates the fields of a command.
constexpr char SEP = static_cast<char>(0xFF);

enum class Conjunto { MFD, FS345, FS2000 };

// The frame of a command: FS commands (and GS 0x06) get the XOR of their bytes,
// followed by a NUL when that byte is ESC, FS or GS (the printer would take it
// for the start of a new command); every other command gets CR. An empty
// command gives an empty frame.
std::string MontaPacote(const std::string& cmd);

// The XOR of every byte.
char CheckXOR(const std::string& dados);

// The reply inside what was read: from the first ':' to the end, when that ':'
// lies before the last CR; otherwise empty (not complete yet).
std::string ExtraiResposta(const std::string& bruto);

// Whether what was read is a whole reply. A long report is whole only when
// 0xFF CR arrived within its last 5 bytes.
bool RespostaCompleta(const std::string& lido, bool respostaLonga);

// The error and extended code of a reply, by the rules of the command set:
// ":E" + 2 digits on every set; on FS2000 a number in [3..4] other than "00"
// (code 8 there is no error); after an FS command, [2..3] and [4..6].
struct Codigos {
  int Erro = 0;
  int Estendido = 0;
};
Codigos CodigosDaResposta(const std::string& resposta, const std::string& cmd, Conjunto conjunto);

// The text of an error code ("Erro retornado pelo ECF: nn" for a code not in
// the printer's table).
std::string MensagemErro(int codigo);

// The code that only warns of paper running out.
constexpr int CodigoPoucoPapel = 21;
// The codes on which the printer asks for the command again.
inline bool CodigoReenvia(int codigo) { return codigo == 35 || codigo == 99; }

// Bit `bit` of the character at 1-based position `pos` read as one hex digit.
// A character that is not a hex digit (or is absent) raises EConvertError.
bool BitHexa(const std::string& texto, int pos, int bit);

// The digits of a text as a number; 0 when it is empty or holds anything else.
int64_t Numero(const std::string& texto);
// A money field of the printer (whole cents) in currency units, 0 when it is
// not a number.
double Centavos(const std::string& texto);

// ---- models ----
constexpr int ModeloNaoIdentificado = 12;
// The name of a model index ("" for 12 or out of range).
std::string NomeModelo(int indice);
// The index of an electronic-journal identification code; 12 when unknown.
int IndiceCodigoMFD(const std::string& codigo);

// ---- report texts ----
// The printer's formatting sequences, removed from report texts read back.
const TLinhas& CodigosFormatacao();

// The document mask of an electronic-journal reading: 31 characters.
std::string MascaraLeituraMFD(TVornECFTiposDocumento documentos);

}  // namespace vorn::daruma

namespace vorn::daruma {

// A free text for a command: control bytes and the field separator become
// blanks, so the text can neither end the frame nor close its field early.
std::string TextoLivre(const std::string& texto);
// A text that keeps its line breaks: each LF becomes CR LF (as the printer
// takes a new line); every other control byte and the separator become blanks.
std::string TextoComLinhas(const std::string& texto);

}  // namespace vorn::daruma
