// Mecaf documents: the fiscal receipt with its one-linked-voucher rule, the
// non-fiscal receipt, management reports and linked vouchers, the drawer and
// the cheque.
#include <cmath>

#include "core/VornECF.h"
#include "core/VornUtil.h"
#include "drivers/comum/Campos.h"
#include "drivers/comum/LancamentoSemConfirmacao.h"
#include "drivers/mecaf/VornECFMecaf.h"
#include "platform/Relogio.h"

namespace vorn {

namespace {

const std::string QuinzeZeros(15, '0');

// A printable text that no control byte can shift.
std::string TextoLimpo(const std::string& texto) { return TextoCampo(TextoImprimivel(texto)); }

std::string SimNao(bool b) { return b ? "S" : "N"; }

}  // namespace

// ---------------------------------------------------------------------------
// Settling a booking step

void TVornECFMecaf::EnviaLancamento(const std::string& cmd, int timeOut, const std::string& operacao,
                                    const std::function<TApura()>& leAntes) {
  // The "before" figure comes first: a printer that cannot tell it now is
  // not sent a command whose outcome only that figure could settle. A
  // reading changes nothing, so one the line spoiled is taken again once.
  const TApura apura = LeAntesDoLancamento(operacao, leAntes);
  // No reply, or one cut or damaged: the printer may have carried the
  // command out, and its books say whether. The command has no sequence
  // number, so it is never sent again on a guess.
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
  // Refused by the printer ('-'): nothing was booked.
  passo.Recusado = [this] { return fsRecusado; };
  passo.Liquida = [&](std::exception_ptr falha) { return LiquidaLancamento(operacao, falha, apura); };
  passo.AoDesconhecer = [this] { EsqueceCupom(); };
  EnviaPassoSemConfirmacao(passo);
}

TVornECFClass::TApura TVornECFMecaf::ApuraContador(int registro, int a, int b, const std::string& campo,
                                                   int64_t passo) {
  const int64_t antes = RegistroNumero(registro, a, b, campo);
  return [this, registro, a, b, campo, passo, antes] {
    // A counter goes round after the last number its field holds.
    return ComparaContador(campo, antes, RegistroNumero(registro, a, b, campo), passo, b - a + 1);
  };
}

TVornECFClass::TApura TVornECFMecaf::ApuraSubtotal(int64_t passoCent) {
  if (!fsSubtotalConhecido) {
    fsSubtotalCent = RegistroCentavos(96, 20, "subtotal");
    fsSubtotalConhecido = true;
  }
  const int64_t antes = fsSubtotalCent;
  return [this, antes, passoCent] {
    TLeituraApuracao r = ComparaContador("Subtotal", antes, RegistroCentavos(96, 20, "subtotal"), passoCent);
    // A step that moves nothing cannot be told done from not done.
    if (passoCent == 0) r.Resultado = TApuracao::Desconhecido;
    return r;
  };
}

TVornECFClass::TApura TVornECFMecaf::ApuraSaldo(int64_t passoCent) {
  if (!fsSaldoConhecido) {
    fsSaldoCent = SaldoCent();
    fsSaldoConhecido = true;
  }
  const int64_t antes = fsSaldoCent;
  return [this, antes, passoCent] {
    TLeituraApuracao r = ComparaContador("Saldo", antes, SaldoCent(), passoCent);
    if (passoCent == 0) r.Resultado = TApuracao::Desconhecido;
    return r;
  };
}

TVornECFClass::TApura TVornECFMecaf::ApuraAberto(const std::string& campo, bool antes,
                                                 const std::function<bool()>& aberto) {
  return [campo, antes, aberto] {
    const bool depois = aberto();
    TLeituraApuracao r;
    r.Leitura = campo + " " + SimNao(antes) + " -> " + SimNao(depois);
    r.Resultado = depois == antes ? TApuracao::NaoFeito : TApuracao::Feito;
    return r;
  };
}

bool TVornECFMecaf::CupomAberto() { return mecaf::Bit(mecaf::ByteHexa(Status(), 6), 0); }

bool TVornECFMecaf::DocumentoNaoFiscalAberto() {
  const std::string r = Le("34M84", [this](const std::string& corpo) { ConfereHexa(corpo, 6, "byte de modo"); });
  const int modo = mecaf::ByteHexa(r, 6);
  return mecaf::Bit(modo, 0) || mecaf::Bit(modo, 1) || mecaf::Bit(modo, 2);
}

// ---------------------------------------------------------------------------
// Fiscal receipt

void TVornECFMecaf::AbreCupom() {
  TVornECFConsumidor& consumidor = *fpConsumidor;
  const std::string documento = TextoCampo(Trim(consumidor.Documento));
  // Only the older models take the consumer's document with the opening.
  const bool enviaDocumento = !ModeloMecafNovo() && !documento.empty();
  std::string cmd = "10";
  if (enviaDocumento) cmd += CompletaDireita(documento, 28);
  EsqueceCupom();
  // The receipt gets the next COO when the printer opens it.
  EnviaLancamento(cmd, 8, "AbreCupom", [this] { return ApuraContador(41, 6, 11, "COO", 1); });
  fsVinculadoPendente = false;
  // A new receipt: nothing sold, nothing paid.
  fsSubtotalConhecido = fsSaldoConhecido = true;
  fsTotalizado = 0;
  fsSubtotalCent = 0;
  fsSaldoCent = 0;
  // Name and address have no place in the opening: while one of them is set,
  // the closing text carries the consumer's lines.
  if (enviaDocumento && Trim(consumidor.Nome).empty() && Trim(consumidor.Endereco).empty())
    consumidor.Enviado = true;
}

TVornECFMecaf::TCamposItem TVornECFMecaf::CamposItem(double qtd, double valorUnitario) const {
  TCamposItem c;
  if (ModeloMecafNovo()) {
    c.Quantidade = CampoQuantidade(qtd, 3, 6, "Quantidade");
    c.Modo = fpDescricaoGrande ? "" : "-";
    c.Preco = CampoNumerico(valorUnitario, 100, 11, "Preço Unitário");
  } else {
    c.Quantidade = CampoQuantidade(qtd, 3, 7, "Quantidade");
    // A price with a third decimal goes in thousandths (mode H).
    if (RoundTo2(valorUnitario) != valorUnitario) {
      c.Modo = "H";
      c.Preco = CampoNumerico(valorUnitario, 1000, 11, "Preço Unitário");
      c.CasasPreco = 3;
    } else {
      c.Modo = "G";
      c.Preco = CampoNumerico(valorUnitario, 100, 11, "Preço Unitário");
    }
  }
  return c;
}

std::string TVornECFMecaf::CampoDesconto(double valor, const std::string& tipo) {
  if (tipo == "%") return "%" + CampoNumerico(valor, 100, 4, "Desconto");
  return "&" + CampoCentavos(valor, 15, "Desconto");
}

int64_t TVornECFMecaf::DescontoCentavos(const std::string& campo, int64_t totalCent) {
  // A percentage is taken of the item's total, the fraction of a cent
  // dropped, as the printer takes it.
  const int64_t v = StrToInt(campo.substr(1));
  return campo[0] == '%' ? totalCent * v / 10000 : v;
}

bool TVornECFMecaf::PreveItemEnviado(double qtd, double valorUnitario, TVornECFItemEnviado& previsto) {
  try {
    if (qtd > 9999) return false;
    const TCamposItem c = CamposItem(qtd, valorUnitario);
    const bool arredonda = Arredonda();
    const int64_t q = StrToInt(c.Quantidade), p = StrToInt(c.Preco);
    previsto = ItemComoEnviado(q, 3, p, c.CasasPreco, TotalItemCentavos(q, 3, p, c.CasasPreco, arredonda));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TVornECFMecaf::PreveDescontoAcrescimoEnviado(const TVornECFItemEnviado& previsto, double qtd,
                                                  double valorUnitario, double valorDescontoAcrescimo,
                                                  const std::string& tipoDescontoAcrescimo,
                                                  const std::string& descontoAcrescimo, int64_t& centavos) {
  (void)qtd;
  (void)valorUnitario;
  // The printer takes no surcharge on an item (VendeItem refuses it).
  if (!(valorDescontoAcrescimo > 0) || AcrescimoNoItem(valorDescontoAcrescimo, descontoAcrescimo)) return false;
  try {
    centavos = -DescontoCentavos(CampoDesconto(valorDescontoAcrescimo, tipoDescontoAcrescimo), previsto.TotalCent);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TVornECFMecaf::VendeItem(const std::string& codigo, const std::string& descricao,
                              const std::string& aliquotaICMS, double qtd, double valorUnitario,
                              double valorDescontoAcrescimo, const std::string& unidade,
                              const std::string& tipoDescontoAcrescimo, const std::string& descontoAcrescimo) {
  if (qtd > 9999) throw EVornECFCMDInvalido("Quantidade deve ser inferior a 9999.");
  if (AcrescimoNoItem(valorDescontoAcrescimo, descontoAcrescimo))
    throw EVornECFCMDInvalido("ECF " + fpModeloStr + " não permite Acréscimo por Item");

  const std::string cod = CompletaDireita(TextoCampo(codigo), 13);
  const std::string uni = CompletaDireita(TextoCampo(unidade), 2);
  const std::string aliquota = CampoCodigo(aliquotaICMS, 3, 3, TipoCodigo::Alfanumerico, "Aliquota");

  const TCamposItem campos = CamposItem(qtd, valorUnitario);
  const std::string desconto = CampoDesconto(valorDescontoAcrescimo, tipoDescontoAcrescimo);

  std::string desc = TextoLimpo(Copy(TrimRight(descricao), 1, 190));
  int linhas = 0;
  if (fpDescricaoGrande && desc.size() > 20) {
    if (desc.size() <= 38) {
      desc = CompletaDireita(desc, 38);
      linhas = 1;
    } else {
      const int largura = static_cast<int>((desc.size() + 37) / 38 * 38);
      desc = CompletaDireita(desc, largura);
      linhas = largura / 38;
    }
  } else {
    desc = CompletaDireita(desc, 20);
  }

  // The printer's rounding of the item total, read before the item goes out
  // (kept for the session), for the record of what it booked.
  const bool arredonda = Arredonda();
  const int64_t qtdEnviada = StrToInt(campos.Quantidade);
  const int64_t precoEnviado = StrToInt(campos.Preco);
  const int64_t totalCent = TotalItemCentavos(qtdEnviada, 3, precoEnviado, campos.CasasPreco, arredonda);
  const int64_t descontoCent = DescontoCentavos(desconto, totalCent);
  // The item moves the receipt's subtotal by its net value.
  EnviaLancamento("11" + campos.Modo + campos.Quantidade + campos.Preco + aliquota + desconto + uni + cod +
                      IntToStr(linhas) + desc,
                  2, "VendeItem",
                  [this, totalCent, descontoCent] { return ApuraSubtotal(totalCent - descontoCent); });
  RegistraItemEnviado(qtdEnviada, 3, precoEnviado, campos.CasasPreco, arredonda);
  RegistraDescontoAcrescimoEnviado(-descontoCent);
  fsSubtotalCent += totalCent - descontoCent;
  fsSaldoCent += totalCent - descontoCent;
}

void TVornECFMecaf::SubtotalizaCupom(double descontoAcrescimo, const std::string& mensagemRodape) {
  (void)mensagemRodape;
  std::string cmd = "06";
  if (descontoAcrescimo > 0) cmd += '\x40';  // a surcharge
  const std::string valor = CampoCentavos(std::fabs(descontoAcrescimo), 15, "Desconto/Acréscimo");
  cmd += "&" + valor;
  const int64_t passo = descontoAcrescimo > 0 ? StrToInt(valor) : -StrToInt(valor);
  if (passo != 0) {
    // The adjustment moves the subtotal.
    EnviaLancamento(cmd, 2, "SubtotalizaCupom", [this, passo] { return ApuraSubtotal(passo); });
  } else {
    // Nothing to book: the printer only moves to the payments, which the
    // mode of status byte C shows.
    EnviaLancamento(cmd, 2, "SubtotalizaCupom", [this]() -> TApura {
      const bool antes = fsTotalizado >= 0 ? fsTotalizado == 1 : mecaf::Bit(mecaf::ByteHexa(Status(), 14), 1);
      return ApuraAberto("Totalizado", antes, [this] { return mecaf::Bit(mecaf::ByteHexa(Status(), 14), 1); });
    });
  }
  fsVinculadoPendente = false;
  fsSubtotalCent += passo;
  fsSaldoCent += passo;
  fsTotalizado = 1;
}

void TVornECFMecaf::EfetuaPagamento(const std::string& codFormaPagto, double valor, const std::string& observacao,
                                    bool imprimeVinculado) {
  // The printer takes one linked voucher per receipt.
  if (imprimeVinculado && fsVinculadoPendente)
    throw Exception("Já existe Forma de Pagamento com \ncomprovante NAO fiscal vinculado pendente. \nImpressora: " +
                    fpModeloStr + " aceita apenas um \nComprovante não Fiscal Viculado por Cupom.");

  const std::string cod = CodigoNumerico(codFormaPagto, 2, "Forma de Pagamento");
  const std::string centavos = CampoCentavos(valor, 15, "Valor");
  std::string obs = ModeloMecafNovo() ? std::string() : TextoLimpo(observacao);
  std::string tipo;
  if (obs.size() > 41) {
    tipo = "4";
    obs = CompletaDireita(obs, 80);
  } else if (obs.size() > 1) {
    tipo = "2";
    obs = CompletaDireita(obs, 40);
  }
  const int64_t valorCent = StrToInt(centavos);
  // The payment lowers the receipt's balance by its value.
  EnviaLancamento("07" + cod + centavos + tipo + obs, 5, "EfetuaPagamento",
                  [this, valorCent] { return ApuraSaldo(-valorCent); });
  // Only a payment the printer took holds the voucher.
  if (imprimeVinculado) fsVinculadoPendente = true;

  // Paid beyond the total: the printer waits for the change to be settled by
  // a zero payment in cash. The balance of register 97 tells it (paid above
  // the subtotal is a balance of change), read once after every payment.
  int64_t saldo = 0;
  try {
    saldo = SaldoCent();
  } catch (const EVornECFSemResposta&) {
    // The payment stands; a reading changes nothing and is taken again.
    GravaLog("Mecaf: saldo após o pagamento ilegível; lido de novo");
    saldo = SaldoCent();
  }
  fsSaldoCent = saldo;
  fsSaldoConhecido = true;
  fsTotalizado = 1;
  if (saldo < 0) {
    const TVornECFFormaPagamento* dinheiro = AchaFPGDescricao("Dinheiro", false);
    const std::string indice = dinheiro ? CodigoNumerico(dinheiro->Indice, 2, "Forma de Pagamento") : "00";
    // Settled, the change leaves the balance at zero.
    EnviaLancamento("07" + indice + QuinzeZeros, 5, "EfetuaPagamento (troco)",
                    [this, saldo] { return ApuraSaldo(-saldo); });
    fsSaldoCent = 0;
  }
}

void TVornECFMecaf::FechaCupom(const std::string& observacao, int codigoExtra) {
  (void)codigoExtra;
  const std::string texto = QuebraLinhas(TextoImprimivel(observacao), fpColunas, 8, true);
  const int lfs = ContaOcorrencias(texto, "\n");
  // The close leaves the printer with no receipt open.
  EnviaLancamento("08S" + CampoInteiro(static_cast<int64_t>(texto.size()), 3, "Observação") + texto, lfs + 7,
                  "FechaCupom", [this] { return ApuraAberto("Cupom aberto", true, [this] { return CupomAberto(); }); });
  fsVinculadoPendente = false;
  EsqueceCupom();
}

void TVornECFMecaf::VendeItemRecuperacao() {
  // Sold through the component, as any item: the printer books it (its
  // gross sale, then its cancellations), so the mirror and the records
  // must hold it too.
  if (TVornECF* comp = Owner())
    comp->VendeItem("00000", "CUPOM SERA CANCELADO", "N00", 1, 0.01, 0, "", "%", "D");
  else
    VendeItem("00000", "CUPOM SERA CANCELADO", "N00", 1, 0.01, 0, "", "%", "D");
}

void TVornECFMecaf::CancelaCupom() {
  // An open receipt cancelled leaves none open and the COO as it was; the
  // last receipt cancelled on a free printer prints a cancellation under a
  // COO of its own.
  auto leAntes = [this]() -> TApura {
    const bool aberto = CupomAberto();
    const int64_t coo = RegistroNumero(41, 6, 11, "COO");
    return [this, aberto, coo] {
      const bool agora = CupomAberto();
      const int64_t cooAgora = RegistroNumero(41, 6, 11, "COO");
      TLeituraApuracao r;
      r.Leitura = "Cupom aberto " + SimNao(aberto) + " -> " + SimNao(agora) + ", COO " + IntToStr(coo) + " -> " +
                  IntToStr(cooAgora);
      if (agora == aberto && cooAgora == coo)
        r.Resultado = TApuracao::NaoFeito;
      else if (aberto && !agora && cooAgora == coo)
        r.Resultado = TApuracao::Feito;
      else if (!aberto && !agora && cooAgora == coo + 1)
        r.Resultado = TApuracao::Feito;
      return r;
    };
  };
  try {
    EnviaLancamento("14", 18, "CancelaCupom", leAntes);
  } catch (const EVornECFSemResposta&) {
    // Code 51: a receipt without items cannot be cancelled; one cent of a
    // non-taxed item makes it cancellable.
    if (!fsRecusado || UltimoCodigo() != 51) throw;
    VendeItemRecuperacao();
    EnviaLancamento("14", 18, "CancelaCupom", leAntes);
  }
  fsVinculadoPendente = false;
  EsqueceCupom();
  FechaRelatorioAposCancelamento(*this, fpModeloStr + ": cupom cancelado");
}

void TVornECFMecaf::CancelaItemVendido(int numItem) {
  // A cancelled item leaves the subtotal lower.
  EnviaLancamento("12" + CampoInteiro(numItem, 3, "Item"), 1, "CancelaItemVendido", [this]() -> TApura {
    const int64_t antes = fsSubtotalConhecido ? fsSubtotalCent : RegistroCentavos(96, 20, "subtotal");
    return [this, antes] {
      const int64_t depois = RegistroCentavos(96, 20, "subtotal");
      return ComparaQueda("Subtotal", antes, depois);
    };
  });
  // What the item took off is not known here.
  EsqueceCupom();
}

// ---------------------------------------------------------------------------
// Non-fiscal receipt

void TVornECFMecaf::AbreNaoFiscal(const std::string& cpfCnpj) {
  (void)cpfCnpj;
  EsqueceCupom();
  // The receipt gets the next COO when the printer opens it.
  EnviaLancamento("22", 10, "AbreNaoFiscal", [this] { return ApuraContador(41, 6, 11, "COO", 1); });
  fsSubtotalConhecido = fsSaldoConhecido = true;
  fsSubtotalCent = 0;
  fsSaldoCent = 0;
}

void TVornECFMecaf::RegistraItemNaoFiscal(const std::string& codCNF, double valor, const std::string& obs) {
  const std::string centavos = CampoCentavos(valor, 15, "Valor");
  const int64_t passo = StrToInt(centavos);
  // The item moves the receipt's subtotal by its value.
  EnviaLancamento("23" + CodigoNumerico(codCNF, 2, "Comprovante Não Fiscal") + centavos + "&" + QuinzeZeros, 5,
                  "RegistraItemNaoFiscal", [this, passo] { return ApuraSubtotal(passo); });
  fsSubtotalCent += passo;
  fsSaldoCent += passo;
  if (!Trim(obs).empty()) LinhaRelatorioGerencial(Copy(obs, 1, static_cast<int64_t>(fpColunas) * 2));
}

void TVornECFMecaf::SubtotalizaNaoFiscal(double descontoAcrescimo, const std::string& mensagemRodape) {
  (void)descontoAcrescimo;
  (void)mensagemRodape;
}

void TVornECFMecaf::FechaNaoFiscal(const std::string& observacao, int codigoExtra) {
  (void)observacao;
  (void)codigoExtra;
  // The close leaves the printer with no non-fiscal receipt open.
  EnviaLancamento("21", 12, "FechaNaoFiscal", [this] {
    return ApuraAberto("Não fiscal aberto", true, [this] { return DocumentoNaoFiscalAberto(); });
  });
  EsqueceCupom();
}

void TVornECFMecaf::CancelaNaoFiscal() {
  EnviaLancamento("25", 10, "CancelaNaoFiscal", [this] {
    return ApuraAberto("Não fiscal aberto", true, [this] { return DocumentoNaoFiscalAberto(); });
  });
  EsqueceCupom();
}

// ---------------------------------------------------------------------------
// Reports and linked vouchers

void TVornECFMecaf::AbreRelatorioGerencial(int indice) {
  (void)indice;
  // The report prints under a COO of its own.
  EnviaLancamento("151", 40, "AbreRelatorioGerencial", [this] { return ApuraContador(41, 6, 11, "COO", 1); });
}

void TVornECFMecaf::LinhaRelatorioGerencial(const std::string& linha, int codigoExtra) {
  (void)codigoExtra;
  // ImprimeLinhasTexto splits at line ends and fills each line to the columns.
  ImprimeLinhasTexto(TextoImprimivel(linha), "260");
}

void TVornECFMecaf::AbreCupomVinculado(const std::string& COO, const std::string& codFormaPagto,
                                       const std::string& codComprovanteNaoFiscal, double valor) {
  (void)COO;
  (void)codFormaPagto;
  (void)codComprovanteNaoFiscal;
  (void)valor;
  // The linked receipt prints under a COO of its own.
  EnviaLancamento("20", 8, "AbreCupomVinculado", [this] { return ApuraContador(41, 6, 11, "COO", 1); });
}

void TVornECFMecaf::LinhaCupomVinculado(const std::string& linha) { LinhaRelatorioGerencial(linha, 0); }

void TVornECFMecaf::FechaRelatorio() {
  // A reading changes nothing: one the line spoiled is taken again.
  const int modo = static_cast<int>(LeFiguraComTentativas([this] { return static_cast<int64_t>(ByteModo()); }));
  if (!mecaf::Bit(modo, 0) && !mecaf::Bit(modo, 1) && !mecaf::Bit(modo, 2)) return;
  // The close leaves no report, voucher or non-fiscal receipt open.
  EnviaLancamento("21", 12, "FechaRelatorio", [this] {
    return ApuraAberto("Relatório aberto", true, [this] { return DocumentoNaoFiscalAberto(); });
  });
}

// ---------------------------------------------------------------------------
// Drawer and cheque

void TVornECFMecaf::AbreGaveta() {
  Sleep(300);
  EnviaComando(std::string("240") + '\x14' + "P");
}

void TVornECFMecaf::ImprimeCheque(const std::string& banco, double valor, const std::string& favorecido,
                                  const std::string& cidade, TDateTime data, const std::string& observacao) {
  (void)banco;
  // Checked before anything is sent: the cheque mode is entered by "011".
  const std::string centavos = CampoCentavos(valor, 15, "Valor");
  CampoData(data, "Data");
  const std::string dataCampo = FormatDateTime("ddmmyy", data);
  const std::string fav = CompletaDireita(TextoCampo(favorecido), 80);
  const std::string cid = CompletaDireita(TextoCampo(cidade), 20);
  const std::string obs = TextoLimpo(Copy(observacao, 1, 160));
  EnviaComando("011");
  // Where value, payee, city and date stand on the form.
  const std::string layout = "$KH\n$\n$$($$K";
  EnviaComandoTimeOut("02" + layout + centavos + fav + cid + "1" + dataCampo + obs, 10);
}

void TVornECFMecaf::CancelaImpressaoCheque() { EnviaComando("04"); }

}  // namespace vorn
