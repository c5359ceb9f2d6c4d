// FiscNET documents: the fiscal receipt, the non-fiscal receipt, management
// reports and linked receipts, paper, drawer and cheque.
#include <algorithm>
#include <cmath>
#include <exception>

#include "core/VornECF.h"
#include "core/VornECFNaoFiscalEmCurso.h"
#include "core/VornMensagens.h"
#include "core/VornUtil.h"
#include "drivers/comum/Campos.h"
#include "drivers/comum/LancamentoSemConfirmacao.h"
#include "drivers/fiscnet/VornECFFiscNET.h"
#include "platform/Relogio.h"

namespace vorn {

namespace {

// Most characters one ImprimeTexto carries.
constexpr size_t MaximoBlocoTexto = 492;

}  // namespace

// ---------------------------------------------------------------------------
// Fiscal receipt

void TVornECFFiscNET::AbreCupom() {
  TVornECFConsumidor& c = *fpConsumidor;
  // The opening moves the COO on by one: read before, it settles an opening
  // whose reply was lost, and gives the receipt's own COO.
  const int64_t coo = InteiroAntes("COO");
  fsItensConhecidos = -1;
  Lancamento(
      "AbreCupom",
      [&] {
        Comando("AbreCupomFiscal", 10);
        fsComando->AddParamString("IdConsumidor", Copy(c.Documento, 1, 29));
        if (!c.Nome.empty()) {
          fsComando->AddParamString("NomeConsumidor", Copy(c.Nome, 1, 30));
          fsComando->AddParamString("EnderecoConsumidor", Copy(c.Endereco, 1, 80));
        }
        Envia();
      },
      ApuraInteiro("COO", coo, 1, LarguraDesconhecida));
  c.Enviado = true;
  fsEmPagamento = false;
  // The receipt's own COO bounds what a later cancellation may reverse.
  fsCOOCupom = coo + 1;
  fsItensConhecidos = 0;
}

bool TVornECFFiscNET::PreveItemEnviado(double qtd, double valorUnitario, TVornECFItemEnviado& previsto) {
  try {
    int64_t q = 0, p = 0;
    if (!EscalaDecimal(qtd, 4, q)) q = RoundTiesEven(qtd * 10000.0);
    if (!EscalaDecimal(valorUnitario, 4, p)) p = RoundTiesEven(valorUnitario * 10000.0);
    previsto = TVornECFItemEnviado{};
    previsto.Valido = true;
    previsto.Qtd = q;
    previsto.CasasQtd = 4;
    previsto.Preco = p;
    previsto.CasasPreco = 4;
    previsto.TotalCent = TotalItemCentavos(q, 4, p, 4, Arredonda());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TVornECFFiscNET::PreveDescontoAcrescimoEnviado(const TVornECFItemEnviado& previsto, double /*qtd*/,
                                                     double /*valorUnitario*/, double valorDescontoAcrescimo,
                                                     const std::string& tipoDescontoAcrescimo,
                                                     const std::string& descontoAcrescimo, int64_t& centavos) {
  try {
    if (!(valorDescontoAcrescimo > 0) || !previsto.Valido) return false;
    int64_t modulo = 0;
    if (!EscalaDecimal(valorDescontoAcrescimo, 4, modulo)) modulo = RoundTiesEven(valorDescontoAcrescimo * 10000.0);
    const int64_t cent = tipoDescontoAcrescimo == "%" ? ProdutoDecimal(previsto.TotalCent, 2, modulo, 6, 2, Arredonda())
                                                      : ProdutoDecimal(modulo, 4, 1, 0, 2, true);
    centavos = AcrescimoNoItem(valorDescontoAcrescimo, descontoAcrescimo) ? cent : -cent;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TVornECFFiscNET::VendeItem(const std::string& codigo, const std::string& descricao,
                                const std::string& aliquotaICMS, double qtd, double valorUnitario,
                                double valorDescontoAcrescimo, const std::string& unidade,
                                const std::string& tipoDescontoAcrescimo, const std::string& descontoAcrescimo) {
  const std::string un = CompletaDireita(unidade, 2);
  // The rate as AchaAliquota leaves it: a whole number, such as "-2" or a
  // rate's index.
  const std::string aliquota = Trim(aliquotaICMS);
  bool aliquotaOk = !aliquota.empty() && aliquota.size() <= 9;
  for (size_t i = 0; aliquotaOk && i < aliquota.size(); ++i)
    aliquotaOk = (aliquota[i] >= '0' && aliquota[i] <= '9') || (i == 0 && aliquota[i] == '-' && aliquota.size() > 1);
  if (!aliquotaOk) throw EVornECFCMDInvalido("Aliquota Inválida: " + aliquotaICMS);
  const int64_t codAliquota = StrToInt(aliquota);
  // A sale of nothing, or at a price the printer cannot take, is refused
  // before anything is sent; so is a discount that could not follow the sale.
  TVornECFFiscNETComando::ConfereDouble("Quantidade", qtd);
  if (RoundTiesEven(qtd * 10000.0) <= 0) RecusaCampo("Quantidade", FloatToStr(qtd), "maior que zero");
  TVornECFFiscNETComando::ConfereDouble("PrecoUnitario", valorUnitario);
  if (valorUnitario < 0) RecusaCampo("PrecoUnitario", FloatToStr(valorUnitario), "zero ou mais");
  TVornECFFiscNETComando::ConfereDouble("ValorDescontoAcrescimo", valorDescontoAcrescimo);

  // The item moves the receipt's item count on by one (known from the step
  // before, or read).
  const int64_t itens = fsItensConhecidos >= 0 ? fsItensConhecidos : InteiroAntes("ContadorDocUltimoItemVendido");
  fsItensConhecidos = -1;
  const std::string nome = fsComandoVendeItem.empty() ? std::string("VendeItem") : fsComandoVendeItem;
  try {
    Lancamento(
        "VendeItem",
        [&] {
          Comando(nome);
          fsComando->AddParamInteger("CodAliquota", codAliquota);
          fsComando->AddParamString("CodProduto", Copy(codigo, 1, 48));
          fsComando->AddParamString("NomeProduto", Copy(descricao, 1, 200));
          fsComando->AddParamDouble("PrecoUnitario", valorUnitario);
          fsComando->AddParamDouble("Quantidade", qtd);
          fsComando->AddParamString("Unidade", un);
          Envia();
        },
        ApuraInteiro("ContadorDocUltimoItemVendido", itens, 1));
  } catch (const EVornECFFiscNETErro& e) {
    if (!fsComandoVendeItem.empty() || !e.Nome("ComandoInexistente")) throw;
    // Firmware that names the sale otherwise: that name from now on, and this
    // sale (its discount included) made again under it. The refusal booked
    // nothing: the item count stands.
    fsComandoVendeItem = "VendaDeItem";
    fsItensConhecidos = itens;
    VendeItem(codigo, descricao, aliquotaICMS, qtd, valorUnitario, valorDescontoAcrescimo, unidade,
              tipoDescontoAcrescimo, descontoAcrescimo);
    return;
  }
  fsItensConhecidos = itens + 1;
  // The item as it went: both numbers with the four decimals the command
  // carries, the total taken to cents by the printer's rounding mode.
  int64_t qtdEnviada = 0, precoEnviado = 0;
  if (!EscalaDecimal(qtd, 4, qtdEnviada)) qtdEnviada = RoundTiesEven(qtd * 10000.0);
  if (!EscalaDecimal(valorUnitario, 4, precoEnviado)) precoEnviado = RoundTiesEven(valorUnitario * 10000.0);
  bool arredonda = true;
  bool regraConhecida = true;
  try {
    arredonda = Arredonda();
  } catch (const Exception&) {
    // The sale stands; only the record of how the printer took it is missing.
    regraConhecida = false;
  }
  if (regraConhecida) RegistraItemEnviado(qtdEnviada, 4, precoEnviado, 4, arredonda);

  if (valorDescontoAcrescimo > 0) {
    const double valor =
        AcrescimoNoItem(valorDescontoAcrescimo, descontoAcrescimo) ? valorDescontoAcrescimo : -valorDescontoAcrescimo;
    int64_t enviado = 0;
    if (!EscalaDecimal(valor, 4, enviado)) enviado = RoundTiesEven(valor * 10000.0);
    // A percentage is of the item's total, taken to cents as the item is; a
    // value goes to the printer's cents. Without the printer's rule the
    // figure is not known, only its sign.
    const int64_t modulo = enviado < 0 ? -enviado : enviado;
    const bool percentual = tipoDescontoAcrescimo == "%";
    const bool conhecido = regraConhecida || !percentual;
    int64_t cent = 0;
    if (conhecido)
      cent = percentual ? ProdutoDecimal(ItemEnviado().TotalCent, 2, modulo, 6, 2, arredonda)
                        : ProdutoDecimal(modulo, 4, 1, 0, 2, true);
    if (enviado < 0) cent = -cent;
    const int64_t subtotal = CentavosAntes("TotalDocLiquido");
    const TApura apura = conhecido ? ApuraCentavos("TotalDocLiquido", subtotal, cent)
                                   : TApura([this, subtotal, enviado] {
                                       const int64_t depois = LeCentavos("TotalDocLiquido");
                                       TLeituraApuracao r = ComparaContador("TotalDocLiquido", subtotal, depois, 0);
                                       if (r.Resultado != TApuracao::NaoFeito && (depois - subtotal < 0) == (enviado < 0))
                                         r.Resultado = TApuracao::Feito;
                                       return r;
                                     });
    Lancamento(
        "DescontoAcrescimoItem",
        [&] {
          Comando("AcresceItemFiscal");
          if (percentual)
            fsComando->AddParamDouble("ValorPercentual", valor);
          else
            fsComando->AddParamDouble("ValorAcrescimo", valor);
          fsComando->AddParamBool("Cancelar", false);
          Envia();
        },
        apura);
    if (regraConhecida) RegistraDescontoAcrescimoEnviado(cent);
  }
  fsEmPagamento = false;
}

void TVornECFFiscNET::SubtotalizaCupom(double descontoAcrescimo, const std::string& mensagemRodape) {
  (void)mensagemRodape;
  if (descontoAcrescimo != 0) {
    TVornECFFiscNETComando::ConfereDouble("ValorAcrescimo", descontoAcrescimo);
    const int64_t subtotal = CentavosAntes("TotalDocLiquido");
    Lancamento(
        "SubtotalizaCupom",
        [&] {
          Comando("AcresceSubtotal");
          fsComando->AddParamBool("Cancelar", false);
          fsComando->AddParamDouble("ValorAcrescimo", descontoAcrescimo);
          Envia();
        },
        ApuraCentavos("TotalDocLiquido", subtotal, std::llround(descontoAcrescimo * 100.0)));
  }
  // Only a subtotal the printer took puts the receipt in payment: after a
  // refused discount the receipt is still in sale and may be subtotalled again.
  fsEmPagamento = true;
}

void TVornECFFiscNET::EfetuaPagamento(const std::string& codFormaPagto, double valor, const std::string& observacao,
                                      bool imprimeVinculado) {
  (void)imprimeVinculado;
  const int64_t codigo = InteiroDeTexto(codFormaPagto, "CodMeioPagamento");
  TVornECFFiscNETComando::ConfereDouble("Valor", valor);
  // The amount paid of the open document moves by the payment.
  const int64_t pago = CentavosAntes("TotalDocValorPago");
  Lancamento(
      "EfetuaPagamento",
      [&] {
        Comando("PagaCupom");
        fsComando->AddParamInteger("CodMeioPagamento", codigo);
        fsComando->AddParamString("TextoAdicional", observacao);
        fsComando->AddParamDouble("Valor", valor);
        Envia();
      },
      ApuraCentavos("TotalDocValorPago", pago, std::llround(valor * 100.0)));
}

void TVornECFFiscNET::FechaCupom(const std::string& observacao, int codigoExtra) {
  (void)codigoExtra;
  std::string obs = observacao;
  TVornECFConsumidor& c = *fpConsumidor;
  if (!c.SemConsumidorPendente()) {
    // The component appended the consumer to the closing text; the printer
    // takes it in a command of its own.
    for (const std::string& linha :
         {"\nCPF/CNPJ consumidor: " + c.Documento, "\nNome: " + c.Nome, "\nEndereco: " + c.Endereco}) {
      const size_t p = obs.find(linha);
      if (p != std::string::npos) obs.erase(p, linha.size());
    }
    try {
      if (!obs.empty()) {
        Comando("ImprimeTexto");
        fsComando->AddParamString("TextoLivre", obs);
        Envia();
        obs.clear();
      }
      Comando("IdentificaConsumidor");
      fsComando->AddParamString("IdConsumidor", Copy(c.Documento, 1, 29));
      if (!c.Nome.empty()) {
        fsComando->AddParamString("NomeConsumidor", Copy(c.Nome, 1, 30));
        fsComando->AddParamString("EnderecoConsumidor", Copy(c.Endereco, 1, 80));
      }
      Envia();
      c.Enviado = true;
    } catch (const Exception&) {
      // The receipt is closed all the same; the consumer line is not worth a
      // receipt left open.
    }
  }
  Lancamento(
      "FechaCupom",
      [&] {
        Comando("EncerraDocumento", 5);
        fsComando->AddParamString("Operador", fpOperador);
        fsComando->AddParamString("TextoPromocional", obs);
        Envia();
      },
      ApuraDocumentoFechado());
  fsEmPagamento = false;
  fsItensConhecidos = -1;
}

void TVornECFFiscNET::CancelaCupom() {
  fsItensConhecidos = -1;
  // An open document is cancelled when the printer is free again; the last
  // one, from a free printer, prints a document of its own (the COO moves on).
  auto cancela = [this] {
    const int64_t estado = InteiroAntes("EstadoFiscal");
    const int64_t coo = estado == 1 ? InteiroAntes("COO") : -1;
    Lancamento(
        "CancelaCupom",
        [this] {
          Comando("CancelaCupom", 30);
          fsComando->AddParamString("Operador", fpOperador);
          Envia();
        },
        estado == 1 ? ApuraInteiro("COO", coo, 1, LarguraDesconhecida) : ApuraDocumentoFechado());
  };
  // A credit or debit voucher printed after the receipt keeps the printer from
  // cancelling it (8000, 8086): each voucher is reversed, from the latest
  // back, and the cancellation tried again. Only vouchers above the receipt's
  // own COO are touched (only the latest when that COO is unknown), and at
  // most MaximoEstornos of them.
  auto pedeEstorno = [](const EVornECFFiscNETErro& e) { return e.CodRetorno() == 8000 || e.CodRetorno() == 8086; };
  std::exception_ptr falha;
  bool estorna = false;
  try {
    cancela();
  } catch (const EVornECFFiscNETErro& e) {
    falha = std::current_exception();
    estorna = pedeEstorno(e);
  } catch (const Exception&) {
    falha = std::current_exception();
  }

  if (falha && estorna) {
    int64_t coo = 0;
    try {
      coo = LeInteiro("COO");
    } catch (const Exception&) {
      falha = std::current_exception();
      estorna = false;
    }
    for (int rodada = 0; falha && estorna; ++rodada) {
      const bool permitido = fsCOOCupom > 0 ? coo > fsCOOCupom : rodada == 0;
      if (rodada >= MaximoEstornos || !permitido || coo <= 0) break;
      try {
        // The reversal prints a voucher of its own (the COO moves on), which
        // is then closed.
        const int64_t cooAtual = InteiroAntes("COO");
        Lancamento(
            "EstornaCreditoDebito",
            [this, coo] {
              Comando("EstornaCreditoDebito");
              fsComando->AddParamInteger("COO", coo);
              Envia();
            },
            ApuraInteiro("COO", cooAtual, 1, LarguraDesconhecida));
        --coo;
        Lancamento(
            "EncerraDocumento",
            [this] {
              Comando("EncerraDocumento");
              fsComando->AddParamString("Operador", fpOperador);
              Envia();
            },
            ApuraDocumentoFechado());
        cancela();
        falha = nullptr;
      } catch (const EVornECFFiscNETErro& e) {
        falha = std::current_exception();
        estorna = pedeEstorno(e);
      } catch (const Exception&) {
        falha = std::current_exception();
        estorna = false;
      }
    }
  }
  if (falha) {
    try {
      std::rethrow_exception(falha);
    } catch (const EVornECFResultadoDesconhecido&) {
      // What the printer did is not known: the caller hears exactly that.
      throw;
    } catch (const std::exception& e) {
      throw Exception(MensagemDe(e));
    }
  }
  fsEmPagamento = false;
  FechaRelatorioAposCancelamento(*this, fpModeloStr + ": cupom cancelado");
}

void TVornECFFiscNET::CancelaItemVendido(int numItem) {
  // The receipt loses what the item held there: its net total goes down.
  const int64_t subtotal = CentavosAntes("TotalDocLiquido");
  Lancamento(
      "CancelaItemVendido",
      [&] {
        Comando("CancelaItemFiscal");
        fsComando->AddParamInteger("NumItem", numItem);
        Envia();
      },
      [this, subtotal] { return ComparaQueda("TotalDocLiquido", subtotal, LeCentavos("TotalDocLiquido")); });
}

// ---------------------------------------------------------------------------
// Non-fiscal receipt

void TVornECFFiscNET::AbreNaoFiscal(const std::string& cpfCnpj) {
  const int64_t coo = InteiroAntes("COO");
  fsItensConhecidos = -1;
  Lancamento(
      "AbreNaoFiscal",
      [&] {
        Comando("AbreCupomNaoFiscal", 5);
        fsComando->AddParamString("IdConsumidor", cpfCnpj);
        Envia();
      },
      ApuraInteiro("COO", coo, 1, LarguraDesconhecida));
}

void TVornECFFiscNET::RegistraItemNaoFiscal(const std::string& codCNF, double valor, const std::string& obs) {
  (void)obs;
  const int64_t codigo = InteiroDeTexto(codCNF, "CodNaoFiscal");
  TVornECFFiscNETComando::ConfereDouble("Valor", valor);
  // The receipt's net total takes the item.
  const int64_t subtotal = CentavosAntes("TotalDocLiquido");
  Lancamento(
      "RegistraItemNaoFiscal",
      [&] {
        Comando("EmiteItemNaoFiscal", 5);
        fsComando->AddParamInteger("CodNaoFiscal", codigo);
        fsComando->AddParamDouble("Valor", valor);
        Envia();
      },
      ApuraCentavos("TotalDocLiquido", subtotal, std::llround(valor * 100.0)));
}

void TVornECFFiscNET::EmiteComprovanteNaoFiscal(const std::string& codCNF, double valor,
                                                const std::string& codFormaPagto, const std::string& obs,
                                                int codigoExtra) {
  (void)codigoExtra;
  TRecusasNaoFiscal recusas;
  // A refusal of the printer (this protocol never sends a frame twice, so a
  // refused opening opened nothing); a closing message it refuses: closed
  // without it.
  const auto recusa = [](const std::exception& e) {
    const auto* erro = dynamic_cast<const EVornECFFiscNETErro*>(&e);
    return erro && RecusaDaImpressora(*erro);
  };
  recusas.Abertura = recusa;
  recusas.Item = recusa;
  recusas.TextoFechamento = recusa;
  recusas.SubtotalFalhoPulaPagamento = true;
  EmiteNaoFiscalPorPassos(codCNF, valor, codFormaPagto, obs, recusas);
}

bool TVornECFFiscNET::RecusaDaImpressora(const EVornECFFiscNETErro& e) {
  // A refusal carries the printer's return code and the name of its error; a
  // reply spoiled on the line carries neither, or not both.
  return e.CodRetorno() > 0 && !Trim(e.NomeErro()).empty();
}

TVornECFSituacao TVornECFFiscNET::SituacaoDocumento() {
  // Every figure from the printer's registers; the payment flag the driver
  // keeps in memory plays no part here.
  TVornECFSituacao s;
  const bool pagando = fsEmPagamento;
  fsEmPagamento = false;
  try {
    s.Estado = Estado();
  } catch (...) {
    fsEmPagamento = pagando;
    throw;
  }
  fsEmPagamento = pagando;
  s.COO = LeContador("COO", 6);
  if (s.Estado == estVenda || s.Estado == estPagamento || s.Estado == estNaoFiscal) {
    s.UltimoItem = static_cast<int>(LeInteiro("ContadorDocUltimoItemVendido"));
    s.Subtotal = LeMoeda("TotalDocLiquido");
    s.TotalPago = LeMoeda("TotalDocValorPago");
  }
  return s;
}

// ---------------------------------------------------------------------------
// Reports and linked receipts

void TVornECFFiscNET::AbreRelatorioGerencial(int indice) {
  if (indice == 0) {
    try {
      Comando("LeGerencial");
      fsComando->AddParamInteger("CodGerencial", 0);
      Envia();
    } catch (const Exception&) {
      // Written to the printer's memory: a failed exchange is settled by
      // reading the report type back, never by writing it again on a guess.
      Lancamento(
          "DefineGerencial",
          [&] {
            Comando("DefineGerencial");
            fsComando->AddParamInteger("CodGerencial", 0);
            fsComando->AddParamString("DescricaoGerencial", "Relatorio Gerencial");
            fsComando->AddParamString("NomeGerencial", "Relatorio Gerencial");
            Envia();
          },
          [this] {
            const int64_t definido = LeFiguraComTentativas([this]() -> int64_t {
              try {
                Comando("LeGerencial");
                fsComando->AddParamInteger("CodGerencial", 0);
                Envia();
              } catch (const EVornECFFiscNETErro& e) {
                if (e.Nome("ErroCMDGerencialIndefinido")) return 0;
                throw;
              }
              return 1;
            });
            return definido ? TLeituraApuracao{TApuracao::Feito, "Relatório Gerencial 0 definido"}
                            : TLeituraApuracao{TApuracao::NaoFeito, "Relatório Gerencial 0 indefinido"};
          });
    }
  }
  // The report prints a document of its own: the COO moves on.
  const int64_t coo = InteiroAntes("COO");
  Lancamento(
      "AbreRelatorioGerencial",
      [&] {
        Comando("AbreGerencial", 5);
        fsComando->AddParamInteger("CodGerencial", indice);
        Envia();
      },
      ApuraInteiro("COO", coo, 1, LarguraDesconhecida));
}

void TVornECFFiscNET::LinhaRelatorioGerencial(const std::string& linha, int codigoExtra) {
  (void)codigoExtra;
  const size_t colunas = static_cast<size_t>(std::max(fpColunas, 1));
  std::string resto = QuebraLinhas(linha, fpColunas);
  while (!resto.empty()) {
    std::string bloco;
    if (resto.size() > MaximoBlocoTexto) {
      const size_t lf = resto.rfind('\n', MaximoBlocoTexto - 1);
      bloco = lf != std::string::npos ? resto.substr(0, lf + 1) : resto.substr(0, colunas);
    } else {
      bloco = resto;
    }
    resto.erase(0, bloco.size());
    const int quartos = ContaOcorrencias(bloco, "\n") / 4;
    Comando("ImprimeTexto", quartos);
    fsComando->AddParamString("TextoLivre", bloco);
    SetAguardaImpressao(quartos > 3);
    Envia();
    // A block cut at the column count ends a printed line by itself: the line
    // break that follows would print an empty line.
    if (bloco.size() == colunas && bloco.back() != '\n' && !resto.empty() && resto[0] == '\n') resto.erase(0, 1);
  }
}

void TVornECFFiscNET::LinhaCupomVinculado(const std::string& linha) { LinhaRelatorioGerencial(linha, 0); }

void TVornECFFiscNET::AbreCupomVinculado(const std::string& COO, const std::string& codFormaPagto,
                                         const std::string& codComprovanteNaoFiscal, double valor) {
  (void)codComprovanteNaoFiscal;
  if (!AchaFPGIndice(codFormaPagto))
    throw Exception("Forma de Pagamento: " + codFormaPagto + " não foi cadastrada.");
  // An empty COO is the printer's "the last receipt"; anything else must be a
  // COO, never some other number.
  const int64_t coo = Trim(COO).empty() ? 0 : InteiroDeTexto(COO, "COO");
  TVornECFFiscNETComando::ConfereDouble("Valor", valor);
  // The voucher prints a document of its own: the COO moves on.
  const int64_t cooAtual = InteiroAntes("COO");
  Lancamento(
      "AbreCupomVinculado",
      [&] {
        Comando("AbreCreditoDebito", 5);
        fsComando->AddParamInteger("CodMeioPagamento", StrToIntDef(Trim(codFormaPagto), 0));
        fsComando->AddParamInteger("COO", coo);
        fsComando->AddParamDouble("Valor", valor);
        Envia();
      },
      ApuraInteiro("COO", cooAtual, 1, LarguraDesconhecida));
}

void TVornECFFiscNET::FechaRelatorio() {
  if (Estado() != estRelatorio) return;
  Lancamento(
      "FechaRelatorio",
      [this] {
        Comando("EncerraDocumento", 5);
        fsComando->AddParamString("Operador", fpOperador);
        Envia();
      },
      ApuraDocumentoFechado());
}

// ---------------------------------------------------------------------------
// Paper, drawer, cheque

void TVornECFFiscNET::PulaLinhas(int numLinhas) {
  if (numLinhas == 0) numLinhas = fpLinhasEntreCupons;
  Comando("AvancaPapel");
  fsComando->AddParamInteger("Avanco", static_cast<int64_t>(numLinhas) * 30);
  Envia();
}

void TVornECFFiscNET::CortaPapel(bool cortaParcial) {
  Comando("CortaPapel");
  fsComando->AddParamInteger("TipoCorte", cortaParcial ? 1 : 0);
  Envia();
}

void TVornECFFiscNET::AbreGaveta() {
  Comando("AbreGaveta");
  Envia();
}

void TVornECFFiscNET::CancelaImpressaoCheque() {
  Comando("ChancelaCheque");
  Envia();
}

std::string TVornECFFiscNET::LeituraCMC7() {
  Comando("LeTexto");
  fsComando->AddParamString("NomeTexto", "CMC7Documento");
  SetAguardaImpressao(true);
  Envia();
  Sleep(500);
  return Valor("ValorTexto");
}

}  // namespace vorn
