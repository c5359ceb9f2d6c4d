#pragma once
// The one-call non-fiscal receipt (a withdrawal, a supply) run step by step
// through the component, under the one rule every family keeps: a failure
// cancels the receipt only when this call opened it on the printer and the
// printer has not finished it. A cancel sent at any other moment reaches
// another document: the sale still open, or the last receipt issued (on some
// printers the last fiscal receipt, a completed sale), or the receipt this
// call has just finished, paid and printed.
//
// Each step is one of the component's non-fiscal operations. The component
// counts the steps its driver has carried out, so a failure that comes after
// the printer did its part (the mirror of the step, an event) is told apart
// from a failure of the driver itself.
//
// A failure of the driver itself leaves the step's outcome unknown: the reply
// may have been lost, cut or damaged after the printer carried the command
// out, or the operator answered "No" to the retry question. Nothing that
// undoes then goes out before the printer has been asked what it holds
// (TVornECFClass::SituacaoDocumento):
//  - the receipt this call opened is still open: it is cancelled, and the
//    failure passes on;
//  - the printer finished it (the step that finishes it was carried out): it
//    is kept, the component does what its lost reply skipped (mirror,
//    record), and the receipt goes on as if the reply had come;
//  - nothing of this call is open: nothing is undone, and the failure passes
//    on;
//  - the state cannot be read: the receipt is left as it is, and the caller
//    gets EVornECFSemResposta with MsgEstadoDocumentoDesconhecido (an open
//    receipt can be recovered with RestauraEstadoLivre).
// A cancel of "the last receipt" on a free printer never serves as the way
// out: on several printers it reaches a finished sale.
#include <exception>
#include <functional>

namespace vorn {

class TVornECF;

class TVornECFNaoFiscalEmCurso {
public:
  enum Etapa { Abertura, Item, Subtotal, Pagamento, Fechamento };

  // `abreCom`: the step whose command opens the receipt on the printer (the
  // item, where the opening sends nothing). `concluiCom`: the step after
  // which the printer holds the receipt as finished (the payment, where the
  // closing sends nothing).
  explicit TVornECFNaoFiscalEmCurso(TVornECF& comp, Etapa abreCom = Abertura, Etapa concluiCom = Fechamento);
  ~TVornECFNaoFiscalEmCurso();
  TVornECFNaoFiscalEmCurso(const TVornECFNaoFiscalEmCurso&) = delete;
  TVornECFNaoFiscalEmCurso& operator=(const TVornECFNaoFiscalEmCurso&) = delete;

  // Runs a step. Any failure ends the receipt: the cancel when due, then the
  // failure passes on.
  void Passo(Etapa etapa, const std::function<void()>& passo);

  // Runs a step whose refusal the receipt survives (the closing tells whether
  // it was paid). False when the printer did not carry it out and `ignora`
  // accepts the failure; a failure `ignora` refuses ends the receipt as in
  // Passo. A failure after the printer carried the step out does not stop the
  // receipt: it reaches the caller from Conclui.
  bool Tenta(Etapa etapa, const std::function<void()>& passo,
             const std::function<bool(const std::exception&)>& ignora = {});

  // Tenta with every failure accepted and handed back for the driver's own
  // settling: `falha` holds it (null when the step went through) and
  // `recusado` tells whether `recusa` reads it as the printer's refusal.
  bool TentaEGuarda(Etapa etapa, const std::function<void()>& passo,
                    const std::function<bool(const std::exception&)>& recusa, std::exception_ptr& falha,
                    bool& recusado);

  // After the last step: a failure kept by Tenta reaches the caller.
  void Conclui();

  // The printer opened the receipt inside a step that then failed (a step
  // that opens the receipt and registers the item in one call). The
  // opening's record (E16 "CN"), held back until the printer holds the
  // receipt, is written now.
  void Abriu();

  // A step whose driver failed, shown done by the printer by the driver's
  // own reading: the component's part of it (mirror, record) is done now.
  // False when no step was under way.
  bool ConcluiPasso();

  // What the printer's answer says of a step whose driver failed.
  enum Apuracao {
    NadaAberto,    // nothing of this call is open on the printer
    AindaAberto,   // the receipt this call opened is still open
    Terminado,     // the printer finished the receipt: the step was carried out
    Desconhecido,  // the printer's state could not be read
  };

  bool Aberto() const { return aberto_; }
  bool Concluido() const { return concluido_; }

private:
  // Runs the step; a failure passes on, with the step counted as done when
  // the driver carried it out. False when the driver itself failed (the
  // outcome unknown), with the failure in `falha`.
  bool Executa(Etapa etapa, const std::function<void()>& passo, std::exception_ptr& falha);
  void Feito(Etapa etapa);
  // Writes the opening's record held back (TVornECF::fsCNAdiado); one that
  // fails waits for the next step.
  void RegistraAbertura();
  // True when the failure may have come after the printer took the step.
  bool Incerto(std::exception_ptr falha) const;
  // Asks the printer after a failure of the driver at `etapa`.
  Apuracao Apura(Etapa etapa);
  // Settles a failure of the driver at `etapa`: true when the printer had
  // carried the step out (the receipt goes on), otherwise the receipt ends.
  bool Resolve(Etapa etapa, std::exception_ptr falha);
  // The printer carried the step out: the component's part of it is done.
  void Carrega(Etapa etapa);
  // The printer's state is unknown: the caller is told so.
  [[noreturn]] void Desconhece(std::exception_ptr falha);
  [[noreturn]] void Encerra(std::exception_ptr falha);

  TVornECF& comp_;
  Etapa abreCom_, concluiCom_;
  bool aberto_ = false, concluido_ = false;
  std::exception_ptr pendente_;
};

}  // namespace vorn
