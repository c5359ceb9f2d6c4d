// Documents of the NCR driver: the fiscal receipt, the non-fiscal receipt,
// management reports, linked receipts, paper feed, drawer, cheque and CMC-7.
#include <cmath>
#include <exception>

#include "core/VornECF.h"
#include "core/VornECFNaoFiscalEmCurso.h"
#include "core/VornMensagens.h"
#include "core/VornUtil.h"
#include "drivers/comum/Campos.h"
#include "drivers/ncr/VornECFNCR.h"
#include "platform/Relogio.h"

namespace vorn {

namespace {

// The lines of a wrapped text (each ended by LF), without their LF.
TLinhas Linhas(const std::string& quebrado) {
  TLinhas linhas;
  size_t inicio = 0;
  while (inicio < quebrado.size()) {
    size_t fim = quebrado.find('\n', inicio);
    if (fim == std::string::npos) fim = quebrado.size();
    linhas.push_back(quebrado.substr(inicio, fim - inicio));
    inicio = fim + 1;
  }
  return linhas;
}

// A rate percentage as the item command takes it: two decimals, decimal
// comma, "." between thousands ("18,00").
std::string Percentual(double aliquota) {
  const int64_t centesimos = RoundTiesEven(aliquota * 100);
  std::string inteiro = IntToStr(centesimos / 100);
  for (int p = static_cast<int>(inteiro.size()) - 3; p > 0; p -= 3) inteiro.insert(static_cast<size_t>(p), ".");
  return inteiro + "," + InteiroComZeros(centesimos % 100, 2);
}

bool ContemErroRepouso(const std::exception& e) { return Pos("012/015", MensagemDe(e)) > 0; }

}  // namespace

// ---------------------------------------------------------------------------
// Fiscal receipt

void TVornECFNCR::AbreCupom() {
  fsItensConhecidos = -1;
  // Every opening moves the COO on by one.
  auto coo = [this] { return LeContadorNCR("02"); };
  const int64_t antes = LeFiguraComTentativas(coo);
  Lancamento(
      "AbreCupom", [this] { Comando(21, {"4"}); }, ApuraFigura("COO", coo, antes, 1, LarguraDesconhecida));
  fsItensConhecidos = 0;
}

void TVornECFNCR::VendeItem(const std::string& codigo, const std::string& descricao,
                            const std::string& aliquotaICMS, double qtd, double valorUnitario,
                            double valorDescontoAcrescimo, const std::string& unidade,
                            const std::string& tipoDescontoAcrescimo, const std::string& descontoAcrescimo) {
  // Every value is checked before the first byte: a refused item sends
  // nothing, and no item is sold without its discount being sendable.
  CampoQuantidade(qtd, 3, 15, "Quantidade");
  // Quantity and price as the decimals the caller wrote (five places at
  // most), and the total the printer computes from exactly those texts,
  // truncated to cents: a total taken from the doubles could differ from it
  // by a cent (0.7 + 0.1 at 4.35 is 3.48, not 3.47).
  const int64_t q = ValorCampo(qtd, 100000, 15, "Quantidade");
  const int64_t p = ValorCampo(valorUnitario, 100000, 15, "Preço Unitário");
  const std::string textoQtd = TextoDecimal(q, 5, ',', '\0', true);
  const std::string textoPreco = TextoDecimal(p, 5, ',', '\0', true);
  const int64_t centavos = TotalItemCentavos(q, 5, p, 5, false);
  const double total = static_cast<double>(centavos) / 100;
  const std::string textoTotal = TextoDecimal(centavos, 2, ',', '\0', true);

  std::string tipo, percentual;
  int64_t n = 0;
  if (TryStrToInt(Trim(aliquotaICMS), n) && n >= 0) {
    TVornECFAliquotas* lista = Aliquotas();
    const int quantas = lista ? lista->Count() : 0;
    if (n < 1 || n > quantas)
      RecusaCampo("Alíquota", aliquotaICMS, "posição de 1 a " + IntToStr(quantas) + " da tabela de alíquotas");
    tipo = "1";
    percentual = Percentual(lista->Items(static_cast<int>(n - 1))->Aliquota);
  } else {
    const std::string a = UpperCase(Trim(aliquotaICMS));
    tipo = a == "F" ? "3" : a == "N" ? "4" : "2";
    percentual = "0,00";
  }

  std::string textoDA;
  const bool desconto = !AcrescimoNoItem(valorDescontoAcrescimo, descontoAcrescimo);
  if (valorDescontoAcrescimo > 0) {
    const double valor = tipoDescontoAcrescimo == "%" ? RoundTo2(total * valorDescontoAcrescimo / 100)
                                                      : valorDescontoAcrescimo;
    textoDA = ncr::Decimal(valor, desconto ? "Desconto do Item" : "Acréscimo do Item");
  } else if (std::isnan(valorDescontoAcrescimo)) {
    ncr::Decimal(valorDescontoAcrescimo, "Desconto/Acréscimo do Item");
  }

  // The item count moves on by one with every item: known from the last
  // step the printer answered, else read now.
  auto itens = [this] { return LeItensNCR(); };
  const int64_t itensAntes = fsItensConhecidos >= 0 ? fsItensConhecidos : LeFiguraComTentativas(itens);
  fsItensConhecidos = -1;
  Lancamento(
      "VendeItem",
      [&] {
        Prepara(30, {ncr::Texto(codigo, 14), ncr::Texto(descricao, 233), textoQtd, ncr::Texto(unidade, 3),
                     textoPreco, textoTotal, tipo, percentual});
        Envia();
      },
      ApuraFigura("NumUltimoItem", itens, itensAntes, 1));
  fsItensConhecidos = static_cast<int>(itensAntes + 1);
  // The item as it went: quantity and price as written, and the total this
  // driver sends (truncated to cents), which the printer books.
  RegistraItemEnviado(q, 5, p, 5, false);

  if (!textoDA.empty()) {
    // The item stands: its discount or surcharge goes too, as the caller
    // asked, settled by the subtotal it moves.
    const int64_t cent = std::llround(TextoParaRealPadrao(textoDA, 0) * 100.0);
    auto subtotal = [this] { return LeValorDocumento("95"); };
    const int64_t antes = LeFiguraComTentativas(subtotal);
    Lancamento(
        desconto ? "Desconto do Item" : "Acréscimo do Item", [&] { Comando(desconto ? 31 : 33, {"0", textoDA}); },
        ApuraFigura("Subtotal", subtotal, antes, desconto ? -cent : cent));
    // The amount as written in the command, to the printer's cents.
    RegistraDescontoAcrescimoEnviado(desconto ? -cent : cent);
  }
}

void TVornECFNCR::SubtotalizaCupom(double descontoAcrescimo, const std::string& mensagemRodape) {
  (void)mensagemRodape;
  auto subtotal = [this] { return LeValorDocumento("95"); };
  if (descontoAcrescimo != 0) {
    const std::string valor = ncr::Decimal(std::fabs(descontoAcrescimo), "Desconto/Acréscimo do Subtotal");
    const int64_t cent = std::llround(TextoParaRealPadrao(valor, 0) * 100.0);
    const int64_t antes = LeFiguraComTentativas(subtotal);
    Lancamento(
        "SubtotalizaCupom", [&] { Comando(descontoAcrescimo < 0 ? 38 : 40, {valor}); },
        ApuraFigura("Subtotal", subtotal, antes, descontoAcrescimo < 0 ? -cent : cent));
  }
  // The subtotal moves the document to its payments (phase 04 on).
  Lancamento("SubtotalizaCupom", [this] { Comando(36); }, [this] {
    TLeituraApuracao r;
    const std::string fase = Comando(64).Param(1);
    r.Leitura = "Fase " + fase;
    if (fase.size() == 2 && fase.find_first_not_of("0123456789") == std::string::npos)
      r.Resultado = fase >= "04" ? TApuracao::Feito : TApuracao::NaoFeito;
    return r;
  });
}

void TVornECFNCR::EfetuaPagamento(const std::string& codFormaPagto, double valor, const std::string& observacao,
                                  bool imprimeVinculado) {
  (void)imprimeVinculado;
  const std::string codigo = ncr::Codigo(codFormaPagto, 2, "Forma de Pagamento");
  const std::string texto = ncr::Decimal(valor, "Valor do Pagamento");
  const int64_t cent = std::llround(TextoParaRealPadrao(texto, 0) * 100.0);
  // The amount paid moves on by the payment.
  auto pago = [this] { return LeValorDocumento("98"); };
  const int64_t antes = LeFiguraComTentativas(pago);
  Lancamento(
      "EfetuaPagamento", [&] { Comando(42, {codigo, "1", texto, ncr::Texto(observacao)}); },
      ApuraFigura("TotalPago", pago, antes, cent));
}

void TVornECFNCR::FechaCupom(const std::string& observacao, int codigoExtra) {
  (void)codigoExtra;
  TVornECFConsumidor& consumidor = *fpConsumidor;
  if (!consumidor.SemConsumidorPendente()) {
    Comando(207, {ncr::Texto(consumidor.Documento, 20), ncr::Texto(consumidor.Nome, 30),
                  ncr::Texto(Copy(consumidor.Endereco, 1, 40)), ncr::Texto(Trecho(consumidor.Endereco, 41, 79))});
    // Printed: a second close (after a failed one) must not send it again,
    // which the printer refuses once the consumer is on paper.
    consumidor.Enviado = true;
  }
  if (!Trim(observacao).empty()) {
    const TLinhas linhas = Linhas(QuebraLinhas(observacao, 42));
    Comando(233, {ncr::Texto(linhas.size() > 0 ? linhas[0] : std::string()),
                  ncr::Texto(linhas.size() > 1 ? linhas[1] : std::string())});
  }
  Fecha("FechaCupom");
}

void TVornECFNCR::Fecha(const std::string& operacao) {
  // A close leaves the printer in repose; a document still open after a lost
  // answer was not closed.
  Lancamento(operacao, [this] { Comando(22); }, [this] {
    TLeituraApuracao r;
    const std::string documento = Comando(64).Param(0);
    r.Leitura = "Documento " + documento;
    if (documento == "15")
      r.Resultado = TApuracao::Feito;
    else if (documento == "04" || documento == "07" || documento == "09" || documento == "14")
      r.Resultado = TApuracao::NaoFeito;
    return r;
  });
}

void TVornECFNCR::CancelaCupom() {
  if (Campo0(68) == "0") throw Exception("Não existe documento para ser cancelado.");
  fsItensConhecidos = -1;
  // A receipt still open and not paid in full is cancelled as it stands: the
  // close that would come before a card payment's reversal is refused until
  // it is paid, and would keep the till stopped.
  const std::string documento = Comando(64).Param(0);
  const bool abertoAPagar = (documento == "04" || documento == "07") && LeValorDocumento("98") < LeValorDocumento("95");
  const std::string pagamento = abertoAPagar ? std::string() : BuscaPagamentoNCR();
  if (!pagamento.empty()) {
    Comando(211, {pagamento, "1", "0"});
    Fecha("CancelaCupom");
  }
  // Every cancel moves the COO on by one.
  auto coo = [this] { return LeContadorNCR("02"); };
  const int64_t antes = LeFiguraComTentativas(coo);
  Lancamento(
      "CancelaCupom", [this] { Comando(37); }, ApuraFigura("COO", coo, antes, 1, LarguraDesconhecida));
}

void TVornECFNCR::CancelaItemVendido(int numItem) {
  const std::string item = ncr::Inteiro(numItem, "Número do Item");
  // A cancelled item leaves the subtotal.
  const int64_t antes = LeFiguraComTentativas([this] { return LeValorDocumento("95"); });
  Lancamento("CancelaItemVendido", [&] { Comando(35, {item}); }, [this, antes] {
    const int64_t depois = LeFiguraComTentativas([this] { return LeValorDocumento("95"); });
    TLeituraApuracao r;
    r.Leitura = "Subtotal " + IntToStr(antes) + " -> " + IntToStr(depois);
    r.Resultado = depois == antes  ? TApuracao::NaoFeito
                  : depois < antes ? TApuracao::Feito
                                   : TApuracao::Desconhecido;
    return r;
  });
}

std::string TVornECFNCR::BuscaPagamentoNCR(const std::optional<std::string>& codigo) {
  TVornECFNCRResposta& r = Comando(224);
  const int64_t n = StrToIntDef(Trim(r.Param(codigo ? 2 : 0)), 0);
  for (int64_t p = 1; p <= n; ++p) {
    TVornECFNCRResposta& e = Comando(225, {IntToStr(p)});
    if (codigo ? e.Param(3) == *codigo : e.Param(2) == "2") return e.Param(0);
  }
  return std::string();
}

// ---------------------------------------------------------------------------
// Non-fiscal receipt

void TVornECFNCR::AbreNaoFiscal(const std::string& cpfCnpj) {
  if (!Trim(cpfCnpj).empty()) fpConsumidor->AtribuiConsumidor(cpfCnpj, "", "");
  auto coo = [this] { return LeContadorNCR("02"); };
  const int64_t antes = LeFiguraComTentativas(coo);
  Lancamento(
      "AbreNaoFiscal", [this] { Comando(21, {"07"}); }, ApuraFigura("COO", coo, antes, 1, LarguraDesconhecida));
}

void TVornECFNCR::RegistraItemNaoFiscal(const std::string& codCNF, double valor, const std::string& obs) {
  (void)obs;
  const std::string codigo = ncr::Codigo(codCNF, 2, "Comprovante Não Fiscal");
  const std::string texto = ncr::Decimal(valor, "Valor do Item Não Fiscal");
  const int64_t cent = std::llround(TextoParaRealPadrao(texto, 0) * 100.0);
  auto subtotal = [this] { return LeValorDocumento("95"); };
  const int64_t antes = LeFiguraComTentativas(subtotal);
  Lancamento("RegistraItemNaoFiscal", [&] { Comando(201, {codigo, "", texto}); },
             ApuraFigura("Subtotal", subtotal, antes, cent));
}

void TVornECFNCR::SubtotalizaNaoFiscal(double descontoAcrescimo, const std::string& mensagemRodape) {
  SubtotalizaCupom(descontoAcrescimo, mensagemRodape);
}

void TVornECFNCR::EfetuaPagamentoNaoFiscal(const std::string& codFormaPagto, double valor,
                                           const std::string& observacao, bool imprimeVinculado) {
  EfetuaPagamento(codFormaPagto, valor, observacao, imprimeVinculado);
}

void TVornECFNCR::FechaNaoFiscal(const std::string& observacao, int codigoExtra) {
  (void)codigoExtra;
  FechaCupom(observacao, 0);
}

void TVornECFNCR::CancelaNaoFiscal() { CancelaCupom(); }

void TVornECFNCR::EmiteComprovanteNaoFiscal(const std::string& codCNF, double valor,
                                            const std::string& codFormaPagto, const std::string& obs,
                                            int codigoExtra) {
  (void)codigoExtra;
  TRecusasNaoFiscal recusas;
  // The printer's error frame: it booked nothing. It names no refusal of
  // the closing text alone.
  recusas.Item = [](const std::exception& e) { return Pos("Erro retornado pela Impressora", MensagemDe(e)) > 0; };
  recusas.EstadoAposRecusa = true;
  EmiteNaoFiscalPorPassos(codCNF, valor, codFormaPagto, obs, recusas);
}

TVornECFSituacao TVornECFNCR::SituacaoDocumento() {
  TVornECFSituacao s;
  s.Estado = Estado();
  s.COO = Trim(NumCupom());
  if (s.Estado == estVenda || s.Estado == estPagamento || s.Estado == estNaoFiscal) {
    s.UltimoItem = static_cast<int>(StrToIntDef(Trim(Comando(64).Param(2)), 0));
    s.Subtotal = Subtotal();
    s.TotalPago = TotalPago();
  }
  return s;
}

// ---------------------------------------------------------------------------
// Reports, linked receipts, paper, drawer

void TVornECFNCR::AbreRelatorioGerencial(int indice) {
  (void)indice;
  // The report takes a COO of its own: a lost answer is settled by it.
  auto coo = [this] { return LeContadorNCR("02"); };
  const int64_t antes = LeAntesDoLancamento("COO", coo);
  Lancamento(
      "AbreRelatorioGerencial", [this] { Comando(28, {"1"}); }, ApuraFigura("COO", coo, antes, 1, LarguraDesconhecida));
}

void TVornECFNCR::LinhaRelatorioGerencial(const std::string& linha, int codigoExtra) {
  (void)codigoExtra;
  for (const std::string& l : Linhas(QuebraLinhas(linha, fpColunas))) Comando(204, {ncr::Texto(l)});
}

void TVornECFNCR::AbreCupomVinculado(const std::string& COO, const std::string& codFormaPagto,
                                     const std::string& codComprovanteNaoFiscal, double valor) {
  (void)COO;
  (void)codComprovanteNaoFiscal;
  (void)valor;
  const std::string pagamento = BuscaPagamentoNCR(codFormaPagto);
  if (pagamento.empty()) throw Exception("Não registrado nenhum pagamento para comprovante vinculado.");
  // The linked receipt takes a COO of its own: a lost answer is settled by it.
  auto coo = [this] { return LeContadorNCR("02"); };
  const int64_t antes = LeAntesDoLancamento("COO", coo);
  Lancamento(
      "AbreCupomVinculado",
      [this, pagamento] {
        Comando(210, {pagamento, "1", "0"});
      },
      ApuraFigura("COO", coo, antes, 1, LarguraDesconhecida));
}

void TVornECFNCR::LinhaCupomVinculado(const std::string& linha) { LinhaRelatorioGerencial(linha, 0); }

void TVornECFNCR::FechaRelatorio() {
  try {
    FechaCupom("", 0);
  } catch (const std::exception& e) {
    if (!ContemErroRepouso(e)) throw;
  }
}

void TVornECFNCR::PulaLinhas(int numLinhas) {
  if (numLinhas == 0) numLinhas = fpLinhasEntreCupons;
  Comando(205, {ncr::Inteiro(numLinhas, "Número de Linhas")});
}

void TVornECFNCR::AbreGaveta() { Comando(206); }

void TVornECFNCR::ImprimeCheque(const std::string& banco, double valor, const std::string& favorecido,
                                const std::string& cidade, TDateTime data, const std::string& observacao) {
  // A printer without a cheque station gets the refusal of every driver
  // without cheques, never a silent success.
  if (!fsPermiteCheque) return TVornECFClass::ImprimeCheque(banco, valor, favorecido, cidade, data, observacao);
  Comando(232, {ncr::Decimal(valor, "Valor do Cheque"), ncr::Texto(favorecido, 40), ncr::Texto(cidade, 30),
                ncr::Texto(observacao)});
}

std::string TVornECFNCR::LeituraCMC7() {
  if (!fsPermiteCMC7) return TVornECFClass::LeituraCMC7();
  TVornECFNCRResposta& r = Comando(216, {"0", ""});
  // The reading comes as the reply's data: no field widths are known for it.
  return r.Params().empty() ? r.Dados() : r.Param(0);
}

// ---------------------------------------------------------------------------
// Back to the free state

void TVornECFNCR::RestauraEstadoLivre(bool permiteReducaoZ) {
  TVornECFClass::RestauraEstadoLivre(permiteReducaoZ);
  if (Estado() != estLivre) {
    try {
      Comando(20);
      Sleep(500);
    } catch (const std::exception&) {
    }
  }
}

}  // namespace vorn
