/*
 * Simulates the table, counter and reading commands of a fiscal printer on top of a shared printer
 * object and a shared document store, both held by reference. The constructor registers each
 * command's handler in the printer's command map, wraps the existing "#" information handler, and
 * installs a callback that builds a snapshot of the books. The day's figures are always recomputed
 * by TotaisDoDia from the receipts stored since inicioDia_, so reading X, the registers, the
 * information variables and reduction Z stay consistent. ReducaoZ stores a record in MemoriaFiscal
 * and moves inicioDia_ and canceladoInicioDia_ to begin a new day.
 */
#include "sim/bematech/SimBematechTabelas.h"

#include <algorithm>

#include "platform/DataHora.h"
#include "sim/Contadores.h"

namespace vorn::sim {

namespace {

// Keeps only the last n digits and drops any sign: Zeros(7, 2) gives "07", Zeros(1234, 2) gives
// "34", Zeros(-5, 3) gives "005".
std::string Zeros(int64_t v, size_t n) {
  std::string s = std::to_string(v < 0 ? -v : v);
  if (s.size() < n) s.insert(0, n - s.size(), '0');
  return s.substr(s.size() - n);
}

// Cuts s to n characters or pads it with c up to n, so the result is always exactly n long.
std::string Completa(const std::string& s, size_t n, char c = ' ') {
  std::string r = s.substr(0, std::min(s.size(), n));
  r.resize(n, c);
  return r;
}

// Trims every byte up to and including the space (control characters too) from both ends; an
// all-blank string becomes empty.
std::string TiraBrancos(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
  return s.substr(a, b - a);
}

// An empty string is not all digits, so Numero maps "" to 0 rather than calling stoi on it.
bool SoDigitos(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The number of a 1-based position code ("01"), 0 when it is none.
int Numero(const std::string& s) { return SoDigitos(s) && s.size() <= 6 ? std::stoi(s) : 0; }

// Places a zero-filled number into the decimal digits of a record (1-based).
void Poe(std::string& digitos, size_t posicao, size_t largura, int64_t valor) {
  // posicao is 1-based, so position 3 with width 18 overwrites 0-based indexes 2 to 19.
  digitos.replace(posicao - 1, largura, Zeros(valor, largura));
}

// A 48-character rule followed by CRLF, used as the separator in every text reading.
const char* const Linha48 = "------------------------------------------------\r\n";

// "ddmmyy" as "yymmdd", for comparing dates.
std::string Ordenavel(const std::string& ddmmyy) {
  // Strings shorter than six are returned unchanged; otherwise the year-first form makes plain
  // string comparison order the dates correctly.
  if (ddmmyy.size() < 6) return ddmmyy;
  return ddmmyy.substr(4, 2) + ddmmyy.substr(2, 2) + ddmmyy.substr(0, 2);
}

}  // namespace

// The gross sale adds discounts and cancellations back onto the net totals of the rates,
// exemption, non-taxed and substitution; surcharges are not part of it.
int64_t SimBematechTabelas::Reducao::VendaBruta() const {
  int64_t v = Isencao + NaoTributado + Substituicao + Descontos + Cancelamentos;
  for (int64_t a : Aliquotas) v += a;
  return v;
}

// Formats cents with a comma and two decimals: -12345 gives "-123,45", 5 gives "0,05".
std::string SimBematechTabelas::Dinheiro(int64_t centavos) {
  std::string s = centavos < 0 ? "-" : "";
  const int64_t v = centavos < 0 ? -centavos : centavos;
  return s + std::to_string(v / 100) + "," + Zeros(v % 100, 2);
}

// Both references must outlive this object, since handlers stored in the printer capture this.
SimBematechTabelas::SimBematechTabelas(SimBematech& impressora, SimBematechDocumentos& documentos)
    : imp_(impressora), docs_(documentos) {
  // Three default rates, in hundredths of a percent: 18.00 and 12.00 as ICMS and 5.00 as ISS.
  Aliquotas = {{1800, false}, {1200, false}, {500, true}};
  // Registers the positions "01", "02", "03" as valid tax codes in the document store.
  for (size_t i = 0; i < Aliquotas.size(); ++i) docs_.Aliquotas.insert(Zeros(static_cast<int64_t>(i) + 1, 2));
  SoftwareBasico = {{"01.03.00", "01/06/2026 09:12:33"}, {"01.03.01", "14/11/2026 16:45:10"}};
  // The simulated last reduction starts at the store's current COO and grand total, so case 72 and
  // LeituraMemoria see a consistent starting point.
  UltimaReducao.COO = docs_.COO;
  UltimaReducao.GrandeTotal = docs_.GrandeTotal;
  // The day starts after whatever receipts already exist, and cancellations are counted from the
  // current running total.
  inicioDia_ = docs_.Cupons.size();
  canceladoInicioDia_ = docs_.TotalCancelado;

  // The destructor clears this callback so the printer never calls into a destroyed object.
  imp_.FonteLivros = [this] { return LivrosDaImpressora(); };

  // Binds a command prefix to a member handler; a later registration for the same key replaces the
  // earlier one.
  auto registra = [this](const std::string& chave, Resposta (SimBematechTabelas::*metodo)(const std::string&)) {
    imp_.Comandos[chave] = [this, metodo](const std::string& cmd) { return (this->*metodo)(cmd); };
  };
  registra("\x1A", &SimBematechTabelas::LeAliquotas);
  registra("\x07", &SimBematechTabelas::ProgramaAliquotaCmd);
  registra("G", &SimBematechTabelas::ProgramaFormaPagamento);
  registra("R", &SimBematechTabelas::ProgramaRelatorio);
  registra("(", &SimBematechTabelas::ProgramaNaoFiscal);
  registra("W", &SimBematechTabelas::LeRegistradores);
  // 0x1B and "W" share one handler, which tells them apart by the first byte.
  registra("\x1B", &SimBematechTabelas::LeRegistradores);
  registra(">7", &SimBematechTabelas::LeRegistroZ);
  registra("\x1E", &SimBematechTabelas::NumCupom);
  registra("\x1D", &SimBematechTabelas::Subtotal);
  registra("\x06", &SimBematechTabelas::LeituraX);
  registra("E", &SimBematechTabelas::LeituraXSerial);
  registra("\x05", &SimBematechTabelas::ReducaoZ);
  registra("\x08", &SimBematechTabelas::LeituraMemoria);
  registra(">E", &SimBematechTabelas::LeituraMFD);

  // The information variables of the tables and counters; the others, and
  // any set by hand, keep the answer they had.
  SimBematech::Tratador anterior = imp_.Comandos["#"];
  // Information number n is the second byte of the command, or 0 when there is none.
  imp_.Comandos["#"] = [this, anterior](const std::string& cmd) {
    const int n = cmd.size() > 1 ? static_cast<uint8_t>(cmd[1]) : 0;
    // Numbers marked as nonexistent, or 40 and above on the old generation, are left to the
    // previous handler so its refusal applies.
    const bool inexistente = imp_.InformacoesInexistentes.count(n) > 0 || (!imp_.NovaGeracao && n >= 40);
    std::string dados;
    // A value set by hand in Informacoes wins over the computed one, and numbers Informacao does
    // not know also fall through.
    if (!inexistente && !imp_.Informacoes.count(n) && Informacao(n, dados)) {
      Resposta r;
      r.Dados = dados;
      return r;
    }
    return anterior(cmd);
  };
}

SimBematechTabelas::~SimBematechTabelas() { imp_.FonteLivros = nullptr; }

// Builds the snapshot from the current counters, the open or last receipt, and the day's totals
// from TotaisDoDia.
Livros SimBematechTabelas::LivrosDaImpressora() const {
  using D = SimBematechDocumentos;
  Livros l;
  l.Conhecidos = true;
  l.COO = docs_.COO;
  // The old generation keeps no fiscal receipt counter (it has no journal).
  l.CCF = imp_.NovaGeracao ? docs_.CCF : -1;
  l.GNF = docs_.GNF;
  l.CRO = CRO;
  l.CRZ = CRZ;
  switch (docs_.Aberto) {
    case D::Documento::Nenhum: l.Aberto = Livros::Nenhum; break;
    case D::Documento::CupomFiscal: l.Aberto = Livros::CupomFiscal; break;
    case D::Documento::NaoFiscal: l.Aberto = Livros::NaoFiscal; break;
    case D::Documento::Relatorio: l.Aberto = Livros::Relatorio; break;
    case D::Documento::Vinculado: l.Aberto = Livros::Vinculado; break;
  }
  const D::Cupom* cupom = nullptr;
  // The items and subtotal come from the open receipt when a fiscal or non-fiscal one is open,
  // otherwise from the last stored receipt; with neither, they stay at their defaults.
  if (docs_.Aberto == D::Documento::CupomFiscal || docs_.Aberto == D::Documento::NaoFiscal)
    cupom = &docs_.Atual;
  else if (!docs_.Cupons.empty())
    cupom = &docs_.Cupons.back();
  if (cupom) {
    l.Itens = static_cast<int>(cupom->Itens.size());
    for (const auto& i : cupom->Itens)
      if (i.Cancelado) ++l.ItensCancelados;
    l.SubtotalCent = cupom->Total();
    l.PagoCent = cupom->TotalPago();
  }
  const Reducao d = TotaisDoDia();
  l.GrandeTotalCent = docs_.GrandeTotal;
  l.VendaBrutaCent = d.VendaBruta();
  l.DescontosCent = d.Descontos;
  l.AcrescimosCent = d.Acrescimos;
  l.CancelamentosCent = d.Cancelamentos;
  // Only receipts of the current day are counted.
  for (size_t i = inicioDia_; i < docs_.Cupons.size(); ++i) {
    const auto& c = docs_.Cupons[i];
    if (c.Cancelado) {
      if (c.NaoFiscal)
        ++l.NaoFiscaisCancelados;
      else
        ++l.CuponsCancelados;
    }
    if (c.NaoFiscal && c.Fechado && !c.Cancelado) l.NaoFiscalCent += c.Total();
    // Payments count only for closed, non-cancelled receipts, and a payment whose code matches no
    // payment method is not added.
    if (!c.Fechado || c.Cancelado) continue;
    for (const auto& p : c.Pagamentos) {
      for (const auto& f : docs_.FormasPagamento)
        if (f.Codigo == p.Codigo) l.PagamentosCent[f.Descricao] += p.Valor;
    }
  }
  // Each key is position, "T" or "S" and the rate; for example "01T1800" for the first default
  // rate.
  for (size_t k = 0; k < Aliquotas.size() && k < 16; ++k)
    l.Totalizadores[Zeros(static_cast<int64_t>(k) + 1, 2) + (Aliquotas[k].ISS ? "S" : "T") +
                    Zeros(Aliquotas[k].Centesimos, 4)] = d.Aliquotas[k];
  l.Totalizadores["F1"] = d.Substituicao;
  l.Totalizadores["I1"] = d.Isencao;
  l.Totalizadores["N1"] = d.NaoTributado;
  l.Totalizadores["DT"] = d.Descontos;
  l.Totalizadores["AT"] = d.Acrescimos;
  l.Totalizadores["Can-T"] = d.Cancelamentos;
  return l;
}

// Returns the new 1-based position, or 0 when all 16 slots are taken, leaving the table unchanged.
int SimBematechTabelas::ProgramaAliquota(int centesimos, bool iss) {
  if (Aliquotas.size() >= 16) return 0;
  Aliquotas.push_back({centesimos, iss});
  const int posicao = static_cast<int>(Aliquotas.size());
  docs_.Aliquotas.insert(Zeros(posicao, 2));
  return posicao;
}

bool SimBematechTabelas::DocumentoAberto() const {
  return docs_.Aberto != SimBematechDocumentos::Documento::Nenhum;
}

// A refusal carries only the two status bytes and no data.
SimBematechTabelas::Resposta SimBematechTabelas::Recusa(uint8_t st1, uint8_t st2) const {
  Resposta r;
  r.SemDados = true;
  r.St1 = st1;
  r.St2 = st2;
  return r;
}

// ---- figures ----

SimBematechTabelas::Reducao SimBematechTabelas::TotaisDoDia() const {
  // CRZ is the value the next reduction will take, not the last one used.
  Reducao d;
  d.CRZ = ContadorSeguinte(CRZ, DigitosCRZ);
  d.COO = docs_.COO;
  d.GrandeTotal = docs_.GrandeTotal;
  // "000000" means no movement date is set, so the first six characters of the printer's clock are
  // used instead.
  d.Data = imp_.DataMovimento != "000000" ? imp_.DataMovimento : imp_.DataHora.substr(0, 6);
  for (size_t i = inicioDia_; i < docs_.Cupons.size(); ++i) {
    const SimBematechDocumentos::Cupom& c = docs_.Cupons[i];
    // Closed non-fiscal receipts add each item to the slot of its code from 1 to 9; other codes
    // and fiscal totals are untouched.
    if (c.NaoFiscal) {
      if (!c.Fechado || c.Cancelado) continue;
      for (const auto& item : c.Itens) {
        const int k = Numero(item.Codigo);
        if (k >= 1 && k <= 9) d.NaoFiscais[static_cast<size_t>(k - 1)] += item.Total;
      }
      continue;
    }
    // Discounts and surcharges stay booked when the item or the receipt is
    // cancelled (the cancellation takes the net value); the rate totals hold
    // what was sold and not cancelled, net of every discount and surcharge.
    std::vector<std::pair<std::string, int64_t>> liquido;  // per tax code, in order of first sale
    for (const auto& item : c.Itens) {
      d.Descontos += item.Desconto;
      d.Acrescimos += item.Acrescimo;
      if (c.Cancelado || item.Cancelado) continue;
      auto it = std::find_if(liquido.begin(), liquido.end(), [&](const auto& p) { return p.first == item.Aliquota; });
      if (it == liquido.end())
        liquido.emplace_back(item.Aliquota, item.Total);
      else
        it->second += item.Total;
    }
    // A negative subtotal adjustment is a discount and a positive one a surcharge; both are booked
    // even for a cancelled receipt, before the skip below.
    if (c.DescontoAcrescimo < 0)
      d.Descontos -= c.DescontoAcrescimo;
    else
      d.Acrescimos += c.DescontoAcrescimo;
    if (c.Cancelado) continue;
    // The subtotal's discount or surcharge is shared among the rates in
    // proportion to their value; the last rate takes what the division left.
    int64_t base = 0;
    for (const auto& p : liquido) base += p.second;
    int64_t restante = c.DescontoAcrescimo;
    for (size_t j = 0; j < liquido.size(); ++j) {
      // Example: adjustment -100 over rate totals 700 and 300 (base 1000) gives the first
      // -100*700/1000 = -70 and the last the remaining -30, ending at 630 and 270. With base 0 the
      // first rate takes it all.
      const int64_t parte = j + 1 == liquido.size() || base == 0 ? restante : c.DescontoAcrescimo * liquido[j].second / base;
      restante -= parte;
      const std::string& aliquota = liquido[j].first;
      const int64_t valor = liquido[j].second + parte;
      const int k = Numero(aliquota);
      // Codes "01" to "16" go to the rate slots; "FF", "II" and "NN" go to substitution, exemption
      // and non-taxed; any other code is not summed.
      if (k >= 1 && k <= 16)
        d.Aliquotas[static_cast<size_t>(k - 1)] += valor;
      else if (aliquota == "FF")
        d.Substituicao += valor;
      else if (aliquota == "II")
        d.Isencao += valor;
      else if (aliquota == "NN")
        d.NaoTributado += valor;
    }
  }
  // Cancellations are the growth of the store's running cancelled total since the day began.
  d.Cancelamentos = docs_.TotalCancelado - canceladoInicioDia_;
  return d;
}

// Sums, for the current day only, the items of closed, non-cancelled non-fiscal receipts whose
// code equals tipo.
int64_t SimBematechTabelas::TotalNaoFiscal(int tipo) const {
  int64_t total = 0;
  for (size_t i = inicioDia_; i < docs_.Cupons.size(); ++i) {
    const auto& c = docs_.Cupons[i];
    if (!c.NaoFiscal || !c.Fechado || c.Cancelado) continue;
    for (const auto& item : c.Itens)
      if (Numero(item.Codigo) == tipo) total += item.Total;
  }
  return total;
}

// Unlike TotalNaoFiscal, counts matching items in every stored receipt, not only those of the
// current day.
int SimBematechTabelas::ContadorNaoFiscal(int tipo) const {
  int n = 0;
  for (const auto& c : docs_.Cupons) {
    if (!c.NaoFiscal || !c.Fechado || c.Cancelado) continue;
    for (const auto& item : c.Itens)
      if (Numero(item.Codigo) == tipo) ++n;
  }
  return n;
}

// The item count of the open fiscal receipt, else of the newest stored fiscal receipt, else 0.
int SimBematechTabelas::UltimoItem() const {
  if (docs_.Aberto == SimBematechDocumentos::Documento::CupomFiscal) return static_cast<int>(docs_.Atual.Itens.size());
  for (auto it = docs_.Cupons.rbegin(); it != docs_.Cupons.rend(); ++it)
    if (!it->NaoFiscal) return static_cast<int>(it->Itens.size());
  return 0;
}

std::string SimBematechTabelas::RegistroZ(const Reducao& r) {
  // 616 decimal digits, filled in by 1-based positions through Poe and then passed to BCD.
  std::string d(616, '0');
  Poe(d, 3, 18, r.GrandeTotal);
  Poe(d, 21, 14, r.Cancelamentos);
  Poe(d, 35, 14, r.Descontos);
  // The 16 rate totals occupy positions 113 to 336, 14 digits each.
  for (size_t k = 0; k < 16; ++k) Poe(d, 113 + 14 * k, 14, r.Aliquotas[k]);
  Poe(d, 337, 14, r.Isencao);
  Poe(d, 351, 14, r.NaoTributado);
  Poe(d, 365, 14, r.Substituicao);
  for (size_t k = 0; k < 9; ++k) Poe(d, 379 + 14 * k, 14, r.NaoFiscais[k]);
  Poe(d, 569, 6, r.COO);
  Poe(d, 575, 6, r.CRZ);
  // This write uses a 0-based offset directly, so the date fills 1-based digits 583 to 588; a
  // short date is padded with '0'.
  d.replace(582, 6, Completa(r.Data, 6, '0'));
  Poe(d, 589, 14, r.Acrescimos);
  return SimBematech::BCD(d);
}

std::string SimBematechTabelas::Registradores(size_t tamanho) const {
  const Reducao d = TotaisDoDia();
  // The buffer is at least 196 bytes so every field below fits, then it is cut or extended to the
  // requested size.
  std::string r(std::max<size_t>(tamanho, 196), '\0');
  // Each value becomes 14 digits written over a 7-byte slot at a 1-based position.
  auto poe = [&r](size_t posicao, int64_t valor) { r.replace(posicao - 1, 7, SimBematech::BCD(Zeros(valor, 14))); };
  for (size_t k = 0; k < 16; ++k) poe(7 * k + 1, d.Aliquotas[k]);
  poe(113, d.Isencao);
  poe(120, d.NaoTributado);
  poe(127, d.Substituicao);
  // The ISSQN totals (134 to 148, 176 to 190) stay zero: the receipts here
  // carry no ISSQN exemption codes.
  r.resize(tamanho);
  return r;
}

// Appends n synthetic reductions, each taking the next CRZ and COO, with figures derived from its
// CRZ and a date one day later per CRZ.
void SimBematechTabelas::AcrescentaReducoes(int n) {
  for (int j = 0; j < n; ++j) {
    Reducao r;
    AvancaContador(CRZ, DigitosCRZ);
    AvancaContador(docs_.COO, SimBematechDocumentos::DigitosCOO);
    r.CRZ = CRZ;
    r.COO = docs_.COO;
    r.Data = FormatDateTime("ddmmyy", IncDay(EncodeDate(2026, 1, 1), r.CRZ));
    // For CRZ 5: rates 10185 and 2555, plus non-taxed 990 and discounts 150, give a gross sale of
    // 13880 added to the previous grand total.
    r.Aliquotas[0] = 10000 + 37 * r.CRZ;
    r.Aliquotas[1] = 2500 + 11 * r.CRZ;
    r.NaoTributado = 990;
    r.Descontos = 150;
    r.GrandeTotal = UltimaReducao.GrandeTotal + r.VendaBruta();
    UltimaReducao = r;
    MemoriaFiscal.push_back(r);
  }
  // The store's grand total is only ever raised here, never lowered.
  docs_.GrandeTotal = std::max(docs_.GrandeTotal, UltimaReducao.GrandeTotal);
}

// ---- information variables ----

bool SimBematechTabelas::Informacao(int n, std::string& dados) const {
  using B = SimBematech;
  // Returns false for any number not listed, so the caller falls back to the previous handler.
  switch (n) {
    case 3: dados = B::BCD(Zeros(docs_.GrandeTotal, 18)); return true;
    case 4: dados = B::BCD(Zeros(TotaisDoDia().Cancelamentos, 14)); return true;
    case 5: dados = B::BCD(Zeros(TotaisDoDia().Descontos, 14)); return true;
    case 6: dados = B::BCD(Zeros(docs_.COO, 6)); return true;
    case 7: dados = B::BCD(Zeros(docs_.GNF, 6)); return true;
    case 9: dados = B::BCD(Zeros(CRZ, 4)); return true;
    case 10: dados = B::BCD(Zeros(CRO, 4)); return true;
    case 12: dados = B::BCD(Zeros(UltimoItem(), 4)); return true;
    case 30: dados = B::BCD(Zeros(TotaisDoDia().Acrescimos, 14)); return true;
    case 52: dados = B::BCD(Zeros(docs_.CDC, 4)); return true;
    case 54: dados = B::BCD(Zeros(docs_.GRG, 6)); return true;
    case 55: dados = B::BCD(Zeros(docs_.CCF, 6)); return true;
    // The day begins after the last reduction's own COO.
    case 72:
      // Gives the day's COO range: from the one after the last reduction's COO, wrapping per the
      // COO digit count, up to the current COO.
      dados = B::BCD(Zeros(ContadorSeguinte(UltimaReducao.COO, SimBematechDocumentos::DigitosCOO), 6) +
                     Zeros(docs_.COO, 6));
      return true;
    case 29: {
      uint8_t v1 = 0, v2 = 0;
      // Rate i of the first 8 sets bit 8-i of the first byte (rate 1 is 0x80); rates 9 to 16 use
      // the second byte. The default table gives 0x20, 0x00.
      for (size_t i = 1; i <= Aliquotas.size() && i <= 16; ++i) {
        if (!Aliquotas[i - 1].ISS) continue;
        if (i <= 8)
          v1 = static_cast<uint8_t>(v1 | (1u << (8 - i)));
        else
          v2 = static_cast<uint8_t>(v2 | (1u << (16 - i)));
      }
      dados = std::string{static_cast<char>(v1), static_cast<char>(v2)};
      return true;
    }
    case 32: {
      // Byte 1 the count, 50 descriptions of 16 from byte 2, 50 totals of 10
      // bytes (ten-thousandths) from byte 834.
      std::string r(1925, '\0');
      // Description bytes start as blanks and total bytes as zero bytes, so unused slots read
      // empty.
      r.replace(1, 800, std::string(800, ' '));
      r[0] = B::BCD(Zeros(static_cast<int64_t>(docs_.FormasPagamento.size()), 2))[0];
      for (const auto& f : docs_.FormasPagamento) {
        const int i = Numero(f.Codigo);
        if (i < 1 || i > 50) continue;
        r.replace(static_cast<size_t>(16 * i - 15), 16, Completa(f.Descricao, 16));
        // Slot 1 writes its description at bytes 1 to 16 and its total at 833 to 842 (0-based);
        // cents times 100 give ten-thousandths.
        r.replace(static_cast<size_t>(10 * i + 823), 10, B::BCD(Zeros(f.Total * 100, 20)));
      }
      dados = r;
      return true;
    }
    case 33: {
      // 50 records of 31 bytes: counter 2, total 10 (ten-thousandths),
      // description 19.
      std::string r;
      // Exactly 50 records of 31 bytes (1550 in all) are always produced; an unprogrammed slot
      // gets zero counter, zero total and a blank description.
      for (int i = 1; i <= 50; ++i) {
        const auto it = docs_.ComprovantesNaoFiscais.find(Zeros(i, 2));
        const bool existe = it != docs_.ComprovantesNaoFiscais.end();
        r += B::BCD(Zeros(existe ? ContadorNaoFiscal(i) : 0, 4));
        r += B::BCD(Zeros(existe ? TotalNaoFiscal(i) * 100 : 0, 20));
        r += Completa(existe ? it->second : std::string(), 19);
      }
      dados = r;
      return true;
    }
    case 51: {
      // 30 records of 19 bytes: counter 2, description 17; a free slot is
      // filled with 0xFF.
      std::string r(570, '\xFF');
      // Slot k starts at byte 19*(k-1); indexes outside 1 to 30 are skipped and their slots stay
      // 0xFF.
      for (const auto& [indice, descricao] : docs_.RelatoriosGerenciais) {
        const int k = Numero(indice);
        if (k < 1 || k > 30) continue;
        const auto c = ContadoresRelatorio.find(indice);
        const std::string registro =
            B::BCD(Zeros(c != ContadoresRelatorio.end() ? c->second : 0, 4)) + Completa(descricao, 17);
        r.replace(static_cast<size_t>(19 * (k - 1)), 19, registro);
      }
      dados = r;
      return true;
    }
    default:
      return false;
  }
}

// ---- tables ----

SimBematechTabelas::Resposta SimBematechTabelas::LeAliquotas(const std::string& cmd) {
  // The reply is the count in 2 digits followed by 16 rates of 4 digits each (66 digits), with
  // unused slots as zeros.
  if (cmd.size() != 1) return Recusa(SimBematechDocumentos::St1ParametrosInvalidos, 0);
  std::string digitos = Zeros(static_cast<int64_t>(Aliquotas.size()), 2);
  for (size_t i = 0; i < 16; ++i) digitos += Zeros(i < Aliquotas.size() ? Aliquotas[i].Centesimos : 0, 4);
  Resposta r;
  r.Dados = SimBematech::BCD(digitos);
  return r;
}

// 0x07 + the rate in hundredths (4 digits) + "1" ISS or "0" ICMS.
SimBematechTabelas::Resposta SimBematechTabelas::ProgramaAliquotaCmd(const std::string& cmd) {
  // For example "\x07" "1800" "0" programs an 18.00 ICMS rate.
  if (cmd.size() != 6 || !SoDigitos(cmd.substr(1, 4)) || (cmd[5] != '0' && cmd[5] != '1'))
    return Recusa(SimBematechDocumentos::St1ParametrosInvalidos, 0);
  if (ProgramaAliquota(std::stoi(cmd.substr(1, 4)), cmd[5] == '1') == 0) return Recusa(0, St2AliquotasLotadas);
  return Resposta{};
}

// "G" + description 16 (+ "1" linked receipts allowed / "2" not, new
// generation). Answers the method's index as two BCD bytes "0d" "0d".
SimBematechTabelas::Resposta SimBematechTabelas::ProgramaFormaPagamento(const std::string& cmd) {
  const bool novo = imp_.NovaGeracao;
  // The old generation takes 'G' plus 16 description bytes; the new generation adds one flag byte.
  if (cmd.size() != (novo ? 18u : 17u)) return Recusa(SimBematechDocumentos::St1ParametrosInvalidos, 0);
  if (novo && cmd[17] != '1' && cmd[17] != '2') return Recusa(0, SimBematechDocumentos::St2TipoParametroInvalido);
  const std::string descricao = TiraBrancos(cmd.substr(1, 16));
  if (descricao.empty()) return Recusa(0, SimBematechDocumentos::St2TipoParametroInvalido);
  // A description equal after trimming reuses that method's index (the last match wins) without
  // adding a duplicate.
  int indice = 0;
  for (const auto& f : docs_.FormasPagamento)
    if (TiraBrancos(f.Descricao) == descricao) indice = Numero(f.Codigo);
  if (indice == 0) {
    std::vector<bool> ocupado(51, false);
    for (const auto& f : docs_.FormasPagamento) {
      const int i = Numero(f.Codigo);
      if (i >= 1 && i <= 50) ocupado[static_cast<size_t>(i)] = true;
    }
    // Otherwise the lowest free index from 1 to 50 is taken; with all 50 used the command is
    // refused.
    for (int i = 1; i <= 50 && indice == 0; ++i)
      if (!ocupado[static_cast<size_t>(i)]) indice = i;
    if (indice == 0) return Recusa(0, SimBematechDocumentos::St2NaoExecutado);
    // On the old generation linked receipts are always allowed; the new method starts with a zero
    // total.
    docs_.FormasPagamento.push_back({Zeros(indice, 2), descricao, !novo || cmd[17] == '1', 0});
  }
  Resposta r;
  // Index 12 is sent as the digits "0102".
  r.Dados = SimBematech::BCD("0" + std::to_string(indice / 10) + "0" + std::to_string(indice % 10));
  return r;
}

// "R" + index 2 + description 17 (journal printers).
SimBematechTabelas::Resposta SimBematechTabelas::ProgramaRelatorio(const std::string& cmd) {
  if (!imp_.NovaGeracao) return Recusa(SimBematechDocumentos::St1ComandoInexistente, 0);
  // 20 bytes: "R", two index digits and a 17-byte description; an existing index is overwritten.
  if (cmd.size() != 20 || !SoDigitos(cmd.substr(1, 2))) return Recusa(SimBematechDocumentos::St1ParametrosInvalidos, 0);
  const int k = Numero(cmd.substr(1, 2));
  const std::string descricao = TiraBrancos(cmd.substr(3));
  if (k < 1 || k > 30 || descricao.empty()) return Recusa(0, SimBematechDocumentos::St2NaoExecutado);
  docs_.RelatoriosGerenciais[Zeros(k, 2)] = descricao;
  return Resposta{};
}

// "(" + index 2 + description 19.
SimBematechTabelas::Resposta SimBematechTabelas::ProgramaNaoFiscal(const std::string& cmd) {
  // 22 bytes: "(", two index digits and a 19-byte description; an existing index is overwritten.
  if (cmd.size() != 22 || !SoDigitos(cmd.substr(1, 2))) return Recusa(SimBematechDocumentos::St1ParametrosInvalidos, 0);
  const int k = Numero(cmd.substr(1, 2));
  const std::string descricao = TiraBrancos(cmd.substr(3));
  if (k < 1 || k > 50 || descricao.empty()) return Recusa(0, SimBematechDocumentos::St2NaoExecutado);
  docs_.ComprovantesNaoFiscais[Zeros(k, 2)] = descricao;
  return Resposta{};
}

// ---- counters and records ----

SimBematechTabelas::Resposta SimBematechTabelas::LeRegistradores(const std::string& cmd) {
  if (cmd.size() != 1) return Recusa(SimBematechDocumentos::St1ParametrosInvalidos, 0);
  const bool novo = cmd[0] == 'W';
  if (novo && !imp_.NovaGeracao) return Recusa(SimBematechDocumentos::St1ComandoInexistente, 0);
  Resposta r;
  // "W" answers 436 bytes and 0x1B answers 219; both hold the same totals in the first bytes.
  r.Dados = Registradores(novo ? 436 : 219);
  return r;
}

SimBematechTabelas::Resposta SimBematechTabelas::LeRegistroZ(const std::string& cmd) {
  // The command is the two bytes ">7"; the reply encodes the last reduction, not the current day.
  if (cmd.size() != 2) return Recusa(SimBematechDocumentos::St1ParametrosInvalidos, 0);
  Resposta r;
  r.Dados = RegistroZ(UltimaReducao);
  return r;
}

SimBematechTabelas::Resposta SimBematechTabelas::NumCupom(const std::string& cmd) {
  if (cmd.size() != 1) return Recusa(SimBematechDocumentos::St1ParametrosInvalidos, 0);
  Resposta r;
  r.Dados = SimBematech::BCD(Zeros(docs_.COO, 6));
  return r;
}

SimBematechTabelas::Resposta SimBematechTabelas::Subtotal(const std::string& cmd) {
  if (cmd.size() != 1) return Recusa(SimBematechDocumentos::St1ParametrosInvalidos, 0);
  // The running total of the open receipt, fiscal or not, with the discount
  // or surcharge of the subtotal once it was given.
  const bool aberto = docs_.Aberto == SimBematechDocumentos::Documento::CupomFiscal ||
                      docs_.Aberto == SimBematechDocumentos::Documento::NaoFiscal;
  Resposta r;
  // Zero when no fiscal or non-fiscal receipt is open.
  r.Dados = SimBematech::BCD(Zeros(aberto ? docs_.Atual.Total() : 0, 14));
  return r;
}

// ---- readings ----

SimBematechTabelas::Resposta SimBematechTabelas::Texto(const std::string& texto) const {
  Resposta r;
  // A non-negative CortaLeituraEm simulates a reading that stops after that many characters of
  // text.
  if (CortaLeituraEm >= 0) {
    // The status pair and part of the text, then silence: no ETX ever comes.
    // (The pair that follows is the printer's framing of a fixed reply, sent
    // right after the part.)
    r.Dados = std::string{static_cast<char>(imp_.St1Base()), static_cast<char>(imp_.St2Base())} +
              texto.substr(0, std::min(texto.size(), static_cast<size_t>(CortaLeituraEm)));
    return r;
  }
  // The full text is sent as a variable-length reply.
  r.Variavel = true;
  r.Dados = texto;
  return r;
}

// Builds reading X from TotaisDoDia, listing only the programmed rates, up to 16.
std::string SimBematechTabelas::TextoLeituraX() const {
  const Reducao d = TotaisDoDia();
  std::string t;
  t += "                   LEITURA X\r\n";
  t += Linha48;
  t += "COO: " + Zeros(docs_.COO, 6) + "\r\n";
  t += "GRANDE TOTAL: " + Dinheiro(docs_.GrandeTotal) + "\r\n";
  t += "VENDA BRUTA DIÁRIA: " + Dinheiro(d.VendaBruta()) + "\r\n";
  t += "TOTALIZADORES PARCIAIS\r\n";
  for (size_t i = 0; i < Aliquotas.size() && i < 16; ++i)
    t += Zeros(static_cast<int64_t>(i) + 1, 2) + (Aliquotas[i].ISS ? "S" : "T") + Zeros(Aliquotas[i].Centesimos, 4) +
         "   " + Dinheiro(d.Aliquotas[i]) + "\r\n";
  t += "F1   " + Dinheiro(d.Substituicao) + "\r\n";
  t += "I1   " + Dinheiro(d.Isencao) + "\r\n";
  t += "N1   " + Dinheiro(d.NaoTributado) + "\r\n";
  t += "DESCONTOS   " + Dinheiro(d.Descontos) + "\r\n";
  t += "CANCELAMENTOS   " + Dinheiro(d.Cancelamentos) + "\r\n";
  t += Linha48;
  return t;
}

// Selects reductions whose CRZ lies in the inclusive range, in stored order.
std::vector<SimBematechTabelas::Reducao> SimBematechTabelas::ReducoesPorCRZ(int inicial, int final) const {
  std::vector<Reducao> r;
  for (const auto& z : MemoriaFiscal)
    if (z.CRZ >= inicial && z.CRZ <= final) r.push_back(z);
  return r;
}

std::vector<SimBematechTabelas::Reducao> SimBematechTabelas::ReducoesPorData(const std::string& ddmmyyInicial,
                                                                            const std::string& ddmmyyFinal) const {
  std::vector<Reducao> r;
  // Both ends are inclusive and compared in year-first form.
  const std::string a = Ordenavel(ddmmyyInicial), b = Ordenavel(ddmmyyFinal);
  for (const auto& z : MemoriaFiscal) {
    const std::string d = Ordenavel(z.Data);
    if (d >= a && d <= b) r.push_back(z);
  }
  return r;
}

// The simplified form lists only counters, date and gross sale for each reduction; the complete
// form adds every nonzero rate, labelled with the current table's percentage.
std::string SimBematechTabelas::TextoMemoriaFiscal(const std::vector<Reducao>& reducoes, bool simplificada) const {
  std::string t;
  t += "            LEITURA DA MEMÓRIA FISCAL\r\n";
  t += simplificada ? "                  SIMPLIFICADA\r\n" : "                    COMPLETA\r\n";
  t += "CNPJ: " + imp_.CNPJ + "\r\n";
  t += "IE: " + imp_.IE + "\r\n";
  t += "NÚMERO DE SÉRIE: " + imp_.NumSerie + "\r\n";
  t += Linha48;
  t += "SOFTWARE BÁSICO:\r\n";
  for (const auto& v : SoftwareBasico) t += v.Versao + "      " + v.DataHora + "\r\n";
  t += Linha48;
  t += "REDUÇÕES Z\r\n";
  for (const auto& z : reducoes) {
    t += "CRZ: " + Zeros(z.CRZ, 4) + "  COO: " + Zeros(z.COO, 6) + "  DATA: " + z.Data.substr(0, 2) + "/" +
         z.Data.substr(2, 2) + "/" + z.Data.substr(4, 2) + "\r\n";
    t += "   VENDA BRUTA DIÁRIA: " + Completa(Dinheiro(z.VendaBruta()), 18) + "\r\n";
    if (simplificada) continue;
    for (size_t k = 0; k < 16; ++k) {
      if (z.Aliquotas[k] == 0) continue;
      const int c = k < Aliquotas.size() ? Aliquotas[k].Centesimos : 0;
      t += "   T" + Zeros(static_cast<int64_t>(k) + 1, 2) + " " + Zeros(c, 4) + "   " + Dinheiro(z.Aliquotas[k]) + "\r\n";
    }
    t += "   NÃO TRIBUTADO: " + Dinheiro(z.NaoTributado) + "\r\n";
    t += "   DESCONTOS: " + Dinheiro(z.Descontos) + "   CANCELAMENTOS: " + Dinheiro(z.Cancelamentos) + "\r\n";
    t += "   GRANDE TOTAL: " + Dinheiro(z.GrandeTotal) + "\r\n";
  }
  t += Linha48;
  t += "                FIM DA LEITURA\r\n";
  return t;
}

// Lists stored receipts whose COO is within the inclusive range, from all days; an open receipt is
// not included.
std::string SimBematechTabelas::TextoMFD(int cooInicial, int cooFinal) const {
  std::string t = "            LEITURA DA MFD\r\n";
  t += Linha48;
  for (const auto& c : docs_.Cupons) {
    if (c.COO < cooInicial || c.COO > cooFinal) continue;
    t += "COO: " + Zeros(c.COO, 6) + (c.NaoFiscal ? "  COMPROVANTE NÃO FISCAL" : "  CUPOM FISCAL") +
         (c.Cancelado ? " CANCELADO" : "") + "\r\n";
    for (const auto& i : c.Itens)
      t += Zeros(i.Numero, 3) + " " + i.Codigo + " " + i.Descricao + " " + Dinheiro(i.Total) + "\r\n";
    t += "TOTAL R$ " + Dinheiro(c.Total()) + "\r\n";
    t += Linha48;
  }
  return t;
}

SimBematechTabelas::Resposta SimBematechTabelas::LeituraX(const std::string& cmd) {
  if (cmd.size() != 1) return Recusa(SimBematechDocumentos::St1ParametrosInvalidos, 0);
  // Refused while any document is open; a printed reading consumes one COO.
  if (DocumentoAberto()) return Recusa(0, SimBematechDocumentos::St2NaoExecutado);
  Leituras.push_back(cmd);
  AvancaContador(docs_.COO, SimBematechDocumentos::DigitosCOO);
  imp_.Imprime(AtrasoLeituraMs + MsLeituraX);
  Resposta r;
  r.AtrasoMs = AtrasoLeituraMs;
  return r;
}

// Returns the text over the serial line without using a COO and even with a document open.
SimBematechTabelas::Resposta SimBematechTabelas::LeituraXSerial(const std::string& cmd) {
  if (cmd.size() != 1) return Recusa(SimBematechDocumentos::St1ParametrosInvalidos, 0);
  Leituras.push_back(cmd);
  return Texto(TextoLeituraX());
}

// 0x05 [+ ddmmyyhhnnss].
SimBematechTabelas::Resposta SimBematechTabelas::ReducaoZ(const std::string& cmd) {
  // Accepts the bare byte or the byte plus 12 digits; the date and time digits are not used below.
  if (cmd.size() != 1 && (cmd.size() != 13 || !SoDigitos(cmd.substr(1))))
    return Recusa(SimBematechDocumentos::St1ParametrosInvalidos, 0);
  if (DocumentoAberto() || (imp_.FlagsFiscais & SimBematech::F17Bloqueada))
    return Recusa(0, SimBematechDocumentos::St2NaoExecutado);
  Leituras.push_back(cmd);
  // Totals are taken before the counters move, then the reduction gets its own new COO and CRZ.
  Reducao z = TotaisDoDia();
  AvancaContador(docs_.COO, SimBematechDocumentos::DigitosCOO);
  z.COO = docs_.COO;
  AvancaContador(CRZ, DigitosCRZ);
  z.CRZ = CRZ;
  UltimaReducao = z;
  MemoriaFiscal.push_back(z);
  // A new day begins.
  inicioDia_ = docs_.Cupons.size();
  canceladoInicioDia_ = docs_.TotalCancelado;
  // Payment method totals restart for the new day.
  for (auto& f : docs_.FormasPagamento) f.Total = 0;
  docs_.UltimoCancelavel = false;
  imp_.DataMovimento = "000000";
  // When BloqueiaAposZ is set, further reductions are refused until the blocking flag is cleared.
  if (BloqueiaAposZ) {
    imp_.FlagsFiscais |= SimBematech::F17Bloqueada;
    imp_.DiaDoBloqueio = imp_.DataHora.substr(0, 6);
  }
  docs_.AtualizaFlags();
  imp_.Imprime(AtrasoLeituraMs + MsReducaoZ);
  Resposta r;
  r.AtrasoMs = AtrasoLeituraMs;
  return r;
}

// 0x08 + start 6 + end 6 + "i"/"I" (printed, simplified/complete) or
// "r"/"R" (to text). The fields are dates "ddmmyy", or reduction counters
// (a field beginning "00" is no date).
SimBematechTabelas::Resposta SimBematechTabelas::LeituraMemoria(const std::string& cmd) {
  // 14 bytes: the command byte, two 6-digit fields and the type letter.
  if (cmd.size() != 14 || !SoDigitos(cmd.substr(1, 12))) return Recusa(SimBematechDocumentos::St1ParametrosInvalidos, 0);
  const char tipo = cmd[13];
  if (tipo != 'i' && tipo != 'I' && tipo != 'r' && tipo != 'R')
    return Recusa(0, SimBematechDocumentos::St2TipoParametroInvalido);
  const std::string a = cmd.substr(1, 6), b = cmd.substr(7, 6);
  // For example "000001" "000005" selects CRZ 1 to 5; a field not beginning "00" is taken as a
  // date.
  const bool porCRZ = a.substr(0, 2) == "00";
  Leituras.push_back(cmd);
  // The printed variants need no open document and only use a COO; the reading is recorded even
  // when refused.
  if (tipo == 'i' || tipo == 'I') {
    if (DocumentoAberto()) return Recusa(0, SimBematechDocumentos::St2NaoExecutado);
    AvancaContador(docs_.COO, SimBematechDocumentos::DigitosCOO);
    imp_.Imprime(AtrasoLeituraMs + MsLeituraMemoria);
    Resposta r;
    r.AtrasoMs = AtrasoLeituraMs;
    return r;
  }
  const auto reducoes = porCRZ ? ReducoesPorCRZ(std::stoi(a), std::stoi(b)) : ReducoesPorData(a, b);
  // "r" gives the simplified text and "R" the complete one.
  return Texto(TextoMemoriaFiscal(reducoes, tipo == 'r'));
}

// ">ED" + ddmmyy + ddmmyy, or ">EC" + COO 6 + COO 6 + user.
SimBematechTabelas::Resposta SimBematechTabelas::LeituraMFD(const std::string& cmd) {
  if (!imp_.NovaGeracao) return Recusa(SimBematechDocumentos::St1ComandoInexistente, 0);
  // The size check comes first so cmd[2] is always in range; the "C" form may carry user bytes
  // after the two COO fields.
  if (cmd.size() < 15 || (cmd[2] != 'D' && cmd[2] != 'C') || !SoDigitos(cmd.substr(3, 12)))
    return Recusa(SimBematechDocumentos::St1ParametrosInvalidos, 0);
  if (cmd[2] == 'D' && cmd.size() != 15) return Recusa(SimBematechDocumentos::St1ParametrosInvalidos, 0);
  Leituras.push_back(cmd);
  if (cmd[2] == 'D') return Texto(TextoMFD(0, 999999));  // the receipts carry no date here: all of them
  return Texto(TextoMFD(std::stoi(cmd.substr(3, 6)), std::stoi(cmd.substr(9, 6))));
}

// Sets the counters as if a reduction with this CRZ, COO and grand total had just been made; the
// day's start and MemoriaFiscal are left as they were.
void SimBematechTabelas::ComecaDiaApos(int crz, int coo, int64_t grandeTotal) {
  docs_.COO = coo;
  docs_.GrandeTotal = grandeTotal;
  CRZ = crz;
  UltimaReducao.CRZ = crz;
  UltimaReducao.COO = coo;
  UltimaReducao.GrandeTotal = grandeTotal;
}

}  // namespace vorn::sim
