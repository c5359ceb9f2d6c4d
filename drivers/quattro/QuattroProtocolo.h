#pragma once
// The Quattro text protocol as pure functions, testable without a line. The
// frame and the report transfer are the classic Sweda ones (ESC "." command
// "}", "++" block by block until ".]}"), shared with that driver; what is
// Quattro's own lives here: the completion test (only a final "}"), the
// decoding of refusals by the printer's three-digit error number and its
// table of messages, the link statuses it sends, the state from the status
// "28" and the bank cheque layouts.
#include <string>
#include <vector>

#include "core/VornECFRegistros.h"

namespace vorn::quattro {

// What an empty reply is taken as: the printer's own "not answering" refusal.
// Its number field holds " 98": a number with blanks in front is a number.
inline constexpr const char* RespostaVazia = ".-0001ERRO:         98}";

// A reply is complete when it is longer than two characters and its last
// character is "}".
bool RespostaCompleta(const std::string& resposta);

// The message of a printer error number; empty when the table has none.
std::string MensagemErro(int numero);

// The error number of a refusal (".-"): the three characters before the
// last one, blanks in front allowed; -1 when they are not a number.
int NumeroErro(const std::string& resposta);

// What a reply says, decoded.
struct Decodificada {
  std::string Erro;          // error text (empty: success)
  bool PoucoPapel = false;   // paper is running out, the command ran
  std::string Contador;      // the counter to keep from now on (empty: keep the old one)
};

// Decodes a reply (without the blanks in front of it); a reply of no known
// form is an error. `contadorAnterior` is the counter of the last
// success; `consulta` marks the status query "23", whose answer is a link
// status in any case; `leitura` marks the reads (counters "56", registers
// "27", the status "28", tables "29") whose characters 3-6 are not the
// printer's command counter.
Decodificada DecodificaResposta(const std::string& resposta, const std::string& contadorAnterior, bool consulta,
                                bool leitura);

// True for the commands that only read (counters, registers, status, tables).
bool ComandoDeLeitura(const std::string& cmd);

// The state the status "28" gives by itself (rules on its Z and X flags and
// on the payment flag); `decidido` false when the counters must be asked.
TVornECFEstado EstadoDoStatus(const std::string& status28, bool emPagamento, bool& decidido);

// ---- cheques ----

// The built-in bank layout rows: a 3-digit bank code, then seven two-digit
// values.
const std::vector<std::string>& ModelosChequePadrao();

// The layout of a bank in a list of rows: the digits of the rest of the first
// row whose first three characters are the code; empty when none.
std::string LayoutCheque(const std::vector<std::string>& linhas, const std::string& codigoBanco);

}  // namespace vorn::quattro
