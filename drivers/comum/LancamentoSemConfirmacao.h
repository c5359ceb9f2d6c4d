#pragma once
// A booking command on a line without an acknowledgement of its own (Daruma,
// Schalter): the reply is the only sign the printer took the frame. When the
// exchange fails after the frame left and the printer did not answer with a
// refusal of its own, the printer may have carried the command out: its
// books settle it, through the driver's reading taken before the frame went.
// The command is never sent again on a guess.
#include <exception>
#include <functional>
#include <string>

namespace vorn {

class TVornECFClass;

struct TPassoSemConfirmacao {
  // Sends the command; raises on any failure.
  std::function<void()> Envia;
  // After a failure: whether the frame left for the printer (false: refused
  // before, nothing was sent).
  std::function<bool()> QuadroSaiu;
  // After a failure: whether the printer itself refused the command with a
  // well-formed error reply (it booked nothing).
  std::function<bool()> Recusado;
  // Settles the failure (the base's LiquidaLancamento with the reading taken
  // before): true done, false not done; raises EVornECFResultadoDesconhecido
  // when the printer cannot tell.
  std::function<bool(std::exception_ptr)> Liquida;
  // Called before an unknown outcome goes on (what the driver knew of the
  // document is no longer sure).
  std::function<void()> AoDesconhecer;
};

// Runs the step: returns when it was carried out (answered, or settled as
// done); raises the failure when the printer shows it not done, and
// EVornECFResultadoDesconhecido when it cannot be read.
void EnviaPassoSemConfirmacao(const TPassoSemConfirmacao& passo);

// Runs what follows a step the printer carried out (the paper fed after it,
// a report the step may have left open closed): its failure does not undo
// the step, and raising it would tell the caller the step failed (inviting
// it to sell, pay or cancel again). The failure's text is answered for the
// log; empty when it went well.
std::string ArremateDoPasso(const std::function<void()>& arremate);

// Closes the report a receipt cancel the printer carried out may have left
// open (`feito` names the cancel for the log, "Mecaf: cupom cancelado"). The
// cancel stands whatever becomes of the close: its failure goes to the
// command log and the call returns, for a failure raised there would tell
// the caller the cancel failed and invite it again; the next document finds
// a report that stayed open.
void FechaRelatorioAposCancelamento(TVornECFClass& ecf, const std::string& feito);

}  // namespace vorn
