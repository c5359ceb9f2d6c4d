#pragma once
// The Yanco protocol as pure functions: the frame (STX, four-digit sequence,
// command, ETX, 16-bit byte sum high byte first), the completion test of a
// reply, the reply's data, its return code and the texts of the codes.
// Nothing here touches a line.
#include <string>

namespace vorn::yanco {

// The sequence that follows `atual`: one more, 9999 wrapping to 1.
int ProximaSequencia(int atual);

// The frame of a command with the given sequence; an empty command gives an
// empty frame.
std::string MontaQuadro(int sequencia, const std::string& cmd);

// A reply is complete when it holds at least 11 bytes and the ETX that ends
// its data is followed by the two check bytes. The data are text, so the
// first ETX after the header is the frame's own; a check byte that happens to
// be ETX (a sum of 0x03xx) cannot end a reply read in pieces early.
bool RespostaCompleta(const std::string& resposta);

// The data of a reply: characters 8 up to the ETX (the header is STX, the
// four sequence digits and two bytes the driver does not use).
std::string DadosResposta(const std::string& resposta);

// The return code of an exchange: "EE" when the reply does not begin with
// the frame's STX and sequence; the data when they are exactly two
// characters; "00" (success) otherwise.
std::string CodigoRetorno(const std::string& quadro, const std::string& resposta, const std::string& dados);

// Commands that only read (the status "25", the dump "2E", the identity
// "2D0", the registers "34nnn", the probe "1FVORN"): the printer's books are
// the same whether it carried them out once or twice.
bool ComandoSoLeitura(const std::string& cmd);

// The text of a return code ("00" has none: empty).
std::string DescricaoRetorno(const std::string& codigo);

}  // namespace vorn::yanco
