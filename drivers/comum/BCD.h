#pragma once
// Packed BCD as printers send it (two decimal digits a byte), read so that a
// damaged byte can never pass for another number. Used by every family whose
// printer answers counters, totals or dates in packed BCD (Bematech,
// Daruma, Schalter, Mecaf, Urano, and any that follows).
#include <cstdint>
#include <string>

namespace vorn {

// Decimal digits, two for every byte. A half-byte above 9 becomes '?' in its
// own place: the field it lies in is then refused, and no field after it moves.
std::string DigitosBCD(const std::string& dados);

// The integer of a text of decimal digits read from a reply (the output of
// DigitosBCD, or digits the printer sent as text). Anything else ('?', a
// blank, a sign, more than 18 digits) raises EVornECFSemResposta
// "Resposta inválida da Impressora <modelo>: <campo> não é um número (...)".
int64_t InteiroDigitos(const std::string& digitos, const std::string& campo, const std::string& modelo);

// The refusal itself, for a field a driver checks on its own (a width, a
// range): the same exception and message as above.
[[noreturn]] void RecusaDigitos(const std::string& digitos, const std::string& campo, const std::string& modelo);

// Packed BCD straight to an integer, checked as above.
int64_t InteiroBCD(const std::string& dados, const std::string& campo, const std::string& modelo);

// Packed BCD to its digits, refusing a damaged half-byte as above (for
// numbers kept as text: a receipt number, a version).
std::string DigitosBCDChecados(const std::string& dados, const std::string& campo, const std::string& modelo);

}  // namespace vorn
