// Documents of the Quattro driver: the fiscal and non-fiscal receipts, the
// readings and management reports, linked receipts, paper movement, the
// drawer, the clock settings, the fiscal-memory readings and bank cheques.
//
// Every field is fixed-width text; a value that does not fit its field is
// refused before anything is sent. Texts are cleaned so that no byte can end
// the frame ("}") or a field early.
#include <algorithm>
#include <exception>

#include "core/VornMensagens.h"
#include "core/VornUtil.h"
#include "drivers/comum/Campos.h"
#include "drivers/comum/LancamentoSemConfirmacao.h"
#include "drivers/quattro/VornECFQuattro.h"
#include "drivers/sweda/SwedaProtocolo.h"
#include "platform/Interface.h"
#include "platform/Relogio.h"
#include "platform/Sistema.h"

namespace vorn {

using namespace quattro;
using sweda::TextoLinhasQuadro;
using sweda::TextoQuadro;

namespace {

std::string Campo(const std::string& s, int largura) { return CompletaDireita(TextoQuadro(s), largura); }

std::string DDMMYY(TDateTime data, const std::string& campo) {
  return FormatDateTime("ddmmyy", CampoData(data, campo, 2000, 2099));
}

// A code the printer takes as it is passed (rate, non-fiscal type): printable
// and free of the frame's end mark.
const std::string& CodigoQuadro(const std::string& valor, int largura, const std::string& campo) {
  const std::string& c = CampoCodigo(valor, largura, largura, TipoCodigo::Imprimivel, campo);
  if (c.find('}') != std::string::npos)
    RecusaCampo(campo, c, "o ECF aceita " + IntToStr(largura) + " caracteres sem \"}\"");
  return c;
}

}  // namespace

// ---------------------------------------------------------------------------
// Fiscal receipt

void TVornECFQuattro::AbreCupom() {
  fpUltimoAvisoPoucoPapel = 0;
  TVornECFConsumidor* consumidor = Consumidor();
  const bool comDocumento = consumidor && !Trim(consumidor->Documento).empty();
  const std::string cmd = "17" + (comDocumento ? Campo(consumidor->Documento, 20) : std::string());
  fsItensConhecidos = -1;
  // Every opening moves the COO on by one: it settles an opening whose
  // answer was lost.
  const int64_t cooAntes = LeFiguraComTentativas([this] { return LeContadorNumero("09"); });
  Lancamento(
      "AbreCupom", [&] { EnviaImpressao(cmd, 10); },
      [this, cooAntes] {
        return ComparaContador("COO", cooAntes, LeFiguraComTentativas([this] { return LeContadorNumero("09"); }), 1,
                               DigitosContador);
      });
  fsItensConhecidos = 0;
  fsEmPagamento = false;
  if (comDocumento && consumidor->Nome.empty() && consumidor->Endereco.empty()) consumidor->Enviado = true;
}

void TVornECFQuattro::VendeItem(const std::string& codigo, const std::string& descricao,
                                const std::string& aliquotaICMS, double qtd, double valorUnitario,
                                double valorDescontoAcrescimo, const std::string& unidade,
                                const std::string& tipoDescontoAcrescimo, const std::string& descontoAcrescimo) {
  if (qtd > 9999) throw EVornECFCMDInvalido("Quantidade deve ser inferior a 9999.");
  if (AcrescimoNoItem(valorDescontoAcrescimo, descontoAcrescimo))
    throw EVornECFCMDInvalido("ECF " + fpModeloStr + " não permite Acréscimo por Item");

  std::string desc = TextoQuadro(descricao);
  if (!unidade.empty()) desc += " " + Campo(unidade, 2);

  // The description beyond 23 characters prints on whole lines of 40, at
  // most four of them.
  std::string extra;
  if (fpDescricaoGrande) {
    extra = Trim(CopyDe(desc, 24));
    if (!extra.empty()) {
      const int linhas = std::min(4, static_cast<int>(extra.size()) / 40 + 1);
      extra = CompletaDireita(extra, linhas * 40);
    }
  }
  desc = CompletaDireita(desc, 23);

  const std::string quantidade = CampoQuantidade(qtd, 3, 7, "Quantidade");
  const std::string preco = CampoNumerico(valorUnitario, 1000, 9, "ValorUnitario");
  const std::string aliquota = CodigoQuadro(aliquotaICMS, 3, "AliquotaICMS");

  // The discount command is checked now, so that an item is never sold
  // without the discount the caller asked for.
  std::string comandoDesconto;
  int64_t descontoCent = 0;
  if (valorDescontoAcrescimo > 0) {
    double valor = valorDescontoAcrescimo;
    if (tipoDescontoAcrescimo == "%") {
      // The item total as the printer computes it from the quantity and
      // price it receives: rounded or truncated.
      const double total =
          static_cast<double>(TotalItemCentavos(StrToInt(quantidade), 3, StrToInt(preco), 3, Arredonda())) / 100.0;
      valor = RoundTo2(total * valorDescontoAcrescimo / 100.0);
    }
    const std::string campoValor = CampoCentavos(valor, 12, "ValorDescontoAcrescimo");
    descontoCent = StrToInt(campoValor);
    comandoDesconto = "02" + Brancos(10) + campoValor;
  }

  const bool arredonda = Arredonda();
  const std::string cmdItem = "01" + CompletaDireita(TextoQuadro(codigo), 13) + quantidade + preco + Brancos(12) +
                              "~" + desc + aliquota + extra;
  // The item count moves on by one with every item: known from the last
  // step the printer answered, else read now.
  const int64_t itensAntes =
      fsItensConhecidos >= 0 ? fsItensConhecidos : LeFiguraComTentativas([this] { return LeStatusLancamento().Itens; });
  fsItensConhecidos = -1;
  Lancamento(
      "VendeItem", [&] { EnviaComando(cmdItem); },
      [this, itensAntes] {
        return ComparaContador("NumUltimoItem", itensAntes, LeFiguraComTentativas([this] { return LeStatusLancamento().Itens; }), 1);
      });
  fsItensConhecidos = static_cast<int>(itensAntes + 1);
  fsEmPagamento = false;
  // The item as the printer took it: the fields sent, and the total it
  // computes from them by its rounding setting.
  RegistraItemEnviado(StrToInt(quantidade), 3, StrToInt(preco), 3, arredonda);
  if (!comandoDesconto.empty()) {
    // The item stands: its discount goes too, as the caller asked, settled
    // by the subtotal it takes down.
    const int64_t subtotalAntes = LeFiguraComTentativas([this] { return LeStatusLancamento().SubtotalCent; });
    Lancamento(
        "Desconto do Item", [&] { EnviaComando(comandoDesconto); },
        [this, subtotalAntes, descontoCent] {
          return ComparaContador("Subtotal", subtotalAntes,
                                 LeFiguraComTentativas([this] { return LeStatusLancamento().SubtotalCent; }), -descontoCent);
        });
    RegistraDescontoAcrescimoEnviado(-descontoCent);
  }
}

void TVornECFQuattro::SubtotalizaCupom(double descontoAcrescimo, const std::string& mensagemRodape) {
  (void)mensagemRodape;
  std::string cmd;
  int64_t centavos = 0;
  if (descontoAcrescimo > 0) {
    const std::string campo = CampoCentavos(descontoAcrescimo, 11, "DescontoAcrescimo");
    cmd = "11  0000" + campo;
    centavos = StrToInt(campo);
  } else if (descontoAcrescimo < 0) {
    const std::string campo = CampoCentavos(-descontoAcrescimo, 12, "DescontoAcrescimo");
    cmd = "03" + Brancos(10) + campo;
    centavos = -StrToInt(campo);
  }
  if (!cmd.empty()) {
    const int64_t subtotalAntes = LeFiguraComTentativas([this] { return LeStatusLancamento().SubtotalCent; });
    Lancamento(
        "SubtotalizaCupom", [&] { EnviaComandoTimeOut(cmd, 3); },
        [this, subtotalAntes, centavos] {
          return ComparaContador("Subtotal", subtotalAntes,
                                 LeFiguraComTentativas([this] { return LeStatusLancamento().SubtotalCent; }), centavos);
        });
  }
  fsEmPagamento = true;
}

void TVornECFQuattro::EfetuaPagamento(const std::string& codFormaPagto, double valor, const std::string& observacao,
                                      bool imprimeVinculado) {
  EfetuaPagamentoNaoFiscal(codFormaPagto, valor, observacao, imprimeVinculado);
  fsEmPagamento = true;
}

void TVornECFQuattro::EfetuaPagamentoNaoFiscal(const std::string& codFormaPagto, double valor,
                                               const std::string& observacao, bool imprimeVinculado) {
  (void)imprimeVinculado;
  // The "{" ends the value field: the printer expects it even with no
  // observation after it.
  const std::string campoValor = CampoCentavos(valor, 12, "Valor");
  const std::string cmd =
      "10" + CodigoNumerico(codFormaPagto, 2, "CodFormaPagto") + campoValor + "{" + Copy(TextoQuadro(observacao), 1, 80);
  const int64_t centavos = StrToInt(campoValor);
  // What is left to pay goes down by the payment (to zero when it gives
  // change).
  const int64_t faltaAntes = LeFiguraComTentativas([this] { return LeStatusLancamento().FaltaCent; });
  Lancamento(
      "EfetuaPagamento", [&] { EnviaComandoTempoMsg(cmd, 5, 5); },
      [this, faltaAntes, centavos] {
        const int64_t depois = LeFiguraComTentativas([this] { return LeStatusLancamento().FaltaCent; });
        return ComparaContador("Valor a pagar", faltaAntes, depois,
                               std::max<int64_t>(0, faltaAntes - centavos) - faltaAntes);
      });
}

void TVornECFQuattro::FechaCupom(const std::string& observacao, int codigoExtra) {
  (void)codigoExtra;
  const int colunas = std::max(fpColunas, 1);
  std::string linhas;
  if (!observacao.empty()) {
    const std::string quebrado = QuebraLinhas(TextoLinhasQuadro(observacao), colunas, 8);
    for (const std::string& l : LinhasDeTexto(quebrado)) linhas += "0" + CompletaDireita(l, colunas);
  }
  Fecha("FechaCupom", "12" + linhas, true);
  fsEmPagamento = false;
}

void TVornECFQuattro::CancelaCupom() {
  // The COO before the cancel: a cancel of the last receipt leaves the
  // printer free whether it was made or not, and only the cancellation it
  // prints (every cancel prints one, moving the COO on) tells then.
  const int64_t cooAntes = StrToIntDef(Trim(NumCupom()), -1);
  std::string resposta;
  std::exception_ptr falha;
  bool recusado = false;
  std::string mensagem;
  try {
    resposta = EnviaImpressao("05", 25);
  } catch (const EVornECFSemResposta& e) {
    falha = std::current_exception();
    recusado = fsUltimoRecusado;
    mensagem = MensagemDe(e);
  }
  // Whether the printer shows a cancel made by this call: what follows it
  // then cannot undo it.
  bool cancelado = !falha && Copy(resposta, 1, 2) == ".+";
  if (!cancelado) {
    // What the printer holds decides, read from it (not the payment this
    // driver remembers): after an answer that was lost the printer may have
    // cancelled already, and a receipt it no longer holds is not paid,
    // closed and cancelled again.
    TVornECFEstado e = estDesconhecido;
    std::string coo;
    try {
      const TVornECFSituacao agora = SituacaoDocumento();
      e = agora.Estado;
      coo = agora.COO;
    } catch (const std::exception&) {
      if (!falha) throw;
      throw EVornECFResultadoDesconhecido(mensagem + "\r\n\r\n" + MsgEstadoDocumentoDesconhecido);
    }
    const auto livre = [](TVornECFEstado x) {
      return x == estLivre || x == estRequerX || x == estRequerZ || x == estBloqueada;
    };
    const int64_t cooAgora = StrToIntDef(coo, -1);
    // Free now, the cancel was made only when it printed its cancellation
    // (the COO moved on); with the same COO it never reached the printer,
    // and the last receipt still stands.
    const bool feito = livre(e) && cooAntes >= 0 && cooAgora > cooAntes;
    const bool naoFeito = livre(e) && cooAntes >= 0 && cooAgora == cooAntes;
    if (falha && !recusado && feito) {
      falha = nullptr;
      cancelado = true;
    } else if (falha && !recusado && livre(e) && !naoFeito) {
      throw EVornECFResultadoDesconhecido(mensagem + "\r\n\r\n" + MsgEstadoDocumentoDesconhecido);
    } else if (falha && !recusado && (e == estVenda || naoFeito)) {
      // The sale is still open, or the last receipt still stands: the
      // cancel never reached the printer, and is sent again.
      try {
        EnviaImpressao("05", 25);
        falha = nullptr;
        cancelado = true;
      } catch (const EVornECFSemResposta& ex) {
        if (!fsUltimoRecusado)
          throw EVornECFResultadoDesconhecido(MensagemDe(ex) + "\r\n\r\n" + MsgEstadoDocumentoDesconhecido);
        throw;
      }
    } else if (e == estPagamento) {
      // A receipt in payment cannot be cancelled as it stands: it is paid in
      // full, closed, and the closed receipt cancelled. Whether anything is
      // still due is read from the printer: a payment whose answer was lost
      // may have paid it all already, and the printer then refuses any
      // further payment (it waits for the close).
      // Each of the three steps books something: one whose answer is lost
      // is settled by the printer's books, never sent again on a guess.
      const double subtotal = Subtotal();
      if (RoundTo2(subtotal - TotalPago()) > 0) {
        const std::string campo = CampoCentavos(subtotal, 12, "Subtotal");
        const int64_t centavos = StrToInt(campo);
        // What is left to pay goes to zero.
        const int64_t faltaAntes = LeFiguraComTentativas([this] { return LeStatusLancamento().FaltaCent; });
        Lancamento(
            "CancelaCupom (pagamento)", [&] { EnviaComando("1001" + campo); },
            [this, faltaAntes, centavos] {
              const int64_t depois = LeFiguraComTentativas([this] { return LeStatusLancamento().FaltaCent; });
              return ComparaContador("Valor a pagar", faltaAntes, depois,
                                     std::max<int64_t>(0, faltaAntes - centavos) - faltaAntes);
            });
      }
      Fecha("CancelaCupom (fechamento)", "12", true);
      // The cancel of the closed receipt prints under a COO of its own.
      const int64_t cooFechado = LeFiguraComTentativas([this] { return LeContadorNumero("09"); });
      Lancamento(
          "CancelaCupom", [this] { EnviaImpressao("05", 25); },
          [this, cooFechado] {
            return ComparaContador("COO", cooFechado, LeFiguraComTentativas([this] { return LeContadorNumero("09"); }),
                                   1, DigitosContador);
          });
      cancelado = true;
    } else if (falha) {
      std::rethrow_exception(falha);
    }
  }
  fsEmPagamento = false;
  if (cancelado)
    FechaRelatorioAposCancelamento(*this, fpModeloStr + ": cupom cancelado");
  else
    FechaRelatorio();
}

void TVornECFQuattro::CancelaItemVendido(int numItem) {
  const std::string cmd = "04" + CampoInteiro(numItem, 3, "NumItem");
  // A cancelled item leaves the subtotal; an item of no value is never sold.
  const int64_t subtotalAntes = LeFiguraComTentativas([this] { return LeStatusLancamento().SubtotalCent; });
  Lancamento(
      "CancelaItemVendido", [&] { EnviaComando(cmd); },
      [this, subtotalAntes] {
        const int64_t depois = LeFiguraComTentativas([this] { return LeStatusLancamento().SubtotalCent; });
        TLeituraApuracao r;
        r.Leitura = "Subtotal " + IntToStr(subtotalAntes) + " -> " + IntToStr(depois);
        r.Resultado = depois == subtotalAntes ? TApuracao::NaoFeito
                      : depois < subtotalAntes ? TApuracao::Feito
                                               : TApuracao::Desconhecido;
        return r;
      });
}

void TVornECFQuattro::Fecha(const std::string& operacao, const std::string& cmd, bool imprime) {
  // A close leaves the printer with no receipt open; one still open after a
  // lost answer was not closed.
  Lancamento(
      operacao, [&] { imprime ? (void)EnviaImpressao(cmd, 10) : (void)EnviaComandoTimeOut(cmd, 10); },
      [this] {
        TLeituraApuracao r;
        const bool aberto = CupomAbertoNaImpressora();
        r.Leitura = aberto ? "documento aberto" : "documento fechado";
        r.Resultado = aberto ? TApuracao::NaoFeito : TApuracao::Feito;
        return r;
      });
}

// ---------------------------------------------------------------------------
// Non-fiscal receipt

void TVornECFQuattro::AbreNaoFiscal(const std::string& cpfCnpj) {
  (void)cpfCnpj;
  AbreDocumentoComCOO("AbreNaoFiscal", [this] { EnviaComandoTimeOut("19", 5); });
  // A new receipt is not in payment, whatever the last one left.
  fsEmPagamento = false;
}

void TVornECFQuattro::RegistraItemNaoFiscal(const std::string& codCNF, double valor, const std::string& obs) {
  (void)obs;
  const std::string campoValor = CampoCentavos(valor, 12, "Valor");
  const std::string cmd = "07" + CodigoQuadro(codCNF, 2, "CodCNF") + campoValor;
  const int64_t centavos = StrToInt(campoValor);
  const int64_t subtotalAntes = LeFiguraComTentativas([this] { return LeStatusLancamento().SubtotalCent; });
  Lancamento(
      "RegistraItemNaoFiscal", [&] { EnviaComandoTimeOut(cmd, 3); },
      [this, subtotalAntes, centavos] {
        return ComparaContador("Subtotal", subtotalAntes,
                               LeFiguraComTentativas([this] { return LeStatusLancamento().SubtotalCent; }), centavos);
      });
}

void TVornECFQuattro::FechaNaoFiscal(const std::string& observacao, int codigoExtra) {
  (void)observacao;
  (void)codigoExtra;
  Fecha("FechaNaoFiscal", "12", false);
  // Closed: the subtotal's payment flag must not make the free printer read
  // as a receipt in payment.
  fsEmPagamento = false;
}

// ---------------------------------------------------------------------------
// Readings and reports

void TVornECFQuattro::AbreGaveta() { EnviaComandoTimeOut("21", 7); }

void TVornECFQuattro::LeituraX() { EnviaImpressao("13N", 45); }

void TVornECFQuattro::LeituraXSerial(TLinhas& linhas) { CapturaTextoSerial("13|", linhas); }

void TVornECFQuattro::ReducaoZ(TDateTime dataHora) {
  // The clock field is checked before the reduction: a date that is no date
  // is refused while nothing has been sent.
  const std::string relogio =
      dataHora != 0 ? FormatDateTime("hhnnssddmmyy", CampoData(dataHora, "DataHora", 2000, 2099)) : std::string();
  // Every reduction moves the Z counter on by one.
  const int64_t crzAntes = LeFiguraComTentativas([this] { return LeContadorNumero("01"); });
  Lancamento(
      "ReducaoZ", [&] { EnviaImpressao("14N", 50); },
      [this, crzAntes] {
        return ComparaContador("CRZ", crzAntes, LeFiguraComTentativas([this] { return LeContadorNumero("01"); }), 1,
                               DigitosContador);
      });
  if (relogio.empty()) return;
  // The reduction is done; a clock the printer refuses is set another time.
  const std::string falha = ArremateDoPasso([&] { EnviaComando("35" + relogio); });
  if (!falha.empty()) GravaLog(fpModeloStr + ": ReducaoZ feita; o acerto do relógio falhou: " + falha);
}

void TVornECFQuattro::AbreRelatorioGerencial(int indice) {
  (void)indice;
  AbreDocumentoComCOO("AbreRelatorioGerencial", [this] { EnviaImpressao("13S", 50); });
}

void TVornECFQuattro::LinhaRelatorioGerencial(const std::string& linha, int codigoExtra) {
  (void)codigoExtra;
  ImprimeLinhasTexto(TextoLinhasQuadro(linha), "080");
}

void TVornECFQuattro::LinhaCupomVinculado(const std::string& linha) {
  ImprimeLinhasTexto(TextoLinhasQuadro(linha), "080");
}

void TVornECFQuattro::AbreCupomVinculado(const std::string& COO, const std::string& codFormaPagto,
                                         const std::string& codComprovanteNaoFiscal, double valor) {
  (void)codComprovanteNaoFiscal;
  (void)valor;
  int64_t coo = 0;
  const std::string t = Trim(COO);
  if (t.find('$') != std::string::npos || !TryStrToInt(t, coo)) RecusaCampo("COO", COO, "o ECF aceita um número");
  const std::string cmd = "1900" + CampoInteiro(coo, 4, "COO") + CodigoNumerico(codFormaPagto, 2, "CodFormaPagto");
  AbreDocumentoComCOO("AbreCupomVinculado", [this, &cmd] { EnviaImpressao(cmd, 10); });
}

void TVornECFQuattro::FechaRelatorio() {
  // Whether the counter's flag shows a document open. A reading changes
  // nothing: one the line lost or spoiled is taken again.
  const auto aberto = [this](const std::string& numero) {
    return LeFiguraComTentativas([this, numero] {
             return static_cast<int64_t>(CharEm(LeituraExigida("56" + numero, ".+" + numero), 5) == 'S');
           }) != 0;
  };
  if (aberto("05")) {
    // The report's close leaves none open.
    Lancamento(
        "FechaRelatorio", [this] { EnviaImpressao("08", 10); },
        [this] {
          TLeituraApuracao r;
          const bool aindaAberto = CharEm(LeituraExigida("5605", ".+05"), 5) == 'S';
          r.Leitura = aindaAberto ? "relatório aberto" : "relatório fechado";
          r.Resultado = aindaAberto ? TApuracao::NaoFeito : TApuracao::Feito;
          return r;
        });
  }
  if (aberto("06")) Fecha("FechaRelatorio", "12", true);
}

void TVornECFQuattro::PulaLinhas(int numLinhas) {
  if (numLinhas == 0) numLinhas = fpLinhasEntreCupons;
  numLinhas = std::clamp(numLinhas, 0, 9);
  EnviaComando("089" + IntToStr(numLinhas));
}

void TVornECFQuattro::MudaHorarioVerao() { MudaHorarioVerao(!HorarioVerao()); }

void TVornECFQuattro::MudaHorarioVerao(bool eHorarioVerao) {
  EnviaComandoTimeOut(std::string("36") + (eHorarioVerao ? "S" : "N"), 3);
}

void TVornECFQuattro::MudaArredondamento(bool arredondar) {
  EnviaComandoTimeOut(std::string("5701") + (arredondar ? "S" : "N"), 3);
  // Read again on the next use.
  fsLetraArredonda = ' ';
}

// ---------------------------------------------------------------------------
// Fiscal-memory readings

void TVornECFQuattro::LeituraMF(const std::string& cmd, int quantidade, bool serial, TLinhas* linhas) {
  if (serial) {
    CapturaTextoSerial(cmd + "|", *linhas);
    return;
  }
  EnviaImpressao(cmd, std::max(0, quantidade) + 20);
}

void TVornECFQuattro::LeituraMemoriaFiscal(int reducaoInicial, int reducaoFinal, bool simplificada) {
  (void)simplificada;
  LeituraMF("15" + CampoInteiro(reducaoInicial, 4, "ReducaoInicial") + CampoInteiro(reducaoFinal, 4, "ReducaoFinal"),
            reducaoFinal - reducaoInicial, false, nullptr);
}

void TVornECFQuattro::LeituraMemoriaFiscal(TDateTime dataInicial, TDateTime dataFinal, bool simplificada) {
  (void)simplificada;
  const std::string cmd = "16" + DDMMYY(dataInicial, "DataInicial") + DDMMYY(dataFinal, "DataFinal");
  LeituraMF(cmd, static_cast<int>(TruncaSeguro(dataFinal - dataInicial)), false, nullptr);
}

void TVornECFQuattro::LeituraMemoriaFiscalSerial(int reducaoInicial, int reducaoFinal, TLinhas& linhas,
                                                 bool simplificada) {
  (void)simplificada;
  LeituraMF("15" + CampoInteiro(reducaoInicial, 4, "ReducaoInicial") + CampoInteiro(reducaoFinal, 4, "ReducaoFinal"),
            0, true, &linhas);
}

void TVornECFQuattro::LeituraMemoriaFiscalSerial(TDateTime dataInicial, TDateTime dataFinal, TLinhas& linhas,
                                                 bool simplificada) {
  (void)simplificada;
  LeituraMF("16" + DDMMYY(dataInicial, "DataInicial") + DDMMYY(dataFinal, "DataFinal"), 0, true, &linhas);
}

// ---------------------------------------------------------------------------
// Cheques

void TVornECFQuattro::CarregaModelosCheque() {
  if (!fsArquivoModelosCheque.empty() && !ArquivoExiste(fsArquivoModelosCheque)) {
    Interface().Informa("Arquivo " + fsArquivoModelosCheque + " não encontrado. " +
                        "Valores padrões serão utilizados.");
    fsArquivoModelosCheque.clear();
  }
  const std::string arquivo =
      fsArquivoModelosCheque.empty() ? JuntaCaminho(PastaPrograma(), "Formato_cheque.txt") : fsArquivoModelosCheque;
  fsModelosCheque.clear();
  std::string conteudo;
  if (ArquivoExiste(arquivo) && LeArquivo(arquivo, conteudo)) {
    for (std::string& l : LinhasDeTexto(StringReplaceAll(conteudo, "\r\n", "\n"))) {
      if (!l.empty() && l.back() == '\r') l.pop_back();
      fsModelosCheque.push_back(l);
    }
  } else {
    fsModelosCheque = ModelosChequePadrao();
  }
}

std::string TVornECFQuattro::AchaModeloCheque(const std::string& banco) {
  const std::string codigo = ZerosEsquerda(Trim(banco), 3);
  if (fsModelosCheque.empty()) CarregaModelosCheque();
  return LayoutCheque(fsModelosCheque, codigo);
}

void TVornECFQuattro::ImprimeCheque(const std::string& banco, double valor, const std::string& favorecido,
                                    const std::string& cidade, TDateTime data, const std::string& observacao) {
  if (fsModelosCheque.empty()) CarregaModelosCheque();
  int64_t numero = 0;
  if (!TryStrToInt(Trim(banco), numero) || Trim(banco).find('$') != std::string::npos) numero = 1;
  const std::string codigo = CampoInteiro(numero, 3, "Banco");
  // Every field is checked, and the bank's layout found, before the first
  // text goes: a cheque the printer cannot lay out is not half-sent.
  const std::string layout = AchaModeloCheque(codigo);
  if (layout.empty())
    throw EVornECFCMDInvalido("Banco " + codigo + " não cadastrado nos modelos de cheque do ECF " + fpModeloStr);
  const std::string campoData = DDMMYY(data, "Data");
  const std::string campoValor = CampoCentavos(valor, 12, "Valor");
  const std::string obs = TextoQuadro(observacao);

  EnviaComando("5901" + Copy(TextoQuadro(favorecido), 1, 65));
  EnviaComando("5902" + Copy(TextoQuadro(cidade), 1, 30));
  EnviaComando("5903" + campoData);
  EnviaComando("5904" + campoValor);
  EnviaComando("5905" + Copy(obs, 1, 60));
  EnviaComando("5906" + Copy(obs, 61, 60));
  EnviaComando("5907Real");
  EnviaComando("5908Reais");
  EnviaImpressao("5909" + codigo + "S" + layout, 30);
}

void TVornECFQuattro::CancelaImpressaoCheque() {
  throw Exception("Impressora " + fpModeloStr + " não possui comando para " + "cancelar a impressão de cheques. " +
                  "\r\n" + "Por favor desligue e ligue a impressora ou insira " + "um documento.");
}

}  // namespace vorn
