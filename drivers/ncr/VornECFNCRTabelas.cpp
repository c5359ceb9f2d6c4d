// Tables, counters, totals and readings of the NCR driver.
#include <cctype>
#include <cmath>
#include <exception>
#include <memory>

#include "core/VornUtil.h"
#include "drivers/comum/Campos.h"
#include "drivers/ncr/VornECFNCR.h"

namespace vorn {

namespace {

// A count of a table read (the printer's list lengths fit two digits).
int64_t Contagem(const std::string& campo) {
  const int64_t n = StrToIntDef(Trim(campo), 0);
  return n < 0 ? 0 : n;
}

// An entry's code must be there: a reply without it is no entry, and a list
// built on it would send payments to a code the printer never gave. Such a
// reply discards the list being read.
bool CodigoValido(const std::string& codigo) {
  if (codigo.size() != 2) return false;
  for (char c : codigo)
    if (c <= ' ') return false;
  return true;
}

std::string SemCodigo(int comando) {
  return "Resposta do comando " + IntToStr(comando) + " da Impressora NCR sem o código da entrada";
}

}  // namespace

// ---------------------------------------------------------------------------
// Counters

std::string TVornECFNCR::NumCupom() { return Campo0(220, {"02"}); }
std::string TVornECFNCR::NumCRO() { return Campo0(220, {"01"}); }
std::string TVornECFNCR::NumCRZ() { return Campo0(220, {"03"}); }
std::string TVornECFNCR::NumCCF() { return Campo0(220, {"05"}); }
std::string TVornECFNCR::NumCOOInicioDia() { return Campo0(221, {"02"}); }

// ---------------------------------------------------------------------------
// Totals

double TVornECFNCR::Subtotal() {
  try {
    return Total(70, "95");
  } catch (const EVornECFSemResposta& e) {
    // The printer is idle: there is no receipt, so nothing to total.
    if (Pos("012/015", e.Message()) > 0) return 0;
    throw;
  }
}

double TVornECFNCR::TotalPago() {
  try {
    return Total(70, "98");
  } catch (const EVornECFSemResposta& e) {
    if (Pos("012/015", e.Message()) > 0) return 0;
    throw;
  }
}

double TVornECFNCR::GrandeTotal() { return Total(69, "10"); }
double TVornECFNCR::TotalIsencao() { return Total(69, "01"); }
double TVornECFNCR::TotalSubstituicaoTributaria() { return Total(69, "02"); }
double TVornECFNCR::TotalNaoTributado() { return Total(69, "03"); }
double TVornECFNCR::TotalDescontos() { return Total(69, "07"); }
double TVornECFNCR::TotalAcrescimos() { return Total(69, "08"); }
double TVornECFNCR::TotalCancelamentos() { return Total(69, "09"); }

double TVornECFNCR::VendaBruta() {
  const double liquida = Total(71, "10");
  return RoundTo2(std::fabs(GrandeTotal() - liquida));
}

// ---------------------------------------------------------------------------
// Tax rates

void TVornECFNCR::LerAliquotas() {
  TVornECFClass::LerAliquotas();
  // A read that fails half way leaves no list: part of a table kept as the
  // whole would refuse sales on the entries it lacks, and programming would
  // take a slot in use for a free one. The next use reads it again.
  try {
    LeAliquotasNCR();
  } catch (...) {
    fpAliquotas.reset();
    throw;
  }
}

void TVornECFNCR::LeAliquotasNCR() {
  const int64_t n = Contagem(Campo0(160, {"1"}));
  for (int64_t i = 1; i <= n && i <= 99; ++i) {
    const std::string indice = InteiroComZeros(i, 2);
    const double aliquota = ncr::Dinheiro(Campo0(161, {"1", indice}));
    // The rate's total is money like every other total of the printer: cents.
    const double total = ncr::Dinheiro(Comando(72, {"1", ncr::Decimal(aliquota, "Alíquota")}).Param(1));
    auto a = std::make_unique<TVornECFAliquota>();
    a->Indice = indice;
    a->SetTipo('T');
    a->Aliquota = aliquota;
    a->Total = total;
    fpAliquotas->Add(std::move(a));
  }
}

void TVornECFNCR::LerTotaisAliquota() { LerAliquotas(); }

void TVornECFNCR::ProgramaAliquota(double aliquota, char tipo, const std::string& posicao) {
  (void)posicao;
  // The printer keeps a rate in four digits of hundredths.
  ValorCampo(aliquota, 100, 4, "Alíquota");
  const char t = static_cast<char>(std::toupper(static_cast<unsigned char>(tipo)));
  const std::string texto = ncr::Decimal(aliquota, "Alíquota");
  // Written to fiscal memory: the count of rates settles a lost answer.
  auto quantas = [this] {
    const std::string n = Campo0(160, {"1"});
    if (Trim(n).empty() || Trim(n).find_first_not_of("0123456789") != std::string::npos)
      throw EVornECFSemResposta("Erro retornado pela Impressora: " + fpModeloStr + "\n\nNúmero de alíquotas ilegível");
    return StrToInt(Trim(n));
  };
  const int64_t antes = LeFiguraComTentativas(quantas);
  Lancamento("ProgramaAliquota", [&] { Comando(100, {t == 'T' ? "1" : "0", texto}); },
             ApuraFigura("Alíquotas", quantas, antes, 1));
  LerAliquotas();
}

// ---------------------------------------------------------------------------
// Payment methods

void TVornECFNCR::LerFormasPagamento() {
  TVornECFClass::LerFormasPagamento();
  // As the rates: a read that fails half way leaves no list.
  try {
    LeFormasPagamentoNCR();
  } catch (...) {
    fpFormasPagamento.reset();
    throw;
  }
}

void TVornECFNCR::LeFormasPagamentoNCR() {
  const int64_t n = Contagem(Campo0(167));
  // The list is walked from its start: 168 rewinds it, each 169 gives the
  // next code.
  Comando(168);
  for (int64_t i = 0; i < n; ++i) {
    const std::string codigo = Campo0(169);
    if (!CodigoValido(codigo)) throw EVornECFSemResposta(SemCodigo(169));
    TVornECFNCRResposta& r = Comando(166, {codigo});
    auto f = std::make_unique<TVornECFFormaPagamento>();
    f->Indice = codigo;
    f->Descricao = TrimRight(r.Param(1));
    f->PermiteVinculado = r.Param(0) == "1";
    fpFormasPagamento->Add(std::move(f));
  }
}

void TVornECFNCR::LerTotaisFormaPagamento() {
  TVornECFFormasPagamento* lista = FormasPagamento();
  if (!lista) return;
  for (const auto& f : *lista) f->Total = ncr::Dinheiro(Campo0(74, {f->Indice}));
}

void TVornECFNCR::ProgramaFormaPagamento(std::string& descricao, bool permiteVinculado, const std::string& posicao) {
  int64_t n = StrToIntDef(Trim(posicao), 0);
  if (n < 1 || n > 20) {
    n = 0;
    for (int i = 2; i <= 20 && n == 0; ++i)
      if (!AchaFPGIndice(InteiroComZeros(i, 2))) n = i;
    if (n == 0) throw Exception("Não há espaço para programar novas Formas de Pagamento");
  }
  const std::string indice = InteiroComZeros(n, 2);
  const std::string texto = ncr::Texto(descricao, 15);
  // Written to fiscal memory: the method read back from its slot settles a
  // lost answer. A slot that held this text already cannot tell.
  const auto noLugar = [this, indice] {
    LerFormasPagamento();
    const TVornECFFormaPagamento* f = AchaFPGIndice(indice);
    return f ? TrimRight(f->Descricao) : std::string();
  };
  const std::string antes = LeAntesDoLancamento("Formas de Pagamento", noLugar);
  Lancamento("ProgramaFormaPagamento", [&] { Comando(109, {indice, permiteVinculado ? "1" : "0", texto}); },
             [noLugar, antes, indice, texto] {
               std::string depois;
               LeFiguraComTentativas([&] {
                 depois = noLugar();
                 return int64_t{0};
               });
               TLeituraApuracao r;
               r.Leitura = "Forma de Pagamento " + indice + ": \"" + antes + "\" -> \"" + depois + "\"";
               if (depois != TrimRight(texto))
                 r.Resultado = TApuracao::NaoFeito;
               else
                 r.Resultado = antes == depois ? TApuracao::Desconhecido : TApuracao::Feito;
               return r;
             });
  descricao = texto;
  if (fpFormasPagamento) {
    TVornECFFormaPagamento* f = AchaFPGIndice(indice);
    if (!f) {
      auto nova = std::make_unique<TVornECFFormaPagamento>();
      f = nova.get();
      fpFormasPagamento->Add(std::move(nova));
    }
    f->Indice = indice;
    f->Descricao = texto;
    f->PermiteVinculado = permiteVinculado;
  }
}

// ---------------------------------------------------------------------------
// Non-fiscal receipt types

void TVornECFNCR::LerComprovantesNaoFiscais() {
  TVornECFClass::LerComprovantesNaoFiscais();
  // As the rates: a read that fails half way leaves no list.
  try {
    LeComprovantesNaoFiscaisNCR();
  } catch (...) {
    fpComprovantesNaoFiscais.reset();
    throw;
  }
}

void TVornECFNCR::LeComprovantesNaoFiscaisNCR() {
  const int64_t n = Contagem(Campo0(163));
  // As the payment methods: 164 rewinds the list, each 165 gives the next.
  Comando(164);
  for (int64_t i = 0; i < n; ++i) {
    const std::string codigo = Campo0(165);
    if (!CodigoValido(codigo)) throw EVornECFSemResposta(SemCodigo(165));
    const std::string descricao = Campo0(162, {codigo});
    auto c = std::make_unique<TVornECFComprovanteNaoFiscal>();
    c->Indice = codigo;
    c->Descricao = TrimRight(descricao);
    fpComprovantesNaoFiscais->Add(std::move(c));
  }
}

void TVornECFNCR::LerTotaisComprovanteNaoFiscal() {
  TVornECFComprovantesNaoFiscais* lista = ComprovantesNaoFiscais();
  if (!lista) return;
  for (const auto& c : *lista) {
    TVornECFNCRResposta& r = Comando(76, {c->Indice});
    c->Contador = static_cast<int>(StrToIntDef(Trim(r.Param(0)), 0));
    c->Total = ncr::Dinheiro(r.Param(1));
  }
}

void TVornECFNCR::ProgramaComprovanteNaoFiscal(std::string& descricao, const std::string& tipo,
                                               const std::string& posicao) {
  (void)tipo;
  (void)posicao;
  int n = 0;
  for (int i = 1; i <= 20 && n == 0; ++i)
    if (!AchaCNFIndice(InteiroComZeros(i, 2))) n = i;
  if (n == 0) throw Exception("Não há espaço para programar novas Formas de Pagamento");
  // Written to fiscal memory into a free slot: the count of types settles a
  // lost answer.
  const auto quantos = [this] { return DigitosDaResposta(Trim(Campo0(163)), "Comprovantes Não Fiscais", fpModeloStr); };
  const int64_t antes = LeAntesDoLancamento("Comprovantes Não Fiscais", quantos);
  Lancamento("ProgramaComprovanteNaoFiscal", [&] { Comando(104, {InteiroComZeros(n, 2), ncr::Texto(descricao)}); },
             ApuraFigura("Comprovantes Não Fiscais", quantos, antes, 1));
  LerComprovantesNaoFiscais();
}

// ---------------------------------------------------------------------------
// Readings

void TVornECFNCR::LeituraX() {
  Prepara(fpEstado == estRequerX ? 18 : 19);
  fsComando->SetTimeOutComando(fpTempoInicioMsg + 2);
  Envia();
}

void TVornECFNCR::ReducaoZ(TDateTime dataHora) {
  (void)dataHora;
  // Every reduction moves the Z counter on by one.
  auto crz = [this] { return LeContadorNCR("03"); };
  const int64_t antes = LeFiguraComTentativas(crz);
  Lancamento(
      "ReducaoZ",
      [this] {
        Prepara(17, {"0", "0"});
        fsComando->SetTimeOutComando(fpTempoInicioMsg + 2);
        Envia();
      },
      ApuraFigura("CRZ", crz, antes, 1, LarguraDesconhecida));
}

void TVornECFNCR::LeituraMemoriaFiscal(TDateTime dataInicial, TDateTime dataFinal, bool simplificada) {
  Comando(simplificada ? 23 : 25,
          {ncr::DDMMYY(dataInicial, "Data Inicial"), ncr::DDMMYY(dataFinal, "Data Final")});
}

void TVornECFNCR::LeituraMemoriaFiscal(int reducaoInicial, int reducaoFinal, bool simplificada) {
  Comando(simplificada ? 24 : 26,
          {ncr::Inteiro(reducaoInicial, "Redução Inicial"), ncr::Inteiro(reducaoFinal, "Redução Final")});
}

}  // namespace vorn
