// SwedaSTX documents: the fiscal receipt, the X and Z readings and the
// drawer. Commands are a two-digit number and fields separated by "|": a
// "|" or a frame byte inside a text would move every field after it, so texts
// are cleaned and numbers and codes checked before anything is sent.
#include <cmath>

#include "core/VornMensagens.h"
#include "core/VornNumeros.h"
#include "core/VornUtil.h"
#include "platform/AoSair.h"
#include "drivers/comum/Campos.h"
#include "drivers/swedastx/SwedaSTXProtocolo.h"
#include "drivers/swedastx/VornECFSwedaSTX.h"

namespace vorn {

namespace {

// A text for one field: no control byte (an ETX would end the frame) and no
// "|" (it would start the next field).
std::string TextoSTX(const std::string& texto) {
  std::string r = TextoCampo(texto);
  for (char& c : r)
    if (c == '|') c = ' ';
  return r;
}

// A closing or payment message keeps its line breaks; every other control
// byte and the field separator go as blanks.
std::string MensagemSTX(const std::string& texto) {
  std::string r = texto;
  for (char& c : r) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (c == '|' || ((b < 32 || b == 127) && c != '\r' && c != '\n')) c = ' ';
  }
  return r;
}

// A number written with `decimais` decimals: finite, not negative and within
// the 12 integer digits the printer's fields hold.
std::string Valor(int decimais, double valor, const std::string& campo) {
  const int casas = std::max(0, std::min(decimais, 6));
  ValorCampo(valor, std::pow(10.0, casas), 12 + casas, campo);
  return swedastx::FormataValor(casas, valor);
}

// A code for a "|" field: printable, without the separator.
const std::string& Codigo(const std::string& codigo, int larguraMax, const std::string& campo) {
  CampoCodigo(codigo, 1, larguraMax, TipoCodigo::Imprimivel, campo);
  if (codigo.find('|') != std::string::npos) RecusaCampo(campo, codigo, "o ECF não aceita \"|\"");
  return codigo;
}

}  // namespace

std::string TVornECFSwedaSTX::EnviaImpressao(const std::string& cmd) {
  // A call refused because a command still waits must not touch the flag
  // that command runs with; otherwise the flag holds for this command only,
  // also when it fails before its read loop begins.
  if (AguardandoResposta()) return EnviaComando(cmd);
  AoSair restaura([this] { fpAguardaImpressao = false; });
  fpAguardaImpressao = true;
  return EnviaComando(cmd);
}

// ---- settling a booking whose exchange failed ----

void TVornECFSwedaSTX::EsqueceLivros() {
  fsCOOConhecido = -1;
  fsSubtotalConhecido = -1;
  fsPagoConhecido = -1;
  fsDocumentoConhecido = estDesconhecido;
}

int64_t TVornECFSwedaSTX::LeContador(const std::string& registrador, int inicio, int tamanho,
                                     const std::string& campo) {
  // A reading changes nothing: one that fails is asked again a few times
  // before the step it settles is given up.
  constexpr int Tentativas = 3;
  for (int vez = 1;; ++vez) {
    std::string texto;
    try {
      texto = Trim(Campo(registrador, inicio, tamanho));
    } catch (const EVornECFSemResposta&) {
      if (vez >= Tentativas || fsRecusado) throw;
      continue;
    }
    int64_t v = 0;
    if (!texto.empty() && texto.size() <= 18 && texto.find_first_not_of("0123456789") == std::string::npos &&
        TryStrToInt(texto, v))
      return v;
    // The register comes from the cache: a damaged one is dropped and read
    // from the printer again.
    fsCache->Clear();
    if (vez >= Tentativas)
      throw EVornECFSemResposta("Resposta inválida da Impressora " + fpModeloStr + ": " + campo + " (" +
                                EscapaHexa(texto) + ")");
  }
}

TVornECFSwedaSTX::TApura TVornECFSwedaSTX::ApuraCampo(const std::string& registrador, int inicio, int tamanho,
                                                      const std::string& campo, int64_t passo, int64_t& conhecido) {
  if (conhecido < 0) conhecido = LeContador(registrador, inicio, tamanho, campo);
  const int64_t antes = conhecido;
  return [this, registrador, inicio, tamanho, campo, passo, antes] {
    // A counter goes round after the last number its field holds.
    return ComparaContador(campo, antes, LeContador(registrador, inicio, tamanho, campo), passo, tamanho);
  };
}

