// Mecaf tables (tax rates, payment methods, non-fiscal types), readings and
// printer settings.
#include <algorithm>
#include <cmath>
#include <memory>

#include "core/VornUtil.h"
#include "drivers/comum/Campos.h"
#include "drivers/mecaf/VornECFMecaf.h"

namespace vorn {

using mecaf::Bit;
using mecaf::ByteHexa;

// ---------------------------------------------------------------------------
// Tax rates

void TVornECFMecaf::LerAliquotas() {
  // The list is dropped first, so a read that fails leaves it absent and LerTotaisAliquota reads
  // it again on next use instead of trusting stale rates.
  fpAliquotas.reset();
  // Register 86: which of the 16 rates are service (ISS) rates. A damaged
  // byte refuses the read: a rate must never be booked as the wrong kind.
  const std::string tipos = Le("34M86", [this](const std::string& corpo) {
    ConfereHexa(corpo, 8, "tipos de alíquota (T1)");
    ConfereHexa(corpo, 10, "tipos de alíquota (T2)");
  });
  // T1 holds the service flags of slots 8..15 and T2 those of slots 0..7 (see the Bit call below):
  // slot 10 tests bit 2 of T1, slot 3 tests bit 3 of T2.
  const int T1 = ByteHexa(tipos, 8);
  const int T2 = ByteHexa(tipos, 10);
  // Every rate must read as a number: a damaged digit would drop a rate
  // (and its totals) from the list.
  const std::string taxas = Le("30", [this](const std::string& corpo) {
    // Slot i occupies characters 6+4i..9+4i of the reply, so slot 0 is 6..9 and slot 15 is 66..69;
    // each holds four digits in hundredths, "1800" being 18.00.
    for (int i = 0; i <= 15; ++i) {
      const std::string t = Trecho(corpo, 6 + 4 * i, 9 + 4 * i);
      if (t.size() != 4 || ApenasDigitos(t) != t) RecusaResposta("alíquota " + IntToStr(i), t, "um número");
    }
  });

  auto lista = std::make_unique<TVornECFAliquotas>();
  for (int i = 0; i <= 15; ++i) {
    int64_t centesimos = 0;
    mecaf::NumeroCampo(taxas, 6 + 4 * i, 9 + 4 * i, centesimos);  // checked in the exchange
    const double taxa = RoundTo2(static_cast<double>(centesimos) / 100.0);
    // A zero rate marks an empty slot, so indices may have gaps (T00, T03, ...) and keep their
    // printer slot numbers.
    if (taxa == 0) continue;
    auto a = std::make_unique<TVornECFAliquota>();
    a->Indice = "T" + InteiroComZeros(i, 2);
    a->Aliquota = taxa;
    const bool iss = i >= 8 ? Bit(T1, i - 8) : Bit(T2, i);
    a->SetTipo(iss ? 'S' : 'T');
    lista->Add(std::move(a));
  }
  fpAliquotas = std::move(lista);
}

// Each rate's total comes from the register whose number is the two digits after "T"; an index
// that is not "T" plus two digits is skipped and keeps no total.
void TVornECFMecaf::LerTotaisAliquota() {
  if (!fpAliquotas) LerAliquotas();
  for (int k = 0; k < fpAliquotas->Count(); ++k) {
    TVornECFAliquota* a = fpAliquotas->Items(k);
    int64_t n = 0;
    const std::string numero = Trecho(a->Indice, 2, 3);
    if (numero.size() != 2 || ApenasDigitos(numero) != numero || !TryStrToInt(numero, n)) continue;
    a->Total = RegistroValor(static_cast<int>(n), 20, "total da alíquota " + a->Indice);
  }
}

// Normalizes the caller's text in place: "F", "I" or "N" become "F00", "I00" or "N00" with no
// table entry; "T5", "T05" and "TT5" all become "TT05" before the base lookup.
TVornECFAliquota* TVornECFMecaf::AchaAliquota(std::string& aliquota) {
  std::string a = UpperCase(TrimLeft(aliquota));
  if (Copy(a, 1, 2) == "TT") a = CopyDe(a, 2);
  const char primeiro = CharEm(a, 1);
  if (primeiro == 'F' || primeiro == 'I' || primeiro == 'N') {
    aliquota = std::string(1, primeiro) + "00";
    return nullptr;
  }
  if (primeiro == 'T') a = "TT" + CompletaEsquerda(Copy(a, 2, 2), 2, '0');
  aliquota = a;
  return TVornECFClass::AchaAliquota(aliquota);
}

void TVornECFMecaf::ProgramaAliquota(double aliquota, char tipo, const std::string& posicao) {
  // taxa is compared below with the four digits read back from the printer, so it holds the rate
  // in the printer's hundredths form.
  const std::string taxa = CampoNumerico(aliquota, 100, 4, "Aliquota");
  // The rates are read again so the free-slot search and the read-back baseline see what the
  // printer holds now.
  LerAliquotas();
  const bool iss = UpperCase(std::string(1, tipo)) == "S";
  int64_t n = StrToIntDef(Trim(posicao), -1);
  // A position outside 1..15 picks the first free slot from 1; slot 0 is never chosen. If all are
  // taken n ends at 16 and the call throws.
  if (n < 1 || n > 15) {
    n = 1;
    while (n <= 15 && AchaAliquotaIndice("T" + InteiroComZeros(n, 2))) ++n;
  }
  if (n > 15) throw Exception("Não há espaço para programar novas Aliquotas");
  // The rate goes to fiscal memory: a lost reply is settled by reading the
  // rates back (the slot holds the new rate, or what it held before).
  const TVornECFAliquota* anterior = AchaAliquotaIndice("T" + InteiroComZeros(n, 2));
  // The previous rate in hundredths, 0 for an empty slot; llround keeps 17.999... as 1800 instead
  // of truncating it.
  const int64_t antes = anterior ? static_cast<int64_t>(std::llround(anterior->Aliquota * 100)) : 0;
  const int64_t nova = StrToInt(taxa);
  const int slot = static_cast<int>(n);
  EnviaLancamento("46" + InteiroComZeros(n, 2) + taxa + (iss ? "001" : "000"), 0, "ProgramaAliquota",
                  [this, antes, nova, slot]() -> TApura {
                    return [this, antes, nova, slot] {
                      const std::string taxas = Le("30", nullptr);
                      const std::string t = Trecho(taxas, 6 + 4 * slot, 9 + 4 * slot);
                      TLeituraApuracao r;
                      r.Leitura = "Alíquota " + IntToStr(slot) + " " + IntToStr(antes) + " -> " + t;
                      // Damaged digits, or a new rate equal to the old one, leave the result
                      // undecided, since the read-back cannot tell a done command from one never
                      // taken.
                      if (t.size() != 4 || ApenasDigitos(t) != t || antes == nova) return r;
                      const int64_t depois = StrToInt(t);
                      if (depois == nova)
                        r.Resultado = TApuracao::Feito;
                      else if (depois == antes)
                        r.Resultado = TApuracao::NaoFeito;
                      return r;
                    };
                  });
  // The local list is extended without a new read, holding the caller's value rather than the
  // rounded one sent.
  auto a = std::make_unique<TVornECFAliquota>();
  a->Indice = "T" + InteiroComZeros(n, 2);
  a->Aliquota = aliquota;
  a->SetTipo(iss ? 'S' : 'T');
  fpAliquotas->Add(std::move(a));
}

// ---------------------------------------------------------------------------
// Payment methods and non-fiscal types

namespace {

// Registers 50 + i for i in de..ate: description [6..21], total [22..36]
// (the register read checks the total's digits).
template <class Lista, class Item, class LeRegistro>
std::unique_ptr<Lista> LeTabela(int de, int ate, LeRegistro&& registro) {
  // Reads registers 50+de..50+ate; for the non-fiscal range de=16 the first is register 66, yet
  // the entry's index is "16", the slot number.
  auto lista = std::make_unique<Lista>();
  for (int i = de; i <= ate; ++i) {
    const std::string r = registro(50 + i);
    const std::string descricao = Trim(Trecho(r, 6, 21));
    // An empty description marks an unused slot, which is left out of the list.
    if (descricao.empty()) continue;
    auto item = std::make_unique<Item>();
    item->Indice = InteiroComZeros(i, 2);
    item->Descricao = descricao;
    // The total is read as whole hundredths, so "12345" gives 123.45; unreadable text gives 0.
    item->Total = RoundTo2(static_cast<double>(StrToIntDef(Trim(Trecho(r, 22, 36)), 0)) / 100.0);
    lista->Add(std::move(item));
  }
  return lista;
}

template <class Lista>
bool IndiceOcupado(const Lista* lista, int n) {
  // A list not yet read counts every slot as free.
  if (!lista) return false;
  const std::string indice = InteiroComZeros(n, 2);
  return std::any_of(lista->begin(), lista->end(), [&](const auto& e) { return e->Indice == indice; });
}

}  // namespace

std::string TVornECFMecaf::RegistroTabela(int numero) {
  // A listed entry's total must read as a number: a damaged digit would
  // pass for a total of 0 (the day's non-fiscal total among them).
  return Le("34M" + InteiroComZeros(numero, 2), [this, numero](const std::string& corpo) {
    // Unused slots carry no total to check, so only described entries can refuse the reply.
    if (Trim(Trecho(corpo, 6, 21)).empty()) return;
    const std::string t = Trim(Trecho(corpo, 22, 36));
    if (t.empty() || ApenasDigitos(t) != t) RecusaResposta("total do registro " + IntToStr(numero), t, "um número");
  });
}

void TVornECFMecaf::ProgramaDescricao(int n, const std::string& descricao, const std::string& operacao) {
  // The description goes to the printer's memory: a lost reply is settled
  // by reading the slot back (the new text, or what it held before).
  const int registro = 50 + n;
  EnviaLancamento("29" + InteiroComZeros(n, 2) + descricao, 0, operacao,
                  [this, registro, descricao]() -> TApura {
                    // antes is taken from the slot before the command is settled, so the checker
                    // can compare before and after.
                    const std::string antes = Trim(Trecho(Registro(registro), 6, 21));
                    return [this, registro, descricao, antes] {
                      const std::string depois = Trim(Trecho(Registro(registro), 6, 21));
                      TLeituraApuracao r;
                      r.Leitura = "Registro " + IntToStr(registro) + " \"" + antes + "\" -> \"" + depois + "\"";
                      // If the slot already held this text, before and after match either way and
                      // the outcome stays undecided.
                      if (antes == Trim(descricao)) return r;
                      if (depois == Trim(descricao))
                        r.Resultado = TApuracao::Feito;
                      else if (depois == antes)
                        r.Resultado = TApuracao::NaoFeito;
                      return r;
                    };
                  });
}

void TVornECFMecaf::LerFormasPagamento() {
  // A failed read leaves the list absent: it is read again on next use.
  fpFormasPagamento.reset();
  // Payment methods are slots 0..15; non-fiscal types use 16..31 of the same register range.
  fpFormasPagamento = LeTabela<TVornECFFormasPagamento, TVornECFFormaPagamento>(
      0, 15, [this](int n) { return RegistroTabela(n); });
}

// Totals arrive with the table read, so refreshing the totals rereads the whole table.
void TVornECFMecaf::LerTotaisFormaPagamento() { LerFormasPagamento(); }

void TVornECFMecaf::LerComprovantesNaoFiscais() {
  fpComprovantesNaoFiscais.reset();
  fpComprovantesNaoFiscais = LeTabela<TVornECFComprovantesNaoFiscais, TVornECFComprovanteNaoFiscal>(
      16, 31, [this](int n) { return RegistroTabela(n); });
}

void TVornECFMecaf::LerTotaisComprovanteNaoFiscal() { LerComprovantesNaoFiscais(); }

void TVornECFMecaf::ProgramaFormaPagamento(std::string& descricao, bool permiteVinculado,
                                           const std::string& posicao) {
  // The description is padded to 16 characters and handed back to the caller in that form.
  descricao = CompletaDireita(TextoCampo(descricao), 16);
  LerFormasPagamento();
  int64_t n = StrToIntDef(Trim(posicao), -1);
  // A position of 0 or outside 1..15 searches from slot 0, so slot 0 can only be taken by the
  // search.
  if (n < 1 || n > 15) {
    n = 0;
    while (n <= 15 && IndiceOcupado(fpFormasPagamento.get(), static_cast<int>(n))) ++n;
  }
  if (n > 15) throw Exception("Não há espaço para programar novas Formas de Pagamento");
  // The printer is programmed before the local entry is added, so a failure leaves the list as
  // read.
  ProgramaDescricao(static_cast<int>(n), descricao, "ProgramaFormaPagamento");
  auto f = std::make_unique<TVornECFFormaPagamento>();
  f->Indice = InteiroComZeros(n, 2);
  f->Descricao = descricao;
  f->PermiteVinculado = permiteVinculado;
  fpFormasPagamento->Add(std::move(f));
}

void TVornECFMecaf::ProgramaComprovanteNaoFiscal(std::string& descricao, const std::string& tipo,
                                                 const std::string& posicao) {
  (void)tipo;
  descricao = CompletaDireita(TextoCampo(descricao), 16);
  LerComprovantesNaoFiscais();
  int64_t n = StrToIntDef(Trim(posicao), -1);
  // Non-fiscal types live in slots 16..31; any other position searches from 16 and throws past 31.
  if (n < 16 || n > 31) {
    n = 16;
    while (n <= 31 && IndiceOcupado(fpComprovantesNaoFiscais.get(), static_cast<int>(n))) ++n;
  }
  if (n > 31) throw Exception("Não há espaço para programar novos Comprovantes não Fiscais");
  ProgramaDescricao(static_cast<int>(n), descricao, "ProgramaComprovanteNaoFiscal");
  auto c = std::make_unique<TVornECFComprovanteNaoFiscal>();
  c->Indice = InteiroComZeros(n, 2);
  c->Descricao = descricao;
  fpComprovantesNaoFiscais->Add(std::move(c));
}

// ---------------------------------------------------------------------------
// Readings

void TVornECFMecaf::LeituraX() { EnviaComandoTimeOut("150", 40); }

void TVornECFMecaf::ReducaoZ(TDateTime dataHora) {
  (void)dataHora;
  // The reduction advances the reduction counter.
  EnviaLancamento("160", 40, "ReducaoZ", [this] { return ApuraContador(42, 6, 9, "CRZ", 1); });
}

namespace {

std::string FaixaDatas(TDateTime inicial, TDateTime final_) {
  // Both dates are checked within 1901..2099, then sent as ddmmyy each, twelve characters in all.
  CampoData(inicial, "Data Inicial", 1901, 2099);
  CampoData(final_, "Data Final", 1901, 2099);
  return FormatDateTime("ddmmyy", inicial) + FormatDateTime("ddmmyy", final_);
}

std::string FaixaReducoes(int inicial, int final_) {
  // Two four-digit fields, first reduction then last.
  return CampoInteiro(inicial, 4, "Redução Inicial") + CampoInteiro(final_, 4, "Redução Final");
}

int Dias(TDateTime a, TDateTime b) { return static_cast<int>(Trunc(std::fabs(DateOf(b) - DateOf(a)) + 1e-9)); }

}  // namespace

void TVornECFMecaf::LeituraMemoriaFiscal(TDateTime dataInicial, TDateTime dataFinal, bool simplificada) {
  (void)simplificada;
  // The time-out grows with the range: a 30-day reading allows 430.
  EnviaComandoTimeOut("17" + FaixaDatas(dataInicial, dataFinal), Dias(dataInicial, dataFinal) + 400);
}

void TVornECFMecaf::LeituraMemoriaFiscal(int reducaoInicial, int reducaoFinal, bool simplificada) {
  (void)simplificada;
  // A reversed range adds nothing, leaving the base of 400.
  EnviaComandoTimeOut("18" + FaixaReducoes(reducaoInicial, reducaoFinal),
                      std::max(0, reducaoFinal - reducaoInicial) + 400);
}

void TVornECFMecaf::LeituraMemoriaFiscalSerial(TDateTime dataInicial, TDateTime dataFinal, TLinhas& linhas,
                                               bool simplificada) {
  (void)simplificada;
  // Cleared first, so a failed send leaves no lines from an earlier call.
  linhas.clear();
  const std::string r =
      EnviaComandoTimeOut("36" + FaixaDatas(dataInicial, dataFinal), Dias(dataInicial, dataFinal) + 60);
  // The whole reply goes into the lines: what stands before the reading's
  // text is not fixed, and cutting a guessed header could lose the text.
  linhas = LinhasDeTexto(TrocaNulosPorEspacos(r));
}

void TVornECFMecaf::LeituraMemoriaFiscalSerial(int reducaoInicial, int reducaoFinal, TLinhas& linhas,
                                               bool simplificada) {
  (void)simplificada;
  linhas.clear();
  const std::string r = EnviaComandoTimeOut("37" + FaixaReducoes(reducaoInicial, reducaoFinal),
                                            std::max(0, reducaoFinal - reducaoInicial) + 60);
  linhas = LinhasDeTexto(TrocaNulosPorEspacos(r));
}

// ---------------------------------------------------------------------------
// Printer settings

void TVornECFMecaf::MudaHorarioVerao() { MudaHorarioVerao(!HorarioVerao()); }

void TVornECFMecaf::MudaHorarioVerao(bool eHorarioVerao) {
  // "+" turns daylight saving on, "-" off.
  EnviaComandoTimeOut(std::string("27") + (eHorarioVerao ? "+" : "-"), 3);
}

void TVornECFMecaf::MudaArredondamento(bool arredondar) {
  EnviaComando(std::string("50") + (arredondar ? "1" : "0"));
  // The cached answer no longer holds.
  fsArredondaCache = ' ';
}

}  // namespace vorn
