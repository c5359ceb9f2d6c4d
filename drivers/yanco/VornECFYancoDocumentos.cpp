// Receipts, reports, readings and the drawer of the Yanco driver.
#include <cmath>
#include <exception>

#include "core/VornMensagens.h"
#include "core/VornNumeros.h"
#include "core/VornUtil.h"
#include "drivers/comum/Campos.h"
#include "drivers/comum/LeituraRepetida.h"
#include "drivers/yanco/VornECFYanco.h"
#include "platform/AoSair.h"
#include "platform/Relogio.h"

namespace vorn {

namespace {

// A text cleaned of control bytes, cut or right-filled to `largura`.
std::string Texto(const std::string& texto, int largura) { return CompletaDireita(TextoCampo(texto), largura); }

}  // namespace

// ---------------------------------------------------------------------------
// Booking steps settled by the printer's books

void TVornECFYanco::EnviaLancamento(const std::string& cmd, int timeOut, const std::string& operacao,
                                    const TApura& apura) {
  for (;;) {
    std::exception_ptr falha;
    bool handshakePerdido = false;
    {
      AoSair fim([this] { fsEmLancamento = false; });
      fsEmLancamento = true;
      fsQuadroTransmitido = fsRecusado = fsHandshakePerdido = false;
      try {
        EnviaComandoTimeOut(cmd, timeOut);
        return;
      } catch (const std::exception&) {
        // Refused before the frame left (inactive, busy), or refused by the
        // printer itself: it has nothing of the command.
        if (!fsQuadroTransmitido || fsRecusado) throw;
        falha = std::current_exception();
        handshakePerdido = fsHandshakePerdido;
      }
    }
    // The subtotal kept from before describes a receipt this failure may
    // have changed: whatever follows reads it again.
    fsSubtotalCent.reset();
    if (LiquidaLancamento(operacao, falha, apura)) return;
    // Not carried out. A lost handshake is the operator's to retry, now that
    // sending again cannot book the step twice; anything else passes on.
    ReenviaSeOOperadorPedir(falha, handshakePerdido);
  }
}


int64_t TVornECFYanco::LeNumero(const std::string& cmd, const std::string& campo, int inicio, int tamanho) {
  // A reading changes nothing: a reply that was not the one asked for (a
  // late reply to the step being settled, one for another frame, one cut or
  // lost) is simply read again, a few times.
  return LeNumeroComTentativas([this, &cmd] { return EnviaComando(cmd); }, inicio, tamanho, campo, fpModeloStr,
                               [this] { return fsFalhaNoHandshake; },
                               [this](const std::string& linha) { GravaLog(linha); });
}

TVornECFYanco::TApura TVornECFYanco::ApuraSubtotal(int64_t passoCent) {
  if (!fsSubtotalCent) fsSubtotalCent = LeAntesDoLancamento("Subtotal", [this] { return LeSubtotalCent(); });
  const int64_t antes = *fsSubtotalCent;
  return [this, antes, passoCent] {
    const int64_t depois = LeSubtotalCent();
    TLeituraApuracao r;
    r.Leitura = "Subtotal " + IntToStr(antes) + " -> " + IntToStr(depois);
    // A step of nothing leaves the two cases alike: unknown.
    if (passoCent == 0) return r;
    if (depois == antes)
      r.Resultado = TApuracao::NaoFeito;
    else if (depois == antes + passoCent)
      r.Resultado = TApuracao::Feito;
    return r;
  };
}

TVornECFYanco::TApura TVornECFYanco::ApuraCOO() {
  const int64_t antes = LeAntesDoLancamento("NumCupom", [this] { return LeCOO(); });
  // The receipt number is six digits and goes round after 999999.
  return [this, antes] { return ComparaContador("NumCupom", antes, LeCOO(), 1, 6); };
}

TVornECFYanco::TApura TVornECFYanco::ApuraFimCupom() {
  // Only a receipt in course is finished: the step is sent while one is.
  return [this] {
    const std::string st = Status();
    TLeituraApuracao r;
    const char recibo = CharEm(st, 11);
    r.Leitura = "Status " + std::string(1, recibo != 0 ? recibo : '?');
    if (recibo == '2' || recibo == '4')
      r.Resultado = TApuracao::NaoFeito;
    else if (recibo >= '0' && recibo <= '9')
      r.Resultado = TApuracao::Feito;
    return r;
  };
}

// ---------------------------------------------------------------------------
// Fiscal receipt

void TVornECFYanco::AbreCupom() {
  // The receipt gets the next COO when the printer opens it.
  EnviaLancamento("130", 40, "AbreCupom", ApuraCOO());
  fsSubtotalCent = 0;
  fsProximoItem = 1;
  fsCupomAberto = true;
  // A new receipt starts unpaid: a payment flag or amount left by an earlier
  // receipt (ended by a failure, or by the printer behind the driver's back)
  // would make this receipt's subtotal discount be skipped.
  fsEmPagamento = false;
  if (fsTotalPagoAcumulado != 0) AcumulaTotalPago(0);
}

TVornECFYanco::ItemYanco TVornECFYanco::CamposItem(double qtd, double valorUnitario) {
  ItemYanco it;
  it.Unitario = CampoNumerico(valorUnitario, 1000, 9, "ValorUnitario");
  it.Quantidade = CampoQuantidade(qtd, 3, 7, "Qtd");
  // The total of the quantity and price as sent, in thousandths, rounded
  // (Round: halves to the even neighbour), so that it is the one the printer
  // computes. The printer books it in cents, the third decimal dropped: a
  // rounding that carried into the cents (0.333 x 10.99 = 3.65967, sent as
  // 3.660) books the cent above the product truncated.
  it.TotalMil = ProdutoDecimal(StrToInt(it.Quantidade), 3, StrToInt(it.Unitario), 3, 3, true);
  it.TotalCent = it.TotalMil / 10;
  return it;
}

std::string TVornECFYanco::CampoDescontoItem(double valorDescontoAcrescimo, const std::string& tipoDescontoAcrescimo,
                                             const std::string& descontoAcrescimo, int64_t itemCent,
                                             int64_t& passoCent) {
  const bool reduz = !AcrescimoNoItem(valorDescontoAcrescimo, descontoAcrescimo);
  // The adjustment as the printer books it, in cents: an amount sent in
  // thousandths without the third decimal, or a percentage (hundredths) of
  // the item's cents with the fraction of a cent dropped.
  std::string campo;
  int64_t cent = 0;
  if (tipoDescontoAcrescimo != "%") {
    const std::string valor = CampoNumerico(valorDescontoAcrescimo, 1000, 12, "ValorDescontoAcrescimo");
    campo = valor + "0000" + (reduz ? "0" : "2");
    cent = StrToInt(valor) / 10;
  } else {
    const std::string pct = CampoNumerico(valorDescontoAcrescimo, 100, 4, "ValorDescontoAcrescimo");
    campo = std::string(12, '0') + pct + (reduz ? "1" : "3");
    cent = itemCent * StrToInt(pct) / 10000;
  }
  passoCent = reduz ? -cent : cent;
  return campo;
}

bool TVornECFYanco::PreveItemEnviado(double qtd, double valorUnitario, TVornECFItemEnviado& previsto) {
  if (qtd > 9999) return false;
  try {
    const ItemYanco it = CamposItem(qtd, valorUnitario);
    previsto = ItemComoEnviado(StrToInt(it.Quantidade), 3, StrToInt(it.Unitario), 3, it.TotalCent);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TVornECFYanco::PreveDescontoAcrescimoEnviado(const TVornECFItemEnviado& previsto, double qtd,
                                                  double valorUnitario, double valorDescontoAcrescimo,
                                                  const std::string& tipoDescontoAcrescimo,
                                                  const std::string& descontoAcrescimo, int64_t& centavos) {
  (void)qtd, (void)valorUnitario;
  if (!(valorDescontoAcrescimo > 0)) return false;
  try {
    CampoDescontoItem(valorDescontoAcrescimo, tipoDescontoAcrescimo, descontoAcrescimo, previsto.TotalCent, centavos);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TVornECFYanco::VendeItem(const std::string& codigo, const std::string& descricao,
                              const std::string& aliquotaICMS, double qtd, double valorUnitario,
                              double valorDescontoAcrescimo, const std::string& unidade,
                              const std::string& tipoDescontoAcrescimo, const std::string& descontoAcrescimo) {
  (void)unidade;
  if (qtd > 9999) throw EVornECFCMDInvalido("Quantidade deve ser inferior a 9999.");
  // Every field is checked before anything goes, so a refused item leaves the
  // numbering as it was.
  const std::string cod = CompletaDireita(CampoCodigo(codigo, 0, 13, TipoCodigo::Imprimivel, "Codigo"), 13);
  const std::string aliquota = CampoCodigo(aliquotaICMS, 2, 2, TipoCodigo::Alfanumerico, "AliquotaICMS");
  const ItemYanco item = CamposItem(qtd, valorUnitario);
  const std::string total = CampoInteiro(item.TotalMil, 12, "Total do item");
  // Arredonda keeps the base answer (false): the item is booked as above.
  const int64_t itemCent = item.TotalCent;
  std::string desconto;
  int64_t passo = 0;
  if (valorDescontoAcrescimo > 0)
    desconto = CampoDescontoItem(valorDescontoAcrescimo, tipoDescontoAcrescimo, descontoAcrescimo, itemCent, passo);

  if (!fsCupomAberto) fsProximoItem = 1;
  const std::string numero = CampoInteiro(fsProximoItem, 3, "Número do item");
  const std::string texto = CompletaDireita(numero + " " + Copy(TextoCampo(descricao), 1, 26), 30);
  try {
    EnviaLancamento("14" + cod + texto + item.Unitario + item.Quantidade + total + aliquota + "0", 12, "VendeItem",
                    ApuraSubtotal(itemCent));
  } catch (const EVornECFResultadoDesconhecido&) {
    // Perhaps booked under this number: the next item takes the one after,
    // so that no two items can ever carry the same number.
    ++fsProximoItem;
    fsCupomAberto = true;
    throw;
  }
  ++fsProximoItem;
  fsCupomAberto = true;
  if (fsSubtotalCent) *fsSubtotalCent += itemCent;
  RegistraItemEnviado(StrToInt(item.Quantidade), 3, StrToInt(item.Unitario), 3, false);
  // The writer takes the item as the printer booked it (see CamposItem).
  fpItemEnviado.TotalCent = itemCent;

  if (!desconto.empty()) {
    EnviaLancamento("18" + desconto, 0, "DescontoAcrescimoItem", ApuraSubtotal(passo));
    if (fsSubtotalCent) *fsSubtotalCent += passo;
    RegistraDescontoAcrescimoEnviado(passo);
  }
}

void TVornECFYanco::SubtotalizaCupom(double descontoAcrescimo, const std::string& mensagemRodape) {
  (void)mensagemRodape;
  if (fsEmPagamento) return;
  if (descontoAcrescimo != 0) {
    const std::string valor = CampoNumerico(std::fabs(descontoAcrescimo), 1000, 13, "DescontoAcrescimo");
    // Booked in cents, the third decimal dropped.
    const int64_t passo = (descontoAcrescimo > 0 ? 1 : -1) * (StrToInt(valor) / 10);
    EnviaLancamento("1B" + valor + "0000" + (descontoAcrescimo > 0 ? "2" : "0"), 0, "SubtotalizaCupom",
                    ApuraSubtotal(passo));
    if (fsSubtotalCent) *fsSubtotalCent += passo;
  }
  fsEmPagamento = true;
  AcumulaTotalPago(0);
}

void TVornECFYanco::EfetuaPagamento(const std::string& codFormaPagto, double valor, const std::string& observacao,
                                    bool imprimeVinculado) {
  (void)observacao;
  (void)imprimeVinculado;
  const std::string codigo = CodigoNumerico(codFormaPagto, 2, "CodFormaPagto");
  // The printer keeps no amount paid it can tell: the first payment of the
  // receipt shows in its status (sale to payment); a later one cannot be
  // told from the books, and its lost reply leaves the outcome unknown.
  const bool primeiro = fsTotalPagoAcumulado == 0;
  EnviaLancamento("15" + codigo + CampoNumerico(valor, 1000, 13, "Valor"), 10, "EfetuaPagamento", [this, primeiro] {
    TLeituraApuracao r;
    if (!primeiro) return r;
    const char recibo = CharEm(Status(), 11);
    r.Leitura = "Status " + std::string(1, recibo != 0 ? recibo : '?');
    if (recibo == '2')
      r.Resultado = TApuracao::NaoFeito;
    else if (recibo == '4')
      r.Resultado = TApuracao::Feito;
    return r;
  });
  AcumulaTotalPago(valor);
  fsEmPagamento = true;
}

void TVornECFYanco::FechaCupom(const std::string& observacao, int codigoExtra) {
  (void)codigoExtra;
  std::string obs;
  for (char c : observacao)
    if (c != '\n') obs += c;
  EnviaLancamento("1600" + Texto(obs, 168), 40, "FechaCupom", ApuraFimCupom());
  fsSubtotalCent.reset();
  fsCupomAberto = false;
  fsEmPagamento = false;
  AcumulaTotalPago(0);
  fpDevice->Serial().LimpaBuffers();
}

void TVornECFYanco::CancelaCupom() {
  // The status picks the cancel to send: one the line spoiled is read again
  // before the cancel is refused.
  const std::string st = LeAntesDoLancamento("Status", [this] { return Status(); });
  fsSubtotalCent.reset();
  if (CharEm(st, 11) == '1') {
    // The last receipt closed: its cancel prints with a COO of its own.
    EnviaLancamento("1E", 40, "CancelaCupom", ApuraCOO());
  } else {
    // The receipt in course: the printer is left with none (the status is
    // read itself: Estado answers "paying" from memory).
    EnviaLancamento("1D", 40, "CancelaCupom", ApuraFimCupom());
  }
  // The receipt is gone: its payment flag must not survive it, or the next
  // receipt's subtotal discount would be skipped. What the printer still
  // reports decides what remains.
  fsEmPagamento = false;
  try {
    fsCupomAberto = (Estado() == estVenda);
    if (Subtotal() > 0) fsEmPagamento = true;
  } catch (const std::exception& e) {
    // The cancel is done: a reading that fails after it must not tell the
    // caller otherwise, or a cancel sent again would take the last receipt
    // the printer finished. The receipt is gone, so nothing stays open here.
    GravaLog(fpModeloStr + ": CancelaCupom feito; a leitura seguinte falhou: " + MensagemDe(e));
    fsCupomAberto = false;
    fsEmPagamento = false;
  }
  if (!fsEmPagamento) AcumulaTotalPago(0);
}

void TVornECFYanco::CancelaItemVendido(int numItem) {
  // A cancelled item leaves the subtotal lower.
  const std::string cmd = "35" + CampoInteiro(numItem, 3, "NumItem") + std::string(20, ' ');
  if (!fsSubtotalCent) fsSubtotalCent = LeAntesDoLancamento("Subtotal", [this] { return LeSubtotalCent(); });
  const int64_t antes = *fsSubtotalCent;
  EnviaLancamento(cmd, 0, "CancelaItemVendido", [this, antes] {
    const int64_t depois = LeSubtotalCent();
    return ComparaQueda("Subtotal", antes, depois);
  });
  // The item's total as the printer booked it is not known here.
  fsSubtotalCent.reset();
}

// ---------------------------------------------------------------------------
// Reports and readings

void TVornECFYanco::AbreGaveta() {
  EnviaComando("26");
  Sleep(100);
}

void TVornECFYanco::LeituraX() {
  if (CharEm(Status(), 3) == '3')
    EnviaComandoTimeOut("121", 40);
  else
    EnviaComandoTimeOut("241" + Texto(fpOperador, 13), 40);
}

void TVornECFYanco::ReducaoZ(TDateTime dataHora) {
  (void)dataHora;
  // The reduction counter moves with this command: a count kept from before
  // it would date every later record to the previous reduction.
  fsNumCRZCache.clear();
  const auto leCRZ = [this] { return LeNumero("2E", "NumCRZ", 755, 4); };
  const int64_t antes = LeAntesDoLancamento("NumCRZ", leCRZ);
  EnviaLancamento("221" + Texto(fpOperador, 13), 40, "ReducaoZ",
                  [antes, leCRZ] { return ComparaContador("NumCRZ", antes, leCRZ(), 1, 4); });
}

void TVornECFYanco::AbreRelatorioGerencial(int indice) {
  (void)indice;
  // Either way the report is a document with a COO of its own: a lost
  // reply is settled by it.
  const std::string cmd = CharEm(Status(), 3) == '3' ? "120" : "240" + std::string(13, ' ');
  EnviaLancamento(cmd, 40, "AbreRelatorioGerencial", ApuraCOO());
}

void TVornECFYanco::ImprimeLinhas46(const std::string& prefixo, const std::string& texto) {
  // The printer takes one line of 46 columns per command: a block of several
  // lines (or a line longer than that) goes line by line, nothing cut away.
  const std::string corpo = QuebraLinhas(texto.empty() ? std::string(" ") : texto, 46);
  for (const std::string& linha : LinhasDeTexto(corpo)) EnviaComando(prefixo + Texto(linha, 46));
}

void TVornECFYanco::LinhaRelatorioGerencial(const std::string& linha, int codigoExtra) {
  (void)codigoExtra;
  ImprimeLinhas46("2A0", linha);
}

void TVornECFYanco::LinhaCupomVinculado(const std::string& linha) { ImprimeLinhas46("2B0", linha); }

void TVornECFYanco::AbreCupomVinculado(const std::string& COO, const std::string& codFormaPagto,
                                       const std::string& codComprovanteNaoFiscal, double valor) {
  (void)codComprovanteNaoFiscal;
  (void)valor;
  (void)COO;
  if (!AchaFPGIndice(codFormaPagto))
    throw Exception("Forma de Pagamento: " + codFormaPagto + " não foi cadastrada.");
  // The printer opens the linked receipt on the last receipt's payment by
  // itself: the command carries no field. It takes a COO of its own.
  EnviaLancamento("132", 40, "AbreCupomVinculado", ApuraCOO());
}

void TVornECFYanco::FechaRelatorio() {
  // A receipt in sale is closed as FechaCupom closes it, and settled alike.
  if (CharEm(Status(), 11) == '2')
    EnviaLancamento("1600" + std::string(168, ' '), 40, "FechaRelatorio", ApuraFimCupom());
  else
    EnviaComandoTimeOut("2C", 40);
}

void TVornECFYanco::MudaHorarioVerao() { EnviaComando(HorarioVerao() ? "080" : "081"); }

void TVornECFYanco::MudaHorarioVerao(bool eHorarioVerao) {
  if (eHorarioVerao != HorarioVerao()) MudaHorarioVerao();
}

void TVornECFYanco::IdentificaOperador(const std::string& nome) { EnviaComando("11" + Texto(nome, 13)); }

void TVornECFYanco::LeituraMemoriaFiscal(TDateTime dataInicial, TDateTime dataFinal, bool simplificada) {
  (void)simplificada;
  // Two-digit years: only this century's dates can be told apart.
  CampoData(dataInicial, "DataInicial", 2000, 2099);
  CampoData(dataFinal, "DataFinal", 2000, 2099);
  const long long dias = std::llabs(static_cast<long long>(std::floor(dataFinal)) -
                                    static_cast<long long>(std::floor(dataInicial)));
  EnviaComandoTimeOut("28" + FormatDateTime("ddmmyy", dataInicial) + FormatDateTime("ddmmyy", dataFinal) +
                          "00000000" + "0",
                      static_cast<int>(std::min<long long>(dias, 100000)) + 10);
}

void TVornECFYanco::LeituraMemoriaFiscal(int reducaoInicial, int reducaoFinal, bool simplificada) {
  (void)simplificada;
  const std::string ini = CampoInteiro(reducaoInicial, 4, "ReducaoInicial");
  const std::string fim = CampoInteiro(reducaoFinal, 4, "ReducaoFinal");
  EnviaComandoTimeOut("28000000000000" + ini + fim + "1", std::abs(reducaoFinal - reducaoInicial) + 10);
}

void TVornECFYanco::LeituraMemoriaFiscalSerial(int reducaoInicial, int reducaoFinal, TLinhas& linhas,
                                               bool simplificada) {
  (void)simplificada;
  linhas.clear();
  const int timeOut = static_cast<int>(TimeOut() + std::abs(reducaoFinal - reducaoInicial) / 5);
  linhas = LinhasDeTexto(EnviaComandoTimeOut("2F", timeOut));
}

}  // namespace vorn