TVornECFSwedaSTX::TApura TVornECFSwedaSTX::ApuraEstado(TVornECFEstado de,
                                                       const std::function<bool(TVornECFEstado)>& feito) {
  const TVornECFEstado antes = fsDocumentoConhecido != estDesconhecido ? fsDocumentoConhecido : Estado();
  return [this, de, antes, feito] {
    TLeituraApuracao r;
    // estDesconhecido: any open fiscal receipt.
    const bool deAberto = de == estDesconhecido ? (antes == estVenda || antes == estPagamento) : antes == de;
    if (!deAberto) {
      r.Leitura = "Estado " + IntToStr(static_cast<int>(antes)) + " antes do passo";
      return r;
    }
    const TVornECFEstado depois = Estado();
    r.Leitura = "Estado " + IntToStr(static_cast<int>(antes)) + " -> " + IntToStr(static_cast<int>(depois));
    if (depois == antes)
      r.Resultado = TApuracao::NaoFeito;
    else if (depois != estDesconhecido && feito(depois))
      r.Resultado = TApuracao::Feito;
    return r;
  };
}

std::string TVornECFSwedaSTX::EnviaLancamento(const std::string& cmd, bool impressao, const std::string& operacao,
                                              const std::function<TApura()>& leAntes) {
  const TApura apura = LeAntesDoLancamento(operacao, leAntes, [this] { EsqueceLivros(); });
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
        return impressao ? EnviaImpressao(cmd) : EnviaComando(cmd);
      } catch (const std::exception&) {
        EsqueceLivros();
        // Never sent, or refused by the printer (a NAK, a refusal code):
        // the printer booked nothing.
        if (!fsQuadroTransmitido || fsRecusado) throw;
        falha = std::current_exception();
        handshakePerdido = fsHandshakePerdido;
      }
    }
    if (LiquidaLancamento(operacao, falha, apura)) return std::string();
    ReenviaSeOOperadorPedir(falha, handshakePerdido);
  }
}

namespace {

bool DocumentoAbertoSTX(TVornECFEstado e) {
  return e == estVenda || e == estPagamento || e == estNaoFiscal || e == estRelatorio;
}

}  // namespace

void TVornECFSwedaSTX::AbreCupom() {
  TVornECFConsumidor* c = Consumidor();
  if (c && !Trim(c->Documento).empty()) {
    EnviaComando("12|" + Copy(TextoSTX(Trim(c->Documento)), 1, 20) + "|" + Copy(TextoSTX(c->Nome), 1, 30) + "|" +
                 Copy(TextoSTX(c->Endereco), 1, 79) + "|0");
    c->Enviado = true;
  }
  // A paper-low condition of the new receipt is announced at once.
  fpUltimoAvisoPoucoPapel = 0;
  // The receipt gets the next COO.
  int64_t coo = fsCOOConhecido;
  EnviaLancamento("01", true, "AbreCupom", [this, &coo] { return ApuraCampo("A4", 33, 6, "NumCupom", 1, coo); });
  fsCOOConhecido = coo + 1;
  fsDocumentoConhecido = estVenda;
  // The subtotal and the amount paid are read before the first item and the
  // first payment: a new receipt may show the last one's until it books.
  fsSubtotalConhecido = -1;
  fsPagoConhecido = -1;
}

