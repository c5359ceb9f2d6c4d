// Daruma booking steps whose exchange failed: the printer's books settle
// them. The readings each set offers: the COO, the receipt's subtotal, its
// item count (journal and FS2000 sets), the amount paid (journal set), the
// document state and the reduction counter.
#include <exception>
#include <functional>

#include "core/VornUtil.h"
#include "drivers/comum/Controle.h"
#include "drivers/comum/LancamentoSemConfirmacao.h"
#include "drivers/daruma/VornECFDaruma.h"
#include "platform/AoSair.h"

namespace vorn {

using daruma::Conjunto;

std::string TVornECFDaruma::EnviaLancamento(const std::string& cmd, int timeOut, bool imprime,
                                            const std::string& operacao, const std::function<TApura()>& leAntes) {
  // The "before" figure comes first: a printer that cannot tell it now is
  // not sent a command whose outcome only that figure could settle. One the
  // line spoiled is read again once.
  fsPassoRespondido = false;
  const TApura apura = LeAntesDoLancamento(operacao, leAntes, [this] { EsqueceLivros(); });
  // The step changes what the counters reply holds: the one its reading
  // kept before the frame went is stale afterwards, whatever became of it.
  AoSair esqueceContadores([this] { fsContadoresFS345.clear(); });
  std::string resposta;
  bool falhou = false;
  TPassoSemConfirmacao passo;
  passo.Envia = [&] {
    fsQuadroTransmitido = false;
    fsRecusado = false;
    AoSair fim([this] { fsPassoSeguido = false; });
    fsPassoSeguido = true;
    try {
      resposta = imprime ? EnviaImprimindo(cmd, timeOut) : Envia(cmd, timeOut);
    } catch (...) {
      // Whatever became of the step, what the driver knew of the receipt is
      // no longer sure.
      falhou = true;
      EsqueceLivros();
      throw;
    }
  };
  passo.QuadroSaiu = [this] { return fsQuadroTransmitido; };
  passo.Recusado = [this] { return fsRecusado; };
  passo.Liquida = [&](std::exception_ptr falha) { return LiquidaLancamento(operacao, falha, apura); };
  EnviaPassoSemConfirmacao(passo);
  fsPassoRespondido = !falhou;
  return resposta;
}

void TVornECFDaruma::AbreDocumentoComCOO(const std::string& cmd, int timeOut, const std::string& operacao) {
  EnviaLancamento(cmd, timeOut, true, operacao, [this] { return ApuraCOO(); });
}

void TVornECFDaruma::EsqueceLivros() {
  fsSubtotalConhecido = -1;
  fsItensConhecidos = -1;
  fsEstadoConhecido = estDesconhecido;
}

TVornECFClass::TApura TVornECFDaruma::SemLeitura() {
  return [] { return TLeituraApuracao{TApuracao::Desconhecido, "nenhuma leitura mostra este passo"}; };
}

TVornECFClass::TApura TVornECFDaruma::ApuraFigura(const std::string& campo, const std::function<int64_t()>& le,
                                                  int64_t passo, int digitos) {
  return ApuraFiguraConhecida(campo, le, passo, -1, digitos);
}

TVornECFClass::TApura TVornECFDaruma::ApuraCOO() {
  const auto le = [this] { return LeCOOBruto(); };
  return ApuraFigura("NumCupom", le, 1, LarguraDesconhecida);
}

TVornECFClass::TApura TVornECFDaruma::ApuraFiguraConhecida(const std::string& campo, const std::function<int64_t()>& le,
                                                           int64_t passo, int64_t conhecido, int digitos) {
  const int64_t antes = conhecido >= 0 ? conhecido : le();
  return [campo, le, passo, antes, digitos] {
    TLeituraApuracao r = ComparaContador(campo, antes, LeFiguraComTentativas(le), passo, digitos);
    if (passo == 0) r.Resultado = TApuracao::Desconhecido;
    return r;
  };
}

TVornECFClass::TApura TVornECFDaruma::ApuraQueda(const std::string& campo, const std::function<int64_t()>& le) {
  const int64_t antes = le();
  return [campo, le, antes] { return ComparaQueda(campo, antes, LeFiguraComTentativas(le)); };
}

TVornECFClass::TApura TVornECFDaruma::ApuraMudanca(const std::string& campo, const std::function<int64_t()>& le,
                                                   int sentido) {
  if (sentido < 0) return ApuraQueda(campo, le);
  const int64_t antes = le();
  return [campo, le, antes, sentido] {
    const int64_t depois = LeFiguraComTentativas(le);
    if (sentido > 0) {
      // A rise is the mirror of a fall.
      TLeituraApuracao r = ComparaQueda(campo, -antes, -depois);
      r.Leitura = campo + " " + IntToStr(antes) + " -> " + IntToStr(depois);
      return r;
    }
    TLeituraApuracao r;
    r.Leitura = campo + " " + IntToStr(antes) + " -> " + IntToStr(depois);
    r.Resultado = depois == antes ? TApuracao::NaoFeito : TApuracao::Feito;
    return r;
  };
}

TVornECFClass::TApura TVornECFDaruma::ApuraEstado(
    const std::function<TApuracao(TVornECFEstado, TVornECFEstado)>& julga, TVornECFEstado conhecido) {
  const TVornECFEstado antes = conhecido != estDesconhecido ? conhecido : SituacaoDocumento().Estado;
  return [this, antes, julga] {
    TVornECFEstado depois = estDesconhecido;
    LeFiguraComTentativas([&] {
      depois = SituacaoDocumento().Estado;
      return int64_t{0};
    });
    TLeituraApuracao r;
    r.Leitura = "Estado " + IntToStr(static_cast<int>(antes)) + " -> " + IntToStr(static_cast<int>(depois));
    r.Resultado = depois == estDesconhecido ? TApuracao::Desconhecido : julga(antes, depois);
    return r;
  };
}

int64_t TVornECFDaruma::LeCOOBruto() {
  switch (ConjuntoComandos()) {
    case Conjunto::MFD: return RegistroNumerico("26", "NumCupom");
    case Conjunto::FS345: return NumeroLido(Trecho(LeEF("NumCupom"), 9, 14), "NumCupom");
    case Conjunto::FS2000: return NumeroLido(Trecho(LeEB("NumCupom"), 8, 13), "NumCupom");
  }
  return 0;
}

int64_t TVornECFDaruma::LeSubtotalCent() {
  switch (ConjuntoComandos()) {
    case Conjunto::MFD: return RegistroNumerico("47", "Subtotal");
    case Conjunto::FS345: {
      const std::string r = LeEF("Subtotal");
      return NumeroLido(FirmwareFS345() < 345 ? Trecho(r, 31, 51) : Trecho(r, 29, 42), "Subtotal");
    }
    case Conjunto::FS2000: return NumeroLido(Trecho(LeEB("Subtotal"), 29, 40), "Subtotal");
  }
  return 0;
}

int64_t TVornECFDaruma::LeItensCupom() {
  switch (ConjuntoComandos()) {
    case Conjunto::MFD: return RegistroNumerico("58", "NumUltimoItem");
    case Conjunto::FS2000: return NumeroLido(Trecho(LeEB("NumUltimoItem"), 14, 16), "NumUltimoItem");
    case Conjunto::FS345: break;
  }
  // The FS345 set keeps no item count.
  RespostaInvalida("NumUltimoItem");
}

int64_t TVornECFDaruma::LeCRZ() {
  switch (ConjuntoComandos()) {
    case Conjunto::MFD: return RegistroNumerico("24", "NumCRZ");
    case Conjunto::FS345:
      // Read now, not from the counters kept before the step.
      fsContadoresFS345.clear();
      return NumeroLido(Trecho(LeContadoresFS345(), 42, 45), "NumCRZ");
    case Conjunto::FS2000:
      return NumeroLido(Trecho(ExigeResposta(EnviaComando(std::string(1, ctl::ESC) + '\xED'), "NumCRZ"), 55, 60),
                        "NumCRZ");
  }
  return 0;
}

}  // namespace vorn
