// Mecaf documents: the fiscal receipt with its one-linked-voucher rule, the
// non-fiscal receipt, management reports and linked vouchers, the drawer and
// the cheque.
#include <cmath>

#include "core/VornUtil.h"
#include "drivers/comum/Campos.h"
#include "drivers/mecaf/VornECFMecaf.h"
#include "platform/Relogio.h"

namespace vorn {

namespace {

const std::string QuinzeZeros(15, '0');

// A printable text that no control byte can shift.
std::string TextoLimpo(const std::string& texto) { return TextoCampo(TextoImprimivel(texto)); }

}  // namespace

// ---------------------------------------------------------------------------
// Fiscal receipt

void TVornECFMecaf::AbreCupom() {
  TVornECFConsumidor& consumidor = *fpConsumidor;
  const std::string documento = TextoCampo(Trim(consumidor.Documento));
  // Only the older models take the consumer's document with the opening.
  const bool enviaDocumento = !ModeloMecafNovo() && !documento.empty();
  std::string cmd = "10";
  if (enviaDocumento) cmd += CompletaDireita(documento, 28);
  EnviaComandoTimeOut(cmd, 8);
  fsVinculadoPendente = false;
  // Name and address have no place in the opening: while one of them is set,
  // the closing text carries the consumer's lines.
  if (enviaDocumento && Trim(consumidor.Nome).empty() && Trim(consumidor.Endereco).empty())
    consumidor.Enviado = true;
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

  std::string modo, quantidade, preco;
  if (ModeloMecafNovo()) {
    quantidade = CampoQuantidade(qtd, 3, 6, "Quantidade");
    modo = fpDescricaoGrande ? "" : "-";
    preco = CampoNumerico(valorUnitario, 100, 11, "Preço Unitário");
  } else {
    quantidade = CampoQuantidade(qtd, 3, 7, "Quantidade");
    // A price with a third decimal goes in thousandths (mode H).
    if (RoundTo2(valorUnitario) != valorUnitario) {
      modo = "H";
      preco = CampoNumerico(valorUnitario, 1000, 11, "Preço Unitário");
    } else {
      modo = "G";
      preco = CampoNumerico(valorUnitario, 100, 11, "Preço Unitário");
    }
  }

  std::string desconto;
  if (tipoDescontoAcrescimo == "%")
    desconto = "%" + CampoNumerico(valorDescontoAcrescimo, 100, 4, "Desconto");
  else
    desconto = "&" + CampoCentavos(valorDescontoAcrescimo, 15, "Desconto");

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
  EnviaComandoTimeOut("11" + modo + quantidade + preco + aliquota + desconto + uni + cod + IntToStr(linhas) + desc, 2);
  const int64_t qtdEnviada = StrToInt(quantidade);
  const int64_t precoEnviado = StrToInt(preco);
  const int casasPreco = modo == "H" ? 3 : 2;
  RegistraItemEnviado(qtdEnviada, 3, precoEnviado, casasPreco, arredonda);
  // A percentage is taken of the item's total, the fraction of a cent
  // dropped, as the printer takes it.
  const int64_t descontoCent =
      tipoDescontoAcrescimo == "%"
          ? TotalItemCentavos(qtdEnviada, 3, precoEnviado, casasPreco, arredonda) * StrToInt(desconto.substr(1)) / 10000
          : StrToInt(desconto.substr(1));
  RegistraDescontoAcrescimoEnviado(-descontoCent);
}

void TVornECFMecaf::SubtotalizaCupom(double descontoAcrescimo, const std::string& mensagemRodape) {
  (void)mensagemRodape;
  std::string cmd = "06";
  if (descontoAcrescimo > 0) cmd += '\x40';  // a surcharge
  cmd += "&" + CampoCentavos(std::fabs(descontoAcrescimo), 15, "Desconto/Acréscimo");
  EnviaComandoTimeOut(cmd, 2);
  fsVinculadoPendente = false;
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
  EnviaComandoTimeOut("07" + cod + centavos + tipo + obs, 5);
  // Only a payment the printer took holds the voucher.
  if (imprimeVinculado) fsVinculadoPendente = true;

  // Paid beyond the total: the printer waits for the change to be settled by
  // a zero payment in cash.
  if (TotalPago() > Subtotal()) {
    const TVornECFFormaPagamento* dinheiro = AchaFPGDescricao("Dinheiro", false);
    const std::string indice = dinheiro ? CodigoNumerico(dinheiro->Indice, 2, "Forma de Pagamento") : "00";
    EnviaComandoTimeOut("07" + indice + QuinzeZeros, 5);
  }
}

void TVornECFMecaf::FechaCupom(const std::string& observacao, int codigoExtra) {
  (void)codigoExtra;
  const std::string texto = QuebraLinhas(TextoImprimivel(observacao), fpColunas, 8, true);
  const int lfs = ContaOcorrencias(texto, "\n");
  EnviaComandoTimeOut("08S" + CampoInteiro(static_cast<int64_t>(texto.size()), 3, "Observação") + texto, lfs + 7);
  fsVinculadoPendente = false;
}

void TVornECFMecaf::VendeItemRecuperacao() {
  VendeItem("00000", "CUPOM SERA CANCELADO", "N00", 1, 0.01, 0, "", "%", "D");
}

void TVornECFMecaf::CancelaCupom() {
  try {
    EnviaComandoTimeOut("14", 18);
  } catch (const EVornECFSemResposta&) {
    // Code 51: a receipt without items cannot be cancelled; one cent of a
    // non-taxed item makes it cancellable.
    if (UltimoCodigo() != 51) throw;
    VendeItemRecuperacao();
    EnviaComandoTimeOut("14", 18);
  }
  fsVinculadoPendente = false;
  FechaRelatorio();
}

void TVornECFMecaf::CancelaItemVendido(int numItem) {
  EnviaComandoTimeOut("12" + CampoInteiro(numItem, 3, "Item"), 1);
}

// ---------------------------------------------------------------------------
// Non-fiscal receipt

void TVornECFMecaf::AbreNaoFiscal(const std::string& cpfCnpj) {
  (void)cpfCnpj;
  EnviaComandoTimeOut("22", 10);
}

void TVornECFMecaf::RegistraItemNaoFiscal(const std::string& codCNF, double valor, const std::string& obs) {
  EnviaComandoTimeOut("23" + CodigoNumerico(codCNF, 2, "Comprovante Não Fiscal") +
                          CampoCentavos(valor, 15, "Valor") + "&" + QuinzeZeros,
                      5);
  if (!Trim(obs).empty()) LinhaRelatorioGerencial(Copy(obs, 1, static_cast<int64_t>(fpColunas) * 2));
}

void TVornECFMecaf::SubtotalizaNaoFiscal(double descontoAcrescimo, const std::string& mensagemRodape) {
  (void)descontoAcrescimo;
  (void)mensagemRodape;
}

void TVornECFMecaf::FechaNaoFiscal(const std::string& observacao, int codigoExtra) {
  (void)observacao;
  (void)codigoExtra;
  EnviaComandoTimeOut("21", 12);
}

void TVornECFMecaf::CancelaNaoFiscal() { EnviaComandoTimeOut("25", 10); }

// ---------------------------------------------------------------------------
// Reports and linked vouchers

void TVornECFMecaf::AbreRelatorioGerencial(int indice) {
  (void)indice;
  EnviaComandoTimeOut("151", 40);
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
  EnviaComandoTimeOut("20", 8);
}

void TVornECFMecaf::LinhaCupomVinculado(const std::string& linha) { LinhaRelatorioGerencial(linha, 0); }

void TVornECFMecaf::FechaRelatorio() {
  const int modo = ByteModo();
  if (mecaf::Bit(modo, 0) || mecaf::Bit(modo, 1) || mecaf::Bit(modo, 2)) EnviaComandoTimeOut("21", 12);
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
