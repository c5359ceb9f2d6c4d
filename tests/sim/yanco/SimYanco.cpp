/*
 * Simulates the Yanco printer. Recebe takes frames made of STX, a four-digit sequence, the
 * command, ETX and a two-character Soma. It answers each with a one-byte handshake and, once the
 * frame is accepted, with a reply frame that echoes the sequence after "RS". Executa keeps money
 * in thousandths but books every amount in whole cents, holds the receipt's state in Recibo ('0'
 * free, '2' selling, '4' paid) and the day's state in Dia. Per-rate totals live in TotaisMil,
 * keyed by the two-character rate field, and the register reads, Status, Dump and
 * LivrosDaImpressora all read that shared state. ComecaDia sets the day's figures to zero at a
 * reduction, while the grand total and counters carry on.
 */
#include "sim/yanco/SimYanco.h"
#include "sim/ItensVendidos.h"

#include <algorithm>
#include <cstdlib>

#include "drivers/comum/Campos.h"
#include "drivers/comum/Controle.h"
#include "sim/CamposSim.h"

namespace vorn::sim {

SimYanco::SimYanco() {
  // Distinct figures on every rate, so a total read from its neighbour's
  // register shows; the day's gross sale is what they add up to.
  int64_t vb = 0;
  // Rate k gets 1111110 × k + 1230 thousandths (k = 1 gives 1112340), so the 13 rates add up to vb
  // = 101127000.
  for (int k = 1; k <= 13; ++k) vb += TotaisMil[Z(k, 2)] = 1111110LL * k + 1230;
  // With the day's start set back by vb, register 3 (grand total less start) equals the sum of the
  // rates.
  GrandeTotalInicioDiaMil = GrandeTotalMil - vb;
}

// The receipt's net per rate: the uncancelled items plus whatever "1B" spread onto each rate. "1B"
// uses it as its base, and EstornaCupom uses it as the amount to cancel.
std::map<std::string, int64_t> SimYanco::LiquidoPorAliquota() const {
  std::map<std::string, int64_t> r;
  for (const Item& it : Itens)
    if (!it.Cancelado) r[it.Aliquota] += it.TotalMil;
  for (const auto& [a, v] : AjusteSubtotalMil) r[a] += v;
  return r;
}

// Moves each rate's net out of TotaisMil into CanceladoMil and takes the receipt's payments off
// their methods. The grand total keeps the sale.
void SimYanco::EstornaCupom() {
  for (const auto& [a, v] : LiquidoPorAliquota()) {
    TotaisMil[a] -= v;
    CanceladoMil += v;
  }
  for (const auto& [f, v] : PagamentosCupom) PagamentosMil[f] -= v;
  PagamentosCupom.clear();
  ++CuponsCancelados;
}

// Clearing the maps drops their keys, so every rate and method reads as zero. COO, CRZ, the grand
// total and the items are left as they are.
void SimYanco::ComecaDia() {
  GrandeTotalInicioDiaMil = GrandeTotalMil;
  CanceladoMil = DescontoMil = AcrescimoMil = 0;
  TotaisMil.clear();
  PagamentosMil.clear();
  CuponsCancelados = 0;
}

Livros SimYanco::LivrosDaImpressora() const {
  Livros l;
  l.Conhecidos = true;
  // The books hold what the printer shows of a counter that went round.
  l.COO = COO % 1000000;
  l.CRO = CRO;
  l.CRZ = CRZ % 10000;
  // An open receipt is reported ahead of an open report or linked voucher.
  l.Aberto = Recibo != '0' ? Livros::CupomFiscal : RelatorioAberto ? Livros::Relatorio
                                                : VinculadoAberto ? Livros::Vinculado
                                                                  : Livros::Nenhum;
  l.Itens = static_cast<int>(Itens.size());
  for (const Item& it : Itens) l.ItensCancelados += it.Cancelado ? 1 : 0;
  // Thousandths become cents by truncation: 12349 thousandths gives 1234.
  l.SubtotalCent = SubtotalMil / 10;
  l.PagoCent = PagoMil / 10;
  l.GrandeTotalCent = GrandeTotalMil / 10;
  l.VendaBrutaCent = (GrandeTotalMil - GrandeTotalInicioDiaMil) / 10;
  l.DescontosCent = DescontoMil / 10;
  l.AcrescimosCent = AcrescimoMil / 10;
  l.CancelamentosCent = CanceladoMil / 10;
  l.CuponsCancelados = CuponsCancelados;
  auto total = [this](const std::string& k) {
    auto it = TotaisMil.find(k);
    return it == TotaisMil.end() ? int64_t{0} : it->second / 10;
  };
  // Only the first 13 rates with a non-zero value enter the books, each with the total of its
  // two-character key.
  for (size_t i = 0; i < Aliquotas.size() && i < 13; ++i)
    if (Aliquotas[i] > 0) l.Totalizadores[Z(static_cast<int64_t>(i + 1), 2) + "T" + Z(Aliquotas[i], 4)] = total(Z(static_cast<int64_t>(i + 1), 2));
  // The rate fields "14", "15" and "16" feed F1, I1 and N1, the same fields that registers 67-69
  // read.
  l.Totalizadores["F1"] = total("14");
  l.Totalizadores["I1"] = total("15");
  l.Totalizadores["N1"] = total("16");
  l.Totalizadores["DT"] = l.DescontosCent;
  l.Totalizadores["AT"] = l.AcrescimosCent;
  l.Totalizadores["Can-T"] = l.CancelamentosCent;
  for (const auto& [f, v] : PagamentosMil)
    if (f >= 1 && f <= static_cast<int>(Formas.size())) l.PagamentosCent[Formas[static_cast<size_t>(f - 1)]] += v / 10;
  return l;
}

std::string SimYanco::Quadro(int sequencia, const std::string& cmd) {
  const std::string q = std::string(1, ctl::STX) + Z(sequencia, 4) + cmd + ctl::ETX;
  return q + Soma(q);
}

std::string SimYanco::Resposta(const std::string& sequencia, const std::string& dados) {
  const std::string q = std::string(1, ctl::STX) + sequencia + "RS" + dados + ctl::ETX;
  return q + Soma(q);
}

void SimYanco::Recebe(const std::string& bytes) {
  // A frame's bytes come back to back: what is left of one after a pause is
  // another maker's frame or a broken one, and is dropped.
  const int64_t agora = canal_ ? canal_->AgoraMs() : 0;
  // Without a channel, agora stays 0 and a pause never drops anything.
  if (!entrada_.empty() && agora - ultimoByteMs_ > PausaQueDescartaMs) entrada_.clear();
  ultimoByteMs_ = agora;
  entrada_ += bytes;
  for (;;) {
    const size_t stx = entrada_.find(ctl::STX);
    if (stx == std::string::npos) {
      // With no STX in the stream, every byte is discarded.
      entrada_.clear();
      return;
    }
    entrada_.erase(0, stx);
    std::string quadro;
    // When no whole frame can be taken, the bytes stay in entrada_ for the next call.
    if (!TiraQuadroSomado(entrada_, quadro)) return;
    // The last three bytes are ETX and the two checksum characters, so etx indexes the ETX.
    const size_t etx = quadro.size() - 3;
    Quadros.push_back(quadro);

    const char handshake =
        RespostaHandshake(Soma(quadro.substr(0, etx + 1)) == quadro.substr(etx + 1, 2) && quadro.size() >= 7,
                          NakProximos, HandshakeDe, FalhasHandshake, ctl::DC4);
    Responde(std::string(1, handshake));
    // A refused frame, or any frame under SoHandshake, gets only the handshake byte: it is not
    // executed and has no reply frame.
    if (handshake != ctl::DC4 || SoHandshake) continue;
    std::string seq = quadro.substr(1, 4);
    const std::string cmd = quadro.substr(5, etx - 5);
    Comandos.push_back(cmd);
    Sequencias.push_back(seq);

    std::string dados;
    bool erro = false;
    // The first injected error whose key starts the command answers in place of Executa, so the
    // command changes no state. The entry is used up.
    for (auto it = Erros.begin(); it != Erros.end(); ++it) {
      if (cmd.rfind(it->first, 0) == 0) {
        dados = it->second;
        Erros.erase(it);
        erro = true;
        break;
      }
    }
    if (!erro) dados = Executa(cmd);
    // Forced data replaces even a reply from Executa, whose effects on the state have already
    // happened.
    if (!DadosForcados.empty()) {
      dados = DadosForcados;
      DadosForcados.clear();
    }
    if (SequenciaErrada) {
      SequenciaErrada = false;
      // The reply's sequence is moved on by 5, wrapping at 10000, so 9998 becomes 3.
      seq = Z((Num(seq) + 5) % 10000, 4);
    }
    std::string resposta = Resposta(seq, dados);
    if (CorrompeProximoCheck) {
      CorrompeProximoCheck = false;
      // Flipping bits in the last checksum character leaves that reply's check wrong.
      resposta.back() = static_cast<char>(resposta.back() ^ 0x5A);
    }
    Responde(resposta, AtrasoRespostaMs);
  }
}

std::string SimYanco::Status() const {
  // The status string is 60 characters: the day state at 2, the drawer at 6 ('0' when Gaveta is
  // set), paper at 8, and the receipt at 10, where '1' shows a free printer whose last receipt can
  // still be cancelled. The date sits at 44-49, with dd/mm/yy written as ddmmyy.
  std::string s(60, '0');
  s[2] = Dia;
  s[6] = Gaveta ? '0' : '1';
  s[8] = PoucoPapel ? '1' : '0';
  s[10] = Recibo == '0' && UltimoCancelavel ? '1' : Recibo;
  const std::string data = Data.substr(0, 2) + Data.substr(3, 2) + Data.substr(6, 2);
  s.replace(44, 6, data);
  return s;
}

std::string SimYanco::Dump() const {
  // The dump is 760 characters: 13 five-character rate fields from 0, then 30 fifteen-character
  // method names from 97 (up to 546), with "---" for methods not programmed, CRO at 749 and CRZ at
  // 754.
  std::string d(760, ' ');
  for (size_t i = 0; i < 13; ++i) {
    const int v = i < Aliquotas.size() ? Aliquotas[i] : 0;
    d.replace(5 * i, 5, "T" + Z(v, 4));
  }
  for (size_t i = 0; i < 30; ++i) {
    const std::string nome = i < Formas.size() ? Formas[i] : "---";
    d.replace(97 + 15 * i, 15, Direita(nome, 15));
  }
  d.replace(749, 4, Z(CRO, 4));
  // The printer shows the last digits of a counter that went round.
  d.replace(754, 4, Z(CRZ % 10000, 4));
  return d;
}

std::string SimYanco::Executa(const std::string& cmd) {
  const std::string ok = "00";
  auto p = [&](size_t a, size_t n) { return a < cmd.size() ? cmd.substr(a, n) : std::string(); };
  // After a reduction the day state stays '4' until Data moves past the reduction's date. It then
  // turns to '3', and only "121" or "241" bring it to '2', which "130" requires.
  if (Dia == '4' && !DataDaReducao.empty() && Data != DataDaReducao) Dia = '3';
  if (cmd == "1FVORN") return "VORN";
  if (cmd == "25") return Status();
  if (cmd == "2D0") return "YANCO80" + NumSerie + Versao + "FIM";
  if (cmd == "2E") return Dump();
  // "34" plus three digits reads register r. Money comes in cents over 14 digits, register 8 is
  // prefixed with "001", and registers 54-66 read the rate fields "01" to "13".
  if (cmd.rfind("34", 0) == 0 && cmd.size() == 5) {
    const int r = static_cast<int>(Num(cmd.substr(2)));
    const auto cent = [](int64_t mil) { return Z(mil / 10, 14); };
    switch (r) {
      case 77: return Z(COO % 1000000, 6);
      case 76: return ECF;
      case 72: return cent(SubtotalMil);
      case 1: return cent(GrandeTotalMil);
      case 3: return cent(GrandeTotalMil - GrandeTotalInicioDiaMil);
      case 4: return cent(AcrescimoMil);
      case 5: return cent(0);
      case 6: return cent(DescontoMil);
      case 7: return cent(0);
      case 8: return "001" + cent(CanceladoMil);
      case 67: return cent(TotaisMil.count("14") ? TotaisMil.at("14") : 0);
      case 68: return cent(TotaisMil.count("15") ? TotaisMil.at("15") : 0);
      case 69: return cent(TotaisMil.count("16") ? TotaisMil.at("16") : 0);
      case 73: return "  01" + CNPJ + "  ";
      case 74: return " 01" + IE + " ";
      case 71: return Data;
      case 70: return Hora + (Verao ? "V" : "N");
      default:
        if (r >= 54 && r <= 66) {
          const std::string indice = Z(r - 53, 2);
          return cent(TotaisMil.count(indice) ? TotaisMil.at(indice) : 0);
        }
        return "40";
    }
  }
  if (cmd == "130") {
    if (Recibo != '0' || RelatorioAberto) return "43";
    if (Dia != '2') return "44";
    Recibo = '2';
    UltimoCancelavel = false;
    ++COO;
    SubtotalMil = PagoMil = 0;
    Itens.clear();
    AjusteSubtotalMil.clear();
    PagamentosCupom.clear();
    VinculadoAberto = false;
    return ok;
  }
  // Field layout: code at 2, text at 15, unit price at 45 (9 digits), quantity at 54 (7), total at
  // 61 (12) and rate at 73. A quantity of zero is refused.
  if (cmd.rfind("14", 0) == 0) {
    if (cmd.size() != 76) return "35";
    if (Recibo != '2') return "41";
    Item it;
    it.Codigo = p(2, 13);
    it.Texto = p(15, 30);
    it.TotalMil = Num(p(61, 12));
    it.Aliquota = p(73, 2);
    const int64_t unit = Num(p(45, 9)), qtd = Num(p(54, 7));
    // The total in thousandths of exactly the quantity and price sent,
    // rounded as money sent to the printer is: a total that differs is
    // refused.
    if (ProdutoDecimal(qtd, 3, unit, 3, 3, true) != it.TotalMil || qtd == 0) return "35";
    // Booked in whole cents, as every amount.
    it.TotalMil = EmCentavos(it.TotalMil);
    Itens.push_back(it);
    // In cents the item is what its books hold: the sent total without its
    // third decimal. That is the product truncated, except where the total's
    // rounding carried into the cents (0.333 x 10.99 = 3.65967 sent as
    // 3.660), where it is the product rounded.
    ItemRegistrado vendido{qtd, 3, unit, 3, it.TotalMil / 10};
    vendido.Arredondou = vendido.TotalCent == CentavosDoItem(vendido, false) ? 0 : 1;
    ItensVendidos.push_back(vendido);
    // The grand total grows when the item is registered, so a cancelled item or receipt stays in
    // the day's gross sale.
    SubtotalMil += it.TotalMil;
    GrandeTotalMil += it.TotalMil;
    TotaisMil[it.Aliquota] += it.TotalMil;
    return ok;
  }
  // Types '0' and '2' carry an amount, while '1' and '3' carry a percentage in hundredths. On a
  // last item of 12345 thousandths with 1000 (10.00%), the charge is 1234 × 1000 / 10000 = 123
  // cents, booked as 1230. Types '0' and '1' discount, and the others add a surcharge.
  if (cmd.rfind("18", 0) == 0) {
    if (cmd.size() != 19 || Itens.empty()) return "35";
    const int64_t valor = Num(p(2, 12)), pct = Num(p(14, 4));
    const char tipo = cmd[18];
    // An amount without its third decimal, or a percentage of the item's
    // cents with the fraction of a cent dropped.
    int64_t d = (tipo == '0' || tipo == '2') ? EmCentavos(valor) : Itens.back().TotalMil / 10 * pct / 10000 * 10;
    if (tipo == '0' || tipo == '1') {
      Itens.back().TotalMil -= d;
      SubtotalMil -= d;
      DescontoMil += d;
      TotaisMil[Itens.back().Aliquota] -= d;
    } else {
      Itens.back().TotalMil += d;
      SubtotalMil += d;
      AcrescimoMil += d;
      TotaisMil[Itens.back().Aliquota] += d;
      GrandeTotalMil += d;
    }
    return ok;
  }
  if (cmd.rfind("1B", 0) == 0) {
    if (cmd.size() != 20) return "35";
    if (Recibo != '2') return "41";
    const int64_t v = EmCentavos(Num(p(2, 13)));
    // A '2' at position 19 makes it a surcharge; anything else makes it a discount.
    const bool acrescimo = cmd[19] == '2';
    // Spread over the receipt's rates in proportion, in whole cents; the
    // last rate takes what the division left.
    const std::map<std::string, int64_t> base = LiquidoPorAliquota();
    int64_t soma = 0;
    for (const auto& [a, t] : base) soma += std::max<int64_t>(t, 0) / 10;
    int64_t resto = v;
    std::string ultimo;
    for (const auto& [a, t] : base) {
      if (t <= 0 || soma == 0) continue;
      // Each rate with a positive net gets v × its cents / the sum of their cents, in cents, and
      // the rates run in key order. Take 1.00 over three rates of 1.00 each: each gets 33 cents
      // (330), and the last takes the 10 left, ending at 340. Where no rate is positive, nothing
      // is spread, but the subtotal still moves.
      const int64_t parte = v / 10 * (t / 10) / soma * 10;
      AjusteSubtotalMil[a] += acrescimo ? parte : -parte;
      TotaisMil[a] += acrescimo ? parte : -parte;
      resto -= parte;
      ultimo = a;
    }
    if (!ultimo.empty()) {
      AjusteSubtotalMil[ultimo] += acrescimo ? resto : -resto;
      TotaisMil[ultimo] += acrescimo ? resto : -resto;
    }
    if (acrescimo) {
      SubtotalMil += v;
      AcrescimoMil += v;
      GrandeTotalMil += v;
    } else {
      SubtotalMil -= v;
      DescontoMil += v;
    }
    return ok;
  }
  if (cmd.rfind("15", 0) == 0) {
    if (cmd.size() != 17) return "35";
    // Payments are taken while selling or already paid. Each one moves the receipt to '4' and is
    // kept so that a cancel can take it back.
    if (Recibo != '2' && Recibo != '4') return "41";
    const int indice = static_cast<int>(Num(p(2, 2)));
    if (indice < 1 || indice > static_cast<int>(Formas.size())) return "35";
    const int64_t valor = EmCentavos(Num(p(4, 13)));
    PagoMil += valor;
    PagamentosMil[indice] += valor;
    PagamentosCupom.emplace_back(indice, valor);
    Recibo = '4';
    return ok;
  }
  if (cmd.rfind("1600", 0) == 0) {
    if (cmd.size() != 172) return "35";
    if (Recibo == '0') return "41";
    // The payment is checked against the subtotal only once a payment has been made. A receipt
    // still in '2' closes without one.
    if (Recibo == '4' && PagoMil < SubtotalMil) return "32";
    // The amounts went into the books as they were registered and paid.
    Recibo = '0';
    UltimoCancelavel = true;
    Linhas.push_back(cmd.substr(4));
    return ok;
  }
  if (cmd == "1E" || cmd == "1D") {
    // "1D" cancels the open receipt; "1E" the open one or the last one
    // closed, while it can still be.
    if (Recibo == '0' && (cmd == "1D" || !UltimoCancelavel)) return "41";
    UltimoCancelavel = false;
    // The open receipt, or the last one: its net off its rates into the
    // cancellations, its payments off their methods.
    if (Recibo != '0' || !Itens.empty()) EstornaCupom();
    Itens.clear();
    AjusteSubtotalMil.clear();
    // Only the cancel of a closed receipt takes a new COO.
    if (Recibo == '0') ++COO;
    Recibo = '0';
    SubtotalMil = PagoMil = 0;
    return ok;
  }
  if (cmd.rfind("35", 0) == 0) {
    if (cmd.size() != 25) return "35";
    const size_t n = static_cast<size_t>(Num(p(2, 3)));
    // The item number is 1-based, at offset 2. Bad or already-cancelled items, and any cancel
    // outside a sale, are refused.
    if (Recibo != '2' || n < 1 || n > Itens.size() || Itens[n - 1].Cancelado) return "70";
    Itens[n - 1].Cancelado = true;
    SubtotalMil -= Itens[n - 1].TotalMil;
    CanceladoMil += Itens[n - 1].TotalMil;
    TotaisMil[Itens[n - 1].Aliquota] -= Itens[n - 1].TotalMil;
    return ok;
  }
  if (cmd == "26") {
    Gaveta = true;
    return ok;
  }
  if (cmd == "121" || (cmd.rfind("241", 0) == 0 && cmd.size() == 16)) {
    if (Recibo != '0') return "43";
    UltimoCancelavel = false;
    // These commands take a COO and, on a day in state '3', open it for sales.
    if (Dia == '3') Dia = '2';
    ++COO;
    return ok;
  }
  // The reduction moves CRZ and COO and keeps the day at '4' until the date changes.
  if (cmd.rfind("221", 0) == 0 && cmd.size() == 16) {
    if (Recibo != '0') return "43";
    UltimoCancelavel = false;
    ++CRZ;
    ++COO;
    Dia = '4';
    DataDaReducao = Data;
    // A new day: its figures at zero, the grand total carried on.
    ComecaDia();
    Itens.clear();
    return ok;
  }
  if (cmd == "120" || (cmd.rfind("240", 0) == 0 && cmd.size() == 16)) {
    if (Recibo != '0') return "43";
    UltimoCancelavel = false;
    RelatorioAberto = true;
    ++COO;
    return ok;
  }
  if (cmd.rfind("2A0", 0) == 0) {
    if (cmd.size() != 49) return "35";
    if (!RelatorioAberto) return "55";
    Linhas.push_back(cmd.substr(3));
    return ok;
  }
  if (cmd == "132") {
    // PagoMil survives a close and is cleared by "130" and by the cancels. A linked voucher
    // therefore needs a paid receipt that nothing has cleared since.
    if (Recibo != '0' || PagoMil == 0) return "53";
    VinculadoAberto = true;
    ++COO;
    return ok;
  }
  if (cmd.rfind("2B0", 0) == 0) {
    if (cmd.size() != 49) return "35";
    if (!VinculadoAberto) return "55";
    Linhas.push_back(cmd.substr(3));
    return ok;
  }
  // Closes whichever of the report or voucher is open.
  if (cmd == "2C") {
    if (!RelatorioAberto && !VinculadoAberto) return "55";
    RelatorioAberto = VinculadoAberto = false;
    return ok;
  }
  if (cmd == "080" || cmd == "081") {
    // Register 70 shows this flag after the time.
    Verao = (cmd == "081");
    return ok;
  }
  // Accepted with no effect on the state.
  if (cmd.rfind("11", 0) == 0 && cmd.size() == 15) return ok;
  if (cmd.rfind("28", 0) == 0 && cmd.size() == 23) return ok;
  if (cmd == "2F") return LeituraSerial;
  return "40";
}

}  // namespace vorn::sim
