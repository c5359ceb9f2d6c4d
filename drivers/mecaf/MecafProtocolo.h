#pragma once
// The Mecaf serial protocol as pure functions: the frame, the completion test,
// the body of a reply and what it says (accepted, refused, its code), the
// error texts, the hexadecimal status bytes and the state they give. Nothing
// here touches a line, so every rule is tested byte by byte.
//
// A command is STX ESC "$" + text + ETX, without a check byte. The reply is a
// byte, a body and ETX; the body begins '+' (accepted) or '-' (refused), and a
// command that returns no data carries a two-digit code at body positions 6-7.
#include <string>

#include "core/VornECFRegistros.h"
#include "platform/DataHora.h"

namespace vorn::mecaf {

// The frame of a command.
std::string MontaPacote(const std::string& cmd);

// Whether what was read is a whole reply: it ends with ETX.
bool RespostaCompleta(const std::string& lido);

// The body of a reply: without its first and last byte.
std::string Corpo(const std::string& resposta);

// Commands whose accepted reply carries data from position 6 on (status,
// clock, rates, counters, registers, serial readings): positions 6-7 of such
// a reply are data, not a code.
bool ComandoDeLeitura(const std::string& cmd);

enum class Sinal { Aceito, Recusado, Invalido };

struct Analise {
  Sinal Resultado = Sinal::Invalido;
  int Codigo = 0;           // the code at [6..7] (0 when not a number or not carried)
  bool PoucoPapel = false;  // an accepted command that warns of paper running out
};

// What a reply body says, for the command that was sent.
Analise AnalisaResposta(const std::string& corpo, const std::string& cmd);

// The text of an error code ("Erro retornado pelo ECF: n" when not in the table).
std::string MensagemErro(int codigo);

// The code of an accepted command that warns of paper running out.
constexpr int CodigoPoucoPapel = 1;

// The two characters at 1-based `pos` of the body read as one hexadecimal
// byte (either case); -1 when they are not hexadecimal or absent (a damaged
// or short reply, never read as another number).
int ByteHexa(const std::string& corpo, int pos);
// The same, `padrao` when they are not.
int ByteHexaDef(const std::string& corpo, int pos, int padrao);
inline bool Bit(int valor, int bit) { return ((valor >> bit) & 1) != 0; }

// The movement date of register 83 as "ddmmyy": the printer writes it as
// "dd/mm/yy" or as "ddmmyy"; both are read. Empty when neither.
std::string DataRegistro83(const std::string& corpo);

// The state the status bytes give. A = [6..7], B = [12..13], C = [14..15] of
// the status reply; zHoje: the day's closing is done (bit 2 of A) and the
// movement date is today; modo: the mode byte of register 84 (asked for only
// when needed: the function `leModo` is called then).
template <class LeModo>
TVornECFEstado EstadoDoStatus(int A, int B, int C, bool zHoje, LeModo&& leModo) {
  if (Bit(A, 5)) return estRequerZ;
  if (Bit(B, 7)) return estRequerX;
  if (Bit(A, 2) && zHoje) return estBloqueada;
  if (Bit(A, 0)) return (Bit(C, 1) || Bit(C, 4) || Bit(C, 5)) ? estPagamento : estVenda;
  const int E = leModo();
  return (Bit(E, 0) || Bit(E, 1) || Bit(E, 2)) ? estRelatorio : estLivre;
}

// A number field [a..b] of a body (a counter, or money in cents): false
// when it is not all digits (a damaged or short reply), which no reader may
// take for 0.
bool NumeroCampo(const std::string& corpo, int a, int b, int64_t& valor);

}  // namespace vorn::mecaf
