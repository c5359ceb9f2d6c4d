// Schalter booking steps whose exchange failed: the printer's books settle
// them. The readings it offers: the COO and the receipt's subtotal (0xE0),
// the state letter (0xDF), the reduction counter (the register block).
#include <cmath>
#include <exception>
#include <functional>

#include "core/VornUtil.h"
#include "drivers/comum/Campos.h"
#include "drivers/comum/Controle.h"
#include "drivers/comum/LancamentoSemConfirmacao.h"
#include "drivers/schalter/SchalterProtocolo.h"
#include "drivers/schalter/VornECFSchalter.h"

namespace vorn {

void TVornECFSchalter::EnviaLancamento(const std::string& cmd, int timeOut, bool imprime,
                                       const std::string& operacao, const std::function<TApura()>& leAntes) {
  // The "before" figure comes first: a printer that cannot tell it now is
  // not sent a command whose outcome only that figure could settle. One the
  // line spoiled is read again once.
  const TApura apura = LeAntesDoLancamento(operacao, leAntes, [this] { fsSubtotalConhecido = -1; });
  TPassoSemConfirmacao passo;
  passo.Envia = [&] {
    fsQuadroTransmitido = false;
    fsRecusado = false;
    try {
      if (imprime)
        EnviaImpressao(cmd, timeOut);
      else
        EnviaComandoTamanho(cmd, 1, timeOut);
    } catch (...) {
      // Whatever became of the step, the subtotal the driver knew is no
      // longer sure.
      fsSubtotalConhecido = -1;
      throw;
    }
  };
  passo.QuadroSaiu = [this] { return fsQuadroTransmitido; };
  passo.Recusado = [this] { return fsRecusado; };
  passo.Liquida = [&](std::exception_ptr falha) {
    // The step may have moved the day's totals: the block is read anew.
    LimpaCacheRegistros();
    return LiquidaLancamento(operacao, falha, apura);
  };
  EnviaPassoSemConfirmacao(passo);
}

TVornECFClass::TApura TVornECFSchalter::ApuraFigura(const std::string& campo, const std::function<int64_t()>& le,
                                                    int64_t passo, int64_t conhecido, int digitos) {
  const int64_t antes = conhecido >= 0 ? conhecido : le();
  return [campo, le, passo, antes, digitos] {
    TLeituraApuracao r = ComparaContador(campo, antes, LeFiguraComTentativas(le), passo, digitos);
    if (passo == 0) r.Resultado = TApuracao::Desconhecido;
    return r;
  };
}

TVornECFClass::TApura TVornECFSchalter::ApuraCOO() {
  const auto le = [this] { return LeCOOBruto(); };
  return ApuraFigura("COO", le, 1, -1, LarguraDesconhecida);
}

TVornECFClass::TApura TVornECFSchalter::ApuraLetra(const std::function<TApuracao(char, char)>& julga) {
  const char antes = LeLetra();
  return [this, antes, julga] {
    char depois = 0;
    LeFiguraComTentativas([&] {
      depois = LeLetra();
      return int64_t{0};
    });
    TLeituraApuracao r;
    r.Leitura = std::string("Estado '") + antes + "' -> '" + depois + "'";
    r.Resultado = julga(antes, depois);
    return r;
  };
}

namespace {
// A data reply of the printer, or the reading fails naming the figure.
const std::string& DadosSchalter(const std::string& r, const std::string& nome, const std::string& modelo) {
  if (r.size() < 2 || r[0] != ctl::ESC)
    throw EVornECFSemResposta("Resposta inválida da impressora " + modelo + " (" + nome + ")");
  return r;
}
}  // namespace

int64_t TVornECFSchalter::LeCOOBruto() {
  return DigitosDaResposta(Trecho(DadosSchalter(LeE0(), "COO", fpModeloStr), 9, 14), "COO", fpModeloStr);
}

int64_t TVornECFSchalter::LeSubtotalCent() {
  // "1.234,56": the thousands dots out, the digits with their two decimals.
  const std::string campo = Trim(Trecho(DadosSchalter(LeE0(), "Subtotal", fpModeloStr), 31, 51));
  std::string digitos;
  for (char c : campo)
    if (c != '.' && c != ',') digitos += c;
  return DigitosDaResposta(digitos, "Subtotal", fpModeloStr);
}

int64_t TVornECFSchalter::LeContadorZ() {
  LimpaCacheRegistros();
  return DigitosDaResposta(Trecho(DadosSchalter(LeDadosLeituraX(), "CRZ", fpModeloStr), 4, 7), "CRZ", fpModeloStr);
}

char TVornECFSchalter::LeLetra() {
  const std::string r = DadosSchalter(LeStatus(), "Estado", fpModeloStr);
  return CharEm(r, 6);
}

}  // namespace vorn
