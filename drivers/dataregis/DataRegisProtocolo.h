#pragma once
// The DataRegis serial protocol as pure functions: the 0xFE frame with its
// sequence byte and check byte, the answers the printer gives (EOT CR, ACK CR,
// BS CR and data blocks ended CR or SUB CR, read by their structure), the
// data taken out of the blocks, the status letters and their texts, the state
// letters of the poll "R", and the cheque layouts built into the printer's
// tables. Nothing here touches a line.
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

// The data blocks of a reply, read by their structure: 0xFE, the sequence
// number, the command letter, the number of data bytes, the data, a check
// byte (the sum of letter, count and data modulo 256, as in the host's
// frames), then CR, or SUB CR on the last block of the reply. The count says
// where the check byte stands, so a check byte that happens to be CR or SUB
// (or a CR inside the data) never ends a block. Blocks are read from the
// first 0xFE; bytes between blocks are skipped.
struct Blocos {
  std::string Dados;        // the data of the sound blocks, concatenated
  bool Ultimo = false;      // a sound block ended the reply (SUB CR)
  bool Defeituoso = false;  // a whole block whose check byte or end does not hold
  bool NoFimDeBloco = false;  // the bytes end exactly where a sound block ends
};
Blocos LeBlocos(const std::string& resposta);

// The data of every sound block of a reply, concatenated (header, check
// byte, SUB and CR left out); nothing from a damaged block on.
std::string ExtraiResposta(const std::string& resposta);

// What the host does with the bytes gathered so far.
enum class Leitura {
  Incompleta,         // wait for more
  IncompletaEOT,      // send EOT (the block was taken) and wait for more
  CompletaEOT,        // send EOT; the reply is whole
  Completa,           // the reply is whole
  PedeStatus,         // ACK CR alone: poll with "R" and wait
  Invalida,           // a damaged block and the line fell quiet: the reply is
                      // over and cannot be trusted
};
// linhaQuieta: nothing has arrived for a while. A damaged block is judged
// only then: while the printer may still be sending, it is read on.
Leitura AvaliaLeitura(const std::string& retorno, bool linhaQuieta = false);

// The decoded reply of one command: its data and its status letter ('K' when
// there is no error; '1' an answer to another command, an answer that no
// rule knows or a damaged block; '2' a status that cannot be read).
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
