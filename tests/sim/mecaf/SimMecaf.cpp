/*
 * Simulates a Mecaf fiscal printer on the host side of its wire. Recebe cuts the incoming bytes
 * into STX ESC "$" … ETX frames, Processa logs each command and answers it either with an injected
 * reply or error or with the result of Executa, and Envia wraps that reply in STX and ETX. Executa
 * dispatches on the command's first two or three characters and moves the open document
 * (Documento: 0 none, 1 fiscal receipt, 2 non-fiscal, 3 linked voucher, 4 report) and the day's
 * totals. A fiscal receipt reaches the rate totals only at its close ("08"), so cancelling it
 * after that must take them back off.
 */
#include "sim/mecaf/SimMecaf.h"

#include <algorithm>
#include <cstdlib>

#include "core/VornUtil.h"
#include "drivers/comum/Controle.h"
#include "sim/RateioSim.h"

namespace vorn::sim {

namespace {

// Zero-padded decimal of n digits; a figure wider than the field comes back as InteiroComZeros
// makes it.
std::string Z(int64_t v, int n) { return InteiroComZeros(v, n); }
// Two hex digits of the low byte only, as the status and mode fields expect.
std::string Hex(int v) { return IntToHex(static_cast<uint64_t>(v & 0xFF), 2); }
// Unparseable or empty text reads as 0, so a malformed numeric field becomes a zero rather than an
// error.
int64_t Num(const std::string& s) { return StrToIntDef(s, 0); }

}  // namespace

// Sixteen rate slots (0 to 15) and 32 table entries: 0 to 15 are payment methods ("07"), 16 to 31
// non-fiscal types ("23"). Rates are in hundredths of a percent, so 1800 is 18,00; slot 9 is the
// only ISS rate.
SimMecaf::SimMecaf() : Aliquotas(16, 0), ISS(16, false), TotaisAliquota(16, 0), Descricoes(32), TotaisTabela(32, 0) {
  Aliquotas[1] = 1800;
  Aliquotas[2] = 1200;
  Aliquotas[9] = 500;
  ISS[9] = true;
  Descricoes[0] = "Dinheiro";
  Descricoes[1] = "Cartao";
  Descricoes[2] = "Cheque";
  Descricoes[16] = "Sangria";
  Descricoes[17] = "Suprimento";
}

// Index 0 to 15 is a rate, 16 exempt, 17 not taxed, 18 substitution. Anything else (the non-fiscal
// items' 116 to 131) gets a static scratch reset to zero, so a write to it is lost.
int64_t& SimMecaf::Totalizador(int t) {
  static int64_t descarte = 0;
  if (t >= 0 && t <= 15) return TotaisAliquota[static_cast<size_t>(t)];
  if (t == 16) return IsentoCent;
  if (t == 17) return NaoTributadoCent;
  if (t == 18) return SubstituicaoCent;
  descarte = 0;
  return descarte;
}

// The receipt's net comes off the rates (a cancelled receipt), its share of
// the subtotal's discount or surcharge with it.
void SimMecaf::EstornaTotalizadores() {
  // Only items still standing and on a fiscal totalizer come off, which skips non-fiscal entries
  // and items already cancelled one by one.
  for (ItemCupom& i : ItensCupom)
    if (!i.Cancelado && i.Totalizador >= 0 && i.Totalizador <= 18) Totalizador(i.Totalizador) -= i.Liquido;
}

// Rates are keyed by their position among the non-zero slots, not by slot. With the defaults,
// slots 1, 2 and 9 give "01T1800", "02T1200" and "03S0500".
Livros SimMecaf::LivrosDaImpressora() const {
  Livros l = LivrosComuns(*this);
  ContaItensDosLivros(l, ItensCupom);
  l.NaoFiscalCent = NaoFiscalDiaCent;
  switch (Documento) {
    case 1: l.Aberto = Livros::CupomFiscal; break;
    case 2: l.Aberto = Livros::NaoFiscal; break;
    case 3: l.Aberto = Livros::Vinculado; break;
    case 4: l.Aberto = Livros::Relatorio; break;
    default: l.Aberto = Livros::Nenhum; break;
  }
  l.VendaBrutaCent = VendaBrutaCent;
  int k = 0;
  for (size_t i = 0; i < 16; ++i) {
    if (Aliquotas[i] == 0) continue;
    l.Totalizadores[Z(++k, 2) + (ISS[i] ? "S" : "T") + Z(Aliquotas[i], 4)] = TotaisAliquota[i];
  }
  l.Totalizadores["I1"] = IsentoCent;
  l.Totalizadores["N1"] = NaoTributadoCent;
  l.Totalizadores["F1"] = SubstituicaoCent;
  l.Totalizadores["DT"] = DescontoCent;
  l.Totalizadores["AT"] = AcrescimoCent;
  l.Totalizadores["Can-T"] = CanceladoCent;
  // Only the sixteen payment methods with a non-zero total are listed; non-fiscal types are left
  // out.
  for (size_t i = 0; i < 16; ++i)
    if (!Descricoes[i].empty() && TotaisTabela[i] != 0) l.PagamentosCent[Descricoes[i]] = TotaisTabela[i];
  return l;
}

// The newer model is told apart only by "201" or "301" in the version text; it changes how "11"
// lays out an item.
bool SimMecaf::Novo() const { return Versao.find("201") != std::string::npos || Versao.find("301") != std::string::npos; }

std::string SimMecaf::Quadro(const std::string& cmd) {
  return std::string() + ctl::STX + ctl::ESC + "$" + cmd + ctl::ETX;
}

void SimMecaf::Recebe(const std::string& bytes) {
  buffer_ += bytes;
  for (;;) {
    // The printer resynchronises on every STX ESC "$", so anything before the first one is
    // dropped.
    const size_t ini = buffer_.find(std::string() + ctl::STX + ctl::ESC + "$");
    if (ini == std::string::npos) {
      // Keep a possible start of a frame.
      if (buffer_.size() > 2) buffer_.erase(0, buffer_.size() - 2);
      return;
    }
    // A frame that lost its terminator is abandoned when the next frame
    // begins: the printer starts over at every STX ESC "$" and never takes
    // the next command as the tail of the broken one.
    const size_t proximo = buffer_.find(std::string() + ctl::STX + ctl::ESC + "$", ini + 3);
    const size_t fim = buffer_.find(ctl::ETX, ini + 3);
    if (proximo != std::string::npos && (fim == std::string::npos || proximo < fim)) {
      // The broken frame is kept for tests to inspect, then dropped from the buffer.
      Abandonados.push_back(buffer_.substr(ini, proximo - ini));
      buffer_.erase(0, proximo);
      continue;
    }
    // An unfinished frame waits, from its start, for more bytes.
    if (fim == std::string::npos) {
      buffer_.erase(0, ini);
      return;
    }
    // The command is what lies between the "$" and the ETX.
    const std::string cmd = buffer_.substr(ini + 3, fim - ini - 3);
    Quadros.push_back(buffer_.substr(ini, fim - ini + 1));
    buffer_.erase(0, fim + 1);
    Processa(cmd);
  }
}

void SimMecaf::Envia(const std::string& corpo) {
  std::string r = std::string(1, ctl::STX) + corpo;
  // A damaged reply is simulated by leaving off its ETX, and only once.
  if (CorrompeProximoCheck)
    CorrompeProximoCheck = false;  // the ETX is lost: the reply never ends
  else
    r += ctl::ETX;
  Respostas.push_back(r);
  Responde(r);
}

// Injections take precedence in this order: a substitute reply, then refusals with code 12, then a
// one-shot error. Each one skips Executa, so the command is logged but its state is not touched.
void SimMecaf::Processa(const std::string& cmd) {
  Comandos.push_back(cmd);
  if (!CorpoProximo.empty()) {
    // A damaged or foreign reply in place of this command's own: the command
    // is not carried out.
    const std::string corpo = CorpoProximo;
    CorpoProximo.clear();
    Envia(corpo);
    return;
  }
  if (NakProximos > 0) {
    --NakProximos;
    Envia(Erro(cmd, 12));
    return;
  }
  if (ErroProximo != 0) {
    const int e = ErroProximo;
    ErroProximo = 0;
    Envia(Erro(cmd, e));
    return;
  }
  Envia(Executa(cmd));
}

// The echo is the command's first four characters padded with '0'. The status is "01" when paper
// is low, otherwise "00".
std::string SimMecaf::Ok(const std::string& cmd) const {
  return "+" + CompletaDireita(Copy(cmd, 1, 4), 4, '0') + (PoucoPapel ? "01" : "00");
}
std::string SimMecaf::Dado(const std::string& cmd, const std::string& dado) const {
  return "+" + CompletaDireita(Copy(cmd, 1, 4), 4, '0') + dado;
}
std::string SimMecaf::Erro(const std::string& cmd, int codigo) const {
  return "-" + CompletaDireita(Copy(cmd, 1, 4), 4, '0') + Z(codigo, 2);
}

// Ten hex characters: A, a fixed "00", sensors, B, C. A receipt that is open and subtotalled with
// nothing paid gives "0100000002".
std::string SimMecaf::Status() const {
  int A = 0, sensores = 0, B = 0, C = 0;
  if (Documento == 1) A |= 1;
  if (ZHoje) A |= 4;
  if (RequerZ) A |= 0x20;
  if (HorarioVerao) A |= 0x40;
  if (Gaveta) sensores |= 2;
  if (PoucoPapel) sensores |= 0x40;
  if (Cheque) B |= 4;
  if (RequerX) B |= 0x80;
  if (Documento == 1 && Subtotalizado) C |= 2;
  if (Documento == 1 && PagoCent > 0) C |= 0x10;
  return Hex(A) + "00" + Hex(sensores) + Hex(B) + Hex(C);
}

// Register numbers: 0 to 15 rate totals, 50 to 81 the table entries (16-character description plus
// a 15-digit total), the rest by the switch. An unknown number reads as fifteen zeros.
std::string SimMecaf::Registro(int n) const {
  if (n >= 0 && n <= 15) return Z(TotaisAliquota[static_cast<size_t>(n)], 15);
  if (n >= 50 && n <= 81) {
    const size_t i = static_cast<size_t>(n - 50);
    return CompletaDireita(Descricoes[i], 16) + Z(TotaisTabela[i], 15);
  }
  switch (n) {
    case 32: return Z(IsentoCent, 15);
    case 33: return Z(NaoTributadoCent, 15);
    case 34: return Z(SubstituicaoCent, 15);
    case 36: return Z(DescontoCent, 15);
    case 37: return Z(AcrescimoCent, 15);
    case 38: return Z(CanceladoCent, 15);
    case 39: return Z(GrandeTotalCent, 19);
    case 40: return Z(VendaBrutaCent, 19);
    // A counter that went round shows its last digits.
    case 41: return Z(COO % 1000000, 6);
    case 42: return Z(CRZ % 10000, 4);
    case 43: return Z(CRO, 4);
    case 47: return CompletaDireita(Versao, 7);
    case 48: return Z(NumECF, 6);
    case 49: return CompletaDireita(NumSerie, 10);
    // Six zeros come before the day's first COO.
    case 82: return Z(0, 6) + Z(COOInicioDia, 6);
    case 83: return DataMovimento;
    case 84: {
      int m = 0;
      if (Documento == 2) m |= 1;
      if (Documento == 3) m |= 2;
      if (Documento == 4) m |= 4;
      if (Arredonda) m |= 0x40;
      return Hex(m);
    }
    case 86: {
      int t1 = 0, t2 = 0;
      for (int i = 0; i < 16; ++i)
        if (ISS[static_cast<size_t>(i)]) (i >= 8 ? t1 : t2) |= 1 << (i >= 8 ? i - 8 : i);
      return "00" + Hex(t1) + Hex(t2);
    }
    case 88: return CompletaDireita(CNPJ, 18) + CompletaDireita(IE, 15);
    case 96: return Z(SubtotalCent, 15);
    case 97: {
      // The amount still owed is followed by "-". With a subtotal of 1000, 600 paid and no change,
      // the reply is "000000000000400-"; overpaying gives the excess unsigned.
      const int64_t saldo = SubtotalCent - (PagoCent - TrocoCent);
      return saldo > 0 ? Z(saldo, 15) + "-" : Z(-saldo, 15);
    }
    default: return Z(0, 15);
  }
}

std::string SimMecaf::Executa(const std::string& cmd) {
  const std::string n2 = Copy(cmd, 1, 2);
  const std::string n3 = Copy(cmd, 1, 3);

  // ---- reads ----
  if (n2 == "32") return Dado(cmd, Status());
  if (n2 == "33") return Dado(cmd, DataHora);
  if (n2 == "30") {
    std::string r;
    for (int a : Aliquotas) r += Z(a, 4);
    return Dado(cmd, r);
  }
  if (n2 == "31") return Dado(cmd, std::string(346, '0') + Z(GNF, 4));
  // Register read "34M": the number must take exactly two characters, or the reply is error 10.
  if (n2 == "34" && CharEm(cmd, 3) == 'M') {
    const int64_t n = Num(Copy(cmd, 4, 2));
    if (Copy(cmd, 4, 2).size() != 2) return Erro(cmd, 10);
    return Dado(cmd, Registro(static_cast<int>(n)));
  }
  // With LeituraSemEco the text follows a bare "+" with no command echo.
  if (n2 == "36" || n2 == "37") return LeituraSemEco ? "+" + TextoLeitura : Dado(cmd, TextoLeitura);

  // ---- receipts ----
  if (n2 == "10") {
    // No receipt opens over another document (23) or while a Z is due (28). Opening resets every
    // per-receipt field and takes a new COO.
    if (Documento != 0) return Erro(cmd, 23);
    if (RequerZ) return Erro(cmd, 28);
    Documento = 1;
    ++COO;
    Itens = 0;
    SubtotalCent = PagoCent = TrocoCent = 0;
    Subtotalizado = false;
    ItensCupom.clear();
    PagamentosCupom.clear();
    BrutoCupom = 0;
    UltimoCancelavel = false;
    return Ok(cmd);
  }
  if (n2 == "11") {
    if (Documento != 1) return Erro(cmd, 22);
    if (Subtotalizado) return Erro(cmd, 50);
    size_t p = 3;
    int64_t qtd = 0, preco = 0;
    bool milesimos = false;
    // The newer form is an optional '-' and six quantity digits. The older one is a mode character
    // ('H' for price in thousandths) and seven digits. Quantity is in thousandths in both.
    if (Novo()) {
      if (CharEm(cmd, static_cast<int64_t>(p)) == '-') ++p;
      qtd = Num(Copy(cmd, static_cast<int64_t>(p), 6));
      p += 6;
    } else {
      milesimos = CharEm(cmd, static_cast<int64_t>(p)) == 'H';
      ++p;
      qtd = Num(Copy(cmd, static_cast<int64_t>(p), 7));
      p += 7;
    }
    preco = Num(Copy(cmd, static_cast<int64_t>(p), 11));
    p += 11;
    const std::string aliq = Copy(cmd, static_cast<int64_t>(p), 3);
    p += 3;
    if (aliq[0] != 'T' && aliq[0] != 'F' && aliq[0] != 'I' && aliq[0] != 'N') return Erro(cmd, 14);
    // Thousandths of a unit times cents (or thousandths of a cent): rounded
    // or truncated to cents as the printer is set.
    // (halves to the even neighbour).
    const int64_t divisor = milesimos ? 10000 : 1000;
    // With 2,000 units at 5,25 the sum is 2000 × 525 / 1000 = 1050 cents. In thousandths, 5250 /
    // 10000 × 2000 also gives 1050. Truncated, 1333 × 199 / 1000 gives 265.
    const int64_t bruto = Arredonda ? DivideArredondando(qtd * preco, divisor) : qtd * preco / divisor;
    int64_t desconto = 0;
    if (CharEm(cmd, static_cast<int64_t>(p)) == '%') {
      // The percentage is four digits in hundredths: "1000" on a gross of 790 is 790 × 1000 /
      // 10000 = 79.
      desconto = bruto * Num(Copy(cmd, static_cast<int64_t>(p) + 1, 4)) / 10000;
      p += 5;
    } else if (CharEm(cmd, static_cast<int64_t>(p)) == '&') {
      desconto = Num(Copy(cmd, static_cast<int64_t>(p) + 1, 15));
      p += 16;
    } else {
      return Erro(cmd, 5);
    }
    // 'F' falls through to 18 (substitution). 'T' is replaced below by its slot, which must hold a
    // programmed rate.
    int totalizador = aliq[0] == 'I' ? 16 : aliq[0] == 'N' ? 17 : 18;
    if (aliq[0] == 'T') {
      const int64_t idx = Num(aliq.substr(1));
      if (idx < 0 || idx > 15 || Aliquotas[static_cast<size_t>(idx)] == 0) return Erro(cmd, 18);
      totalizador = static_cast<int>(idx);
    }
    if (desconto > bruto) return Erro(cmd, 10);
    // Logged before the net is worked out; a refused item never gets here.
    ItensVendidos.push_back({qtd, 3, preco, milesimos ? 3 : 2, bruto});
    const int64_t liquido = bruto - desconto;
    SubtotalCent += liquido;
    DescontoCent += desconto;
    ItensCupom.push_back({totalizador, bruto, liquido, false});
    BrutoCupom += bruto;
    ++Itens;
    return Ok(cmd);
  }
  if (n2 == "12") {
    if (Documento != 1) return Erro(cmd, 22);
    if (Subtotalizado) return Erro(cmd, 50);
    // The item number is 1-based and counts the receipt's items in the order they were sold.
    const int64_t item = Num(Copy(cmd, 3, 3));
    if (item < 1 || item > Itens) return Erro(cmd, 31);
    ItemCupom& i = ItensCupom[static_cast<size_t>(item - 1)];
    if (i.Cancelado) return Erro(cmd, 31);
    // The item's net value leaves the receipt and its rate and goes to the
    // day's cancellations; its discount stays booked.
    i.Cancelado = true;
    SubtotalCent -= i.Liquido;
    CanceladoCent += i.Liquido;
    return Ok(cmd);
  }
  if (n2 == "06") {
    if (Documento != 1) return Erro(cmd, 22);
    // An '@' in the third position marks a surcharge, whose value starts one character later. Once
    // the receipt is subtotalled, "11" and "12" are refused with 50.
    const bool acrescimo = CharEm(cmd, 3) == '\x40';
    const int64_t v = Num(Copy(cmd, acrescimo ? 5 : 4, 15));
    if (!acrescimo && v > SubtotalCent) return Erro(cmd, 10);
    if (acrescimo) {
      SubtotalCent += v;
      AcrescimoCent += v;
      // A surcharge is added to the gross and so reaches the grand total at close; a discount is
      // not.
      BrutoCupom += v;
    } else {
      SubtotalCent -= v;
      DescontoCent += v;
    }
    // Shared among the receipt's rates in proportion to their value, the
    // last taking what the division left; each item's net carries its share
    // (so that a cancelled receipt takes it back off the rates).
    const int64_t ajuste = acrescimo ? v : -v;
    RateiaNosItens(ItensCupom, ajuste, [](const ItemCupom& i) { return i.Totalizador >= 0 && i.Totalizador <= 18; });
    Subtotalizado = true;
    return Ok(cmd);
  }
  if (n2 == "07") {
    if (Documento != 1 && Documento != 2) return Erro(cmd, 22);
    const int64_t cod = Num(Copy(cmd, 3, 2));
    // Only the sixteen payment methods, and only ones with a description, are accepted.
    if (cod < 0 || cod > 15 || Descricoes[static_cast<size_t>(cod)].empty()) return Erro(cmd, 10);
    const int64_t v = Num(Copy(cmd, 5, 15));
    Subtotalizado = true;
    // A zero payment while overpaid settles the change. With a subtotal of 1000 and 1500 paid, the
    // change becomes 500 and the receipt balances.
    if (v == 0 && PagoCent - TrocoCent > SubtotalCent) {
      TrocoCent = PagoCent - SubtotalCent;  // the change is settled
      return Ok(cmd);
    }
    PagoCent += v;
    TotaisTabela[static_cast<size_t>(cod)] += v;
    // Payments are also accepted in a non-fiscal receipt. They count by method, but only fiscal
    // ones are kept for a later cancel to reverse.
    if (Documento == 1) PagamentosCupom.emplace_back(static_cast<size_t>(cod), v);
    return Ok(cmd);
  }
  if (n2 == "08" && Documento == 2) {
    // The non-fiscal receipt closes with "21"; "08" is the fiscal close.
    return Erro(cmd, 22);
  }
  if (n2 == "08") {
    if (Documento != 1) return Erro(cmd, 22);
    // The net paid must match the subtotal exactly: short is 58, over is 61.
    if (PagoCent - TrocoCent < SubtotalCent) return Erro(cmd, 58);
    if (PagoCent - TrocoCent > SubtotalCent) return Erro(cmd, 61);
    const int64_t tam = Num(Copy(cmd, 4, 3));
    // The three digits after the third character give the length of the closing text. "Obrigado"
    // needs "008" and a command of 14 characters.
    if (static_cast<int64_t>(cmd.size()) != 6 + tam) return Erro(cmd, 10);
    // The grand total and the day's gross sale move by every item sold,
    // before discounts and cancellations.
    GrandeTotalCent += BrutoCupom;
    VendaBrutaCent += BrutoCupom;
    // The receipt's net reaches the rate totals with its close.
    for (const ItemCupom& i : ItensCupom)
      if (!i.Cancelado) Totalizador(i.Totalizador) += i.Liquido;
    // SubtotalCent, the items and the payments stay as they are after close; cancelling the last
    // receipt ("14") relies on them.
    Documento = 0;
    UltimoCancelavel = true;
    return Ok(cmd);
  }
  if (n2 == "14") {
    // An open receipt with no items yet cannot be cancelled (51).
    if (Documento == 1 && Itens == 0) return Erro(cmd, 51);
    if (Documento == 1 || (Documento == 0 && UltimoCancelavel)) {
      // An open receipt, or the last one while nothing else was printed;
      // its payments leave their methods.
      CanceladoCent += SubtotalCent;
      for (const auto& [f, v] : PagamentosCupom) TotaisTabela[f] -= v;
      PagamentosCupom.clear();
      // An open receipt never reached the rate totals; the last one leaves them.
      if (Documento == 0) EstornaTotalizadores();
      if (Documento == 1) {
        // Sold and cancelled: the gross sale counts it.
        GrandeTotalCent += BrutoCupom;
        VendaBrutaCent += BrutoCupom;
      }
      // Only a closed receipt's cancel moves the COO; an open one took its number at "10". Items
      // are all marked cancelled, so a second reversal finds nothing.
      if (Documento == 0) ++COO;
      ++CuponsCancelados;
      Documento = 0;
      UltimoCancelavel = false;
      for (ItemCupom& i : ItensCupom) i.Cancelado = true;
      SubtotalCent = PagoCent = TrocoCent = 0;
      return Ok(cmd);
    }
    return Erro(cmd, 32);
  }

  // ---- non-fiscal, reports, linked vouchers ----
  if (n2 == "22") {
    if (Documento != 0) return Erro(cmd, 23);
    Documento = 2;
    SubtotalCent = PagoCent = TrocoCent = 0;
    ItensCupom.clear();
    PagamentosCupom.clear();
    BrutoCupom = 0;
    UltimoCancelavel = false;
    ++COO;
    // A non-fiscal receipt takes both a COO and a GNF.
    ++GNF;
    return Ok(cmd);
  }
  if (n2 == "23") {
    if (Documento != 2) return Erro(cmd, 22);
    const int64_t cod = Num(Copy(cmd, 3, 2));
    if (cod < 16 || cod > 31 || Descricoes[static_cast<size_t>(cod)].empty()) return Erro(cmd, 10);
    TotaisTabela[static_cast<size_t>(cod)] += Num(Copy(cmd, 5, 15));
    SubtotalCent += Num(Copy(cmd, 5, 15));
    // Stored as the type plus 100, so Totalizador and EstornaTotalizadores ignore it while "25"
    // can find it.
    ItensCupom.push_back({static_cast<int>(cod) + 100, 0, Num(Copy(cmd, 5, 15)), false});
    return Ok(cmd);
  }
  if (n2 == "21") {
    if (Documento < 2) return Erro(cmd, 22);
    // Only a non-fiscal receipt adds to the day's non-fiscal total; a linked voucher or a report
    // closes with nothing booked.
    if (Documento == 2) NaoFiscalDiaCent += SubtotalCent;
    Documento = 0;
    return Ok(cmd);
  }
  if (n2 == "25") {
    if (Documento != 2) return Erro(cmd, 22);
    // Nothing of the cancelled receipt stays booked.
    for (const ItemCupom& i : ItensCupom)
      if (i.Totalizador >= 116 && i.Totalizador <= 131) TotaisTabela[static_cast<size_t>(i.Totalizador - 100)] -= i.Liquido;
    // The day's non-fiscal total is left alone, since this receipt never reached it.
    ++NaoFiscaisCancelados;
    Documento = 0;
    return Ok(cmd);
  }
  if (n3 == "151") {
    if (Documento != 0) return Erro(cmd, 23);
    Documento = 4;
    ++COO;
    ++GNF;
    UltimoCancelavel = false;
    return Ok(cmd);
  }
  if (n3 == "260") {
    // A report or voucher line is accepted in any document from 2 up and is not recorded.
    if (Documento < 2) return Erro(cmd, 22);
    return Ok(cmd);
  }
  if (n2 == "20") {
    if (Documento != 0) return Erro(cmd, 23);
    Documento = 3;
    ++COO;
    return Ok(cmd);
  }

  // ---- readings and settings ----
  if (n3 == "150") {
    if (Documento != 0) return Erro(cmd, 23);
    ++COO;
    RequerX = false;
    UltimoCancelavel = false;
    return Ok(cmd);
  }
  if (n3 == "160") {
    if (Documento != 0) return Erro(cmd, 23);
    // The Z takes the next COO, so the day starts after it: from a COO of 2347 the Z is 2348 and
    // the day begins at 2349.
    ++COO;
    ++CRZ;
    RequerZ = false;
    ZHoje = true;
    // A new day: the day's totals start again; the grand total goes on.
    COOInicioDia = COO + 1;
    VendaBrutaCent = DescontoCent = AcrescimoCent = CanceladoCent = 0;
    IsentoCent = NaoTributadoCent = SubstituicaoCent = NaoFiscalDiaCent = 0;
    CuponsCancelados = NaoFiscaisCancelados = 0;
    for (int64_t& t : TotaisAliquota) t = 0;
    for (int64_t& t : TotaisTabela) t = 0;
    UltimoCancelavel = false;
    return Ok(cmd);
  }
  if (n2 == "17" || n2 == "18") return Ok(cmd);
  if (n3 == "240") return Ok(cmd);
  if (n2 == "27") {
    const bool liga = CharEm(cmd, 3) == '+';
    // Setting the mode it is already in is refused: 26 when turning it on, 27 when turning it off.
    if (liga == HorarioVerao) return Erro(cmd, liga ? 26 : 27);
    HorarioVerao = liga;
    return Ok(cmd);
  }
  if (n2 == "50") {
    Arredonda = CharEm(cmd, 3) == '1';
    return Ok(cmd);
  }
  if (n2 == "46") {
    const int64_t n = Num(Copy(cmd, 3, 2));
    // Slot 0 cannot be programmed. The command is "46", two slot digits, four rate digits and
    // three flag digits, "001" meaning ISS.
    if (n < 1 || n > 15 || cmd.size() != 11) return Erro(cmd, 10);
    Aliquotas[static_cast<size_t>(n)] = static_cast<int>(Num(Copy(cmd, 5, 4)));
    ISS[static_cast<size_t>(n)] = Copy(cmd, 9, 3) == "001";
    return Ok(cmd);
  }
  if (n2 == "29") {
    const int64_t n = Num(Copy(cmd, 3, 2));
    // A two-digit entry from 0 to 31 and sixteen characters of description, trimmed, for twenty
    // characters in all.
    if (n < 0 || n > 31 || cmd.size() != 20) return Erro(cmd, 10);
    Descricoes[static_cast<size_t>(n)] = Trim(Copy(cmd, 5, 16));
    return Ok(cmd);
  }
  // ---- cheque ----
  if (n3 == "011") return Ok(cmd);
  if (n2 == "02") {
    Cheque = false;
    return Ok(cmd);
  }
  if (n2 == "04") return Ok(cmd);
  // Any command not recognised is refused with 2.
  return Erro(cmd, 2);
}

}  // namespace vorn::sim
