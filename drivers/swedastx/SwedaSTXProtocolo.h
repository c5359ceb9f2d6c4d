#pragma once
// The SwedaSTX block protocol as pure functions: the command frame with its
// sequence byte and byte-sum check, the reply blocks ("+" done, "-" refused,
// ">" data, "!" unsolicited status), the run-length packing of reply text,
// the return-code texts and the status poll "34". Nothing here touches a line.
#include <cstdint>
#include <string>

#include "core/VornECFRegistros.h"

namespace vorn::swedastx {

// The sequence byte of the next frame: one more, wrapping from 254 to 43.
uint8_t ProximaSequencia(uint8_t atual);

// Sum of the bytes modulo 256.
uint8_t CalculaChecksum(const std::string& dados);

// STX, sequence, command text, ETX, checksum of everything before it. An empty
// command gives an empty frame.
std::string MontaQuadro(uint8_t sequencia, const std::string& cmd);

// The reply without its "!" blocks; bytes before the first STX are dropped.
// Texts of 4 bytes or fewer come back unchanged.
std::string RemoveBlocosStatus(const std::string& texto);

// The data of every ">" block (from its 7th byte to the byte before ETX).
std::string ExtraiDadosBlocos(const std::string& texto);

// ESC + count stands for (count - 31) more copies of the byte before the ESC
// (8-bit difference). An ESC right after an ETX is a checksum byte and stays;
// so does an ESC with no byte before it or no count byte after it.
std::string ExpandeRepeticoes(const std::string& texto);

// The return code of a final block (characters 6 to 9), -1 when they are not
// four digits.
int CodigoRetorno(const std::string& bloco);

// The message of a return code; empty for 0 (no error).
std::string DescricaoErro(int codigo);

// Valor with exactly `decimais` decimals, comma as separator (12.5, 2 ->
// "12,50"). The caller has checked that the value is a finite number that fits.
std::string FormataValor(int decimais, double valor);

// The status poll's reply: valid when characters 3-4 are "34" and it has at
// least 18 characters; then the group (10), the state within it (11) and the
// status bytes (12-16).
struct StatusSTX {
  bool Valido = false;
  char Grupo = 0;
  char Estado = 0;
  std::string Bytes;  // characters 12 to 16
  // Bit n of status byte k (k from 1 = character 12).
  bool Bit(int k, int n) const;
};
StatusSTX LeStatus(const std::string& resposta);

// The printer's state from a status reply.
TVornECFEstado EstadoDoStatus(const StatusSTX& status);

// A state letter in which the printer is no longer printing (the end of the
// printing wait): A, C, D, G or I.
bool EstadoSemImpressao(char estado);

}  // namespace vorn::swedastx
