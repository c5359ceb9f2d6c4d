// Receipts, reports, readings and the drawer of the Yanco driver.
#include <cmath>
#include <exception>

#include "core/VornUtil.h"
#include "drivers/comum/Campos.h"
#include "drivers/yanco/VornECFYanco.h"
#include "platform/Relogio.h"

namespace vorn {

namespace {

// A text cleaned of control bytes, cut or right-filled to `largura`.
std::string Texto(const std::string& texto, int largura) { return CompletaDireita(TextoCampo(texto), largura); }

}  // namespace

// ---------------------------------------------------------------------------
// Fiscal receipt

void TVornECFYanco::AbreCupom() {
  EnviaComandoTimeOut("130", 40);
  fsProximoItem = 1;
  fsCupomAberto = true;
  // A new receipt starts unpaid: a payment flag or amount left by an earlier
  // receipt (ended by a failure, or by the printer behind the driver's back)
  // would make this receipt's subtotal discount be skipped.
  fsEmPagamento = false;
  if (fsTotalPagoAcumulado != 0) AcumulaTotalPago(0);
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
  const std::string unitario = CampoNumerico(valorUnitario, 1000, 9, "ValorUnitario");
  const std::string quantidade = CampoQuantidade(qtd, 3, 7, "Qtd");
  // The total of the quantity and price as sent, in thousandths, rounded
  // (Round: halves to the even neighbour), so that it is the one the printer
  // computes.
  const int64_t totalMil = ProdutoDecimal(StrToInt(quantidade), 3, StrToInt(unitario), 3, 3, true);
  const std::string total = CampoInteiro(totalMil, 12, "Total do item");
  std::string desconto;
  if (valorDescontoAcrescimo > 0) {
    const bool reduz = !AcrescimoNoItem(valorDescontoAcrescimo, descontoAcrescimo);
    if (tipoDescontoAcrescimo != "%")
      desconto = CampoNumerico(valorDescontoAcrescimo, 1000, 12, "ValorDescontoAcrescimo") + "0000" + (reduz ? "0" : "2");
    else
      desconto = std::string(12, '0') + CampoNumerico(valorDescontoAcrescimo, 100, 4, "ValorDescontoAcrescimo") +
                 (reduz ? "1" : "3");
  }

  if (!fsCupomAberto) fsProximoItem = 1;
  const std::string numero = CampoInteiro(fsProximoItem, 3, "Número do item");
  const std::string texto = CompletaDireita(numero + " " + Copy(TextoCampo(descricao), 1, 26), 30);
  EnviaComandoTimeOut("14" + cod + texto + unitario + quantidade + total + aliquota + "0", 12);
  ++fsProximoItem;
  fsCupomAberto = true;
  // The printer books the total it was sent, in thousandths; its money
  // figures drop the third decimal (Arredonda keeps the base answer, false):
  // the item in cents is the product truncated.
  RegistraItemEnviado(StrToInt(quantidade), 3, StrToInt(unitario), 3, false);

  if (!desconto.empty()) {
    EnviaComando("18" + desconto);
    // The adjustment as the printer books it: an amount in thousandths, or a
    // percentage (hundredths) of the item's thousandths, truncated; in cents
    // without the third decimal.
    const bool percentual = tipoDescontoAcrescimo == "%";
    const int64_t mil = percentual ? totalMil * StrToInt(desconto.substr(12, 4)) / 10000 : StrToInt(desconto.substr(0, 12));
    const bool reduz = desconto.back() == '0' || desconto.back() == '1';
    RegistraDescontoAcrescimoEnviado(reduz ? -(mil / 10) : mil / 10);
  }
}

void TVornECFYanco::SubtotalizaCupom(double descontoAcrescimo, const std::string& mensagemRodape) {
  (void)mensagemRodape;
  if (fsEmPagamento) return;
  if (descontoAcrescimo != 0) {
    const std::string valor = CampoNumerico(std::fabs(descontoAcrescimo), 1000, 13, "DescontoAcrescimo");
    EnviaComando("1B" + valor + "0000" + (descontoAcrescimo > 0 ? "2" : "0"));
  }
  fsEmPagamento = true;
  AcumulaTotalPago(0);
}

void TVornECFYanco::EfetuaPagamento(const std::string& codFormaPagto, double valor, const std::string& observacao,
                                    bool imprimeVinculado) {
  (void)observacao;
  (void)imprimeVinculado;
  const std::string codigo = CodigoNumerico(codFormaPagto, 2, "CodFormaPagto");
  EnviaComandoTimeOut("15" + codigo + CampoNumerico(valor, 1000, 13, "Valor"), 10);
  AcumulaTotalPago(valor);
  fsEmPagamento = true;
}

void TVornECFYanco::FechaCupom(const std::string& observacao, int codigoExtra) {
  (void)codigoExtra;
  std::string obs;
  for (char c : observacao)
    if (c != '\n') obs += c;
  EnviaComandoTimeOut("1600" + Texto(obs, 168), 40);
  fsCupomAberto = false;
  fsEmPagamento = false;
  AcumulaTotalPago(0);
  fpDevice->Serial().LimpaBuffers();
}

void TVornECFYanco::CancelaCupom() {
  const std::string st = Status();
  const auto emCurso = [](const std::string& status) { return CharEm(status, 11) == '2' || CharEm(status, 11) == '4'; };
  try {
    EnviaComandoTimeOut(CharEm(st, 11) == '1' ? "1E" : "1D", 40);
  } catch (...) {
    // The reply lost or damaged: a printer found free has cancelled the
    // receipt it held (the cancel is kept and the call goes on); one still
    // holding it has not, and the failure passes on. The status is read
    // itself: Estado answers "paying" from memory.
    const std::exception_ptr falha = std::current_exception();
    if (!emCurso(st)) throw;
    std::string agora;
    try {
      agora = Status();
    } catch (const std::exception&) {
      ErroEstadoDesconhecido(falha);
    }
    if (emCurso(agora)) std::rethrow_exception(falha);
  }
  // The receipt is gone: its payment flag must not survive it, or the next
  // receipt's subtotal discount would be skipped. What the printer still
  // reports decides what remains.
  fsEmPagamento = false;
  fsCupomAberto = (Estado() == estVenda);
  if (Subtotal() > 0) fsEmPagamento = true;
  if (!fsEmPagamento) AcumulaTotalPago(0);
}

void TVornECFYanco::CancelaItemVendido(int numItem) {
  EnviaComando("35" + CampoInteiro(numItem, 3, "NumItem") + std::string(20, ' '));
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
  EnviaComandoTimeOut("221" + Texto(fpOperador, 13), 40);
}

void TVornECFYanco::AbreRelatorioGerencial(int indice) {
  (void)indice;
  if (CharEm(Status(), 3) == '3')
    EnviaComandoTimeOut("120", 40);
  else
    EnviaComandoTimeOut("240" + std::string(13, ' '), 40);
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
  // itself: the command carries no field.
  EnviaComandoTimeOut("132", 40);
}

void TVornECFYanco::FechaRelatorio() {
  if (CharEm(Status(), 11) == '2')
    EnviaComandoTimeOut("1600" + std::string(168, ' '), 40);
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
