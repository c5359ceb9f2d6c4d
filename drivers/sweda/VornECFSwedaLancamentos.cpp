// Settling a booking step of the classic Sweda driver whose exchange failed.
//
// The printer has no handshake byte: a frame that left may have been carried
// out whatever became of its reply. A reply lost, cut or spoiled, or a link
// status, leaves the step's outcome to the printer's books, read before the
// frame goes and again after: the COO, the item count, the subtotal, what is
// left to pay, the status letter, the reduction counter. Only the printer's
// refusal (".-" + code) proves it took nothing.
#include <algorithm>
#include <exception>

#include "core/VornUtil.h"
#include "drivers/comum/Campos.h"
#include "drivers/sweda/VornECFSweda.h"
#include "platform/AoSair.h"

namespace vorn {

using namespace sweda;

std::string TVornECFSweda::EnviaLancamento(const std::string& operacao, const std::function<std::string()>& envia,
                                           const std::function<TApura()>& leAntes,
                                           const std::function<void()>& seguiu) {
  TApura apura;
  try {
    apura = LeAntesDoLancamento(operacao, leAntes);
  } catch (...) {
    EsqueceLivros();
    throw;
  }
  std::exception_ptr falha;
  // Set by the exchange once the frame has left (a call refused before it,
  // busy or inactive, leaves it clear).
  fsQuadroEnviado = false;
  try {
    std::string resposta;
    {
      AoSair fim([this] { fsPassoSeguido = false; });
      fsPassoSeguido = true;
      resposta = envia();
    }
    if (seguiu)
      seguiu();
    else
      EsqueceLivros();
    return resposta;
  } catch (const std::exception&) {
    // Whatever became of the step, what the driver knew of the books is no
    // longer sure: the next step reads them.
    EsqueceLivros();
    if (!fsQuadroEnviado || fsUltimoRecusado) throw;
    falha = std::current_exception();
  }
  if (LiquidaLancamento(operacao, falha, apura)) return std::string();
  // Not carried out: no handshake was lost (this printer has none), so the
  // failure passes on.
  ReenviaSeOOperadorPedir(falha, false);
  std::rethrow_exception(falha);
}

void TVornECFSweda::EsqueceLivros() {
  fsCOOConhecido = -1;
  fsStatusSabido = false;
}

bool TVornECFSweda::ComandoDeLeitura(const std::string& cmd) {
  // The registers (27), the status (28), the tables (29) and the link
  // status (23).
  const std::string c = Copy(cmd, 1, 2);
  return c == "27" || c == "28" || c == "29" || cmd == "23";
}

const TVornECFSweda::StatusLido& TVornECFSweda::StatusAntes() {
  if (!fsStatusSabido) {
    fsStatusConhecido = LeStatusExigido();
    fsStatusSabido = true;
  }
  return fsStatusConhecido;
}

void TVornECFSweda::SeguiuNovoDocumento() {
  // The next COO as the printer counts it: after its last number, 0 (the
  // next step's reading compares with the printer's own figure).
  if (fsCOOConhecido >= 0) fsCOOConhecido = ContadorAdiante(fsCOOConhecido, 1, DigitosCOO());
  fsStatusSabido = false;
}

void TVornECFSweda::SeguiuItem(int64_t totalCent) {
  if (!fsStatusSabido) return;
  if (fsStatusConhecido.Itens >= 0) ++fsStatusConhecido.Itens;
  fsStatusConhecido.SubtotalCent += totalCent;
}

void TVornECFSweda::SeguiuSubtotal(int64_t passoCent) {
  if (fsStatusSabido) fsStatusConhecido.SubtotalCent += passoCent;
}

void TVornECFSweda::SeguiuEmPagamento() {
  // The whole subtotal is left to pay.
  if (!fsStatusSabido) return;
  fsStatusConhecido.Letra = 'P';
  fsStatusConhecido.RestanteCent = fsStatusConhecido.SubtotalCent;
}

void TVornECFSweda::SeguiuPagamento(int64_t valorCent) {
  if (!fsStatusSabido) return;
  fsStatusConhecido.RestanteCent = std::max<int64_t>(0, fsStatusConhecido.APagarCent() - valorCent);
  fsStatusConhecido.Letra = 'P';
}

TVornECFSweda::StatusLido TVornECFSweda::LeStatusExigido() {
  const std::string r = LeRegistrador("28");
  const int p = Pos("!", r);
  if (Copy(r, 1, 2) != ".+" || p == 0)
    throw EVornECFSemResposta("Erro retornado pela Impressora: " + fpModeloStr + "\r\n\r\n" +
                              "Resposta inválida ao ler o registrador 28");
  StatusLido s;
  const int k = PosicaoLetraStatus(fsSubModeloSweda);
  const char letra = CharEm(r, k);
  s.Letra = static_cast<char>(std::toupper(static_cast<unsigned char>(letra == 0 ? ' ' : letra)));
  s.Documento = UpperCase(Trim(Trecho(r, k + 1, k + 8)));
  s.SubtotalCent = DigitosDaResposta(Trecho(r, p - 24, p - 13), "Subtotal", fpModeloStr);
  s.RestanteCent = DigitosDaResposta(Trecho(r, p + 52, p + 63), "Valor a pagar", fpModeloStr);
  if (fsSubModeloSweda > SubA) s.Itens = DigitosDaResposta(Trecho(r, 7, 9), "NumUltimoItem", fpModeloStr);
  return s;
}

TVornECFSweda::StatusLido TVornECFSweda::LeStatusDepois() {
  // A settling reading changes nothing: one the line spoiled is taken again.
  StatusLido s;
  LeFiguraComTentativas([this, &s] {
    s = LeStatusExigido();
    return int64_t{0};
  });
  return s;
}

int64_t TVornECFSweda::LeCOO() {
  return LeFiguraComTentativas([this] { return DigitosDaResposta(NumCupom(), "NumCupom", fpModeloStr); });
}

int64_t TVornECFSweda::LeCRZ() {
  return LeFiguraComTentativas([this] { return DigitosDaResposta(NumCRZ(), "NumCRZ", fpModeloStr); });
}

int TVornECFSweda::DigitosCOO() const {
  // The printer keeps the COO in six digits on the electronic-journal
  // models, in four on the others.
  return fpMFD ? 6 : 4;
}

TVornECFSweda::TApura TVornECFSweda::ApuraCOO(int64_t passo) {
  if (fsCOOConhecido < 0) fsCOOConhecido = LeCOO();
  const int64_t antes = fsCOOConhecido;
  return [this, antes, passo] { return ComparaContador("NumCupom", antes, LeCOO(), passo, DigitosCOO()); };
}

TVornECFSweda::TApura TVornECFSweda::ApuraCRZ() {
  const int64_t antes = LeCRZ();
  return [this, antes] { return ComparaContador("NumCRZ", antes, LeCRZ(), 1, 4); };
}

TVornECFSweda::TApura TVornECFSweda::ApuraSubtotal(int64_t passoCent) {
  const int64_t antes = StatusAntes().SubtotalCent;
  return [this, antes, passoCent] {
    const int64_t depois = LeStatusDepois().SubtotalCent;
    return ComparaContador("Subtotal", antes, depois, passoCent);
  };
}

TVornECFSweda::TApura TVornECFSweda::ApuraQuedaSubtotal() {
  const int64_t antes = StatusAntes().SubtotalCent;
  return [this, antes] {
    const int64_t depois = LeStatusDepois().SubtotalCent;
    return ComparaQueda("Subtotal", antes, depois);
  };
}

TVornECFSweda::TApura TVornECFSweda::ApuraItem(int64_t totalCent) {
  // The item count where the layout has it; else the subtotal, which moves
  // by the item's total.
  if (fsSubModeloSweda <= SubA) return ApuraSubtotal(totalCent);
  const int64_t antes = StatusAntes().Itens;
  return [this, antes] {
    const int64_t depois = LeStatusDepois().Itens;
    return ComparaContador("NumUltimoItem", antes, depois, 1);
  };
}

TVornECFSweda::TApura TVornECFSweda::ApuraPagamento(int64_t valorCent) {
  // What is left to pay falls by the payment, down to 0 when it pays more
  // than that (the change).
  const int64_t antes = StatusAntes().APagarCent();
  return [this, antes, valorCent] {
    const int64_t depois = LeStatusDepois().APagarCent();
    TLeituraApuracao r;
    r.Leitura = "A pagar " + IntToStr(antes) + " -> " + IntToStr(depois);
    if (depois == antes)
      r.Resultado = TApuracao::NaoFeito;
    else if (depois == std::max<int64_t>(0, antes - valorCent))
      r.Resultado = TApuracao::Feito;
    return r;
  };
}

TVornECFSweda::TApura TVornECFSweda::ApuraEmPagamento() {
  // The subtotal command takes the receipt to its payments (letter "P").
  const char antes = StatusAntes().Letra;
  return [this, antes] {
    TLeituraApuracao r;
    if (antes == 'P') {
      r.Leitura = "Status P antes do passo";
      return r;
    }
    const char depois = LeStatusDepois().Letra;
    r.Leitura = std::string("Status ") + antes + " -> " + depois;
    if (depois == antes)
      r.Resultado = TApuracao::NaoFeito;
    else if (depois == 'P')
      r.Resultado = TApuracao::Feito;
    return r;
  };
}

TVornECFSweda::TApura TVornECFSweda::ApuraFechamento() {
  // The close leaves no document open (the COO stays the closed one's).
  const StatusLido antes = StatusAntes();
  return [this, antes] {
    TLeituraApuracao r;
    if (antes.Fechado()) {
      r.Leitura = std::string("Status ") + antes.Letra + " antes do passo";
      return r;
    }
    const StatusLido depois = LeStatusDepois();
    r.Leitura = std::string("Status ") + antes.Letra + " " + antes.Documento + " -> " + depois.Letra + " " +
                depois.Documento;
    if (depois.Letra == antes.Letra && depois.Documento == antes.Documento)
      r.Resultado = TApuracao::NaoFeito;
    else if (depois.Fechado())
      r.Resultado = TApuracao::Feito;
    return r;
  };
}

TVornECFSweda::TApura TVornECFSweda::ApuraTabela(const std::string& campo, const std::function<int(bool le)>& conta) {
  // A table programmed holds one more entry with the new description; the
  // table as the driver last read it tells how many were there before.
  const int antes = conta(false);
  return [this, campo, conta, antes] {
    const int depois = static_cast<int>(LeFiguraComTentativas([&conta] { return static_cast<int64_t>(conta(true)); }));
    return ComparaContador(campo, antes, depois, 1);
  };
}

TVornECFSweda::TApura TVornECFSweda::ApuraCancelamento() {
  // An open receipt cancelled leaves the printer free with the same COO; the
  // last receipt cancelled on a free printer prints a cancellation with a
  // COO of its own.
  const StatusLido antes = StatusAntes();
  if (fsCOOConhecido < 0) fsCOOConhecido = LeCOO();
  const int64_t cooAntes = fsCOOConhecido;
  return [this, antes, cooAntes] {
    const StatusLido depois = LeStatusDepois();
    const int64_t coo = LeCOO();
    TLeituraApuracao r;
    r.Leitura = std::string("Status ") + antes.Letra + " " + antes.Documento + " -> " + depois.Letra + " " +
                depois.Documento + ", NumCupom " + IntToStr(cooAntes) + " -> " + IntToStr(coo);
    if (depois.Letra == antes.Letra && depois.Documento == antes.Documento && coo == cooAntes)
      r.Resultado = TApuracao::NaoFeito;
    else if (!antes.Fechado() && depois.Fechado() && coo == cooAntes)
      r.Resultado = TApuracao::Feito;
    else if (antes.Fechado() && depois.Fechado() &&
             ComparaContador("NumCupom", cooAntes, coo, 1, DigitosCOO()).Resultado == TApuracao::Feito)
      r.Resultado = TApuracao::Feito;
    return r;
  };
}

}  // namespace vorn
