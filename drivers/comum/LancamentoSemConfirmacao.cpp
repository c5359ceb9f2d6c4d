#include "drivers/comum/LancamentoSemConfirmacao.h"

#include "core/VornECFClass.h"
#include "core/VornECFRegistros.h"
#include "platform/Excecoes.h"

namespace vorn {

void EnviaPassoSemConfirmacao(const TPassoSemConfirmacao& passo) {
  std::exception_ptr falha;
  try {
    passo.Envia();
    return;
  } catch (const std::exception&) {
    // Refused before the frame left, or refused by the printer: nothing
    // was booked.
    if (!passo.QuadroSaiu() || passo.Recusado()) throw;
    falha = std::current_exception();
  }
  // No reply, or one cut or damaged: the printer's books say whether.
  try {
    if (passo.Liquida(falha)) return;
  } catch (const EVornECFResultadoDesconhecido&) {
    if (passo.AoDesconhecer) passo.AoDesconhecer();
    throw;
  }
  std::rethrow_exception(falha);
}

std::string ArremateDoPasso(const std::function<void()>& arremate) {
  try {
    arremate();
  } catch (const std::exception& e) {
    const std::string texto = MensagemDe(e);
    return texto.empty() ? std::string("falha sem texto") : texto;
  }
  return {};
}

void FechaRelatorioAposCancelamento(TVornECFClass& ecf, const std::string& feito) {
  const std::string falha = ArremateDoPasso([&ecf] { ecf.FechaRelatorio(); });
  if (!falha.empty()) ecf.GravaLog(feito + "; FechaRelatorio falhou: " + falha);
}

}  // namespace vorn
