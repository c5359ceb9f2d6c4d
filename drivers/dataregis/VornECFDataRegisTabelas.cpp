// DataRegis: identity, counters and totals, the tax-rate, payment-method,
// non-fiscal-receipt and unit tables, daylight-saving time, the operator and
// cheques from the bank layout table.
#include <cmath>

#include "core/VornUtil.h"
#include "drivers/comum/Campos.h"
#include "drivers/dataregis/DataRegisProtocolo.h"
#include "drivers/dataregis/VornECFDataRegis.h"
#include "platform/DataHora.h"
#include "platform/Interface.h"
#include "platform/Sistema.h"

namespace vorn {

namespace {

// Hundredths in a reply field; a field that is no number reads 0.
double Centesimos(const std::string& campo) {
  // Only 1 to 18 plain digits are read: a sign, a decimal point or an inner space makes the field
  // 0, and 18 digits keep the value inside int64_t.
  const std::string t = Trim(campo);
  int64_t v = 0;
  if (t.empty() || t.size() > 18 || t.find_first_not_of("0123456789") != std::string::npos || !TryStrToInt(t, v))
    return 0;
  // Example: a field of 0012345 with spaces around it trims, reads 12345 and gives 123.45;
  // RoundTo2 drops the binary residue of the division.
  return RoundTo2(static_cast<double>(v) / 100.0);
}

// A number in a reply field; unreadable: 0.
int64_t Numero(const std::string& campo) { return StrToIntDef(Trim(campo), 0); }

}  // namespace

// ---------------------------------------------------------------------------
// Identity and counters

std::string TVornECFDataRegis::NumECF() {
  // The ECF number is read once and kept in fsNumECF, so later calls send no command while it is
  // non-empty. The 03 and 04 forms read 3 characters from position 7 of PS or PA, the other forms
  // from position 15 of the l reply.
  if (!fsNumECF.empty()) return fsNumECF;
  if (ModeloDataRegis03())
    fsNumECF = Copy(EnviaComando("PS"), 7, 3);
  else if (ModeloDataRegis04())
    fsNumECF = Copy(EnviaComando("PA"), 7, 3);
  else
    fsNumECF = Copy(EnviaComando("l"), 15, 3);
  return fsNumECF;
}

std::string TVornECFDataRegis::NumSerie() {
  // Unlike NumECF, the serial number is asked of the printer on every call and only stored
  // afterwards; it is 6 characters on the 03 and 04 forms and 7 on the others, trimmed.
  if (ModeloDataRegis03())
    fsNumSerie = Trim(Copy(EnviaComando("PS"), 14, 6));
  else if (ModeloDataRegis04())
    fsNumSerie = Trim(Copy(EnviaComando("PA"), 14, 6));
  else
    fsNumSerie = Trim(Copy(EnviaComando("l"), 32, 7));
  return fsNumSerie;
}

// The 20 characters are returned as they stand, padding included, and each call sends a fresh
// command.
std::string TVornECFDataRegis::CNPJ() {
  if (ModeloDataRegis03()) return Copy(EnviaComando("PS"), 141, 20);
  if (ModeloDataRegis04()) return Copy(EnviaComando("PA"), 141, 20);
  return Copy(EnviaComando("l"), 195, 20);
}

// Same replies as CNPJ, 20 characters further on: position 161 on the 03 and 04 forms, 214 on the
// others; also untrimmed.
std::string TVornECFDataRegis::IE() {
  if (ModeloDataRegis03()) return Copy(EnviaComando("PS"), 161, 20);
  if (ModeloDataRegis04()) return Copy(EnviaComando("PA"), 161, 20);
  return Copy(EnviaComando("l"), 214, 20);
}

std::string TVornECFDataRegis::NumCupom() {
  // Both branches read 6 characters of the same d reply; the 03 and 04 forms place them one
  // position later.
  return Conjunto0304() ? Copy(EnviaComando("d"), 16, 6) : Copy(EnviaComando("d"), 15, 6);
}

std::string TVornECFDataRegis::NumCRO() {
  // The 03 form has no reading of its CRO: it says so, rather than answer a
  // blank that would stand for the printer's figure.
  if (ModeloDataRegis03()) ErroNaoImplementado("NumCRO");
  // The 04, 05 and 06 forms take the CRO from the first 3 characters of the o reply.
  if (ModeloDataRegis04() || ModeloDataRegis05ou06()) return Copy(EnviaComando("o"), 1, 3);
  // Forms outside 03 to 06 fall through to an empty string.
  return "";
}

std::string TVornECFDataRegis::NumCCF() {
  // Unlike NumCRO, the 03 form gets an empty CCF rather than the not-implemented call; the 04, 05
  // and 06 forms read 6 characters from position 8 of o.
  if (ModeloDataRegis03()) return "";
  if (ModeloDataRegis04() || ModeloDataRegis05ou06()) return Copy(EnviaComando("o"), 8, 6);
  return "";
}

std::string TVornECFDataRegis::NumCRZ() {
  // The 03 and 04 forms take 6 digits at position 88 of the gSN reply; the others take 4 digits
  // from position 4 of o, the reply NumCRO and NumCCF read.
  return Conjunto0304() ? Copy(EnviaComando("gSN"), 88, 6) : Copy(EnviaComando("o"), 4, 4);
}

std::string TVornECFDataRegis::NumCOOInicioDia() {
  // Same split as NumCRZ: 6 digits of gSN at position 94, or 6 digits of o at position 38.
  return Conjunto0304() ? Copy(EnviaComando("gSN"), 94, 6) : Copy(EnviaComando("o"), 38, 6);
}

// Same test as Centesimos, but a field that fails it goes to RespostaInvalida with the field's
// name and raw text instead of reading 0, so a garbled total is reported, not taken for zero.
double TVornECFDataRegis::CentesimosExigidos(const std::string& campo, const std::string& nome) {
  const std::string t = Trim(campo);
  int64_t v = 0;
  if (t.empty() || t.size() > 18 || t.find_first_not_of("0123456789") != std::string::npos || !TryStrToInt(t, v))
    RespostaInvalida(nome, campo);
  return RoundTo2(static_cast<double>(v) / 100.0);
}

double TVornECFDataRegis::GrandeTotal() {
  // The 03 and 04 forms read 16 digits at position 118 of gSN; the others read 16 digits at
  // position 21 of the d reply.
  return Conjunto0304() ? CentesimosExigidos(Copy(EnviaComando("gSN"), 118, 16), "GrandeTotal")
                        : CentesimosExigidos(Copy(EnviaComando("d"), 21, 16), "GrandeTotal");
}

double TVornECFDataRegis::VendaBruta() {
  return Conjunto0304() ? CentesimosExigidos(Copy(EnviaComando("gSN"), 150, 14), "VendaBruta")
                        : CentesimosExigidos(Copy(EnviaComando("V"), 33, 16), "VendaBruta");
}

double TVornECFDataRegis::TotalCancelamentos() {
  if (Conjunto0304()) return CentesimosExigidos(Copy(EnviaComando("gSN"), 164, 14), "TotalCancelamentos");
  // V is sent once so both summed fields come from the same reading; TotalAcrescimos and
  // TotalDescontos follow this pattern at 63 and 105, and at 77 and 119.
  const std::string r = EnviaComando("V");
  // Example: fields 00000000001000 at 49 and 00000000000250 at 91 give 10.00 + 2.50 = 12.50; the
  // sum is rounded again so float residue does not show.
  return RoundTo2(CentesimosExigidos(Copy(r, 49, 14), "TotalCancelamentos") +
                  CentesimosExigidos(Copy(r, 91, 14), "TotalCancelamentos"));
}

double TVornECFDataRegis::TotalAcrescimos() {
  if (Conjunto0304()) return CentesimosExigidos(Copy(EnviaComando("gSN"), 178, 14), "TotalAcrescimos");
  const std::string r = EnviaComando("V");
  return RoundTo2(CentesimosExigidos(Copy(r, 63, 14), "TotalAcrescimos") +
                  CentesimosExigidos(Copy(r, 105, 14), "TotalAcrescimos"));
}

double TVornECFDataRegis::TotalDescontos() {
  if (Conjunto0304()) return CentesimosExigidos(Copy(EnviaComando("gSN"), 192, 14), "TotalDescontos");
  const std::string r = EnviaComando("V");
  return RoundTo2(CentesimosExigidos(Copy(r, 77, 14), "TotalDescontos") +
                  CentesimosExigidos(Copy(r, 119, 14), "TotalDescontos"));
}

TDateTime TVornECFDataRegis::DataHora() {
  // The d reply holds the date as dd/mm/yy in its first 8 characters, the hour at position 10 and
  // the minute at 13.
  const std::string r = EnviaComando("d");
  TDateTime data;
  try {
    data = TextoParaDataHora(Copy(r, 1, 8), "dd/mm/yy");
  } catch (const std::exception&) {
    RespostaInvalida("data", Copy(r, 1, 8));
  }
  const int64_t hora = Numero(Copy(r, 10, 2));
  const int64_t minuto = Numero(Copy(r, 13, 2));
  TDateTime tempo = 0;
  // An hour or minute out of range, or not a number (Numero gives 0), leaves the time at midnight:
  // hour 25 and minute 10 give the date alone, while hour 14 and minute 5 add 14:05.
  if (hora >= 0 && hora < 24 && minuto >= 0 && minuto < 60)
    tempo = EncodeTime(static_cast<int>(hora), static_cast<int>(minuto), 0, 0);
  return data + tempo;
}

// Returns the printer's clock reading, exactly as DataHora does.
TDateTime TVornECFDataRegis::DataMovimento() { return DataHora(); }

// Daylight-saving time is on only when the flag character is V: position 15 of d on the 03 and 04
// forms, position 9 on the others; any other character reads false.
bool TVornECFDataRegis::HorarioVerao() { return CharEm(EnviaComando("d"), Conjunto0304() ? 15 : 9) == 'V'; }

// ---------------------------------------------------------------------------
// Tax rates

void TVornECFDataRegis::LerAliquotas() {
  // The base reading runs first; this method then adds the printer's entries to fpAliquotas.
  TVornECFClass::LerAliquotas();
  // The remembered indexes are cleared before the read, so a letter missing from the new table
  // leaves its index empty and TotalDoIndice gives 0 for it.
  fsIndiceSubstituicao.clear();
  fsIndiceIsencao.clear();
  fsIndiceNaoTributado.clear();
  try {
    auto adiciona = [this](int i, char letra, double aliquota, double total) {
      auto a = std::make_unique<TVornECFAliquota>();
      a->Indice = InteiroComZeros(i, 2);
      a->Aliquota = aliquota;
      a->Total = total;
      if (letra == 'F' || letra == 'I' || letra == 'N') {
        if (letra == 'F') fsIndiceSubstituicao = a->Indice;
        if (letra == 'I') fsIndiceIsencao = a->Indice;
        if (letra == 'N') fsIndiceNaoTributado = a->Indice;
        a->SetTipo('T');
      } else {
        a->SetTipo(letra);
      }
      fpAliquotas->Add(std::move(a));
    };
    if (Conjunto0304()) {
      const std::string r = EnviaComando("Q");
      // The first two characters give the entry count, capped at 99. Each entry is 5 characters
      // from position 3, a letter and 4 digits of hundredths, so the second starts at 8; T1800
      // gives type T at 18.00. Totals stay 0 here: LerTotaisAliquota fills them on these forms.
      const int64_t n = std::min<int64_t>(Numero(Copy(r, 1, 2)), 99);
      for (int i = 0; i < n; ++i) {
        const std::string e = Copy(r, 5 * i + 3, 5);
        // A reply shorter than its count stops the loop at the first missing entry.
        if (e.empty()) break;
        adiciona(i, CharEm(e, 1), Centesimos(Copy(e, 2, 4)), 0);
      }
    } else {
      std::string r = EnviaComando("p");
      // The last 14 characters of the p reply are dropped before the records are split.
      r = Copy(r, 1, static_cast<int64_t>(r.size()) - 14);
      int i = 0;
      while (!r.empty()) {
        // A record runs from its letter to the next letter.
        const std::string depois = CopyDe(r, 2);
        // prox stays at the length of the rest when no further letter follows, so the last record
        // takes the whole remainder.
        size_t prox = depois.size();
        for (size_t k = 0; k < depois.size(); ++k)
          if (EhLetra(depois[k])) {
            prox = k;
            break;
          }
        // reg takes the letter and the prox characters after it; r then resumes at the next
        // letter.
        std::string reg = Copy(r, 1, static_cast<int64_t>(prox) + 1);
        r = CopyDe(r, static_cast<int64_t>(prox) + 2);
        // Padding to 33 with zeros on the right gives a short record zero digits: T18 becomes T18
        // and 30 zeros, so positions 2 to 5 read 1800 (18.00) and the total 0.00.
        reg = CompletaDireita(reg, 33, '0');
        const char letra = UpperCase(std::string(1, reg[0]))[0];
        adiciona(i++, letra, Centesimos(Copy(reg, 2, 4)), Centesimos(Copy(reg, 6, 14)));
      }
    }
  } catch (...) {
    // Any failure drops the half-built list, so a partial table is not kept, and the original
    // error is rethrown.
    fpAliquotas.reset();
    throw;
  }
}

void TVornECFDataRegis::LerTotaisAliquota() {
  // Rates are re-read on every call; on forms outside 03 and 04 the p reply has already set each
  // total, so nothing more is read.
  LerAliquotas();
  if (!Conjunto0304()) return;
  try {
    // On the 03 and 04 forms totals come from GSN after its first 229 characters: one 33-character
    // block per rate, in the order of fpAliquotas, with the total at positions 6 to 19 of each
    // block.
    std::string r = CopyDe(EnviaComando("GSN"), 230);
    for (const auto& a : *fpAliquotas) {
      // A block that is no number raises through CentesimosExigidos, and the catch below drops the
      // list.
      a->Total = CentesimosExigidos(Copy(r, 6, 14), "total da alíquota " + a->Indice);
      r = CopyDe(r, 34);
    }
  } catch (...) {
    fpAliquotas.reset();
    throw;
  }
}

namespace {
double TotalDoIndice(TVornECFAliquotas* lista, const std::string& indice) {
  // Gives 0 when the list is absent, when the letter was missing from the last reading (empty
  // index), or when no entry carries the index.
  if (!lista || indice.empty()) return 0;
  for (const auto& a : *lista)
    if (a && a->Indice == indice) return a->Total;
  return 0;
}
}  // namespace

double TVornECFDataRegis::TotalSubstituicaoTributaria() {
  // Each of these three calls re-reads the table and its totals from the printer before looking up
  // the remembered index.
  LerTotaisAliquota();
  return TotalDoIndice(fpAliquotas.get(), fsIndiceSubstituicao);
}
double TVornECFDataRegis::TotalNaoTributado() {
  LerTotaisAliquota();
  return TotalDoIndice(fpAliquotas.get(), fsIndiceNaoTributado);
}
double TVornECFDataRegis::TotalIsencao() {
  LerTotaisAliquota();
  return TotalDoIndice(fpAliquotas.get(), fsIndiceIsencao);
}

TVornECFAliquota* TVornECFDataRegis::AchaAliquota(std::string& aliquota) {
  // The table is obtained first, so the remembered indexes and AchaAliquotaIndice work on a loaded
  // list.
  Aliquotas();
  const char c = CharEm(aliquota, 1);
  const std::string* lembrado = c == 'F' ? &fsIndiceSubstituicao
                                : c == 'I' ? &fsIndiceIsencao
                                : c == 'N' ? &fsIndiceNaoTributado
                                           : nullptr;
  if (lembrado && !lembrado->empty()) {
    if (TVornECFAliquota* a = AchaAliquotaIndice(*lembrado)) {
      aliquota = a->Indice;
      return a;
    }
  }
  // S or T followed by digits becomes T plus two digits before the base lookup: T5 becomes T05 and
  // S1 becomes T01, so both letters reach the base search in one form.
  if (c == 'S' || c == 'T') aliquota = "T" + ZerosEsquerda(Copy(aliquota, 2, 2), 2);
  return TVornECFClass::AchaAliquota(aliquota);
}

void TVornECFDataRegis::ProgramaAliquota(double aliquota, char tipo, const std::string& /*posicao*/) {
  // The type is upper-cased, so t and s are accepted too; anything else goes to RecusaCampo. The
  // position argument is not used.
  const std::string t = UpperCase(std::string(1, tipo));
  if (t != "T" && t != "S") RecusaCampo("Tipo", t, "T ou S");
  const std::string valor = CampoNumerico(aliquota, 100, 4, "Aliquota");
  // The rate goes into the fiscal memory: the printer's table holds one more
  // entry of this rate and type, and that settles a reply lost or spoiled
  // (a rate written again on a guess would take another slot for good).
  const int64_t centesimos = StrToInt(valor);
  const auto iguais = [this, t, centesimos] {
    return ContaAliquotasIguais(t[0], centesimos);
  };
  EnviaApuradoPorContagem(
      "ProgramaAliquota", "Alíquotas", [&] { EnviaComandoTimeOut("Z01" + t + valor, 20); }, iguais);
  // The table is re-read afterwards so the cached list and the remembered indexes include the new
  // rate.
  LerAliquotas();
}

void TVornECFDataRegis::EnviaApuradoPorContagem(const std::string& operacao, const std::string& campo,
                                                const std::function<void()>& envia,
                                                const std::function<int64_t()>& conta, int digitos) {
  // The figure must be read before the send: after a lost reply only the difference between it and
  // a later reading shows whether the write took place. Without a counter it is 0 and unused.
  const int64_t antes = conta ? LeAntesDoLancamento(campo, conta) : 0;
  try {
    envia();
  } catch (...) {
    const std::exception_ptr falha = std::current_exception();
    // A failure FalhaIncerta does not class as uncertain is rethrown at once, unchanged.
    if (!FalhaIncerta(falha)) throw;
    // When LiquidaLancamento returns false, the exception caught is rethrown as it was.
    if (!LiquidaLancamento(operacao, falha, [&]() -> TLeituraApuracao {
          if (!conta) return {TApuracao::Desconhecido, "nenhuma leitura mostra este passo"};
          // With no counter the outcome is Desconhecido; otherwise ComparaContador gets the figure
          // read before, a fresh one read with retries, and 1, one entry per write.
          return ComparaContador(campo, antes, LeFiguraComTentativas(conta), 1, digitos);
        }))
      std::rethrow_exception(falha);
  }
}

// ---------------------------------------------------------------------------
// Payment methods

void TVornECFDataRegis::LerFormasPagamento() {
  TVornECFClass::LerFormasPagamento();
  try {
    if (Conjunto0304()) {
      // Line breaks are removed first so the fixed-width slots line up. The table has 32 slots of
      // 30 characters; slot i starts at 30i-29, so slot 2 starts at 31.
      const std::string r = StringReplaceAll(EnviaComando("f"), "\n", "");
      for (int i = 1; i <= 32; ++i) {
        const std::string slot = Trim(Copy(r, 30 * i - 29, 30));
        // Blank slots are skipped but the index keeps the slot number minus one, so slot 3 gives
        // 02 even when slot 2 was blank.
        if (slot.empty()) continue;
        auto f = std::make_unique<TVornECFFormaPagamento>();
        f->Indice = InteiroComZeros(i - 1, 2);
        // The slot is trimmed before its fields are cut, so description (3 to 16) and total (18 to
        // 31) are taken from the trimmed text.
        f->Descricao = Copy(slot, 3, 14);
        f->Total = Centesimos(Copy(slot, 18, 14));
        // These forms give no flag, so every method is marked as allowing a linked receipt.
        f->PermiteVinculado = true;
        fpFormasPagamento->Add(std::move(f));
      }
    } else {
      const std::string r = StringReplaceAll(EnviaComando("L"), "\n", "");
      // Other forms return 29-character records: description 1 to 14, T at 15 for a linked
      // receipt, total 16 to 29. A trailing partial record is ignored and indexes count from 00.
      for (size_t p = 0, i = 0; p + 29 <= r.size(); p += 29, ++i) {
        const std::string reg = r.substr(p, 29);
        auto f = std::make_unique<TVornECFFormaPagamento>();
        f->Indice = InteiroComZeros(static_cast<int64_t>(i), 2);
        f->Descricao = Trim(Copy(reg, 1, 14));
        f->PermiteVinculado = CharEm(reg, 15) == 'T';
        f->Total = Centesimos(Copy(reg, 16, 14));
        fpFormasPagamento->Add(std::move(f));
      }
    }
  } catch (...) {
    fpFormasPagamento.reset();
    throw;
  }
}

// The payment-method reading already carries each total, so reading totals is the same call.
void TVornECFDataRegis::LerTotaisFormaPagamento() { LerFormasPagamento(); }

void TVornECFDataRegis::ProgramaFormaPagamento(std::string& descricao, bool permiteVinculado,
                                               const std::string& /*posicao*/) {
  // A description already in the table is refused before anything is sent.
  if (AchaFPGDescricao(descricao, true)) throw Exception("Forma de Pagamento já cadastrada");
  // The caller's string is changed in place: trimmed, passed through TextoCampo and padded to 14.
  descricao = CompletaDireita(TextoCampo(Trim(descricao)), 14);
  const std::string procurada = Trim(descricao);
  const auto iguais = [this, procurada] {
    return ContaFormasPagamentoIguais(procurada);
  };
  // The 03 and 04 forms send the padded description and a slash; the others put T or N for the
  // linked-receipt flag before it and 01 after it.
  const std::string cmd = Conjunto0304() ? "t01" + descricao + "/"
                                         : "t01" + std::string(permiteVinculado ? "T" : "N") + descricao + "01";
  EnviaApuradoPorContagem("ProgramaFormaPagamento", "Formas de Pagamento", [&] { EnviaComando(cmd); }, iguais);
  TVornECFFormasPagamento* lista = FormasPagamento();
  // Settled by the table read back, the list holds the method already.
  for (const auto& f : *lista)
    if (f && Trim(f->Descricao) == procurada) return;
  auto f = std::make_unique<TVornECFFormaPagamento>();
  // When the list lacks it, the method is appended locally with the next index: a list of 5 gives
  // 05.
  f->Indice = InteiroComZeros(lista->Count(), 2);
  f->Descricao = Trim(descricao);
  f->PermiteVinculado = permiteVinculado;
  lista->Add(std::move(f));
}

// ---------------------------------------------------------------------------
// Non-fiscal receipt types and units

void TVornECFDataRegis::LerComprovantesNaoFiscais() {
  TVornECFClass::LerComprovantesNaoFiscais();
  // The 03 and 04 forms add nothing beyond the base reading.
  if (Conjunto0304()) return;
  try {
    const std::string q = EnviaComandoTimeOut("q", 5);
    // The q reply holds 24-character records; indexes run from 01 and the description is the first
    // 20 characters.
    for (size_t p = 0, i = 1; p + 24 <= q.size(); p += 24, ++i) {
      auto c = std::make_unique<TVornECFComprovanteNaoFiscal>();
      c->Indice = InteiroComZeros(static_cast<int64_t>(i), 2);
      c->Descricao = Trim(Copy(q.substr(p, 24), 1, 20));
      fpComprovantesNaoFiscais->Add(std::move(c));
    }
    const std::string w = EnviaComandoTimeOut("W", 5);
    // The W reply holds 30-character records numbered from 90: description 1 to 12, total 13 to
    // 26. In both loops a trailing partial record is ignored.
    for (size_t p = 0, i = 90; p + 30 <= w.size(); p += 30, ++i) {
      const std::string reg = w.substr(p, 30);
      auto c = std::make_unique<TVornECFComprovanteNaoFiscal>();
      c->Indice = InteiroComZeros(static_cast<int64_t>(i), 2);
      c->Descricao = Trim(Copy(reg, 1, 12));
      c->Total = Centesimos(Copy(reg, 13, 14));
      fpComprovantesNaoFiscais->Add(std::move(c));
    }
  } catch (...) {
    fpComprovantesNaoFiscais.reset();
    throw;
  }
}

void TVornECFDataRegis::LerTotaisComprovanteNaoFiscal() {
  // The 03 and 04 forms book non-fiscal receipts (types 90 to 99) but give
  // no reading of their totals: the day's non-fiscal total is a figure this
  // printer does not give, never an empty list that would sum to 0.
  if (Conjunto0304()) ErroNaoImplementado("LerTotaisComprovanteNaoFiscal");
  // Totals come with the W records, so reading the types also reads their totals.
  LerComprovantesNaoFiscais();
}

void TVornECFDataRegis::ProgramaComprovanteNaoFiscal(std::string& descricao, const std::string& /*tipo*/,
                                                     const std::string& /*posicao*/) {
  // The caller's description is changed in place to 20 characters; tipo and posicao are not used.
  descricao = CompletaDireita(TextoCampo(descricao), 20);
  // The 03 and 04 forms give no reading of the types.
  std::function<int64_t()> iguais;
  // Left empty on the 03 and 04 forms, the counter makes an uncertain failure come out as
  // Desconhecido in EnviaApuradoPorContagem.
  if (!Conjunto0304())
    iguais = [this, procurada = Trim(descricao)] {
      return ContaComprovantesNaoFiscaisIguais(procurada);
    };
  EnviaApuradoPorContagem(
      "ProgramaComprovanteNaoFiscal", "Comprovantes Não Fiscais", [&] { EnviaComando("e01" + descricao + "01"); },
      iguais);
  // Re-read after the send so the cached list includes the new type.
  LerComprovantesNaoFiscais();
}

void TVornECFDataRegis::LerUnidadesMedida() {
  TVornECFClass::LerUnidadesMedida();
  // Only the 05 and 06 forms have a unit table; the others keep what the base reading leaves.
  if (!ModeloDataRegis05ou06()) return;
  try {
    const std::string r = EnviaComandoTimeOut("m", 5);
    for (size_t p = 0; p + 4 <= r.size(); p += 4) {
      auto u = std::make_unique<TVornECFUnidadeMedida>();
      // Each 4-character record is a 2-digit index and a 2-character unit: 01KG gives 01 and KG;
      // an unreadable index becomes 00.
      u->Indice = InteiroComZeros(Numero(r.substr(p, 2)), 2);
      u->Descricao = Trim(r.substr(p + 2, 2));
      fpUnidadesMedida->Add(std::move(u));
    }
  } catch (...) {
    fpUnidadesMedida.reset();
    throw;
  }
}

void TVornECFDataRegis::ProgramaUnidadeMedida(std::string& descricao) {
  // Other forms return without sending anything.
  if (!ModeloDataRegis05ou06()) return;
  // The caller's string is cut to 2 characters and padded to 2: L becomes L and a space, and the
  // search compares the trimmed L.
  descricao = CompletaDireita(TextoCampo(Copy(descricao, 1, 2)), 2);
  if (!AchaUMDDescricao(descricao)) {
    // The unit takes a slot of the printer's table: the table read back
    // settles a reply lost or spoiled (a unit written again on a guess would
    // take a second slot).
    const auto iguais = [this, procurada = Trim(descricao)] {
      // Each count re-reads the table from the printer, so the figures before and after reflect
      // the printer, not the cache.
      LerUnidadesMedida();
      int64_t n = 0;
      for (const auto& u : *UnidadesMedida())
        if (u && u->Descricao == procurada) ++n;
      return n;
    };
    EnviaApuradoPorContagem(
        "ProgramaUnidadeMedida", "Unidades de Medida", [&] { EnviaComando("s01" + descricao); }, iguais);
    LerUnidadesMedida();
  }
}

// ---------------------------------------------------------------------------
// Daylight-saving time and operator

void TVornECFDataRegis::MudaHorarioVerao() {
  // The time of day comes from the printer's clock, as minutes since midnight: 23:30 gives 1410.
  const TDateTime dh = DataHora();
  int h = 0, m = 0, s = 0, ms = 0;
  DecodeTime(dh, h, m, s, ms);
  const int minutos = h * 60 + m;
  if (HorarioVerao()) {
    // Leaving daylight-saving time is accepted only from 23:00 on, 1380 minutes or more.
    if (minutos < 23 * 60)
      throw Exception("Não é possível retornar do horário de verão.\rAguarde ate as 00:00 para poder alterar.");
    EnviaImpressao("TD", 10);
  } else {
    // Entering it is refused from 00:01 to 00:59; exactly 00:00 and any time from 01:00 are
    // accepted.
    if (minutos > 0 && minutos < 60)
      throw Exception("Não é possível mudar para o horário de verão.\rAguarde ate a hora 01:00 para poder alterar");
    EnviaImpressao("TA", 10);
  }
}

void TVornECFDataRegis::MudaHorarioVerao(bool eHorarioVerao) {
  // The printer is asked first and the state toggled only when it differs, so asking for the
  // current state sends nothing.
  if (eHorarioVerao != HorarioVerao()) MudaHorarioVerao();
}

void TVornECFDataRegis::IdentificaOperador(const std::string& nome) {
  // Only the digits of the name are used: Op 12 gives 12. A name with no digits sends nothing.
  const std::string digitos = ApenasDigitos(nome);
  if (digitos.empty()) return;
  EnviaOperadorDataRegis(StrToInt(digitos));
}

void TVornECFDataRegis::EnviaOperadorDataRegis(int64_t numero) {
  if (Conjunto0304()) {
    // The 03 and 04 forms take up to 6 digits, zero-padded, so 42 is sent as O000042; the others
    // take up to 10.
    if (numero < 0 || numero > 999999) throw Exception("Valor Inválido para o Operador");
    EnviaComando("O" + InteiroComZeros(numero, 6));
  } else {
    if (numero < 0 || numero > 9999999999LL) throw Exception("Valor Inválido para o Operador");
    EnviaComando("O" + InteiroComZeros(numero, 10));
  }
}

// ---------------------------------------------------------------------------
// Cheques

void TVornECFDataRegis::CarregaModelosCheque() {
  // A configured file that is missing is reported and forgotten, so later loads go straight to the
  // default without the message.
  if (!fsArquivoModelosCheque.empty() && !ArquivoExiste(fsArquivoModelosCheque)) {
    Interface().Informa("Arquivo " + fsArquivoModelosCheque + " não encontrado. " +
                        "Valores padrões serão utilizados.");
    fsArquivoModelosCheque.clear();
  }
  // The default is prgbco.txt in the program's folder; if it is absent or unreadable, the built-in
  // table is used.
  const std::string arquivo =
      fsArquivoModelosCheque.empty() ? JuntaCaminho(PastaPrograma(), "prgbco.txt") : fsArquivoModelosCheque;
  fsModelosCheque.clear();
  std::string conteudo;
  if (ArquivoExiste(arquivo) && LeArquivo(arquivo, conteudo)) {
    for (const std::string& l : LinhasDeTexto(conteudo)) fsModelosCheque.push_back(l);
  } else {
    fsModelosCheque = dataregis::ModelosChequePadrao();
  }
}

std::string TVornECFDataRegis::AchaModeloCheque(const std::string& banco) {
  // Bank codes are left-padded to 3 digits, so 1 becomes 001 and is matched against the first 3
  // characters of each row; the layout is the 20 characters from position 28.
  const std::string codigo = ZerosEsquerda(Trim(banco), 3);
  // Rows are loaded on first use; with no matching row the result is an empty string.
  if (fsModelosCheque.empty()) CarregaModelosCheque();
  for (const std::string& l : fsModelosCheque)
    if (Copy(l, 1, 3) == codigo) return Copy(l, 28, 20);
  return "";
}

void TVornECFDataRegis::ImprimeCheque(const std::string& banco, double valor, const std::string& favorecido,
                                      const std::string& cidade, TDateTime data, const std::string& /*observacao*/) {
  if (fsModelosCheque.empty()) CarregaModelosCheque();
  const std::string layout = AchaModeloCheque(banco);
  if (layout.empty()) throw Exception("Modelo de cheque do Banco: " + banco + " não encontrado");
  // A layout file row is sent as it stands: it must be the printer's 20 digits.
  CampoCodigo(layout, 20, 20, TipoCodigo::Digitos, "Layout do cheque");
  // The sign of the value is dropped, so -12.50 prints as 12.50. The command is UA, the layout, 14
  // value digits, the payee padded to 50, the city padded to 20 and the date as ddmmyy; observacao
  // is not used.
  const std::string cmd = "UA" + layout + CampoCentavos(std::fabs(valor), 14, "Valor") +
                          CompletaDireita(TextoCampo(favorecido), 50) + CompletaDireita(TextoCampo(cidade), 20) +
                          FormatDateTime("ddmmyy", CampoData(data, "Data"));
  EnviaImpressao(cmd, 30);
}

void TVornECFDataRegis::CancelaImpressaoCheque() {
  // Always throws: this form has no command to cancel a cheque.
  throw Exception("Impressora " + fpModeloStr + " não possui comando para " + "cancelar a impressão de cheques. " +
                  "\r\n" + "Por favor desligue e ligue a impressora ou insira " + "um documento.");
}

}  // namespace vorn
