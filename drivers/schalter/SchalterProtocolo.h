#pragma once
// The Schalter serial protocol as pure functions: the command frame with its
// negated-sum check byte, the text-line frame, the status-code texts, the
// re-check of a data reply, and the readers of the fields the printer
// answers in its replies.
#include <cstdint>
#include <string>

#include "core/VornECFClass.h"

namespace vorn::schalter {

// Lengths of the replies the driver reads, the frame bytes included.
constexpr int TamStatus = 8;        // 0xDF
constexpr int TamE0 = 73;           // 0xE0: counters, clock, subtotal, grand total
constexpr int TamE4 = 53;           // 0xE4: version and serial number
constexpr int TamE5 = 268;          // 0xE5: shop data
constexpr int TamRegistros = 748;   // 0x12: the day's registers
constexpr int TamAliquota = 42;     // 0xE1
constexpr int TamFormaPagto = 48;   // 0xE2
constexpr int TamCNF = 124;         // 0xE3
constexpr int TamVinculado = 67;    // 0xE7
constexpr int TamUltimoItem = 9;    // 0xE8: ESC "f" 0xE8, two bytes, the item number in 3, check byte
constexpr int TamAteEOT = -1;       // a text ended by EOT

// ESC "f" + cmd + check byte; a text line ("n"...) is ESC + cmd + CR; an
// empty command gives an empty frame.
std::string MontaPacote(const std::string& cmd);
// ESC "f" + cmd + check byte, whatever the command begins with.
std::string MontaPacoteComCheck(const std::string& cmd);
// The check byte that makes ESC "f" + cmd sum to a multiple of 256.
uint8_t CheckByte(const std::string& cmd);

// The text of a non-zero status code ("" for 0).
std::string DescricaoErro(int codigo, const std::string& modelo);
// Whether a status code is one of the printer's own errors (a byte outside
// its table is a status the line spoiled).
bool CodigoDeErroConhecido(int codigo);
// Whether a status code says the frame arrived spoiled (its check byte did
// not match): the printer refused what the line delivered, not the command.
constexpr bool QuadroChegouEstragado(int codigo) { return codigo == 79; }

// Whether a data reply (ESC "f" cmd ... K) balances: its bytes from the third
// to the last but one framed again give the reply itself.
bool RetornoConfere(const std::string& resposta);

// A money or rate text of the printer: "." is the thousands separator and
// "," the decimal one, whatever the process locale says. Unreadable: 0.
double ValorTexto(const std::string& texto);

// The state the letter at reply position 6 of the status read stands for.
TVornECFEstado EstadoDaLetra(char letra);

// The sensor bits of reply position 7, counted from 0 at the least
// significant bit.
constexpr int BitPoucoPapel = 1;
constexpr int BitGaveta = 3;

// A number with the printer's separators ("," decimal, "." thousands) by a
// Delphi pattern, whatever the process locale says.
std::string FormataNumero(const std::string& padrao, double valor);

}  // namespace vorn::schalter
