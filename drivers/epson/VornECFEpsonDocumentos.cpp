// Documents of the Epson driver: the fiscal receipt (consumer, items with their
// discounts, subtotal, payments, footer, close, cancellations), the
// non-fiscal receipt, management reports and linked receipts, the X and Z
// readings and the fiscal-memory readings, the drawer, paper, daylight saving
// time, cheques, CMC-7 reading and the way back to the free state.
//
// Every value bound for a numeric field is checked before the first command of
// an operation goes out: a quantity or a price that does not fit is refused,
// never cut into another number. Free text is cleaned of control bytes.
#include <cmath>
#include <exception>
#include <vector>

#include "core/VornECF.h"
#include "core/VornECFNaoFiscalEmCurso.h"
#include "core/VornMensagens.h"
#include "core/VornUtil.h"
#include "drivers/comum/Campos.h"
#include "drivers/epson/VornECFEpson.h"
#include "platform/AoSair.h"
#include "platform/Relogio.h"

namespace vorn {

namespace {

// Columns of the footer lines, and how many of them the printer takes.
constexpr int ColunasRodape = 50;
constexpr int LinhasRodape = 8;

bool Contem(const std::exception& e, const char* codigo) { return Pos(codigo, MensagemDe(e)) > 0; }

// Characters a to a+n-1 of a text, cleaned for a field.
std::string Trecho40(const std::string& texto, int inicio) { return TextoCampo(Copy(texto, inicio, 40)); }

// The lines of a wrapped text (QuebraLinhas ends each with LF).
std::vector<std::string> Linhas(const std::string& texto, int colunas) {
  std::vector<std::string> r;
  const std::string quebrado = QuebraLinhas(texto, colunas);
  size_t inicio = 0;
  while (inicio < quebrado.size()) {
    size_t fim = quebrado.find('\n', inicio);
    if (fim == std::string::npos) fim = quebrado.size();
    r.push_back(TextoCampo(quebrado.substr(inicio, fim - inicio)));
    inicio = fim + 1;
  }
  return r;
}

std::string DDMMAAAA(TDateTime data, const std::string& campo) {
  return FormatDateTime("ddmmyyyy", CampoData(data, campo));
}

std::string PositivoDecimal(int64_t valor, const std::string& campo) {
  if (valor < 0) RecusaCampo(campo, IntToStr(valor), "um número de 0 em diante");
  return IntToStr(valor);
}

}  // namespace

const std::string& TVornECFEpson::CodigoFormaPagamento(const std::string& cod) {
  return CampoCodigo(cod, 1, 2, TipoCodigo::Digitos, "Forma de Pagamento");
}

// ======== blocks shared by the documents ========

void TVornECFEpson::EnviaConsumidor(const std::string& extensao) {
  const TVornECFConsumidor& c = *Consumidor();
  Comando("0A20", extensao);
  Campo(TextoCampo(Copy(c.Documento, 1, 20)));
  Campo(TextoCampo(Copy(c.Nome, 1, 30)));
  Campo(Trecho40(c.Endereco, 1));
  Campo(Trecho40(c.Endereco, 41));
  Envia();
}

void TVornECFEpson::EnviaRodape(const std::string& texto) {
  if (Trim(texto).empty()) return;
  std::vector<std::string> linhas = Linhas(texto, ColunasRodape);
  linhas.resize(LinhasRodape);
  Comando("0A22");
  for (const std::string& l : linhas) Campo(l);
  Envia();
}

void TVornECFEpson::ImprimeIdentificacaoPAF() {
  if ((fsLinhaPAF1 + fsLinhaPAF2).empty()) return;
  try {
    Comando("0A23");
    Campo(TextoCampo(fsLinhaPAF1));
    Campo(TextoCampo(fsLinhaPAF2));
    Envia();
  } catch (const std::exception&) {
    // The PAF lines are a courtesy of the receipt: they never hold a close.
  }
}

void TVornECFEpson::ImprimeLinhas(const std::string& linha) {
  for (const std::string& l : Linhas(linha, Colunas())) {
    Comando("0E02");
    Campo(l);
    Envia();
  }
}

// ======== fiscal receipt ========

void TVornECFEpson::AbreCupom() {
  AoSair limpa([this] { LimpaCaches(); });
  TVornECFConsumidor& c = *Consumidor();
  // The opening moves the COO on by one.
  auto coo = [this] { return LeContadorEpson(0, "COO"); };
  const int64_t antes = Antes("COO", coo);
  fsItensConhecidos = -1;
  if (c.ConsumidorAtribuido()) EnviaConsumidor("0001");
  Lancamento(
      "AbreCupom",
      [this] {
        Comando("0A01");
        Campo("");
        Campo("");
        Envia();
      },
      ApuraFigura("COO", coo, antes, 1, LarguraDesconhecida));
  c.Enviado = true;
  fsEmPagamento = false;
  fsItensConhecidos = 0;
}

namespace {
// The quantity and price fields of an item as this printer takes them.
void CamposItemEpson(double qtd, double valorUnitario, int casasQtd, int casasPreco, std::string& quantidade,
                     std::string& preco) {
  quantidade = CampoQuantidade(qtd, casasQtd, 7, "Quantidade");
  preco = CampoNumerico(valorUnitario, std::pow(10.0, casasPreco), 8, "Preço Unitário");
}
}  // namespace

bool TVornECFEpson::PreveItemEnviado(double qtd, double valorUnitario, TVornECFItemEnviado& previsto) {
  try {
    std::string quantidade, preco;
    CamposItemEpson(qtd, valorUnitario, DecimaisQtd(), DecimaisPreco(), quantidade, preco);
    previsto = TVornECFItemEnviado{};
    previsto.Valido = true;
    previsto.Qtd = StrToInt(quantidade);
    previsto.CasasQtd = DecimaisQtd();
    previsto.Preco = StrToInt(preco);
    previsto.CasasPreco = DecimaisPreco();
    previsto.TotalCent = TotalItemCentavos(previsto.Qtd, previsto.CasasQtd, previsto.Preco, previsto.CasasPreco,
                                           Arredonda());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TVornECFEpson::PreveDescontoAcrescimoEnviado(const TVornECFItemEnviado& previsto, double /*qtd*/,
                                                  double /*valorUnitario*/, double valorDescontoAcrescimo,
                                                  const std::string& tipoDescontoAcrescimo,
                                                  const std::string& descontoAcrescimo, int64_t& centavos) {
  try {
    if (!(valorDescontoAcrescimo > 0) || !previsto.Valido) return false;
    const bool desconto = !AcrescimoNoItem(valorDescontoAcrescimo, descontoAcrescimo);
    const int64_t enviado = StrToInt(CampoCentavos(valorDescontoAcrescimo, 11, "Desconto do Item"));
    const int64_t cent =
        tipoDescontoAcrescimo == "%" ? ProdutoDecimal(previsto.TotalCent, 2, enviado, 4, 2, true) : enviado;
    centavos = desconto ? -cent : cent;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TVornECFEpson::VendeItem(const std::string& codigo, const std::string& descricao,
                              const std::string& aliquotaICMS, double qtd, double valorUnitario,
                              double valorDescontoAcrescimo, const std::string& unidade,
                              const std::string& tipoDescontoAcrescimo, const std::string& descontoAcrescimo) {
  // Every field first: nothing goes out when one of them does not fit.
  std::string quantidade, preco;
  CamposItemEpson(qtd, valorUnitario, DecimaisQtd(), DecimaisPreco(), quantidade, preco);
  const std::string aliquota = CampoCodigo(aliquotaICMS, 1, 3, TipoCodigo::Alfanumerico, "Alíquota");
  const bool temDesconto = valorDescontoAcrescimo > 0;
  std::string valorDA, extensaoDA;
  if (temDesconto) {
    const bool percentual = tipoDescontoAcrescimo == "%";
    const bool desconto = !AcrescimoNoItem(valorDescontoAcrescimo, descontoAcrescimo);
    valorDA = CampoCentavos(valorDescontoAcrescimo, 11, desconto ? "Desconto do Item" : "Acréscimo do Item");
    extensaoDA = percentual ? (desconto ? "0000" : "0001") : (desconto ? "0004" : "0005");
  }

  AoSair limpa([this] { LimpaCaches(); });
  // The item moves the receipt's item count on by one (known from the step
  // before, or read).
  auto itens = [this] { return LeItensEpson(); };
  const int64_t antes = fsItensConhecidos >= 0 ? fsItensConhecidos : Antes("NumUltimoItem", itens);
  fsItensConhecidos = -1;
  Lancamento(
      "VendeItem",
      [&] {
        Comando("0A02");
        Campo(TextoCampo(Copy(codigo, 1, 14)));
        Campo(TextoCampo(Copy(descricao, 1, 233)));
        Campo(quantidade);
        Campo(TextoCampo(Trim(Copy(unidade, 1, 3))));
        Campo(preco);
        Campo(aliquota);
        Envia();
      },
      ApuraFigura("NumUltimoItem", itens, antes, 1));
  fsItensConhecidos = antes + 1;
  fsEmPagamento = false;
  // The item as it went: the fields as sent, the total taken to cents by
  // this printer's rule (it does not round the item total).
  const bool arredonda = Arredonda();
  RegistraItemEnviado(StrToInt(quantidade), DecimaisQtd(), StrToInt(preco), DecimaisPreco(), arredonda);
  if (temDesconto) {
    // A percentage (sent in hundredths) is of the item's total, to cents as
    // the printer takes it; a value is the cents sent. The receipt's
    // subtotal moves by it.
    const int64_t enviado = StrToInt(valorDA);
    const bool percentual = extensaoDA == "0000" || extensaoDA == "0001";
    const int64_t cent = percentual ? ProdutoDecimal(ItemEnviado().TotalCent, 2, enviado, 4, 2, true) : enviado;
    const bool desconto = extensaoDA == "0000" || extensaoDA == "0004";
    auto subtotal = [this] { return LeSubtotalEpson(); };
    const int64_t subtotalAntes = Antes("Subtotal", subtotal);
    Lancamento(
        "DescontoAcrescimoItem",
        [&] {
          Comando("0A04", extensaoDA);
          Campo(valorDA);
          Envia();
        },
        ApuraFigura("Subtotal", subtotal, subtotalAntes, desconto ? -cent : cent));
    RegistraDescontoAcrescimoEnviado(desconto ? -cent : cent);
  }
}

void TVornECFEpson::SubtotalizaCupom(double descontoAcrescimo, const std::string& /*mensagemRodape*/) {
  const std::string valor = descontoAcrescimo == 0
                                ? std::string()
                                : CampoCentavos(std::fabs(descontoAcrescimo), 11, "Desconto/Acréscimo do Subtotal");
  fsEmPagamento = true;
  if (descontoAcrescimo == 0) return;
  AoSair limpa([this] { LimpaCaches(); });
  auto subtotal = [this] { return LeSubtotalEpson(); };
  const int64_t antes = Antes("Subtotal", subtotal);
  const int64_t cent = StrToInt(valor);
  Lancamento(
      "SubtotalizaCupom",
      [&] {
        Comando("0A04", descontoAcrescimo < 0 ? "0006" : "0007");
        Campo(valor);
        Envia();
      },
      ApuraFigura("Subtotal", subtotal, antes, descontoAcrescimo < 0 ? -cent : cent));
}

void TVornECFEpson::EfetuaPagamento(const std::string& codFormaPagto, double valor, const std::string& observacao,
                                    bool /*imprimeVinculado*/) {
  const std::string& cod = CodigoFormaPagamento(codFormaPagto);
  const std::string v = CampoCentavos(valor, 13, "Valor do Pagamento");
  AoSair limpa([this] { LimpaCaches(); });
  // The receipt's amount paid moves by the payment.
  auto pago = [this] { return LePagoEpson(); };
  const int64_t antes = Antes("TotalPago", pago);
  Lancamento(
      "EfetuaPagamento",
      [&] {
        Comando("0A05");
        Campo(cod);
        Campo(v);
        Campo(Trecho40(observacao, 1));
        Campo(Trecho40(observacao, 41));
        Envia();
      },
      ApuraFigura("TotalPago", pago, antes, StrToInt(v)));
}

void TVornECFEpson::FechaCupom(const std::string& observacao, int /*codigoExtra*/) {
  AoSair limpa([this] { LimpaCaches(); });
  std::string texto = observacao;
  TVornECFConsumidor& c = *Consumidor();
  if (!c.SemConsumidorPendente()) {
    // The component wrote the consumer into the closing text; the printer
    // prints it in its own block instead.
    for (const std::string& linha : {"\nCPF/CNPJ consumidor: " + c.Documento, "\nNome: " + c.Nome,
                                     "\nEndereco: " + c.Endereco}) {
      const size_t p = texto.find(linha);
      if (p != std::string::npos) texto.erase(p, linha.size());
    }
    try {
      EnviaConsumidor("0002");
    } catch (const std::exception&) {
      // The consumer lines go with the footer instead.
      texto = observacao;
    }
    c.Enviado = true;
  }
  EnviaRodape(texto);
  ImprimeIdentificacaoPAF();
  Lancamento(
      "FechaCupom",
      [this] {
        Comando("0A06", "0001");
        Envia();
      },
      ApuraDocumentoFechado());
  fsEmPagamento = false;
  fsItensConhecidos = -1;
}

bool TVornECFEpson::FechaRelatorioAberto() {
  AoSair limpa([this] { LimpaCaches(); });
  if (Estado() != estRelatorio) return false;
  ImprimeIdentificacaoPAF();
  Lancamento(
      "FechaRelatorio",
      [this] {
        Comando("0E06", "0001");
        Envia();
      },
      ApuraDocumentoFechado());
  return true;
}

void TVornECFEpson::CancelaDocumento(const std::string& operacao, const std::string& codigo,
                                     const std::string& extensao, const std::string& campo) {
  auto coo = [this] { return LeContadorEpson(0, "COO"); };
  const int64_t documento = Antes("Documento aberto", [this] { return LeDocumentoEpson(); });
  const int64_t cooAntes = documento == 0 ? Antes("COO", coo) : -1;
  Lancamento(
      operacao,
      [&] {
        Comando(codigo, extensao);
        Campo(campo);
        Envia();
      },
      documento == 0 ? ApuraFigura("COO", coo, cooAntes, 1, LarguraDesconhecida) : ApuraDocumentoFechado());
}

void TVornECFEpson::CancelaCupom() {
  AoSair limpa([this] { LimpaCaches(); });
  fsItensConhecidos = -1;
  auto cancela = [this] { CancelaDocumento("CancelaCupom", "0A18", "0008", "1"); };
  try {
    cancela();
  } catch (const EVornECFResultadoDesconhecido&) {
    // What the printer did is not known: nothing more is sent on a guess.
    throw;
  } catch (const EVornECFSemResposta& e) {
    if (Contem(e, "0A15")) {
      // A linked receipt of this sale is pending: it is opened and closed
      // first, then the sale can go.
      const int64_t coo = LeContadorEpson(0, "COO");
      auto cooAtual = [this] { return LeContadorEpson(0, "COO"); };
      // The linked receipt prints a document of its own: the COO moves on.
      Lancamento(
          "AbreCupomVinculado",
          [this, coo] {
            Comando("0E30", "0001");
            Campo("");
            Campo("");
            Campo("");
            Campo(IntToStr(coo));
            Envia();
          },
          ApuraFigura("COO", cooAtual, coo, 1, LarguraDesconhecida));
      FechaRelatorio();
      cancela();
    } else {
      // A report left open holds the cancel: it is closed and the cancel
      // sent once more. Without one, the cancel failed and the caller must
      // know: the receipt is still there.
      bool fechou = false;
      try {
        fechou = FechaRelatorioAberto();
      } catch (const std::exception&) {
        throw Exception(e.Message());
      }
      if (!fechou) throw;
      cancela();
    }
  }
  fsEmPagamento = false;
}

void TVornECFEpson::CancelaItemVendido(int numItem) {
  if (numItem < 1) RecusaCampo("Número do Item", IntToStr(numItem), "um número de 1 em diante");
  AoSair limpa([this] { LimpaCaches(); });
  // The receipt loses what the item held: its subtotal goes down.
  const int64_t antes = Antes("Subtotal", [this] { return LeSubtotalEpson(); });
  Lancamento(
      "CancelaItemVendido",
      [&] {
        Comando("0A18", "0004");
        Campo(IntToStr(numItem));
        Envia();
      },
      [this, antes] {
        return ComparaQueda("Subtotal", antes, LeFiguraComTentativas([this] { return LeSubtotalEpson(); }));
      });
}

// ======== non-fiscal receipt ========

void TVornECFEpson::EmiteComprovanteNaoFiscal(const std::string& codCNF, double valor,
                                              const std::string& codFormaPagto, const std::string& obs,
                                              int /*codigoExtra*/) {
  TRecusasNaoFiscal recusas;
  // The printer's error reply: it booked nothing.
  recusas.Item = [](const std::exception& e) { return Contem(e, "Erro retornado pela Impressora"); };
  recusas.EstadoAposRecusa = true;
  // 0A27: the printer cannot print the message; closed without it.
  recusas.TextoFechamento = [](const std::exception& e) { return Contem(e, "0A27"); };
  EmiteNaoFiscalPorPassos(codCNF, valor, codFormaPagto, obs, recusas);
}

void TVornECFEpson::AbreNaoFiscal(const std::string& cpfCnpj) {
  AoSair limpa([this] { LimpaCaches(); });
  TVornECFConsumidor& c = *Consumidor();
  auto coo = [this] { return LeContadorEpson(0, "COO"); };
  const int64_t antes = Antes("COO", coo);
  if (!Trim(cpfCnpj).empty()) c.AtribuiConsumidor(cpfCnpj, "", "");
  if (c.ConsumidorAtribuido()) EnviaConsumidor("0001");
  Lancamento(
      "AbreNaoFiscal",
      [this] {
        Comando("0E01");
        Campo("");
        Envia();
      },
      ApuraFigura("COO", coo, antes, 1, LarguraDesconhecida));
}

void TVornECFEpson::RegistraItemNaoFiscal(const std::string& codCNF, double valor, const std::string& /*obs*/) {
  const std::string& cod = CampoCodigo(codCNF, 1, 2, TipoCodigo::Digitos, "Comprovante Não Fiscal");
  const std::string v = CampoCentavos(valor, 11, "Valor do Item Não Fiscal");
  AoSair limpa([this] { LimpaCaches(); });
  // The type's counter moves on by one.
  auto contador = [this, &cod] { return LeContadorCNFEpson(cod); };
  const int64_t antes = Antes("Contador do comprovante não fiscal", contador);
  Lancamento(
      "RegistraItemNaoFiscal",
      [&] {
        Comando("0E15");
        Campo(cod);
        Campo(v);
        Envia();
      },
      ApuraFigura("Contador do comprovante não fiscal " + cod, contador, antes, 1, LarguraDesconhecida));
}

void TVornECFEpson::SubtotalizaNaoFiscal(double descontoAcrescimo, const std::string& /*mensagemRodape*/) {
  if (descontoAcrescimo == 0) return;
  const std::string v = CampoCentavos(std::fabs(descontoAcrescimo), 11, "Desconto/Acréscimo do Subtotal");
  AoSair limpa([this] { LimpaCaches(); });
  // No register of the printer shows a non-fiscal receipt's subtotal: a
  // failure whose outcome is not known stays so.
  Lancamento(
      "SubtotalizaNaoFiscal",
      [&] {
        Comando("0E16", descontoAcrescimo < 0 ? "0006" : "0007");
        Campo(v);
        Envia();
      },
      [] { return TLeituraApuracao{TApuracao::Desconhecido, "nenhuma leitura mostra este passo"}; });
}

void TVornECFEpson::EfetuaPagamentoNaoFiscal(const std::string& codFormaPagto, double valor,
                                             const std::string& observacao, bool /*imprimeVinculado*/) {
  const std::string& cod = CodigoFormaPagamento(codFormaPagto);
  const std::string v = CampoCentavos(valor, 13, "Valor do Pagamento");
  AoSair limpa([this] { LimpaCaches(); });
  // The method's total of the day moves by the payment.
  auto total = [this, &cod] { return LeTotalFormaEpson(cod); };
  const int64_t antes = Antes("Total da forma de pagamento", total);
  Lancamento(
      "EfetuaPagamentoNaoFiscal",
      [&] {
        Comando("0E1A");
        Campo(cod);
        Campo(v);
        Campo(Trecho40(observacao, 1));
        Campo(Trecho40(observacao, 41));
        Envia();
      },
      ApuraFigura("Total da forma de pagamento " + cod, total, antes, StrToInt(v)));
}

void TVornECFEpson::FechaNaoFiscal(const std::string& observacao, int /*codigoExtra*/) {
  AoSair limpa([this] { LimpaCaches(); });
  EnviaRodape(observacao);
  ImprimeIdentificacaoPAF();
  Lancamento(
      "FechaNaoFiscal",
      [this] {
        Comando("0E06", "0001");
        Envia();
      },
      ApuraDocumentoFechado());
}

void TVornECFEpson::CancelaNaoFiscal() {
  AoSair limpa([this] { LimpaCaches(); });
  CancelaDocumento("CancelaNaoFiscal", "0E18", "0008", "1");
}

void TVornECFEpson::Suprimento(const std::string& obs, const std::string& descricaoCNF, double valor,
                               const std::string& descricaoFPG) {
  const std::string cnf = UpperCase(Trim(descricaoCNF)) == "SUPRIMENTO" ? std::string("FUNDO DE TROCO") : descricaoCNF;
  TVornECFClass::Suprimento(obs, cnf, valor, descricaoFPG);
}

// ======== drawer, paper, clock ========

void TVornECFEpson::AbreGaveta() {
  Comando("0707");
  Envia();
  Comando("0707", "0001");
  Envia();
}

void TVornECFEpson::PulaLinhas(int numLinhas) {
  if (numLinhas == 0) numLinhas = LinhasEntreCupons();
  const std::string n = PositivoDecimal(numLinhas, "Número de Linhas");
  Comando("0701");
  Campo(n);
  Envia();
}

void TVornECFEpson::CortaPapel(bool /*cortaParcial*/) {
  Comando("0702");
  Envia();
}

void TVornECFEpson::MudaHorarioVerao() {
  // The opposite of the current setting is always a change: one toggle.
  HorarioVerao();
  Comando("0510");
  Envia();
}

void TVornECFEpson::MudaHorarioVerao(bool eHorarioVerao) {
  // The printer only toggles: asked for what it already has, it must not
  // switch away from it.
  if (HorarioVerao() == eHorarioVerao) return;
  Comando("0510");
  Envia();
}

void TVornECFEpson::RestauraEstadoLivre(bool permiteReducaoZ) {
  AoSair limpa([this] { LimpaCaches(); });
  TVornECFClass::RestauraEstadoLivre(permiteReducaoZ);
  if (Estado() == estLivre) return;
  try {
    Comando("0210");
    Envia();
    Sleep(500);
  } catch (const std::exception&) {
  }
}

// ======== reports and linked receipts ========

void TVornECFEpson::AbreRelatorioGerencial(int /*indice*/) {
  AoSair limpa([this] { LimpaCaches(); });
  auto coo = [this] { return LeContadorEpson(0, "COO"); };
  const int64_t antes = Antes("COO", coo);
  Lancamento(
      "AbreRelatorioGerencial",
      [this] {
        Comando("0E01", "0004");
        Campo("1");
        Envia();
      },
      ApuraFigura("COO", coo, antes, 1, LarguraDesconhecida));
}

void TVornECFEpson::LinhaRelatorioGerencial(const std::string& linha, int /*codigoExtra*/) { ImprimeLinhas(linha); }

void TVornECFEpson::AbreCupomVinculado(const std::string& /*COO*/, const std::string& codFormaPagto,
                                       const std::string& /*codComprovanteNaoFiscal*/, double valor) {
  if (!AchaFPGIndice(codFormaPagto))
    throw Exception("Forma de Pagamento: " + codFormaPagto + " não foi cadastrada.");
  const std::string& cod = CodigoFormaPagamento(codFormaPagto);
  const std::string v = CampoCentavos(valor, 13, "Valor do Cupom Vinculado");
  AoSair limpa([this] { LimpaCaches(); });
  auto coo = [this] { return LeContadorEpson(0, "COO"); };
  const int64_t antes = Antes("COO", coo);
  Lancamento(
      "AbreCupomVinculado",
      [&] {
        Comando("0E30");
        Campo(cod);
        Campo(v);
        Campo("1");
        Campo("");
        Envia();
      },
      ApuraFigura("COO", coo, antes, 1, LarguraDesconhecida));
}

void TVornECFEpson::LinhaCupomVinculado(const std::string& linha) { ImprimeLinhas(linha); }

void TVornECFEpson::FechaRelatorio() { FechaRelatorioAberto(); }

// ======== readings ========

void TVornECFEpson::LeituraX() {
  AoSair limpa([this] { LimpaCaches(); });
  Comando(Estado() == estRequerX ? "0805" : "0802");
  ObjetoComando().SetTimeOutComando(TempoInicioMsg() + 2);
  Envia();
}

void TVornECFEpson::LeituraXSerial(TLinhas& linhas) {
  Comando("0802", "0001");
  Envia();
  Sleep(200);
  linhas.clear();
  for (int bloco = 0; ObjetoResposta().Params().size() > 1; ++bloco) {
    const auto& campos = ObjetoResposta().Params();
    for (size_t i = 2; i < campos.size(); ++i) linhas.push_back(campos[i]);
    if (Resposta(1) != "S") break;
    // A printer that always has more would keep this loop going for ever.
    if (bloco + 1 >= fsMaxBlocosLeitura)
      throw EVornECFSemResposta("Impressora " + fpModeloStr + ": a Leitura X não terminou após " +
                                IntToStr(fsMaxBlocosLeitura) + " blocos");
    try {
      Comando("0802", "0003");
      Envia();
    } catch (const Exception& e) {
      // The lines that came stay in Linhas, but a cut reading must not pass
      // for a whole one.
      throw EVornECFSemResposta("Impressora " + fpModeloStr + ": a Leitura X ficou incompleta\n" + e.Message());
    }
  }
}

void TVornECFEpson::ReducaoZComData(TDateTime dataHora, bool jaSemData, bool jaCancelou) {
  std::string data, hora;
  if (dataHora != 0) {
    data = DDMMAAAA(dataHora, "Data da Redução Z");
    hora = FormatDateTime("hhnnss", dataHora);
  }
  // The reduction moves the CRZ on by one.
  auto crz = [this] { return LeContadorEpson(1, "CRZ"); };
  const int64_t antes = Antes("CRZ", crz);
  try {
    Lancamento(
        "ReducaoZ",
        [&] {
          Comando("0801", dataHora != 0 ? "0001" : "0000");
          ObjetoComando().SetTimeOutComando(TempoInicioMsg() + 2);
          Campo(data);
          Campo(hora);
          Envia();
        },
        ApuraFigura("CRZ", crz, antes, 1, LarguraDesconhecida));
  } catch (const EVornECFResultadoDesconhecido&) {
    throw;
  } catch (const EVornECFSemResposta& e) {
    if (Contem(e, "0107") && !jaSemData) {
      // The printer refuses a date and time outside intervention: without them.
      ReducaoZComData(0, true, jaCancelou);
      return;
    }
    if (Contem(e, "0102") && !jaCancelou) {
      // A receipt is still open: it goes first.
      CancelaCupom();
      ReducaoZComData(dataHora, jaSemData, true);
      return;
    }
    throw;
  }
}

void TVornECFEpson::ReducaoZ(TDateTime dataHora) {
  AoSair limpa([this] { LimpaCaches(); });
  ReducaoZComData(dataHora, false, false);
}

void TVornECFEpson::MemoriaFiscal(const std::string& extensao, const std::string& c1, const std::string& c2,
                                  const std::string& c3, const std::string& c4) {
  AoSair limpa([this] { LimpaCaches(); });
  Comando("0910", extensao);
  Campo(c1);
  Campo(c2);
  Campo(c3);
  Campo(c4);
  Envia();
}

void TVornECFEpson::LeituraMemoriaFiscal(TDateTime dataInicial, TDateTime dataFinal, bool simplificada) {
  const std::string di = DDMMAAAA(dataInicial, "Data Inicial");
  const std::string df = DDMMAAAA(dataFinal, "Data Final");
  MemoriaFiscal(simplificada ? "0003" : "0001", "", "", di, df);
}

void TVornECFEpson::LeituraMemoriaFiscal(int reducaoInicial, int reducaoFinal, bool simplificada) {
  const std::string ri = PositivoDecimal(reducaoInicial, "Redução Inicial");
  const std::string rf = PositivoDecimal(reducaoFinal, "Redução Final");
  MemoriaFiscal(simplificada ? "0002" : "0000", ri, rf, "", "");
}

void TVornECFEpson::MemoriaFiscalSerial(const std::string& ext1, const std::string& ext2, const std::string& c1,
                                        const std::string& c2, const std::string& c3, const std::string& c4,
                                        TLinhas& linhas) {
  auto envia = [&](const std::string& extensao) {
    Comando("0910", extensao);
    Campo(c1);
    Campo(c2);
    Campo(c3);
    Campo(c4);
    Envia();
  };
  envia(ext1);
  Sleep(200);
  linhas.clear();
  for (int bloco = 0; ObjetoResposta().Params().size() > 1; ++bloco) {
    const auto& campos = ObjetoResposta().Params();
    for (size_t i = 0; i + 1 < campos.size(); ++i) linhas.push_back(campos[i]);
    if (campos.back() != "S") break;
    if (bloco + 1 >= fsMaxBlocosLeitura)
      throw EVornECFSemResposta("Impressora " + fpModeloStr + ": a Leitura da Memória Fiscal não terminou após " +
                                IntToStr(fsMaxBlocosLeitura) + " blocos");
    try {
      envia(ext2);
    } catch (const Exception& e) {
      throw EVornECFSemResposta("Impressora " + fpModeloStr + ": a Leitura da Memória Fiscal ficou incompleta\n" +
                                e.Message());
    }
  }
}

void TVornECFEpson::LeituraMemoriaFiscalSerial(TDateTime dataInicial, TDateTime dataFinal, TLinhas& linhas,
                                               bool simplificada) {
  const std::string di = DDMMAAAA(dataInicial, "Data Inicial");
  const std::string df = DDMMAAAA(dataFinal, "Data Final");
  MemoriaFiscalSerial(simplificada ? "000B" : "0009", simplificada ? "000F" : "000D", "", "", di, df, linhas);
}

void TVornECFEpson::LeituraMemoriaFiscalSerial(int reducaoInicial, int reducaoFinal, TLinhas& linhas,
                                               bool simplificada) {
  const std::string ri = PositivoDecimal(reducaoInicial, "Redução Inicial");
  const std::string rf = PositivoDecimal(reducaoFinal, "Redução Final");
  MemoriaFiscalSerial(simplificada ? "000A" : "0008", simplificada ? "000E" : "000C", ri, rf, "", "", linhas);
}

// ======== cheques and CMC-7 ========

void TVornECFEpson::ImprimeCheque(const std::string& banco, double valor, const std::string& favorecido,
                                  const std::string& cidade, TDateTime data, const std::string& observacao) {
  // A printer without a cheque station sends nothing and says so, as every
  // driver without cheques does: returning normally would tell the caller a
  // cheque was printed.
  if (!fsPermiteCheque) return TVornECFClass::ImprimeCheque(banco, valor, favorecido, cidade, data, observacao);
  // The value is money: whole cents, whatever the quantity decimals are.
  const std::string v = CampoCentavos(valor, 13, "Valor do Cheque");
  const std::string d = DDMMAAAA(data, "Data do Cheque");
  Comando("EE10");
  Campo(TextoCampo(Copy(banco, 1, 2)));
  Campo(v);
  Campo(TextoCampo(Copy(favorecido, 1, 40)));
  Campo(TextoCampo(Copy(cidade, 1, 30)));
  Campo(TextoCampo(observacao));
  Campo("");
  Campo(d);
  Envia();

  Comando("0001");
  Envia();
  // Bit 9: a cheque is in the station; bit 10: the station failed. Bits 5 and
  // 6 clear: the cheque has left.
  for (int consulta = 0;; ++consulta) {
    const int64_t st = ObjetoResposta().StatusImpressora();
    if (!(BitLigado(st, 9) && !BitLigado(st, 10))) break;
    if (consulta >= fsMaxConsultasStatus)
      throw EVornECFSemResposta("Impressora " + fpModeloStr + ": a impressão do cheque não terminou");
    Sleep(300);
    Comando("0001");
    Envia();
    const int64_t novo = ObjetoResposta().StatusImpressora();
    if (!BitLigado(novo, 5) && !BitLigado(novo, 6)) break;
  }
}

void TVornECFEpson::CancelaImpressaoCheque() {
  if (!fsPermiteCheque) return;
  AoSair limpa([this] { LimpaCaches(); });
  Comando("EE12");
  Envia();
}

std::string TVornECFEpson::LeituraCMC7() {
  if (!fsPermiteCMC7) return "";
  Comando("0721");
  Campo("1");
  Campo("N");
  Campo("N");
  Envia();
  Comando("0001");
  Envia();
  for (int consulta = 0;; ++consulta) {
    const int64_t st = ObjetoResposta().StatusImpressora();
    if (!(BitLigado(st, 9) && BitLigado(st, 10))) break;
    if (consulta >= fsMaxConsultasStatus) {
      // The reader is released before the caller hears of it.
      try {
        Comando("0722");
        Envia();
      } catch (const std::exception&) {
      }
      throw EVornECFSemResposta("Impressora " + fpModeloStr + ": a leitura do CMC7 não terminou");
    }
    Comando("0001");
    Envia();
    if (BitLigado(ObjetoResposta().StatusImpressora(), 4)) break;
  }
  Comando("0724");
  Envia();
  const std::string cmc7 = Resposta(0);
  Comando("0722");
  Envia();
  return cmc7;
}

}  // namespace vorn
