// Documents of the classic Sweda driver: the fiscal receipt, the non-fiscal
// receipt, readings and management reports, linked receipts, paper movement,
// cheques, the drawer, the summer-time switch, the way back to the free state
// and the fiscal-memory and electronic-journal readings.
//
// Every field is fixed-width text; a value that does not fit its field is
// refused before anything is sent. Texts are cleaned so that no byte can end
// the frame ("}") or a field early.
#include <algorithm>
#include <exception>

#include "core/VornECF.h"
#include "core/VornECFNaoFiscalEmCurso.h"
#include "core/VornMensagens.h"
#include "core/VornUtil.h"
#include "drivers/comum/Campos.h"
#include "drivers/sweda/VornECFSweda.h"
#include "platform/AoSair.h"
#include "platform/Interface.h"
#include "platform/Relogio.h"

namespace vorn {

using namespace sweda;

namespace {

// A text for a field, and free text printed line by line (no byte may end
// the frame).
std::string Texto(const std::string& s) { return TextoQuadro(s); }
std::string TextoLinhas(const std::string& s) { return TextoLinhasQuadro(s); }

std::string Campo(const std::string& s, int largura) { return CompletaDireita(Texto(s), largura); }

std::string DDMMYY(TDateTime data, const std::string& campo) {
  return FormatDateTime("ddmmyy", CampoData(data, campo, 2000, 2099));
}

// A settable message pattern; shown as it is when it does not fit.
std::string FormataMsg(const std::string& padrao, const std::string& documento, int via) {
  try {
    return Fmt(padrao, documento, via);
  } catch (const EConvertError&) {
    return padrao;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Fiscal receipt

void TVornECFSweda::AbreCupom() {
  fpUltimoAvisoPoucoPapel = 0;
  TVornECFConsumidor* consumidor = Consumidor();
  const bool comDocumento = fsSubModeloSweda > SubA && consumidor && !Trim(consumidor->Documento).empty();
  const std::string campo = comDocumento ? Campo(consumidor->Documento, 20) : std::string();
  // The receipt takes the next COO.
  EnviaLancamento(
      "AbreCupom", [&] { return EnviaImpressao("17" + campo, TO(5, 10)); }, [this] { return ApuraCOO(1); },
      [this] { SeguiuNovoDocumento(); });
  fsTotalPagoAcumulado = -1;
  if (consumidor && comDocumento && consumidor->Nome.empty() && consumidor->Endereco.empty())
    consumidor->Enviado = true;
  EsperaEstado({estVenda}, 2000);
}

void TVornECFSweda::VendeItem(const std::string& codigo, const std::string& descricao,
                              const std::string& aliquotaICMS, double qtd, double valorUnitario,
                              double valorDescontoAcrescimo, const std::string& unidade,
                              const std::string& tipoDescontoAcrescimo, const std::string& descontoAcrescimo) {
  if (qtd > 9999) throw EVornECFCMDInvalido("Quantidade deve ser inferior a 9999.");
  if (AcrescimoNoItem(valorDescontoAcrescimo, descontoAcrescimo))
    throw EVornECFCMDInvalido("ECF " + fpModeloStr + " não permite Acréscimo por Item");

  std::string desc = Texto(descricao);
  if (!unidade.empty()) desc += " " + Campo(unidade, 2);

  std::string extra;
  if (fpDescricaoGrande) {
    extra = Copy(CopyDe(desc, 24), 1, fsSubModeloSweda == SubST ? 209 : 40);
    if (Trim(extra).empty())
      extra.clear();
    else if (fsSubModeloSweda < SubST)
      extra = CompletaDireita(extra, 40);
    else
      extra = TrimRight(extra);
  }
  desc = CompletaDireita(desc, 23);

  const std::string quantidade = CampoQuantidade(qtd, 3, 7, "Quantidade");
  const std::string preco = CampoNumerico(valorUnitario, 1000, 9, "ValorUnitario");
  // The printer either rounds the item total or truncates it: the total sent
  // must be the one it computes from the quantity and price it receives, or
  // it refuses the item.
  const int64_t centavos = TotalItemCentavos(StrToInt(quantidade), 3, StrToInt(preco), 3, fsArredonda);
  const double total = static_cast<double>(centavos) / 100.0;
  const std::string campoTotal = CampoInteiro(centavos, 12, "Total do item");
  const std::string aliquota = CampoCodigo(aliquotaICMS, 3, 3, TipoCodigo::Imprimivel, "AliquotaICMS");
  if (aliquota.find('}') != std::string::npos)
    RecusaCampo("AliquotaICMS", aliquota, "o ECF aceita um código de alíquota como T01, S02, F  , FS1");

  // The discount command is checked now, so that an item is never sold
  // without the discount the caller asked for.
  std::string comandoDesconto;
  int64_t descontoCent = 0;
  if (valorDescontoAcrescimo > 0) {
    double valor = valorDescontoAcrescimo;
    if (tipoDescontoAcrescimo == "%") valor = RoundTo2(total * valorDescontoAcrescimo / 100.0);
    const std::string campoValor = CampoCentavos(valor, 12, "ValorDescontoAcrescimo");
    descontoCent = StrToInt(campoValor);
    if (fsSubModeloSweda < SubD) {
      const std::string texto = FormatFloat("00.00", valorDescontoAcrescimo);
      if (texto.size() > 10) RecusaCampo("ValorDescontoAcrescimo", texto, "o ECF aceita até 10 caracteres");
      comandoDesconto = "02" + CompletaDireita(texto, 10) + campoValor;
    } else {
      comandoDesconto = "020000" + campoValor;
    }
  }

  const std::string cmd =
      "01" + CompletaDireita(Texto(codigo), 13) + quantidade + preco + campoTotal + "~" + desc + aliquota + extra;

  {
    const int intervalo = fpIntervaloAposComando;
    AoSair restaura([this, intervalo] { fpIntervaloAposComando = intervalo; });
    // Slow printers need a breath after an item before the next command.
    if (!fpMFD) fpIntervaloAposComando = std::max(fpIntervaloAposComando, 200);
    EnviaLancamento(
        "VendeItem", [&] { return EnviaComandoTempoMsg(cmd, 5, 5); }, [&] { return ApuraItem(centavos); },
        [&] { SeguiuItem(centavos); });
  }
  fsTotalPagoAcumulado = -1;
  // The item as the printer took it: the fields sent, and the total the
  // printer computed from them (the one the command carried).
  RegistraItemEnviado(StrToInt(quantidade), 3, StrToInt(preco), 3, fsArredonda);
  if (!comandoDesconto.empty()) {
    // The item stands as booked; its discount moves the subtotal down.
    EnviaLancamento(
        "DescontoItem", [&] { return EnviaComando(comandoDesconto); },
        [&] { return ApuraSubtotal(-descontoCent); }, [&] { SeguiuSubtotal(-descontoCent); });
    RegistraDescontoAcrescimoEnviado(-descontoCent);
  }
}

bool TVornECFSweda::PreveItemEnviado(double qtd, double valorUnitario, TVornECFItemEnviado& previsto) {
  if (qtd > 9999) return false;
  try {
    const int64_t q = StrToInt(CampoQuantidade(qtd, 3, 7, "Quantidade"));
    const int64_t p = StrToInt(CampoNumerico(valorUnitario, 1000, 9, "ValorUnitario"));
    previsto = ItemComoEnviado(q, 3, p, 3, TotalItemCentavos(q, 3, p, 3, fsArredonda));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TVornECFSweda::PreveDescontoAcrescimoEnviado(const TVornECFItemEnviado& previsto, double qtd,
                                                  double valorUnitario, double valorDescontoAcrescimo,
                                                  const std::string& tipoDescontoAcrescimo,
                                                  const std::string& descontoAcrescimo, int64_t& centavos) {
  (void)qtd, (void)valorUnitario;
  // This printer takes discounts on items only (a surcharge is refused).
  if (!(valorDescontoAcrescimo > 0) || AcrescimoNoItem(valorDescontoAcrescimo, descontoAcrescimo)) return false;
  try {
    double valor = valorDescontoAcrescimo;
    if (tipoDescontoAcrescimo == "%")
      valor = RoundTo2(static_cast<double>(previsto.TotalCent) / 100.0 * valorDescontoAcrescimo / 100.0);
    centavos = -StrToInt(CampoCentavos(valor, 12, "ValorDescontoAcrescimo"));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TVornECFSweda::SubtotalizaCupom(double descontoAcrescimo, const std::string& mensagemRodape) {
  (void)mensagemRodape;
  const int sub = fsSubModeloSweda;
  if (descontoAcrescimo > 0) {
    const std::string valor = CampoCentavos(descontoAcrescimo, 11, "DescontoAcrescimo");
    const std::string cmd = sub > SubA ? "11510000" + valor + (sub == SubD ? "" : "S") : "11530000" + valor + "   N";
    EnviaLancamento(
        "SubtotalizaCupom", [&] { return EnviaComandoTimeOut(cmd, 3); },
        [&] { return ApuraSubtotal(StrToInt(valor)); }, [&] { SeguiuSubtotal(StrToInt(valor)); });
  } else if (descontoAcrescimo < 0) {
    const std::string valor = CampoCentavos(-descontoAcrescimo, 12, "DescontoAcrescimo");
    std::string prefixo;
    switch (sub) {
      case SubA: prefixo = "03        R$"; break;
      case SubB: prefixo = (VersaoAparada() == "1.1" ? "030000" : "03        R$") + std::string("S"); break;
      case SubC: prefixo = "03        R$S"; break;
      case SubD: prefixo = "030000S"; break;
      default: prefixo = "030000"; break;
    }
    EnviaLancamento(
        "SubtotalizaCupom", [&] { return EnviaComandoTimeOut(prefixo + valor, 10); },
        [&] { return ApuraSubtotal(-StrToInt(valor)); }, [&] { SeguiuSubtotal(-StrToInt(valor)); });
  }
  if (sub > SubA)
    EnviaLancamento(
        "SubtotalizaCupom", [this] { return EnviaComando("10"); }, [this] { return ApuraEmPagamento(); },
        [this] { SeguiuEmPagamento(); });
  ++fsSubtotalizacoes;
  fsPagamentosVinculados = 0;
  fsTotalPagoAcumulado = 0;
}

void TVornECFSweda::EfetuaPagamento(const std::string& codFormaPagto, double valor, const std::string& observacao,
                                    bool imprimeVinculado) {
  const std::string codigo = CodigoNumerico(codFormaPagto, 2, "CodFormaPagto");
  const std::string campoValor = CampoCentavos(valor, 12, "Valor");
  std::string obs;
  if (fsSubModeloSweda > SubA && !Trim(observacao).empty()) obs = "{" + Copy(Texto(observacao), 1, 80);

  if (imprimeVinculado) {
    if (fsSubModeloSweda < SubD && fsPagamentosVinculados > 0)
      throw Exception(std::string("Já existe Forma de Pagamento com \r\ncomprovante NAO fiscal vinculado pendente. ") +
                      "\r\nImpressora: " + fpModeloStr + " Modelo: " + std::string(1, fsLetraModeloSweda) +
                      "\r\n" + " aceita apenas 1 Compr.NAO Fiscal Viculado por Cupom.");
  }

  // Letters B and C print the payment line at once and answer before it is
  // printed.
  const bool aguarda = (fsLetraModeloSweda == 'B' || fsLetraModeloSweda == 'C');
  const std::string cmd = "10" + codigo + campoValor + obs;
  try {
    if (fsNaoFiscalEmUmaChamada) {
      fpAguardaImpressao = aguarda;
      EnviaComando(cmd);
    } else {
      // What is left to pay falls by the payment.
      EnviaLancamento(
          "EfetuaPagamento",
          [&] {
            fpAguardaImpressao = aguarda;
            return EnviaComando(cmd);
          },
          [&] { return ApuraPagamento(StrToInt(campoValor)); }, [&] { SeguiuPagamento(StrToInt(campoValor)); });
    }
  } catch (...) {
    fpAguardaImpressao = false;
    // The one-call non-fiscal receipt has this payment alone: after an
    // answer lost or spoiled, the amount the printer holds as paid tells
    // whether it booked it. A refusal is the printer's answer.
    if (!fsNaoFiscalEmUmaChamada || fsUltimoRecusado) throw;
    const std::exception_ptr falha = std::current_exception();
    const TVornECFSituacao sit = SituacaoAposFalha(falha);
    const bool aberto = sit.Estado == estNaoFiscal || sit.Estado == estPagamento || sit.Estado == estRelatorio;
    if (!aberto || sit.TotalPago < 0) ErroEstadoDesconhecido(falha);
    const double antes = std::max(0.0, fsTotalPagoAcumulado);
    if (sit.TotalPago + 0.005 < antes + valor) throw;
  }
  if (imprimeVinculado) ++fsPagamentosVinculados;

  if (!(fsTotalPagoAcumulado > 0)) {
    if (fsSubModeloSweda < SubST) {
      // The printer needs a moment before it shows the first payment.
      for (int i = 0; i < 11; ++i) {
        try {
          if (TotalPago() != 0) break;
        } catch (const std::exception&) {
          break;
        }
        Sleep(200);
      }
    }
    fsTotalPagoAcumulado = 0;
  }
  fsTotalPagoAcumulado += valor;
}

void TVornECFSweda::FechaCupom(const std::string& observacao, int codigoExtra) {
  (void)codigoExtra;
  const int colunas = std::max(fpColunas, 1);
  std::string linhas;
  // The observation keeps its own line breaks: they are cleaned per line.
  if (!observacao.empty()) {
    const std::string quebrado = QuebraLinhas(TextoLinhas(observacao), colunas, 8);
    for (const std::string& l : LinhasDeTexto(quebrado)) linhas += "0" + CompletaDireita(l, colunas);
  }

  std::string flags;
  const int sub = fsSubModeloSweda;
  if (sub > SubA) {
    if (sub == SubD || VersaoAparada() == "1.1")
      flags = "N";
    else
      flags = std::string(fsPagamentosVinculados < 1 ? "N" : "S") + "N";
  }
  if (sub < SubST) Sleep(1000);
  EnviaLancamento(
      "FechaCupom", [&] { return EnviaImpressao("12" + flags + linhas, TO(5, 20)); },
      [this] { return ApuraFechamento(); },
      // The closed receipt keeps its COO; the status is read again.
      [this] { fsStatusSabido = false; });
  fsPagamentosVinculados = 0;
  fsTotalPagoAcumulado = -1;
  EsperaEstado({estLivre}, 5000);
}

void TVornECFSweda::CancelaCupom() {
  fsTotalPagoAcumulado = -1;
  // A cancel whose outcome is unknown, or that the printer shows not done,
  // passes on as it is: only the printer's refusal leads to the other ways
  // of cancelling below.
  const auto cancela = [this](const std::function<std::string()>& envia) {
    try {
      EnviaLancamento("CancelaCupom", envia, [this] { return ApuraCancelamento(); });
      return std::string();
    } catch (const EVornECFResultadoDesconhecido&) {
      throw;
    } catch (const std::exception& e) {
      if (!fsUltimoRecusado) throw;
      return MensagemDe(e);
    }
  };
  std::string erro = cancela([this] { return EnviaImpressao("05", TO(10, 25)); });
  if (!erro.empty()) {
    if (fsSubModeloSweda < SubST) {
      // A receipt in payment cannot be cancelled as it stands: it is paid in
      // full, closed, and the closed receipt cancelled. Each step is settled
      // by the printer's books when its answer is lost.
      try {
        // A receipt with nothing in it has nothing to pay.
        const double subtotal = LeAntesDoLancamento("Subtotal", [this] { return Subtotal(); });
        if (subtotal > 0) {
          const std::string valor = CampoCentavos(subtotal, 12, "Subtotal");
          EnviaLancamento(
              "CancelaCupom", [&] { return EnviaComando("1001" + valor); },
              [&] { return ApuraPagamento(StrToInt(valor)); });
        }
        std::string flags;
        if (fsSubModeloSweda == SubB || fsSubModeloSweda == SubC) flags = "NN";
        if (fsSubModeloSweda == SubD) flags = "N";
        EnviaLancamento(
            "CancelaCupom", [&] { return EnviaImpressao("12" + flags, 10); }, [this] { return ApuraFechamento(); });
        erro = cancela([this] { return EnviaImpressao("05", TO(10, 25)); });
      } catch (const EVornECFResultadoDesconhecido&) {
        throw;
      } catch (const std::exception& e) {
        erro = MensagemDe(e);
      }
    } else {
      // A payment with a linked receipt must be reversed first. Bounded: a
      // printer that keeps asking is reported, not looped on.
      for (int volta = 0; volta < MaxEstornosCCD && Pos("ESTORNAR CCD", erro) > 0; ++volta) {
        try {
          EnviaLancamento(
              "CancelaCupom", [this] { return EnviaComando("53"); }, [this] { return ApuraCOO(1); });
          EnviaLancamento(
              "CancelaCupom", [this] { return EnviaImpressao("12", TO(5, 20)); },
              [this] { return ApuraFechamento(); });
          erro = cancela([this] { return EnviaImpressao("05", TO(10, 25)); });
        } catch (const EVornECFResultadoDesconhecido&) {
          throw;
        } catch (const std::exception& e) {
          erro = MensagemDe(e);
        }
      }
    }
  }
  if (!erro.empty()) throw Exception(erro);
  fsPagamentosVinculados = 0;
  // The receipt is cancelled: a failure of the tidy-up that follows must not
  // tell the caller otherwise, or a cancel sent again would take the last
  // receipt the printer finished. The log keeps it; a report still open is
  // found by the next call.
  try {
    FechaRelatorio();
  } catch (const std::exception& e) {
    GravaLog(fpModeloStr + ": CancelaCupom feito; FechaRelatorio falhou depois: " + MensagemDe(e));
  }
}

void TVornECFSweda::CancelaItemVendido(int numItem) {
  const std::string cmd = "04" + CampoInteiro(numItem, 3, "NumItem");
  // A cancelled item leaves the subtotal lower.
  EnviaLancamento(
      "CancelaItemVendido", [&] { return EnviaComando(cmd); }, [this] { return ApuraQuedaSubtotal(); });
}

// ---------------------------------------------------------------------------
// Non-fiscal receipt

void TVornECFSweda::AbreNaoFiscal(const std::string& cpfCnpj) {
  // The printer opens the non-fiscal receipt with its first item.
  (void)cpfCnpj;
}

void TVornECFSweda::RegistraItemNaoFiscal(const std::string& codCNF, double valor, const std::string& obs) {
  (void)obs;
  const std::string codigo = CampoCodigo(codCNF, 2, 2, TipoCodigo::Imprimivel, "CodCNF");
  if (codigo.find('}') != std::string::npos) RecusaCampo("CodCNF", codigo, "o ECF aceita um código de 2 caracteres");
  const std::string campoValor = CampoCentavos(valor, 12, "Valor");

  if (Estado() != estNaoFiscal) {
    // The receipt opens on the group (title) the type belongs to: the
    // nearest type above it whose description starts with "&".
    std::string abertura = codigo;
    int64_t n = 0;
    if (TryStrToInt(codigo, n)) {
      for (int64_t i = n - 1; i >= 1; --i) {
        TVornECFComprovanteNaoFiscal* cnf = AchaCNFIndice(InteiroComZeros(i, 2));
        if (!cnf) break;
        if (Pos("&", Copy(cnf->Descricao, 1, 3)) > 0) {
          abertura = cnf->Indice;
          break;
        }
      }
    }
    // The receipt takes the next COO: after an answer lost or spoiled, a
    // COO moved on is the receipt this command opened, and the item goes on
    // into it (the opening is not sent again).
    EnviaLancamento(
        "AbreNaoFiscal", [&] { return EnviaImpressao("19" + abertura, TO(5, 15)); },
        [this] { return ApuraCOO(1); }, [this] { SeguiuNovoDocumento(); });
    ++fsAberturasNaoFiscal;
    fsTotalPagoAcumulado = -1;
  }
  // The item moves the receipt's subtotal by its value.
  const std::string cmd = "07" + codigo + campoValor + (fsSubModeloSweda > SubA ? Brancos(40) : std::string());
  EnviaLancamento(
      "RegistraItemNaoFiscal", [&] { return EnviaComando(cmd); },
      [&] { return ApuraSubtotal(StrToInt(campoValor)); }, [&] { SeguiuSubtotal(StrToInt(campoValor)); });
}

void TVornECFSweda::EmiteComprovanteNaoFiscal(const std::string& codCNF, double valor,
                                              const std::string& codFormaPagto, const std::string& obs,
                                              int codigoExtra) {
  (void)codigoExtra;
  TVornECF& comp = *Owner();
  // The item opens the receipt on the printer (the opening sends nothing).
  TVornECFNaoFiscalEmCurso doc(comp, TVornECFNaoFiscalEmCurso::Item);
  fsNaoFiscalEmUmaChamada = true;
  AoSair fim([this] { fsNaoFiscalEmUmaChamada = false; });
  // Only the ST cancels a non-fiscal receipt while it is open. The others
  // cancel one only once it is paid and closed, which is a cancel of the last
  // receipt on a free printer: never a way out of a failure. A receipt of
  // this call that cannot go on is ended there the way the printer allows: it
  // is closed, and the failure passes on.
  const bool cancelaAberto = fsSubModeloSweda >= SubST;
  const auto desconhecido = [](std::exception_ptr falha) {
    try {
      std::rethrow_exception(falha);
    } catch (const std::exception& e) {
      return Pos(MsgEstadoDocumentoDesconhecido, MensagemDe(e)) > 0;
    } catch (...) {
    }
    return false;
  };
  const auto encerra = [&](TVornECFNaoFiscalEmCurso::Etapa etapa, std::exception_ptr falha) {
    if (desconhecido(falha)) std::rethrow_exception(falha);  // left as it is
    doc.Abriu();
    if (cancelaAberto) doc.Passo(etapa, [&] { std::rethrow_exception(falha); });
    try {
      comp.FechaNaoFiscal("", 0);
    } catch (const std::exception&) {
      // The failure that ended the receipt is the one the caller must see.
    }
    std::rethrow_exception(falha);
  };
  // Runs a step; its failure is kept and the step answers false.
  const auto tenta = [&](TVornECFNaoFiscalEmCurso::Etapa etapa, const std::function<void()>& passo,
                         std::exception_ptr& falha, bool& recusado) {
    return doc.TentaEGuarda(
        etapa, passo, [this](const std::exception&) { return fsUltimoRecusado; }, falha, recusado);
  };
  std::exception_ptr falha;
  bool recusado = false;

  doc.Passo(doc.Abertura, [&] { comp.AbreNaoFiscal(""); });

  // The item: the driver itself settles a lost answer by asking the printer
  // (RegistraItemNaoFiscal). A failure left over ends the receipt when this
  // call opened it; before that nothing of this call is on the printer.
  const int aberturas = fsAberturasNaoFiscal;
  if (!tenta(doc.Item, [&] { comp.RegistraItemNaoFiscal(codCNF, valor, ""); }, falha, recusado)) {
    if (fsAberturasNaoFiscal != aberturas) encerra(doc.Item, falha);
    std::rethrow_exception(falha);
  }

  // A subtotal of nothing books nothing: the payment and the close tell
  // whether the receipt ended as asked. Once the printer took it, the mirror
  // reads the receipt's total from the printer; when only that answer is lost,
  // the total is read once more, so that the mirror is whole and the call
  // does not fail for a receipt the printer holds as asked. A failure of the
  // mirror itself (the event) reaches the caller.
  tenta(
      doc.Subtotal,
      [&] {
        const int feitos = fsSubtotalizacoes;
        try {
          comp.SubtotalizaNaoFiscal(0, "");
        } catch (const EVornECFErro&) {
          if (fsSubtotalizacoes == feitos || !comp.MemoAtivo()) throw;
          comp.MemoSubTotaliza(0);
        }
      },
      falha, recusado);

  // The payment: a lost answer is settled by the amount paid
  // (EfetuaPagamento). One the printer did not book must reach the caller:
  // the ST cancels the receipt; the others close it unpaid, and the failure
  // passes on once it is closed.
  std::exception_ptr naoPago;
  if (!tenta(doc.Pagamento, [&] { comp.EfetuaPagamentoNaoFiscal(codFormaPagto, valor, "", false); }, falha,
             recusado)) {
    if (desconhecido(falha)) std::rethrow_exception(falha);
    if (cancelaAberto) encerra(doc.Pagamento, falha);
    naoPago = falha;
  }

  // The close: after an answer lost or spoiled the printer is asked before
  // anything else goes. A receipt it finished stands, and the call goes on as
  // if the answer had come; one still open after a close that never reached
  // it is closed once more.
  if (!tenta(doc.Fechamento, [&] { comp.FechaNaoFiscal(obs, 0); }, falha, recusado)) {
    if (recusado || !tenta(doc.Fechamento, [&] { comp.FechaNaoFiscal(obs, 0); }, falha, recusado)) {
      if (cancelaAberto) doc.Passo(doc.Fechamento, [&] { std::rethrow_exception(falha); });
      std::rethrow_exception(falha);
    }
  }
  // A receipt closed unpaid is what the caller must hear of first, in those
  // words: the printer's refusal alone reads as a receipt never issued, and
  // a retry would book the amount twice. A failure of the mirror after a
  // step the printer took comes next.
  if (naoPago) {
    std::string causa;
    try {
      std::rethrow_exception(naoPago);
    } catch (const std::exception& e) {
      causa = MensagemDe(e);
    }
    const std::string msg =
        "Comprovante não fiscal emitido sem pagamento: o ECF recusou o pagamento e não cancela um comprovante "
        "aberto, que foi fechado com o valor registrado e nada pago. Não o emita de novo.\r\n" +
        causa;
    RegistraErroLog(msg);
    throw EVornECFSemResposta(msg);
  }
  doc.Conclui();
}

// ---------------------------------------------------------------------------
// Drawer

void TVornECFSweda::AbreGaveta() {
  const char l = fsLetraModeloSweda;
  const bool antigo = (l == 'B' || l == 'C' || l == 'E' || l == 'H');
  try {
    EnviaComando(antigo ? "21" : "42");
  } catch (const std::exception&) {
    // A drawer that does not open must not stop the sale.
    Sleep(300);
  }
}

// ---------------------------------------------------------------------------
// Readings and reports

void TVornECFSweda::LeituraX() { EnviaImpressao("13N", TO(20, 120)); }

void TVornECFSweda::LeituraXSerial(TLinhas& linhas) {
  linhas.clear();
  if (fsSubModeloSweda == SubST) CapturaTextoSerial("13|", linhas);
}

void TVornECFSweda::ReducaoZ(TDateTime dataHora) {
  std::string cmd = fsSubModeloSweda > SubA ? "14N" : "14";
  if (dataHora != 0) cmd += DDMMYY(dataHora, "DataHora");
  // The reduction moves the reduction counter on.
  EnviaLancamento(
      "ReducaoZ",
      [&] {
        // It prints for a long while before it can be polled.
        if (fsSubModeloSweda <= SubD) fsInicioVerificaImpressao = IncSecond(Now(), 30);
        return EnviaImpressao(cmd, 180);
      },
      [this] { return ApuraCRZ(); });
  EsperaEstado({estLivre, estRequerX}, 5000);
}

void TVornECFSweda::AbreRelatorioGerencial(int indice) {
  std::string cmd = "13S";
  if (indice > 0) {
    const std::string codigo = CampoInteiro(indice, 2, "Indice");
    TVornECFRelatorioGerencial* rg = AchaRGIndice(codigo);
    if (!rg) throw Exception("Relatório Gerencial: " + IntToStr(indice) + " não foi cadastrado.");
    cmd += Campo(rg->Descricao, 15);
  }
  // The report prints under a COO of its own.
  EnviaLancamento(
      "AbreRelatorioGerencial",
      [&] {
        if (fsSubModeloSweda <= SubD) fsInicioVerificaImpressao = IncSecond(Now(), 30);
        return EnviaImpressao(cmd, TO(10, 50));
      },
      [this] { return ApuraCOO(1); });
}

void TVornECFSweda::LinhaRelatorioGerencial(const std::string& linha, int codigoExtra) {
  (void)codigoExtra;
  ImprimeLinhasTexto(TextoLinhas(linha), "080");
}

void TVornECFSweda::LinhaCupomVinculado(const std::string& linha) { ImprimeLinhasTexto(TextoLinhas(linha), "080"); }

void TVornECFSweda::AbreCupomVinculado(const std::string& COO, const std::string& codFormaPagto,
                                       const std::string& codComprovanteNaoFiscal, double valor) {
  (void)codComprovanteNaoFiscal;
  (void)valor;
  int64_t coo = 0;
  const bool numero = TryStrToInt(Trim(COO), coo) && Trim(COO).find('$') == std::string::npos;
  // The field holds four digits, as the older printers count their COO. An
  // ST counts to six and matches the field against its counter's last four
  // digits, so a COO past 9999 goes as those; the others never count past
  // 9999, and a larger number there is no COO of theirs.
  if (numero && fsSubModeloSweda == SubST && coo > 9999) coo %= 10000;
  const std::string campoCOO = numero ? CampoInteiro(coo, 4, "COO") : Brancos(4);
  const std::string chave = campoCOO + CodigoNumerico(codFormaPagto, 2, "CodFormaPagto");
  const int sub = fsSubModeloSweda;
  const std::string resto = (sub == SubB || sub == SubD || sub == SubST) ? Brancos(20) + "01" : std::string();
  // The linked receipt prints under a COO of its own.
  EnviaLancamento(
      "AbreCupomVinculado", [&] { return EnviaImpressao("1900" + chave + resto, TO(5, 10)); },
      [this] { return ApuraCOO(1); });
  fsChaveCupomVinculado = chave;
  EsperaEstado({estNaoFiscal}, 2000);
  fsCupomVinculadoAberto = true;
}

void TVornECFSweda::FechaRelatorio() {
  const Status s = LeStatus28();
  if (!s.Valido) return;
  const int sub = fsSubModeloSweda;
  const bool b11 = (sub == SubB && VersaoAparada() == "1.1");
  std::string flags;
  if (sub == SubST) flags = "N";
  else if ((sub == SubB && !b11) || sub == SubC) flags = "NN";

  bool esperaLivre = false;
  if ((s.Letra != 'C' && s.Documento == "N.FISCAL") || (s.SubEstado == "08" && s.Documento == "VENDAS")) {
    EnviaLancamento(
        "FechaRelatorio", [&] { return EnviaImpressao("12" + flags, 10); }, [this] { return ApuraFechamento(); });
    if (sub == SubD) {
      EnviaImpressao("12N", 10);
      esperaLivre = true;
    }
  } else if (s.Letra != 'C' && s.Documento == "LEIT. X") {
    EnviaLancamento(
        "FechaRelatorio", [this] { return EnviaImpressao("08", 10); }, [this] { return ApuraFechamento(); });
    esperaLivre = true;
  }
  if (b11 && fsCupomVinculadoAberto) {
    // This firmware leaves the linked receipt half closed until a reading.
    fsCupomVinculadoAberto = false;
    try {
      EnviaImpressao("13N", TO(20, 120));
      DataHora();
    } catch (const std::exception&) {
    }
  }
  if (esperaLivre) EsperaEstado({estLivre}, 2000);
}

void TVornECFSweda::RelatorioGerencial(const TLinhas& relatorio, int vias, int indice) {
  (void)indice;  // the caller has opened the report
  const int sub = fsSubModeloSweda;
  for (int via = 1; via <= vias; ++via) {
    if (sub <= SubB)
      FormMsgPinta(Fmt("Enviando %s  %dª Via ", "Relatório Gerêncial", via));
    else
      FormMsgPinta(FormataMsg(fpMsgRelatorio, "Relatório Gerêncial", via));
    for (const std::string& linha : relatorio) {
      LinhaRelatorioGerencial(Copy(linha, 1, fpColunas), 0);
      ProcessaMensagens();
    }
    if (via < vias) {
      PulaLinhas(0);
      CortaPapel(false);
      if (sub >= SubC) PausaEntreVias(via);
    }
  }
  FormMsgPinta(sub <= SubB ? "Imprimindo Relatório Gerencial" : "Fechando Relatório Gerencial");
  FechaRelatorio();
}

void TVornECFSweda::CupomVinculado(const TLinhas& relatorio, int vias) {
  if (fsSubModeloSweda >= SubC) {
    TVornECFClass::CupomVinculado(relatorio, vias);
    return;
  }
  for (int via = 1; via <= vias; ++via) {
    FormMsgPinta(Fmt("Enviando %s  %dª Via ", "Cupom Vinculado", via));
    for (const std::string& linha : relatorio) {
      LinhaCupomVinculado(Copy(linha, 1, fpColunas));
      ProcessaMensagens();
    }
    if (via < vias) {
      PulaLinhas(0);
      EnviaImpressao("1900" + fsChaveCupomVinculado, TO(5, 10));
    }
  }
  for (int i = vias; i >= 1; --i) {
    FechaRelatorio();
    if (i > 1) PausaEntreVias(i);
  }
}

void TVornECFSweda::PulaLinhas(int numLinhas) {
  if (numLinhas == 0) numLinhas = fpLinhasEntreCupons;
  numLinhas = std::min(numLinhas, 9);
  if (numLinhas <= 0) return;
  EnviaComando((fsSubModeloSweda == SubA ? "089D" : "089") + IntToStr(numLinhas));
}

void TVornECFSweda::CortaPapel(bool cortaParcial) {
  if (fpMFD)
    EnviaComando("087");
  else
    TVornECFClass::CortaPapel(cortaParcial);
}

// ---------------------------------------------------------------------------
// Cheques

void TVornECFSweda::ImprimeCheque(const std::string& banco, double valor, const std::string& favorecido,
                                  const std::string& cidade, TDateTime data, const std::string& observacao) {
  // A bank the printer does not know would be printed with another bank's
  // layout: refused, never guessed.
  const std::string campoBanco = CodigoNumerico(Trim(banco), 3, "Banco");
  if (campoBanco == "000") RecusaCampo("Banco", banco, "o ECF aceita um número de banco de 001 a 999");
  const std::string campoValor = CampoCentavos(valor, 12, "Valor");
  const TDateTime dia = CampoData(data, "Data", 1900, 2099);
  const std::string textos = "44" + Campo(favorecido, 80) + Campo(cidade, 30) + CompletaDireita("Real", 20) +
                             CompletaDireita("Reais", 20);
  const std::string impressao = "24" + campoBanco + campoValor + " " + Campo(observacao, 120) + "4" +
                                FormatDateTime("dd", dia) + FormatDateTime("mm", dia) + FormatDateTime("yyyy", dia);

  if (!SensorCheque()) throw Exception("Cheque não está posicionado");
  EnviaComando(textos);
  Sleep(300);

  const bool exibe = fpExibeMensagem;
  AoSair restaura([this, exibe] { fpExibeMensagem = exibe; });
  fpExibeMensagem = false;

  TDateTime inicio = Now();
  EnviaImpressao(impressao, 25);
  if (fsSubModeloSweda == SubB) {
    inicio = Now();
    EnviaImpressao(impressao, 25);
  }

  int prazo = 25;
  for (;;) {
    bool presente = true;
    while (presente && SecondsBetween(Now(), inicio) < prazo) {
      try {
        presente = SensorCheque();
      } catch (const std::exception&) {
        presente = true;
      }
      if (presente) Sleep(100);
    }
    if (!presente) break;
    if (!Interface().Confirma(TextoLocal("Favor remover o cheque e pressionar OK"))) break;
    inicio = Now();
    prazo = 5;
  }
}

void TVornECFSweda::CancelaImpressaoCheque() { EnviaComando("25"); }

// ---------------------------------------------------------------------------
// Clock and recovery

void TVornECFSweda::MudaHorarioVerao() { MudaHorarioVerao(!HorarioVerao()); }

void TVornECFSweda::MudaHorarioVerao(bool eHorarioVerao) {
  EnviaComandoTimeOut(std::string("36") + (eHorarioVerao ? "S" : "N"), 3);
}

void TVornECFSweda::RestauraEstadoLivre(bool permiteReducaoZ) {
  TVornECFClass::RestauraEstadoLivre(permiteReducaoZ);
  try {
    EnviaComando("35" + FormatDateTime("hhnnssddmmyy", Now()));
  } catch (const std::exception&) {
  }
}

// ---------------------------------------------------------------------------
// Fiscal memory and electronic journal

void TVornECFSweda::LeituraMF(const std::string& cmd, int quantidade, bool serial, bool simplificada,
                              TLinhas* linhas) {
  const bool st = fsSubModeloSweda == SubST;
  if (serial) {
    CapturaTextoSerial(cmd + "|" + (st && simplificada ? "S" : ""), *linhas);
    return;
  }
  int timeOut = fsSubModeloSweda == SubB ? 400 : (st ? 40 : 180);
  timeOut += std::max(0, quantidade);
  EnviaImpressao(cmd + (st && simplificada ? "NS" : ""), timeOut);
}

void TVornECFSweda::LeituraMemoriaFiscal(int reducaoInicial, int reducaoFinal, bool simplificada) {
  const std::string cmd =
      "15" + CampoInteiro(reducaoInicial, 4, "ReducaoInicial") + CampoInteiro(reducaoFinal, 4, "ReducaoFinal");
  LeituraMF(cmd, reducaoFinal - reducaoInicial, false, simplificada, nullptr);
}

void TVornECFSweda::LeituraMemoriaFiscal(TDateTime dataInicial, TDateTime dataFinal, bool simplificada) {
  const std::string cmd = "16" + DDMMYY(dataInicial, "DataInicial") + DDMMYY(dataFinal, "DataFinal");
  LeituraMF(cmd, static_cast<int>(Trunc(DateOf(dataFinal) - DateOf(dataInicial))), false, simplificada, nullptr);
}

void TVornECFSweda::LeituraMemoriaFiscalSerial(int reducaoInicial, int reducaoFinal, TLinhas& linhas,
                                               bool simplificada) {
  const std::string cmd =
      "15" + CampoInteiro(reducaoInicial, 4, "ReducaoInicial") + CampoInteiro(reducaoFinal, 4, "ReducaoFinal");
  LeituraMF(cmd, 0, true, simplificada, &linhas);
}

void TVornECFSweda::LeituraMemoriaFiscalSerial(TDateTime dataInicial, TDateTime dataFinal, TLinhas& linhas,
                                               bool simplificada) {
  const std::string cmd = "16" + DDMMYY(dataInicial, "DataInicial") + DDMMYY(dataFinal, "DataFinal");
  LeituraMF(cmd, 0, true, simplificada, &linhas);
}

void TVornECFSweda::LeituraMFDSerial(int cooInicial, int cooFinal, TLinhas& linhas,
                                     TVornECFTiposDocumento documentos) {
  (void)documentos;
  if (fsSubModeloSweda == SubST)
    CapturaTextoSerial("55" + CampoInteiro(cooInicial, 6, "COOInicial") + CampoInteiro(cooFinal, 6, "COOFinal") + "#",
                       linhas);
  Sleep(300);
}

void TVornECFSweda::LeituraMFDSerial(TDateTime dataInicial, TDateTime dataFinal, TLinhas& linhas,
                                     TVornECFTiposDocumento documentos) {
  (void)documentos;
  if (fsSubModeloSweda == SubST)
    CapturaTextoSerial("56" + DDMMYY(dataInicial, "DataInicial") + DDMMYY(dataFinal, "DataFinal") + "#", linhas);
  Sleep(300);
}

void TVornECFSweda::IdentificaPAF(const std::string& linha1, const std::string& linha2) {
  if (!fpMFD) {
    TVornECFClass::IdentificaPAF(linha1, linha2);
    return;
  }
  EnviaComando("57" + Campo(linha1, 42) + Campo(linha2, 42));
}

}  // namespace vorn