void TVornECFSwedaSTX::VendeItem(const std::string& codigo, const std::string& descricao,
                                 const std::string& aliquotaICMS, double qtd, double valorUnitario,
                                 double valorDescontoAcrescimo, const std::string& unidade,
                                 const std::string& tipoDescontoAcrescimo, const std::string& descontoAcrescimo) {
  if (qtd > 9999) throw EVornECFCMDInvalido("Quantidade deve ser inferior a 9999.");
  // Every field checked before the first command goes.
  const int casasQtd = std::max(0, std::min(fpDecimaisQtd, 6));
  if (ValorCampo(qtd, std::pow(10.0, casasQtd), 4 + casasQtd, "Quantidade") == 0)
    RecusaCampo("Quantidade", FloatToStr(qtd), "deve ser maior que zero");
  std::string cmd = "02|" + Valor(fpDecimaisQtd, qtd, "Quantidade") + "|" + Trim(Copy(TextoSTX(codigo), 1, 14)) +
                    "|" + Valor(fpDecimaisPreco, valorUnitario, "Preço Unitário") + "|" +
                    Trim(Copy(TextoSTX(unidade), 1, 2)) + "|" + Codigo(aliquotaICMS, 5, "Alíquota") + "|" +
                    Trim(Copy(TextoSTX(descricao), 1, 33));
  if (fsLetraFirmware > "D") cmd += "|A";
  std::string descAcr;
  if (valorDescontoAcrescimo > 0) {
    descAcr = std::string(AcrescimoNoItem(valorDescontoAcrescimo, descontoAcrescimo) ? "03" : "04") + "|" +
              Valor(2, valorDescontoAcrescimo, "Desconto/Acréscimo do Item") + (tipoDescontoAcrescimo == "%" ? "%" : "");
  } else if (!std::isfinite(valorDescontoAcrescimo)) {
    RecusaCampo("Desconto/Acréscimo do Item", "não numérico", "um número");
  }
  // The item as the printer takes it: the quantity and the price with the
  // decimals its fields hold (a two-decimal price field takes 2.675 as
  // 2,68), the total by its rounding. The subtotal moves by that total.
  const int casasPreco = std::max(0, std::min(fpDecimaisPreco, 6));
  int64_t qtdEnviada = 0, precoEnviado = 0;
  const bool enviados = EscalaDecimal(qtd, casasQtd, qtdEnviada) && EscalaDecimal(valorUnitario, casasPreco, precoEnviado);
  const int64_t totalItem =
      enviados ? TotalItemCentavos(qtdEnviada, casasQtd, precoEnviado, casasPreco, Arredonda()) : -1;
  int64_t subtotal = fsSubtotalConhecido;
  EnviaLancamento(cmd, false, "VendeItem", [this, totalItem, &subtotal]() -> TApura {
    if (totalItem < 0) return [] { return TLeituraApuracao{}; };
    return ApuraCampo("L1", 26, 13, "Subtotal", totalItem, subtotal);
  });
  fsSubtotalConhecido = totalItem < 0 ? -1 : subtotal + totalItem;
  fsDocumentoConhecido = estVenda;
  if (enviados) RegistraItemEnviado(qtdEnviada, casasQtd, precoEnviado, casasPreco, Arredonda());
  if (!descAcr.empty()) {
    int64_t valor = 0;
    int64_t cent = -1;
    if (enviados && EscalaDecimal(valorDescontoAcrescimo, 2, valor)) {
      // A percentage is of the item total, to the nearest cent.
      cent = tipoDescontoAcrescimo == "%" ? (ItemEnviado().TotalCent * valor + 5000) / 10000 : valor;
      if (!AcrescimoNoItem(valorDescontoAcrescimo, descontoAcrescimo)) cent = -cent;
    }
    subtotal = fsSubtotalConhecido;
    const bool sabido = enviados && EscalaDecimal(valorDescontoAcrescimo, 2, valor);
    EnviaLancamento(descAcr, false, "DescontoAcrescimoItem", [this, sabido, cent, &subtotal]() -> TApura {
      if (!sabido) return [] { return TLeituraApuracao{}; };
      return ApuraCampo("L1", 26, 13, "Subtotal", cent, subtotal);
    });
    fsSubtotalConhecido = sabido ? subtotal + cent : -1;
    fsDocumentoConhecido = estVenda;
    if (sabido) RegistraDescontoAcrescimoEnviado(cent);
  }
}

void TVornECFSwedaSTX::SubtotalizaCupom(double descontoAcrescimo, const std::string& /*mensagemRodape*/) {
  if (!std::isfinite(descontoAcrescimo)) RecusaCampo("Desconto/Acréscimo do Subtotal", "não numérico", "um número");
  if (descontoAcrescimo != 0) {
    const std::string cmd = descontoAcrescimo < 0
                                ? "55|" + Valor(2, std::fabs(descontoAcrescimo), "Desconto do Subtotal")
                                : "54|" + Valor(2, descontoAcrescimo, "Acréscimo do Subtotal");
    int64_t cent = 0;
    EscalaDecimal(std::fabs(descontoAcrescimo), 2, cent);
    if (descontoAcrescimo < 0) cent = -cent;
    int64_t subtotal = fsSubtotalConhecido;
    EnviaLancamento(cmd, false, "SubtotalizaCupom",
                    [this, cent, &subtotal] { return ApuraCampo("L1", 26, 13, "Subtotal", cent, subtotal); });
    fsSubtotalConhecido = subtotal + cent;
    fsDocumentoConhecido = estVenda;
  }
  // The receipt moves to its payments.
  EnviaLancamento("64", false, "SubtotalizaCupom", [this] {
    return ApuraEstado(estVenda, [](TVornECFEstado e) { return e == estPagamento; });
  });
  fsDocumentoConhecido = estPagamento;
}

