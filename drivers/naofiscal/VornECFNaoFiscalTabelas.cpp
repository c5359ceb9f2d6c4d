// The emulated printer's tables (tax rates, payment methods, non-fiscal
// receipt types), which it programs itself, and its daily readings.
#include <cmath>

#include "core/VornUtil.h"
#include "drivers/comum/Campos.h"
#include "drivers/naofiscal/VornECFNaoFiscal.h"
#include "drivers/naofiscal/VornECFNaoFiscalLayout.h"

namespace vorn {

using naofiscal::Contador;
using naofiscal::LinhaExpandida;
using naofiscal::TituloTracejado;

namespace {

// The money text of every total on a reading line: thousands grouped and always two decimals, so a
// zero total prints as zero with two decimals rather than as an empty field.
std::string Montante(double v) { return FormatFloat("###,###,##0.00", v); }

// Blanks around either text and letter case are ignored, so "Dinheiro" and "DINHEIRO  " count as
// one name. This keeps a 20-character padded stored name equal to the unpadded name a caller
// passes again.
bool MesmaDescricao(const std::string& a, const std::string& b) {
  return AnsiUpperCase(Trim(a)) == AnsiUpperCase(Trim(b));
}

}  // namespace

// ---- rates ----

void TVornECFNaoFiscal::LerAliquotas() {
  // Rebuilds the cached list from the state data on each call. Each entry's index is its 1-based
  // position zero-filled to two digits, so the third entry is "03". This matches the "01" to "03"
  // that AchaAliquota gives F, N and I.
  fpAliquotas = std::make_unique<TVornECFAliquotas>();
  for (size_t i = 0; i < fsDados.Aliquotas.size(); ++i) {
    const TVornECFNaoFiscalAliquota& a = fsDados.Aliquotas[i];
    auto r = std::make_unique<TVornECFAliquota>();
    r->Indice = Contador(static_cast<int64_t>(i) + 1, 2);
    r->Aliquota = a.Aliquota;
    r->Total = a.TotalDia;
    if (a.ISS) r->SetTipo('S');
    fpAliquotas->Add(std::move(r));
  }
}

// Each rate's day total comes with the table, so reading the totals is reading the table again.
void TVornECFNaoFiscal::LerTotaisAliquota() { LerAliquotas(); }

TVornECFAliquota* TVornECFNaoFiscal::AchaAliquota(std::string& aliquota) {
  const std::string codigo = UpperCase(Trim(aliquota));
  switch (CharEm(codigo, 1)) {
    // The special totals are the first three positions of the table.
    case 'F': aliquota = "01"; return nullptr;
    case 'N': aliquota = "02"; return nullptr;
    case 'I': aliquota = "03"; return nullptr;
    case 'T': {
      std::string indice = Copy(codigo, 2, 2);
      if (indice.size() < 2) indice.insert(0, 2 - indice.size(), '0');
      aliquota = "T" + indice;
      return TVornECFClass::AchaAliquota(aliquota);
    }
    default: return TVornECFClass::AchaAliquota(aliquota);
  }
}

// Refuses a rate outside 0 to 99.99 (NaN and infinity included) through RecusaCampo. Rates are
// compared at cent precision together with the ISS flag, so an 18 already held ends the call with
// nothing written. The third argument is not read.
void TVornECFNaoFiscal::ProgramaAliquota(double aliquota, char tipo, const std::string&) {
  if (!std::isfinite(aliquota) || aliquota < 0 || aliquota >= 100)
    RecusaCampo("Aliquota", FloatToStr(aliquota), "0 a 99,99");
  // Either case of 'S' makes an ISS rate. Any other letter, or none, gives a rate without the ISS
  // flag.
  const bool iss = (tipo == 'S' || tipo == 's');
  for (const TVornECFNaoFiscalAliquota& a : fsDados.Aliquotas)
    if (RoundTo2(a.Aliquota) == RoundTo2(aliquota) && a.ISS == iss) return;
  // The new rate is appended through GravaComSnapshot, so it becomes the last position of the
  // table.
  GravaComSnapshot([&] { fsDados.Aliquotas.push_back({aliquota, iss, 0, FloatToStr(aliquota)}); });
  // A list not read yet is left alone: the next LerAliquotas builds it from the state, new rate
  // included. A loaded list gets an entry whose index is the new table size, the same 1-based
  // position LerAliquotas would give it.
  if (fpAliquotas) {
    auto r = std::make_unique<TVornECFAliquota>();
    r->Indice = Contador(static_cast<int64_t>(fsDados.Aliquotas.size()), 2);
    r->Aliquota = aliquota;
    if (iss) r->SetTipo('S');
    fpAliquotas->Add(std::move(r));
  }
}

// ---- payment methods ----

void TVornECFNaoFiscal::LerFormasPagamento() {
  // Unlike rates, each method's index is kept in the state and copied, not recomputed from its
  // position. Every reloaded method allows a linked voucher.
  fpFormasPagamento = std::make_unique<TVornECFFormasPagamento>();
  for (const TVornECFNaoFiscalFormaPagamento& f : fsDados.FormasPagamento) {
    auto r = std::make_unique<TVornECFFormaPagamento>();
    r->Indice = f.Indice;
    r->Descricao = f.Descricao;
    r->Total = f.TotalDia;
    r->PermiteVinculado = true;
    fpFormasPagamento->Add(std::move(r));
  }
}

void TVornECFNaoFiscal::LerTotaisFormaPagamento() { LerFormasPagamento(); }

// A name the base lookup does not find is programmed on the spot and looked up again with the
// caller's original text. The copy `nova` takes the padded form that ProgramaFormaPagamento writes
// back, so the caller's string stays as given.
TVornECFFormaPagamento* TVornECFNaoFiscal::AchaFPGDescricao(const std::string& descricao, bool buscaExata) {
  if (TVornECFFormaPagamento* achada = TVornECFClass::AchaFPGDescricao(descricao, buscaExata)) return achada;
  // A method with no name is never added.
  if (Trim(descricao).empty()) return nullptr;
  std::string nova = descricao;
  ProgramaFormaPagamento(nova, true, "");
  return TVornECFClass::AchaFPGDescricao(descricao, buscaExata);
}

// An existing name ends the call and leaves `descricao` as the caller gave it. Otherwise
// `descricao` is rewritten to the stored form: field-cleaned and padded on the right to 20. The
// third argument is not read.
void TVornECFNaoFiscal::ProgramaFormaPagamento(std::string& descricao, bool permiteVinculado, const std::string&) {
  for (const TVornECFNaoFiscalFormaPagamento& f : fsDados.FormasPagamento)
    if (MesmaDescricao(f.Descricao, descricao)) return;
  descricao = CompletaDireita(TextoCampo(descricao), 20);
  const std::string nova = descricao;
  // The index is taken inside the step from the count before the push, so with three methods held
  // the new one gets "04".
  GravaComSnapshot([&] {
    fsDados.FormasPagamento.push_back(
        {nova, 0, Contador(static_cast<int64_t>(fsDados.FormasPagamento.size()) + 1, 2)});
  });
  if (fpFormasPagamento) {
    auto r = std::make_unique<TVornECFFormaPagamento>();
    // `back()` is the entry just pushed, so the cached copy and the state share one index.
    r->Indice = fsDados.FormasPagamento.back().Indice;
    r->Descricao = nova;
    r->PermiteVinculado = permiteVinculado;
    fpFormasPagamento->Add(std::move(r));
  }
}

// ---- non-fiscal receipt types ----

void TVornECFNaoFiscal::LerComprovantesNaoFiscais() {
  // Same rebuild as the payment methods. Every reloaded type allows a linked voucher, whatever
  // type it was programmed with.
  fpComprovantesNaoFiscais = std::make_unique<TVornECFComprovantesNaoFiscais>();
  for (const TVornECFNaoFiscalComprovanteNaoFiscal& c : fsDados.Comprovantes) {
    auto r = std::make_unique<TVornECFComprovanteNaoFiscal>();
    r->Indice = c.Indice;
    r->Descricao = c.Descricao;
    r->Total = c.TotalDia;
    r->PermiteVinculado = true;
    fpComprovantesNaoFiscais->Add(std::move(r));
  }
}

void TVornECFNaoFiscal::LerTotaisComprovanteNaoFiscal() { LerComprovantesNaoFiscais(); }

// An unknown non-blank name is programmed as type "V" and looked up again with the caller's text.
TVornECFComprovanteNaoFiscal* TVornECFNaoFiscal::AchaCNFDescricao(const std::string& descricao, bool buscaExata) {
  if (TVornECFComprovanteNaoFiscal* achado = TVornECFClass::AchaCNFDescricao(descricao, buscaExata)) return achado;
  if (Trim(descricao).empty()) return nullptr;
  std::string nova = descricao;
  ProgramaComprovanteNaoFiscal(nova, "V", "");
  return TVornECFClass::AchaCNFDescricao(descricao, buscaExata);
}

void TVornECFNaoFiscal::ProgramaComprovanteNaoFiscal(std::string& descricao, const std::string& tipo,
                                                     const std::string&) {
  for (const TVornECFNaoFiscalComprovanteNaoFiscal& c : fsDados.Comprovantes)
    if (MesmaDescricao(c.Descricao, descricao)) return;
  // The type is case-insensitive, and an empty one counts as "V". Only "V" marks the cached entry
  // as allowing a linked voucher. The type is not written to the state.
  std::string t = UpperCase(tipo);
  if (t.empty()) t = "V";
  descricao = CompletaDireita(TextoCampo(descricao), 20);
  const std::string nova = descricao;
  GravaComSnapshot([&] {
    // As with payment methods, the count before the push gives the 1-based index.
    fsDados.Comprovantes.push_back({nova, 0, Contador(static_cast<int64_t>(fsDados.Comprovantes.size()) + 1, 2)});
  });
  if (fpComprovantesNaoFiscais) {
    auto r = std::make_unique<TVornECFComprovanteNaoFiscal>();
    r->Indice = fsDados.Comprovantes.back().Indice;
    r->Descricao = nova;
    r->PermiteVinculado = (t == "V");
    fpComprovantesNaoFiscais->Add(std::move(r));
  }
}

// ---- readings ----

TLinhas TVornECFNaoFiscal::MontaCorpoLeitura() {
  // The body shared by the X reading and the Z reduction. Each line's parts are joined by "|" and
  // handed to DistribuiEspacos with the column count.
  const Dados& d = fsDados;
  const int c = fpColunas;
  const auto duas = [c](const std::string& texto) { return DistribuiEspacos(texto, c); };
  // A position the table lacks reads as 0, so with fewer than three entries the FF, NN and II
  // lines still print, as zero.
  const auto totalDia = [&d](size_t i) { return i < d.Aliquotas.size() ? d.Aliquotas[i].TotalDia : 0.0; };
  double soma = 0;
  // Rounding to cents after each addition keeps float drift out of the printed sum. Both the gross
  // daily sale and the final TOTAL line use this sum, not the stored VendaBruta.
  for (const TVornECFNaoFiscalAliquota& a : d.Aliquotas) soma = RoundTo2(soma + a.TotalDia);

  TLinhas r;
  r.push_back(StringOfChar('-', c));
  r.push_back(TituloTracejado(" Contadores ", c));
  r.push_back(duas("Reducoes Z:|" + Contador(d.ReducoesZ, 4)));
  r.push_back(duas("Leitura  X:|" + Contador(d.LeiturasX, 6)));
  r.push_back(duas("Cancelamentos de Cupom:|" + Contador(d.CuponsCancelados, 4)));
  r.push_back(duas("COO do Primeiro Cupom:|" + Contador(d.COOInicial, 4)));
  r.push_back(duas("COO do Ultimo Cupom:|" + Contador(d.COOFinal, 4)));
  r.push_back(TituloTracejado(" Totalizadores ", c));
  r.push_back(duas("Totalizador Geral:|" + Montante(d.GrandeTotal)));
  r.push_back(duas("Venda Bruta Diaria:|" + Montante(soma)));
  r.push_back(TituloTracejado("Total Vendido por Aliquota", c));
  // Positions 0, 1 and 2 hold F, N and I. II is printed before NN, so position 2 comes before 1.
  r.push_back(duas("Substituicao Tributaria (FF)|" + Montante(totalDia(0))));
  r.push_back(duas("Isencao (II)|" + Montante(totalDia(2))));
  r.push_back(duas("Nao Incidencia (NN)|" + Montante(totalDia(1))));
  // Only the rates from position 3 on are listed. Each line holds the two-digit position, "S" for
  // ISS or "T" otherwise, the rate with two decimals and "%", and its day total.
  for (size_t i = 3; i < d.Aliquotas.size(); ++i) {
    const TVornECFNaoFiscalAliquota& a = d.Aliquotas[i];
    r.push_back(duas(Contador(static_cast<int64_t>(i), 2) + "|" + (a.ISS ? "S" : "T") +
                     FormatFloat("#0.00", a.Aliquota) + "%|" + Montante(a.TotalDia)));
  }
  r.push_back(duas("T O T A L   R$|" + Montante(soma)));
  r.push_back(TituloTracejado(" Relatorio Gerencial ", c));
  r.push_back(duas(" Relatorio Geral:|" + Contador(d.NumCER, 4)));
  r.push_back(TituloTracejado("Formas de Pagamento", c));
  for (const TVornECFNaoFiscalFormaPagamento& f : d.FormasPagamento)
    r.push_back(duas(f.Indice + "  " + CompletaDireita(f.Descricao, 20) + "|" + Montante(f.TotalDia)));
  r.push_back(TituloTracejado("Comprovantes nao Fiscal", c));
  for (const TVornECFNaoFiscalComprovanteNaoFiscal& t : d.Comprovantes)
    r.push_back(duas(t.Indice + "  " + CompletaDireita(t.Descricao, 20) + "|" + Montante(t.TotalDia)));
  // The document footer closes the body.
  const TLinhas rodape = MontaRodapeDocumento();
  r.insert(r.end(), rodape.begin(), rodape.end());
  return r;
}

// The state is read once, before anything changes. Unless the printer is waiting for the reading
// that opens a new day, VerificaPodeAbrirCupom is called first. The lines are built from the
// current data before the step clears the open document and counts the reading.
void TVornECFNaoFiscal::LeituraX() {
  const TVornECFEstado estado = Estado();
  if (estado != estRequerX) VerificaPodeAbrirCupom();
  IniciaLinhas();
  fsLinhasPendentes.push_back(LinhaExpandida(CompletaCentro("LEITURA X", LarguraExpandido()), fsComandoExpandido,
                                             fsComandoFimExpandido));
  const TLinhas corpo = MontaCorpoLeitura();
  fsLinhasPendentes.insert(fsLinhasPendentes.end(), corpo.begin(), corpo.end());
  ExecutaPasso([&] {
    Dados& d = fsDados;
    d.Itens.clear();
    d.Pagamentos.clear();
    d.CNFs.clear();
    ++d.LeiturasX;
    d.TotalPago = 0;
    d.SubTotal = 0;
    fpEstado = estLivre;
    // The reading the new day asks for opens its movement day.
    IniciaNovoDocumento(estado == estRequerX);
  });
}

// The date argument is not read. The body is built before the step, so it prints the day's totals
// just before they are zeroed. The grand total, the X-reading count and the COO counters are not
// reset here.
void TVornECFNaoFiscal::ReducaoZ(TDateTime) {
  const TVornECFEstado estado = Estado();
  if (estado == estBloqueada) throw Exception("Dia já foi fechado. Redução Z já emitida");
  if (estado != estLivre && estado != estRequerZ)
    throw Exception("O Estado da Impressora não é \"LIVRE\" Cancele o último Documento");
  IniciaLinhas();
  fsLinhasPendentes.push_back(LinhaExpandida(CompletaCentro("REDUCAO Z", LarguraExpandido()), fsComandoExpandido,
                                             fsComandoFimExpandido));
  const TLinhas corpo = MontaCorpoLeitura();
  fsLinhasPendentes.insert(fsLinhasPendentes.end(), corpo.begin(), corpo.end());
  ExecutaPasso([&] {
    Dados& d = fsDados;
    d.Itens.clear();
    d.Pagamentos.clear();
    d.CNFs.clear();
    ++d.ReducoesZ;
    // Without a pending earlier day, the printer stays locked after the reduction until a new day
    // starts.
    if (estado == estRequerZ) {
      // The Z of an earlier day: the new day opens at once.
      fpEstado = estLivre;
      d.DiaMovimento = Now();
    } else {
      fpEstado = estBloqueada;
    }
    d.TotalPago = 0;
    d.SubTotal = 0;
    d.CuponsCancelados = 0;
    d.VendaBruta = 0;
    d.NumCER = 0;
    for (TVornECFNaoFiscalAliquota& a : d.Aliquotas) a.TotalDia = 0;
    for (TVornECFNaoFiscalFormaPagamento& f : d.FormasPagamento) f.TotalDia = 0;
    for (TVornECFNaoFiscalComprovanteNaoFiscal& t : d.Comprovantes) t.TotalDia = 0;
    IniciaNovoDocumento(true);
  });
}

}  // namespace vorn
