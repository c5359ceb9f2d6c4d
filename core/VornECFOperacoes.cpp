// The component's operations. Each one follows the same order: the operation
// text for the command log, the driver's operation, the receipt mirror, then
// the linked RFD writer. A failure of the driver stops the operation before the
// mirror and the record.
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "platform/AoSair.h"
#include "core/VornECF.h"
#include "core/VornUtil.h"
#include "platform/DataHora.h"
#include "platform/Texto.h"
#include "core/VornItemPrevisto.h"
#include "rfd/VornRFD.h"

namespace vorn {

namespace {

// Numbers in log texts: the general number format with the local separator.
std::string N(double v) { return FloatToStr(v); }
std::string N(int v) { return IntToStr(v); }
// Booleans in log texts.
std::string B(bool v) { return v ? "-1" : "0"; }
std::string D(TDateTime d) { return FormatDateTime("dd/mm/yyyy", d); }

// Observations of a payment: one printable line.
std::string LimpaObservacaoPagamento(const std::string& obs) {
  std::string r = TextoImprimivel(TrimRight(obs));
  std::string semQuebras;
  semQuebras.reserve(r.size());
  for (char c : r)
    if (c != '\r' && c != '\n') semQuebras += c;
  return semQuebras;
}

// Footer and closing texts: CR LF to LF, printable, "|" starts a new line.
std::string LimpaMensagem(const std::string& msg) {
  return StringReplaceAll(TextoImprimivel(StringReplaceAll(msg, "\r\n", "\n")), "|", "\n");
}

// After the printer did the operation: the mirror, then the record. The record
// does not wait on a display, so a mirror that fails (a tag that reads the
// printer, an application's handler) is raised only once the record is made.
template <class E, class R>
void EspelhoERegistro(TVornECF& ecf, E espelho, R registro) {
  std::exception_ptr falha;
  if (ecf.MemoAtivo()) {
    try {
      espelho();
    } catch (...) {
      falha = std::current_exception();
    }
  }
  if (ecf.RFDAtivo()) registro();
  if (falha) std::rethrow_exception(falha);
}

void SemRegistro() {}

// A change of the open receipt the registry records: the writer notes it
// before the printer is told (so that a stop at any moment is settled against
// the printer at the next activation), then the driver runs. A failure the
// printer reported forgets it; one whose outcome is unknown leaves it noted,
// to be settled by asking the printer before anything else is recorded.
template <class A, class D>
void AnunciaEExecuta(TVornECF& ecf, A anuncio, D driver) {
  const bool registra = ecf.RFDAtivo();
  if (registra) ecf.RFD()->Anuncia(anuncio);
  try {
    driver();
  } catch (const EVornECFSemResposta&) {
    throw;
  } catch (...) {
    if (registra) ecf.RFD()->DesisteAnuncio();
    throw;
  }
}

// The cancel of a receipt, announced like the changes above but kept noted
// after any failure: drivers raise a plain refusal for a reply that came
// back broken even though the printer cancelled, so the writer settles it
// from the printer's own books (the receipt it holds open, its day's
// cancellations) instead of taking the failure's word for it. A refusal the
// printer made shows there as nothing changed.
template <class A, class D>
void AnunciaCancelamento(TVornECF& ecf, A anuncio, D driver) {
  if (ecf.RFDAtivo()) ecf.RFD()->Anuncia(anuncio);
  driver();
}

// The mirror's item line: each letter of the mask is filled with its field,
// left- or right-aligned over the positions holding that letter. Positions are
// taken from the mask itself, so a value holding a later letter is never
// filled over.
std::string PreencheMascara(const std::string& mascara,
                            const std::vector<std::pair<char, std::pair<std::string, bool>>>& campos) {
  std::string r = mascara;
  for (const auto& [letra, campo] : campos) {
    const auto& [valor, direita] = campo;
    std::vector<size_t> pos;
    for (size_t i = 0; i < mascara.size(); ++i)
      if (mascara[i] == letra) pos.push_back(i);
    if (pos.empty()) continue;
    std::string v = valor;
    if (v.size() > pos.size()) v = direita ? v.substr(v.size() - pos.size()) : v.substr(0, pos.size());
    for (size_t p : pos) r[p] = ' ';
    const size_t inicio = direita ? pos.size() - v.size() : 0;
    for (size_t k = 0; k < v.size(); ++k) r[pos[inicio + k]] = v[k];
  }
  return r;
}

std::string PadraoDecimais(int decimais) {
  return decimais > 0 ? "0." + std::string(static_cast<size_t>(decimais), '0') : "0";
}

// The Z-report data text of a printer without a record of its reduction:
// the figures read before it, the reduction's own counters when read after
// it, and the writer's section with the counters before it and what could
// not be read.
std::string TextoAntesReducaoZ(const TVornDadosReducaoZ& antes, const std::optional<std::string>& crz,
                               const std::optional<std::string>& coo) {
  TVornDadosReducaoZ z = antes;
  z.NumCRZ = crz;
  z.NumCOO = coo;
  // A list that could not be read is left out, with the sums built on it.
  if (z.AliquotasIncompletas) z.Aliquotas.reset();
  std::string t = TextoReducaoZ(z) + "\r\n[VornRFD]\r\n";
  if (antes.NumCRZ) t += "CRZAntes = " + Trim(*antes.NumCRZ) + "\r\n";
  if (antes.NumCOO) t += "COOAntes = " + Trim(*antes.NumCOO) + "\r\n";
  if (antes.AliquotasIncompletas) t += "NaoLidos = Aliquotas\r\n";
  return t;
}

}  // namespace

// ---- log text ----

void TVornECF::OperacaoLog(const std::string& texto) {
  fsECF->SetOperacaoLog(texto);
  fsECF->SetComandoEnviado("");
  fsECF->SetRespostaComando("");
}

// ---- getters that log ----

std::string TVornECF::NumCupom() { OperacaoLog("NumCupom"); return fsECF->NumCupom(); }
std::string TVornECF::NumECF() { OperacaoLog("NumECF"); return fsECF->NumECF(); }
std::string TVornECF::NumCRO() { OperacaoLog("NumCRO"); return fsECF->NumCRO(); }
std::string TVornECF::NumCCF() { OperacaoLog("NumCCF"); return fsECF->NumCCF(); }
std::string TVornECF::NumGNF() { OperacaoLog("NumGNF"); return fsECF->NumGNF(); }
std::string TVornECF::NumGRG() { OperacaoLog("NumGRG"); return fsECF->NumGRG(); }
std::string TVornECF::NumCDC() { OperacaoLog("NumCDC"); return fsECF->NumCDC(); }
std::string TVornECF::NumSerie() { OperacaoLog("NumSerie"); return fsECF->NumSerie(); }
std::string TVornECF::NumVersao() { OperacaoLog("NumVersao"); return fsECF->NumVersao(); }
std::string TVornECF::NumCRZ() { OperacaoLog("NumCRZ"); return fsECF->NumCRZ(); }
std::string TVornECF::CNPJ() { OperacaoLog("CNPJ"); return fsECF->CNPJ(); }
std::string TVornECF::IE() { OperacaoLog("IE"); return fsECF->IE(); }
std::string TVornECF::SubModeloECF() { OperacaoLog("SubModeloECF"); return fsECF->SubModeloECF(); }
TVornECFEstado TVornECF::Estado() { OperacaoLog("Estado"); return fsECF->Estado(); }
bool TVornECF::Arredonda() { OperacaoLog("Arredonda"); return fsECF->Arredonda(); }
TDateTime TVornECF::DataMovimento() { OperacaoLog("DataMovimento"); return fsECF->DataMovimento(); }
int TVornECF::NumUltimoItem() { OperacaoLog("NumUltimoItem"); return fsECF->NumUltimoItem(); }
double TVornECF::GrandeTotal() { OperacaoLog("GrandeTotal"); return RoundTo2(fsECF->GrandeTotal()); }
double TVornECF::Subtotal() { OperacaoLog("Subtotal"); return RoundTo2(fsECF->Subtotal()); }
double TVornECF::TotalPago() { OperacaoLog("TotalPago"); return RoundTo2(fsECF->TotalPago()); }

TDateTime TVornECF::DataHora() { OperacaoLog("DataHora"); return fsECF->DataHora(); }
std::string TVornECF::NumLoja() { OperacaoLog("NumLoja"); return fsECF->NumLoja(); }
std::string TVornECF::IM() { OperacaoLog("IM"); return fsECF->IM(); }
std::string TVornECF::Cliche() { OperacaoLog("Cliche"); return fsECF->Cliche(); }
std::string TVornECF::NumUsuario() { OperacaoLog("NumUsuario"); return fsECF->NumUsuario(); }
TDateTime TVornECF::DataHoraSwBasico() { OperacaoLog("DataHoraSwBasico"); return fsECF->DataHoraSwBasico(); }
std::string TVornECF::PAF() { OperacaoLog("PAF"); return fsECF->PAF(); }
std::string TVornECF::NumCOOInicioDia() { OperacaoLog("NumCOOInicioDia"); return fsECF->NumCOOInicioDia(); }
double TVornECF::VendaBruta() { OperacaoLog("VendaBruta"); return RoundTo2(fsECF->VendaBruta()); }
double TVornECF::TotalAcrescimos() { OperacaoLog("TotalAcrescimos"); return RoundTo2(fsECF->TotalAcrescimos()); }
double TVornECF::TotalCancelamentos() {
  OperacaoLog("TotalCancelamentos");
  return RoundTo2(fsECF->TotalCancelamentos());
}
double TVornECF::TotalDescontos() { OperacaoLog("TotalDescontos"); return RoundTo2(fsECF->TotalDescontos()); }
double TVornECF::TotalSubstituicaoTributaria() {
  OperacaoLog("TotalSubstituicaoTributaria");
  return RoundTo2(fsECF->TotalSubstituicaoTributaria());
}
double TVornECF::TotalNaoTributado() { OperacaoLog("TotalNaoTributado"); return RoundTo2(fsECF->TotalNaoTributado()); }
double TVornECF::TotalIsencao() { OperacaoLog("TotalIsencao"); return RoundTo2(fsECF->TotalIsencao()); }
double TVornECF::TotalNaoFiscal() { OperacaoLog("TotalNaoFiscal"); return RoundTo2(fsECF->TotalNaoFiscal()); }
double TVornECF::TotalAcrescimosISSQN() {
  OperacaoLog("TotalAcrescimosISSQN");
  return RoundTo2(fsECF->TotalAcrescimosISSQN());
}
double TVornECF::TotalCancelamentosISSQN() {
  OperacaoLog("TotalCancelamentosISSQN");
  return RoundTo2(fsECF->TotalCancelamentosISSQN());
}
double TVornECF::TotalDescontosISSQN() {
  OperacaoLog("TotalDescontosISSQN");
  return RoundTo2(fsECF->TotalDescontosISSQN());
}
double TVornECF::TotalIsencaoISSQN() { OperacaoLog("TotalIsencaoISSQN"); return RoundTo2(fsECF->TotalIsencaoISSQN()); }
double TVornECF::TotalNaoTributadoISSQN() {
  OperacaoLog("TotalNaoTributadoISSQN");
  return RoundTo2(fsECF->TotalNaoTributadoISSQN());
}
double TVornECF::TotalSubstituicaoTributariaISSQN() {
  OperacaoLog("TotalSubstituicaoTributariaISSQN");
  return RoundTo2(fsECF->TotalSubstituicaoTributariaISSQN());
}
bool TVornECF::SensorGaveta() { OperacaoLog("SensorGaveta"); return fsECF->SensorGaveta(); }
bool TVornECF::SensorPoucoPapel() { OperacaoLog("SensorPoucoPapel"); return fsECF->SensorPoucoPapel(); }
bool TVornECF::HorarioVerao() { OperacaoLog("HorarioVerao"); return fsECF->HorarioVerao(); }
bool TVornECF::SensorCheque() { OperacaoLog("SensorCheque"); return fsECF->SensorCheque(); }
bool TVornECF::EmLinha(int timeOut) { OperacaoLog("EmLinha"); return fsECF->EmLinha(timeOut); }

// ---- getters that do not log ----

std::string TVornECF::RFDID() const { return fsECF->RFDID(); }
bool TVornECF::MFD() const { return fsECF->MFD(); }
std::string TVornECF::DadosUltimaReducaoZ() { return fsECF->DadosUltimaReducaoZ(); }
// Windows-1252 like every text the component returns.
std::string TVornECF::DescricaoModelo() const { return fsECF->DescricaoModelo(); }
TVornECFConsumidor* TVornECF::Consumidor() const { return fsECF->Consumidor(); }
TVornECFCodBarras* TVornECF::CodBarras() const { return fsECF->CodBarras(); }

// ---- tables ----

TVornECFAliquotas* TVornECF::Aliquotas() { OperacaoLog("Aliquotas"); return fsECF->Aliquotas(); }
TVornECFFormasPagamento* TVornECF::FormasPagamento() {
  OperacaoLog("FormasPagamento");
  return fsECF->FormasPagamento();
}
TVornECFComprovantesNaoFiscais* TVornECF::ComprovantesNaoFiscais() {
  OperacaoLog("ComprovantesNaoFiscais");
  return fsECF->ComprovantesNaoFiscais();
}
TVornECFRelatoriosGerenciais* TVornECF::RelatoriosGerenciais() {
  OperacaoLog("RelatoriosGerenciais");
  return fsECF->RelatoriosGerenciais();
}
TVornECFUnidadesMedida* TVornECF::UnidadesMedida() {
  OperacaoLog("UnidadesMedida");
  return fsECF->UnidadesMedida();
}

// ---- payments ----

void TVornECF::EfetuaPagamento(const std::string& codFormaPagto, double valor, const std::string& observacao,
                               bool imprimeVinculado) {
  TVornECFFormaPagamento* fpg = AchaFPGIndice(codFormaPagto);
  if (!fpg) throw Exception(Fmt("Forma de Pagamento: %s inválida", codFormaPagto));
  if (imprimeVinculado && !fpg->PermiteVinculado)
    throw Exception(Fmt("Forma de Pagamento: %s \nnão permite Cupom Vinculado", codFormaPagto));
  // The entry may be replaced by a table read inside the driver.
  const std::string descricao = fpg->Descricao;
  const std::string obs = LimpaObservacaoPagamento(observacao);
  valor = RoundTo2(valor);

  OperacaoLog("EfetuaPagamento( " + codFormaPagto + " , " + N(valor) + " , " + obs + ", " + B(imprimeVinculado) +
              " )");
  AnunciaEExecuta(
      *this, [&] { fsRFD->EfetuaPagamento(descricao, valor); },
      [&] { fsECF->EfetuaPagamento(codFormaPagto, valor, obs, imprimeVinculado); });

  EspelhoERegistro(
      *this, [&] { MemoEfetuaPagamento(descricao, obs, valor); },
      [&] { fsRFD->EfetuaPagamento(descricao, valor); });
}

void TVornECF::EfetuaPagamentoNaoFiscal(const std::string& codFormaPagto, double valor,
                                        const std::string& observacao, bool imprimeVinculado) {
  TVornECFFormaPagamento* fpg = AchaFPGIndice(codFormaPagto);
  if (!fpg) throw Exception(Fmt("Forma de Pagamento: %s inválida", codFormaPagto));
  if (imprimeVinculado && !fpg->PermiteVinculado)
    throw Exception(Fmt("Forma de Pagamento: %s \nnão permite Cupom Vinculado", codFormaPagto));
  const std::string descricao = fpg->Descricao;
  const std::string obs = LimpaObservacaoPagamento(observacao);
  valor = RoundTo2(valor);

  OperacaoLog("EfetuaPagamentoNaoFiscal( " + codFormaPagto + " , " + N(valor) + " , " + obs + ", " +
              B(imprimeVinculado) + " )");
  // The registry notes the payment before the printer is told, as it does a
  // fiscal receipt's changes: a stop at any moment is settled at the next
  // activation.
  const bool registra = RFDAtivo();
  if (registra) fsRFD->Anuncia([&] { fsRFD->EfetuaPagamento(descricao, valor); });
  PassoNaoFiscal(
      [&] {
        try {
          fsECF->EfetuaPagamentoNaoFiscal(codFormaPagto, valor, obs, imprimeVinculado);
        } catch (const EVornECFSemResposta&) {
          throw;
        } catch (...) {
          if (registra) fsRFD->DesisteAnuncio();
          throw;
        }
      },
      [this, descricao, obs, valor] {
        EspelhoERegistro(
            *this, [&] { MemoEfetuaPagamento(descricao, obs, valor); },
            [&] {
              // The receipt's opening first, where it waited for the printer
              // to give the receipt its COO; one the printer takes whole with
              // this payment is on the printer from now on, and the writer
              // records its opening with the payment.
              if (fsECF->AbreNaoFiscalNoPagamento())
                fsCNPendente = false;
              else
                RegistraAberturaNaoFiscal();
              fsRFD->EfetuaPagamento(descricao, valor);
            });
      });
}

void TVornECF::EstornaPagamento(const std::string& codFormaPagtoEstornar, const std::string& codFormaPagtoEfetivar,
                                double valor, const std::string& observacao) {
  const std::string obs = LimpaObservacaoPagamento(observacao);
  valor = RoundTo2(valor);
  // The registry keeps payments by method description: both methods must be
  // known, and the payment taken back recorded, before the printer moves it.
  std::string estornar, efetivar;
  if (RFDAtivo()) {
    for (const std::string* cod : {&codFormaPagtoEstornar, &codFormaPagtoEfetivar}) {
      TVornECFFormaPagamento* fpg = AchaFPGIndice(*cod);
      if (!fpg) throw Exception(Fmt("Forma de Pagamento: %s inválida", *cod));
      (cod == &codFormaPagtoEstornar ? estornar : efetivar) = fpg->Descricao;
    }
    fsRFD->VerificaEstorno(estornar, valor);
  }
  OperacaoLog("EstornaPagamento( " + codFormaPagtoEstornar + " , " + codFormaPagtoEfetivar + " , " + N(valor) +
              " , " + obs + " )");
  AnunciaEExecuta(
      *this, [&] { fsRFD->EstornaPagamento(estornar, efetivar, valor); },
      [&] { fsECF->EstornaPagamento(codFormaPagtoEstornar, codFormaPagtoEfetivar, valor, obs); });
  EspelhoERegistro(*this, [] {}, [&] { fsRFD->EstornaPagamento(estornar, efetivar, valor); });
}

// ---- fiscal receipt ----

void TVornECF::AbreCupom() {
  OperacaoLog("AbreCupom");
  try {
    fsECF->AbreCupom();
  } catch (const EVornECFSemResposta&) {
    // The printer may have opened it: the registry asks before it records
    // the next change on the receipt it holds.
    if (RFDAtivo()) fsRFD->ConfereCupomNoProximoPasso();
    throw;
  }
  EspelhoERegistro(
      *this,
      [&] {
        fsMemoOperacao = "abrecupom";
        MemoCabecalho();
        MemoAdicionaLinhas(fsMemoCabItens);
      },
      [&] { fsRFD->AbreCupom(); });
}

void TVornECF::LegendaInmetroProximoItem() {
  OperacaoLog("LegendaInmetroProximoItem");
  fsECF->LegendaInmetroProximoItem();
}

void TVornECF::VendeItem(const std::string& codigo, const std::string& descricao, const std::string& aliquotaICMS,
                         double qtd, double valorUnitario, double valorDescontoAcrescimo, const std::string& unidade,
                         const std::string& tipoDescontoAcrescimo, const std::string& descontoAcrescimo) {
  // An item the registry cannot number is not sold.
  if (RFDAtivo()) fsRFD->Cupom().VerificaNovoItem();
  OperacaoLog("VendeItem( " + codigo + " , " + descricao + " , " + aliquotaICMS + " , " + N(qtd) + " , " +
              N(valorUnitario) + " , " + N(valorDescontoAcrescimo) + " , " + unidade + " , " +
              tipoDescontoAcrescimo + " , " + descontoAcrescimo + " )");
  // The sign is read once, by the rule every driver follows: a text neither
  // rule accepts is refused here, before the printer sells anything.
  const bool acrescimo = AcrescimoNoItem(valorDescontoAcrescimo, descontoAcrescimo);
  // The registry takes the item's discount (negative) or surcharge in money;
  // a percentage applies to the item's value.
  double valorRFD = valorDescontoAcrescimo;
  if (tipoDescontoAcrescimo == "%") valorRFD = RoundTo2(RoundTo2(qtd * valorUnitario) * valorRFD / 100);
  if (!(valorRFD > 0))
    valorRFD = 0;
  else if (!acrescimo)
    valorRFD = -valorRFD;
  // The driver says how it took the item; what it said of an earlier one
  // must not stand for this one.
  fsECF->ZeraItemEnviado();
  // Announced as the driver will send it: after a stop before the record,
  // the item stands with the figures the printer booked.
  TVornECFItemEnviado previsto;
  auto* previsao = RFDAtivo() ? dynamic_cast<TVornPrevisaoItem*>(fsECF.get()) : nullptr;
  const bool temPrevisto = previsao && previsao->PreveItemEnviado(qtd, valorUnitario, previsto);
  // Its discount or surcharge as the printer will book it, where the driver
  // sends it in a form that books another figure than the caller's.
  int64_t ajustePrevisto = 0;
  if (temPrevisto && valorRFD != 0 &&
      previsao->PreveDescontoAcrescimoEnviado(previsto, qtd, valorUnitario, valorDescontoAcrescimo,
                                              tipoDescontoAcrescimo, descontoAcrescimo, ajustePrevisto)) {
    previsto.TemDescontoAcrescimo = true;
    previsto.DescontoAcrescimoCent = ajustePrevisto;
  }
  AnunciaEExecuta(
      *this,
      [&] {
        fsRFD->VendeItem(codigo, descricao, qtd, valorUnitario, unidade, valorRFD, aliquotaICMS,
                         temPrevisto ? &previsto : nullptr);
      },
      [&] {
        fsECF->VendeItem(codigo, descricao, aliquotaICMS, qtd, valorUnitario, valorDescontoAcrescimo, unidade,
                         tipoDescontoAcrescimo, descontoAcrescimo);
      });
  EspelhoERegistro(
      *this,
      [&] {
        fsMemoOperacao = "vendeitem";
        ++fsMemoItens;
        const std::string linha = PreencheMascara(
            fsMemoMascItens,
            {{'I', {InteiroComZeros(fsMemoItens, 3), false}},
             {'C', {codigo, false}},
             {'D', {descricao, false}},
             {'Q', {FormatFloat(PadraoDecimais(DecimaisQtd()), qtd), true}},
             {'U', {unidade, false}},
             {'V', {FormatFloat(PadraoDecimais(DecimaisPreco()), valorUnitario), false}},
             {'A', {aliquotaICMS, false}},
             {'T', {FormatFloat("###,##0.00", RoundTo2(qtd * valorUnitario)), true}}});
        MemoAdicionaLinhas(linha);
      },
      [&] {
        // The item as the printer took it: the fields as the driver sent
        // them and the printer's total (the caller's values, rounded as the
        // component rounds them, when the driver does not say).
        fsRFD->VendeItem(codigo, descricao, qtd, valorUnitario, unidade, valorRFD, aliquotaICMS,
                         &fsECF->ItemEnviado());
      });
}

void TVornECF::DescontoAcrescimoItemAnterior(double valorDescontoAcrescimo, const std::string& descontoAcrescimo,
                                             const std::string& tipoDescontoAcrescimo) {
  if (RFDAtivo()) fsRFD->VerificaItemCupom(0);
  OperacaoLog("DescontoAcrescimoItemAnterior( " + N(valorDescontoAcrescimo) + " , " + descontoAcrescimo + " , " +
              tipoDescontoAcrescimo + " )");
  const bool acrescimo = AcrescimoNoItem(valorDescontoAcrescimo, descontoAcrescimo);
  const double v = acrescimo ? valorDescontoAcrescimo : -valorDescontoAcrescimo;
  AnunciaEExecuta(
      *this, [&] { fsRFD->DescontoAcrescimoItemAnterior(v, tipoDescontoAcrescimo == "%"); },
      [&] { fsECF->DescontoAcrescimoItemAnterior(valorDescontoAcrescimo, descontoAcrescimo, tipoDescontoAcrescimo); });
  EspelhoERegistro(*this, [] {}, [&] { fsRFD->DescontoAcrescimoItemAnterior(v, tipoDescontoAcrescimo == "%"); });
}

void TVornECF::SubtotalizaCupom(double descontoAcrescimo, const std::string& mensagemRodape) {
  descontoAcrescimo = RoundTo2(descontoAcrescimo);
  const std::string msg = LimpaMensagem(mensagemRodape);
  OperacaoLog("SubtotalizaCupom( " + N(descontoAcrescimo) + " , " + msg + " )");
  AnunciaEExecuta(
      *this, [&] { fsRFD->SubTotalizaCupom(descontoAcrescimo); },
      [&] { fsECF->SubtotalizaCupom(descontoAcrescimo, msg); });
  fsMensagemRodape = msg;
  EspelhoERegistro(*this, [&] { MemoSubTotaliza(descontoAcrescimo); },
                   [&] { fsRFD->SubTotalizaCupom(descontoAcrescimo); });
}

void TVornECF::CancelaDescontoAcrescimoSubTotal(char tipoAcrescimoDesconto) {
  if (RFDAtivo()) fsRFD->VerificaCupomAberto();
  OperacaoLog("CancelaDescontoAcrescimoSubTotal( " + std::string(1, tipoAcrescimoDesconto) + " )");
  AnunciaEExecuta(
      *this, [&] { fsRFD->CancelaDescontoAcrescimoSubTotal(tipoAcrescimoDesconto); },
      [&] { fsECF->CancelaDescontoAcrescimoSubTotal(tipoAcrescimoDesconto); });
  EspelhoERegistro(*this, [] {}, [&] { fsRFD->CancelaDescontoAcrescimoSubTotal(tipoAcrescimoDesconto); });
}

void TVornECF::FechaCupom(const std::string& observacao, int codigoExtra) {
  std::string obs = observacao.empty() ? fsMensagemRodape : observacao;
  TVornECFConsumidor& consumidor = *fsECF->Consumidor();
  if (!consumidor.SemConsumidorPendente()) {
    if (!consumidor.Documento.empty()) obs += "|CPF/CNPJ consumidor: " + consumidor.Documento;
    if (!consumidor.Nome.empty()) obs += "|Nome: " + consumidor.Nome;
    if (!consumidor.Endereco.empty()) obs += "|Endereco: " + consumidor.Endereco;
  }
  obs = LimpaMensagem(obs);

  OperacaoLog("FechaCupom( " + obs + " )");
  fsECF->FechaCupom(obs, codigoExtra);

  // The receipt is closed: its message, consumer and bar code go on every
  // path, or they would end up on the next customer's receipt. The record
  // reads the consumer first.
  AoSair esquece([this] {
    fsMensagemRodape.clear();
    fsECF->Consumidor()->Zera();
    fsECF->CodBarras()->Zera();
  });
  EspelhoERegistro(
      *this,
      [&] {
        fsMemoOperacao = "fechacupom";
        MemoAdicionaLinhas(QuebraLinhas(obs, fsMemoColunas, 8) + "\r\n" + fsMemoRodape);
      },
      [&] { fsRFD->FechaCupom(); });
}

void TVornECF::CancelaCupom() {
  // The registry is told which receipt went: the open one, or the last one
  // printed (the printer's COO before the cancellation prints its own).
  const int coo = RFDAtivo() ? static_cast<int>(StrToIntDef(Trim(NumCupom()), 0)) : 0;
  OperacaoLog("CancelaCupom");
  AnunciaCancelamento(*this, [&] { fsRFD->CancelaCupom(coo); }, [&] { fsECF->CancelaCupom(); });
  AoSair esquece([this] {
    fsMensagemRodape.clear();
    fsECF->Consumidor()->Zera();
    fsECF->CodBarras()->Zera();
  });
  EspelhoERegistro(
      *this,
      [&] {
        fsMemoOperacao = "cancelacupom";
        MemoTitulo("CUPOM CANCELADO");
      },
      [&] { fsRFD->CancelaCupom(coo); });
}

void TVornECF::CancelaItemVendido(int numItem) {
  OperacaoLog("CancelaItemVendido( " + N(numItem) + " )");
  AnunciaEExecuta(*this, [&] { fsRFD->CancelaItemVendido(numItem); }, [&] { fsECF->CancelaItemVendido(numItem); });
  EspelhoERegistro(*this, [] {}, [&] { fsRFD->CancelaItemVendido(numItem); });
}

void TVornECF::CancelaItemVendidoParcial(int numItem, double quantidade) {
  if (RFDAtivo()) fsRFD->VerificaItemCupom(numItem);
  OperacaoLog("CancelaItemVendidoParcial( " + N(numItem) + " , " + N(quantidade) + " )");
  AnunciaEExecuta(*this, [&] { fsRFD->CancelaItemVendidoParcial(numItem, quantidade); }, [&] { fsECF->CancelaItemVendidoParcial(numItem, quantidade); });
  EspelhoERegistro(*this, [] {}, [&] { fsRFD->CancelaItemVendidoParcial(numItem, quantidade); });
}

void TVornECF::CancelaDescontoAcrescimoItem(int numItem) {
  if (RFDAtivo()) fsRFD->VerificaItemCupom(numItem);
  OperacaoLog("CancelaDescontoAcrescimoItem( " + N(numItem) + " )");
  AnunciaEExecuta(*this, [&] { fsRFD->CancelaDescontoAcrescimoItem(numItem); }, [&] { fsECF->CancelaDescontoAcrescimoItem(numItem); });
  EspelhoERegistro(*this, [] {}, [&] { fsRFD->CancelaDescontoAcrescimoItem(numItem); });
}

void TVornECF::AtribuiConsumidor(const std::string& cpfCnpj, const std::string& nome, const std::string& endereco) {
  fsECF->Consumidor()->AtribuiConsumidor(cpfCnpj, nome, endereco);
}

void TVornECF::AtribuiCodBarras(uint8_t tipoCodigo, const std::string& codigo, int largura, int altura,
                                bool exibeCodigo) {
  TVornECFCodBarras& cb = *fsECF->CodBarras();
  cb.TipoCodigo = tipoCodigo;
  cb.Largura = largura;
  cb.Altura = altura;
  cb.Codigo = codigo;
  cb.ExibeCodigo = exibeCodigo;
}

// ---- non-fiscal receipt ----

void TVornECF::PassoNaoFiscal(const std::function<void()>& driver, std::function<void()> depois) {
  // What follows the printer's part is kept while the driver works: when its
  // reply is lost, the one-call receipt asks the printer, and a step the
  // printer did gets its mirror and record all the same (ConcluiPassoNaoFiscal).
  fsDepoisPassoNaoFiscal = std::move(depois);
  driver();
  ConcluiPassoNaoFiscal();
}

bool TVornECF::ConcluiPassoNaoFiscal() {
  std::function<void()> depois = std::exchange(fsDepoisPassoNaoFiscal, nullptr);
  if (!depois) return false;
  ++fsPassosNaoFiscais;
  depois();
  return true;
}

void TVornECF::AbreNaoFiscal(const std::string& cpfCnpj) {
  // The registry must be able to take the receipt before the printer opens it.
  if (RFDAtivo()) fsRFD->VerificaConfiguracao();

  OperacaoLog("AbreNaoFiscal( " + cpfCnpj + " )");
  PassoNaoFiscal([&] { fsECF->AbreNaoFiscal(cpfCnpj); },
                 [this, cpfCnpj] {
                   EspelhoERegistro(
                       *this,
                       [&] {
                         fsMemoOperacao = "abrenaofiscal";
                         MemoCabecalho();
                         if (!Trim(cpfCnpj).empty())
                           MemoAdicionaLinhas(Copy("CPF/CNPJ Consumidor: " + cpfCnpj, 1, fsMemoColunas) +
                                              "\r\n<hr>");
                         MemoTitulo("CUPOM NAO FISCAL");
                       },
                       [&] {
                         // Held back while the printer has not given the
                         // receipt its COO yet. A printer that takes the
                         // receipt whole at its payment gives it there, and
                         // the writer records the opening with the payment;
                         // what goes before a document is done now.
                         if (fsECF->AbreNaoFiscalNoPagamento()) {
                           fsRFD->PreparaDocumento();
                           fsCNPendente = true;
                         } else if (fsCNAdiado)
                           fsCNPendente = true;
                         else
                           fsRFD->Documento("CN");
                       });
                 });
}

void TVornECF::RegistraAberturaNaoFiscal() {
  if (!fsCNPendente) return;
  // Recorded by the writer with the payment, under the COO the printer gave
  // it.
  if (fsECF->AbreNaoFiscalNoPagamento()) return;
  if (RFDAtivo()) fsRFD->Documento("CN");
  fsCNPendente = false;
}

void TVornECF::RegistraItemNaoFiscal(const std::string& codCNF, double valor, const std::string& obs) {
  TVornECFComprovanteNaoFiscal* cnf = AchaCNFIndice(codCNF);
  if (!cnf) throw Exception(Fmt("Comprovante não fiscal: %s inválido", codCNF));
  const std::string descricao = cnf->Descricao;
  const std::string o = TextoImprimivel(TrimRight(obs));
  valor = RoundTo2(valor);

  OperacaoLog("RegistraItemNaoFiscal( " + codCNF + " , " + N(valor) + " , " + o + " )");
  PassoNaoFiscal([&] { fsECF->RegistraItemNaoFiscal(codCNF, valor, o); },
                 [this, descricao, valor, o] {
                   EspelhoERegistro(
                       *this,
                       [&] {
                         ++fsMemoItens;
                         std::string linha = "<table width=100%><tr><td align=left>" +
                                             InteiroComZeros(fsMemoItens, 3) + "</td>" + "<td align=left>" +
                                             descricao + "</td>" + "<td align=right>" +
                                             FormatFloat("#,###,##0.00", valor) + "</td>" + "</tr></table>";
                         if (!Trim(o).empty()) linha += "\r\n" + o;
                         MemoAdicionaLinhas(linha);
                       },
                       SemRegistro);
                 });
}

void TVornECF::SubtotalizaNaoFiscal(double descontoAcrescimo, const std::string& mensagemRodape) {
  descontoAcrescimo = RoundTo2(descontoAcrescimo);
  const std::string msg = LimpaMensagem(mensagemRodape);
  OperacaoLog("SubtotalizaNaoFiscal( " + N(descontoAcrescimo) + " , " + msg + " )");
  PassoNaoFiscal([&] { fsECF->SubtotalizaNaoFiscal(descontoAcrescimo, msg); },
                 [this, descontoAcrescimo, msg] {
                   // Kept only once the printer took it: a refused subtotal
                   // leaves the closing message as it was.
                   fsMensagemRodape = msg;
                   EspelhoERegistro(*this, [&] { MemoSubTotaliza(descontoAcrescimo); }, SemRegistro);
                 });
}

void TVornECF::FechaNaoFiscal(const std::string& observacao, int codigoExtra) {
  const std::string obs = LimpaMensagem(observacao.empty() ? fsMensagemRodape : observacao);
  OperacaoLog("FechaNaoFiscal( " + obs + " )");
  PassoNaoFiscal([&] { fsECF->FechaNaoFiscal(obs, codigoExtra); },
                 [this, obs] {
                   fsMensagemRodape.clear();
                   fsECF->Consumidor()->Zera();
                   EspelhoERegistro(
                       *this,
                       [&] {
                         fsMemoOperacao = "fechanaofiscal";
                         MemoAdicionaLinhas(QuebraLinhas(obs, fsMemoColunas, 8) + "\r\n" + fsMemoRodape);
                       },
                       SemRegistro);
                 });
}

void TVornECF::CancelaNaoFiscal() {
  OperacaoLog("CancelaNaoFiscal");
  fsECF->CancelaNaoFiscal();
  // The cancelled receipt will never be closed: its footer message and
  // consumer must not end up on the next receipt.
  AoSair esquece([this] {
    fsMensagemRodape.clear();
    fsECF->Consumidor()->Zera();
  });
  // A receipt the printer was to take at its payment, cancelled before it,
  // never reached the printer: there is no document to record.
  const bool nadaNoECF = fsCNPendente && !fsCNAdiado && fsECF->AbreNaoFiscalNoPagamento();
  if (nadaNoECF) fsCNPendente = false;
  EspelhoERegistro(*this, [] {}, [&] {
    if (!nadaNoECF) fsRFD->Documento("NC");
  });
}

void TVornECF::EmiteComprovanteNaoFiscal(const std::string& codCNF, double valor, const std::string& codFormaPagto,
                                         const std::string& obs, int codigoExtra) {
  valor = RoundTo2(valor);
  OperacaoLog("EmiteComprovanteNaoFiscal( " + codCNF + " , " + N(valor) + " , " + codFormaPagto + " , " + obs +
              " )");
  fsECF->EmiteComprovanteNaoFiscal(codCNF, valor, codFormaPagto, obs, codigoExtra);
}

void TVornECF::EmiteComprovanteNaoFiscalDescricao(const std::string& obs, const std::string& descricaoCNF,
                                                  double valor, const std::string& descricaoFPG) {
  valor = RoundTo2(valor);
  OperacaoLog("EmiteComprovanteNaoFiscalDescricao( " + obs + " , " + descricaoCNF + " , " + N(valor) + " , " +
              descricaoFPG + " )");
  fsECF->EmiteComprovanteNaoFiscalDescricao(obs, descricaoCNF, valor, descricaoFPG);
}

void TVornECF::Suprimento(const std::string& obs, const std::string& descricaoCNF, double valor,
                          const std::string& descricaoFPG) {
  valor = RoundTo2(valor);
  OperacaoLog("Suprimento( " + obs + " , " + descricaoCNF + " , " + N(valor) + " , " + descricaoFPG + " )");
  fsECF->Suprimento(obs, descricaoCNF, valor, descricaoFPG);
}

// ---- reports and linked receipts ----

void TVornECF::AbreRelatorioGerencial(int indice) {
  OperacaoLog("AbreRelatorioGerencial( " + N(indice) + " )");
  fsECF->AbreRelatorioGerencial(indice);
  EspelhoERegistro(
      *this,
      [&] {
        fsMemoOperacao = "abrerelatoriogerencial";
        MemoCabecalho();
        MemoTitulo("RELATORIO GERENCIAL");
      },
      SemRegistro);
}

void TVornECF::LinhaRelatorioGerencial(const std::string& linha, int codigoExtra) {
  OperacaoLog("LinhaRelatorioGerencial( " + linha + " )");
  fsECF->LinhaRelatorioGerencial(linha, codigoExtra);
  EspelhoERegistro(
      *this,
      [&] {
        fsMemoOperacao = "linharelatoriogerencial";
        MemoAdicionaLinhas(QuebraLinhas(linha, fsMemoColunas));
      },
      SemRegistro);
}

void TVornECF::RelatorioGerencial(const TLinhas& relatorio, int vias, int indice) {
  OperacaoLog("RelatorioGerencial( " + N(vias) + " , " + N(indice) + " )");
  fsECF->RelatorioGerencial(relatorio, vias, indice);
}

void TVornECF::AbreCupomVinculado(const std::string& COO, const std::string& codFormaPagto,
                                  const std::string& codComprovanteNaoFiscal, double valor) {
  valor = RoundTo2(valor);
  OperacaoLog("AbreCupomVinculado( " + COO + " , " + codFormaPagto + " , " + codComprovanteNaoFiscal + " , " +
              N(valor) + " )");
  fsECF->AbreCupomVinculado(COO, codFormaPagto, codComprovanteNaoFiscal, valor);
  EspelhoERegistro(
      *this,
      [&] {
        fsMemoOperacao = "abrecupomvinculado";
        MemoCabecalho();
        MemoTitulo("CUPOM VINCULADO");
      },
      [&] { fsRFD->Documento("CC"); });
}

void TVornECF::LinhaCupomVinculado(const std::string& linha) {
  OperacaoLog("LinhaCupomVinculado( " + linha + " )");
  fsECF->LinhaCupomVinculado(linha);
  EspelhoERegistro(
      *this,
      [&] {
        fsMemoOperacao = "linhacupomvinculado";
        MemoAdicionaLinhas(QuebraLinhas(linha, fsMemoColunas));
      },
      SemRegistro);
}

void TVornECF::CupomVinculado(const TLinhas& relatorio, int vias) {
  OperacaoLog("CupomVinculado( " + N(vias) + " )");
  fsECF->CupomVinculado(relatorio, vias);
}

void TVornECF::CupomVinculado(const std::string& COO, const std::string& codFormaPagto,
                              const std::string& codComprovanteNaoFiscal, double valor, const TLinhas& relatorio,
                              int vias) {
  valor = RoundTo2(valor);
  OperacaoLog("CupomVinculado( " + COO + " , " + codFormaPagto + " , " + codComprovanteNaoFiscal + " , " +
              N(valor) + " , " + N(vias) + " )");
  fsECF->CupomVinculadoVias(COO, codFormaPagto, codComprovanteNaoFiscal, valor, relatorio, vias);
}

void TVornECF::FechaRelatorio() {
  const bool espelho = MemoAtivo();
  TVornECFEstado antes = estDesconhecido;
  if (espelho) antes = Estado();
  OperacaoLog("FechaRelatorio");
  fsECF->FechaRelatorio();
  if (espelho && Estado() != antes) {
    fsMemoOperacao = "fecharelatorio";
    MemoAdicionaLinhas(fsMemoRodape);
  }
}

void TVornECF::PulaLinhas(int numLinhas) {
  OperacaoLog("PulaLinhas( " + N(numLinhas) + " ) ");
  fsECF->PulaLinhas(numLinhas);
  EspelhoERegistro(
      *this,
      [&] {
        fsMemoOperacao = "pulalinhas";
        std::string linhas;
        for (int i = 0; i < numLinhas; ++i) linhas += "\r\n";
        MemoAdicionaLinhas(linhas);
      },
      SemRegistro);
}

void TVornECF::CortaPapel(bool cortaParcial) {
  OperacaoLog("CortaPapel");
  fsECF->CortaPapel(cortaParcial);
}

// ---- readings ----

void TVornECF::LeituraX() {
  OperacaoLog("LeituraX");
  fsECF->LeituraX();
}

void TVornECF::LeituraXSerial(TLinhas& linhas) {
  OperacaoLog("LeituraXSerial");
  fsECF->LeituraXSerial(linhas);
}

void TVornECF::ReducaoZ(TDateTime dataHora) {
  OperacaoLog(dataHora == 0 ? std::string("ReducaoZ")
                            : "ReducaoZ( " + FormatDateTime("dd/mm/yyyy hh:nn:ss", dataHora) + " )");
  PreparaReducaoZ();
  fsECF->ReducaoZ(dataHora);
  RegistraReducaoZ();
}

void TVornECF::PreparaReducaoZ() {
  fsTotaisReducaoZ.reset();
  if (!RFDAtivo()) return;
  // The reduction closes the printer's movement day: the writer's day is
  // brought to it first, by the check a document makes (the program may
  // have stayed on overnight with no document since), so the reduction,
  // whichever way its figures come, is recorded for the day the day-change
  // check knows. A day held with records and no Z yet is the one this
  // reduction closes, though the calendar (on a printer whose movement day is
  // its clock, the printer too) shows the next: the check is left to the next
  // document, so the Z stays with the day it reduces. A writer that cannot
  // check now does not stop the printer's reduction.
  try {
    if (Date() > fsRFD->DiaMov() && !fsRFD->DiaSemReducao()) fsRFD->VerificaMudancaDia();
  } catch (const std::exception&) {
  }
  // A change whose outcome a failure left unknown (a cancel above all) is
  // settled while the printer's day figures still tell it: the reduction
  // zeroes them. One still unknown after this waits, as before.
  try {
    fsRFD->ResolveAnunciados();
  } catch (const std::exception&) {
  }
  if (fsECF->TemDadosReducaoZ()) return;
  // The printer gives no record of its reduction, which zeroes the day's
  // totals: they are read now, with the counters the reduction does not
  // change and those it advances, and saved to disk before the printer is
  // told. A figure that cannot be read is left out (never written as 0) and
  // the day file waits for it; the reduction itself goes on.
  auto z = std::make_unique<TVornDadosReducaoZ>();
  // 1 read, 0 failed, -1 a reading this family does not have (its driver
  // does not implement it): that figure is not waited for.
  auto le = [](auto&& leitura) {
    try {
      leitura();
      return 1;
    } catch (const EVornECFCMDInvalido& e) {
      return Pos("implementada", e.Message()) > 0 ? -1 : 0;
    } catch (const std::exception&) {
      return 0;
    }
  };
  z->DataMovimento = fsRFD->DiaMov();
  // A list that could not be read is marked incomplete; one the family does
  // not have is left out unmarked.
  z->AliquotasIncompletas = le([&] {
    LerTotaisAliquota();
    const TVornECFAliquotas* a = fsECF->Aliquotas();
    z->Aliquotas = a ? ZAliquotasDe(*a) : std::vector<TVornZAliquota>{};
  }) == 0;
  le([&] { z->TotalSubstituicaoTributaria = TotalSubstituicaoTributaria(); });
  le([&] { z->TotalNaoTributado = TotalNaoTributado(); });
  le([&] { z->TotalIsencao = TotalIsencao(); });
  z->NaoFiscaisIncompletos = le([&] {
    LerTotaisComprovanteNaoFiscal();
    const TVornECFComprovantesNaoFiscais* n = fsECF->ComprovantesNaoFiscais();
    z->NaoFiscais = n ? ZNaoFiscaisDe(*n) : std::vector<TVornZNaoFiscal>{};
  }) == 0;
  le([&] { z->TotalDescontos = TotalDescontos(); });
  le([&] { z->TotalCancelamentos = TotalCancelamentos(); });
  le([&] { z->TotalAcrescimos = TotalAcrescimos(); });
  le([&] { z->VendaBruta = VendaBruta(); });
  le([&] { z->NumSerie = NumSerie(); });
  le([&] { z->NumLoja = NumLoja(); });
  le([&] { z->NumECF = NumECF(); });
  le([&] { z->NumCRO = NumCRO(); });
  le([&] { z->GrandeTotal = GrandeTotal(); });
  // The counters before the reduction, kept apart: the reduction's own are
  // read after it.
  le([&] { z->NumCRZ = NumCRZ(); });
  le([&] { z->NumCOO = NumCupom(); });
  // A day that sold something net of its adjustments has a rate or an
  // exempt, not-taxed or substitution total above 0: a driver that gives
  // every one of them as 0 (a model without the rate totals) did not read
  // them, and the day file waits for them rather than carry zeros.
  if (z->Aliquotas && !z->AliquotasIncompletas && z->VendaBruta) {
    double taxados = z->TotalSubstituicaoTributaria.value_or(0) + z->TotalNaoTributado.value_or(0) +
                     z->TotalIsencao.value_or(0);
    for (const TVornZAliquota& a : *z->Aliquotas) taxados += a.Total;
    const double liquido = *z->VendaBruta - z->TotalDescontos.value_or(0) - z->TotalCancelamentos.value_or(0) +
                           z->TotalAcrescimos.value_or(0);
    if (RoundTo2(taxados) == 0 && RoundTo2(liquido) > 0) z->AliquotasIncompletas = true;
  }
  // Saved before the printer is told: a failure here stops the reduction,
  // which has not been sent.
  fsRFD->PreparaReducaoZ(TextoAntesReducaoZ(*z, std::nullopt, std::nullopt));
  fsTotaisReducaoZ = std::move(z);
}

void TVornECF::RegistraReducaoZ() {
  std::unique_ptr<TVornDadosReducaoZ> antes = std::move(fsTotaisReducaoZ);
  EspelhoERegistro(*this, [] {}, [&] {
    std::string dados;
    if (antes) {
      // No record of the reduction to read: its counters are those the
      // printer shows right after it, its totals those saved just before.
      std::optional<std::string> crz, coo;
      try {
        crz = NumCRZ();
      } catch (const std::exception&) {
      }
      try {
        coo = NumCupom();
      } catch (const std::exception&) {
      }
      dados = TextoAntesReducaoZ(*antes, crz, coo);
    } else {
      // The record of the reduction just made holds the day's totals and its
      // own counters; one that cannot be read leaves the day file waiting
      // for it.
      try {
        dados = fsECF->DadosUltimaReducaoZ();
      } catch (const std::exception&) {
      }
    }
    fsRFD->ReducaoZ(dados, true);
  });
}

void TVornECF::LeituraMemoriaFiscal(TDateTime dataInicial, TDateTime dataFinal, bool simplificada) {
  OperacaoLog("LeituraMemoriaFiscal( " + D(dataInicial) + " , " + D(dataFinal) + " , " + B(simplificada) + " )");
  fsECF->LeituraMemoriaFiscal(dataInicial, dataFinal, simplificada);
}

void TVornECF::LeituraMemoriaFiscal(int reducaoInicial, int reducaoFinal, bool simplificada) {
  OperacaoLog("LeituraMemoriaFiscal( " + N(reducaoInicial) + " , " + N(reducaoFinal) + " , " + B(simplificada) +
              " )");
  fsECF->LeituraMemoriaFiscal(reducaoInicial, reducaoFinal, simplificada);
}

void TVornECF::LeituraMemoriaFiscalSerial(TDateTime dataInicial, TDateTime dataFinal, TLinhas& linhas,
                                          bool simplificada) {
  OperacaoLog("LeituraMemoriaFiscalSerial( " + D(dataInicial) + " , " + D(dataFinal) + " , " + B(simplificada) +
              " )");
  fsECF->LeituraMemoriaFiscalSerial(dataInicial, dataFinal, linhas, simplificada);
}

void TVornECF::LeituraMemoriaFiscalSerial(int reducaoInicial, int reducaoFinal, TLinhas& linhas,
                                          bool simplificada) {
  OperacaoLog("LeituraMemoriaFiscalSerial( " + N(reducaoInicial) + " , " + N(reducaoFinal) + " , " +
              B(simplificada) + " )");
  fsECF->LeituraMemoriaFiscalSerial(reducaoInicial, reducaoFinal, linhas, simplificada);
}

void TVornECF::LeituraMFDSerial(TDateTime dataInicial, TDateTime dataFinal, TLinhas& linhas,
                                TVornECFTiposDocumento documentos) {
  OperacaoLog("LeituraMFDSerial( " + D(dataInicial) + " , " + D(dataFinal) + " )");
  fsECF->LeituraMFDSerial(dataInicial, dataFinal, linhas, documentos);
}

void TVornECF::LeituraMFDSerial(int cooInicial, int cooFinal, TLinhas& linhas, TVornECFTiposDocumento documentos) {
  OperacaoLog("LeituraMFDSerial( " + N(cooInicial) + " , " + N(cooFinal) + " )");
  fsECF->LeituraMFDSerial(cooInicial, cooFinal, linhas, documentos);
}

void TVornECF::EspelhoMFD_DLL(TDateTime dataInicial, TDateTime dataFinal, const std::string& nomeArquivo,
                              TVornECFTiposDocumento documentos) {
  OperacaoLog("EspelhoMFD_DLL( " + D(dataInicial) + " , " + D(dataFinal) + " , " + nomeArquivo + " )");
  fsECF->EspelhoMFD_DLL(dataInicial, dataFinal, nomeArquivo, documentos);
}

void TVornECF::EspelhoMFD_DLL(int cooInicial, int cooFinal, const std::string& nomeArquivo,
                              TVornECFTiposDocumento documentos) {
  OperacaoLog("EspelhoMFD_DLL( " + N(cooInicial) + " , " + N(cooFinal) + " , " + nomeArquivo + " )");
  fsECF->EspelhoMFD_DLL(cooInicial, cooFinal, nomeArquivo, documentos);
}

void TVornECF::ArquivoMFD_DLL(TDateTime dataInicial, TDateTime dataFinal, const std::string& nomeArquivo,
                              TVornECFTiposDocumento documentos) {
  OperacaoLog("ArquivoMFD_DLL( " + D(dataInicial) + " , " + D(dataFinal) + " , " + nomeArquivo + " )");
  fsECF->ArquivoMFD_DLL(dataInicial, dataFinal, nomeArquivo, documentos);
}

void TVornECF::ArquivoMFD_DLL(int cooInicial, int cooFinal, const std::string& nomeArquivo,
                              TVornECFTiposDocumento documentos) {
  OperacaoLog("ArquivoMFD_DLL( " + N(cooInicial) + " , " + N(cooFinal) + " , " + nomeArquivo + " )");
  fsECF->ArquivoMFD_DLL(cooInicial, cooFinal, nomeArquivo, documentos);
}

// ---- tables ----

void TVornECF::LerAliquotas() { OperacaoLog("LerAliquotas"); fsECF->LerAliquotas(); }
void TVornECF::LerTotaisAliquota() { OperacaoLog("LerTotaisAliquota"); fsECF->LerTotaisAliquota(); }

TVornECFAliquota* TVornECF::AchaAliquota(std::string& aliquota) {
  OperacaoLog("AchaAliquota( " + aliquota + " )");
  return fsECF->AchaAliquota(aliquota);
}

TVornECFAliquota* TVornECF::AchaAliquotaIndice(const std::string& indice) {
  OperacaoLog("AchaAliquotaIndice( " + indice + " )");
  return fsECF->AchaAliquotaIndice(indice);
}

TVornECFAliquota* TVornECF::AchaAliquotaValor(char tipo, double valor) {
  OperacaoLog("AchaAliquotaValor( " + std::string(1, tipo) + " , " + N(valor) + " )");
  return fsECF->AchaAliquotaValor(tipo, valor);
}

void TVornECF::ProgramaAliquota(double aliquota, char tipo, const std::string& posicao) {
  OperacaoLog("ProgramaAliquota( " + N(aliquota) + " , " + std::string(1, tipo) + " , " + posicao + " )");
  fsECF->ProgramaAliquota(aliquota, tipo, posicao);
}

void TVornECF::LerFormasPagamento() { OperacaoLog("LerFormasPagamento"); fsECF->LerFormasPagamento(); }
void TVornECF::LerTotaisFormaPagamento() {
  OperacaoLog("LerTotaisFormaPagamento");
  fsECF->LerTotaisFormaPagamento();
}

TVornECFFormaPagamento* TVornECF::AchaFPGIndice(const std::string& indice) {
  OperacaoLog("AchaFPGIndice( " + indice + " )");
  return fsECF->AchaFPGIndice(indice);
}

TVornECFFormaPagamento* TVornECF::AchaFPGDescricao(const std::string& descricao, bool buscaExata) {
  OperacaoLog("AchaFPGDescricao( " + descricao + " , " + B(buscaExata) + " )");
  return fsECF->AchaFPGDescricao(descricao, buscaExata);
}

void TVornECF::ProgramaFormaPagamento(std::string& descricao, bool permiteVinculado, const std::string& posicao) {
  OperacaoLog("ProgramaFormaPagamento( " + descricao + " , " + B(permiteVinculado) + " , " + posicao + " )");
  fsECF->ProgramaFormaPagamento(descricao, permiteVinculado, posicao);
}

void TVornECF::LerRelatoriosGerenciais() {
  OperacaoLog("LerRelatoriosGerenciais");
  fsECF->LerRelatoriosGerenciais();
}

TVornECFRelatorioGerencial* TVornECF::AchaRGDescricao(const std::string& descricao, bool buscaExata) {
  OperacaoLog("AchaRGDescricao( " + descricao + " , " + B(buscaExata) + " )");
  return fsECF->AchaRGDescricao(descricao, buscaExata);
}

TVornECFRelatorioGerencial* TVornECF::AchaRGIndice(const std::string& indice) {
  OperacaoLog("AchaRGIndice( " + indice + " )");
  return fsECF->AchaRGIndice(indice);
}

void TVornECF::ProgramaRelatorioGerencial(std::string& descricao, const std::string& posicao) {
  OperacaoLog("ProgramaRelatorioGerencial( " + descricao + " , " + posicao + " )");
  fsECF->ProgramaRelatorioGerencial(descricao, posicao);
}

void TVornECF::LerComprovantesNaoFiscais() {
  OperacaoLog("LerComprovantesNaoFiscais");
  fsECF->LerComprovantesNaoFiscais();
}

void TVornECF::LerTotaisComprovanteNaoFiscal() {
  OperacaoLog("LerTotaisComprovanteNaoFiscal");
  fsECF->LerTotaisComprovanteNaoFiscal();
}

TVornECFComprovanteNaoFiscal* TVornECF::AchaCNFIndice(const std::string& indice) {
  OperacaoLog("AchaCNFIndice( " + indice + " )");
  return fsECF->AchaCNFIndice(indice);
}

TVornECFComprovanteNaoFiscal* TVornECF::AchaCNFDescricao(const std::string& descricao, bool buscaExata) {
  OperacaoLog("AchaCNFDescricao( " + descricao + " , " + B(buscaExata) + " )");
  return fsECF->AchaCNFDescricao(descricao, buscaExata);
}

TVornECFComprovanteNaoFiscal* TVornECF::AchaCNFFormaPagamento(const std::string& codFormaPagto) {
  OperacaoLog("AchaCNFFormaPagamento( " + codFormaPagto + " )");
  return fsECF->AchaCNFFormaPagamento(codFormaPagto);
}

void TVornECF::ProgramaComprovanteNaoFiscal(std::string& descricao, const std::string& tipo,
                                            const std::string& posicao) {
  OperacaoLog("ProgramaComprovanteNaoFiscal( " + descricao + " , " + tipo + " , " + posicao + " )");
  fsECF->ProgramaComprovanteNaoFiscal(descricao, tipo, posicao);
}

void TVornECF::LerUnidadesMedida() { OperacaoLog("LerUnidadesMedida"); fsECF->LerUnidadesMedida(); }

TVornECFUnidadeMedida* TVornECF::AchaUMDDescricao(const std::string& descricao) {
  OperacaoLog("AchaUMDDescricao( " + descricao + " )");
  return fsECF->AchaUMDDescricao(descricao);
}

TVornECFUnidadeMedida* TVornECF::AchaUMDIndice(const std::string& indice) {
  OperacaoLog("AchaUMDIndice( " + indice + " )");
  return fsECF->AchaUMDIndice(indice);
}

void TVornECF::ProgramaUnidadeMedida(std::string& descricao) {
  OperacaoLog("ProgramaUnidadeMedida( " + descricao + " )");
  fsECF->ProgramaUnidadeMedida(descricao);
}

// ---- printer ----

void TVornECF::AbreGaveta() { OperacaoLog("AbreGaveta"); fsECF->AbreGaveta(); }

void TVornECF::ImprimeCheque(const std::string& banco, double valor, const std::string& favorecido,
                             const std::string& cidade, TDateTime data, const std::string& observacao) {
  valor = RoundTo2(valor);
  OperacaoLog("ImprimeCheque( " + banco + " , " + N(valor) + " , " + favorecido + " , " + cidade + " , " + D(data) +
              " , " + observacao + " )");
  fsECF->ImprimeCheque(banco, valor, favorecido, cidade, data, observacao);
}

void TVornECF::CancelaImpressaoCheque() {
  OperacaoLog("CancelaImpressaoCheque");
  fsECF->CancelaImpressaoCheque();
}

std::string TVornECF::LeituraCMC7() { OperacaoLog("LeituraCMC7"); return fsECF->LeituraCMC7(); }

void TVornECF::MudaHorarioVerao() { OperacaoLog("MudaHorarioVerao"); fsECF->MudaHorarioVerao(); }

void TVornECF::MudaHorarioVerao(bool eHorarioVerao) {
  OperacaoLog("MudaHorarioVerao( " + B(eHorarioVerao) + " )");
  fsECF->MudaHorarioVerao(eHorarioVerao);
}

void TVornECF::MudaArredondamento(bool arredondar) {
  OperacaoLog("MudaArredondamento( " + B(arredondar) + " )");
  fsECF->MudaArredondamento(arredondar);
}

void TVornECF::RecarregaTabelas() { OperacaoLog("RecarregaTabelas"); fsECF->RecarregaTabelas(); }

void TVornECF::RestauraEstadoLivre(bool permiteReducaoZ) {
  OperacaoLog("RestauraEstadoLivre( " + B(permiteReducaoZ) + " )");
  fsECF->RestauraEstadoLivre(permiteReducaoZ);
}

void TVornECF::ImpactoAgulhas(int nivelForca) {
  OperacaoLog("ImpactoAgulhas( " + N(nivelForca) + " )");
  fsECF->ImpactoAgulhas(nivelForca);
}

void TVornECF::IdentificaPAF(const std::string& linha1, const std::string& linha2) {
  OperacaoLog("IdentificaPAF( " + linha1 + " , " + linha2 + " )");
  fsECF->IdentificaPAF(linha1, linha2);
}

std::string TVornECF::RetornaInfoECF(const std::string& registrador) {
  OperacaoLog("RetornaInfoECF( " + registrador + " )");
  return fsECF->RetornaInfoECF(registrador);
}

bool TVornECF::VerificaPodeAbrirCupom() {
  OperacaoLog("VerificaPodeAbrirCupom");
  return fsECF->VerificaPodeAbrirCupom();
}

bool TVornECF::DecodificaTexto(char operacao, const std::string& texto, std::string& resposta) {
  OperacaoLog("DecodificaTexto( " + std::string(1, operacao) + " , " + texto + " )");
  return fsECF->DecodificaTexto(operacao, texto, resposta);
}

// A raw command with nothing in it has nothing for the printer to answer: it
// would only wait out the time-out and then blame the printer.
static void ExigeComando(const std::string& cmd) {
  if (cmd.empty()) throw EVornECFCMDInvalido("Comando vazio: nada a enviar para a impressora");
}

std::string TVornECF::EnviaComando(const std::string& cmd) {
  OperacaoLog("EnviaComando( " + cmd + " )");
  ExigeComando(cmd);
  return fsECF->EnviaComando(cmd);
}

std::string TVornECF::EnviaComando(const std::string& cmd, int timeOut) {
  OperacaoLog("EnviaComando( " + cmd + " , " + N(timeOut) + " )");
  ExigeComando(cmd);
  return fsECF->EnviaComandoTimeOut(cmd, timeOut);
}

// ---- operator ----

void TVornECF::IdentificaOperador(const std::string& nome) {
  OperacaoLog("IdentificaOperador(" + nome + ")");
  fsECF->IdentificaOperador(nome);
  fsECF->SetOperador(nome);
  fsIdentificarOperador = false;
}

// ---- RFD link ----

void TVornECF::SetRFD(TVornRFD* v) {
  if (fsAtivo) throw Exception("Não é possível mudar VornECF.RFD com o componente ativo");
  if (v == fsRFD) return;
  // A writer still linked to another, active, component would refuse to move
  // here: refuse before either side changes.
  if (v && v->ECF() && v->ECF() != this && v->ECF()->RFD() == v && v->ECF()->Ativo())
    throw Exception("Não é possível mudar VornECF.RFD com o componente ativo");

  TVornRFD* antigo = fsRFD;
  if (antigo) RemoveFreeNotification(antigo);
  fsRFD = v;
  if (antigo && antigo->ECF() == this) antigo->SetECF(nullptr);
  if (v) {
    FreeNotification(v);
    v->SetECF(this);  // the writer's setter links back and stops once both sides agree
  }
}

bool TVornECF::RFDAtivo() const { return fsRFD != nullptr && fsRFD->Ativo(); }

void TVornECF::Notification(TComponent* c, TOperation op) {
  TVornComponent::Notification(c, op);
  if (op != TOperation::opRemove || !c) return;
  // Told by the component being freed, after its own class is gone: it is
  // known by its address.
  if (fsMemoBobina && c == static_cast<TComponent*>(fsMemoBobina)) fsMemoBobina = nullptr;
  if (fsRFD && c == static_cast<TComponent*>(fsRFD)) fsRFD = nullptr;
}

}  // namespace vorn
