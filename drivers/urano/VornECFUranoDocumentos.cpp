// Urano documents: the fiscal receipt, the one-call non-fiscal receipt,
// management reports and linked vouchers in 480-byte blocks, and the readings.
#include <algorithm>
#include <cmath>

#include "core/VornECF.h"
#include "core/VornECFNaoFiscalEmCurso.h"
#include "core/VornMensagens.h"
#include "core/VornUtil.h"
#include "drivers/comum/Campos.h"
#include "drivers/comum/LancamentoSemConfirmacao.h"
#include "drivers/urano/VornECFUrano.h"
#include "platform/AoSair.h"

namespace vorn {

using urano::FimComando;
using urano::SemFimDeComando;

namespace {

// A text in a field of `largura` characters that cannot end the command.
std::string Texto(const std::string& texto, int largura) {
  return SemFimDeComando(CompletaDireita(TextoCampo(texto), largura));
}

}  // namespace

std::string TVornECFUrano::CampoOperador() const { return Texto(fpOperador, 8); }

// ---------------------------------------------------------------------------
// Settling a booking step

void TVornECFUrano::EnviaLancamento(const std::string& cmd, int timeOut, const std::string& operacao,
                                    const std::function<TApura()>& leAntes) {
  // The "before" figure comes first: a printer that cannot tell it now is
  // not sent a command whose outcome only that figure could settle. A
  // reading changes nothing, so one the line spoiled is taken again once.
  const TApura apura = LeAntesDoLancamento(operacao, leAntes);
  // No reply, one cut short, or a status the line spoiled: the printer may
  // have carried the command out, and its books say whether. The command
  // has no sequence number, so it is never sent again on a guess.
  TPassoSemConfirmacao passo;
  passo.Envia = [&] {
    fsQuadroTransmitido = false;
    fsRecusado = false;
    if (timeOut > 0)
      EnviaComandoTimeOut(cmd, timeOut);
    else
      EnviaComando(cmd);
  };
  passo.QuadroSaiu = [this] { return fsQuadroTransmitido; };
  // Refused by the printer with a status it names: nothing was booked.
  passo.Recusado = [this] { return fsRecusado; };
  passo.Liquida = [&](std::exception_ptr falha) {
    // The failure goes on as it came, with the status of its own exchange
    // (the callers read it), not that of the settling readings.
    const char status = fsUltimoStatus;
    const bool feito = LiquidaLancamento(operacao, falha, apura);
    fsUltimoStatus = status;
    return feito;
  };
  passo.AoDesconhecer = [this] { EsqueceCupom(); };
  EnviaPassoSemConfirmacao(passo);
}

TVornECFClass::TApura TVornECFUrano::ApuraContador(const std::string& registrador, const std::string& campo,
                                                   int64_t passo) {
  const int64_t antes = LeContador(registrador, campo);
  return [this, registrador, campo, passo, antes] {
    return ComparaContador(campo, antes, LeContador(registrador, campo), passo, LarguraDesconhecida);
  };
}

TVornECFClass::TApura TVornECFUrano::ApuraSubtotal(int64_t passoCent) {
  if (!fsCupomConhecido) {
    fsSubtotalCent = LeCentavos("00", "subtotal");
    fsCupomConhecido = true;
  }
  const int64_t antes = fsSubtotalCent;
  return [this, antes, passoCent] {
    TLeituraApuracao r = ComparaContador("Subtotal", antes, LeCentavos("00", "subtotal"), passoCent);
    // A step that moves nothing cannot be told done from not done.
    if (passoCent == 0) r.Resultado = TApuracao::Desconhecido;
    return r;
  };
}

TVornECFClass::TApura TVornECFUrano::ApuraFim(TVornECFEstado antes) {
  return [this, antes] {
    const TVornECFEstado depois = Estado();
    TLeituraApuracao r;
    r.Leitura = "Estado " + IntToStr(static_cast<int>(antes)) + " -> " + IntToStr(static_cast<int>(depois));
    if (depois == antes)
      r.Resultado = TApuracao::NaoFeito;
    else if (depois == estLivre)
      r.Resultado = TApuracao::Feito;
    return r;
  };
}

// ---------------------------------------------------------------------------
// Fiscal receipt

void TVornECFUrano::AbreCupom() {
  EsqueceCupom();
  try {
    // The receipt gets the next COO when the printer opens it.
    EnviaLancamento("00" + FimComando, 0, "AbreCupom", [this] { return ApuraContador("18", "COO", 1); });
  } catch (const EVornECFResultadoDesconhecido&) {
    throw;
  } catch (const EVornECFSemResposta&) {
    // "Cabeçalho já impresso": an earlier attempt opened the receipt. The
    // status decides, not the wording of its message.
    if (fsUltimoStatus != urano::StatusCabecalhoImpresso) throw;
    return;
  }
  // A new receipt: nothing sold.
  fsCupomConhecido = true;
  fsSubtotalCent = 0;
}

void TVornECFUrano::VendeItem(const std::string& codigo, const std::string& descricao,
                              const std::string& aliquotaICMS, double qtd, double valorUnitario,
                              double valorDescontoAcrescimo, const std::string& unidade,
                              const std::string& tipoDescontoAcrescimo, const std::string& descontoAcrescimo) {
  if (qtd > 9999) throw EVornECFCMDInvalido("Quantidade deve ser inferior a 9999.");
  if (AcrescimoNoItem(valorDescontoAcrescimo, descontoAcrescimo))
    throw EVornECFCMDInvalido("ECF " + fpModeloStr + " não permite Acréscimo por Item");

  const std::string aliquota = CampoCodigo(aliquotaICMS, 2, 2, TipoCodigo::Digitos, "AliquotaICMS");
  std::string quantidade, preco, modo;
  // The fields as sent, for the record of the item.
  int64_t qtdEnviada = 0;
  int casas = 0;
  if (std::isfinite(qtd) && qtd == std::floor(qtd)) {
    quantidade = CampoQuantidade(qtd, 0, 7, "Quantidade");
    preco = CampoNumerico(valorUnitario, 100, 9, "Preço Unitário");
    modo = "0";
    qtdEnviada = StrToInt(quantidade);
    casas = 0;
  } else {
    // "iii,ddd": three whole digits and three decimals; a larger quantity
    // would lose its thousands.
    const std::string q = CampoQuantidade(qtd, 3, 6, "Quantidade");
    quantidade = Copy(q, 1, 3) + "," + Copy(q, 4, 3);
    preco = CampoNumerico(valorUnitario, 1000, 9, "Preço Unitário");
    modo = "2";
    qtdEnviada = StrToInt(q);
    casas = 3;
  }

  // The discount is checked before the item goes, so a refused value sells nothing.
  std::string desconto;
  if (valorDescontoAcrescimo > 0) {
    desconto = tipoDescontoAcrescimo == "%"
                   ? CampoNumerico(valorDescontoAcrescimo * valorUnitario * qtd, 1, 11, "Desconto")
                   : CampoCentavos(valorDescontoAcrescimo, 9, "Desconto");
  }

  // A whole quantity goes with the price in hundredths, another with the
  // price in thousandths; the printer truncates the item total (Arredonda).
  const int casasPreco = modo == "0" ? 2 : 3;
  const bool arredonda = Arredonda();
  const int64_t totalCent = TotalItemCentavos(qtdEnviada, casas, StrToInt(preco), casasPreco, arredonda);
  // The item moves the receipt's subtotal by its value.
  EnviaLancamento("01" + Texto(codigo, 13) + Texto(descricao, 66) + quantidade + preco + aliquota +
                      Texto(unidade, 2) + modo + FimComando,
                  20, "VendeItem", [this, totalCent] { return ApuraSubtotal(totalCent); });
  RegistraItemEnviado(qtdEnviada, casas, StrToInt(preco), casasPreco, arredonda);
  fsSubtotalCent += totalCent;
  if (!desconto.empty()) {
    const int64_t descontoCent = StrToInt(desconto);
    // The discount lowers the subtotal by its value.
    EnviaLancamento("030" + CompletaDireita("Desconto Aplicado", 26) + desconto + FimComando, 0,
                    "DescontoItem", [this, descontoCent] { return ApuraSubtotal(-descontoCent); });
    RegistraDescontoAcrescimoEnviado(-descontoCent);
    fsSubtotalCent -= descontoCent;
  }
}

void TVornECFUrano::SubtotalizaCupom(double descontoAcrescimo, const std::string& mensagemRodape) {
  (void)mensagemRodape;
  if (descontoAcrescimo == 0) return;
  const std::string v = CampoCentavos(std::fabs(descontoAcrescimo), 10, "Desconto/Acréscimo");
  const int64_t passo = descontoAcrescimo > 0 ? StrToInt(v) : -StrToInt(v);
  // The adjustment moves the subtotal.
  EnviaLancamento((descontoAcrescimo > 0 ? "090" : "100") + Brancos(10) + v + FimComando, 0, "SubtotalizaCupom",
                  [this, passo] { return ApuraSubtotal(passo); });
  fsSubtotalCent += passo;
}

void TVornECFUrano::EfetuaPagamento(const std::string& codFormaPagto, double valor, const std::string& observacao,
                                    bool imprimeVinculado) {
  const std::string cod = CodigoNumerico(codFormaPagto, 2, "Forma de Pagamento");
  const std::string centavos = CampoCentavos(valor, 11, "Valor");
  const int64_t passo = StrToInt(centavos);
  // The printer tells no amount paid; the day's total of the method (52 +
  // its index) moves by the payment.
  const std::string registrador = InteiroComZeros(52 + StrToInt(cod), 2);
  EnviaLancamento("04" + cod + Texto(observacao, 17) + centavos + (imprimeVinculado ? "1" : "0") + FimComando, 0,
                  "EfetuaPagamento", [this, registrador, passo]() -> TApura {
                    const int64_t antes = LeCentavos(registrador, "total da forma de pagamento");
                    return [this, registrador, passo, antes] {
                      return ComparaContador("Total da forma " + registrador, antes,
                                             LeCentavos(registrador, "total da forma de pagamento"), passo);
                    };
                  });
}

void TVornECFUrano::FechaCupom(const std::string& observacao, int codigoExtra) {
  (void)codigoExtra;
  TVornECFConsumidor& consumidor = *fpConsumidor;
  const std::string documento = Trim(consumidor.Documento);
  if (!documento.empty()) {
    const std::string D = Texto(documento, 18);
    EnviaComando("34" + CompletaDireita("IDENTIFICACAO DO CONSUMIDOR", 42) + (Trim(D).size() == 11 ? "0" : "1") + D +
                 Brancos(42) + Brancos(42) + FimComando);
    // The printer has it: the closing text need not repeat it.
    consumidor.Enviado = true;
  }
  if (!Trim(observacao).empty()) EnviaComandoTimeOut("170" + Texto(observacao, 192) + FimComando, 10);
  // The close leaves the printer free; the receipt stood paid before it.
  EnviaLancamento("050" + CampoOperador() + FimComando, 10, "FechaCupom", [this] { return ApuraFim(estPagamento); });
  EsqueceCupom();
}

void TVornECFUrano::CancelaCupom() {
  const TVornECFEstado estado = Estado();
  // A state the printer's answer does not name (a damaged reply) leaves the
  // receipt as it is: sending nothing and returning would report a cancel
  // that never happened.
  if (estado == estDesconhecido) throw EVornECFResultadoDesconhecido(MsgEstadoDocumentoDesconhecido);
  EsqueceCupom();
  if (estado == estLivre) {
    // The last receipt: its cancellation prints under a COO of its own.
    EnviaLancamento("081" + CampoOperador() + FimComando, 20, "CancelaCupom",
                    [this] { return ApuraContador("18", "COO", 1); });
  } else if (estado == estVenda || estado == estPagamento) {
    // The open receipt: the printer is left free.
    EnviaLancamento("07" + CampoOperador() + FimComando, 20, "CancelaCupom",
                    [this, estado] { return ApuraFim(estado); });
  } else {
    // Nothing to cancel: the report is all there is to close, and its
    // failure is the call's.
    FechaRelatorio();
    return;
  }
  FechaRelatorioAposCancelamento(*this, fpModeloStr + ": cupom cancelado");
}

void TVornECFUrano::CancelaItemVendido(int numItem) {
  // A cancelled item leaves the subtotal lower.
  EnviaLancamento("02" + CompletaDireita("Item Cancelado", 22) + CampoInteiro(numItem, 3, "Item") + FimComando, 0,
                  "CancelaItemVendido", [this]() -> TApura {
                    const int64_t antes = fsCupomConhecido ? fsSubtotalCent : LeCentavos("00", "subtotal");
                    return [this, antes] {
                      const int64_t depois = LeCentavos("00", "subtotal");
                      return ComparaQueda("Subtotal", antes, depois);
                    };
                  });
  // What the item took off is not known here.
  EsqueceCupom();
}

// ---------------------------------------------------------------------------
// Non-fiscal receipt

void TVornECFUrano::EmiteComprovanteNaoFiscal(const std::string& codCNF, double valor,
                                              const std::string& codFormaPagto, const std::string& obs,
                                              int codigoExtra) {
  (void)codigoExtra;
  // Through the component, so that each step is logged, mirrored and
  // recorded as a non-fiscal document. The opening sends nothing here: the
  // printer holds a receipt from the item on.
  TVornECF& comp = *Owner();
  // The printer tells an open non-fiscal receipt from a sale by nothing it
  // answers: after an item whose reply was lost, the document open could be
  // this receipt, or a sale open before (the printer refuses the item over
  // it). The state is read once before the item; on a printer free then, a
  // document open afterwards is this receipt (SituacaoDocumento), and the
  // shared rule cancels it.
  fsNaoFiscalEmCurso = Estado() == estLivre;
  AoSair termina([this] { fsNaoFiscalEmCurso = false; });
  TVornECFNaoFiscalEmCurso doc(comp, TVornECFNaoFiscalEmCurso::Item);
  doc.Passo(doc.Abertura, [&] { comp.AbreNaoFiscal(""); });
  doc.Passo(doc.Item, [&] { comp.RegistraItemNaoFiscal(codCNF, valor, ""); });
  doc.Passo(doc.Pagamento, [&] { comp.EfetuaPagamentoNaoFiscal(codFormaPagto, valor, "", false); });
  doc.Passo(doc.Fechamento, [&] { comp.FechaNaoFiscal(obs, 0); });
}

void TVornECFUrano::AbreNaoFiscal(const std::string& cpfCnpj) { (void)cpfCnpj; }

void TVornECFUrano::CancelaNaoFiscal() {
  const TVornECFEstado estado = Estado();
  if (estado == estDesconhecido) throw EVornECFResultadoDesconhecido(MsgEstadoDocumentoDesconhecido);
  // The open receipt only: on a free printer the cancel of the last receipt
  // ("081") would reach the last fiscal receipt, a finished sale.
  if (estado != estVenda && estado != estPagamento) {
    // Nothing to cancel: the report is all there is to close, and its
    // failure is the call's.
    FechaRelatorio();
    return;
  }
  // The open receipt cancelled leaves the printer free.
  EnviaLancamento("07" + CampoOperador() + FimComando, 20, "CancelaNaoFiscal",
                  [this, estado] { return ApuraFim(estado); });
  FechaRelatorioAposCancelamento(*this, fpModeloStr + ": comprovante não fiscal cancelado");
}

TVornECFSituacao TVornECFUrano::SituacaoDocumento() {
  TVornECFSituacao s = TVornECFClass::SituacaoDocumento();
  if (fsNaoFiscalEmCurso && (s.Estado == estVenda || s.Estado == estPagamento)) s.Estado = estNaoFiscal;
  return s;
}

void TVornECFUrano::RegistraItemNaoFiscal(const std::string& codCNF, double valor, const std::string& obs) {
  (void)obs;
  const std::string centavos = CampoCentavos(valor, 9, "Valor");
  const int64_t passo = StrToInt(centavos);
  // On a free printer the item opens the receipt under a COO of its own;
  // inside the receipt it moves the subtotal by its value.
  EnviaLancamento("41" + CodigoNumerico(codCNF, 2, "Comprovante Não Fiscal") + Brancos(20) + centavos + FimComando, 0,
                  "RegistraItemNaoFiscal", [this, passo]() -> TApura {
                    if (Estado() == estLivre) return ApuraContador("18", "COO", 1);
                    const int64_t antes = LeCentavos("00", "subtotal");
                    return [this, antes, passo] {
                      return ComparaContador("Subtotal", antes,
                                             LeFiguraComTentativas([this] { return LeCentavos("00", "subtotal"); }),
                                             passo);
                    };
                  });
  // The receipt the driver knows is a sale's: this one is read anew.
  EsqueceCupom();
}

// ---------------------------------------------------------------------------
// Reports and linked vouchers

void TVornECFUrano::AbreGaveta() {}
void TVornECFUrano::AbreRelatorioGerencial(int indice) { (void)indice; }

void TVornECFUrano::LinhaRelatorioGerencial(const std::string& linha, int codigoExtra) {
  (void)codigoExtra;
  const std::vector<std::string> blocos = urano::BlocosRelatorio(linha, fpColunas);
  if (blocos.empty()) return;
  // On a free printer the first block opens the report under a COO of its
  // own: a lost reply is settled by it. Inside the report a block books
  // nothing.
  const bool abre = static_cast<TVornECFEstado>(LeFiguraComTentativas(
                        [this] { return static_cast<int64_t>(Estado()); })) == estLivre;
  for (size_t i = 0; i < blocos.size(); ++i) {
    const std::string cmd = "06" + blocos[i] + FimComando;
    if (i == 0 && abre)
      EnviaLancamento(cmd, 35, "AbreRelatorioGerencial", [this] { return ApuraContador("18", "COO", 1); });
    else
      EnviaComandoTimeOut(cmd, 35);
  }
}

void TVornECFUrano::AbreCupomVinculado(const std::string& COO, const std::string& codFormaPagto,
                                       const std::string& codComprovanteNaoFiscal, double valor) {
  (void)COO;
  (void)codComprovanteNaoFiscal;
  (void)valor;
  if (!AchaFPGIndice(codFormaPagto))
    throw Exception("Forma de Pagamento: " + codFormaPagto + " não foi cadastrada.");
  // The linked receipt takes a COO of its own: a lost reply is settled by it.
  EnviaLancamento("4400000001" + FimComando, 0, "AbreCupomVinculado", [this] { return ApuraContador("18", "COO", 1); });
}

void TVornECFUrano::LinhaCupomVinculado(const std::string& linha) { LinhaRelatorioGerencial(linha, 0); }

void TVornECFUrano::FechaRelatorio() {
  // A reading changes nothing: one the line lost or spoiled is taken again.
  const auto estado =
      static_cast<TVornECFEstado>(LeFiguraComTentativas([this] { return static_cast<int64_t>(Estado()); }));
  if (estado != estRelatorio) return;
  // The close leaves the printer free.
  EnviaLancamento("12" + CampoOperador() + FimComando, 5, "FechaRelatorio", [this] { return ApuraFim(estRelatorio); });
}

void TVornECFUrano::PulaLinhas(int numLinhas) {
  if (numLinhas == 0) numLinhas = fpLinhasEntreCupons;
  EnviaComando("200" + CampoInteiro(numLinhas, 2, "Linhas") + FimComando);
}

// ---------------------------------------------------------------------------
// Readings and settings

void TVornECFUrano::LeituraX() { EnviaComandoTimeOut("110" + FimComando, 35); }

void TVornECFUrano::ReducaoZ(TDateTime dataHora) {
  (void)dataHora;
  // The reduction advances the reduction counter.
  EnviaLancamento("111" + FimComando, 35, "ReducaoZ", [this] { return ApuraContador("24", "CRZ", 1); });
}

void TVornECFUrano::MudaHorarioVerao() {}

void TVornECFUrano::MudaHorarioVerao(bool eHorarioVerao) {
  if (eHorarioVerao != HorarioVerao()) MudaHorarioVerao();
}

void TVornECFUrano::MudaArredondamento(bool arredondar) { (void)arredondar; }

namespace {

std::string Datas(TDateTime inicial, TDateTime final_) {
  CampoData(inicial, "DataInicial", 1901, 2099);
  CampoData(final_, "DataFinal", 1901, 2099);
  return FormatDateTime("ddmmyy", inicial) + FormatDateTime("ddmmyy", final_);
}

int Dias(TDateTime a, TDateTime b) { return static_cast<int>(Trunc(std::fabs(DateOf(b) - DateOf(a)) + 1e-9)); }

}  // namespace

void TVornECFUrano::LeituraMemoriaFiscal(TDateTime dataInicial, TDateTime dataFinal, bool simplificada) {
  (void)simplificada;
  EnviaComandoTimeOut("160" + Datas(dataInicial, dataFinal) + Brancos(8) + FimComando,
                      30 * Dias(dataInicial, dataFinal));
}

void TVornECFUrano::LeituraMemoriaFiscal(int reducaoInicial, int reducaoFinal, bool simplificada) {
  (void)simplificada;
  const std::string faixa = CampoInteiro(reducaoInicial, 4, "ReducaoInicial") + CampoInteiro(reducaoFinal, 4, "ReducaoFinal");
  EnviaComandoTimeOut("161" + Brancos(12) + faixa + FimComando, std::max(1, reducaoFinal - reducaoInicial + 1) * 30);
}

void TVornECFUrano::LeituraMemoriaFiscalSerial(TDateTime dataInicial, TDateTime dataFinal, TLinhas& linhas,
                                               bool simplificada) {
  (void)simplificada;
  const std::string datas = Datas(dataInicial, dataFinal);
  linhas.clear();
  fsTamanhoRespostaEsperado = -1;
  const std::string r = EnviaComandoTimeOut("16" + datas + InteiroComZeros(0, 8) + FimComando,
                                            static_cast<int>(Dias(dataInicial, dataFinal) / 5 + TimeOut()));
  linhas = LinhasDeTexto(r);
}

void TVornECFUrano::LeituraMemoriaFiscalSerial(int reducaoInicial, int reducaoFinal, TLinhas& linhas,
                                               bool simplificada) {
  (void)reducaoInicial;
  (void)reducaoFinal;
  (void)linhas;
  (void)simplificada;
}

}  // namespace vorn
