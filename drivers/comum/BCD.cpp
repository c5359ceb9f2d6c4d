/*
 * Turns packed BCD bytes from printer replies into digit text and integers, and refuses anything
 * that is not pure digits. DigitosBCD marks a bad half-byte with '?'. InteiroDigitos and
 * DigitosBCDChecados then reject it through RecusaDigitos.
 */
#include "drivers/comum/BCD.h"

#include <algorithm>

#include "core/VornECFClass.h"
#include "core/VornUtil.h"

namespace vorn {

namespace {

bool SoDigitos(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

void RecusaDigitos(const std::string& digitos, const std::string& campo, const std::string& modelo) {
  throw EVornECFSemResposta("Resposta inválida da Impressora " + modelo + ": " + campo + " não é um número (" +
                            EscapaHexa(digitos) + ")");
}

std::string DigitosBCD(const std::string& dados) {
  std::string r;
  r.reserve(dados.size() * 2);
  for (char c : dados) {
    const uint8_t b = static_cast<uint8_t>(c);
    // High half-byte first: byte 0x42 gives "42" and 0x4A gives "4?", so each byte always yields
    // exactly two characters.
    for (const uint8_t meio : {static_cast<uint8_t>(b >> 4), static_cast<uint8_t>(b & 0x0F)})
      r += meio <= 9 ? static_cast<char>('0' + meio) : '?';
  }
  return r;
}

int64_t InteiroDigitos(const std::string& digitos, const std::string& campo, const std::string& modelo) {
  int64_t v = 0;
  // The 18-digit cap keeps accepted text below 10^18, inside int64_t. SoDigitos also refuses an
  // empty text, so missing data never reads as zero.
  if (!SoDigitos(digitos) || digitos.size() > 18 || !TryStrToInt(digitos, v)) RecusaDigitos(digitos, campo, modelo);
  return v;
}

int64_t InteiroBCD(const std::string& dados, const std::string& campo, const std::string& modelo) {
  return InteiroDigitos(DigitosBCD(dados), campo, modelo);
}

std::string DigitosBCDChecados(const std::string& dados, const std::string& campo, const std::string& modelo) {
  const std::string d = DigitosBCD(dados);
  if (d.find('?') != std::string::npos) RecusaDigitos(d, campo, modelo);
  return d;
}

}  // namespace vorn
