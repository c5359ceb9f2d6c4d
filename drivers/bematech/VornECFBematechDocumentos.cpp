// Documents of the Bematech driver: the fiscal receipt (open, items in the two
// command forms, subtotal, payments, close, cancellations), the non-fiscal
// receipt (printer commands on new firmware, one collected item on old
// firmware), management reports, linked receipts, cheques, the cash drawer,
// paper cut, state recovery and needle impact.
//
// Every command here answers with the status pair only. Numbers go to the
// printer as fixed-width zero-filled fields; a value that does not fit its
// field is refused before anything is sent, never cut to a different number.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <vector>

#include "platform/AoSair.h"
#include "drivers/bematech/VornECFBematech.h"
#include "drivers/bematech/BematechComum.h"
#include "drivers/comum/Campos.h"
#include "drivers/comum/BCD.h"
#include "drivers/comum/Controle.h"
#include "core/VornECF.h"
#include "core/VornECFNaoFiscalEmCurso.h"
#include "core/VornMensagens.h"
#include "core/VornUtil.h"
#include "platform/Excecoes.h"
#include "platform/Relogio.h"

namespace vorn {

using bematech::ESC;

namespace {

constexpr char LF = '\n';

// Reports and linked receipts go to a thermal head in pieces of this size.
constexpr int TamanhoPedacoTermico = 620;

// The tax code of an item: two characters, a programmed rate's index (01 to
// 16) or one of the printer's special totals. Anything else would move the
// quantity and the price onto other positions of the frame.
const std::string& CodigoAliquota(const std::string& aliquota) {
  static const char* const especiais[] = {"FF", "II", "NN", "SF", "SI", "SN"};
  if (aliquota.size() == 2) {
    for (const char* e : especiais)
      if (aliquota == e) return aliquota;
    if (EhDigito(aliquota[0]) && EhDigito(aliquota[1])) {
      const int indice = (aliquota[0] - '0') * 10 + (aliquota[1] - '0');
      if (indice >= 1 && indice <= 16) return aliquota;
    }
  }
  RecusaCampo("Alíquota", aliquota, "o ECF aceita 01 a 16, FF, II, NN, SF, SI ou SN");
}

// A two-digit code of a table (payment method, non-fiscal receipt).
const std::string& CodigoTabela(const std::string& codigo, const std::string& campo) {
  return CampoCodigo(codigo, 2, 2, TipoCodigo::Digitos, campo);
}

// The type of a whole non-fiscal receipt on old firmware: a two-digit type of
// the printer's list, or its own withdrawal ("SA") and supply ("SU") totals,
// which the type list names by those codes.
const std::string& CodigoNaoFiscalAntigo(const std::string& codigo) {
  if (codigo == "SA" || codigo == "SU") return codigo;
  return CodigoTabela(codigo, "Comprovante Não Fiscal");
}

// "a" (surcharge, 0 or more) or "d" (discount) and the absolute value in cents.
std::string CampoDescontoAcrescimo(double valor, const std::string& campo) {
  return std::string(valor < 0 ? "d" : "a") + CampoCentavos(std::fabs(valor), 14, campo);
}

}  // namespace

// ======== helpers ========

std::string TVornECFBematech::EnviaDocumento(const std::string& cmd, int timeOut, bool aguardaImpressao,
                                             int tamanho) {
  // A call refused because a command is still waiting must not touch the
  // settings that command runs with: the engine refuses it as it stands.
  if (AguardandoResposta()) return EnviaComando(cmd);
  // The flag holds for this one command only, also when it fails before the
  // read loop has begun.
  AoSair restaura([this] { SetAguardaImpressao(false); });
  SetAguardaImpressao(aguardaImpressao);
  return EnviaComandoTamanho(cmd, tamanho, timeOut);
}

std::string TVornECFBematech::EnviaLancamento(const std::string& cmd, int timeOut, bool aguardaImpressao,
                                              const std::string& operacao, const std::function<TApura()>& leAntes,
                                              int tamanho) {
  fsDocumentoIncerto = false;
  // Read before anything goes out (unless the driver knows the figure from
  // the last step the printer answered): a printer that cannot tell now what
  // the command changes is not sent a command whose outcome only that
  // reading could settle.
  TApura apura;
  try {
    apura = leAntes();
  } catch (...) {
    EsqueceLivros();
    throw;
  }
  for (;;) {
    std::exception_ptr falha;
    bool handshakePerdido = false;
    {
      AoSair restaura([this] {
        fsSemReenvioCego = false;
        fsPassoSeguido = false;
      });
      fsSemReenvioCego = true;
      fsPassoSeguido = true;
      fsQuadroTransmitido = false;
      try {
        return EnviaDocumento(cmd, timeOut, aguardaImpressao, tamanho);
      } catch (const std::exception&) {
        // Whatever became of the step, what the driver knew of the books is
        // no longer sure: the caller sets it again once the step settles.
        EsqueceLivros();
        // Refused before the frame left (inactive, busy, off line), or
        // refused by the printer itself (NAK): the printer has nothing of it.
        if (!fsQuadroTransmitido || fsUltimoACK == ctl::NAK) throw;
        falha = std::current_exception();
        handshakePerdido = fsHandshakePerdido;
      }
    }
    // A lost handshake, a reply lost, cut or damaged, an error status: the
    // printer may have carried the command out. Its books say whether.
    try {
      if (LiquidaLancamento(operacao, falha, apura)) return {};
    } catch (const EVornECFResultadoDesconhecido&) {
      fsDocumentoIncerto = true;
      throw;
    }
    // Not carried out. A refusal passes on; a lost handshake is the
    // operator's to retry, now that sending again cannot book it twice.
    ReenviaSeOOperadorPedir(falha, handshakePerdido);
  }
}

void TVornECFBematech::EnviaDocumentoUnico(const std::string& cmd, int timeOut, bool aguardaImpressao,
                                           const std::string& operacao) {
  // The whole document gets a COO of its own.
  int64_t coo = fsCOOConhecido;
  EnviaLancamento(cmd, timeOut, aguardaImpressao, operacao,
                  [this, &coo] { return ApuraContador("\x1E", 3, "NumCupom", 1, coo); });
  fsCOOConhecido = ContadorAdiante(coo, 1, DigitosCOO);
}

void TVornECFBematech::EsqueceLivros() {
  fsCOOConhecido = -1;
  fsItensConhecidos = -1;
  fsPagoConhecidoCent = -1;
  fsDocumentoConhecido = estDesconhecido;
}

bool TVornECFBematech::ComandoDeLeitura(const std::string& cmd) {
  // The information variables, the status, the COO and the subtotal.
  return !cmd.empty() && (cmd[0] == '#' || cmd == "\x13" || cmd == "\x1E" || cmd == "\x1D");
}

TVornECFBematech::TApura TVornECFBematech::SemLeitura() {
  return [] { return TLeituraApuracao{TApuracao::Desconhecido, "nenhuma leitura mostra este passo"}; };
}

int64_t TVornECFBematech::LeNumeroBCD(const std::string& cmd, int tamanho, const std::string& campo) {
  // A reading changes nothing: one the line damaged is simply read again
  // (a few times, then the damage is reported).
  // (a few times, then the damage is reported). A reply lost or cut is
  // asked again the same way: a reading that fails must not cost the step
  // it settles.
  constexpr int Tentativas = 3;
  for (int vez = 1;; ++vez) {
    bool respondeu = false;
    try {
      const std::string dados = EnviaComandoTamanho(cmd, tamanho);
      respondeu = true;
      return InteiroBCD(dados, campo, fpModeloStr);
    } catch (const EVornECFSemResposta& e) {
      // A refusal is the printer's answer: asking again changes nothing.
      if (vez >= Tentativas || (!respondeu && RecusadoPelaImpressora())) {
        if (respondeu) RegistraErroLog(e.Message());
        throw;
      }
      GravaLog("Bematech: " + campo + (respondeu ? " ilegível" : " sem resposta") + ", lido de novo");
    }
  }
}

uint8_t TVornECFBematech::LeFlagsFiscais() {
  return bematech::Byte(EnviaComandoTamanho(bematech::ComandoInfo(17), 1), 1);
}

namespace {

bool DocumentoAberto(TVornECFEstado e) {
  return e == estVenda || e == estPagamento || e == estNaoFiscal || e == estRelatorio;
}

}  // namespace

TVornECFBematech::TApura TVornECFBematech::ApuraFimDeDocumento(const std::function<bool(TVornECFEstado)>& encerra) {
  const TVornECFEstado antes =
      DocumentoAberto(fsDocumentoConhecido) ? fsDocumentoConhecido : EstadoDocumentoLido();
  return [this, antes, encerra] {
    const TVornECFEstado depois = EstadoDocumentoLido();
    TLeituraApuracao r;
    r.Leitura = "Estado " + IntToStr(static_cast<int>(antes)) + " -> " + IntToStr(static_cast<int>(depois));
    // The document the step ends is still open: not carried out.
    if (depois == antes || (encerra(antes) && DocumentoAberto(depois) && encerra(depois)))
      r.Resultado = TApuracao::NaoFeito;
    else if (encerra(antes) && !DocumentoAberto(depois) && depois != estDesconhecido)
      r.Resultado = TApuracao::Feito;
    return r;
  };
}

TVornECFBematech::TApura TVornECFBematech::ApuraContador(const std::string& cmd, int tamanho,
                                                         const std::string& campo, int64_t passo,
                                                         int64_t& conhecido) {
  if (conhecido < 0) conhecido = LeNumeroBCD(cmd, tamanho, campo);
  const int64_t antes = conhecido;
  return [this, cmd, tamanho, campo, passo, antes] {
    // A counter goes round after the last number its bytes hold (two
    // digits a byte).
    return ComparaContador(campo, antes, LeNumeroBCD(cmd, tamanho, campo), passo, 2 * tamanho);
  };
}

std::string TVornECFBematech::LeByteDireto(const std::string& cmd) {
  return EnviaComandoTamanho(cmd, 1);
}

std::string TVornECFBematech::TextoConsumidor() {
  TVornECFConsumidor* c = Consumidor();
  if (!c || Trim(c->Documento).empty()) return "";
  std::string texto = CompletaDireita(TextoCampo(c->Documento), 29);
  if (fsProtocoloNovo && !Trim(c->Nome).empty()) {
    texto += CompletaDireita(TextoCampo(c->Nome), 30);
    if (!Trim(c->Endereco).empty()) texto += CompletaDireita(TextoCampo(c->Endereco), 80);
  }
  return texto;
}

void TVornECFBematech::ImprimeTextoRelatorio(const std::string& linha, const std::string& prefixo) {
  const std::string texto = QuebraLinhas(linha, Colunas());
  if (!ImpressoraTermica()) {
    ImprimeLinhasTexto(texto, prefixo);
    return;
  }

  // A thermal head takes the text in pieces ending at a line break; the
  // printer needs about one second for every four lines of a piece.
  size_t inicio = 0;
  while (inicio < texto.size()) {
    size_t tamanho = texto.size() - inicio;
    if (tamanho > static_cast<size_t>(TamanhoPedacoTermico)) {
      const size_t fim = texto.rfind(LF, inicio + TamanhoPedacoTermico - 1);
      // Wrapped text always has a line break within a piece; without one the
      // piece is simply the first 620 characters.
      tamanho = (fim != std::string::npos && fim >= inicio) ? fim - inicio + 1 : TamanhoPedacoTermico;
    }
    const std::string pedaco = Copy(texto, static_cast<int64_t>(inicio) + 1, static_cast<int64_t>(tamanho));
    const int linhas = ContaOcorrencias(pedaco, std::string(1, LF));
    const int k = linhas / 4;
    EnviaDocumento(prefixo + pedaco, k, k > 3);
    inicio += tamanho;
  }
}

// ======== fiscal receipt ========

void TVornECFBematech::AbreCupom() {
  const std::string consumidor = TextoConsumidor();
  // A paper-low status in the new receipt is announced at once.
  fpUltimoAvisoPoucoPapel = 0;
  // The receipt gets the next COO when the printer opens it.
  int64_t coo = fsCOOConhecido;
  EnviaLancamento(std::string(1, '\x00') + consumidor, 10, true, "AbreCupom",
                  [this, &coo] { return ApuraContador("\x1E", 3, "NumCupom", 1, coo); });
  if (TVornECFConsumidor* c = Consumidor()) c->Enviado = !consumidor.empty();
  fsTotalPagoAcumulado = 0;
  fsCOOConhecido = ContadorAdiante(coo, 1, DigitosCOO);
  fsDocumentoConhecido = estVenda;
  // The last item number and the amount paid are read before the first
  // item and the first payment: a new receipt may show the last one's until
  // it books its own.
  fsItensConhecidos = -1;
  fsPagoConhecidoCent = -1;
}

void TVornECFBematech::VendeItem(const std::string& codigo, const std::string& descricao,
                                 const std::string& aliquotaICMS, double qtd, double valorUnitario,
                                 double valorDescontoAcrescimo, const std::string& unidade,
                                 const std::string& tipoDescontoAcrescimo, const std::string& descontoAcrescimo) {
  if (qtd > 9999) throw EVornECFCMDInvalido("Quantidade deve ser inferior a 9999.");
  // Every field is checked before anything is sent: a frame read by position
  // must not carry a byte that ends a field early or a code that moves the
  // fields after it.
  const std::string& aliquota = CodigoAliquota(aliquotaICMS);
  const std::string cod = TextoCampo(codigo);
  const std::string desc = Trim(TextoCampo(descricao));
  const std::string unid = CompletaDireita(TextoCampo(unidade), 2);
  const bool desconto = !AcrescimoNoItem(valorDescontoAcrescimo, descontoAcrescimo);
  const bool percentual = tipoDescontoAcrescimo == "%";

  std::vector<std::string> comandos;
  // The fields as sent, for the record.
  int64_t qtdEnviada = 0, precoEnviado = 0, descontoAcrescimoEnviado = 0;
  int casasQtd = 3, casasPreco = 3;
  bool descontoPercentual = false;
  if (fsProtocoloNovo || (!desconto && valorDescontoAcrescimo > 0)) {
    // The new form: price in thousandths, quantity in thousandths, discount
    // and surcharge in cents.
    const std::string preco = CampoNumerico(valorUnitario, 1000, 9, "Preço Unitário");
    const std::string quantidade = CampoQuantidade(qtd, 3, 7, "Quantidade");
    const std::string nomeDA = desconto ? "Desconto do Item" : "Acréscimo do Item";
    const std::string campoDA =
        percentual ? CampoNumerico(valorDescontoAcrescimo * RoundTo2(valorUnitario * qtd), 1, 10, nomeDA)
                   : CampoNumerico(valorDescontoAcrescimo, 100, 10, nomeDA);
    const std::string zeros(10, '0');
    comandos.push_back("?" + aliquota + preco + quantidade + (desconto ? campoDA : zeros) +
                       (desconto ? zeros : campoDA) + std::string(22, '0') + unid + Trim(cod) +
                       std::string(1, '\x00') + desc + std::string(1, '\x00'));
    qtdEnviada = StrToInt(quantidade);
    precoEnviado = StrToInt(preco);
    descontoAcrescimoEnviado = desconto ? -StrToInt(campoDA) : StrToInt(campoDA);
  } else {
    // The old form: a whole quantity in 4 digits, else thousandths in 7; a
    // price with cents only in cents (0x09), else in thousandths (0x38).
    std::string quantidade;
    if (std::isfinite(qtd) && qtd == std::floor(qtd))
      quantidade = CampoQuantidade(qtd, 0, 4, "Quantidade");
    else
      quantidade = CampoQuantidade(qtd, 3, 7, "Quantidade");
    std::string preco;
    char comando;
    if (std::isfinite(valorUnitario) && valorUnitario == RoundTo2(valorUnitario)) {
      preco = CampoNumerico(valorUnitario, 100, 8, "Preço Unitário");
      comando = '\x09';
    } else {
      preco = CampoNumerico(valorUnitario, 1000, 8, "Preço Unitário");
      comando = '8';
    }
    const std::string campoDesconto = percentual
                                          ? CampoNumerico(valorDescontoAcrescimo, 100, 4, "Desconto do Item (%)")
                                          : CampoNumerico(valorDescontoAcrescimo, 100, 8, "Desconto do Item");

    const int versao = VersaoFirmware();
    if (versao > 299 && !Trim(unid).empty()) comandos.push_back(">3" + unid);
    if (DescricaoGrande() && desc.size() > 29 && versao > 299) comandos.push_back(">4" + Copy(desc, 1, 200));
    comandos.push_back(std::string(1, comando) + CompletaDireita(cod, 13) + CompletaDireita(desc, 29) + aliquota +
                       quantidade + preco + campoDesconto);
    qtdEnviada = StrToInt(quantidade);
    casasQtd = quantidade.size() == 4 ? 0 : 3;
    precoEnviado = StrToInt(preco);
    casasPreco = comando == '\x09' ? 2 : 3;
    descontoPercentual = percentual;
    descontoAcrescimoEnviado = -StrToInt(campoDesconto);
  }

  // The printer's rounding of the item total, read once every field was
  // checked and before the item goes out (it is kept for the session): the
  // record of the item must hold what the printer booked.
  const bool arredonda = Arredonda();
  // A percentage of the old form is taken of the item's total in cents, the
  // fraction of a cent dropped, as the printer takes it.
  if (descontoPercentual)
    descontoAcrescimoEnviado = TotalItemCentavos(qtdEnviada, casasQtd, precoEnviado, casasPreco, arredonda) *
                               descontoAcrescimoEnviado / 10000;

  // The unit and the long description only set what the item takes: the
  // item alone is booked, and the item count tells whether it was.
  for (size_t k = 0; k + 1 < comandos.size(); ++k) {
    AoSair restaura([this] { fsPassoSeguido = false; });
    fsPassoSeguido = true;
    EnviaDocumento(comandos[k], 0, false);
  }
  int64_t itens = fsItensConhecidos;
  EnviaLancamento(comandos.back(), 0, false, "VendeItem",
                  [this, &itens] { return ApuraContador(bematech::ComandoInfo(12), 2, "NumUltimoItem", 1, itens); });
  fsItensConhecidos = itens + 1;
  RegistraItemEnviado(qtdEnviada, casasQtd, precoEnviado, casasPreco, arredonda);
  RegistraDescontoAcrescimoEnviado(descontoAcrescimoEnviado);
  fsTotalPagoAcumulado = 0;
  fsRegistradores.clear();
}

void TVornECFBematech::SubtotalizaCupom(double descontoAcrescimo, const std::string& /*mensagemRodape*/) {
  // The subtotal moves the receipt to its payments (information 17, bit 1).
  EnviaLancamento(" " + CampoDescontoAcrescimo(descontoAcrescimo, "Desconto/Acréscimo do Subtotal"), 0, false,
                  "SubtotalizaCupom", [this]() -> TApura {
                    // A receipt the driver opened and has not subtotalled
                    // holds its items (bit 0) and no payment (bit 1).
                    const uint8_t antes = fsDocumentoConhecido == estVenda ? uint8_t{0x01} : LeFlagsFiscais();
                    return [this, antes] {
                      const uint8_t depois = LeFlagsFiscais();
                      TLeituraApuracao r;
                      r.Leitura = "Flags fiscais " + IntToStr(antes) + " -> " + IntToStr(depois);
                      if (BitLigado(depois, 1) == BitLigado(antes, 1))
                        r.Resultado = TApuracao::NaoFeito;
                      else if (BitLigado(depois, 1) && BitLigado(depois, 0))
                        r.Resultado = TApuracao::Feito;
                      return r;
                    };
                  });
  fsTotalPagoAcumulado = 0;
  // The day's discount and surcharge totals moved: the cached dump is old.
  fsRegistradores.clear();
  fsDocumentoConhecido = estPagamento;
}

void TVornECFBematech::EfetuaPagamento(const std::string& codFormaPagto, double valor,
                                       const std::string& observacao, bool /*imprimeVinculado*/) {
  const std::string centavos = CampoCentavos(valor, 14, "Valor do Pagamento");
  // The amount paid is information 22 on old firmware only; newer firmware
  // is not known to keep it there (the driver sums its own payments), and a
  // non-fiscal receipt has no reading of it at all: such a payment, once its
  // reply is lost, cannot be settled by a reading.
  const bool comLeitura = !fsPagamentoNaoFiscal && !fsProtocoloNovo;
  int64_t pago = fsPagoConhecidoCent;
  EnviaLancamento("H" + CodigoTabela(codFormaPagto, "Forma de Pagamento") + centavos + Copy(TextoCampo(observacao), 1, 80),
                  0, false, "EfetuaPagamento", [this, comLeitura, &centavos, &pago]() -> TApura {
                    if (!comLeitura) return SemLeitura();
                    return ApuraContador(bematech::ComandoInfo(22), 7, "TotalPago", StrToInt(centavos), pago);
                  });
  fsTotalPagoAcumulado += RoundTo2(valor);
  if (comLeitura) fsPagoConhecidoCent = pago + StrToInt(centavos);
}

void TVornECFBematech::FechaCupom(const std::string& observacao, int /*codigoExtra*/) {
  // Only trailing blanks go: the message's own line feeds are the caller's
  // layout, and one LF closes it unless it already ends with one.
  std::string obs = observacao;
  obs.erase(obs.find_last_not_of(' ') + 1);
  if (obs.empty() || obs.back() != LF) obs += LF;
  // The close leaves the printer with no document open.
  EnviaLancamento("\"" + Copy(obs, 1, 492), 15, true, "FechaCupom",
                  [this] { return ApuraFimDeDocumento(DocumentoAberto); });
  fsTotalPagoAcumulado = 0;
  fsRegistradores.clear();
  // The COO stays the closed document's.
  fsDocumentoConhecido = estDesconhecido;
  fsItensConhecidos = -1;
  fsPagoConhecidoCent = -1;
}

void TVornECFBematech::CancelaCupom() {
  const std::string info17 = RetornaInfoECF("17");
  const int f = static_cast<uint8_t>(CharEm(info17, 1));

  if (!BitLigado(f, 5)) {
    if (fsProtocoloNovo) {
      int g = 0;
      try {
        g = static_cast<uint8_t>(CharEm(LeByteDireto("#A"), 1));
      } catch (const std::exception&) {
        g = 0;
      }
      if (BitLigado(g, 6)) {
        try {
          EnviaDocumento("f", 5, true);
        } catch (const std::exception&) {
          // The cancel below decides.
        }
      }
    } else if (BitLigado(f, 0)) {
      // Old firmware cancels only a receipt that holds an item.
      VendeItem("00000", "CUPOM SERA CANCELADO", "NN", 1, 0.01, 0, "", "%", "D");
    }
  }

  // An open receipt cancelled leaves the printer free; the last receipt
  // cancelled on a free printer prints a cancellation with a COO of its own.
  EnviaLancamento(std::string(1, '\x0E'), 15, true, "CancelaCupom", [this]() -> TApura {
    const TVornECFEstado estadoAntes = EstadoDocumentoLido();
    const int64_t cooAntes = LeNumeroBCD("\x1E", 3, "NumCupom");
    return [this, estadoAntes, cooAntes] {
      const TVornECFEstado estado = EstadoDocumentoLido();
      const int64_t coo = LeNumeroBCD("\x1E", 3, "NumCupom");
      TLeituraApuracao r;
      r.Leitura = "Estado " + IntToStr(static_cast<int>(estadoAntes)) + " -> " + IntToStr(static_cast<int>(estado)) +
                  ", NumCupom " + IntToStr(cooAntes) + " -> " + IntToStr(coo);
      const bool cupomAberto = estadoAntes == estVenda || estadoAntes == estPagamento;
      if (estado == estadoAntes && coo == cooAntes)
        r.Resultado = TApuracao::NaoFeito;
      else if (cupomAberto && !DocumentoAberto(estado) && estado != estDesconhecido && coo == cooAntes)
        r.Resultado = TApuracao::Feito;
      else if (!cupomAberto && estado == estadoAntes &&
               ComparaContador("NumCupom", cooAntes, coo, 1, DigitosCOO).Resultado == TApuracao::Feito)
        r.Resultado = TApuracao::Feito;
      return r;
    };
  });
  fsTotalPagoAcumulado = 0;
  fsRegistradores.clear();
  EsqueceLivros();

  try {
    if (!MFD() || Estado() == estRelatorio) FechaRelatorio();
  } catch (const std::exception&) {
    // The receipt is cancelled; closing a report left open is a courtesy.
  }
}

void TVornECFBematech::CancelaItemVendido(int numItem) {
  // A cancelled item leaves the subtotal lower.
  EnviaLancamento(std::string(1, '\x1F') + CampoInteiro(numItem, 4, "Número do Item"), 0, false, "CancelaItemVendido",
                  [this]() -> TApura {
                    const int64_t antes = LeNumeroBCD("\x1D", 7, "Subtotal");
                    return [this, antes] {
                      const int64_t depois = LeNumeroBCD("\x1D", 7, "Subtotal");
                      return ComparaQueda("Subtotal", antes, depois);
                    };
                  });
  // The day's totals moved: the cached dump is old.
  fsRegistradores.clear();
  // Whether the printer keeps the number of a cancelled last item is its
  // own: the next item reads it.
  fsItensConhecidos = -1;
}

// ======== non-fiscal receipt ========

void TVornECFBematech::EmiteComprovanteNaoFiscal(const std::string& codCNF, double valor,
                                                 const std::string& codFormaPagto, const std::string& obs,
                                                 int codigoExtra) {
  if (fsProtocoloNovo) {
    TVornECFClass::EmiteComprovanteNaoFiscal(codCNF, valor, codFormaPagto, obs, codigoExtra);
    return;
  }
  // Old firmware prints a whole non-fiscal receipt with one command, sent
  // by the payment step (the one that names the payment method); the steps
  // still go through the component, which tells the mirror and the record of
  // the day what the receipt holds. The printer opens and finishes the
  // receipt with that one command.
  // What the printer would refuse is refused before any step runs.
  if (!AchaFPGIndice(codFormaPagto)) throw Exception("Forma de pagamento: " + codFormaPagto + " não encontrada");
  CodigoNaoFiscalAntigo(codCNF);
  CampoCentavos(valor, 14, "Valor do Comprovante Não Fiscal");
  TVornECF* comp = Owner();
  if (!comp) {
    EmiteNaoFiscalAntigo(codCNF, valor, codFormaPagto);
    return;
  }
  TVornECFNaoFiscalEmCurso doc(*comp, TVornECFNaoFiscalEmCurso::Pagamento, TVornECFNaoFiscalEmCurso::Pagamento);
  doc.Passo(doc.Abertura, [&] { comp->AbreNaoFiscal(""); });
  doc.Passo(doc.Item, [&] { comp->RegistraItemNaoFiscal(codCNF, valor, ""); });
  doc.Passo(doc.Subtotal, [&] { comp->SubtotalizaNaoFiscal(0, ""); });
  doc.Passo(doc.Pagamento, [&] { comp->EfetuaPagamentoNaoFiscal(codFormaPagto, valor, "", false); });
  doc.Passo(doc.Fechamento, [&] { comp->FechaNaoFiscal(obs, codigoExtra); });
}

void TVornECFBematech::EmiteNaoFiscalAntigo(const std::string& codCNF, double valor,
                                            const std::string& codFormaPagto) {
  TVornECFFormaPagamento* fpg = AchaFPGIndice(codFormaPagto);
  if (!fpg) throw Exception("Forma de pagamento: " + codFormaPagto + " não encontrada");
  EnviaDocumentoUnico(std::string(1, '\x19') + CodigoNaoFiscalAntigo(codCNF) +
                         CampoCentavos(valor, 14, "Valor do Comprovante Não Fiscal") +
                         CompletaDireita(fpg->Descricao, 16),
                     13, true);
}

void TVornECFBematech::AbreNaoFiscal(const std::string& cpfCnpj) {
  if (fsProtocoloNovo) {
    std::string doc = TrimRight(TextoCampo(cpfCnpj));
    if (!doc.empty()) doc = CompletaDireita(doc, 28);
    int64_t coo = fsCOOConhecido;
    EnviaLancamento("M" + doc, 5, true, "AbreNaoFiscal",
                    [this, &coo] { return ApuraContador("\x1E", 3, "NumCupom", 1, coo); });
    fsCOOConhecido = ContadorAdiante(coo, 1, DigitosCOO);
    fsDocumentoConhecido = estNaoFiscal;
    // A new receipt has no payments yet: the sum of a receipt cancelled
    // before must not show through TotalPago.
    fsTotalPagoAcumulado = 0;
  }
  fsCNFPendente.clear();
  fsValorCNFPendente = 0;
  fsNaoFiscalImpresso = false;
}

void TVornECFBematech::RegistraItemNaoFiscal(const std::string& codCNF, double valor, const std::string& /*obs*/) {
  if (fsProtocoloNovo) {
    std::string codigo = codCNF;
    if (codigo == "SA")
      codigo = "29";
    else if (codigo == "SU")
      codigo = "30";
    const std::string centavos = CampoCentavos(valor, 14, "Valor do Item Não Fiscal");
    // The subtotal the printer answers is the fiscal receipt's: a non-fiscal
    // item need not move it, so no reading settles the item.
    EnviaLancamento("N" + CodigoTabela(codigo, "Comprovante Não Fiscal") + centavos, 0, false, "RegistraItemNaoFiscal",
                    [] { return SemLeitura(); });
    return;
  }
  if (!fsCNFPendente.empty()) throw Exception("Essa versão de ECF apenas permite o registro de 1 Item não Fiscal");
  fsCNFPendente = codCNF;
  fsValorCNFPendente = valor;
}

void TVornECFBematech::SubtotalizaNaoFiscal(double descontoAcrescimo, const std::string& /*mensagemRodape*/) {
  if (fsProtocoloNovo) {
    const std::string cmd = "O" + CampoDescontoAcrescimo(descontoAcrescimo, "Desconto/Acréscimo do Subtotal");
    // A subtotal without discount or surcharge books no money.
    const int64_t centavos = StrToInt(cmd.substr(2));
    if (centavos == 0) {
      AoSair restaura([this] { fsPassoSeguido = false; });
      fsPassoSeguido = true;
      EnviaDocumento(cmd, 0, false);
      return;
    }
    // As with its items, the fiscal subtotal does not show it.
    EnviaLancamento(cmd, 0, false, "SubtotalizaNaoFiscal", [] { return SemLeitura(); });
    return;
  }
  fsValorCNFPendente = std::max(0.0, fsValorCNFPendente + descontoAcrescimo);
}

void TVornECFBematech::EfetuaPagamentoNaoFiscal(const std::string& codFormaPagto, double valor,
                                                const std::string& observacao, bool imprimeVinculado) {
  fsFPGPendente.clear();
  if (fsProtocoloNovo) {
    AoSair restaura([this] { fsPagamentoNaoFiscal = false; });
    fsPagamentoNaoFiscal = true;
    EfetuaPagamento(codFormaPagto, valor, observacao, imprimeVinculado);
    return;
  }
  fsFPGPendente = codFormaPagto;
  // The payment completes what the printer needs: the receipt is printed
  // now, so that the payment's record follows it and carries the COO the
  // printer gave it (an opening that sends nothing leaves the previous
  // document's COO until then).
  ImprimeNaoFiscalPendente();
}

void TVornECFBematech::ImprimeNaoFiscalPendente() {
  if (fsFPGPendente.empty() || fsCNFPendente.empty() || fsValorCNFPendente <= 0) return;
  fsDocumentoIncerto = false;
  try {
    EmiteNaoFiscalAntigo(fsCNFPendente, fsValorCNFPendente, fsFPGPendente);
  } catch (...) {
    // Whether the printer printed it cannot be told: a second close must
    // not send it again on a guess.
    if (fsDocumentoIncerto) {
      fsCNFPendente.clear();
      fsFPGPendente.clear();
      fsValorCNFPendente = 0;
    }
    throw;
  }
  // Printed: the item is no longer pending, so a repeated close (or the
  // recovery of the free state) does not book the cash movement twice.
  fsCNFPendente.clear();
  fsFPGPendente.clear();
  fsValorCNFPendente = 0;
  fsNaoFiscalImpresso = true;
}

void TVornECFBematech::FechaNaoFiscal(const std::string& observacao, int codigoExtra) {
  if (fsProtocoloNovo) {
    FechaCupom(observacao, codigoExtra);
    return;
  }
  // Printed by its payment, unless the item came after it.
  ImprimeNaoFiscalPendente();
  fsNaoFiscalImpresso = false;
}

void TVornECFBematech::CancelaNaoFiscal() {
  if (!fsProtocoloNovo) {
    // Before its payment nothing of it was sent. Once printed, the receipt
    // is booked: a cancel would be recorded for a receipt the printer keeps.
    if (fsNaoFiscalImpresso)
      throw Exception("Comprovante Não Fiscal já impresso pela Impressora " + fpModeloStr +
                      ": não pode ser cancelado e permanece registrado.");
    fsCNFPendente.clear();
    fsFPGPendente.clear();
    fsValorCNFPendente = 0;
    return;
  }
  EnviaLancamento("Q", 0, false, "CancelaNaoFiscal", [this] {
    return ApuraFimDeDocumento([](TVornECFEstado e) { return e == estNaoFiscal; });
  });
  fsTotalPagoAcumulado = 0;
  EsqueceLivros();
}

// ======== reports and linked receipts ========

void TVornECFBematech::AbreRelatorioGerencial(int indice) {
  if (MFD() && indice > 0) {
    const std::string codigo = CampoInteiro(indice, 2, "Índice do Relatório Gerencial");
    if (!AchaRGIndice(codigo)) throw Exception("Relatório Gerencial: " + codigo + " não foi cadastrado.");
    EnviaDocumentoUnico("S" + codigo, 10, true, "AbreRelatorioGerencial");
    return;
  }
  // The report opens under a COO of its own.
  EnviaDocumentoUnico(std::string(1, '\x14'), 30, true, "AbreRelatorioGerencial");
}

void TVornECFBematech::LinhaRelatorioGerencial(const std::string& linha, int /*codigoExtra*/) {
  ImprimeTextoRelatorio(linha, std::string(1, '\x14'));
}

void TVornECFBematech::AbreCupomVinculado(const std::string& COO, const std::string& codFormaPagto,
                                          const std::string& /*codComprovanteNaoFiscal*/, double valor) {
  TVornECFFormaPagamento* fpg = AchaFPGIndice(codFormaPagto);
  if (!fpg) throw Exception("Forma de Pagamento: " + codFormaPagto + " não foi cadastrada.");
  const std::string descricao = CompletaDireita(fpg->Descricao, 16);

  if (valor > 0 && (fsProtocoloNovo || VersaoFirmware() > 309)) {
    // The full form names the receipt and the value; the COO is a number the
    // printer reads in 6 digits, never a cut one.
    const std::string coo = Trim(COO);
    if (!coo.empty()) CampoCodigo(coo, 1, 6, TipoCodigo::Digitos, "COO");
    const std::string cmd = "B" + descricao + CampoCentavos(valor, 14, "Valor do Cupom Vinculado") +
                            ZerosEsquerda(coo, 6);
    try {
      EnviaDocumentoUnico(cmd, 10, true, "AbreCupomVinculado");
      return;
    } catch (const EVornECFResultadoDesconhecido&) {
      // Perhaps open: the short form must not open a second one.
      throw;
    } catch (const std::exception&) {
      // Not opened (the COO says so): firmware that does not know the full
      // form takes the short one.
    }
  }
  // The linked receipt opens under a COO of its own.
  EnviaDocumentoUnico("B" + descricao, 10, true, "AbreCupomVinculado");
}

void TVornECFBematech::LinhaCupomVinculado(const std::string& linha) {
  ImprimeTextoRelatorio(linha, "C");
}

void TVornECFBematech::FechaRelatorio() {
  EnviaDocumento(std::string(1, '\x15'), 10, true);
}

// ======== cheque ========

void TVornECFBematech::ImprimeCheque(const std::string& banco, double valor, const std::string& favorecido,
                                     const std::string& cidade, TDateTime data, const std::string& observacao) {
  const std::string codigo = InteiroComZeros(StrToInt(Trim(banco)), 3);
  TVornCHQModelo* modelo = fsModelosCheque ? fsModelosCheque->AchaModeloCheque(codigo) : nullptr;
  if (!modelo) throw Exception("Modelo de cheque do Banco: " + codigo + " não encontrado");

  std::string cmd = "9" + CampoCentavos(std::fabs(valor), 14, "Valor do Cheque") + CompletaDireita(TextoCampo(favorecido), 45) +
                    CompletaEsquerda(Trim(TextoCampo(cidade)), 27) +
                    FormatDateTime("ddmmyyyy", CampoData(data, "Data do Cheque", 1900, 9999));
  for (int p : modelo->Parametros) cmd += static_cast<char>(p & 0xFF);
  cmd += Copy(observacao, 1, 120);
  EnviaDocumento(cmd, 0, false);
}

void TVornECFBematech::CancelaImpressaoCheque() {
  EnviaDocumento(">1", 0, false);
}

// ======== other operations ========

void TVornECFBematech::AbreGaveta() {
  EnviaDocumento(std::string(1, '\x16') + "d", 0, false);
  Sleep(100);
}

void TVornECFBematech::CortaPapel(bool cortaParcial) {
  if (!MFD()) {
    TVornECFClass::CortaPapel(cortaParcial);
    return;
  }
  if (Estado() != estRelatorio) return;
  try {
    LinhaRelatorioGerencial(std::string(1, ESC) + (cortaParcial ? "m" : "w"), 0);
    Sleep(100);
  } catch (const std::exception&) {
    // Printers without the cutter command feed lines instead.
    if (!BitLigado(fsST1, 2)) throw;
    TVornECFClass::CortaPapel(cortaParcial);
  }
}

void TVornECFBematech::RestauraEstadoLivre(bool permiteReducaoZ) {
  try {
    EnviaDocumento("F", 0, false);
  } catch (const std::exception&) {
    // Only an attempt; the base recovery follows.
  }
  Sleep(200);

  TVornECFClass::RestauraEstadoLivre(permiteReducaoZ);

  const TVornECFEstado estado = Estado();
  if (estado == estVenda || estado == estPagamento) {
    try {
      AbreCupom();
    } catch (const std::exception&) {
    }
    try {
      CancelaCupom();
    } catch (const std::exception&) {
    }
  }
}

void TVornECFBematech::ImpactoAgulhas(int nivelForca) {
  if (fsProtocoloNovo || VersaoFirmware() <= 309)
    throw Exception("Comando para aumentar o impacto das agulhas não disponível neste modelo de ECF.");
  const int nivel = std::clamp(nivelForca, 1, 3);
  EnviaDocumento("|" + IntToStr(nivel), 0, false);
}

}  // namespace vorn
