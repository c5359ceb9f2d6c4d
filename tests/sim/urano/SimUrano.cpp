/*
 * Simulates the Urano printer byte by byte: Recebe cuts the incoming stream into ESC "f" … "XXXXX"
 * frames, Processa answers each with an injected time-out or error or else with Executa's reply,
 * and Envia records and sends that reply. Executa is a state machine on Documento that books
 * amounts in cents. Items and adjustments go on the open receipt's ItensCupom, and their nets
 * reach the rate totals only when "050" closes a fiscal receipt, so a later "081" must take them
 * back with EstornaTotalizadores. Registro serves register reads as 21-byte fields from the same
 * state, and LivrosDaImpressora turns that state into the Livros the harness reads. A fiscal
 * receipt runs "00", then "01" items, "04" payments and "050", and the day's figures restart only
 * with "111".
 */
#include "sim/urano/SimUrano.h"

#include "core/VornUtil.h"
#include "drivers/comum/Controle.h"
#include "sim/RateioSim.h"

namespace vorn::sim {

namespace {

// The frame terminator. Recebe looks for it to end a frame, and Executa cuts it off before
// matching a command.
const std::string FIM = "XXXXX";
// Reads a field trimmed, with 0 as the StrToIntDef fallback, so a blank or non-numeric field
// counts as zero.
int64_t Num(const std::string& s) { return StrToIntDef(Trim(s), 0); }
// Cents as the printer writes them in a register: "1234.56".
std::string Valor(int64_t c) { return IntToStr(c / 100) + "." + InteiroComZeros(c % 100, 2); }
// Registers answer 21 bytes, and every Registro field is brought to that width here.
std::string R21(const std::string& s) { return CompletaDireita(s, 21); }

}  // namespace

// The table sizes follow the register ranges: 7 rates (34-40, totals 6-12), 10 payment methods
// (42-51, totals 52-61) and 15 non-fiscal types (62-76). Only three rates are programmed. "01"
// refuses an item on an empty rate, and LivrosDaImpressora skips rates with no non-zero digit.
SimUrano::SimUrano()
    : Taxas(7), TotaisTaxa(7, 0), Formas(10), TotaisForma(10, 0), NaoFiscais(15) {
  Taxas[0] = "18,00";
  Taxas[1] = "12,00";
  Taxas[2] = "05,S00";  // a service (ISS) rate
  Formas[0] = "Dinheiro";
  Formas[1] = "Cartao";
  NaoFiscais[0] = "Sangria";
  NaoFiscais[1] = "Suprimento";
}

// Maps an item's totalizer code to the total it adds to: codes 0-6 go to the rate totals and 16,
// 17 and 18 to substitution, exempt and not taxed. Any other code, such as the -1 of non-fiscal
// items, gets a static scratch value that is reset to zero on every call, so whatever is added to
// it is lost.
int64_t& SimUrano::Totalizador(int t) {
  static int64_t descarte = 0;
  if (t >= 0 && t <= 6) return TotaisTaxa[static_cast<size_t>(t)];
  if (t == 16) return SubstituicaoCent;
  if (t == 17) return IsentoCent;
  if (t == 18) return NaoTributadoCent;
  descarte = 0;
  return descarte;
}

// Undoes what "050" added at close by taking each uncancelled item's net off its totalizer. It
// must run before "081" marks every item cancelled, or nothing would be taken back.
void SimUrano::EstornaTotalizadores() {
  for (const ItemCupom& i : ItensCupom)
    if (!i.Cancelado) Totalizador(i.Totalizador) -= i.Liquido;
}

Livros SimUrano::LivrosDaImpressora() const {
  Livros l = LivrosComuns(*this);
  // The books hold what the printer shows of a counter that went round.
  l.COO = COO % 1000000;
  l.CRZ = CRZ % 10000;
  ContaItensDosLivros(l, ItensCupom);
  l.NaoFiscalCent = NaoFiscalDiaCent;
  // Documento 1 and 2 are a fiscal receipt in sale or payment, 4 and 5 a non-fiscal receipt in the
  // same two stages, and 3 a report.
  switch (Documento) {
    case 1:
    case 2: l.Aberto = Livros::CupomFiscal; break;
    case 3: l.Aberto = Livros::Relatorio; break;
    case 4:
    case 5: l.Aberto = Livros::NaoFiscal; break;
    default: l.Aberto = Livros::Nenhum; break;
  }
  // The day's gross sale is the grand total less its value at the last "111". Register 32 holds
  // that starting value.
  l.VendaBrutaCent = GrandeTotalCent - VendaBrutaDescontoCent;
  // k numbers only the programmed rates, in table order. The constructor's "18,00", "12,00" and
  // "05,S00" give keys "01T1800", "02T1200" and "03S0500", and a rate with no non-zero digit takes
  // no number.
  int k = 0;
  for (size_t i = 0; i < Taxas.size(); ++i) {
    std::string digitos;
    for (char c : Taxas[i])
      if (c >= '0' && c <= '9') digitos += c;
    if (Num(digitos) == 0) continue;
    // An 'S' in the fourth character marks a service rate, as in "05,S00".
    const bool iss = Taxas[i].size() >= 4 && Taxas[i][3] == 'S';
    l.Totalizadores[InteiroComZeros(++k, 2) + (iss ? "S" : "T") + InteiroComZeros(Num(digitos), 4)] = TotaisTaxa[i];
  }
  l.Totalizadores["F1"] = SubstituicaoCent;
  l.Totalizadores["I1"] = IsentoCent;
  l.Totalizadores["N1"] = NaoTributadoCent;
  l.Totalizadores["DT"] = DescontoCent;
  l.Totalizadores["AT"] = AcrescimoCent;
  l.Totalizadores["Can-T"] = CanceladoCent;
  for (size_t i = 0; i < Formas.size(); ++i)
    if (!Trim(Formas[i]).empty() && TotaisForma[i] != 0) l.PagamentosCent[Trim(Formas[i])] = TotaisForma[i];
  return l;
}

// The terminator is not added here, so cmd must already end with "XXXXX" for Recebe to take it as
// a frame.
std::string SimUrano::Quadro(const std::string& cmd) { return std::string(1, ctl::ESC) + "f" + cmd; }

void SimUrano::Recebe(const std::string& bytes) {
  const int64_t agora = Canal() ? Canal()->AgoraMs() : 0;
  // A pause longer than PrazoTransmissaoMs drops the unfinished command. Without a channel, agora
  // stays 0 and nothing is ever dropped.
  if (!buffer_.empty() && agora - ultimoByteMs_ > PrazoTransmissaoMs) buffer_.clear();
  ultimoByteMs_ = agora;
  buffer_ += bytes;
  for (;;) {
    const size_t ini = buffer_.find(std::string(1, ctl::ESC) + "f");
    if (ini == std::string::npos) {
      // Only the last byte is kept, because it may be the ESC of an ESC "f" that arrives split
      // across two calls.
      if (buffer_.size() > 1) buffer_.erase(0, buffer_.size() - 1);
      return;
    }
    const size_t fim = buffer_.find(FIM, ini + 2);
    if (fim == std::string::npos) {
      // Bytes before the frame start are discarded, and the partial frame waits for more bytes.
      buffer_.erase(0, ini);
      return;
    }
    // cmd keeps its terminator, so "23XXXXX" can be matched in Processa. Quadros records the whole
    // frame, ESC "f" included.
    const std::string cmd = buffer_.substr(ini + 2, fim + FIM.size() - ini - 2);
    Quadros.push_back(buffer_.substr(ini, fim + FIM.size() - ini));
    buffer_.erase(0, fim + FIM.size());
    // The loop runs every complete frame that one call delivered, in arrival order.
    Processa(cmd);
  }
}

void SimUrano::Envia(const std::string& r) {
  std::string s = r;
  // The flag is consumed only by a non-empty reply. Respostas records the reply as it was sent,
  // with the byte already lost.
  if (CorrompeProximoCheck && !s.empty()) {
    CorrompeProximoCheck = false;
    s.pop_back();
  }
  Respostas.push_back(s);
  Responde(s);
}

char SimUrano::Status() const { return PoucoPapel ? 'W' : '!'; }

// Every command is logged in Comandos, even one that is refused. A pending NAK comes before a
// pending error and does not consume it. The raw commands ("23" and "27") skip ErroProximo, so an
// injected error waits for the next ordinary command.
void SimUrano::Processa(const std::string& cmd) {
  Comandos.push_back(cmd);
  const bool bruto = cmd == "23XXXXX" || cmd.rfind("27", 0) == 0;
  if (NakProximos > 0) {
    --NakProximos;
    Envia(std::string(1, '\x39'));
    return;
  }
  if (ErroProximo != 0 && !bruto) {
    const char e = ErroProximo;
    ErroProximo = 0;
    Envia(std::string(1, e));
    return;
  }
  Envia(Executa(cmd));
}

std::string SimUrano::Registro(int n) const {
  // Each register range indexes its table from its first register: register 7 reads TotaisTaxa[1],
  // and register 36 reads Taxas[2].
  if (n >= 6 && n <= 12) return R21(Valor(TotaisTaxa[static_cast<size_t>(n - 6)]));
  if (n >= 34 && n <= 40) return R21(Taxas[static_cast<size_t>(n - 34)]);
  if (n >= 42 && n <= 51) return R21(Formas[static_cast<size_t>(n - 42)]);
  if (n >= 52 && n <= 61) return R21(Valor(TotaisForma[static_cast<size_t>(n - 52)]));
  if (n >= 62 && n <= 76) return R21(NaoFiscais[static_cast<size_t>(n - 62)]);
  switch (n) {
    case 0: return R21(Valor(SubtotalCent));
    case 1: return R21(Valor(GrandeTotalCent));
    case 2: return R21(Valor(CanceladoCent));
    case 4: return R21(Valor(DescontoCent));
    case 5: return R21(Valor(AcrescimoCent));
    case 13: return R21(Valor(IsentoCent));
    case 14: return R21(Valor(NaoTributadoCent));
    case 15: return R21(Valor(SubstituicaoCent));
    // COOInicioDia is set by "111" to the COO the next document will take.
    case 17: return R21(InteiroComZeros(COOInicioDia % 1000000, 6));
    // The counters go round after their last number (999999, 9999).
    case 18: return R21(InteiroComZeros(COO % 1000000, 6));
    case 20: return R21(InteiroComZeros(GNF, 6));
    case 23: return R21(InteiroComZeros(CRO, 4));
    case 24: return R21(InteiroComZeros(CRZ % 10000, 4));
    case 25: return R21(NumSerie);
    case 26: return R21(NumECF);
    case 27: return R21(Data);
    case 28: return R21(Hora);
    case 30: return R21(CNPJ);
    case 31: return R21(IE);
    case 32: return R21(Valor(VendaBrutaDescontoCent));
    case 97: return R21(Versao);
    // Registers with no case of their own, such as 3, 16 and 33, read as a zero value.
    default: return R21(Valor(0));
  }
}

// n2 and n3 are the command's first two and three characters. The checks run top to bottom, the
// first match answers, and a command matching none gets the final error.
std::string SimUrano::Executa(const std::string& cmdInteiro) {
  const std::string cmd = cmdInteiro.substr(0, cmdInteiro.size() - FIM.size());
  const std::string ok(1, Status());
  auto erro = [](char c) { return std::string(1, c); };
  const std::string n2 = Copy(cmd, 1, 2), n3 = Copy(cmd, 1, 3);

  // ---- raw ----
  if (cmd == "23") {
    // Precedence of the state reply: a forced reply first, then a pending Z, then a blocked
    // printer, and only then the letter for Documento.
    if (!RespostaEstado.empty()) return RespostaEstado;
    if (RequerZ) return "2";
    if (Bloqueada) return "|";
    switch (Documento) {
      case 1:
      case 4: return "w";
      case 2:
      case 5: return "x";
      case 3: return "}";
      default: return "v";
    }
  }
  if (n2 == "27") {
    if (!RespostaPapel.empty()) return RespostaPapel;
    return PoucoPapel ? "1" : "0";
  }
  // ---- reads ----
  if (n2 == "24" && cmd.size() == 4) return ok + Registro(static_cast<int>(Num(cmd.substr(2))));
  if (n2 == "16" && cmd.size() == 22) return ok + TextoLeitura;
  if ((n3 == "160" || n3 == "161") && cmd.size() == 23) return ok;

  // ---- fiscal receipt ----
  if (cmd == "00") {
    // Opening a receipt clears the previous receipt's items, payments and totals. A pending Z or
    // any open document refuses it.
    if (RequerZ) return erro('\x32');
    if (Documento != 0) return erro('\x49');
    Documento = 1;
    ++COO;
    Itens = 0;
    SubtotalCent = PagoCent = 0;
    ItensCupom.clear();
    PagamentosCupom.clear();
    BrutoCupom = 0;
    UltimoCancelavel = false;
    return ok;
  }
  // Field layout: code at 2 (13 characters), text at 15 (66), quantity at 81 (7), price at 88 (9),
  // rate at 97 (2), two unread characters, and the mode at 101. Mode '0' is a whole quantity times
  // a price in cents: 3 at 250 gives 750. Mode '2' needs a comma in the quantity: "001,500" is
  // 1500 thousandths, and at a price of 2999 it gives 1500 × 2999 / 10000 = 449 cents, truncated.
  if (n2 == "01" && cmd.size() == 2 + 13 + 66 + 7 + 9 + 2 + 2 + 1) {
    if (Documento != 1) return erro('\x35');
    const std::string q = cmd.substr(81, 7);
    const int64_t preco = Num(cmd.substr(88, 9));
    const std::string aliq = cmd.substr(97, 2);
    const char modo = cmd[101];
    int64_t valor = 0;
    ItemRegistrado item;
    if (modo == '0') {
      valor = Num(q) * preco;
      item = {Num(q), 0, preco, 2, valor};
    } else if (modo == '2' && q[3] == ',') {
      const int64_t qtdMil = Num(q.substr(0, 3)) * 1000 + Num(q.substr(4, 3));
      valor = qtdMil * preco / 10000;
      item = {qtdMil, 3, preco, 3, valor};
    } else {
      return erro('\x63');
    }
    // Rates 0-6 must be programmed and 16-18 are always accepted. The mode is checked before the
    // rate, and nothing is recorded until both checks pass.
    const int64_t ia = Num(aliq);
    if (ia <= 6) {
      if (Trim(Taxas[static_cast<size_t>(ia)]).empty()) return erro('\x24');
    } else if (ia != 16 && ia != 17 && ia != 18) {
      return erro('\x2A');
    }
    // Gross and net start equal. The rate totals do not move until "050" closes the receipt.
    ItensCupom.push_back({static_cast<int>(ia), valor, valor, false});
    BrutoCupom += valor;
    SubtotalCent += valor;
    ItensVendidos.push_back(item);
    ++Itens;
    return ok;
  }
  if (n3 == "030") {
    // The discount applies to the last item only. It is refused on a cancelled item and on any
    // discount that would bring the item's net to zero or below.
    if (Documento != 1 || Itens == 0) return erro('\x53');
    const int64_t v = Num(cmd.substr(29));
    ItemCupom& ultimo = ItensCupom.back();
    if (ultimo.Cancelado || v >= ultimo.Liquido) return erro('\x2C');
    ultimo.Liquido -= v;
    SubtotalCent -= v;
    DescontoCent += v;
    return ok;
  }
  if (n3 == "090" || n3 == "100") {
    // The amount sits at offset 13, in 10 digits. A subtotal discount must leave the subtotal
    // above zero. A surcharge also raises BrutoCupom, so the grand total at close includes it.
    if (Documento != 1) return erro('\x35');
    const int64_t v = Num(cmd.substr(13, 10));
    if (n3 == "100" && v >= SubtotalCent) return erro('\x59');
    if (n3 == "090") {
      SubtotalCent += v;
      AcrescimoCent += v;
      BrutoCupom += v;
    } else {
      SubtotalCent -= v;
      DescontoCent += v;
    }
    // Shared among the receipt's rates in proportion to their value, the
    // last taking what the division left; each share stays with an item of
    // its rate, so that a cancelled receipt takes it back.
    const int64_t ajuste = n3 == "090" ? v : -v;
    RateiaNosItens(ItensCupom, ajuste, [](const ItemCupom&) { return true; });
    return ok;
  }
  if (n2 == "02" && cmd.size() == 27) {
    if (Documento != 1) return erro('\x35');
    // The item number is 1-based, at offset 24.
    const int64_t item = Num(cmd.substr(24, 3));
    if (item < 1 || item > Itens) return erro('\x54');
    ItemCupom& i = ItensCupom[static_cast<size_t>(item - 1)];
    if (i.Cancelado) return erro('\x55');
    // The item's net value leaves the receipt and its rate and goes to the
    // day's cancellations; its discount stays booked.
    i.Cancelado = true;
    SubtotalCent -= i.Liquido;
    CanceladoCent += i.Liquido;
    return ok;
  }
  // Payment layout: method code at 2, value at 21 (11 digits). The first payment moves a sale (1
  // or 4) to its paid stage (2 or 5). Only fiscal payments go into PagamentosCupom, so cancelling
  // a non-fiscal receipt leaves its payments on the method totals.
  if (n2 == "04" && cmd.size() == 2 + 2 + 17 + 11 + 1) {
    if (Documento != 1 && Documento != 2 && Documento != 4 && Documento != 5) return erro('\x35');
    const int64_t cod = Num(cmd.substr(2, 2));
    if (cod > 9 || Trim(Formas[static_cast<size_t>(cod)]).empty()) return erro('\x61');
    const int64_t v = Num(cmd.substr(21, 11));
    PagoCent += v;
    TotaisForma[static_cast<size_t>(cod)] += v;
    if (Documento == 1 || Documento == 2) PagamentosCupom.emplace_back(static_cast<size_t>(cod), v);
    if (Documento == 1) Documento = 2;
    if (Documento == 4) Documento = 5;
    return ok;
  }
  // Accepted only while a fiscal receipt is open, with no effect on the totals.
  if (n2 == "34" && cmd.size() == 2 + 42 + 1 + 18 + 84) {
    if (Documento != 1 && Documento != 2) return erro('\x34');
    return ok;
  }
  if (n3 == "170" && cmd.size() == 3 + 192) {
    if (Documento != 2 && Documento != 5) return erro('\x36');
    return ok;
  }
  if (n3 == "050" && cmd.size() == 11) {
    if (Documento != 2 && Documento != 5) return erro('\x36');
    // A close is refused until the payments cover the subtotal. Only a fiscal close makes its
    // receipt cancellable by "081".
    if (PagoCent < SubtotalCent) return erro('\x36');
    if (Documento == 2) {
      // The grand total moves by every item sold, before discounts and
      // cancellations.
      GrandeTotalCent += BrutoCupom;
      UltimoCancelavel = true;
      // The receipt's net reaches the rate totals with its close.
      for (const ItemCupom& i : ItensCupom)
        if (!i.Cancelado) Totalizador(i.Totalizador) += i.Liquido;
    } else {
      NaoFiscalDiaCent += SubtotalCent;
    }
    Documento = 0;
    return ok;
  }
  if (n3 == "081" && cmd.size() == 11) {
    // SubtotalCent still holds the closed receipt's net, because "050" leaves it in place. The
    // grand total keeps the sale, and the cancel itself takes a new COO.
    if (Documento != 0 || !UltimoCancelavel) return erro('\x3F');
    // The last receipt: its net is cancelled and leaves the rates, its
    // payments their methods.
    CanceladoCent += SubtotalCent;
    EstornaTotalizadores();
    EstornaPagamentos();
    for (ItemCupom& i : ItensCupom) i.Cancelado = true;
    ++CuponsCancelados;
    UltimoCancelavel = false;
    ++COO;
    return ok;
  }
  if (n2 == "07" && cmd.size() == 10) {
    // A report (3) or a free printer cannot be cancelled this way. A fiscal receipt's rate totals
    // need no reversal here, because they are only booked at close.
    if (Documento < 1 || Documento == 3 || Documento > 5) return erro('\x3F');
    if (Documento == 4 || Documento == 5) {
      // A non-fiscal receipt: nothing of it stays booked.
      ++NaoFiscaisCancelados;
    } else {
      CanceladoCent += SubtotalCent;
      GrandeTotalCent += BrutoCupom;  // sold, then cancelled: the gross sale counts it
      EstornaPagamentos();
      ++CuponsCancelados;
    }
    for (ItemCupom& i : ItensCupom) i.Cancelado = true;
    Documento = 0;
    UltimoCancelavel = false;
    SubtotalCent = PagoCent = 0;
    return ok;
  }
  // ---- non-fiscal ----
  if (n2 == "41" && cmd.size() == 2 + 2 + 20 + 9) {
    if (Documento != 0 && Documento != 4) return erro('\x34');
    const int64_t cod = Num(cmd.substr(2, 2));
    if (cod > 14 || Trim(NaoFiscais[static_cast<size_t>(cod)]).empty()) return erro('\x34');
    if (Documento == 0) {
      Documento = 4;
      ++COO;
      ++GNF;
      SubtotalCent = PagoCent = 0;
      ItensCupom.clear();
      PagamentosCupom.clear();
      BrutoCupom = 0;
      UltimoCancelavel = false;
    }
    SubtotalCent += Num(cmd.substr(24, 9));
    ItensCupom.push_back({-1, 0, Num(cmd.substr(24, 9)), false});
    return ok;
  }
  // ---- reports ----
  if (n2 == "06" && cmd.size() == 2 + 480) {
    if (Documento == 0) {
      Documento = 3;
      ++COO;
      ++GNF;
      UltimoCancelavel = false;
    }
    if (Documento != 3) return erro('\x34');
    return ok;
  }
  // Opens a report with a new COO but no new GNF.
  if (cmd == "4400000001") {
    if (Documento != 0) return erro('\x34');
    Documento = 3;
    ++COO;
    return ok;
  }
  if (n2 == "12" && cmd.size() == 10) {
    if (Documento != 3) return erro('\x34');
    Documento = 0;
    return ok;
  }
  if (n3 == "200" && cmd.size() == 5) return ok;
  // Takes a COO and ends the chance to cancel the last receipt, with no other effect.
  if (cmd == "110") {
    if (Documento != 0) return erro('\x34');
    ++COO;
    UltimoCancelavel = false;
    return ok;
  }
  // The reduction: it moves COO and CRZ, clears a pending Z and sets every day figure back to
  // zero.
  if (cmd == "111") {
    if (Documento != 0) return erro('\x34');
    ++COO;
    ++CRZ;
    RequerZ = false;
    // A new day: the day's totals start again; the grand total goes on.
    COOInicioDia = COO + 1;
    // With the start value equal to the grand total, register 32 and the books' gross sale read
    // zero until the next sale.
    VendaBrutaDescontoCent = GrandeTotalCent;
    CanceladoCent = DescontoCent = AcrescimoCent = IsentoCent = NaoTributadoCent = SubstituicaoCent = 0;
    NaoFiscalDiaCent = 0;
    CuponsCancelados = NaoFiscaisCancelados = 0;
    for (int64_t& t : TotaisTaxa) t = 0;
    for (int64_t& t : TotaisForma) t = 0;
    UltimoCancelavel = false;
    return ok;
  }
  return erro('\x38');
}

}  // namespace vorn::sim
