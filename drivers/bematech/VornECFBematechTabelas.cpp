// Tables, counters, totals, readings and the Z data of the Bematech driver.
//
// Counters and totals come from the printer's information variables, from its
// register dump and from the record of its last Z reduction; all three carry
// money as packed BCD in cents. The tables (tax rates, payment methods,
// management report types, non-fiscal receipt types) are read whole and put in
// place of the old list only once they were read whole.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/AoSair.h"
#include "core/VornUtil.h"
#include "core/VornZ.h"
#include "drivers/bematech/VornECFBematech.h"
#include "drivers/comum/Campos.h"
#include "drivers/bematech/BematechComum.h"
#include "drivers/comum/BCD.h"

namespace vorn {

using bematech::Byte;
using bematech::ComandoInfo;
using bematech::ESC;

namespace {

bool SoDigitos(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The model text of this driver's reply messages.
const std::string Modelo = "Bematech";

[[noreturn]] void RespostaInvalida(const std::string& campo, const std::string& digitos) {
  RecusaDigitos(digitos, campo, Modelo);
}

// An integer from packed-BCD digits (DigitosBCD), checked (drivers/comum/BCD.h).
int64_t InteiroBCD(const std::string& digitos, const std::string& campo) {
  return InteiroDigitos(digitos, campo, Modelo);
}

// Money in cents (decoded digits) in currency units, rounded to cents. When
// the field's width is given, digits of another count are refused: a damaged
// byte decodes to three characters, which would read as another number.
double Centavos(const std::string& digitos, const std::string& campo, size_t quantidadeDigitos = 0) {
  if (quantidadeDigitos > 0 && digitos.size() != quantidadeDigitos) RespostaInvalida(campo, digitos);
  return RoundTo2(static_cast<double>(InteiroBCD(digitos, campo)) / 100.0);
}

// Money in ten-thousandths (up to 20 decoded digits) in currency units.
double DecimosMilesimos(const std::string& digitos, const std::string& campo) {
  double v = 0;
  if (!SoDigitos(digitos) || !TryStrToFloat(digitos, v)) RespostaInvalida(campo, digitos);
  return v / 10000.0;
}

// Whole days between two moments, as the fiscal-memory readings count them.
int DiasEntre(TDateTime a, TDateTime b) {
  const double d = std::fabs(b - a);
  if (!std::isfinite(d)) return 0;
  // A range of more than a few thousand years is not a printer's; the bound
  // only keeps the time-out arithmetic inside an int.
  return static_cast<int>(std::min<int64_t>(Trunc(d + UmMilissegundo / 2), 10000000));
}

// Register-dump positions (1-based bytes) of the day totals.
constexpr int RegIsencao = 113;
constexpr int RegNaoTributado = 120;
constexpr int RegSubstituicao = 127;
constexpr int RegIsencaoISSQN = 134;
constexpr int RegNaoTributadoISSQN = 141;
constexpr int RegSubstituicaoISSQN = 148;
constexpr int RegDescontosISSQN = 176;
constexpr int RegAcrescimosISSQN = 183;
constexpr int RegCancelamentosISSQN = 190;

// The k-th (1 to 16) rate total of the register dump.
int PosicaoRegistradorAliquota(int k) { return 7 * (k - 1) + 1; }

// Digit positions (1-based, in the decoded Z record) of its fields.
constexpr int ZGrandeTotal = 3;          // 18 digits
constexpr int ZCancelamentos = 21;       // 14 digits each below
constexpr int ZDescontos = 35;
constexpr int ZAliquotas = 113;          // sixteen totals
constexpr int ZIsencao = 337;
constexpr int ZNaoTributado = 351;
constexpr int ZSubstituicao = 365;
constexpr int ZNaoFiscais = 379;         // nine totals
constexpr int ZQuantidadeNaoFiscais = 9;
constexpr int ZCOO = 569;                // 6 digits
constexpr int ZDataMovimento = 583;      // "ddmmyy"
constexpr int ZAcrescimos = 589;

std::string CampoZ(const std::string& z, int inicio, int digitos) { return Copy(z, inicio, digitos); }

// The 1-based printer index an entry's Indice stands for, or 0.
int IndiceNumerico(const std::string& indice) { return static_cast<int>(StrToIntDef(Trim(indice), 0)); }

}  // namespace

// ---------------------------------------------------------------------------
// Counters and totals from information variables

// A damaged COO is refused: read as another number it would tie a payment or
// a cancellation to the wrong receipt.
std::string TVornECFBematech::NumCupom() {
  return Trim(DigitosBCDChecados(EnviaComandoTamanho("\x1E", 3), "NumCupom", fpModeloStr));
}

double TVornECFBematech::Subtotal() {
  return Centavos(DigitosBCD(EnviaComandoTamanho("\x1D", 7)), "Subtotal");
}

double TVornECFBematech::TotalPago() {
  if (fsProtocoloNovo) return fsTotalPagoAcumulado;
  return Centavos(DigitosBCD(EnviaComandoTamanho(ComandoInfo(22), 7)), "TotalPago");
}

double TVornECFBematech::GrandeTotal() { return Centavos(LeInformacao("3", "GrandeTotal"), "GrandeTotal", 18); }

std::string TVornECFBematech::NumCRO() {
  if (fsNumCROCache.empty()) fsNumCROCache = LeInformacao("10", "NumCRO");
  return fsNumCROCache;
}

std::string TVornECFBematech::NumCCF() {
  // Only printers with an electronic journal keep the counter. On them a
  // failed read is passed on: an empty answer would be signed as 000000.
  if (!fpMFD) return "";
  return LeInformacao("55", "NumCCF");
}

std::string TVornECFBematech::NumGRG() {
  // Only printers with an electronic journal keep the counter. On them a
  // failed read is passed on: an empty answer would be signed as 000000.
  if (!fpMFD) return "";
  return LeInformacao("54", "NumGRG");
}

std::string TVornECFBematech::NumCDC() {
  // Only printers with an electronic journal keep the counter. On them a
  // failed read is passed on: an empty answer would be signed as 000000.
  if (!fpMFD) return "";
  return LeInformacao("52", "NumCDC");
}

std::string TVornECFBematech::NumGNF() { return LeInformacao("7", "NumGNF"); }

std::string TVornECFBematech::NumCRZ() { return LeInformacao("9", "NumCRZ"); }

int TVornECFBematech::NumUltimoItem() { return static_cast<int>(StrToIntDef(RetornaInfoECF("12"), 0)); }

double TVornECFBematech::TotalAcrescimos() { return Centavos(LeInformacao("30", "TotalAcrescimos"), "TotalAcrescimos", 14); }

double TVornECFBematech::TotalCancelamentos() { return Centavos(LeInformacao("4", "TotalCancelamentos"), "TotalCancelamentos", 14); }

double TVornECFBematech::TotalDescontos() { return Centavos(LeInformacao("5", "TotalDescontos"), "TotalDescontos", 14); }

// ---------------------------------------------------------------------------
// Totals from the register dump

void TVornECFBematech::LeRegistradoresECF() {
  // A failed read leaves no dump of an earlier moment behind.
  fsRegistradores.clear();
  if (fpMFD || fsProtocoloNovo)
    fsRegistradores = EnviaComandoTamanho("W", 436, 5);
  else
    fsRegistradores = EnviaComandoTamanho("\x1B", 219, 15);
}

double TVornECFBematech::TotalRegistrador(int posicao, const char* campo) {
  if (fsRegistradores.empty()) LeRegistradoresECF();
  try {
    return Centavos(DigitosBCD(Copy(fsRegistradores, posicao, 7)), campo, 14);
  } catch (...) {
    // A dump with a damaged field is not kept: the next read asks the
    // printer again instead of refusing the same bytes until the next sale.
    fsRegistradores.clear();
    throw;
  }
}

double TVornECFBematech::TotalIsencao() { return TotalRegistrador(RegIsencao, "TotalIsencao"); }

double TVornECFBematech::TotalNaoTributado() { return TotalRegistrador(RegNaoTributado, "TotalNaoTributado"); }

double TVornECFBematech::TotalSubstituicaoTributaria() {
  return TotalRegistrador(RegSubstituicao, "TotalSubstituicaoTributaria");
}

double TVornECFBematech::TotalIsencaoISSQN() { return TotalRegistrador(RegIsencaoISSQN, "TotalIsencaoISSQN"); }

double TVornECFBematech::TotalNaoTributadoISSQN() {
  return TotalRegistrador(RegNaoTributadoISSQN, "TotalNaoTributadoISSQN");
}

double TVornECFBematech::TotalSubstituicaoTributariaISSQN() {
  return TotalRegistrador(RegSubstituicaoISSQN, "TotalSubstituicaoTributariaISSQN");
}

double TVornECFBematech::TotalDescontosISSQN() { return TotalRegistrador(RegDescontosISSQN, "TotalDescontosISSQN"); }

double TVornECFBematech::TotalAcrescimosISSQN() {
  return TotalRegistrador(RegAcrescimosISSQN, "TotalAcrescimosISSQN");
}

double TVornECFBematech::TotalCancelamentosISSQN() {
  return TotalRegistrador(RegCancelamentosISSQN, "TotalCancelamentosISSQN");
}

// ---------------------------------------------------------------------------
// The record of the last Z reduction

// Every byte of the record is packed BCD. One that is not was spoiled on the
// line, or the printer keeps it so: the record is read again. The same bytes
// twice are the printer's own (each field that cannot be read is then left
// out by its reader); a record the line keeps spoiling fails the reading,
// for a figure taken from it would be another one.
std::string TVornECFBematech::LeRegistroZ() {
  constexpr int Leituras = 3;
  std::string anterior;
  for (int vez = 1;; ++vez) {
    const std::string dados = EnviaComandoTamanho(">7", 308, 5);
    try {
      return DigitosBCDChecados(dados, "Registro da Redução Z", fpModeloStr);
    } catch (const EVornECFSemResposta&) {
      if (vez > 1 && dados == anterior) return DigitosBCD(dados);
      if (vez >= Leituras) throw;
    }
    GravaLog(fpModeloStr + ": registro da Redução Z danificado, lido de novo");
    anterior = dados;
  }
}

double TVornECFBematech::VendaBruta() {
  // The day's gross sales are the grand total minus the grand total at the
  // last reduction. Without that record there is no such figure: its failure
  // is passed on, for the whole grand total is not the day's sales.
  const std::string z = LeRegistroZ();
  const double grandeTotalZ = Centavos(CampoZ(z, ZGrandeTotal, 18), "GrandeTotal da última Redução Z");
  // A damaged COO in the record leaves the day's first COO unknown (empty)
  // rather than some other number. A reduction made at 999999 leaves the
  // next document at 0.
  const std::string cooZ = CampoZ(z, ZCOO, 6);
  fsCOOInicioDiaCache = SoDigitos(cooZ) ? IntToStr(ContadorAdiante(StrToInt(cooZ), 1, DigitosCOO)) : std::string();
  return RoundTo2(GrandeTotal() - grandeTotalZ);
}

std::string TVornECFBematech::NumCOOInicioDia() {
  bool lido = false;
  if (fpMFD) {
    try {
      const std::string digitos =
          Trim(DigitosBCDChecados(EnviaComandoTamanho(ComandoInfo(72), 6), "NumCOOInicioDia", fpModeloStr));
      fsCOOInicioDiaCache = Copy(digitos, 1, 6);
      lido = true;
    } catch (const Exception&) {
    }
  }
  if (!lido && (fpMFD || fsCOOInicioDiaCache.empty())) VendaBruta();
  return fsCOOInicioDiaCache;
}

std::string TVornECFBematech::DadosUltimaReducaoZ() {
  // Without the record there are no Z data: the failure is passed on, for an
  // empty text would be taken as a day without figures.
  const std::string z = LeRegistroZ();

  // Whatever cannot be read or converted is left out; the text goes on.
  auto tenta = [](auto&& parte) {
    try {
      parte();
    } catch (const Exception&) {
    }
  };
  auto dinheiro = [&z](int inicio, int digitos, const std::string& campo) {
    return Centavos(CampoZ(z, inicio, digitos), campo);
  };

  TVornDadosReducaoZ d;
  tenta([&] { d.DataMovimento = DataDeDDMMYY(CampoZ(z, ZDataMovimento, 6), "", "DataMovimento da última Redução Z"); });
  tenta([&] { d.NumSerie = NumSerie(); });
  tenta([&] { d.NumLoja = NumLoja(); });
  tenta([&] { d.NumECF = NumECF(); });
  // The counters and tables come from reads of their own: one that fails
  // is passed on, for a text without them (or with empty lists) would be
  // kept as the day's record, short of figures the printer does have.
  // A damaged COO is left out rather than written as some other number.
  if (const std::string coo = CampoZ(z, ZCOO, 6); SoDigitos(coo)) d.NumCOO = coo;
  d.NumCRZ = NumCRZ();
  d.NumCRO = NumCRO();
  TVornECFAliquotas* listaAliquotas = Aliquotas();
  TVornECFComprovantesNaoFiscais* listaNaoFiscais = ComprovantesNaoFiscais();

  // Each rate takes the record's total of its own printer index, so a list
  // that left out a rate of 0 does not shift the totals onto other rates.
  tenta([&] {
    TVornECFAliquotas* lista = listaAliquotas;
    std::vector<TVornZAliquota> aliquotas;
    if (lista) {
      for (const auto& a : *lista) {
        if (!a) continue;
        try {
          const int k = IndiceNumerico(a->Indice);
          if (k < 1 || k > 16) continue;
          const double total = dinheiro(ZAliquotas + 14 * (k - 1), 14, "Total da Alíquota " + a->Indice);
          aliquotas.push_back({a->Indice, a->Tipo(), a->Aliquota, total});
        } catch (const Exception&) {
          d.AliquotasIncompletas = true;
        }
      }
    }
    d.Aliquotas = std::move(aliquotas);
  });

  tenta([&] { d.TotalSubstituicaoTributaria = dinheiro(ZSubstituicao, 14, "TotalSubstituicaoTributaria"); });
  tenta([&] { d.TotalNaoTributado = dinheiro(ZNaoTributado, 14, "TotalNaoTributado"); });
  tenta([&] { d.TotalIsencao = dinheiro(ZIsencao, 14, "TotalIsencao"); });

  // The record holds the totals of the printer's non-fiscal types 1 to 9
  // only. The record of the Z this driver sent takes the whole list read
  // just before it (its COO is one above the COO read then); one whose
  // reading failed leaves the list as not read, so the day waits for it
  // rather than carry part of the figure.
  if (!fsNaoFiscaisAntesZ.Preenche(CampoZ(z, ZCOO, 6), d)) {
    // Without that reading (a record read by a program started after the
    // Z): each type 1 to 9 takes the record's total of its own index. The
    // other slots of the list (withdrawal and supply, the two fixed entries
    // at its top, and any type above 9) have no total in the record: they
    // are not read, so their lines are left out and so is the day's
    // non-fiscal total, which waits for the printed Z rather than carry
    // part of the figure. A list with no such slot gives the whole total.
    tenta([&] {
      std::vector<TVornZNaoFiscal> naoFiscais;
      if (!listaNaoFiscais) d.NaoFiscaisIncompletos = true;
      if (listaNaoFiscais) {
        for (const auto& c : *listaNaoFiscais) {
          if (!c) continue;
          const int k = IndiceNumerico(c->Indice);
          if (k < 1 || k > ZQuantidadeNaoFiscais) {
            d.NaoFiscaisIncompletos = true;
            continue;
          }
          try {
            naoFiscais.push_back({c->Indice, c->Descricao,
                                  dinheiro(ZNaoFiscais + 14 * (k - 1), 14,
                                           "Total do Comprovante não Fiscal " + c->Indice)});
          } catch (const Exception&) {
            d.NaoFiscaisIncompletos = true;
          }
        }
      }
      d.NaoFiscais = std::move(naoFiscais);
    });
  }

  tenta([&] { d.TotalDescontos = dinheiro(ZDescontos, 14, "TotalDescontos"); });
  tenta([&] { d.TotalCancelamentos = dinheiro(ZCancelamentos, 14, "TotalCancelamentos"); });
  tenta([&] { d.TotalAcrescimos = dinheiro(ZAcrescimos, 14, "TotalAcrescimos"); });
  tenta([&] { d.GrandeTotal = dinheiro(ZGrandeTotal, 18, "GrandeTotal"); });

  return TextoReducaoZ(d);
}

// ---------------------------------------------------------------------------
// Tax rates

void TVornECFBematech::LerAliquotas() {
  const std::string iss = EnviaComandoTamanho(ComandoInfo(29), 2);
  const uint8_t v1 = Byte(iss, 1);
  const uint8_t v2 = Byte(iss, 2);
  const std::string resposta = EnviaComandoTamanho("\x1A", 33);

  int64_t quantidade = 0;
  const bool temQuantidade = TryStrToInt(Copy(DigitosBCD(Copy(resposta, 1, 1)), 1, 2), quantidade);
  if (!temQuantidade) quantidade = 16;
  // The reply holds sixteen rates; a count beyond them names nothing.
  quantidade = std::clamp<int64_t>(quantidade, 0, 16);
  const std::string digitos = DigitosBCD(Trecho(resposta, 2, 33));

  auto lista = std::make_unique<TVornECFAliquotas>();
  for (int i = 1; i <= quantidade; ++i) {
    const int64_t centesimos = StrToIntDef(Trecho(digitos, 4 * i - 3, 4 * i), 0);
    const double valor = RoundTo2(static_cast<double>(centesimos) / 100.0);
    if (!temQuantidade && valor == 0) continue;
    auto a = std::make_unique<TVornECFAliquota>();
    a->Indice = InteiroComZeros(i, 2);
    a->Aliquota = valor;
    const bool ehISS = i <= 8 ? BitLigado(v1, 8 - i) : BitLigado(v2, 16 - i);
    if (ehISS) a->SetTipo('S');
    lista->Add(std::move(a));
  }
  TVornECFClass::LerAliquotas();
  fpAliquotas = std::move(lista);
}

void TVornECFBematech::LerTotaisAliquota() {
  TVornECFAliquotas* lista = Aliquotas();
  LeRegistradoresECF();
  if (!lista) return;
  // Each rate takes the dump's total of its own printer index.
  for (const auto& a : *lista) {
    if (!a) continue;
    const int k = IndiceNumerico(a->Indice);
    if (k < 1 || k > 16) continue;
    try {
      a->Total = Centavos(DigitosBCD(Copy(fsRegistradores, PosicaoRegistradorAliquota(k), 7)),
                          "Total da Alíquota " + a->Indice, 14);
    } catch (...) {
      fsRegistradores.clear();
      throw;
    }
  }
}

void TVornECFBematech::ProgramaAliquota(double aliquota, char tipo, const std::string& posicao) {
  (void)posicao;
  const double centesimos = aliquota * 100.0;
  if (!std::isfinite(centesimos) || std::fabs(centesimos) >= 1e15)
    throw EVornECFCMDInvalido("Valor inválido para o campo Alíquota: não numérico");
  const std::string campo = CampoInteiro(RoundTiesEven(centesimos), 4, "Alíquota");
  const char t = static_cast<char>(std::toupper(static_cast<unsigned char>(tipo)));
  // The rate goes into the fiscal memory: the printer's count of rates
  // grows by it, and that count settles a reply lost or damaged.
  const auto conta = [this] {
    return LeFiguraComTentativas([this] {
      const std::string r = EnviaComandoTamanho("\x1A", 33);
      if (r.size() != 33) RespostaInvalida("Alíquotas", DigitosBCD(r));
      return InteiroBCD(DigitosBCD(Copy(r, 1, 1)), "Alíquotas");
    });
  };
  EnviaLancamento("\x07" + campo + (t == 'S' ? "1" : "0"), 0, false, "ProgramaAliquota", [conta]() -> TApura {
    const int64_t antes = conta();
    return [conta, antes] { return ComparaContador("Alíquotas", antes, conta(), 1); };
  });
  LerAliquotas();
}

TVornECFAliquota* TVornECFBematech::AchaAliquota(std::string& aliquota) {
  std::string texto = UpperCase(Trim(aliquota));
  switch (CharEm(texto, 1)) {
    case 'F': aliquota = "FF"; return nullptr;
    case 'I': aliquota = "II"; return nullptr;
    case 'N': aliquota = "NN"; return nullptr;
    case 'S': aliquota = texto; return nullptr;
    case 'T': texto = "T" + ZerosEsquerda(Trecho(texto, 2, 3), 2); break;
    default: break;
  }
  aliquota = texto;
  return TVornECFClass::AchaAliquota(aliquota);
}

// ---------------------------------------------------------------------------
// Payment methods

void TVornECFBematech::LerFormasPagamento() {
  const std::string r = EnviaComandoTamanho(ComandoInfo(32), 1925, 8);
  auto lista = std::make_unique<TVornECFFormasPagamento>();
  for (int i = 1; i <= 50; ++i) {
    const std::string descricao = Trim(Copy(r, 16 * i - 14, 16));
    if (descricao.empty()) continue;
    auto f = std::make_unique<TVornECFFormaPagamento>();
    f->Indice = InteiroComZeros(i, 2);
    f->Descricao = descricao;
    f->PermiteVinculado = i > 1;
    f->Total = DecimosMilesimos(DigitosBCD(Copy(r, 10 * i + 824, 10)), "Total da Forma de Pagamento " + f->Indice);
    lista->Add(std::move(f));
  }
  TVornECFClass::LerFormasPagamento();
  fpFormasPagamento = std::move(lista);
}

void TVornECFBematech::LerTotaisFormaPagamento() { LerFormasPagamento(); }

void TVornECFBematech::ProgramaFormaPagamento(std::string& descricao, bool permiteVinculado,
                                              const std::string& posicao) {
  (void)posicao;
  descricao = CompletaDireita(descricao, 16);
  std::string sufixo;
  if (fsProtocoloNovo)
    sufixo = permiteVinculado ? "1" : "2";
  else
    permiteVinculado = true;

  // A new method goes into the fiscal memory: the table read back holds one
  // more method of this description after it, and tells its index when the
  // reply was lost.
  const std::string procurada = Trim(descricao);
  const auto iguais = [this, procurada] { return ContaFormasPagamentoIguais(procurada); };
  const std::string resposta = EnviaLancamento(
      "G" + descricao + sufixo, 0, false, "ProgramaFormaPagamento",
      [this, iguais]() -> TApura {
        const int64_t antes = LeAntesDoLancamento("Formas de Pagamento", iguais);
        return [antes, iguais] {
          return ComparaContador("Formas de Pagamento", antes, LeFiguraComTentativas(iguais), 1);
        };
      },
      2);
  std::string indice;
  if (resposta.empty()) {
    // Settled by the table, which now lists the method.
    for (const auto& f : *fpFormasPagamento)
      if (f && f->Descricao == procurada) indice = f->Indice;
  } else {
    const std::string digitos = DigitosBCD(resposta);
    indice = Copy(digitos, 2, 1) + Copy(digitos, 4, 1);
  }
  if (StrToIntDef(indice, 0) <= 0 || !fpFormasPagamento) return;

  TVornECFFormaPagamento* entrada = nullptr;
  for (const auto& f : *fpFormasPagamento)
    if (f && f->Indice == indice) {
      entrada = f.get();
      break;
    }
  if (!entrada) {
    auto nova = std::make_unique<TVornECFFormaPagamento>();
    nova->Indice = indice;
    nova->Descricao = Trim(descricao);
    nova->PermiteVinculado = permiteVinculado;
    entrada = nova.get();
    fpFormasPagamento->Add(std::move(nova));
  }
  descricao = entrada->Descricao;
}

TVornECFFormaPagamento* TVornECFBematech::AchaFPGDescricao(const std::string& descricao, bool buscaExata) {
  std::string texto = descricao;
  // Old firmware registers a new payment method when it is named; the command
  // answers the printer's index of the method either way.
  if (!fsProtocoloNovo) ProgramaFormaPagamento(texto, true, "");
  return TVornECFClass::AchaFPGDescricao(texto, buscaExata);
}

// ---------------------------------------------------------------------------
// Management report types

void TVornECFBematech::LerRelatoriosGerenciais() {
  TVornECFClass::LerRelatoriosGerenciais();
  if (!fpMFD) return;
  try {
    const std::string r = EnviaComandoTamanho(ComandoInfo(51), 570);
    for (int k = 1; k <= 30; ++k) {
      const std::string registro = Copy(r, 19 * (k - 1) + 1, 19);
      const std::string campoDescricao = Copy(registro, 3, 17);
      const std::string descricao = Trim(campoDescricao);
      // An unprogrammed slot is filled with 0xFF.
      if (descricao.empty() || Byte(campoDescricao, 2) == 0xFF) continue;
      auto rg = std::make_unique<TVornECFRelatorioGerencial>();
      rg->Indice = InteiroComZeros(k, 2);
      rg->Descricao = descricao;
      rg->Contador = static_cast<int>(
          InteiroBCD(DigitosBCD(Copy(registro, 1, 2)), "Contador do Relatório Gerencial " + rg->Indice));
      fpRelatoriosGerenciais->Add(std::move(rg));
    }
  } catch (...) {
    // No half-read list: the next use reads the printer again.
    fpRelatoriosGerenciais.reset();
    throw;
  }
}

void TVornECFBematech::ProgramaRelatorioGerencial(std::string& descricao, const std::string& posicao) {
  LerRelatoriosGerenciais();
  descricao = Trim(descricao);
  if (!fpMFD) throw Exception("Impressoras sem MFD não suportam Programação de Relatórios Gerenciais");
  if (AchaRGDescricao(descricao, true)) throw Exception("Relatório Gerencial (" + descricao + ") já existe.");

  int64_t pos = StrToIntDef(Trim(posicao), 0);
  if (pos < 2 || pos > 30) {
    pos = 0;
    for (int p = 2; p <= 30; ++p)
      if (!AchaRGIndice(InteiroComZeros(p, 2))) {
        pos = p;
        break;
      }
    if (pos == 0) throw Exception("Não há espaço para programar novos RGs");
  }
  // Written to the fiscal memory: the table read back holds the report in
  // its position after it.
  const std::string indice = InteiroComZeros(pos, 2);
  const auto naPosicao = [this, indice, descricao]() -> int64_t {
    LerRelatoriosGerenciais();
    const TVornECFRelatorioGerencial* rg = AchaRGIndice(indice);
    return rg && rg->Descricao == descricao ? 1 : 0;
  };
  EnviaLancamento("R" + indice + CompletaDireita(descricao, 17), 0, false, "ProgramaRelatorioGerencial",
                  [this, naPosicao]() -> TApura {
                    const int64_t antes = LeAntesDoLancamento("Relatórios Gerenciais", naPosicao);
                    return [antes, naPosicao] {
                      return ComparaContador("Relatórios Gerenciais", antes, LeFiguraComTentativas(naPosicao), 1);
                    };
                  });
  LerRelatoriosGerenciais();
}

// ---------------------------------------------------------------------------
// Non-fiscal receipt types

void TVornECFBematech::LerComprovantesNaoFiscais() {
  const std::string r = EnviaComandoTamanho(ComandoInfo(33), 1550, 8);
  auto lista = std::make_unique<TVornECFComprovantesNaoFiscais>();
  int n = 0;
  for (size_t p = 1; p <= r.size(); p += 31) {
    ++n;
    const std::string registro = Copy(r, static_cast<int64_t>(p), 31);
    const std::string descricao = Trim(Copy(registro, 13, 19));
    // An unused slot has no description, whatever its other bytes hold:
    // printers fill unused slots with FFh. Only a used slot with damaged
    // digits is refused.
    std::string semFF = descricao;
    std::replace(semFF.begin(), semFF.end(), '\xFF', ' ');
    if (Trim(semFF).empty()) continue;
    auto c = std::make_unique<TVornECFComprovanteNaoFiscal>();
    c->Indice = InteiroComZeros(n, 2);
    c->Descricao = descricao;
    c->Total = DecimosMilesimos(DigitosBCD(Copy(registro, 3, 10)), "Total do Comprovante não Fiscal " + c->Indice);
    c->Contador = static_cast<int>(
        InteiroBCD(DigitosBCD(Copy(registro, 1, 2)), "Contador do Comprovante não Fiscal " + c->Indice));
    lista->Add(std::move(c));
  }
  // Withdrawal and supply are the printer's own operations, always there.
  auto sangria = std::make_unique<TVornECFComprovanteNaoFiscal>();
  sangria->Indice = "SA";
  sangria->Descricao = "Sangria";
  auto suprimento = std::make_unique<TVornECFComprovanteNaoFiscal>();
  suprimento->Indice = "SU";
  suprimento->Descricao = "Suprimento";
  lista->Insert(0, std::move(sangria));
  lista->Insert(1, std::move(suprimento));
  TVornECFClass::LerComprovantesNaoFiscais();
  fpComprovantesNaoFiscais = std::move(lista);
}

void TVornECFBematech::LerTotaisComprovanteNaoFiscal() { LerComprovantesNaoFiscais(); }

void TVornECFBematech::ProgramaComprovanteNaoFiscal(std::string& descricao, const std::string& tipo,
                                                    const std::string& posicao) {
  (void)tipo;
  descricao = CompletaDireita(descricao, 19);
  LerComprovantesNaoFiscais();
  int64_t pos = StrToIntDef(Trim(posicao), 0);
  if (pos < 1 || pos > 50) {
    // The first slot no type holds. Counting the list would reach a slot in
    // use when the types do not start at 01 (types on 05 to 11 would give
    // 10), and the printer would replace that type without a word.
    std::vector<bool> ocupado(51, false);
    if (fpComprovantesNaoFiscais)
      for (const auto& c : *fpComprovantesNaoFiscais) {
        int64_t k = 0;
        if (c && TryStrToInt(Trim(c->Indice), k) && k >= 1 && k <= 50) ocupado[static_cast<size_t>(k)] = true;
      }
    pos = 51;
    for (int k = 1; k <= 50; ++k)
      if (!ocupado[static_cast<size_t>(k)]) {
        pos = k;
        break;
      }
  }
  if (pos > 50) throw Exception("Não há espaço para programar novos Comprovantes não Fiscais");
  const std::string indice = InteiroComZeros(pos, 2);
  // Written to the fiscal memory: the table read back holds the type in its
  // position after it.
  const std::string procurada = Trim(descricao);
  const auto naPosicao = [this, indice, procurada]() -> int64_t {
    LerComprovantesNaoFiscais();
    for (const auto& c : *fpComprovantesNaoFiscais)
      if (c && c->Indice == indice) return c->Descricao == procurada ? 1 : 0;
    return 0;
  };
  EnviaLancamento("(" + indice + descricao, 0, false, "ProgramaComprovanteNaoFiscal", [this, naPosicao]() -> TApura {
    const int64_t antes = LeAntesDoLancamento("Comprovantes Não Fiscais", naPosicao);
    return [antes, naPosicao] {
      return ComparaContador("Comprovantes Não Fiscais", antes, LeFiguraComTentativas(naPosicao), 1);
    };
  });
  // Settled by the table, the list read back holds it already.
  bool listado = false;
  if (fpComprovantesNaoFiscais)
    for (const auto& c : *fpComprovantesNaoFiscais)
      if (c && c->Indice == indice && c->Descricao == procurada) listado = true;
  if (fpComprovantesNaoFiscais && !listado) {
    // As the printer lists it when read again.
    auto c = std::make_unique<TVornECFComprovanteNaoFiscal>();
    c->Indice = indice;
    c->Descricao = Trim(descricao);
    fpComprovantesNaoFiscais->Add(std::move(c));
  }
}

// ---------------------------------------------------------------------------
// Readings

void TVornECFBematech::EnviaComandoImpressao(const std::string& cmd, int timeOut) {
  // A call refused because a command is still waiting must not touch the
  // print-wait flag that command runs with.
  if (AguardandoResposta()) {
    EnviaComandoTamanho(cmd, 0, timeOut);
    return;
  }
  // The flag holds for this one command only, also when it fails before the
  // read loop has begun.
  AoSair restaura([this] { SetAguardaImpressao(false); });
  SetAguardaImpressao(true);
  EnviaComandoTamanho(cmd, 0, timeOut);
}

void TVornECFBematech::LeituraSerial(const std::string& cmd, int timeOut, TLinhas& linhas) {
  linhas.clear();
  const std::string texto = EnviaComandoTamanho(cmd, -1, timeOut);
  linhas = LinhasDeTexto(texto);
}

void TVornECFBematech::LeituraX() { EnviaComandoImpressao("\x06", fpMFD ? 20 : 40); }

void TVornECFBematech::LeituraXSerial(TLinhas& linhas) { LeituraSerial("E", 10, linhas); }

void TVornECFBematech::ReducaoZ(TDateTime dataHora) {
  std::string cmd = "\x05";
  if (dataHora != 0) cmd += FormatDateTime("ddmmyyhhnnss", CampoData(dataHora, "Data/Hora da Redução Z"));
  // The reduction zeroes the day's totals and starts a new day: the dump and
  // the COO of the day's start read before it no longer hold, whether or not
  // its reply arrives.
  AoSair esquece([this] {
    fsRegistradores.clear();
    fsCOOInicioDiaCache.clear();
    // It prints with a COO of its own.
    EsqueceLivros();
  });
  LeNaoFiscaisAntesZ();
  // The reduction counter moves by one when the printer made it.
  int64_t crz = -1;
  try {
    EnviaLancamento(cmd, fpMFD ? 30 : 40, true, "ReducaoZ",
                    [this, &crz] { return ApuraContador(ComandoInfo(9), 2, "NumCRZ", 1, crz); });
  } catch (const EVornECFResultadoDesconhecido&) {
    throw;  // the reduction may stand: its figures stay ready for its record
  } catch (...) {
    // Not made: the figures read belong to no reduction.
    fsNaoFiscaisAntesZ.Esquece();
    throw;
  }
}

void TVornECFBematech::LeNaoFiscaisAntesZ() {
  fsNaoFiscaisAntesZ.Le(
      [this] {
        LerTotaisComprovanteNaoFiscal();
        std::vector<TVornZNaoFiscal> lista;
        if (const TVornECFComprovantesNaoFiscais* n = ComprovantesNaoFiscais())
          for (const auto& c : *n)
            if (c) lista.push_back({c->Indice, c->Descricao, c->Total});
        return lista;
      },
      [this] { return StrToInt(NumCupom()); },
      [this](const std::string& m) { GravaLog(fpModeloStr + ": " + m); });
}

void TVornECFBematech::LeituraMemoriaFiscal(TDateTime dataInicial, TDateTime dataFinal, bool simplificada) {
  const int dias = DiasEntre(dataInicial, dataFinal);
  EnviaComandoImpressao("\x08" + FormatDateTime("ddmmyy", CampoData(dataInicial, "Data Inicial")) +
                    FormatDateTime("ddmmyy", CampoData(dataFinal, "Data Final")) +
                            (simplificada ? "i" : "I"),
                        dias + 80);
}

void TVornECFBematech::LeituraMemoriaFiscal(int reducaoInicial, int reducaoFinal, bool simplificada) {
  const std::string cmd = "\x08" + CampoInteiro(reducaoInicial, 6, "Redução Inicial") +
                          CampoInteiro(reducaoFinal, 6, "Redução Final") + (simplificada ? "i" : "I");
  EnviaComandoImpressao(cmd, reducaoFinal - reducaoInicial + 80);
}

void TVornECFBematech::LeituraMemoriaFiscalSerial(TDateTime dataInicial, TDateTime dataFinal, TLinhas& linhas,
                                                  bool simplificada) {
  const int dias = DiasEntre(dataInicial, dataFinal);
  LeituraSerial("\x08" + FormatDateTime("ddmmyy", CampoData(dataInicial, "Data Inicial")) +
                    FormatDateTime("ddmmyy", CampoData(dataFinal, "Data Final")) +
                    (simplificada ? "r" : "R"),
                static_cast<int>(Trunc(dias / 2.0 + 30)), linhas);
}

void TVornECFBematech::LeituraMemoriaFiscalSerial(int reducaoInicial, int reducaoFinal, TLinhas& linhas,
                                                  bool simplificada) {
  linhas.clear();
  const std::string cmd = "\x08" + CampoInteiro(reducaoInicial, 6, "Redução Inicial") +
                          CampoInteiro(reducaoFinal, 6, "Redução Final") + (simplificada ? "r" : "R");
  LeituraSerial(cmd, static_cast<int>(Trunc((reducaoFinal - reducaoInicial) / 2.0 + 30)), linhas);
}

void TVornECFBematech::LeituraMFDSerial(TDateTime dataInicial, TDateTime dataFinal, TLinhas& linhas,
                                        TVornECFTiposDocumento documentos) {
  (void)documentos;
  const int dias = DiasEntre(dataInicial, dataFinal);
  LeituraSerial(">ED" + FormatDateTime("ddmmyy", CampoData(dataInicial, "Data Inicial")) +
                    FormatDateTime("ddmmyy", CampoData(dataFinal, "Data Final")),
                static_cast<int>(Trunc(dias / 2.0 + 30)), linhas);
}

void TVornECFBematech::LeituraMFDSerial(int cooInicial, int cooFinal, TLinhas& linhas,
                                        TVornECFTiposDocumento documentos) {
  (void)documentos;
  linhas.clear();
  const std::string faixa = CampoInteiro(cooInicial, 6, "COO Inicial") + CampoInteiro(cooFinal, 6, "COO Final");
  const std::string cmd = ">EC" + faixa + NumUsuario();
  LeituraSerial(cmd, 2 * (cooFinal - cooInicial) + 30, linhas);
}

// ---------------------------------------------------------------------------
// Basic software date, from the fiscal memory

TDateTime TVornECFBematech::DataHoraSwBasico() {
  const int64_t crz = StrToInt(NumCRZ());
  if (crz < 0 || crz > MaiorCampo(6)) RespostaInvalida("NumCRZ", IntToStr(crz));
  TLinhas linhas;
  LeituraMemoriaFiscalSerial(static_cast<int>(crz), static_cast<int>(crz), linhas, false);

  size_t inicio = linhas.size();
  for (size_t i = 0; i < linhas.size(); ++i)
    if (Pos("SOFTWARE B", linhas[i]) > 0) {
      inicio = i;
      break;
    }
  if (inicio == linhas.size()) return 0;

  // The versions follow, one per line, each beginning with its number; the
  // first line that does not is the end of the list, and the last version is
  // the line before it.
  for (size_t i = inicio + 1; i < linhas.size(); ++i) {
    int64_t versao = 0;
    const std::string inicioLinha = StringReplaceAll(Copy(linhas[i], 1, 8), ".", "");
    if (TryStrToInt(inicioLinha, versao) && versao != 0) continue;

    const std::string& linha = linhas[i - 1];
    try {
      const int barra = Pos("/", linha);
      if (barra == 0) throw EConvertError("sem data");
      std::string data = Copy(linha, barra - 2, 10);
      std::replace(data.begin(), data.end(), '/', FormatSettings().DateSeparator);
      const TDateTime dia = StrToDateTimeFmt(data, "dd/mm/yyyy");
      const int doisPontos = Pos(":", linha);
      if (doisPontos == 0) throw EConvertError("sem hora");
      const int hora = static_cast<int>(StrToInt(Trecho(linha, doisPontos - 2, doisPontos - 1)));
      const int minuto = static_cast<int>(StrToInt(Copy(linha, doisPontos + 1, 2)));
      const int segundo = static_cast<int>(StrToInt(Copy(linha, doisPontos + 4, 2)));
      return dia + EncodeTime(hora, minuto, segundo, 0);
    } catch (const EConvertError&) {
      throw EVornECFSemResposta("Data e hora do Software Básico não reconhecidas na Leitura da Memória Fiscal: \"" +
                                Trim(linha) + "\"");
    }
  }
  return 0;
}

}  // namespace vorn
