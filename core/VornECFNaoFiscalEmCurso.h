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
// from a step the printer refused.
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

  // After the last step: a failure kept by Tenta reaches the caller.
  void Conclui();

  // The printer opened the receipt inside a step that then failed (a step
  // that opens the receipt and registers the item in one call).
  void Abriu() { aberto_ = true; }

  bool Aberto() const { return aberto_; }
  bool Concluido() const { return concluido_; }

private:
  // True when the driver carried the step out even though the call failed.
  bool Executa(Etapa etapa, const std::function<void()>& passo);
  void Feito(Etapa etapa);
  [[noreturn]] void Encerra(std::exception_ptr falha);

  TVornECF& comp_;
  Etapa abreCom_, concluiCom_;
  bool aberto_ = false, concluido_ = false;
  std::exception_ptr pendente_;
};

}  // namespace vorn