void TVornECFSwedaSTX::EfetuaPagamento(const std::string& codFormaPagto, double valor, const std::string& observacao,
                                       bool /*imprimeVinculado*/) {
  const std::string cmd = "06|" + Codigo(codFormaPagto, 2, "Forma de Pagamento") + "|" +
                          Valor(2, valor, "Valor do Pagamento") + "|" + Copy(MensagemSTX(observacao), 1, 84);
  int64_t cent = 0;
  EscalaDecimal(valor, 2, cent);
  int64_t pago = fsPagoConhecido;
  // The amount paid moves by the payment.
  EnviaLancamento(cmd, false, "EfetuaPagamento",
                  [this, cent, &pago] { return ApuraCampo("L1", 52, 13, "TotalPago", cent, pago); });
  fsPagoConhecido = pago + cent;
  fsDocumentoConhecido = estPagamento;
}

void TVornECFSwedaSTX::FechaCupom(const std::string& observacao, int /*codigoExtra*/) {
  // The close leaves no document open.
  EnviaLancamento("07|" + Copy(MensagemSTX(observacao), 1, 800), true, "FechaCupom", [this] {
    return ApuraEstado(estDesconhecido, [](TVornECFEstado e) { return !DocumentoAbertoSTX(e); });
  });
  // The COO stays the closed receipt's.
  fsDocumentoConhecido = estDesconhecido;
  fsSubtotalConhecido = -1;
  fsPagoConhecido = -1;
}

void TVornECFSwedaSTX::CancelaCupom() {
  // An open receipt cancelled leaves no document open; the cancel of the
  // last receipt on a free printer has no reading that shows it.
  EnviaLancamento("08", false, "CancelaCupom", [this]() -> TApura {
    const TVornECFEstado antes = fsDocumentoConhecido != estDesconhecido ? fsDocumentoConhecido : Estado();
    if (antes != estVenda && antes != estPagamento) return [] { return TLeituraApuracao{}; };
    return ApuraEstado(antes, [](TVornECFEstado e) { return !DocumentoAbertoSTX(e); });
  });
  EsqueceLivros();
  // The receipt is cancelled: a failure of the tidy-up after it must not
  // tell the caller otherwise (a second cancel would take the receipt
  // before); the log keeps it.
  try {
    FechaRelatorio();
  } catch (const std::exception& e) {
    GravaLog(fpModeloStr + ": CancelaCupom feito; FechaRelatorio falhou depois: " + MensagemDe(e));
  }
}

void TVornECFSwedaSTX::CancelaItemVendido(int numItem) {
  const std::string cmd = "05|" + IntToStr(ValorCampo(numItem, 1, 4, "Número do Item"));
  // A cancelled item leaves the subtotal lower.
  EnviaLancamento(cmd, false, "CancelaItemVendido", [this]() -> TApura {
    const int64_t antes = LeContador("L1", 26, 13, "Subtotal");
    return [this, antes] {
      const int64_t depois = LeContador("L1", 26, 13, "Subtotal");
      return ComparaQueda("Subtotal", antes, depois);
    };
  });
  fsSubtotalConhecido = -1;
}

void TVornECFSwedaSTX::AbreGaveta() { EnviaComando("11"); }

void TVornECFSwedaSTX::LeituraX() {
  EnviaImpressao("15");
}

void TVornECFSwedaSTX::LeituraXSerial(TLinhas& linhas) {
  const std::string r = EnviaComando("15|TXT|CPWIN");
  linhas = LinhasDeTexto(swedastx::ExtraiDadosBlocos(r));
}

void TVornECFSwedaSTX::ReducaoZ(TDateTime dataHora) {
  std::string cmd = "16";
  if (dataHora != 0) {
    CampoData(dataHora, "Data/Hora da Redução Z", 1900, 9999);
    cmd += "|" + FormatDateTime("dd/mm/yyyy", dataHora) + "|" + FormatDateTime("hh:nn:ss", dataHora);
  }
  // The reduction prints under a COO of its own.
  int64_t coo = fsCOOConhecido;
  EnviaLancamento(cmd, true, "ReducaoZ", [this, &coo] { return ApuraCampo("A4", 33, 6, "NumCupom", 1, coo); });
  EsqueceLivros();
}

// The printer changes daylight saving time by itself: nothing to send.
void TVornECFSwedaSTX::MudaHorarioVerao() {}

void TVornECFSwedaSTX::MudaHorarioVerao(bool eHorarioVerao) {
  if (eHorarioVerao != HorarioVerao()) MudaHorarioVerao();
}

}  // namespace vorn
