// The emulated printer's documents: the header, item header and footer they
// share, the fiscal receipt laid out from the item template, cancellations,
// management reports, linked receipts, non-fiscal receipts and the drawer.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/VornUtil.h"
#include "drivers/comum/Campos.h"
#include "drivers/naofiscal/VornECFNaoFiscal.h"
#include "drivers/naofiscal/VornECFNaoFiscalLayout.h"

namespace vorn {

using naofiscal::Contador;
using naofiscal::LinhaExpandida;
using naofiscal::Pedacos;

namespace {

std::string Valor(double v) { return FormatFloat("#,###,##0.00", v); }

// Three decimals, halves to the even neighbour.
double R3(double v) { return static_cast<double>(RoundTiesEven(v * 1000.0)) / 1000.0; }

bool Positivo(double v) { return std::isfinite(v) && v > 0; }

// Line ends of a caller's text as CR LF, whatever form they came in.
std::string FinaisCRLF(const std::string& texto) {
  return StringReplaceAll(StringReplaceAll(texto, "\r\n", "\n"), "\n", "\r\n");
}

}  // namespace

// ---- shared parts ----

TLinhas TVornECFNaoFiscal::MontaCabecalhoDocumento() {
  TLinhas r;
  for (size_t i = 0; i < fsLinhasCabecalho.size(); ++i) {
    const std::string linha = CompletaCentro(fsLinhasCabecalho[i], fpColunas);
    r.push_back(i == 0 ? fsComandoAtivarCondensado + linha : linha);
  }
  // Date and time are taken from one reading of Now(), so they cannot straddle a second. A
  // trailing "V" marks HorarioVerao, otherwise a space is printed, and the COO is zero-filled to
  // six digits.
  const TDateTime agora = Now();
  r.push_back(DistribuiEspacos(DateToStr(agora) + " " + FormatDateTime("hh:nn:ss", agora) +
                                   (fsDados.HorarioVerao ? "V" : " ") + "|COO:" + Contador(fsDados.NumCupom, 6),
                               fpColunas));
  return r;
}

TLinhas TVornECFNaoFiscal::MontaCabecalhoItens() {
  TLinhas r{CompletaCentro("COMPROVANTE  * NAO FISCAL *", fpColunas)};
  r.insert(r.end(), fsLinhasCabecalhoItem.begin(), fsLinhasCabecalhoItem.end());
  return r;
}

TLinhas TVornECFNaoFiscal::MontaRodapeDocumento() {
  TLinhas r;
  // The footer is a dashed rule, the serial, machine and version line, the operator with the
  // current time, the not-fiscal notice and a double rule. It ends with fpLinhasEntreCupons blank
  // lines, or none when that count is zero or less.
  r.push_back(StringOfChar('-', fpColunas));
  r.push_back(DistribuiEspacos("N.Serie " + CompletaDireita(fsNumSerie, 21) + "|Maq " + CompletaDireita(fsNumECF, 3) +
                                   "|" + "v" + Versao,
                               fpColunas));
  r.push_back(DistribuiEspacos("Oper. " + CompletaDireita(TextoCampo(fpOperador), 15) + "|" +
                                   FormatDateTime("dd/mm/yy hh:nn:ss", Now()) + (fsDados.HorarioVerao ? "V" : " "),
                               fpColunas));
  r.push_back(CompletaCentro("** N A O   E   C U P O M   F I S C A L **", fpColunas));
  r.push_back(StringOfChar('=', fpColunas));
  for (int i = 0; i < fpLinhasEntreCupons; ++i) r.push_back("");
  return r;
}

// ---- fiscal receipt ----

void TVornECFNaoFiscal::AbreCupom() {
  // VerificaPodeAbrirCupom runs before any line is built, so a refused opening queues nothing of
  // the consumer block.
  VerificaPodeAbrirCupom();
  IniciaLinhas();
  TLinhas& linhas = fsLinhasPendentes;
  TVornECFConsumidor* consumidor = Consumidor();
  // The consumer block prints only when Documento has non-blank text. Nome and Endereco are each
  // added only when non-empty, so a name given without a document never prints.
  if (!Trim(consumidor->Documento).empty()) {
    linhas.push_back(StringOfChar('-', fpColunas));
    linhas.push_back(CompletaDireita("CPF/CNPJ consumidor: " + TextoCampo(consumidor->Documento), fpColunas));
    if (!consumidor->Nome.empty())
      linhas.push_back(CompletaDireita("Nome: " + TextoCampo(consumidor->Nome), fpColunas));
    if (!consumidor->Endereco.empty())
      linhas.push_back(CompletaDireita("Endereco: " + TextoCampo(consumidor->Endereco), fpColunas));
    linhas.push_back(StringOfChar('-', fpColunas));
  }
  const TLinhas itens = MontaCabecalhoItens();
  linhas.insert(linhas.end(), itens.begin(), itens.end());
  // Lines are queued first and the state changes inside ExecutaPasso: the document's lists and
  // totals are reset, the printer enters estVenda and NumCCF advances. Only this fiscal opening
  // advances NumCCF.
  ExecutaPasso([this] {
    fsDados.Itens.clear();
    fsDados.Pagamentos.clear();
    fsDados.CNFs.clear();
    fsDados.TotalPago = 0;
    fsDados.SubTotal = 0;
    fpEstado = estVenda;
    ++fsDados.NumCCF;
    IniciaNovoDocumento(false);
  });
  consumidor->Enviado = true;
}

void TVornECFNaoFiscal::VendeItem(const std::string& codigo, const std::string& descricao,
                                  const std::string& aliquotaICMS, double qtd, double valorUnitario,
                                  double valorDescontoAcrescimo, const std::string& unidade,
                                  const std::string& tipoDescontoAcrescimo, const std::string& descontoAcrescimo) {
  if (Estado() != estVenda) throw Exception("O Estado da Impressora nao é \"VENDA\" Cupom não Aberto");
  // Positivo rejects zero, negatives, NaN and infinity, so quantity and unit price must be real
  // positive numbers.
  if (!Positivo(qtd) || !Positivo(valorUnitario) || descricao.empty() || codigo.empty())
    throw Exception("Erro. Parâmetros inválidos.");
  int64_t posicao = 0;
  // aliquotaICMS is the 1-based position of a rate in fsDados.Aliquotas, as text. A non-number, 0
  // or a position past the end is refused. posAliq is the 0-based index.
  if (!TryStrToInt(aliquotaICMS, posicao) || posicao < 1 ||
      posicao > static_cast<int64_t>(fsDados.Aliquotas.size()))
    throw Exception("Aliquota " + aliquotaICMS + " Inválida");
  const int posAliq = static_cast<int>(posicao - 1);
  const TVornECFNaoFiscalAliquota& aliquota = fsDados.Aliquotas[static_cast<size_t>(posAliq)];

  // Positions 1 to 3 print the rate's Descricao. Later positions print "S" for ISS or "T", then
  // the rate with two decimals and "%", centred in seven columns.
  const std::string textoAliquota = CompletaCentro(
      posicao <= 3 ? aliquota.Descricao : std::string(aliquota.ISS ? "S" : "T") + FormatFloat("#0.00", aliquota.Aliquota) + "%",
      7);
  // The gross amount is rounded to cents, e.g. 3 × 1.333 = 3.999 gives 4.00.
  const double bruto = RoundTo2(valorUnitario * qtd);

  double valor = 0, percentual = 0;
  std::string rotulo;
  // Only a positive amount is an adjustment. With zero or less no line prints and liquido equals
  // bruto.
  if (valorDescontoAcrescimo > 0) {
    // With "%" the amount is a percent and the money is derived to three decimals: 10 on 50.00
    // gives 5.000. Otherwise the amount is money and the percent is derived: 5 on 50.00 gives
    // 10.00.
    if (tipoDescontoAcrescimo == "%") {
      percentual = valorDescontoAcrescimo;
      valor = R3(bruto * valorDescontoAcrescimo / 100.0);
    } else {
      valor = valorDescontoAcrescimo;
      percentual = RoundTo2(valorDescontoAcrescimo / bruto * 100.0);
    }
    // When AcrescimoNoItem returns false the adjustment is a discount, so the money and the
    // percent both turn negative.
    if (!AcrescimoNoItem(valorDescontoAcrescimo, descontoAcrescimo)) {
      rotulo = "DESCONTO";
      valor = -valor;
      percentual = -percentual;
    } else {
      rotulo = "ACRESCIMO";
    }
    // The limit is on the absolute percent, so exactly 100% is refused, e.g. 4.00 off 4.00. A NaN
    // percent also fails the test and is refused.
    if (!(std::fabs(percentual) < 100)) throw Exception(rotulo + " maior do que 99,99%");
  }
  // Worked example: 50.00 with a discount of 5.000 gives 45.00. This net amount is what the rate
  // total and the subtotal receive.
  const double liquido = RoundTo2(bruto + valor);

  std::string linha = fsMascaraItem;
  // The item number counts cancelled items too, since they stay in Itens with Qtd 0. It is the
  // same 1-based number CancelaItemVendido takes.
  const int numItem = static_cast<int>(fsDados.Itens.size()) + 1;
  linha = naofiscal::PreencheMascara(fsMascaraItem, linha, 'I', Contador(numItem, 3), false);
  linha = naofiscal::PreencheMascara(fsMascaraItem, linha, 'C', TextoCampo(codigo), false);
  linha = naofiscal::PreencheMascara(fsMascaraItem, linha, 'D', TextoCampo(descricao), false);
  // Quantity and total are right-aligned in their mask slots and keep their right end when too
  // long. The other fields keep their left end.
  linha = naofiscal::PreencheMascara(fsMascaraItem, linha, 'Q', naofiscal::TextoQuantidade(qtd), true);
  linha = naofiscal::PreencheMascara(fsMascaraItem, linha, 'U', TextoCampo(unidade), false);
  linha = naofiscal::PreencheMascara(fsMascaraItem, linha, 'V', naofiscal::TextoPreco(valorUnitario), false);
  linha = naofiscal::PreencheMascara(fsMascaraItem, linha, 'A', textoAliquota, false);
  linha = naofiscal::PreencheMascara(fsMascaraItem, linha, 'T', FormatFloat("###,##0.00", bruto), true);

  IniciaLinhas();
  TLinhas& linhas = fsLinhasPendentes;
  // The filled template is trimmed and cut into pieces fpColunas wide.
  for (const std::string& p : Pedacos(Trim(linha), fpColunas)) linhas.push_back(p);
  if (!rotulo.empty())
    linhas.push_back(DistribuiEspacos("|" + rotulo + "|" + FormatFloat("#0.00", percentual) + "%|R$ " +
                                          FormatFloat("##,##0.00", valor) + "|" + FormatFloat("###,##0.00", liquido),
                                      fpColunas));

  TVornECFNaoFiscalItemCupom item;
  item.Codigo = codigo;
  item.Descricao = descricao;
  item.Qtd = qtd;
  item.ValorUnit = valorUnitario;
  item.PosAliq = posAliq;
  // BaseICMS starts as the net amount and Desconto keeps the signed adjustment. SubtotalizaCupom,
  // CancelaItemVendido and CancelaCupom all work from these two values.
  item.BaseICMS = liquido;
  item.Desconto = valor;
  ExecutaPasso(
      [&] {
        Dados& d = fsDados;
        d.Itens.push_back(item);
        fsItensGravados = static_cast<int>(d.Itens.size());
        // GrandeTotal and VendaBruta add the unrounded price times quantity, before their sums are
        // rounded. The rate total and the subtotal take the net amount instead.
        d.GrandeTotal = RoundTo2(d.GrandeTotal + valorUnitario * qtd);
        d.VendaBruta = RoundTo2(d.VendaBruta + valorUnitario * qtd);
        TVornECFNaoFiscalAliquota& a = d.Aliquotas[static_cast<size_t>(posAliq)];
        a.TotalDia = RoundTo2(a.TotalDia + liquido);
        d.SubTotal = RoundTo2(d.SubTotal + liquido);
      },
      [&](TCustomIniFile& ini) {
        // The ini receives the item just added, at the last index, and that rate's total under
        // "Aliquota" plus the two-digit 0-based index, e.g. "Aliquota03".
        GravaItem(ini, static_cast<int>(fsDados.Itens.size()) - 1);
        ini.WriteFloat("Variaveis", "SubTotal", RoundTo2(fsDados.SubTotal));
        ini.WriteFloat("Variaveis", "GrandeTotal", fsDados.GrandeTotal);
        ini.WriteFloat("Variaveis", "VendaBruta", fsDados.VendaBruta);
        ini.WriteFloat("Aliquota" + Contador(posAliq, 2), "TotalDia",
                       fsDados.Aliquotas[static_cast<size_t>(posAliq)].TotalDia);
      });
}

void TVornECFNaoFiscal::SubtotalizaCupom(double descontoAcrescimo, const std::string&) {
  const TVornECFEstado estado = Estado();
  // estNaoFiscal is accepted too, so non-fiscal receipts are subtotalled through here. The second
  // parameter is ignored.
  if (estado != estVenda && estado != estNaoFiscal)
    throw Exception("O Estado da Impressora nao é \"VENDA\" Cupom não Aberto");
  if (!(RoundTo2(fsDados.SubTotal) > 0)) throw Exception("Nenhum Item foi vendido ainda");
  if (!std::isfinite(descontoAcrescimo)) throw Exception("Erro. Parâmetros inválidos.");
  // A discount that takes the whole receipt or more would leave a total of
  // nothing or less: the receipt would close unpaid and the rates lose what
  // was sold. It is refused before anything prints, as an item's discount of
  // 100% is.
  if (descontoAcrescimo < 0 && std::llround(-descontoAcrescimo * 100) >= std::llround(fsDados.SubTotal * 100))
    throw Exception("DESCONTO maior do que 99,99%");

  IniciaLinhas();
  TLinhas& linhas = fsLinhasPendentes;
  double proporcao = 0;
  // A zero adjustment prints only the TOTAL line and leaves proporcao at 0, which skips the
  // redistribution below.
  if (descontoAcrescimo != 0) {
    linhas.push_back(DistribuiEspacos("SUBTOTAL   R$|" + Valor(fsDados.SubTotal), fpColunas));
    linhas.push_back(DistribuiEspacos(
        std::string(descontoAcrescimo > 0 ? "Acrescimo" : "Desconto ") + "  R$|" + Valor(descontoAcrescimo), fpColunas));
    proporcao = std::fabs(descontoAcrescimo) / fsDados.SubTotal;
  }
  // TOTAL prints in expanded type and is laid out to LarguraExpandido().
  linhas.push_back(LinhaExpandida(
      DistribuiEspacos("TOTAL  R$|" + Valor(descontoAcrescimo + fsDados.SubTotal), LarguraExpandido()),
      fsComandoExpandido, fsComandoFimExpandido));

  ExecutaPasso([&] {
    Dados& d = fsDados;
    if (proporcao != 0) {
      // Each item still sold takes a share in proportion to its amount in
      // its rate, in cents, the last one taking what the division left: the
      // rates then hold the receipt's total to the cent. (A share of the
      // gross price of every item, each rounded apart, booked on the rates
      // more or less than the adjustment whenever an item had a discount.)
      std::vector<TVornECFNaoFiscalItemCupom*> vendidos;
      int64_t base = 0;
      for (TVornECFNaoFiscalItemCupom& item : d.Itens)
        if (item.Qtd > 0) {
          vendidos.push_back(&item);
          base += std::llround(item.BaseICMS * 100);
        }
      const int64_t ajuste = std::llround(descontoAcrescimo * 100);
      int64_t resta = ajuste;
      for (size_t k = 0; k < vendidos.size(); ++k) {
        TVornECFNaoFiscalItemCupom& item = *vendidos[k];
        const int64_t parte = k + 1 == vendidos.size() || base == 0
                                  ? resta
                                  : ajuste * std::llround(item.BaseICMS * 100) / base;
        resta -= parte;
        item.BaseICMS = RoundTo2(item.BaseICMS + static_cast<double>(parte) / 100);
        if (item.PosAliq >= 0 && item.PosAliq < static_cast<int>(d.Aliquotas.size())) {
          TVornECFNaoFiscalAliquota& a = d.Aliquotas[static_cast<size_t>(item.PosAliq)];
          a.TotalDia = RoundTo2(a.TotalDia + static_cast<double>(parte) / 100);
        }
      }
      fsItensGravados = -1;
    }
    // After this step the subtotal includes the adjustment, the printer moves to estPagamento and
    // TotalPago restarts at zero.
    d.SubTotal = RoundTo2(d.SubTotal + descontoAcrescimo);
    fpEstado = estPagamento;
    d.TotalPago = 0;
  });
}

void TVornECFNaoFiscal::EfetuaPagamento(const std::string& codFormaPagto, double valor,
                                        const std::string& observacao, bool) {
  if (Estado() != estPagamento) throw Exception("O Estado da Impressora nao é \"PAGAMENTO\"");
  // Once the payments reach the subtotal, any further payment is refused and the receipt can only
  // be closed.
  if (!(fsDados.SubTotal > fsDados.TotalPago))
    throw Exception("Total pago já foi atingido Cupom deve ser encerrado");
  const int posicao = IndiceFPGLista(codFormaPagto);
  if (posicao < 0) throw Exception("Forma de Pagamento " + codFormaPagto + " Inválida");
  // A payment of nothing or less would take money off the day's totals.
  if (!Positivo(valor)) throw Exception("Erro. Parâmetros inválidos.");

  IniciaLinhas();
  TLinhas& linhas = fsLinhasPendentes;
  const Dados& d = fsDados;
  // The line shows the payment form's Descricao and the amount. The observation follows, cut into
  // pieces fpColunas wide.
  linhas.push_back(DistribuiEspacos(d.FormasPagamento[static_cast<size_t>(posicao)].Descricao + "|" + Valor(valor),
                                    fpColunas));
  for (const std::string& p : Pedacos(TextoCampo(observacao), fpColunas)) linhas.push_back(p);

  const double pago = RoundTo2(valor + d.TotalPago);
  double troco = 0;
  // The closing line prints only when the total paid reaches the subtotal. SOMA appears only after
  // earlier payments, and TROCO follows when there is an overpayment. Subtotal 45.00, paid 20.00
  // then 30.00: SOMA shows 50.00 and TROCO 5.00. One exact payment prints no closing line.
  if (pago >= d.SubTotal) {
    const std::string soma =
        d.Pagamentos.empty() ? std::string() : DistribuiEspacos("S O M A  R$|" + Valor(pago), fpColunas);
    std::string ultima = soma;
    if (pago > d.SubTotal) {
      if (!soma.empty()) linhas.push_back(soma);
      troco = RoundTo2(valor + d.TotalPago - d.SubTotal);
      ultima = LinhaExpandida(DistribuiEspacos("TROCO  R$|" + Valor(troco), LarguraExpandido()), fsComandoExpandido,
                              fsComandoFimExpandido);
    }
    // Spaces in the last closing line are replaced by underscores.
    std::replace(ultima.begin(), ultima.end(), ' ', '_');
    if (!ultima.empty()) linhas.push_back(ultima);
  }

  ExecutaPasso([&] {
    Dados& dd = fsDados;
    dd.TotalPago = pago;
    TVornECFNaoFiscalFormaPagamento& forma = dd.FormasPagamento[static_cast<size_t>(posicao)];
    forma.TotalDia = RoundTo2(forma.TotalDia + valor);
    dd.Pagamentos.push_back({valor, posicao});
    // Change is always booked on form index 0, whichever form was overpaid. It is stored as a
    // negative payment and taken off that form's daily total. CancelaCupom's reversal then adds it
    // back.
    if (troco > 0) {
      TVornECFNaoFiscalFormaPagamento& primeira = dd.FormasPagamento[0];
      primeira.TotalDia = RoundTo2(primeira.TotalDia - troco);
      dd.Pagamentos.push_back({-troco, 0});
    }
  });
}

void TVornECFNaoFiscal::FechaCupom(const std::string& observacao, int) {
  if (Estado() != estPagamento) throw Exception("O Estado da Impressora nao é \"PAGAMENTO\"Não houve SubTotal");
  // Both sides are compared rounded to cents.
  if (RoundTo2(fsDados.SubTotal) > RoundTo2(fsDados.TotalPago))
    throw Exception("Total Pago é inferior ao Total do Cupom");
  IniciaLinhas();
  TLinhas& linhas = fsLinhasPendentes;
  // The observation is queued as a single entry with CR LF inside. An empty observation still adds
  // an empty entry.
  linhas.push_back(FinaisCRLF(observacao));
  const TLinhas rodape = MontaRodapeDocumento();
  linhas.insert(linhas.end(), rodape.begin(), rodape.end());
  // Only the state changes. Itens and Pagamentos stay filled after closing, which CancelaCupom and
  // AbreCupomVinculado rely on.
  ExecutaPasso([this] { fpEstado = estLivre; });
  Consumidor()->Enviado = true;
}

void TVornECFNaoFiscal::CancelaCupom() {
  const TVornECFEstado estado = Estado();
  // The refusal happens only with no items, no non-fiscal entries and a state that is neither
  // estVenda nor estNaoFiscal. A closed receipt whose lists are still filled can therefore be
  // cancelled.
  if (fsDados.Itens.empty() && estado != estVenda && fsDados.CNFs.empty() && estado != estNaoFiscal)
    throw Exception("Último Documento não é Cupom");
  IniciaLinhas();
  ExecutaPasso([&] {
    Dados& d = fsDados;
    TLinhas linhas;
    const std::string cancelado =
        LinhaExpandida(CompletaCentro("*** CUPOM CANCELADO ***", LarguraExpandido()), fsComandoExpandido,
                       fsComandoFimExpandido);
    // The layout depends on the state read before the step. During a sale the TOTAL line is
    // printed before the notice. During payment or a non-fiscal receipt only the notice prints.
    if (estado == estVenda) {
      linhas.push_back(LinhaExpandida(DistribuiEspacos("TOTAL  R$|" + Valor(d.SubTotal), LarguraExpandido()),
                                      fsComandoExpandido, fsComandoFimExpandido));
      linhas.push_back(cancelado);
    } else if (estado == estPagamento || estado == estNaoFiscal) {
      linhas.push_back(cancelado);
    } else {
      // The last receipt, already closed, is cancelled by a document of its own.
      ++d.NumCupom;
      d.COOFinal = d.NumCupom;
      linhas = MontaCabecalhoDocumento();
      linhas.push_back(cancelado);
      // NumCupom has just been incremented for this document, so the cancelled receipt is NumCupom
      // - 1. SubTotal still holds that receipt's total.
      linhas.push_back(DistribuiEspacos("COO do Cupom Cancelado:|" + Contador(d.NumCupom - 1, 6), fpColunas));
      linhas.push_back(DistribuiEspacos("Valor da Operacao  R$:|" + Valor(d.SubTotal), fpColunas));
      for (const char* l : {"", "Nome do Consumidor:", "", "Telefone do Cosumidor:", ""}) linhas.push_back(l);
    }
    const TLinhas rodape = MontaRodapeDocumento();
    linhas.insert(linhas.end(), rodape.begin(), rodape.end());
    fsLinhasPendentes = linhas;

    // Each rate loses the item's BaseICMS, which includes its subtotal share. Each form loses each
    // payment, with negative change entries adding back, and each non-fiscal type loses its
    // entries. Cancelled items already have BaseICMS 0.
    ++d.CuponsCancelados;
    for (const TVornECFNaoFiscalItemCupom& item : d.Itens)
      if (item.PosAliq >= 0 && item.PosAliq < static_cast<int>(d.Aliquotas.size())) {
        TVornECFNaoFiscalAliquota& a = d.Aliquotas[static_cast<size_t>(item.PosAliq)];
        a.TotalDia = RoundTo2(a.TotalDia - item.BaseICMS);
      }
    for (const TVornECFNaoFiscalPagamentoCupom& p : d.Pagamentos)
      if (p.PosFPG >= 0 && p.PosFPG < static_cast<int>(d.FormasPagamento.size())) {
        TVornECFNaoFiscalFormaPagamento& f = d.FormasPagamento[static_cast<size_t>(p.PosFPG)];
        f.TotalDia = RoundTo2(f.TotalDia - p.ValorPago);
      }
    for (const TVornECFNaoFiscalCNFCupom& c : d.CNFs)
      if (c.PosCNF >= 0 && c.PosCNF < static_cast<int>(d.Comprovantes.size())) {
        TVornECFNaoFiscalComprovanteNaoFiscal& t = d.Comprovantes[static_cast<size_t>(c.PosCNF)];
        t.TotalDia = RoundTo2(t.TotalDia - c.Valor);
      }
    d.Itens.clear();
    d.Pagamentos.clear();
    d.CNFs.clear();
    fpEstado = estLivre;
    d.SubTotal = 0;
  });
}

void TVornECFNaoFiscal::CancelaItemVendido(int numItem) {
  if (Estado() != estVenda) throw Exception("O Estado da Impressora nao é \"VENDA\"");
  if (fsDados.Itens.empty()) throw Exception("Nenhum Item foi vendido ainda");
  if (numItem < 1 || numItem > static_cast<int>(fsDados.Itens.size()))
    throw Exception("Item (" + Contador(numItem, 3) + ") fora da Faixa.");
  const size_t i = static_cast<size_t>(numItem - 1);
  // Qtd 0 marks an item already cancelled.
  if (fsDados.Itens[i].Qtd == 0) throw Exception("Item (" + Contador(numItem, 3) + ") já foi cancelado.");

  IniciaLinhas();
  fsLinhasPendentes.push_back("CANCELADO ITEM: " + Contador(numItem, 3));
  // posAliq is captured by reference so the ini step writes only the rate touched. It stays -1
  // when the item's rate index is out of range.
  int posAliq = -1;
  ExecutaPasso(
      [&] {
        Dados& d = fsDados;
        TVornECFNaoFiscalItemCupom& item = d.Itens[i];
        // Gross rounded to cents plus the signed Desconto recovers the item's net amount, e.g.
        // 50.00 + (-5.00) = 45.00.
        d.SubTotal = RoundTo2(d.SubTotal - (RoundTo2(item.Qtd * item.ValorUnit) + item.Desconto));
        item.Qtd = 0;
        if (item.PosAliq >= 0 && item.PosAliq < static_cast<int>(d.Aliquotas.size())) {
          posAliq = item.PosAliq;
          TVornECFNaoFiscalAliquota& a = d.Aliquotas[static_cast<size_t>(posAliq)];
          // The rate total is clamped at zero.
          a.TotalDia = std::max(0.0, RoundTo2(a.TotalDia - item.BaseICMS));
        }
        item.BaseICMS = 0;
      },
      [&](TCustomIniFile& ini) {
        GravaItem(ini, static_cast<int>(i));
        ini.WriteFloat("Variaveis", "SubTotal", RoundTo2(fsDados.SubTotal));
        if (posAliq >= 0) GravaAliquota(ini, posAliq);
      });
}

// ---- management report and linked receipt ----

void TVornECFNaoFiscal::AbreRelatorioGerencial(int) {
  const TVornECFEstado estado = Estado();
  // The report may open while a reading or reduction is pending. GNF, GRG and CER each advance by
  // one.
  if (estado != estLivre && estado != estRequerZ && estado != estRequerX)
    throw Exception("O Estado da Impressora não é \"LIVRE\"");
  IniciaLinhas();
  ExecutaPasso([this, estado] {
    Dados& d = fsDados;
    ++d.NumGNF;
    ++d.NumGRG;
    ++d.NumCER;
    TLinhas& linhas = fsLinhasPendentes;
    linhas.push_back(
        CompletaCentro("GNF:" + Contador(d.NumGNF, 6) + Brancos(9) + "GRG:" + Contador(d.NumGRG, 6), fpColunas));
    linhas.push_back(StringOfChar('-', fpColunas));
    linhas.push_back(CompletaCentro("NAO E DOCUMENTO FISCAL", fpColunas));
    linhas.push_back(LinhaExpandida(CompletaCentro("RELATORIO GERENCIAL", LarguraExpandido()), fsComandoExpandido,
                                    fsComandoFimExpandido));
    linhas.push_back("");
    d.Itens.clear();
    d.Pagamentos.clear();
    d.CNFs.clear();
    d.TotalPago = 0;
    d.SubTotal = 0;
    fpEstado = estRelatorio;
    // Opened on the day after a reduction, before the X reading: that day
    // stays reduced, and closing the report must not make it ask for a
    // second reduction.
    d.EstadoAposRelatorio = estado == estRequerX ? estBloqueada : estLivre;
    IniciaNovoDocumento(false);
  });
}

void TVornECFNaoFiscal::LinhaRelatorioGerencial(const std::string& linha, int) {
  // Report lines print at once rather than through a step. Any pending spool is flushed first so
  // the order is kept, and the text is wrapped to fpColunas. No state is checked here.
  if (fsSpoolPendente) DescarregaSpool();
  ImprimeLista(LinhasDeTexto(FinaisCRLF(QuebraLinhas(linha, fpColunas))));
}

void TVornECFNaoFiscal::LinhaCupomVinculado(const std::string& linha) {
  // Linked receipt lines take the same path as report lines.
  LinhaRelatorioGerencial(linha, 0);
}

void TVornECFNaoFiscal::FechaRelatorio() {
  // With no report open it returns without printing.
  if (Estado() != estRelatorio) return;
  IniciaLinhas();
  const TLinhas rodape = MontaRodapeDocumento();
  fsLinhasPendentes.insert(fsLinhasPendentes.end(), rodape.begin(), rodape.end());
  ExecutaPasso([this] {
    // The saved state is restored and then reset, so the next report starts from estLivre.
    fpEstado = fsDados.EstadoAposRelatorio;
    fsDados.EstadoAposRelatorio = estLivre;
  });
}

void TVornECFNaoFiscal::AbreCupomVinculado(const std::string& COO, const std::string& codFormaPagto,
                                           const std::string&, double valor) {
  if (Trim(COO).empty()) throw Exception("COO inválido");
  if (Estado() != estLivre) throw Exception("O Estado da Impressora não é \"LIVRE\"");
  // Pagamentos survive FechaCupom but are cleared when any other document opens, by CancelaCupom
  // and by this method itself. Only a single linked receipt directly after a closed fiscal receipt
  // passes.
  if (fsDados.Pagamentos.empty()) throw Exception("Ultimo Documento não é Cupom");
  const int posicao = IndiceFPGLista(codFormaPagto);
  if (posicao < 0) throw Exception("Posição de Pagamento: " + codFormaPagto + " inválida");
  bool usada = false;
  // The requested form must appear among that receipt's payments.
  for (const TVornECFNaoFiscalPagamentoCupom& p : fsDados.Pagamentos) usada = usada || p.PosFPG == posicao;
  const std::string descricao = fsDados.FormasPagamento[static_cast<size_t>(posicao)].Descricao;
  if (!usada) throw Exception("Forma de Pagamento: " + descricao + " não foi utilizada no Cupom anterior");
  if (!std::isfinite(valor)) throw Exception("Erro. Parâmetros inválidos.");
  // Zero-filled to six, but a longer number is kept whole.
  std::string coo = TextoCampo(Trim(COO));
  if (coo.size() < 6) coo.insert(0, 6 - coo.size(), '0');

  IniciaLinhas();
  ExecutaPasso([&] {
    Dados& d = fsDados;
    ++d.NumGNF;
    ++d.NumCDC;
    TLinhas& linhas = fsLinhasPendentes;
    linhas.push_back(
        CompletaCentro("GNF:" + Contador(d.NumGNF, 6) + Brancos(9) + "CDC:" + Contador(d.NumCDC, 6), fpColunas));
    linhas.push_back("");
    linhas.push_back(CompletaCentro("COMPROVANTE NAO FISCAL VINCULADO", fpColunas));
    linhas.push_back("");
    linhas.push_back("COO do documento de compra: " + coo);
    linhas.push_back(
        DistribuiEspacos("VALOR TOTAL DA COMPRA  R$:|" + FormatFloat("##,###,##0.00", d.SubTotal), fpColunas));
    linhas.push_back(DistribuiEspacos(CompletaDireita(descricao, 22) + " R$:|" + FormatFloat("##,###,##0.00", valor),
                                      fpColunas));
    linhas.push_back("");
    d.Itens.clear();
    d.Pagamentos.clear();
    d.CNFs.clear();
    d.TotalPago = 0;
    d.SubTotal = 0;
    // The linked receipt reuses estRelatorio: its lines go through LinhaCupomVinculado and
    // FechaRelatorio closes it back to estLivre.
    fpEstado = estRelatorio;
    d.EstadoAposRelatorio = estLivre;
    IniciaNovoDocumento(false);
  });
}

// ---- non-fiscal receipt ----

void TVornECFNaoFiscal::AbreNaoFiscal(const std::string& cpfCnpj) {
  VerificaPodeAbrirCupom();
  IniciaLinhas();
  // The CPF/CNPJ block is added only for non-blank text. Unlike AbreCupom, NumCCF does not advance
  // here.
  const std::string documento = Trim(cpfCnpj);
  if (!documento.empty()) {
    fsLinhasPendentes.push_back(StringOfChar('-', fpColunas));
    fsLinhasPendentes.push_back(CompletaDireita("CPF/CNPJ Consumidor: " + TextoCampo(documento), fpColunas));
    fsLinhasPendentes.push_back(StringOfChar('-', fpColunas));
  }
  ExecutaPasso([this] {
    fsDados.Itens.clear();
    fsDados.Pagamentos.clear();
    fsDados.CNFs.clear();
    fsDados.TotalPago = 0;
    fsDados.SubTotal = 0;
    fpEstado = estNaoFiscal;
    IniciaNovoDocumento(false);
  });
}

void TVornECFNaoFiscal::RegistraItemNaoFiscal(const std::string& codCNF, double valor, const std::string& obs) {
  if (Estado() != estNaoFiscal) throw Exception("Comprovante Não Fiscal não foi aberto");
  if (!Positivo(valor)) throw Exception("Erro. Parâmetros inválidos.");
  const int posicao = IndiceCNFLista(codCNF);
  if (posicao < 0) throw Exception("Comprovante Não Fiscal " + codCNF + " Inválido");

  IniciaLinhas();
  TLinhas& linhas = fsLinhasPendentes;
  // Entries are numbered from the count already registered plus one, zero-filled to three digits.
  linhas.push_back(DistribuiEspacos(Contador(static_cast<int64_t>(fsDados.CNFs.size()) + 1, 3) + "|" +
                                        fsDados.Comprovantes[static_cast<size_t>(posicao)].Descricao + "|" +
                                        Valor(valor),
                                    fpColunas));
  for (const std::string& p : Pedacos(TextoCampo(obs), fpColunas)) linhas.push_back(p);
  ExecutaPasso([&] {
    Dados& d = fsDados;
    d.SubTotal = RoundTo2(valor + d.SubTotal);
    TVornECFNaoFiscalComprovanteNaoFiscal& tipo = d.Comprovantes[static_cast<size_t>(posicao)];
    tipo.TotalDia = RoundTo2(valor + tipo.TotalDia);
    // Each entry is kept with its type index so CancelaCupom can take it back off that type's
    // daily total.
    d.CNFs.push_back({valor, posicao});
  });
}

// ---- drawer ----

void TVornECFNaoFiscal::AbreGaveta() {
  // The command is read once and cached. If LeComandoGaveta yields nothing, nothing is sent and
  // the next call tries again.
  if (fsComandoAbrirGaveta.empty()) fsComandoAbrirGaveta = LeComandoGaveta();
  if (!fsComandoAbrirGaveta.empty()) EnviaTextoImpressora(fsComandoAbrirGaveta);
}

}  // namespace vorn
