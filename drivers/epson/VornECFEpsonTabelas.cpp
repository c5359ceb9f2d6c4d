// Tables of the Epson driver: tax rates, payment methods, management report
// types and non-fiscal receipt types, read and programmed; the rate codes the
// printer takes; the operator's name.
//
// A table read that fails leaves no list behind and raises the failure: a
// missing list would otherwise pass for a printer without entries, and a sale
// would be refused with "payment method not found" while the real fault (a
// printer that did not answer) stays hidden.
#include <cmath>
#include <exception>
#include <memory>

#include "core/VornUtil.h"
#include "drivers/comum/Campos.h"
#include "drivers/comum/TabelaLidaDeNovo.h"
#include "drivers/epson/VornECFEpson.h"
#include "platform/AoSair.h"
#include "platform/Relogio.h"

namespace vorn {

namespace {

// Entries the printer keeps of payment methods and non-fiscal receipt types.
constexpr int MaxEntradas = 20;
// Report types go out as two digits.
constexpr int MaxRelatorios = 99;

double Centesimos(const std::string& texto) {
  return RoundTo2(static_cast<double>(StrToIntDef(Trim(texto), 0)) / 100.0);
}

bool Contem(const std::exception& e, const char* codigo) { return Pos(codigo, MensagemDe(e)) > 0; }

}  // namespace

// ---------------------------------------------------------------------------
// Tax rates

void TVornECFEpson::LerAliquotas() {
  fpAliquotas.reset();
  auto lista = std::make_unique<TVornECFAliquotas>();
  Comando("0542");
  Envia();
  const int n = static_cast<int>(ObjetoResposta().Params().size()) / 3;
  for (int i = 0; i < n; ++i) {
    auto a = std::make_unique<TVornECFAliquota>();
    a->Indice = Resposta(3 * i);
    a->SetTipo(CharEm(a->Indice, 1));
    a->Aliquota = Centesimos(Resposta(3 * i + 1));
    a->Total = Centesimos(Resposta(3 * i + 2));
    lista->Add(std::move(a));
  }
  fpAliquotas = std::move(lista);
}

void TVornECFEpson::LerTotaisAliquota() { LerAliquotas(); }

TVornECFAliquota* TVornECFEpson::AchaAliquota(std::string& aliquota) {
  std::string a = UpperCase(Trim(aliquota));
  // "TT01" and "SS01" name the index as the printer lists it.
  const std::string dois = Copy(a, 1, 2);
  if (!dois.empty() && Pos(dois, "TT,SS") > 0) a = Trim(Copy(a, 2, 5));

  std::string codigo;
  const std::string par = Copy(a, 1, 2);
  if (par == "SF")
    codigo = "FS";
  else if (par == "SN")
    codigo = "NS";
  else if (par == "SI")
    codigo = "IS";
  else {
    const char primeiro = CharEm(a, 1);
    if (primeiro == 'F' || primeiro == 'I' || primeiro == 'N')
      codigo = std::string(1, primeiro);
    else if (primeiro == 'S')
      a = "TS" + Copy(a, 2, 2);
    else if (primeiro == 'T')
      a = "TT" + Copy(a, 2, 2);
  }
  if (!codigo.empty()) {
    aliquota = codigo;
    return nullptr;
  }
  // The base lookup: a leading T asks for the index after it (TT01 finds
  // T01, TS01 finds S01), anything else a rate by value. An empty text, or a
  // lone T or S, is refused there as an invalid rate.
  aliquota = a;
  return TVornECFClass::AchaAliquota(aliquota);
}

void TVornECFEpson::ProgramaAliquota(double aliquota, char tipo, const std::string& /*posicao*/) {
  const std::string valor = CampoNumerico(aliquota, 100, 4, "Alíquota");
  const char t = UpperCase(std::string(1, tipo)) == "S" ? 'S' : 'T';
  // A rate is written to fiscal memory: never twice on a guess. The rates of
  // this value and kind are counted before, and after a failure.
  auto iguais = [this, t, &valor] {
    return ContaAliquotasIguais(t, StrToInt(valor));
  };
  const int64_t antes = LeAntesDoLancamento("Alíquotas", iguais);
  Lancamento(
      "ProgramaAliquota",
      [&] {
        Comando("0540", t == 'S' ? "0001" : "0000");
        Campo(valor);
        Envia();
      },
      ApuraFigura("Alíquotas de " + valor, iguais, antes, 1));
  LimpaCaches();
  LerAliquotas();
}

// ---------------------------------------------------------------------------
// Payment methods

void TVornECFEpson::LerFormasPagamento() {
  fpFormasPagamento.reset();
  auto lista = std::make_unique<TVornECFFormasPagamento>();
  for (int n = 1; n <= MaxEntradas; ++n) {
    try {
      Comando("050D");
      Campo(IntToStr(n));
      Envia();
    } catch (const EVornECFSemResposta& e) {
      // 090C: no method at this position.
      if (Contem(e, "090C")) continue;
      throw;
    }
    auto f = std::make_unique<TVornECFFormaPagamento>();
    f->Indice = IntToStr(n);
    f->Descricao = Resposta(0);
    f->PermiteVinculado = Resposta(1) == "S";
    lista->Add(std::move(f));
  }
  fpFormasPagamento = std::move(lista);
}

void TVornECFEpson::LerTotaisFormaPagamento() {
  if (!fpFormasPagamento) LerFormasPagamento();
  for (const auto& f : *fpFormasPagamento) {
    Comando("0902");
    Campo(f->Indice);
    Envia();
    f->Total = Centesimos(Resposta(1));
  }
}

void TVornECFEpson::ProgramaFormaPagamento(std::string& descricao, bool permiteVinculado,
                                           const std::string& posicao) {
  int n = static_cast<int>(StrToIntDef(Trim(posicao), 0));
  if (n < 1 || n > MaxEntradas) {
    n = 0;
    for (int i = 2; i <= MaxEntradas && n == 0; ++i)
      if (!AchaFPGIndice(IntToStr(i))) n = i;
    if (n == 0) throw Exception("Não há espaço para programar novas Formas de Pagamento");
  }
  const std::string texto = Copy(TextoCampo(descricao), 1, 15);
  // Written to the printer's memory, never twice on a guess: after a failed
  // exchange the method's position is read back; holding the method, the
  // write stands; free or holding another, it did not.
  bool apurada = false;
  Lancamento(
      "ProgramaFormaPagamento",
      [&] {
        Comando("050C", permiteVinculado ? "0001" : "0000");
        Campo(IntToStr(n));
        Campo(texto);
        Envia();
      },
      [&] {
        apurada = true;
        const int64_t gravada = LeFiguraComTentativas([&] {
          LerFormasPagamento();
          const TVornECFFormaPagamento* f = AchaFPGIndice(IntToStr(n));
          return int64_t{f && UpperCase(Trim(f->Descricao)) == UpperCase(Trim(texto)) &&
                         f->PermiteVinculado == permiteVinculado};
        });
        return TLeituraApuracao{gravada ? TApuracao::Feito : TApuracao::NaoFeito,
                                "Forma de Pagamento " + IntToStr(n) + (gravada ? " gravada" : " não gravada")};
      });
  // Settled by reading the table again: the list already holds the method.
  if (!apurada && fpFormasPagamento) {
    auto f = std::make_unique<TVornECFFormaPagamento>();
    f->Indice = IntToStr(n);
    f->Descricao = texto;
    f->PermiteVinculado = permiteVinculado;
    fpFormasPagamento->Add(std::move(f));
  }
  LimpaCaches();
}

// ---------------------------------------------------------------------------
// Management reports

void TVornECFEpson::LerRelatoriosGerenciais() {
  fpRelatoriosGerenciais.reset();
  auto lista = std::make_unique<TVornECFRelatoriosGerenciais>();
  Comando("0901", "0002");
  Envia();
  int total = static_cast<int>(StrToIntDef(Trim(Resposta(0)), 0));
  if (total > MaxRelatorios) total = MaxRelatorios;
  for (int i = 1; i <= total; ++i) {
    Comando("0902", "0002");
    Campo(InteiroComZeros(i, 2));
    Envia();
    auto r = std::make_unique<TVornECFRelatorioGerencial>();
    r->Indice = InteiroComZeros(i, 2);
    r->Descricao = Resposta(0);
    r->Contador = static_cast<int>(StrToIntDef(Trim(Resposta(1)), 0));
    lista->Add(std::move(r));
  }
  fpRelatoriosGerenciais = std::move(lista);
}

void TVornECFEpson::ProgramaRelatorioGerencial(std::string& descricao, const std::string& /*posicao*/) {
  descricao = Copy(Trim(TextoCampo(descricao)), 1, 15);
  // Written to the printer's memory, never twice on a guess: the report
  // types of this name are counted before, and after a failed exchange.
  auto iguais = [this, &descricao] {
    LerRelatoriosGerenciais();
    return EntradasComDescricao(fpRelatoriosGerenciais.get(), descricao, "relatórios gerenciais");
  };
  const int64_t antes = LeAntesDoLancamento("Relatórios Gerenciais", iguais);
  if (antes > 0) throw Exception("Relatório Gerencial (" + descricao + ") já existe.");
  Lancamento(
      "ProgramaRelatorioGerencial",
      [&] {
        Comando("0570");
        Campo(CompletaDireita(descricao, 15));
        Envia();
      },
      ApuraFigura("Relatórios Gerenciais \"" + descricao + "\"", iguais, antes, 1));
  LerRelatoriosGerenciais();
}

// ---------------------------------------------------------------------------
// Non-fiscal receipt types

void TVornECFEpson::LerComprovantesNaoFiscais() {
  fpComprovantesNaoFiscais.reset();
  auto lista = std::make_unique<TVornECFComprovantesNaoFiscais>();
  for (int n = 1; n <= MaxEntradas; ++n) {
    try {
      Comando("0902", "0001");
      Campo(IntToStr(n));
      Envia();
    } catch (const EVornECFSemResposta& e) {
      // 0701: no type at this position.
      if (Contem(e, "0701")) continue;
      throw;
    }
    if (Resposta(0).empty()) continue;
    auto c = std::make_unique<TVornECFComprovanteNaoFiscal>();
    c->Indice = IntToStr(n);
    c->Descricao = Resposta(0);
    c->Total = Centesimos(Resposta(1));
    c->Contador = static_cast<int>(StrToIntDef(Trim(Resposta(2)), 0));
    lista->Add(std::move(c));
  }
  fpComprovantesNaoFiscais = std::move(lista);
}

void TVornECFEpson::LerTotaisComprovanteNaoFiscal() { LerComprovantesNaoFiscais(); }

TVornECFComprovanteNaoFiscal* TVornECFEpson::AchaCNFDescricao(const std::string& descricao, bool buscaExata) {
  // The printer names the cash supply "FUNDO DE TROCO".
  if (UpperCase(Trim(descricao)) == "SUPRIMENTO") return TVornECFClass::AchaCNFDescricao("FUNDO DE TROCO", buscaExata);
  return TVornECFClass::AchaCNFDescricao(descricao, buscaExata);
}

void TVornECFEpson::ProgramaComprovanteNaoFiscal(std::string& descricao, const std::string& /*tipo*/,
                                                 const std::string& /*posicao*/) {
  // Written to the printer's memory, never twice on a guess: the types of
  // this name are counted before, and after a failed exchange.
  auto iguais = [this, &descricao] {
    LerComprovantesNaoFiscais();
    return EntradasComDescricao(fpComprovantesNaoFiscais.get(), descricao, "comprovantes não fiscais");
  };
  const int64_t antes = LeAntesDoLancamento("Comprovantes não Fiscais", iguais);
  Lancamento(
      "ProgramaComprovanteNaoFiscal",
      [&] {
        Comando("0572");
        Campo(TextoCampo(descricao));
        Envia();
      },
      ApuraFigura("Comprovantes não Fiscais \"" + descricao + "\"", iguais, antes, 1));
  LimpaCaches();
  LerComprovantesNaoFiscais();
}

// ---------------------------------------------------------------------------
// Operator

void TVornECFEpson::IdentificaOperador(const std::string& nome) {
  std::string atual;
  try {
    Comando("0551");
    Envia();
    atual = UpperCase(Trim(Resposta(0)));
  } catch (const std::exception&) {
    atual.clear();
  }
  if (UpperCase(Trim(nome)) == atual) return;

  try {
    Comando("0550");
    Campo(Copy(TextoCampo(nome), 1, 20));
    Envia();
    // The printer takes a moment to take the name; it is ready once it
    // answers the counters again. The wait is bounded by the time-out.
    const TDateTime limite = IncSecond(Now(), TimeOut());
    for (;;) {
      try {
        if (!NumCupom().empty()) break;
      } catch (const std::exception&) {
      }
      if (Now() > limite) break;
      Sleep(100);
    }
  } catch (const std::exception&) {
    // The name is a courtesy to the receipt: it never stops a sale.
  }
}

}  // namespace vorn
