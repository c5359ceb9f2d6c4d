#pragma once
// The Urano serial protocol as pure functions: the frame, the commands whose
// reply carries no status character, the completion test, the status
// characters and their messages, the state characters, the register fields
// and the report blocks. Nothing here touches a line.
//
// A command is ESC "f" + a command number + fixed fields + "XXXXX"; there is
// no length and no check byte, so the printer finds the end of a command by
// its "XXXXX". The reply is one status character, then the data of a read.
#include <string>
#include <vector>

#include "core/VornECFRegistros.h"

namespace vorn::urano {

// The end of every command.
inline const std::string FimComando = "XXXXX";

// ESC "f" + cmd; an empty command gives an empty frame.
std::string MontaPacote(const std::string& cmd);

// The state query and every "27" command are answered without a status character.
bool ComandoBruto(const std::string& cmd);

// Whether a reply of a command that expects `tamanho` data bytes after its
// status character is whole (tamanho -1: the variable-length reading, judged
// by the caller on an idle line). A status character other than success or
// paper-low carries no data: such a reply is whole at once.
bool RespostaCompleta(const std::string& lido, int tamanho, bool bruto);

// The status characters.
constexpr char StatusOk = '!';
constexpr char StatusPoucoPapel = 'W';
constexpr char StatusCabecalhoImpresso = 0x49;
// The message of a status character; empty for success and paper-low.
// An empty reply is status 0.
std::string MensagemStatus(const std::string& resposta);

// Whether a status character is the printer's refusal: one of its named
// errors, which leave the command undone. Not so the empty reply, a
// character it does not name (a byte the line spoiled) or a failed write of
// its fiscal memory: the command may have been carried out.
bool StatusDeRecusa(char status);

// The state the first character of the raw "23XXXXX" reply gives.
TVornECFEstado EstadoDoCaractere(const std::string& resposta);

// A text for a field of a command, kept from holding the command's end: every
// control byte becomes a blank, and an 'X' that would make five in a row, or
// that ends the field (the terminator follows it), goes in lower case.
std::string SemFimDeComando(const std::string& texto);

// The report blocks of a text: lines wrapped at `colunas`, each filled to
// `colunas`, ten to a block, every block filled with NUL bytes to 480.
std::vector<std::string> BlocosRelatorio(const std::string& texto, int colunas);

// A tax-rate register: the rate, and whether it is a service (ISS) rate
// (marked by "S" at character 4, which is no part of the number).
struct Taxa {
  double Valor = 0;
  bool ISS = false;
};
Taxa TaxaDoRegistro(const std::string& dado);

}  // namespace vorn::urano
