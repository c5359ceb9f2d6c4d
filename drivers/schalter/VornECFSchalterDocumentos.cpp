// Schalter documents: the fiscal receipt on both firmware generations, the
// non-fiscal receipt, management reports and linked receipts, pending linked
// receipts, drawer, clock and recovery.
#include <cmath>

#include "core/VornMensagens.h"
#include "core/VornUtil.h"
#include "drivers/comum/Campos.h"
#include "drivers/comum/Controle.h"
#include "drivers/comum/LancamentoSemConfirmacao.h"
#include "drivers/schalter/SchalterProtocolo.h"
#include "drivers/schalter/VornECFSchalter.h"
#include "platform/AoSair.h"
#include "platform/Relogio.h"

namespace vorn {

namespace {

// Command bytes, NULs included (a literal would end at the first NUL).
std::string Bytes(std::initializer_list<unsigned char> b) { return std::string(b.begin(), b.end()); }

// Pause between the checks that wait for the printer after a refused
// consumer command.
constexpr int PausaEsperaConsumidorMs = 200;

// The text without any byte that could end or split a text line; line breaks
// stay line breaks.
std::string TextoLinhas(const std::string& texto) {
  std::string t = StringReplaceAll(texto, "\r\n", "\n");
  for (char& c : t)
    if (c != '\n' && (static_cast<unsigned char>(c) < 32 || c == 127)) c = ' ';
  return t;
}

// A fixed-width text field: cleaned, cut and blank-filled.
std::string Campo(const std::string& texto, int largura) {
  return CompletaDireita(Copy(TextoCampo(texto), 1, largura), largura);
}

// The quantity of the new item command: 7 characters, "," as the decimal
// separator, as many decimals as fit.
std::string QuantidadeNova(double qtd) {
  if (!std::isfinite(qtd) || !(qtd > 0)) RecusaCampo("Quantidade", FloatToStr(qtd), "acima de zero");
  // The decimals the caller wrote, as many as the seven characters hold.
  for (int casas = 5; casas >= 0; --casas) {
    int64_t n = 0;
    if (!EscalaDecimal(qtd, casas, n)) break;
    const std::string q = TextoDecimal(n, casas, ',', '\0', true);
    if (q.size() > 7) continue;
    if (n == 0) break;
    return ZerosEsquerda(q, 7);
  }
  RecusaCampo("Quantidade", FloatToStr(qtd), "de 0,00001 a 99999");
}

// A number field of digits with an optional "," ("0001,5") as a whole number
// and its decimals.
void LeCampoDecimal(const std::string& campo, int64_t& valor, int& casas) {
  valor = 0;
  casas = 0;
  bool virgula = false;
  for (char c : campo) {
    if (c == ',') {
      virgula = true;
    } else if (c >= '0' && c <= '9') {
      valor = valor * 10 + (c - '0');
      if (virgula) ++casas;
    }
  }
}

// Price decimals: 2, or 3 when the price has more than two.
int CasasPreco(double valor) {
  int64_t milesimos = 0;
  return EscalaDecimal(valor, 3, milesimos) && milesimos % 10 != 0 ? 3 : 2;
}

std::string Direita(const std::string& texto, int largura, const std::string& campo) {
  if (static_cast<int>(texto.size()) > largura) RecusaCampo(campo, texto, "até " + IntToStr(largura) + " caracteres");
  return CompletaEsquerda(texto, largura);
}

}  // namespace

std::string TVornECFSchalter::Op() { return Campo(fpOperador, 8); }

std::string TVornECFSchalter::ComandoConsumidor(const std::string& documento) {
  const std::string d = CampoCodigo(TextoCampo(documento), 1, 18, TipoCodigo::Imprimivel, "CPF/CNPJ");
  // Documents longer than a CPF go into the CNPJ field.
  if (d.size() > 11) return std::string("\x05") + "  " + CompletaDireita(d, 18) + Brancos(11);
  return std::string("\x05") + "  " + Brancos(18) + CompletaDireita(d, 11);
}

void TVornECFSchalter::EnviaTextoImpresso(const std::string& texto) { ImprimeLinhasTexto(TextoLinhas(texto), "n"); }

// ---------------------------------------------------------------------------
// Fiscal receipt

void TVornECFSchalter::AbreCupom() {
  fpUltimoAvisoPoucoPapel = 0;
  const std::string documento = Trim(fpConsumidor->Documento);
  const double versao = VersaoFirmware();
  // Checked before the receipt opens: a document that does not fit must not
  // leave an open receipt behind.
  const std::string consumidor = (versao > 3 && !documento.empty()) ? ComandoConsumidor(documento) : "";

  // The receipt gets the next COO when the printer opens it.
  EnviaLancamento(Bytes({0x01, 0x92}), 10, true, "AbreCupom", [this] { return ApuraCOO(); });
  fsTotalPagoAcumulado = 0;
  fsEmPagamento = false;
  fsPagoIncerto = false;
  // A new receipt: nothing sold yet.
  fsSubtotalConhecido = 0;

  if (versao > 3) {
    if (!consumidor.empty()) {
      bool falhou = false;
      {
        const int timeOut = TimeOut();
        AoSair restaura([this, timeOut] { SetTimeOut(timeOut); });
        SetTimeOut(1);
        try {
          EnviaImpressao(consumidor);
        } catch (const EVornECFSemResposta&) {
          falhou = true;
        }
      }
      if (falhou) {
        // The printer may still be busy with the refused command: wait until
        // it answers again, but no longer than the time-out.
        const TDateTime limite = IncSecond(Now(), TimeOut());
        for (;;) {
          try {
            if (!NumCupom().empty() && Estado() != estDesconhecido) break;
          } catch (const EVornECFSemResposta&) {
          }
          if (Now() > limite)
            throw EVornECFSemResposta("Impressora " + fpModeloStr + " não voltou a responder após a identificação do consumidor");
          Sleep(PausaEsperaConsumidorMs);
        }
      }
    }
    fpConsumidor->Enviado = !documento.empty() && Trim(fpConsumidor->Nome).empty() && Trim(fpConsumidor->Endereco).empty();
  } else if (versao > 2.04) {
    // The receipt is open: its header lines are print only.
    Arremata("AbreCupom", [this] {
      EnviaComandoTamanho("n" + CompletaDireita("Item  Codigo      Descricao", fpColunas), 1);
      EnviaComandoTamanho("n" + CompletaDireita("                    Qtd            Preco", fpColunas), 1);
    });
  }
  LimpaCacheRegistros();
}

TVornECFSchalter::CamposItemSchalter TVornECFSchalter::CamposDoItem(double qtd, double valorUnitario) {
  CamposItemSchalter c;
  if (VersaoFirmware() > 3) {
    c.nova = true;
    c.casasPreco = CasasPreco(valorUnitario);
    c.quantidade = QuantidadeNova(qtd);
    c.preco = CampoNumerico(valorUnitario, c.casasPreco == 3 ? 1000 : 100, 9, "Preço Unitário");
    LeCampoDecimal(c.quantidade, c.qtdEnviada, c.casasQtd);
    c.precoEnviado = StrToInt(c.preco);
  } else {
    if (!std::isfinite(qtd) || !(qtd > 0)) RecusaCampo("Quantidade", FloatToStr(qtd), "acima de zero");
    // Quantity and price with two decimals, and the total of exactly those:
    // the receipt shows them side by side.
    const int64_t q = ValorCampo(qtd, 100, 7, "Quantidade");
    if (q == 0) RecusaCampo("Quantidade", FloatToStr(qtd), "deve ser maior que zero com 2 casas decimais");
    const int64_t p = ValorCampo(valorUnitario, 100, 8, "Preço Unitário");
    c.quantidade = Direita(TextoDecimal(q, 2, ',', '.'), 9, "Quantidade");
    c.preco = Direita(TextoDecimal(p, 2, ',', '.'), 10, "Preço Unitário");
    c.qtdEnviada = q;
    c.precoEnviado = p;
  }
  return c;
}

std::string TVornECFSchalter::CampoDescontoItem(double qtd, double valorUnitario, double valorDescontoAcrescimo,
                                                const std::string& tipoDescontoAcrescimo) {
  return tipoDescontoAcrescimo == "%"
             ? CampoNumerico(valorUnitario * qtd * valorDescontoAcrescimo, 1, 9, "Desconto do Item")
             : CampoCentavos(valorDescontoAcrescimo, 9, "Desconto do Item");
}

bool TVornECFSchalter::PreveItemEnviado(double qtd, double valorUnitario, TVornECFItemEnviado& previsto) {
  if (qtd > 99999) return false;
  try {
    const CamposItemSchalter c = CamposDoItem(qtd, valorUnitario);
    previsto = TVornECFItemEnviado{};
    previsto.Valido = true;
    previsto.Qtd = c.qtdEnviada;
    previsto.CasasQtd = c.casasQtd;
    previsto.Preco = c.precoEnviado;
    previsto.CasasPreco = c.casasPreco;
    previsto.TotalCent = TotalItemCentavos(c.qtdEnviada, c.casasQtd, c.precoEnviado, c.casasPreco, Arredonda());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TVornECFSchalter::PreveDescontoAcrescimoEnviado(const TVornECFItemEnviado& /*previsto*/, double qtd,
                                                     double valorUnitario, double valorDescontoAcrescimo,
                                                     const std::string& tipoDescontoAcrescimo,
                                                     const std::string& descontoAcrescimo, int64_t& centavos) {
  // An increase is refused before anything goes; a discount is sent in
  // cents, a percentage turned into them first.
  if (!(valorDescontoAcrescimo > 0) || AcrescimoNoItem(valorDescontoAcrescimo, descontoAcrescimo)) return false;
  try {
    centavos = -StrToInt(CampoDescontoItem(qtd, valorUnitario, valorDescontoAcrescimo, tipoDescontoAcrescimo));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TVornECFSchalter::VendeItem(const std::string& codigo, const std::string& descricao,
                                 const std::string& aliquotaICMS, double qtd, double valorUnitario,
                                 double valorDescontoAcrescimo, const std::string& unidade,
                                 const std::string& tipoDescontoAcrescimo, const std::string& descontoAcrescimo) {
  if (qtd > 99999) throw EVornECFCMDInvalido("Quantidade deve ser inferior a 99999.");
  if (AcrescimoNoItem(valorDescontoAcrescimo, descontoAcrescimo))
    throw EVornECFCMDInvalido("ECF " + fpModeloStr + " não permite Acréscimo por Item");

  const std::string aliquota = CampoCodigo(aliquotaICMS, 2, 2, TipoCodigo::Alfanumerico, "Alíquota");
  // The fields as sent, for the record of the item.
  const CamposItemSchalter campos = CamposDoItem(qtd, valorUnitario);
  std::string comando;
  if (campos.nova) {
    comando = "\xD0" + Brancos(4) + Campo(codigo, 13) + " " + Campo(descricao, 62) + campos.quantidade + "x" +
              Campo(unidade, 2) + Brancos(9) + IntToStr(campos.casasPreco) + campos.preco + aliquota;
  } else {
    const std::string total =
        CampoInteiro(TotalItemCentavos(campos.qtdEnviada, 2, campos.precoEnviado, 2, true), 10, "Total do Item");
    comando = "\xD6" + Campo(codigo, 10) + Campo(descricao, 48) + campos.quantidade + campos.preco + total + aliquota;
  }

  std::string desconto;
  int64_t descontoCent = 0;
  if (valorDescontoAcrescimo > 0) {
    const std::string valor = CampoDescontoItem(qtd, valorUnitario, valorDescontoAcrescimo, tipoDescontoAcrescimo);
    desconto = Bytes({0xD3, 0x03, 0x20, 0x00}) + Brancos(65) + valor;
    descontoCent = StrToInt(valor);
  }

  // The printer rounds the item total (the old generation takes the total
  // the driver computed by the same rule). Told before the frames go, so
  // that a reply lost on the item or on its discount leaves the figures the
  // printer books.
  const bool arredonda = Arredonda();
  RegistraItemEnviado(campos.qtdEnviada, campos.casasQtd, campos.precoEnviado, campos.casasPreco, arredonda);
  if (!desconto.empty()) RegistraDescontoAcrescimoEnviado(-descontoCent);
  // The item moves the receipt's subtotal by its total, the discount after
  // it takes its cents off.
  const int64_t totalCent =
      TotalItemCentavos(campos.qtdEnviada, campos.casasQtd, campos.precoEnviado, campos.casasPreco, arredonda);
  const int64_t subtotal = fsSubtotalConhecido;
  try {
    EnviaLancamento(comando, 0, false, "VendeItem", [this, totalCent, subtotal] {
      return ApuraFigura("Subtotal", [this] { return LeSubtotalCent(); }, totalCent, subtotal);
    });
  } catch (...) {
    LimpaCacheRegistros();
    throw;
  }
  if (subtotal >= 0) fsSubtotalConhecido = subtotal + totalCent;
  fsTotalPagoAcumulado = 0;
  fsEmPagamento = false;
  LimpaCacheRegistros();
  if (desconto.empty()) return;
  try {
    const int64_t antes = fsSubtotalConhecido;
    EnviaLancamento(desconto, 0, false, "DescontoItem", [this, descontoCent, antes] {
      return ApuraFigura("Subtotal", [this] { return LeSubtotalCent(); }, -descontoCent, antes);
    });
    if (antes >= 0) fsSubtotalConhecido = antes - descontoCent;
  } catch (const EVornECFResultadoDesconhecido&) {
    LimpaCacheRegistros();
    throw;
  } catch (...) {
    // The item stands without its discount: what the printer booked is
    // what the record takes.
    LimpaCacheRegistros();
    RegistraItemEnviado(campos.qtdEnviada, campos.casasQtd, campos.precoEnviado, campos.casasPreco, arredonda);
    throw;
  }
}

void TVornECFSchalter::SubtotalizaCupom(double descontoAcrescimo, const std::string& /*mensagemRodape*/) {
  std::string ajuste;
  if (descontoAcrescimo < 0)
    ajuste = Bytes({0xD9, 0x00, 0x00}) + CompletaDireita("Desconto:", 25) +
             CampoCentavos(std::fabs(descontoAcrescimo), 10, "Desconto");
  else if (descontoAcrescimo > 0)
    ajuste = Bytes({0xD9, 0x01, 0x00}) + CompletaDireita("Acrescimo:", 25) +
             CampoCentavos(descontoAcrescimo, 10, "Acréscimo");
  // The subtotal moves the receipt to its payments; the adjustment moves
  // its subtotal.
  EnviaLancamento("\xD1 ", 0, true, "SubtotalizaCupom", [this] {
    return ApuraLetra([](char antes, char depois) {
      if (depois == antes) return TApuracao::NaoFeito;
      return antes == 'A' && depois == '{' ? TApuracao::Feito : TApuracao::Desconhecido;
    });
  });
  if (!ajuste.empty()) {
    const int64_t cent = StrToInt(ajuste.substr(ajuste.size() - 10));
    const int64_t passo = descontoAcrescimo < 0 ? -cent : cent;
    const int64_t antes = fsSubtotalConhecido;
    EnviaLancamento(ajuste, 0, true, "SubtotalizaCupom", [this, passo, antes] {
      return ApuraFigura("Subtotal", [this] { return LeSubtotalCent(); }, passo, antes);
    });
    if (antes >= 0) fsSubtotalConhecido = antes + passo;
  }
  fsTotalPagoAcumulado = 0;
  LimpaCacheRegistros();
  fsEmPagamento = true;
}

void TVornECFSchalter::EfetuaPagamento(const std::string& codFormaPagto, double valor, const std::string& observacao,
                                       bool /*imprimeVinculado*/) {
  const bool nova = VersaoFirmware() > 3;
  const std::string obs = Copy(TextoCampo(observacao), 1, nova ? 48 : 10);
  const std::string centavos = CampoCentavos(valor, 10, "Valor do Pagamento");
  // The old generation knows cash only: no payment code goes.
  const std::string comando =
      nova ? Bytes({0xD5, 0x00, static_cast<unsigned char>(obs.empty() ? 0 : 1), 0x00}) + Brancos(10) +
                 CodigoNumerico(codFormaPagto, 2, "Forma de Pagamento") + centavos
           : Bytes({0xD5, 0x00, 0x00, 0x00}) + Brancos(10) + "  " + centavos;
  // The printer's state turns to "paid" with the first payment of a
  // receipt: for that payment, the state tells whether a payment whose reply
  // was lost or damaged was taken.
  const bool primeiro = fsTotalPagoAcumulado == 0 && !fsPagoIncerto;
  try {
    EnviaLancamento(comando, 5, true, "EfetuaPagamento", [this, primeiro] {
      return ApuraLetra([primeiro](char antes, char depois) {
        // Paid before: whether this payment was taken too cannot be told.
        if (!primeiro) return TApuracao::Desconhecido;
        if (depois == antes) return TApuracao::NaoFeito;
        return depois == '|' ? TApuracao::Feito : TApuracao::Desconhecido;
      });
    });
  } catch (const EVornECFResultadoDesconhecido&) {
    fsPagoIncerto = true;
    throw;
  }
  fsTotalPagoAcumulado += valor;
  fsEmPagamento = true;
  LimpaCacheRegistros();
  if (!obs.empty() && nova)
    Arremata("EfetuaPagamento", [&] { EnviaImpressao("n" + CompletaDireita(obs, fpColunas)); });
}

void TVornECFSchalter::Arremata(const std::string& operacao, const std::function<void()>& arremate) {
  const std::string falha = ArremateDoPasso(arremate);
  if (!falha.empty()) GravaLog("Schalter: " + operacao + " executado; o que o segue falhou: " + falha);
}

void TVornECFSchalter::FechaCupom(const std::string& observacao, int /*codigoExtra*/) {
  const std::string linhas = QuebraLinhas(TextoLinhas(observacao), fpColunas, 8);
  ImprimeLinhasTexto(linhas, "n");
  EnviaLancamento(std::string("\x06") + "  " + Op(), 10, true, "FechaCupom", [this] { return ApuraFechamento(); });
  fsTotalPagoAcumulado = 0;
  fsEmPagamento = false;
  fsPagoIncerto = false;
  LimpaCacheRegistros();
  Arremata("FechaCupom", [this] { PulaLinhas(0); });
}

TVornECFClass::TApura TVornECFSchalter::ApuraCancelamentoAberto() {
  // The open receipt cancelled leaves the printer free.
  return ApuraLetra([](char antes, char depois) {
    if (depois == antes) return TApuracao::NaoFeito;
    return schalter::EstadoDaLetra(antes) == estVenda && schalter::EstadoDaLetra(depois) == estLivre
               ? TApuracao::Feito
               : TApuracao::Desconhecido;
  });
}

TVornECFClass::TApura TVornECFSchalter::ApuraFechamento() {
  // The close leaves the printer with no receipt open.
  return ApuraLetra([](char antes, char depois) {
    const TVornECFEstado a = schalter::EstadoDaLetra(antes), d = schalter::EstadoDaLetra(depois);
    if (d == estVenda || d == estPagamento) return TApuracao::NaoFeito;
    return (a == estVenda || a == estPagamento) && d != estDesconhecido ? TApuracao::Feito : TApuracao::Desconhecido;
  });
}

void TVornECFSchalter::FechaNaoFiscal(const std::string& observacao, int codigoExtra) {
  // Only a receipt the driver saw paid is settled here; any other failure
  // is the caller's as it is.
  if (!fsEmPagamento) return FechaCupom(observacao, codigoExtra);
  std::exception_ptr falha;
  try {
    FechaCupom(observacao, codigoExtra);
    return;
  } catch (...) {
    falha = std::current_exception();
  }
  // The failure may have come after the printer closed the receipt (a reply
  // lost or damaged, the paper feed after the close): the printer is asked
  // before anything else goes. This printer cannot cancel a paid non-fiscal
  // receipt: the way out of one still open is its close.
  const TVornECFEstado estado = EstadoAposFalha(falha);
  if (estado == estPagamento) {
    // Still paid and open: the close did not go (its text may have been
    // printed already, and is not printed again).
    GravaLog("Schalter: comprovante não fiscal ainda aberto e pago; fechando", true);
    EnviaLancamento(std::string("\x06") + "  " + Op(), 10, true, "FechaNaoFiscal", [this] { return ApuraFechamento(); });
  } else if (estado != estLivre) {
    std::rethrow_exception(falha);
  }
  // Closed: what the close leaves behind is done.
  fsTotalPagoAcumulado = 0;
  fsEmPagamento = false;
  fsPagoIncerto = false;
  LimpaCacheRegistros();
}

void TVornECFSchalter::CancelaCupom() {
  TVornECFEstado estado = Estado();
  // A non-fiscal receipt already paid is not cancelled as an open one (the
  // printer refuses that): the payment path below closes it.
  if (estado == estNaoFiscal && schalter::EstadoDaLetra(CharEm(LeStatus(), 6)) == estPagamento)
    estado = estPagamento;
  // An open non-fiscal receipt is a sale to the printer (the document type
  // alone tells them apart): the cancel of the last receipt would leave it
  // open and reach the fiscal receipt issued before it.
  if (estado == estVenda || estado == estNaoFiscal) {
    EnviaLancamento("\x07" + std::string("  ") + Op() + Brancos(4), 15, true, "CancelaCupom",
                    [this] { return ApuraCancelamentoAberto(); });
  } else {
    if (estado == estPagamento) {
      // A non-fiscal receipt in payment cannot be cancelled: 0xC7 after its
      // close would cancel the fiscal receipt before it.
      const std::string e0 = LeE0();
      const bool dados = e0.size() > 1 && e0[0] == ctl::ESC;
      if (dados && CharEm(e0, 8) == '0') EncerraNaoFiscalPago();
      const double subtotal = dados ? schalter::ValorTexto(Trecho(e0, 31, 51)) : Subtotal();
      // What was paid is the driver's count: after a payment whose outcome
      // is unknown the count may miss it, and paying "the rest" could pay
      // twice.
      if (!fsPagoIncerto && subtotal > 0 && subtotal > TotalPago()) {
        // The printer cancels a receipt only once it is paid: the rest is
        // paid first, and printed as such.
        try {
          TVornECFFormaPagamento* fpg = AchaFPGDescricao("DINHEIRO", false);
          if (!fpg && FormasPagamento()) fpg = FormasPagamento()->Items(0);
          if (fpg) EfetuaPagamento(fpg->Indice, RoundTo2(subtotal - TotalPago()), "CUPOM SERA CANCELADO");
        } catch (const std::exception&) {
        }
      }
      EnviaLancamento(std::string("\x06") + "  " + Op(), 15, true, "CancelaCupom", [this] { return ApuraFechamento(); });
      // Closed: whatever the cancel below answers, the receipt is no longer
      // in payment.
      LimpaCacheRegistros();
      fsEmPagamento = false;
      fsTotalPagoAcumulado = 0;
    }
    // The cancel of the last receipt prints under a COO of its own.
    EnviaLancamento("\xC7" + std::string("  ") + Op(), 15, true, "CancelaCupom", [this] { return ApuraCOO(); });
  }
  LimpaCacheRegistros();
  fsEmPagamento = false;
  fsTotalPagoAcumulado = 0;
  fsPagoIncerto = false;
  // The receipt is cancelled: the paper fed after it and a report it may
  // have left open closed are courtesies whose failure undoes nothing.
  Arremata("CancelaCupom", [this] {
    PulaLinhas(0);
    FechaRelatorio();
  });
}

void TVornECFSchalter::CancelaNaoFiscal() {
  // The printer's cancel of the last receipt (0xC7) reaches the last fiscal
  // receipt, whatever non-fiscal receipts came after it: a non-fiscal
  // receipt is cancelled only while it is open and unpaid (0x07). The
  // printer is read, not the driver's memory.
  const char letra = CharEm(LeStatus(), 6);
  const TVornECFEstado estado = schalter::EstadoDaLetra(letra);
  const bool emPagamento = estado == estPagamento;
  if (estado != estVenda && !emPagamento) {
    // No receipt open: a non-fiscal receipt, if there was one, is finished
    // and booked. Nothing is sent.
    if (estado == estDesconhecido) throw EVornECFResultadoDesconhecido(MsgEstadoDocumentoDesconhecido);
    fsTotalPagoAcumulado = 0;
    fsEmPagamento = false;
    fsPagoIncerto = false;
    throw EVornECFSemResposta("Nenhum Comprovante Não Fiscal aberto na Impressora " + fpModeloStr +
                              ": um comprovante encerrado não pode ser cancelado (o cancelamento atingiria o "
                              "último Cupom Fiscal).");
  }
  if (CharEm(LeE0(), 8) != '0') {
    // A fiscal document is open: the cancel of the open document.
    return CancelaCupom();
  }
  if (!emPagamento) {
    EnviaLancamento("\x07" + std::string("  ") + Op() + Brancos(4), 15, true, "CancelaNaoFiscal",
                    [this] { return ApuraCancelamentoAberto(); });
    LimpaCacheRegistros();
    fsEmPagamento = false;
    fsTotalPagoAcumulado = 0;
    fsPagoIncerto = false;
    Arremata("CancelaNaoFiscal", [this] { PulaLinhas(0); });
    return;
  }
  EncerraNaoFiscalPago();
}

void TVornECFSchalter::EncerraNaoFiscalPago() {
  // Paid: the printer cannot cancel it any more. It is closed (it holds the
  // printer otherwise), and the caller is told it stands.
  GravaLog("Schalter: comprovante não fiscal pago não pode ser cancelado; fechando", true);
  EnviaLancamento(std::string("\x06") + "  " + Op(), 10, true, "FechaNaoFiscal", [this] { return ApuraFechamento(); });
  LimpaCacheRegistros();
  fsEmPagamento = false;
  fsTotalPagoAcumulado = 0;
  fsPagoIncerto = false;
  Arremata("FechaNaoFiscal", [this] { PulaLinhas(0); });
  throw EVornECFSemResposta("Comprovante Não Fiscal já pago não pode ser cancelado na Impressora " + fpModeloStr +
                            ": foi encerrado e permanece registrado.");
}

void TVornECFSchalter::CancelaItemVendido(int numItem) {
  // A cancelled item leaves the subtotal lower.
  const std::string cmd = "\xD4" + CampoInteiro(numItem, 4, "Número do Item") + Brancos(30);
  EnviaLancamento(cmd, 0, false, "CancelaItemVendido", [this]() -> TApura {
    const int64_t antes = LeSubtotalCent();
    return [this, antes] {
      return ComparaQueda("Subtotal", antes, LeFiguraComTentativas([this] { return LeSubtotalCent(); }));
    };
  });
  LimpaCacheRegistros();
  // What the item took off is the printer's: the next step reads it.
  fsSubtotalConhecido = -1;
}

// ---------------------------------------------------------------------------
// Non-fiscal receipt

void TVornECFSchalter::AbreNaoFiscal(const std::string& cpfCnpj) {
  const std::string documento = Trim(cpfCnpj);
  const std::string consumidor = documento.empty() ? "" : ComandoConsumidor(documento);
  fpUltimoAvisoPoucoPapel = 0;
  // The opening command opens a receipt that the printer holds as a sale
  // until the next command makes it non-fiscal, and the printer takes it
  // only when free. The state is read first: on a printer free then, a
  // receipt found open after a failure of the opening is this call's.
  const bool livre = schalter::EstadoDaLetra(CharEm(LeStatus(), 6)) == estLivre;
  int feitos = 0;  // the commands of the opening the printer answered
  try {
    EnviaImpressao(Bytes({0x01, 0x92}), 10);
    ++feitos;
    EnviaImpressao("\xDD ", 5);
    ++feitos;
    if (!consumidor.empty()) {
      fsTotalPagoAcumulado = 0;
      fsEmPagamento = false;
      EnviaImpressao(consumidor, 5);
    }
  } catch (...) {
    const std::exception_ptr falha = std::current_exception();
    LimpaCacheRegistros();
    if (!livre) throw;
    const TVornECFEstado estado = EstadoAposFalha(falha);
    // The opening or its turn to non-fiscal failed with an unknown outcome:
    // the printer shows how far it went, and the receipt it opened is taken
    // up as this call's non-fiscal receipt. Cancelling it instead would book
    // a fiscal receipt and its cancellation the caller never asked for.
    TVornECFEstado agora = estado;
    if (feitos < 2 && (estado == estVenda || estado == estNaoFiscal)) {
      bool retomado = false;
      try {
        if (estado == estVenda) EnviaImpressao("\xDD ", 5);
        if (!consumidor.empty()) {
          fsTotalPagoAcumulado = 0;
          fsEmPagamento = false;
          EnviaImpressao(consumidor, 5);
        }
        retomado = true;
      } catch (const std::exception& e) {
        GravaLog("Schalter: " + MensagemDe(e), true);
        try {
          agora = Estado();
        } catch (const std::exception&) {
          ErroEstadoDesconhecido(falha);
        }
      }
      if (retomado) {
        GravaLog("Schalter: abertura do comprovante não fiscal sem resposta; o ECF a mostra aberta", true);
        fsPagoIncerto = false;
        LimpaCacheRegistros();
        return;
      }
    }
    // What is open now is this call's receipt in a state not known (its
    // consumer line, or a turn to non-fiscal that failed twice): cancelled
    // as the open document, and the caller told of the failure.
    if (agora == estVenda || agora == estNaoFiscal) {
      try {
        CancelaCupom();
      } catch (const std::exception& e) {
        // The failure that ended the opening is the one the caller must see.
        GravaLog("Schalter: " + MensagemDe(e), true);
      }
    }
    std::rethrow_exception(falha);
  }
  fsPagoIncerto = false;
  LimpaCacheRegistros();
}

void TVornECFSchalter::RegistraItemNaoFiscal(const std::string& codCNF, double valor, const std::string& obs) {
  const std::string codigo = CodigoNumerico(codCNF, 2, "Comprovante Não Fiscal");
  const std::string centavos = CampoCentavos(valor, 9, "Valor do Comprovante Não Fiscal");
  // The item moves the receipt's subtotal by its value.
  const int64_t passo = StrToInt(centavos);
  EnviaLancamento("\xD6" + Campo(obs, 78) + centavos + codigo, 5, true, "RegistraItemNaoFiscal",
                  [this, passo] { return ApuraFigura("Subtotal", [this] { return LeSubtotalCent(); }, passo); });
  LimpaCacheRegistros();
}

void TVornECFSchalter::SubtotalizaNaoFiscal(double /*descontoAcrescimo*/, const std::string& /*mensagemRodape*/) {}

// ---------------------------------------------------------------------------
// Reports and linked receipts

void TVornECFSchalter::AbreRelatorioGerencial(int /*indice*/) {
  // The report prints under a COO of its own.
  EnviaLancamento("\x10" + Op(), 35, true, "AbreRelatorioGerencial", [this] { return ApuraCOO(); });
  LimpaCacheRegistros();
}

void TVornECFSchalter::LinhaRelatorioGerencial(const std::string& linha, int /*codigoExtra*/) {
  EnviaTextoImpresso(linha);
}

void TVornECFSchalter::LinhaCupomVinculado(const std::string& linha) { EnviaTextoImpresso(linha); }

void TVornECFSchalter::AbreCupomVinculado(const std::string& COO, const std::string& codFormaPagto,
                                          const std::string& codComprovanteNaoFiscal, double valor) {
  const std::string coo = CodigoNumerico(Trim(COO), 6, "COO");
  const std::string centavos = CampoCentavos(valor, 9, "Valor do Vinculado");
  TVornECFFormaPagamento* fpg = AchaFPGIndice(codFormaPagto);
  if (!fpg) throw Exception("Forma de Pagamento: " + codFormaPagto + " não foi cadastrada.");
  TVornECFComprovanteNaoFiscal* cnf = nullptr;
  if (!codComprovanteNaoFiscal.empty()) {
    cnf = AchaCNFIndice(codComprovanteNaoFiscal);
    if (!cnf) throw Exception("Comprovante NÃO Fiscal: " + codComprovanteNaoFiscal + " não cadastrado.");
  } else {
    cnf = AchaCNFFormaPagamento(fpg->Indice);
    if (!cnf)
      throw Exception("Não existe nenhum Comprovante NÃO Fiscal  associado a Forma de Pagamento: " + fpg->Indice);
  }
  if (!cnf->PermiteVinculado)
    throw Exception("O Comprovante não Fiscal: " + cnf->Descricao + " não permite Cupom NÃO Fiscal Vinculado");

  const std::string comando = "\xDE" + coo + CodigoNumerico(cnf->Indice, 2, "Comprovante Não Fiscal") + centavos;
  // The opening takes a COO; the linked receipt turns the open document
  // into one (the printer counts it for its type).
  EnviaLancamento(Bytes({0x01, 0x92}), 10, true, "AbreCupomVinculado", [this] { return ApuraCOO(); });
  LimpaCacheRegistros();
  EnviaLancamento(comando, 10, true, "AbreCupomVinculado", [this] {
    return ApuraLetra([](char antes, char depois) {
      if (depois == antes) return TApuracao::NaoFeito;
      return antes == 'A' && depois == 'Z' ? TApuracao::Feito : TApuracao::Desconhecido;
    });
  });
  LimpaCacheRegistros();
}

void TVornECFSchalter::FechaRelatorio() {
  fpAguardaImpressao = true;
  std::string status;
  try {
    status = LeStatus();
  } catch (...) {
    fpAguardaImpressao = false;
    LimpaCacheRegistros();
    throw;
  }
  const char letra = CharEm(status, 6);
  if (letra == 'Z' || letra == 'z' || letra == '|') {
    // A paid receipt is booked by this close; a report or linked receipt
    // closed leaves the printer free as well.
    EnviaLancamento(std::string("\x06") + "  " + Op(), 10, true, "FechaRelatorio", [this] {
      return ApuraLetra([](char antes, char depois) {
        if (depois == antes) return TApuracao::NaoFeito;
        return schalter::EstadoDaLetra(depois) == estLivre ? TApuracao::Feito : TApuracao::Desconhecido;
      });
    });
    PulaLinhas(0);
  }
  LimpaCacheRegistros();
}

void TVornECFSchalter::PulaLinhas(int numLinhas) {
  if (numLinhas == 0) numLinhas = fpLinhasEntreCupons;
  EnviaComandoTamanho("\xEC" + std::string("1") + CampoInteiro(numLinhas, 2, "Número de Linhas"), 1);
}

void TVornECFSchalter::CancelaVinculadosPendentes() {
  if (VersaoFirmware() > 3) {
    for (int i = 0; i <= 29; ++i) {
      const std::string r = EnviaComandoTamanho("\xE7" + InteiroComZeros(i, 2), schalter::TamVinculado);
      if (CharEm(r, 4) != 'S') continue;
      double valor = schalter::ValorTexto(Trecho(r, 8, 27));
      if (valor == 0) valor = schalter::ValorTexto(Trecho(r, 29, 48));
      CupomVinculadoVias(Trecho(r, 50, 55), Trecho(r, 5, 6), "", valor, {"** CANCELANDO VINCULO PENDENTE **"}, 1);
      CancelaCupom();
    }
  }
  LimpaCacheRegistros();
}

// ---------------------------------------------------------------------------
// Other operations

void TVornECFSchalter::AbreGaveta() {
  EnviaImpressao(std::string("\xFA") + "  ");
  Sleep(100);
}

void TVornECFSchalter::MudaHorarioVerao() { MudaHorarioVerao(false); }

void TVornECFSchalter::MudaHorarioVerao(bool /*eHorarioVerao*/) {
  // Seconds, minutes and hours taken from the time value itself, so no time
  // format setting can move a digit.
  const TDateTime agora = Now();
  EnviaComandoTamanho("\x16" + FormatDateTime("ssnnhh", agora) + " " + FormatDateTime("ddmmyy", agora), 1);
}

void TVornECFSchalter::RestauraEstadoLivre(bool permiteReducaoZ) {
  try {
    CancelaVinculadosPendentes();
  } catch (const std::exception&) {
    // The recovery goes on: what it cannot cancel it reports itself.
  }
  TVornECFClass::RestauraEstadoLivre(permiteReducaoZ);
}

}  // namespace vorn
