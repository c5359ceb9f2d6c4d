#pragma once
// The ICash protocol as pure functions: the frame (STX, command, ETX, 16-bit
// byte sum high byte first), the parts of a reply (status byte, error byte,
// then a checked frame of data; or, in report mode, the text ended by FF and
// the two bytes), and the status and error texts. Nothing here touches a line.
#include <cstdint>
#include <string>

namespace vorn::icash {

// The frame of a command; an empty command gives an empty frame.
std::string MontaQuadro(const std::string& cmd);

// What the reply read so far amounts to.
enum class Leitura {
  Incompleta,      // wait for more
  Completa,        // a whole reply (checked, for a framed one)
  ConferenciaErrada,  // a whole frame whose check bytes do not match: NAK it
};

// A framed reply (status, error, STX, two bytes, data, ETX, two check bytes):
// complete once the ETX that ends the data is followed by its two check
// bytes (data are text: the first ETX after the header is the frame's; a
// frame with no data is complete too), checked by rebuilding the frame.
// Exactly two bytes (status and error alone) are left to the caller.
Leitura LeituraNormal(const std::string& resposta);

// Commands whose reply always carries data in a frame (registers "67nnn",
// the totals dump "2E", and the sale of an item "21", whose reply gives the
// item's number): for them the two bytes alone are a whole reply only when
// the error byte refuses the command.
bool RespostaTrazDados(const std::string& comando);

// Commands that only read (the state "10", the registers "67nnn", the totals
// dump "2E"): the printer's books are the same whether it carried them out
// once or twice, so sending one again is always safe.
bool ComandoSoLeitura(const std::string& comando);

// A report text: complete when longer than 3 bytes and FF stands before the
// last two.
bool RelatorioCompleto(const std::string& resposta);

// The data of a framed reply: from character 6 up to the ETX (empty for a
// reply of the two bytes alone).
std::string DadosNormal(const std::string& resposta);

// The text of a report reply: everything before FF and the two bytes, with
// NUL bytes as blanks.
std::string TextoRelatorio(const std::string& resposta);

// NUL bytes as blanks.
std::string TrocaNulosPorEspacos(const std::string& texto);

// The text of a status byte (empty for 0) and of an error byte (empty for a
// blank: no error).
std::string DescricaoStatus(uint8_t status, const std::string& modelo);
std::string DescricaoErro(uint8_t erro, const std::string& modelo);

}  // namespace vorn::icash
