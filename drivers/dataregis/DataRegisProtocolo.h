#pragma once
// The DataRegis serial protocol as pure functions: the 0xFE frame with its
// sequence byte and check byte, the answers the printer gives (EOT CR, ACK CR,
// BS CR and data blocks ended CR or SUB CR), the data taken out of the blocks,
// the status letters and their texts, the state letters of the poll "R", and
// the cheque layouts built into the printer's tables. Nothing here touches a
// line.
#include <cstdint>
#include <string>
#include <vector>

#include "core/VornECFRegistros.h"

namespace vorn::dataregis {

constexpr char MarcaQuadro = static_cast<char>(0xFE);

// The sequence of the next frame: 1..250, then 1 again.
int ProximaSequencia(int atual);

// Sum of the bytes modulo 256.
uint8_t SomaCheck(const std::string& dados);

// 0xFE, sequence, letter, number of parameter bytes, parameters, check byte
// (the sum of letter, count and parameters). Empty command: empty frame.
// A command longer than 256 bytes cannot be counted in one byte: refused.
std::string MontaQuadro(int sequencia, const std::string& cmd);

// The data of every block of a reply, concatenated (header, check byte, SUB
// and CR left out).
std::string ExtraiResposta(const std::string& resposta);

// What the host does with the bytes gathered so far.
enum class Leitura {
  Incompleta,         // wait for more
  IncompletaEOT,      // send EOT (the block was taken) and wait for more
  CompletaEOT,        // send EOT; the reply is whole
  Completa,           // the reply is whole
  PedeStatus,         // ACK CR alone: poll with "R" and wait
};
Leitura AvaliaLeitura(const std::string& retorno);

// The decoded reply of one command: its data and its status letter ('K' when
// there is no error; '1' an answer to another command or an answer that no
// rule knows; '2' a status that cannot be read).
struct Resposta {
  std::string Dados;
  char Status = 'K';
};
Resposta DecodificaResposta(const std::string& bruta, char letraComando);

// The text of a status letter (empty for 'K').
std::string DescricaoErro(char status);

// The printer's state from the first letter of the poll answer.
TVornECFEstado EstadoDaLetra(char letra);

// The cheque layouts the driver knows without a layout file: 47-character
// rows, bank code (3), bank name (24), the printer's layout (20).
const std::vector<std::string>& ModelosChequePadrao();

}  // namespace vorn::dataregis
