// DataRegis: the fiscal receipt (opened by the printer with its first item;
// its items and totals kept by the driver and saved in the state file after
// each step), the non-fiscal receipt, readings, management report, linked
// receipt, drawer and fiscal-memory readings.
#include <cmath>
#include <optional>

#include "core/VornECF.h"
#include "core/VornECFNaoFiscalEmCurso.h"
#include "core/VornUtil.h"
#include "drivers/comum/Campos.h"
#include "drivers/dataregis/VornECFDataRegis.h"
#include "platform/AoSair.h"
#include "platform/DataHora.h"

namespace vorn {

namespace {

// Free text keeps its line breaks (they choose the lines); every other
// control byte becomes a blank so none can end the frame's fields.
std::string TextoCampoLinhas(const std::string& texto) {
  std::string r = texto;
  for (char& c : r)
    if ((static_cast<unsigned char>(c) < 32 || c == 127) && c != '\r' && c != '\n') c = ' ';
  return r;
}

// The quantity and price fields of an item as this printer takes them: a
// price with more than two decimals goes with three (and its total is
// rounded), any other with two (its total truncated).
struct CamposItemDataRegis {
  std::string quantidade, preco;
  bool tresCasas = false;
};

CamposItemDataRegis CamposDoItem(double qtd, double valorUnitario) {
  CamposItemDataRegis c;
  c.quantidade = CampoQuantidade(qtd, 3, 6, "Quantidade");
  c.tresCasas = valorUnitario != RoundTo2(valorUnitario);
  c.preco = CampoNumerico(valorUnitario, c.tresCasas ? 1000 : 100, 9, "Preço Unitário");
  return c;
}

}  // namespace

std::string TVornECFDataRegis::EnviaImpressao(const std::string& cmd, int timeOut) {
  // The printing wait belongs to this command alone: one that fails before
  // its reply is read (the frame not sent, the printer off line, the
  // component busy) must not leave the next command, a status poll included,
  // waiting for a printing that never started.
  AoSair fimDaEspera([this] { fpAguardaImpressao = false; });
  fpAguardaImpressao = true;
  return EnviaComandoTimeOut(cmd, timeOut);
}

// ---------------------------------------------------------------------------
// Receipt values

int TVornECFDataRegis::NumUltimoItem() { return static_cast<int>(fsItensCupom.size()); }
double TVornECFDataRegis::TotalPago() { return fsTotalPagoAcumulado; }

bool TVornECFDataRegis::LeSubtotal(double& subtotal, std::string& resposta) {
  resposta = EnviaComando("C");
  subtotal = 0;
  const std::string digitos = Copy(resposta, 2, 14);
  int64_t centavos = 0;
  if (digitos.size() != 14 || digitos.find_first_not_of("0123456789") != std::string::npos ||
      !TryStrToInt(digitos, centavos))
    return false;
  const double v = static_cast<double>(centavos) / 100.0 + fsDescontoAcrescimoPendente;
  switch (CharEm(resposta, 1)) {
    case 'S': subtotal = RoundTo2(fsTotalPagoAcumulado + v); return true;
    case 'T': subtotal = RoundTo2(fsTotalPagoAcumulado - v); return true;
    default: return false;
  }
}

int64_t TVornECFDataRegis::SubtotalDaImpressoraCent() {
  const std::string resposta = EnviaComando("C");
  const std::string digitos = Copy(resposta, 2, 14);
  int64_t centavos = 0;
  if (CharEm(resposta, 1) != 'S' || digitos.size() != 14 ||
      digitos.find_first_not_of("0123456789") != std::string::npos || !TryStrToInt(digitos, centavos))
    RespostaInvalida("subtotal", Copy(resposta, 1, 15));
  return centavos;
}

double TVornECFDataRegis::Subtotal() {
  double s = 0;
  std::string resposta;
  // A reply that cannot be read is no figure: a 0 in its place would be
  // taken for the printer's subtotal.
  if (!LeSubtotal(s, resposta)) RespostaInvalida("subtotal", Copy(resposta, 1, 15));
  return s;
}

void TVornECFDataRegis::RespostaInvalida(const std::string& campo, const std::string& valor) {
  const std::string mensagem =
      "Resposta inválida da Impressora " + fpModeloStr + ": " + campo + " (" + EscapaHexa(valor) + ")";
  // The exchange itself went well; the log must still show why the
  // operation failed.
  GravaLog("----------------- ERRO -----------------\r\n" + mensagem + "\r\n" + std::string(40, '-') + "\r\n");
  throw EVornECFSemResposta(mensagem);
}

// ---------------------------------------------------------------------------
// Fiscal receipt

void TVornECFDataRegis::AbreCupom() {
  if (Estado() == estLivre) FechaCupom();
}

bool TVornECFDataRegis::PreveItemEnviado(double qtd, double valorUnitario, TVornECFItemEnviado& previsto) {
  if (qtd > 999.999) return false;
  try {
    const CamposItemDataRegis c = CamposDoItem(qtd, valorUnitario);
    const int64_t q = StrToInt(c.quantidade), p = StrToInt(c.preco);
    const int casasPreco = c.tresCasas ? 3 : 2;
    previsto = ItemComoEnviado(q, 3, p, casasPreco, TotalItemCentavos(q, 3, p, casasPreco, c.tresCasas));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TVornECFDataRegis::VendeItem(const std::string& codigo, const std::string& descricao,
                                  const std::string& aliquotaICMS, double qtd, double valorUnitario,
                                  double valorDescontoAcrescimo, const std::string& unidade,
                                  const std::string& tipoDescontoAcrescimo, const std::string& descontoAcrescimo) {
  if (qtd > 999.999) throw EVornECFCMDInvalido("Quantidade deve ser inferior a 9999.");
  const std::string und = CompletaDireita(unidade, 2);
  std::string cod = TextoCampo(codigo);
  if (Trim(cod).size() < 6) cod = ZerosEsquerda(cod, 6);

  std::string desc = cod + " " + InteiroComZeros(static_cast<int64_t>(fsItensCupom.size()) + 1, 3) + " " +
                     TextoCampo(Trim(descricao));
  desc = CompletaDireita(desc, (fpDescricaoGrande && desc.size() > 36) ? 76 : 36);

  const std::string aliquota = CampoCodigo(aliquotaICMS, 1, 3, TipoCodigo::Alfanumerico, "Aliquota");
  const CamposItemDataRegis campos = CamposDoItem(qtd, valorUnitario);
  const std::string& quantidade = campos.quantidade;
  const std::string& preco = campos.preco;
  const std::string desconto = CampoDescontoItem(qtd, valorUnitario, valorDescontoAcrescimo, tipoDescontoAcrescimo);

  // The letter names the sign even for an item without a discount.
  const bool acrescimo =
      AcrescimoNoItem(valorDescontoAcrescimo, descontoAcrescimo) || TextoDeAcrescimo(descontoAcrescimo);
  std::string letra, marca;
  if (campos.tresCasas) {
    letra = acrescimo ? "w" : "a";
    marca = "A";
  } else {
    letra = acrescimo ? "v" : "A";
  }
  std::string registro = desc + aliquota + quantidade + preco + desconto;
  std::string cmd = letra + registro + marca;
  if (ModeloDataRegis05ou06()) {
    TVornECFUnidadeMedida* u = AchaUMDDescricao(und);
    if (!u) u = AchaUMDDescricao("UN");
    if (!u) throw Exception("Unidade de Medida não cadastrada");
    const std::string indice = CodigoNumerico(u->Indice, 2, "Unidade");
    registro += indice;
    cmd += indice;
  }

  // The item as the printer will book it: a price sent with two decimals
  // gives a total truncated to cents, one with three a total rounded, and
  // the discount or increase goes in hundredths of a percent of that total,
  // to the nearest cent. Told before the frame goes, so that an item whose
  // reply is lost, or a program stopped before its state file took the
  // item, is recorded with the printer's figures.
  const bool tresCasas = !marca.empty();
  RegistraItemEnviado(StrToInt(quantidade), 3, StrToInt(preco), tresCasas ? 3 : 2, tresCasas);
  const int64_t totalCent = ItemEnviado().TotalCent;
  const int64_t ajusteCent = AjusteDoItemCent(totalCent, StrToInt(desconto), acrescimo);
  if (ajusteCent != 0) RegistraDescontoAcrescimoEnviado(ajusteCent);

  const bool primeiro = fsItensCupom.empty();
  SerieAntesDoPasso();
  EnviaItem(cmd, primeiro, registro, totalCent + ajusteCent);

  fsDescontoAcrescimoPendente = 0;
  fsTotalPagoAcumulado = 0;
  fsItensCupom.push_back(registro);
  fsSubtotalCent += totalCent + ajusteCent;
  fsTotalAcumulado = RoundTo2(fsTotalAcumulado + static_cast<double>(totalCent) / 100.0);

  if (primeiro)
    GravaEstadoAposPasso();
  else
    GravaItemINI(fsItensCupom.size() - 1);
}

int64_t TVornECFDataRegis::AjusteDoItemCent(int64_t totalCent, int64_t centesimosPercentual, bool acrescimo) {
  const int64_t ajuste = (totalCent * centesimosPercentual + 5000) / 10000;
  return acrescimo ? ajuste : -ajuste;
}

bool TVornECFDataRegis::PreveDescontoAcrescimoEnviado(const TVornECFItemEnviado& previsto, double qtd,
                                                      double valorUnitario, double valorDescontoAcrescimo,
                                                      const std::string& tipoDescontoAcrescimo,
                                                      const std::string& descontoAcrescimo, int64_t& centavos) {
  try {
    const bool acrescimo =
        AcrescimoNoItem(valorDescontoAcrescimo, descontoAcrescimo) || TextoDeAcrescimo(descontoAcrescimo);
    const std::string campo = CampoDescontoItem(qtd, valorUnitario, valorDescontoAcrescimo, tipoDescontoAcrescimo);
    centavos = AjusteDoItemCent(previsto.TotalCent, StrToInt(campo), acrescimo);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string TVornECFDataRegis::CampoDescontoItem(double qtd, double valorUnitario, double valorDescontoAcrescimo,
                                                 const std::string& tipoDescontoAcrescimo) {
  if (tipoDescontoAcrescimo == "%") return CampoNumerico(valorDescontoAcrescimo, 100, 4, "Desconto");
  const double bruto = valorUnitario * qtd;
  if (valorDescontoAcrescimo == 0) return "0000";
  // A value off an item worth nothing is no percentage at all.
  if (bruto == 0 || !std::isfinite(bruto))
    RecusaCampo("Desconto", FloatToStr(valorDescontoAcrescimo), "item de valor zero não aceita desconto em valor");
  return CampoNumerico(valorDescontoAcrescimo / bruto, 10000, 4, "Desconto");
}

void TVornECFDataRegis::EnviaItem(const std::string& cmd, bool primeiro, const std::string& registro,
                                  int64_t liquidoCent) {
  // Noted before it goes: a program stopped once the printer took the item
  // and before the file took it finds it at its restart, and asks the
  // printer whether it was sold.
  const std::optional<std::string> antes = GravaItemEnviandoINI(registro, liquidoCent);
  // An item the printer shows it never took leaves the file as it was.
  auto desfazNota = [this, &antes] {
    try {
      RestauraArquivoEstado(antes);
    } catch (const std::exception&) {
      // The note stays: the next activation finds the printer's subtotal
      // unmoved and drops it.
    }
  };
  try {
    if (primeiro)
      EnviaImpressao(cmd, 10);
    else
      EnviaComando(cmd);
  } catch (...) {
    const std::exception_ptr falha = std::current_exception();
    if (!FalhaIncerta(falha)) {
      desfazNota();
      throw;
    }
    // The reply was lost: the printer's subtotal tells whether it booked
    // the item (sending it again on a guess could sell it twice).
    const int64_t subtotalAntes = fsSubtotalCent;
    const bool feito = LiquidaLancamento("Item", falha, [this, subtotalAntes, liquidoCent] {
      TLeituraApuracao r;
      const int64_t agora = SubtotalDaImpressoraCent();
      if (liquidoCent == 0) {
        r.Leitura = "Subtotal " + IntToStr(agora) + ", item de valor zero";
        return r;
      }
      return ComparaContador("Subtotal", subtotalAntes, agora, liquidoCent);
    });
    if (!feito) {
      desfazNota();
      std::rethrow_exception(falha);
    }
  }
}

void TVornECFDataRegis::SubtotalizaCupom(double descontoAcrescimo, const std::string& mensagemRodape) {
  if (fsTotalPagoAcumulado != 0) throw Exception("SubTotalizaCupom já efetuado");
  SerieAntesDoPasso();
  EnviaLinhasMensagemDataRegis(mensagemRodape);
  fsDescontoAcrescimoPendente = descontoAcrescimo;
  fsTotalPagoAcumulado = 0;
  GravaEstadoINI();
}

std::string TVornECFDataRegis::ObservacaoPagamento(const std::string& observacao) const {
  return Conjunto0304() ? CompletaDireita(TextoCampo(observacao), 18) : std::string();
}

void TVornECFDataRegis::EfetuaPagamento(const std::string& codFormaPagto, double valor,
                                        const std::string& observacao, bool /*imprimeVinculado*/) {
  const std::string codigo = CodigoNumerico(codFormaPagto, 2, "Forma de Pagamento");
  const std::string valorCampo = CampoCentavos(valor, 14, "Valor");
  std::string cmd;
  // The subtotal's discount or increase goes with this payment: the
  // printer's balance moves by it too.
  int64_t ajusteCent = 0;
  if (fsDescontoAcrescimoPendente != 0) {
    const double p = std::fabs(fsDescontoAcrescimoPendente);
    const int64_t centavos = RoundTiesEven(static_cast<double>(RoundTiesEven(p * 10000)) * 100 / 10000);
    cmd = "c" + codigo + ObservacaoPagamento(observacao) + valorCampo +
          CampoInteiro(centavos, 14, "Desconto/Acréscimo") + (fsDescontoAcrescimoPendente > 0 ? "A" : "D");
    ajusteCent = fsDescontoAcrescimoPendente > 0 ? centavos : -centavos;
  } else {
    cmd = "D" + codigo + ObservacaoPagamento(observacao) + valorCampo;
  }
  SerieAntesDoPasso();
  // The balance before the payment: what a lost reply is settled against.
  const int64_t saldoAntes = LeAntesDoLancamento("saldo", [this] { return SaldoDaImpressoraCent(); });
  const int64_t saldoEsperado = saldoAntes + ajusteCent - StrToInt(valorCampo);
  try {
    EnviaImpressao(cmd, 15);
  } catch (...) {
    const std::exception_ptr falha = std::current_exception();
    if (!FalhaIncerta(falha)) throw;
    // Paying again on a guess could pay twice: the printer's state and
    // balance tell whether it took the payment.
    if (!LiquidaLancamento("Pagamento", falha,
                           [this, saldoAntes, saldoEsperado] { return ApuraPagamento(saldoAntes, saldoEsperado); }))
      std::rethrow_exception(falha);
  }
  ++fsPagamentosAceitos;
  PagamentoFeito(valor);
  GravaEstadoAposPasso();
}

int64_t TVornECFDataRegis::SaldoDaImpressoraCent() {
  const std::string resposta = EnviaComando("C");
  const std::string digitos = Copy(resposta, 2, 14);
  const char letra = CharEm(resposta, 1);
  int64_t centavos = 0;
  if ((letra != 'S' && letra != 'T') || digitos.size() != 14 ||
      digitos.find_first_not_of("0123456789") != std::string::npos || !TryStrToInt(digitos, centavos))
    RespostaInvalida("saldo", Copy(resposta, 1, 15));
  return letra == 'S' ? centavos : -centavos;
}

TVornECFClass::TLeituraApuracao TVornECFDataRegis::ApuraPagamento(int64_t saldoAntes, int64_t saldoEsperado) {
  // Readings change nothing: one the line spoiled is taken again.
  const int64_t letra = LeFiguraComTentativas([this]() -> int64_t {
    const std::string r = PedeStatus();
    if (r.empty()) RespostaInvalida("estado", r);
    return static_cast<unsigned char>(r[0]);
  });
  const int64_t saldo = LeFiguraComTentativas([this] { return SaldoDaImpressoraCent(); });
  TLeituraApuracao r;
  r.Leitura = std::string("estado ") + static_cast<char>(letra) + ", saldo " + IntToStr(saldoAntes) + " -> " +
              IntToStr(saldo);
  const bool aberto = letra == 'V' || letra == 'F';
  if (aberto && saldo == saldoAntes) {
    r.Resultado = TApuracao::NaoFeito;
  } else if (saldoEsperado <= 0) {
    // Paid in full, the receipt ends: the printer is free again.
    if (letra == 'L') r.Resultado = TApuracao::Feito;
  } else if (aberto && saldo == saldoEsperado) {
    r.Resultado = TApuracao::Feito;
  }
  return r;
}

void TVornECFDataRegis::PagamentoFeito(double valor) {
  fsTotalAcumulado = 0;
  fsTotalPagoAcumulado += valor - fsDescontoAcrescimoPendente;
  fsDescontoAcrescimoPendente = 0;
}

bool TVornECFDataRegis::FalhaIncerta(std::exception_ptr falha) const {
  try {
    std::rethrow_exception(falha);
  } catch (const EVornECFSemResposta&) {
    return !fsRecusou;
  } catch (...) {
  }
  return false;
}

void TVornECFDataRegis::FechaCupom(const std::string& /*observacao*/, int /*codigoExtra*/) {
  ZeraCupom(false);
  GravaEstadoAposPasso();
}

void TVornECFDataRegis::CancelaCupom() {
  const TVornECFEstado estado = Estado();
  SerieAntesDoPasso();
  bool envia = true;
  std::string cooAntes;
  // The receipt's COO noted before the payment that ends it: a program
  // stopped between that payment and the "F" finishes the cancel when it
  // starts again (RetomaCancelamento).
  auto anota = [&] {
    cooAntes = LeCOOParaCancelar();
    fsCancelandoCOO = cooAntes;
    GravaEstadoINI();
  };
  // A payment the printer did not take (or that no one can tell it took)
  // leaves no cancel under way: the receipt may yet be paid for real, and
  // must never be cancelled on a restart then.
  auto paga = [&](double valor, double pendente) {
    const int aceitos = fsPagamentosAceitos;
    try {
      PagaParaCancelar(valor);
    } catch (...) {
      if (fsPagamentosAceitos == aceitos && !fsCancelandoCOO.empty()) {
        fsDescontoAcrescimoPendente = pendente;
        fsCancelandoCOO.clear();
        try {
          GravaEstadoINI();
        } catch (...) {
        }
      }
      throw;
    }
  };
  if (estado == estVenda) {
    // A zero subtotal is paid and the receipt ends without "F"; that must be
    // the printer's figure, not a reply that could not be read, or an open
    // receipt would be reported cancelled.
    double s = 0;
    std::string resposta;
    if (!LeSubtotal(s, resposta)) RespostaInvalida("subtotal", Copy(resposta, 1, 15));
    if (fsTotalPagoAcumulado != 0) throw Exception("SubTotalizaCupom já efetuado");
    envia = s != 0;
    if (envia) anota();
    // The subtotal with nothing off: kept in memory only until the payment
    // is taken, so a payment the printer never got leaves the receipt's
    // pending discount, in memory and in the file, as it was.
    const double pendente = fsDescontoAcrescimoPendente;
    const int aceitos = fsPagamentosAceitos;
    AoSair desfaz([this, pendente, aceitos] {
      if (fsPagamentosAceitos == aceitos) fsDescontoAcrescimoPendente = pendente;
    });
    fsDescontoAcrescimoPendente = 0;
    paga(s, pendente);
  } else if (estado == estPagamento) {
    const double s = Subtotal();
    anota();
    paga(s, fsDescontoAcrescimoPendente);
  }
  if (envia) EnviaCancelamento(cooAntes);
  ZeraCupom(true);
  GravaEstadoAposPasso();
}

void TVornECFDataRegis::PagaParaCancelar(double valor) {
  try {
    EfetuaPagamento("00", valor, "", false);
  } catch (...) {
    const std::exception_ptr falha = std::current_exception();
    if (!FalhaIncerta(falha)) throw;
    // The reply was lost: the printer tells whether it took the payment.
    // The receipt paid in full is no longer open, and the cancellation goes
    // on with its "F"; still open, the payment never reached it, and the
    // failure passes on with the receipt as it was (paying again on a guess
    // could pay it twice). Unreadable: left as it is, and the caller is
    // told its state is unknown.
    if (EstadoAposFalha(falha) != estLivre) throw;
    ++fsPagamentosAceitos;
    PagamentoFeito(valor);
    GravaEstadoAposPasso();
  }
}

std::string TVornECFDataRegis::LeCOOParaCancelar() {
  // A read whose reply was lost is asked again.
  for (int leitura = 1;; ++leitura) {
    try {
      return Trim(NumCupom());
    } catch (...) {
      if (leitura >= TentativasCancelamento || !FalhaIncerta(std::current_exception())) throw;
    }
  }
}

void TVornECFDataRegis::EnviaCancelamento(std::string cooAntes) {
  // "F" cancels the receipt the payment has just finished and prints the
  // cancellation with a COO of its own: the COO read before it is what a
  // lost reply is settled against.
  if (cooAntes.empty()) cooAntes = LeCOOParaCancelar();
  for (int envio = 1;; ++envio) {
    try {
      EnviaImpressao("F", 20);
      return;
    } catch (...) {
      const std::exception_ptr falha = std::current_exception();
      if (!FalhaIncerta(falha)) throw;
      const TVornECFSituacao s = SituacaoAposFalha(falha);
      if (s.Estado == estDesconhecido || s.COO.empty() || cooAntes.empty()) ErroEstadoDesconhecido(falha);
      // A new document on a free printer: the cancellation was printed, and
      // the call ends as if its reply had come (the log keeps the failure
      // and the reading that settled it).
      if (s.Estado == estLivre && s.COO != cooAntes) return;
      // Free with the COO it had before "F": the printer shows that no
      // cancellation was printed, so "F" never reached it and the receipt
      // to cancel is still its last one. "F" goes again: not a guess, and a
      // receipt paid off only to be cancelled must not stay booked with
      // that payment. Anything else passes on with the receipt as it is.
      if (s.Estado != estLivre || envio >= TentativasCancelamento) throw;
    }
  }
}

void TVornECFDataRegis::CancelaItemVendido(int numItem) {
  if (numItem < 1 || numItem > static_cast<int>(fsItensCupom.size()))
    throw Exception("Item (" + InteiroComZeros(numItem, 3) + ") não encontrado");
  // The subtotal before the cancel: what a lost reply is settled against
  // (the cancel takes off what the printer booked for the item).
  const int64_t antes = LeAntesDoLancamento("subtotal", [this] { return SubtotalDaImpressoraCent(); });
  try {
    EnviaComando("b" + fsItensCupom[static_cast<size_t>(numItem - 1)]);
  } catch (...) {
    const std::exception_ptr falha = std::current_exception();
    if (!FalhaIncerta(falha)) throw;
    if (!LiquidaLancamento("CancelaItemVendido", falha, [this, antes] {
          return ComparaQueda("Subtotal", antes, LeFiguraComTentativas([this] { return SubtotalDaImpressoraCent(); }));
        }))
      std::rethrow_exception(falha);
  }
  fsTotalAcumulado = Subtotal();
  fsSubtotalCent = RoundTiesEven(fsTotalAcumulado * 100);
}

void TVornECFDataRegis::EnviaLinhasMensagemDataRegis(const std::string& texto) {
  if (Trim(texto).empty()) return;
  const TLinhas linhas = LinhasDeTexto(QuebraLinhas(TextoCampoLinhas(texto), fpColunas, 6, false));
  std::string cmd = "S";
  for (size_t k = 0; k < 6; ++k) {
    if (k < linhas.size())
      cmd += "S" + CompletaDireita(linhas[k], fpColunas);
    else
      cmd += "N" + Brancos(fpColunas);
  }
  EnviaComando(cmd);
}

// ---------------------------------------------------------------------------
// Non-fiscal receipt

void TVornECFDataRegis::EmiteComprovanteNaoFiscal(const std::string& codCNF, double valor,
                                                  const std::string& codFormaPagto, const std::string& obs,
                                                  int /*codigoExtra*/) {
  TVornECF* dono = Owner();
  if (!dono) throw Exception("Impressora " + fpModeloStr + " sem componente para emitir o comprovante");
  // Through the component, so that the receipt is logged, mirrored and
  // recorded as a non-fiscal document (its opening and its payment reach the
  // RFD writer). The opening sends nothing: the item opens the receipt on the
  // printer, and the payment ends it.
  TVornECF& comp = *dono;
  TVornECFNaoFiscalEmCurso doc(comp, TVornECFNaoFiscalEmCurso::Item, TVornECFNaoFiscalEmCurso::Pagamento);
  const auto recusa = [this](const std::exception&) { return fsRecusou; };
  std::exception_ptr falha;
  bool recusado = false;
  // What the component's part of a step left failing once the printer had
  // taken it (the mirror): the caller learns it once the receipt is ended.
  std::exception_ptr pendente;
  const auto concluiPasso = [&] {
    try {
      doc.ConcluiPasso();
    } catch (...) {
      if (!pendente) pendente = std::current_exception();
    }
  };

  doc.Passo(doc.Abertura, [&] { comp.AbreNaoFiscal(""); });

  // The item. The printer's own types 90 to 99 need not be in the
  // component's list (the 03 and 04 forms list none): such an item goes
  // straight to the driver, without its mirror line.
  const bool tipoListado = comp.AchaCNFIndice(codCNF) != nullptr;
  if (!doc.TentaEGuarda(
          doc.Item,
          [&] {
            if (tipoListado)
              comp.RegistraItemNaoFiscal(codCNF, valor, obs);
            else
              RegistraItemNaoFiscal(codCNF, valor, obs);
          },
          recusa, falha, recusado)) {
    // Refused, or never sent: nothing of this call is open. A lost reply:
    // the printer tells whether it booked the item (the receipt open with
    // its value); when it did, the receipt goes on to its payment, since
    // sending the item again would book it twice.
    if (recusado || !FalhaIncerta(falha) || !ItemNaoFiscalRegistrado(falha, valor)) std::rethrow_exception(falha);
    concluiPasso();
    doc.Abriu();
  }

  // Once the item opened the receipt, a failure of what follows a step the
  // printer took (the mirror) must not stop the receipt: this printer has no
  // cancel for it, and only the payment ends it. The failure reaches the
  // caller once the receipt is ended (Conclui). The subtotal of nothing
  // sends nothing: its own failure leaves the payment to tell.
  doc.Tenta(doc.Subtotal, [&] { comp.SubtotalizaNaoFiscal(0, ""); });

  // The payment. A lost reply after the printer took it leaves the printer
  // free: the component settles that (the receipt finished). This printer
  // has no cancel for a non-fiscal receipt, so one this call opened and the
  // printer still holds unpaid is paid (the step it never got), never left
  // open.
  for (int vez = 1;; ++vez) {
    if (doc.TentaEGuarda(
            doc.Pagamento, [&] { comp.EfetuaPagamentoNaoFiscal(codFormaPagto, valor, "", false); }, recusa, falha,
            recusado))
      break;
    // A refusal leaves the receipt open: the caller learns why it was not
    // paid.
    if (recusado || !FalhaIncerta(falha)) std::rethrow_exception(falha);
    // Still open with nothing paid: the payment never reached the printer
    // and is sent once more. Anything else cannot be settled here: the
    // receipt is left as it is.
    const TVornECFSituacao s = SituacaoAposFalha(falha);
    const bool naoPago = s.Estado == estNaoFiscal && s.Subtotal >= 0 &&
                         RoundTiesEven(s.Subtotal * 100) == RoundTiesEven(valor * 100);
    if (!naoPago) ErroEstadoDesconhecido(falha);
    if (vez >= 2) std::rethrow_exception(falha);
  }

  doc.Tenta(doc.Fechamento, [&] { comp.FechaNaoFiscal("", 0); });
  doc.Conclui();
  if (pendente) std::rethrow_exception(pendente);
}

void TVornECFDataRegis::AbreNaoFiscal(const std::string& /*cpfCnpj*/) {
  fsTotalPagoAcumulado = 0;
  fsDescontoAcrescimoPendente = 0;
}

void TVornECFDataRegis::RegistraItemNaoFiscal(const std::string& codCNF, double valor, const std::string& obs) {
  std::string o = TextoCampo(Trim(obs));
  if (o.empty())
    o = std::string(36, '_');
  else
    o = CompletaDireita(o, o.size() > 36 ? 76 : 36);
  const int64_t cnf = StrToInt(Trim(codCNF));
  if (cnf < 90 || cnf > 99) throw Exception("CodCnf fora da faixa permitida de 90 a 99");
  const std::string cmd = "A" + o + IntToStr(cnf) + "001000" + CampoCentavos(valor, 9, "Valor") + "000000";
  EnviaImpressao(cmd, TimeOut());
}

void TVornECFDataRegis::SubtotalizaNaoFiscal(double /*descontoAcrescimo*/, const std::string& mensagemRodape) {
  EnviaLinhasMensagemDataRegis(mensagemRodape);
  if (fsTotalPagoAcumulado != 0) throw Exception("SubTotalizaCupom já efetuado");
  fsTotalPagoAcumulado = 0;
}

void TVornECFDataRegis::EfetuaPagamentoNaoFiscal(const std::string& codFormaPagto, double valor,
                                                 const std::string& observacao, bool /*imprimeVinculado*/) {
  const std::string cmd = "D" + CodigoNumerico(codFormaPagto, 2, "Forma de Pagamento") +
                          ObservacaoPagamento(observacao) + CampoCentavos(valor, 14, "Valor");
  EnviaImpressao(cmd, 15);
  fsTotalAcumulado = 0;
  fsTotalPagoAcumulado += valor - fsDescontoAcrescimoPendente;
  fsDescontoAcrescimoPendente = 0;
}

void TVornECFDataRegis::FechaNaoFiscal(const std::string& observacao, int /*codigoExtra*/) {
  EnviaLinhasMensagemDataRegis(observacao);
}

void TVornECFDataRegis::CancelaNaoFiscal() { throw Exception("Impressora Dataregis não possui esse recurso"); }

// ---------------------------------------------------------------------------
// Readings, reports, linked receipts

void TVornECFDataRegis::AbreGaveta() { EnviaComando("N"); }

void TVornECFDataRegis::LeituraX() {
  SerieAntesDoPasso();
  if (Conjunto0304())
    EnviaImpressao("GNS", 75);
  else
    EnviaImpressao("G", 33);
  ZeraCupom(true);
  GravaEstadoAposPasso();
}

void TVornECFDataRegis::LeituraXSerial(TLinhas& linhas) {
  linhas.clear();
  linhas = LinhasDeTexto(EnviaComandoTimeOut("GSN", 15));
}

void TVornECFDataRegis::ReducaoZ(TDateTime /*dataHora*/) {
  SerieAntesDoPasso();
  // The reduction counter before the Z: what a lost reply is settled
  // against (a Z sent again on a guess could close the next day).
  const auto leCRZ = [this] { return DigitosDaResposta(Trim(NumCRZ()), "NumCRZ", fpModeloStr); };
  const int64_t crzAntes = LeAntesDoLancamento("NumCRZ", leCRZ);
  try {
    if (Conjunto0304())
      EnviaImpressao("HN", 145);
    else
      EnviaImpressao("H", 35);
  } catch (...) {
    const std::exception_ptr falha = std::current_exception();
    if (!FalhaIncerta(falha)) throw;
    if (!LiquidaLancamento("ReducaoZ", falha, [&] {
          // The Z counter goes round after its last number: six digits on
          // the sets that read it from "gSN", four on the others.
          return ComparaContador("NumCRZ", crzAntes, LeFiguraComTentativas(leCRZ), 1, Conjunto0304() ? 6 : 4);
        }))
      std::rethrow_exception(falha);
  }
  ZeraCupom(true);
  GravaEstadoAposPasso();
}

void TVornECFDataRegis::AbreRelatorioGerencial(int /*indice*/) {
  // The report opens under a COO of its own.
  const std::string cmd = (Conjunto0304() ? "j" : "j00") + Brancos(fpColunas);
  EnviaApuradoPorContagem(
      "AbreRelatorioGerencial", "NumCupom", [&] { EnviaImpressao(cmd, Conjunto0304() ? 75 : 15); },
      [this] { return DigitosDaResposta(Trim(NumCupom()), "NumCupom", fpModeloStr); }, DigitosCOO);
}

void TVornECFDataRegis::LinhaRelatorioGerencial(const std::string& linha, int /*codigoExtra*/) {
  ImprimeLinhasTexto(TextoCampoLinhas(linha), Conjunto0304() ? "j" : "j00");
}

void TVornECFDataRegis::AbreCupomVinculado(const std::string& /*COO*/, const std::string& codFormaPagto,
                                           const std::string& codComprovanteNaoFiscal, double /*valor*/) {
  if (!AchaFPGIndice(codFormaPagto))
    throw Exception("Forma de Pagamento: " + codFormaPagto + " não foi cadastrada.");
  std::string cmd;
  if (Conjunto0304()) {
    cmd = "J" + CodigoNumerico(codFormaPagto, 2, "Forma de Pagamento") + Brancos(38);
  } else {
    const std::string cnf = Trim(codComprovanteNaoFiscal).empty()
                                ? std::string("00")
                                : CodigoNumerico(codComprovanteNaoFiscal, 2, "Comprovante Não Fiscal");
    cmd = "J" + cnf + Brancos(40);
  }
  // The linked receipt takes no COO here: the printer found holding a
  // report where it held none shows it opened.
  EnviaApuradoPorContagem(
      "AbreCupomVinculado", "Estado", [&] { EnviaImpressao(cmd, 15); },
      [this]() -> int64_t { return SituacaoDocumento().Estado == estRelatorio ? 1 : 0; });
}

void TVornECFDataRegis::LinhaCupomVinculado(const std::string& linha) {
  ImprimeLinhasTexto(TextoCampoLinhas(linha), Conjunto0304() ? "J" : "J00");
}

void TVornECFDataRegis::FechaRelatorio() {
  if (Estado() != estRelatorio) return;
  try {
    EnviaImpressao("k", 15);
  } catch (const EVornECFSemResposta&) {
    // After a lost reply the report may be closed already: "K" goes only
    // while the printer still holds it open (an unreadable state raises,
    // saying so). A refusal of "k" goes on to "K" at once.
    const std::exception_ptr falha = std::current_exception();
    if (FalhaIncerta(falha) && EstadoAposFalha(falha) != estRelatorio) return;
    EnviaImpressao("K", 15);
  }
}

void TVornECFDataRegis::LeituraMemoriaFiscal(TDateTime dataInicial, TDateTime dataFinal, bool /*simplificada*/) {
  if (Conjunto0304()) throw Exception("Essa Impressora Fiscal não possui este recurso");
  const std::string cmd = "IN" + FormatDateTime("ddmmyy", CampoData(dataInicial, "Data Inicial")) +
                          FormatDateTime("ddmmyy", CampoData(dataFinal, "Data Final"));
  const int dias = static_cast<int>(std::min<int64_t>(Trunc(std::fabs(Trunc(dataFinal) - Trunc(dataInicial))), 100000));
  EnviaImpressao(cmd, dias + 20);
}

void TVornECFDataRegis::LeituraMemoriaFiscal(int reducaoInicial, int reducaoFinal, bool /*simplificada*/) {
  const std::string cmd =
      "iN" + CampoInteiro(reducaoInicial, 4, "Redução Inicial") + CampoInteiro(reducaoFinal, 4, "Redução Final");
  EnviaComandoTimeOut(cmd, static_cast<int>(Trunc((reducaoFinal - reducaoInicial) / 2.0 + 10)));
}

void TVornECFDataRegis::LeituraMemoriaFiscalSerial(TDateTime dataInicial, TDateTime dataFinal, TLinhas& linhas,
                                                   bool /*simplificada*/) {
  if (Conjunto0304()) throw Exception("Essa Impressora Fiscal não possui este recurso");
  linhas.clear();
  const std::string cmd = "IS" + FormatDateTime("ddmmyy", CampoData(dataInicial, "Data Inicial")) +
                          FormatDateTime("ddmmyy", CampoData(dataFinal, "Data Final"));
  const int64_t dias = std::min<int64_t>(Trunc(std::fabs(Trunc(dataFinal) - Trunc(dataInicial))), 100000);
  linhas = LinhasDeTexto(EnviaComandoTimeOut(cmd, static_cast<int>(Trunc(dias / 2.0 + 10))));
}

void TVornECFDataRegis::LeituraMemoriaFiscalSerial(int, int, TLinhas&, bool) {
  throw Exception("Impressora fiscal não possui este recurso");
}

}  // namespace vorn
