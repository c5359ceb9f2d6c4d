// Daruma documents: the fiscal receipt, the non-fiscal receipt, management
// reports, linked vouchers, drawer, paper cut and cheque, each in the command
// form of the set the printer speaks.
#include <cmath>
#include <exception>
#include <functional>

#include "core/VornECF.h"
#include "core/VornECFNaoFiscalEmCurso.h"
#include "core/VornUtil.h"
#include "drivers/comum/Campos.h"
#include "drivers/comum/Controle.h"
#include "drivers/comum/LancamentoSemConfirmacao.h"
#include "drivers/daruma/VornECFDaruma.h"
#include "platform/AoSair.h"

namespace vorn {

using daruma::Conjunto;
using daruma::SEP;
using daruma::TextoComLinhas;
using daruma::TextoLivre;
using ctl::ESC;
using ctl::FS;

namespace {

std::string CmdF(char byte) { return std::string(1, FS) + 'F' + byte; }
std::string CmdC(char byte) { return std::string(1, FS) + 'C' + byte; }
std::string CmdEsc(char byte) { return std::string(1, ESC) + byte; }

std::string Esquerda(const std::string& texto, int n) { return Copy(TextoLivre(texto), 1, n); }

std::string Direita(const std::string& texto, int n) { return CompletaDireita(TextoLivre(texto), n); }

// Sign of a subtotal discount (also for zero) or surcharge, and its cents.
std::string SinalValor(double valor) {
  return std::string(1, valor > 0 ? '3' : '1') + CampoCentavos(std::fabs(valor), 12, "DescontoAcrescimo");
}

// A field of digits as sent, as a number.
int64_t NumeroDoCampo(const std::string& campo) {
  int64_t v = 0;
  for (char c : campo)
    if (c >= '0' && c <= '9') v = v * 10 + (c - '0');
  return v;
}

// The amount a percentage in hundredths (1000 = 10.00 %) makes of an item
// total, as the printer books it: to the nearest cent, halves to the even
// neighbour.
int64_t PercentualDoItem(int64_t totalCent, int64_t centesimos) {
  const int64_t p = totalCent * centesimos;
  int64_t q = p / 10000;
  const int64_t r2 = (p % 10000) * 2;
  if (r2 > 10000 || (r2 == 10000 && q % 2 != 0)) ++q;
  return q;
}

bool DocumentoEmCurso(TVornECFEstado e) {
  return e == estVenda || e == estPagamento || e == estNaoFiscal || e == estRelatorio;
}

// The tables whose codes go into a command.
enum class Tabela { Pagamento, NaoFiscal };

// A payment or non-fiscal code as its set numbers it: the FS345 set names
// both tables by a letter; the FS2000 numbers its payment methods with two
// digits but names its non-fiscal types by a letter; the journal printers
// number both with two digits.
const std::string& CodigoTabela(const std::string& codigo, Conjunto conjunto, Tabela tabela, const std::string& campo) {
  const bool letra = conjunto == Conjunto::FS345 || (conjunto == Conjunto::FS2000 && tabela == Tabela::NaoFiscal);
  const int largura = letra ? 1 : 2;
  return CampoCodigo(codigo, largura, largura, TipoCodigo::Alfanumerico, campo);
}

}  // namespace

// ---------------------------------------------------------------------------
// Fiscal receipt

void TVornECFDaruma::AbreCupom() {
  fsContadoresFS345.clear();
  // The receipt gets the next COO when the printer opens it.
  const auto leCOO = [this] { return ApuraCOO(); };
  if (ConjuntoComandos() == Conjunto::MFD) {
    TVornECFConsumidor* c = Consumidor();
    EnviaLancamento(CmdF('\xC8') + Esquerda(c->Documento, 20) + SEP + Esquerda(c->Nome, 30) + SEP +
                        Esquerda(c->Endereco, 79) + SEP,
                    0, true, "AbreCupom", leCOO);
    c->Enviado = true;
  } else {
    EnviaLancamento(CmdEsc('\xC8'), 8, true, "AbreCupom", leCOO);
  }
  fsEmPagamento = false;
  fsSaldoAPagar = 0;
  // A new receipt: nothing sold yet.
  fsSubtotalConhecido = 0;
  fsItensConhecidos = 0;
  fsEstadoConhecido = fsPassoRespondido ? estVenda : estDesconhecido;
}

void TVornECFDaruma::LegendaInmetroProximoItem() {
  if (ConjuntoComandos() == Conjunto::MFD) EnviaComando(CmdC('\xD7') + "1");
}

std::string TVornECFDaruma::ItemFS345(const std::string& codigo, const std::string& descricao,
                                      const std::string& aliquota, double qtd, double valorUnitario,
                                      double valorDescontoAcrescimo, const std::string& unidade, bool percentual,
                                      bool desconto, TVornECFItemEnviado& enviado) {
  const int firmware = FirmwareFS345();
  // The quantity in thousandths as the caller wrote it (0.1 + 0.2 is 300,
  // 1.2301 is 1230): every form is built from this one number, never from
  // the double's text, whose number of decimals says nothing about the scale.
  if (!(qtd > 0) || !std::isfinite(qtd)) RecusaCampo("Quantidade", FloatToStr(qtd), "uma quantidade acima de zero");
  const int64_t milesimos = ValorCampo(qtd, 1000, 8, "Quantidade");
  if (milesimos == 0)
    RecusaCampo("Quantidade", FloatToStr(qtd), "deve ser maior que zero com 3 casas decimais");
  char forma;
  std::string campoQtd;
  if (firmware < 345) {
    // The old form's five characters carry no separator, so the printer
    // cannot tell 1.5 from 15: it takes whole units only, and a quantity with
    // decimals is refused rather than sold as another quantity.
    forma = '\xD7';
    if (milesimos % 1000 != 0)
      RecusaCampo("Quantidade", FloatToStr(qtd), "o ECF aceita nesta versão apenas quantidades inteiras");
    campoQtd = CampoInteiro(milesimos / 1000, 5, "Quantidade");
  } else {
    // Two decimals at most (the third is zero) go in the short form, with a
    // comma the printer reads; a quantity that needs the third decimal, or
    // whose text does not fit six characters, in thousandths.
    std::string texto;
    if (milesimos % 10 == 0) {
      const int64_t centesimos = milesimos / 10;
      texto = IntToStr(centesimos / 100);
      const int64_t fracao = centesimos % 100;
      if (fracao != 0) texto += "," + (fracao % 10 == 0 ? IntToStr(fracao / 10) : InteiroComZeros(fracao, 2));
    }
    if (!texto.empty() && texto.size() <= 6) {
      forma = '\xE1';
      campoQtd = ZerosEsquerda(texto, 6);
    } else {
      forma = '\xDF';
      campoQtd = InteiroComZeros(milesimos, 8);
    }
  }
  // The quantity the printer books, for a discount given as an amount.
  qtd = static_cast<double>(milesimos) / 1000.0;

  std::string cmd = CmdEsc(forma) + aliquota;
  CampoCodigo(codigo, 0, 13, TipoCodigo::Imprimivel, "Codigo");
  cmd += CompletaDireita(codigo, 13);
  if (forma != '\xDF') cmd += "000";

  // Discount or surcharge: always sent, as a percentage in hundredths.
  std::string campoDesconto;
  if (percentual || valorDescontoAcrescimo == 0) {
    campoDesconto = CampoNumerico(valorDescontoAcrescimo, 100, 4, "ValorDescontoAcrescimo");
  } else {
    const double base = valorUnitario * qtd;
    // An amount off nothing has no percentage: refuse rather than divide by 0.
    if (!(base > 0))
      RecusaCampo("ValorDescontoAcrescimo", FloatToStr(valorDescontoAcrescimo),
                  "um valor sobre um item de preço e quantidade acima de zero");
    campoDesconto = CampoNumerico(valorDescontoAcrescimo / base, 10000, 4, "ValorDescontoAcrescimo");
  }
  cmd += (desconto ? '0' : '1') + campoDesconto;

  const std::string campoPreco = forma == '\xD7' ? CampoNumerico(valorUnitario, 100, 9, "ValorUnitario")
                                                 : CampoNumerico(valorUnitario, 1000, forma == '\xE1' ? 9 : 10,
                                                                 "ValorUnitario");
  cmd += campoPreco + campoQtd;

  // The item as the printer takes it: the old form's whole units and cents,
  // the others' thousandths (the short form's comma text is the same
  // quantity); the adjustment is always a percentage of the item total.
  enviado = TVornECFItemEnviado{};
  enviado.Qtd = forma == '\xD7' ? milesimos / 1000 : milesimos;
  enviado.CasasQtd = forma == '\xD7' ? 0 : 3;
  enviado.Preco = NumeroDoCampo(campoPreco);
  enviado.CasasPreco = forma == '\xD7' ? 2 : 3;
  enviado.DescontoAcrescimoCent = NumeroDoCampo(campoDesconto);  // hundredths of a percent, for now

  CampoCodigo(unidade, 0, 2, TipoCodigo::Imprimivel, "Unidade");
  cmd += CompletaDireita(unidade, 2);
  if (forma == '\xD7')
    cmd += Direita(descricao, 30);
  else
    cmd += TrimRight(Esquerda(descricao, 174)) + SEP;
  return cmd;
}

void TVornECFDaruma::CamposQtdPreco(double qtd, double valorUnitario, std::string& campoQtd,
                                    std::string& campoPreco, TVornECFItemEnviado& enviado) {
  const bool mfd = ConjuntoComandos() == Conjunto::MFD;
  const int casasQtd = mfd ? fpDecimaisQtd : 3;
  const int casasPreco = mfd ? fpDecimaisPreco : 3;
  campoQtd = CampoQuantidade(qtd, casasQtd, mfd ? 7 : 8, "Quantidade");
  campoPreco = CampoNumerico(valorUnitario, std::pow(10.0, casasPreco), mfd ? 8 : 10, "ValorUnitario");
  enviado.Qtd = NumeroDoCampo(campoQtd);
  enviado.CasasQtd = casasQtd;
  enviado.Preco = NumeroDoCampo(campoPreco);
  enviado.CasasPreco = casasPreco;
}

bool TVornECFDaruma::PreveItemEnviado(double qtd, double valorUnitario, TVornECFItemEnviado& previsto) {
  try {
    TVornECFItemEnviado e;
    bool arredonda = false;
    if (ConjuntoComandos() == Conjunto::FS345) {
      ItemFS345("", "", "", qtd, valorUnitario, 0, "", true, true, e);
      arredonda = Arredonda();
    } else {
      std::string campoQtd, campoPreco;
      CamposQtdPreco(qtd, valorUnitario, campoQtd, campoPreco, e);
    }
    previsto = TVornECFItemEnviado{};
    previsto.Valido = true;
    previsto.Qtd = e.Qtd;
    previsto.CasasQtd = e.CasasQtd;
    previsto.Preco = e.Preco;
    previsto.CasasPreco = e.CasasPreco;
    previsto.TotalCent = TotalItemCentavos(e.Qtd, e.CasasQtd, e.Preco, e.CasasPreco, arredonda);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TVornECFDaruma::PreveDescontoAcrescimoEnviado(const TVornECFItemEnviado& previsto, double qtd,
                                                   double valorUnitario, double valorDescontoAcrescimo,
                                                   const std::string& tipoDescontoAcrescimo,
                                                   const std::string& descontoAcrescimo, int64_t& centavos) {
  // As VendeItem books it: the FS345 set sends every adjustment as
  // hundredths of a percent of the item total (an amount turned into one),
  // the others a percentage or an amount in cents.
  if (!(valorDescontoAcrescimo > 0)) return false;
  const bool desconto =
      !(AcrescimoNoItem(valorDescontoAcrescimo, descontoAcrescimo) || TextoDeAcrescimo(descontoAcrescimo));
  const bool percentual = tipoDescontoAcrescimo == "%";
  try {
    int64_t cent = 0;
    if (ConjuntoComandos() == Conjunto::FS345) {
      TVornECFItemEnviado e;
      ItemFS345("", "", "", qtd, valorUnitario, valorDescontoAcrescimo, "", percentual, desconto, e);
      cent = PercentualDoItem(previsto.TotalCent, e.DescontoAcrescimoCent);
    } else if (percentual) {
      cent = PercentualDoItem(previsto.TotalCent, StrToInt(CampoNumerico(valorDescontoAcrescimo, 100, 4, "Desconto")));
    } else {
      cent = StrToInt(CampoCentavos(valorDescontoAcrescimo, 9, "Desconto"));
    }
    centavos = desconto ? -cent : cent;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TVornECFDaruma::VendeItem(const std::string& codigo, const std::string& descricao,
                               const std::string& aliquotaICMS, double qtd, double valorUnitario,
                               double valorDescontoAcrescimo, const std::string& unidade,
                               const std::string& tipoDescontoAcrescimo, const std::string& descontoAcrescimo) {
  if (qtd > 99999) throw EVornECFCMDInvalido("Quantidade deve ser inferior a 99999.");
  // The FS345 set names the sign even for an item without a discount.
  const bool desconto =
      !(AcrescimoNoItem(valorDescontoAcrescimo, descontoAcrescimo) || TextoDeAcrescimo(descontoAcrescimo));
  const bool percentual = tipoDescontoAcrescimo == "%";
  CampoCodigo(aliquotaICMS, 2, 2, TipoCodigo::Imprimivel, "AliquotaICMS");

  std::string cmd;
  // The item as sent, for the record: quantity, price, the printer's total
  // rule, and the adjustment as a percentage (hundredths) or an amount.
  TVornECFItemEnviado enviado;
  bool arredonda = false;
  bool ajustePercentual = percentual;
  int64_t ajuste = 0;
  switch (ConjuntoComandos()) {
    case Conjunto::MFD: {
      std::string campoDesconto = "000000000000";
      if (valorDescontoAcrescimo > 0) {
        if (percentual)
          campoDesconto = std::string(1, desconto ? '0' : '2') +
                          CampoNumerico(valorDescontoAcrescimo, 100, 4, "ValorDescontoAcrescimo") + "0000000";
        else
          campoDesconto = std::string(1, desconto ? '1' : '3') +
                          CampoCentavos(valorDescontoAcrescimo, 11, "ValorDescontoAcrescimo");
      }
      CampoCodigo(codigo, 0, 14, TipoCodigo::Imprimivel, "Codigo");
      CampoCodigo(unidade, 0, 3, TipoCodigo::Imprimivel, "Unidade");
      std::string campoQtd, campoPreco;
      CamposQtdPreco(qtd, valorUnitario, campoQtd, campoPreco, enviado);
      cmd = CmdF('\xC9') + aliquotaICMS + campoQtd + campoPreco + campoDesconto + (fpDescricaoGrande ? "00" : "18") +
            CompletaDireita(codigo, 14) + CompletaDireita(unidade, 3) + TrimRight(Esquerda(descricao, 233)) + SEP;
      ajuste = NumeroDoCampo(percentual ? campoDesconto.substr(1, 4) : campoDesconto.substr(1));
      break;
    }
    case Conjunto::FS345:
      cmd = ItemFS345(codigo, descricao, aliquotaICMS, qtd, valorUnitario, valorDescontoAcrescimo, unidade,
                      percentual, desconto, enviado);
      ajustePercentual = true;
      ajuste = enviado.DescontoAcrescimoCent;
      break;
    case Conjunto::FS2000: {
      std::string campoDesconto = "0000000000";
      if (valorDescontoAcrescimo > 0) {
        if (percentual)
          campoDesconto = std::string(1, desconto ? '0' : '2') + "00000" +
                          CampoNumerico(valorDescontoAcrescimo, 100, 4, "ValorDescontoAcrescimo");
        else
          campoDesconto = std::string(1, desconto ? '1' : '3') +
                          CampoCentavos(valorDescontoAcrescimo, 9, "ValorDescontoAcrescimo");
      }
      CampoCodigo(codigo, 0, 18, TipoCodigo::Imprimivel, "Codigo");
      CampoCodigo(unidade, 0, 2, TipoCodigo::Imprimivel, "Unidade");
      std::string campoQtd, campoPreco;
      CamposQtdPreco(qtd, valorUnitario, campoQtd, campoPreco, enviado);
      cmd = CmdEsc('\xCA') + aliquotaICMS + CompletaDireita(codigo, 18) + campoDesconto + campoPreco + campoQtd +
            CompletaDireita(unidade, 2) + TrimRight(Esquerda(descricao, 200)) + SEP;
      ajuste = NumeroDoCampo(percentual ? campoDesconto.substr(6) : campoDesconto.substr(1));
      break;
    }
  }
  // The FS345's rounding setting (read once per activation), asked once the
  // fields are known good and before the item goes.
  if (ConjuntoComandos() == Conjunto::FS345) arredonda = Arredonda();
  fsContadoresFS345.clear();
  // The journal and FS2000 sets truncate the item total (Arredonda answers
  // false there); the FS345 set does as its setting says.
  const int64_t totalCent = TotalItemCentavos(enviado.Qtd, enviado.CasasQtd, enviado.Preco, enviado.CasasPreco, arredonda);
  const int64_t ajusteCent = ajuste == 0 ? 0 : ajustePercentual ? PercentualDoItem(totalCent, ajuste) : ajuste;
  const int64_t liquidoCent = desconto ? totalCent - ajusteCent : totalCent + ajusteCent;
  // The item moves the item count where the printer keeps one, else the
  // subtotal by the item's net value.
  const bool contaItens = ConjuntoComandos() != Conjunto::FS345;
  const int64_t itens = fsItensConhecidos, subtotal = fsSubtotalConhecido;
  EnviaLancamento(cmd, 0, false, "VendeItem", [&]() -> TApura {
    if (contaItens) return ApuraFiguraConhecida("NumUltimoItem", [this] { return LeItensCupom(); }, 1, itens);
    return ApuraFiguraConhecida("Subtotal", [this] { return LeSubtotalCent(); }, liquidoCent, subtotal);
  });
  fsItensConhecidos = itens >= 0 ? itens + 1 : -1;
  fsSubtotalConhecido = subtotal >= 0 ? subtotal + liquidoCent : -1;
  RegistraItemEnviado(enviado.Qtd, enviado.CasasQtd, enviado.Preco, enviado.CasasPreco, arredonda);
  if (ajuste != 0) RegistraDescontoAcrescimoEnviado(desconto ? -ajusteCent : ajusteCent);
  fsSaldoAPagar = 0;
  fsEmPagamento = false;
}

void TVornECFDaruma::SubtotalizaCupom(double descontoAcrescimo, const std::string& mensagemRodape) {
  (void)mensagemRodape;
  const std::string valor = SinalValor(descontoAcrescimo);
  const Conjunto conjunto = ConjuntoComandos();
  const std::string cmd = conjunto == Conjunto::MFD     ? CmdF('\xCE')
                          : conjunto == Conjunto::FS345 ? CmdEsc('\xF1')
                                                        : CmdEsc('\xCE');
  fsContadoresFS345.clear();
  const int64_t cent = NumeroDoCampo(valor.substr(1));
  const int64_t passo = descontoAcrescimo > 0 ? cent : -cent;
  const int64_t subtotal = fsSubtotalConhecido;
  const std::string r = EnviaLancamento(cmd + valor, 5, false, "SubtotalizaCupom", [&]() -> TApura {
    // An adjustment moves the subtotal; without one the step only moves the
    // receipt to its payments, which the FS345 set's state does not show.
    if (passo != 0) return ApuraFiguraConhecida("Subtotal", [this] { return LeSubtotalCent(); }, passo, subtotal);
    if (conjunto == Conjunto::FS345) return SemLeitura();
    return ApuraEstado(
        [](TVornECFEstado antes, TVornECFEstado depois) {
          if (depois == antes) return TApuracao::NaoFeito;
          return antes == estVenda && depois == estPagamento ? TApuracao::Feito : TApuracao::Desconhecido;
        },
        fsEstadoConhecido);
  });
  fsSubtotalConhecido = subtotal >= 0 ? subtotal + passo : -1;
  fsEstadoConhecido = fsPassoRespondido ? estPagamento : estDesconhecido;
  fsEmPagamento = true;
  // Settled without its reply: nothing is paid yet, and the amount due is
  // read from the printer when asked.
  fsSaldoAPagar = r.empty() ? 0 : daruma::Centavos(Trecho(r, 2, 13));
}

void TVornECFDaruma::CancelaDescontoAcrescimoSubTotal(char tipoAcrescimoDesconto) {
  if (ConjuntoComandos() != Conjunto::MFD) ErroNaoImplementado("CancelaDescontoAcrescimoSubTotal");
  char tipo = tipoAcrescimoDesconto;
  if (tipo == 'D')
    tipo = '0';
  else if (tipo == 'A')
    tipo = '1';
  // A discount cancelled raises the subtotal, a surcharge lowers it.
  const int sentido = tipo == '0' ? 1 : tipo == '1' ? -1 : 0;
  EnviaLancamento(CmdF('\xD0') + tipo, 0, false, "CancelaDescontoAcrescimoSubTotal", [&] {
    return ApuraMudanca("Subtotal", [this] { return LeSubtotalCent(); }, sentido);
  });
  fsSubtotalConhecido = -1;
}

void TVornECFDaruma::EfetuaPagamento(const std::string& codFormaPagto, double valor, const std::string& observacao,
                                     bool imprimeVinculado) {
  (void)imprimeVinculado;
  const Conjunto conjunto = ConjuntoComandos();
  const std::string& codigo = CodigoTabela(codFormaPagto, conjunto, Tabela::Pagamento, "CodFormaPagto");
  const std::string centavos = CampoCentavos(valor, 12, "Valor");
  fsContadoresFS345.clear();
  // The journal set keeps the amount paid; the others show no reading of it.
  const auto lePago = [&]() -> TApura {
    if (conjunto != Conjunto::MFD) return SemLeitura();
    return ApuraFigura("TotalPago", [this] { return RegistroNumerico("48", "TotalPago"); }, NumeroDoCampo(centavos));
  };
  std::string r;
  if (conjunto == Conjunto::MFD) {
    r = EnviaLancamento(CmdF('\xD1') + codigo + centavos + Esquerda(observacao, 84) + SEP, 2, false,
                        "EfetuaPagamento", lePago);
    fsSaldoAPagar = r.empty() ? 0 : daruma::Centavos(Trecho(r, 10, 22));
  } else {
    const char byte = conjunto == Conjunto::FS345 ? '\xF2' : '\xCF';
    r = EnviaLancamento(CmdEsc(byte) + codigo + centavos + Esquerda(observacao, 48) + SEP, 2, false,
                        "EfetuaPagamento", lePago);
    fsSaldoAPagar = daruma::Centavos(Trecho(r, 2, 13));
  }
  fsEmPagamento = true;
}

void TVornECFDaruma::EstornaPagamento(const std::string& codFormaPagtoEstornar,
                                      const std::string& codFormaPagtoEfetivar, double valor,
                                      const std::string& observacao) {
  if (ConjuntoComandos() != Conjunto::MFD) ErroNaoImplementado("EstornaPagamento");
  const std::string& de =
      CodigoTabela(codFormaPagtoEstornar, Conjunto::MFD, Tabela::Pagamento, "CodFormaPagtoEstornar");
  const std::string& para =
      CodigoTabela(codFormaPagtoEfetivar, Conjunto::MFD, Tabela::Pagamento, "CodFormaPagtoEfetivar");
  const std::string centavos = CampoCentavos(valor, 12, "Valor");
  // The amount moves onto the method it is paid with: that method's total
  // settles a reply lost (a method moved onto itself shows nothing).
  const int64_t n = StrToIntDef(para, 0);
  const int slot = n >= 1 && n <= 20 ? static_cast<int>(n) : 0;
  EnviaLancamento(CmdF('\xE4') + de + para + centavos + Esquerda(observacao, 619) + SEP, 0, false,
                  "EstornaPagamento", [&]() -> TApura {
                    if (de == para || slot == 0) return SemLeitura();
                    return ApuraFigura("TotalFormaPagamento", [this, slot] { return LeTotalFormaPagamentoCent(slot); },
                                       NumeroDoCampo(centavos));
                  });
}

std::string TVornECFDaruma::PrefixoCodigo(int codigoExtra) {
  TVornECFCodBarras* cb = CodBarras();
  if (cb && cb->TemCodigo()) {
    CampoCodigo(cb->Codigo, 1, 255, TipoCodigo::Imprimivel, "CodBarras");
    const std::string campos = InteiroComZeros(cb->TipoCodigo + 1, 2) + CampoInteiro(cb->Largura, 1, "Largura") +
                               CampoInteiro(cb->Altura, 3, "Altura") + (cb->ExibeCodigo ? "1" : "0") + cb->Codigo +
                               std::string(1, '\0');
    if (cb->FormatoA) return std::string(1, ESC) + "a" + campos + "\x16\x12";
    return std::string(1, ESC) + "b" + campos;
  }
  if (codigoExtra >= 1) return std::string(1, ESC) + "B" + CampoInteiro(codigoExtra, 1, "CodigoExtra");
  return std::string();
}

void TVornECFDaruma::FechaCupom(const std::string& observacao, int codigoExtra) {
  const Conjunto conjunto = ConjuntoComandos();
  std::string obs = observacao;
  TVornECFConsumidor* c = Consumidor();
  if (c && !c->SemConsumidorPendente()) {
    // The component added the consumer's lines to the text; the printer
    // prints the consumer from its own command.
    for (const std::string& linha : {"\nCPF/CNPJ consumidor: " + c->Documento, "\nNome: " + c->Nome,
                                     "\nEndereco: " + c->Endereco}) {
      const size_t p = obs.find(linha);
      if (p != std::string::npos) obs.erase(p, linha.size());
    }
    std::string cmd;
    if (conjunto == Conjunto::FS2000)
      cmd = CmdEsc('\xD0') + CompletaDireita(Direita(c->Documento, 27) + Direita(c->Nome, 42) +
                                                 Direita(c->Endereco, 42),
                                             153);
    else
      cmd = CmdEsc('\xC9') + Direita(c->Nome, 84) + Direita(c->Endereco, 84) + Direita(c->Documento, 84);
    try {
      EnviaImprimindo(cmd);
      c->Enviado = true;
    } catch (const std::exception&) {
      // The closing goes on: the consumer then stays in the closing text.
      obs = observacao;
    }
  }

  std::string texto = TextoComLinhas(obs) + SEP;
  fsContadoresFS345.clear();
  // The close leaves the printer with no receipt open.
  const auto leEstado = [this] {
    return ApuraEstado(
        [](TVornECFEstado antes, TVornECFEstado depois) {
          if (DocumentoEmCurso(depois)) return TApuracao::NaoFeito;
          return DocumentoEmCurso(antes) ? TApuracao::Feito : TApuracao::Desconhecido;
        },
        fsEstadoConhecido);
  };
  switch (conjunto) {
    case Conjunto::MFD:
      texto = PrefixoCodigo(codigoExtra) + texto;
      EnviaLancamento(CmdF('\xD2') + "0" + texto, 5, true, "FechaCupom", leEstado);
      break;
    case Conjunto::FS345:
      EnviaLancamento(CmdEsc('\xF3') + texto, 10, true, "FechaCupom", leEstado);
      break;
    case Conjunto::FS2000:
      EnviaLancamento(CmdEsc('\xD1') + texto, 10, true, "FechaCupom", leEstado);
      break;
  }
  fsEmPagamento = false;
  fsSaldoAPagar = 0;
  EsqueceLivros();
}

void TVornECFDaruma::CancelaCupom() {
  fsContadoresFS345.clear();
  // The cancel prints under a COO of its own, of an open receipt and of the
  // last one alike: the COO read after a lost reply settles it.
  const auto leCOO = [this] { return ApuraCOO(); };
  switch (ConjuntoComandos()) {
    case Conjunto::MFD: {
      const std::string r = EnviaImprimindo(std::string(1, FS) + "R\xC8" + "046");
      if (CharEm(r, 6) == '0') throw EVornECFCMDInvalido("Não existe documento para cancelar.");
      try {
        // A receipt already closed is cancelled as the last document: its
        // COO goes with the cancel.
        const std::string r50 = EnviaComando(std::string(1, FS) + "R\xC8" + "050");
        const std::string coo = NumCupom();
        if (Trecho(r50, 6, 11) != coo) {
          EnviaComandoTimeOut(CmdF('\xD6'), 15);
          EnviaComandoTimeOut(CmdF('\xDA') + coo + SEP + SEP + SEP, 15);
          EnviaComandoTimeOut(CmdF('\xD6'), 15);
        }
      } catch (const std::exception&) {
      }
      EnviaLancamento(CmdF('\xD3'), 15, false, "CancelaCupom", leCOO);
      break;
    }
    case Conjunto::FS345:
    case Conjunto::FS2000:
      EnviaLancamento(CmdEsc(ConjuntoComandos() == Conjunto::FS345 ? '\xCE' : '\xD3'), 15, true, "CancelaCupom",
                      leCOO);
      break;
  }
  fsEmPagamento = false;
  fsSaldoAPagar = 0;
  EsqueceLivros();
  // The receipt is cancelled; a report it may have left open is closed as a
  // courtesy, and the next document finds one that stayed open.
  const std::string falha = ArremateDoPasso([this] { FechaRelatorio(); });
  if (!falha.empty()) GravaLog(fpModeloStr + ": cupom cancelado; FechaRelatorio falhou: " + falha);
}

void TVornECFDaruma::CancelaItemVendido(int numItem) {
  const Conjunto conjunto = ConjuntoComandos();
  const std::string item = CampoInteiro(numItem, 3, "NumItem");
  fsContadoresFS345.clear();
  // A cancelled item leaves the subtotal lower.
  const auto leSubtotal = [this] { return ApuraQueda("Subtotal", [this] { return LeSubtotalCent(); }); };
  if (conjunto == Conjunto::MFD)
    EnviaLancamento(CmdF('\xCB') + item, 0, false, "CancelaItemVendido", leSubtotal);
  else
    EnviaLancamento(CmdEsc(conjunto == Conjunto::FS345 ? '\xCD' : '\xCC') + item, 0, false, "CancelaItemVendido",
                    leSubtotal);
  // What the item took off is the printer's: the next step reads it.
  fsSubtotalConhecido = -1;
}

void TVornECFDaruma::CancelaItemVendidoParcial(int numItem, double quantidade) {
  if (ConjuntoComandos() != Conjunto::MFD) ErroNaoImplementado("CancelaItemVendidoParcial");
  EnviaLancamento(CmdF('\xCC') + CampoInteiro(numItem, 3, "NumItem") +
                      CampoQuantidade(quantidade, fpDecimaisQtd, 7, "Quantidade"),
                  0, false, "CancelaItemVendidoParcial",
                  [this] { return ApuraQueda("Subtotal", [this] { return LeSubtotalCent(); }); });
  fsSubtotalConhecido = -1;
}

void TVornECFDaruma::CancelaDescontoAcrescimoItem(int numItem) {
  if (ConjuntoComandos() != Conjunto::MFD) ErroNaoImplementado("CancelaDescontoAcrescimoItem");
  // The item's discount cancelled raises the subtotal, its surcharge lowers
  // it: either way the subtotal moves.
  EnviaLancamento(CmdF('\xCD') + CampoInteiro(numItem, 3, "NumItem"), 0, false, "CancelaDescontoAcrescimoItem",
                  [this] { return ApuraMudanca("Subtotal", [this] { return LeSubtotalCent(); }, 0); });
  fsSubtotalConhecido = -1;
}

// ---------------------------------------------------------------------------
// Non-fiscal receipt

void TVornECFDaruma::EmiteComprovanteNaoFiscal(const std::string& codCNF, double valor,
                                               const std::string& codFormaPagto, const std::string& obs,
                                               int codigoExtra) {
  TVornECF& comp = *Owner();
  if (ConjuntoComandos() == Conjunto::MFD) {
    TVornECFNaoFiscalEmCurso doc(comp);
    doc.Passo(doc.Abertura, [&] { comp.AbreNaoFiscal(""); });
    doc.Passo(doc.Item, [&] { comp.RegistraItemNaoFiscal(codCNF, valor, ""); });
    // A subtotal of nothing the printer refused, or whose reply was lost,
    // changes nothing, and the payment still goes. Once the printer answered
    // it, a failure of what follows (the mirror, its reading of the subtotal)
    // ends the receipt as after any other step: kept to the end, it would
    // fail a receipt the printer then finishes. A refused payment ends the
    // receipt: the printer would close it unpaid and the call would report
    // success.
    doc.Passo(doc.Subtotal, [&] {
      fsPassoNaoFiscalRespondido = false;
      try {
        comp.SubtotalizaNaoFiscal(0, "");
      } catch (...) {
        if (fsPassoNaoFiscalRespondido) throw;
      }
    });
    doc.Passo(doc.Pagamento, [&] { comp.EfetuaPagamentoNaoFiscal(codFormaPagto, valor, "", false); });
    doc.Passo(doc.Fechamento, [&] { comp.FechaNaoFiscal(obs, codigoExtra); });
    doc.Conclui();
    return;
  }
  // FS345 and FS2000 sets: the opening, the subtotal and the closing send
  // nothing. The item opens the receipt and the payment finishes it, so a
  // refused payment is the caller's to know (nothing later would tell), and a
  // cancel before the item would reach the last fiscal receipt.
  TVornECFNaoFiscalEmCurso doc(comp, TVornECFNaoFiscalEmCurso::Item, TVornECFNaoFiscalEmCurso::Pagamento);
  AoSair esquece([this] { fsNaoFiscalAbertoPeloItem = false; });
  try {
    doc.Passo(doc.Abertura, [&] { comp.AbreNaoFiscal(""); });
    // The state reading shows the receipt the item opens as a sale in
    // progress: when the item goes to a free printer, a receipt found in
    // progress after its reply is lost is this call's, and is cancelled;
    // over a sale left open it is not this call's, and nothing is undone.
    fsNaoFiscalAbertoPeloItem = Estado() == estLivre;
    doc.Passo(doc.Item, [&] { comp.RegistraItemNaoFiscal(codCNF, valor, ""); });
    doc.Passo(doc.Subtotal, [&] { comp.SubtotalizaNaoFiscal(0, ""); });
    doc.Passo(doc.Pagamento, [&] { comp.EfetuaPagamentoNaoFiscal(codFormaPagto, valor, "", false); });
    doc.Passo(doc.Fechamento, [&] { comp.FechaNaoFiscal(obs, codigoExtra); });
  } catch (...) {
    // Paid, the receipt is finished on the printer even when what followed
    // failed: the driver must not go on reading a receipt in payment.
    if (doc.Concluido()) {
      fsEmPagamento = false;
      fsSaldoAPagar = 0;
    }
    throw;
  }
}

void TVornECFDaruma::AbreNaoFiscal(const std::string& cpfCnpj) {
  fsContadoresFS345.clear();
  // The receipt prints under a COO of its own.
  if (ConjuntoComandos() == Conjunto::MFD)
    EnviaLancamento(CmdF('\xDB') + Trim(TextoLivre(cpfCnpj)) + SEP + SEP + SEP, 0, false, "AbreNaoFiscal",
                    [this] { return ApuraCOO(); });
}

void TVornECFDaruma::RegistraItemNaoFiscal(const std::string& codCNF, double valor, const std::string& obs) {
  const Conjunto conjunto = ConjuntoComandos();
  const std::string& codigo = CodigoTabela(codCNF, conjunto, Tabela::NaoFiscal, "CodCNF");
  fsContadoresFS345.clear();
  if (conjunto == Conjunto::MFD) {
    // The item moves its type's day total by its value.
    const std::string centavos = CampoCentavos(valor, 11, "Valor");
    const int64_t n = StrToIntDef(codigo, 0);
    const int slot = n >= 1 && n <= 20 ? static_cast<int>(n) : 0;
    EnviaLancamento(CmdF('\xDC') + codigo + centavos + "000000000000", 0, false, "RegistraItemNaoFiscal",
                    [&]() -> TApura {
                      if (slot == 0) return SemLeitura();
                      return ApuraFigura("TotalNaoFiscal", [this, slot] { return LeTotalNaoFiscalCent(slot); },
                                         NumeroDoCampo(centavos));
                    });
  } else {
    // The FS345 and FS2000 sets' item opens the receipt, under a COO of its
    // own; a printer with a document open refuses it.
    EnviaLancamento(
        CmdEsc('\xD9') + codigo + "0000000000000" + CampoCentavos(valor, 12, "Valor") + Esquerda(obs, 40) + SEP, 0,
        false, "RegistraItemNaoFiscal", [this] { return ApuraCOO(); });
  }
}

void TVornECFDaruma::SubtotalizaNaoFiscal(double descontoAcrescimo, const std::string& mensagemRodape) {
  (void)mensagemRodape;
  fsContadoresFS345.clear();
  if (ConjuntoComandos() == Conjunto::MFD) EnviaComando(CmdF('\xDF') + SinalValor(descontoAcrescimo));
  fsPassoNaoFiscalRespondido = true;
}

void TVornECFDaruma::EfetuaPagamentoNaoFiscal(const std::string& codFormaPagto, double valor,
                                              const std::string& observacao, bool imprimeVinculado) {
  if (ConjuntoComandos() != Conjunto::MFD) {
    EfetuaPagamento(codFormaPagto, valor, observacao, imprimeVinculado);
    return;
  }
  fsContadoresFS345.clear();
  const std::string& codigo = CodigoTabela(codFormaPagto, Conjunto::MFD, Tabela::Pagamento, "CodFormaPagto");
  const std::string centavos = CampoCentavos(valor, 12, "Valor");
  // The payment moves its method's day total by its value.
  const int64_t n = StrToIntDef(codigo, 0);
  const int slot = n >= 1 && n <= 20 ? static_cast<int>(n) : 0;
  EnviaLancamento(CmdF('\xE1') + codigo + centavos + Esquerda(observacao, 84) + SEP, 0, false,
                  "EfetuaPagamentoNaoFiscal", [&]() -> TApura {
                    if (slot == 0) return SemLeitura();
                    return ApuraFigura("TotalFormaPagamento", [this, slot] { return LeTotalFormaPagamentoCent(slot); },
                                       NumeroDoCampo(centavos));
                  });
}

void TVornECFDaruma::FechaNaoFiscal(const std::string& observacao, int codigoExtra) {
  fsContadoresFS345.clear();
  if (ConjuntoComandos() == Conjunto::MFD) {
    std::string texto = TextoComLinhas(Copy(observacao, 1, 619)) + SEP;
    if (codigoExtra > 0) texto = std::string(1, ESC) + "B" + CampoInteiro(codigoExtra, 1, "CodigoExtra") + texto;
    // The close leaves the printer free.
    EnviaLancamento(CmdF('\xE2') + texto, 0, false, "FechaNaoFiscal", [this] {
      return ApuraEstado([](TVornECFEstado antes, TVornECFEstado depois) {
        if (depois == antes) return TApuracao::NaoFeito;
        return antes == estNaoFiscal && depois == estLivre ? TApuracao::Feito : TApuracao::Desconhecido;
      });
    });
  }
  fsEmPagamento = false;
}

void TVornECFDaruma::CancelaNaoFiscal() {
  if (ConjuntoComandos() != Conjunto::MFD) {
    CancelaCupom();
    return;
  }
  fsContadoresFS345.clear();
  // The open receipt cancelled leaves the printer free; the last one,
  // finished already, is cancelled under a COO of its own.
  EnviaLancamento(CmdF('\xE5'), 0, false, "CancelaNaoFiscal", [this]() -> TApura {
    if (SituacaoDocumento().Estado != estNaoFiscal) return ApuraCOO();
    return ApuraEstado([](TVornECFEstado antes, TVornECFEstado depois) {
      if (depois == antes) return TApuracao::NaoFeito;
      return depois == estLivre ? TApuracao::Feito : TApuracao::Desconhecido;
    });
  });
}

void TVornECFDaruma::EmiteComprovanteNaoFiscalDescricao(const std::string& obs, const std::string& descricaoCNF,
                                                        double valor, const std::string& descricaoFPG) {
  fsContadoresFS345.clear();
  if (ConjuntoComandos() != Conjunto::MFD) {
    TVornECFClass::EmiteComprovanteNaoFiscalDescricao(obs, descricaoCNF, valor, descricaoFPG);
    return;
  }
  // The whole receipt prints under a COO of its own.
  EnviaLancamento(CmdF('\xE3') + CampoCentavos(valor, 11, "Valor") + Esquerda(obs, 619) + SEP, 0, false,
                  "EmiteComprovanteNaoFiscalDescricao", [this] { return ApuraCOO(); });
}

void TVornECFDaruma::Suprimento(const std::string& obs, const std::string& descricaoCNF, double valor,
                                const std::string& descricaoFPG) {
  fsContadoresFS345.clear();
  if (ConjuntoComandos() != Conjunto::MFD) {
    TVornECFClass::EmiteComprovanteNaoFiscalDescricao(obs, descricaoCNF, valor, descricaoFPG);
    return;
  }
  // The whole receipt prints under a COO of its own.
  EnviaLancamento(CmdF('\xEC') + CampoCentavos(valor, 11, "Valor") + Esquerda(obs, 619) + SEP, 0, false, "Suprimento",
                  [this] { return ApuraCOO(); });
}

// ---------------------------------------------------------------------------
// Management reports and linked vouchers

void TVornECFDaruma::AbreRelatorioGerencial(int indice) {
  switch (ConjuntoComandos()) {
    case Conjunto::MFD: {
      if (indice < 1) {
        AbreDocumentoComCOO(CmdF('\xE6') + "01", 5, "AbreRelatorioGerencial");
      } else {
        const std::string codigo = CampoInteiro(indice, 2, "Indice");
        if (!AchaRGIndice(codigo)) throw Exception("Relatório Gerencial: " + codigo + " não foi cadastrado.");
        AbreDocumentoComCOO(CmdF('\xE6') + codigo, 5, "AbreRelatorioGerencial");
      }
      fsTipoRelatorioAberto = 'G';
      break;
    }
    case Conjunto::FS345:
      AbreDocumentoComCOO(CmdEsc('\xD3'), 30, "AbreRelatorioGerencial");
      break;
    case Conjunto::FS2000:
      AbreDocumentoComCOO(CmdEsc('\xD6'), 30, "AbreRelatorioGerencial");
      break;
  }
}

void TVornECFDaruma::AbreCupomVinculado(const std::string& COO, const std::string& codFormaPagto,
                                        const std::string& codComprovanteNaoFiscal, double valor) {
  CampoCodigo(Trim(COO), 1, 6, TipoCodigo::Digitos, "COO");
  const std::string coo = ZerosEsquerda(Trim(COO), 6);
  const std::string centavos = CampoCentavos(valor, 12, "Valor");
  switch (ConjuntoComandos()) {
    case Conjunto::MFD: {
      std::string codigo = codFormaPagto;
      const std::string t = Trim(codFormaPagto);
      if (!t.empty() && SoLetras(t)) codigo = InteiroComZeros(UpperCase(t)[0] - 'A' + 1, 2);
      CodigoTabela(codigo, Conjunto::MFD, Tabela::Pagamento, "CodFormaPagto");
      TVornECFConsumidor* c = Consumidor();
      AbreDocumentoComCOO(CmdF('\xD4') + codigo + "01" + coo + centavos + Esquerda(c->Documento, 20) + SEP +
                              Esquerda(c->Nome, 30) + SEP + Esquerda(c->Endereco, 79) + SEP,
                          0, "AbreCupomVinculado");
      c->Enviado = true;
      fsTipoRelatorioAberto = 'V';
      break;
    }
    case Conjunto::FS345: {
      TVornECFFormaPagamento* fpg = AchaFPGIndice(codFormaPagto);
      if (!fpg) throw Exception("Forma de Pagamento: " + codFormaPagto + " não foi cadastrada.");
      const std::string indiceFPG = fpg->Indice;
      const std::string descricaoFPG = fpg->Descricao;
      TVornECFComprovanteNaoFiscal* cnf = nullptr;
      if (!codComprovanteNaoFiscal.empty()) {
        cnf = AchaCNFIndiceLocal(codComprovanteNaoFiscal);
        if (!cnf)
          throw Exception("Comprovante NÃO Fiscal Vinculado: " + codComprovanteNaoFiscal + " não cadastrado.");
      } else {
        cnf = AchaCNFDescricaoLocal(descricaoFPG);
        if (!cnf)
          throw Exception("Não existe nenhum Comprovante NÃO Fiscal Vinculado com a Descrição: " + descricaoFPG);
      }
      AbreDocumentoComCOO(
          CmdEsc('\xDB') +
              CodigoTabela(cnf->Indice, Conjunto::FS345, Tabela::NaoFiscal, "CodComprovanteNaoFiscal") +
              CodigoTabela(indiceFPG, Conjunto::FS345, Tabela::Pagamento, "CodFormaPagto") + coo + centavos,
          8, "AbreCupomVinculado");
      break;
    }
    case Conjunto::FS2000:
      AbreDocumentoComCOO(
          CmdEsc('\xD5') + CodigoTabela(codFormaPagto, Conjunto::FS2000, Tabela::Pagamento, "CodFormaPagto") + coo +
              centavos,
          8, "AbreCupomVinculado");
      break;
  }
}

void TVornECFDaruma::LinhaRelatorioGerencial(const std::string& linha, int codigoExtra) {
  // A CR would end an ESC command and the separator an electronic-journal
  // field: both become blanks; the printer's formatting bytes stay.
  std::string limpo = linha;
  for (char& c : limpo)
    if (c == '\r' || c == SEP) c = ' ';
  // QuebraLinhas reads CR LF as a line break; the CR went above, the LF stays.
  const std::string texto = QuebraLinhas(limpo, fpColunas);
  const Conjunto conjunto = ConjuntoComandos();

  if (conjunto != Conjunto::MFD) {
    const char byte = conjunto == Conjunto::FS345 ? '\xD5' : '\xD7';
    size_t inicio = 0;
    while (inicio < texto.size()) {
      size_t fim = texto.find('\n', inicio);
      if (fim == std::string::npos) fim = texto.size();
      EnviaComando(CmdEsc(byte) + texto.substr(inicio, fim - inicio) + "\n");
      inicio = fim + 1;
    }
    return;
  }

  if (fsTipoRelatorioAberto != 'G' && fsTipoRelatorioAberto != 'V') {
    const std::string documento = RetornaInfoECF("56");
    fsTipoRelatorioAberto = documento == "4" ? 'G' : documento == "3" ? 'V' : ' ';
  }
  constexpr int MaxPedaco = 619;
  const int colunas = std::max(fpColunas, 1);
  std::string resto = texto;
  while (!resto.empty()) {
    std::string pedaco;
    bool cortadoNaColuna = false;
    if (static_cast<int>(resto.size()) <= MaxPedaco) {
      pedaco = resto;
    } else {
      const std::string inicio = resto.substr(0, MaxPedaco);
      const size_t lf = inicio.rfind('\n');
      if (lf != std::string::npos) {
        pedaco = resto.substr(0, lf + 1);
      } else {
        pedaco = resto.substr(0, static_cast<size_t>(colunas));
        cortadoNaColuna = pedaco.back() != '\n';
      }
    }
    resto.erase(0, pedaco.size());
    if (cortadoNaColuna && !resto.empty() && resto[0] == '\n') resto.erase(0, 1);

    const int linhas = static_cast<int>(std::count(pedaco.begin(), pedaco.end(), '\n'));
    const int timeOut = linhas / 4;
    const std::string cmd = CmdF(fsTipoRelatorioAberto == 'V' ? '\xD5' : '\xE7') + PrefixoCodigo(codigoExtra) +
                            pedaco + SEP;
    if (timeOut > 3)
      EnviaImprimindo(cmd, timeOut);
    else
      Envia(cmd, timeOut);
  }
}

void TVornECFDaruma::LinhaCupomVinculado(const std::string& linha) { LinhaRelatorioGerencial(linha, 0); }

void TVornECFDaruma::FechaRelatorio() {
  switch (ConjuntoComandos()) {
    case Conjunto::MFD: {
      const std::string documento = Trim(RetornaInfoECF("56"));
      if (documento == "2")
        EnviaComandoTimeOut(CmdF('\xE2'), 8);
      else if (documento == "3")
        EnviaComandoTimeOut(CmdF('\xD6'), 8);
      else if (documento == "4")
        EnviaComandoTimeOut(CmdF('\xE8'), 8);
      fsTipoRelatorioAberto = ' ';
      break;
    }
    case Conjunto::FS345: {
      const char c = CharEm(EnviaComando(CmdEsc('\xEF')), 8);
      if (c == '0' || c == '3') EnviaImprimindo(CmdEsc('\xD4'), 8);
      break;
    }
    case Conjunto::FS2000: {
      const char c = CharEm(EnviaComando(CmdEsc('\xEB')), 7);
      if (c >= '2' && c <= '5') EnviaImprimindo(CmdEsc('\xD8'), 8);
      break;
    }
  }
}

// ---------------------------------------------------------------------------
// Drawer, paper and cheque

void TVornECFDaruma::AbreGaveta() {
  const bool reTentar = fpReTentar;
  AoSair restaura([&] { fpReTentar = reTentar; });
  fpReTentar = false;
  try {
    EnviaComando(std::string(1, ESC) + "p000");
  } catch (const std::exception&) {
  }
  try {
    EnviaComandoTimeOut(CmdEsc('\xE6'), 5);
  } catch (const std::exception&) {
  }
}

void TVornECFDaruma::CortaPapel(bool cortaParcial) {
  (void)cortaParcial;
  if (ConjuntoComandos() == Conjunto::MFD && RetornaInfoECF("113") == "1" && fsIndiceModelo != 6) {
    EnviaComando(std::string(1, FS) + "N\xCA");
    return;
  }
  TVornECFClass::CortaPapel(false);
}

void TVornECFDaruma::ImprimeCheque(const std::string& banco, double valor, const std::string& favorecido,
                                   const std::string& cidade, TDateTime data, const std::string& observacao) {
  const std::string numBanco = CampoInteiro(StrToInt(Trim(banco)), 3, "Banco");
  const std::string campoData = FormatDateTime("ddmmyyyy", CampoData(data, "Data"));
  const std::string centavos = CampoCentavos(std::fabs(valor), 12, "Valor");
  EnviaComando(std::string(1, ESC) + "b" + numBanco);
  EnviaComando(std::string(1, ESC) + "c" + Esquerda(Trim(cidade), 25) + SEP);
  EnviaComando(std::string(1, ESC) + "d" + campoData);
  EnviaComando(std::string(1, ESC) + "f" + Esquerda(Trim(favorecido), 65) + SEP);
  EnviaImprimindo(std::string(1, ESC) + "v" + centavos);
  EnviaImprimindo(std::string(1, ESC) + "t" + Esquerda(Trim(observacao), 80) + SEP);
}

void TVornECFDaruma::CancelaImpressaoCheque() { EnviaComando(std::string(1, ESC) + "mE"); }

// ---------------------------------------------------------------------------
// Linked-voucher types

TVornECFComprovanteNaoFiscal* TVornECFDaruma::AchaCNFDescricaoLocal(const std::string& descricao) {
  if (!fsCNFVinculados) LerComprovantesNaoFiscais();
  if (!fsCNFVinculados) return nullptr;
  const std::string chave = AnsiUpperCase(Trim(descricao));
  for (const auto& c : *fsCNFVinculados)
    if (c && AnsiUpperCase(Trim(c->Descricao)) == chave) return c.get();
  return nullptr;
}

TVornECFComprovanteNaoFiscal* TVornECFDaruma::AchaCNFIndiceLocal(const std::string& indice) {
  if (!fsCNFVinculados) LerComprovantesNaoFiscais();
  if (!fsCNFVinculados) return nullptr;
  for (const auto& c : *fsCNFVinculados)
    if (c && c->Indice == indice) return c.get();
  return nullptr;
}

}  // namespace vorn
