/*
 * Simulates an ICash printer on the serial line. Recebe reads frames of STX, command and ETX
 * followed by a two-character check from Soma, answers each with a handshake byte, then runs the
 * command in Executa against the printer's state: the status character, the counters, the rate and
 * other totals, the payment methods and the non-fiscal types. The reply is the status and error
 * characters, or a data frame that is kept in pendente_ until the host's ACK and sent again on a
 * NAK. EstornaCupom and EstornaNaoFiscal reverse a receipt in the day's figures, ComecaDia starts
 * a new day, and LivrosDaImpressora reports the books in the shared form.
 */
#include "sim/icash/SimICash.h"
#include "sim/ItensVendidos.h"

#include <algorithm>
#include <cstdlib>

#include "drivers/comum/Controle.h"
#include "sim/CamposSim.h"

namespace vorn::sim {

SimICash::SimICash() {
  // The other totals (36 to 41) start non-zero, so the day already has sales before the test's
  // commands.
  Outras = {{36, 3600000000037}, {37, 3700000000039}, {38, 3800000000041},
            {39, 3900000000043}, {40, 4000000000047}, {41, 4100000000049}};
  // The day's gross sale is every rate total, the other totals, the discounts and the
  // cancellations; taking it from the grand total gives a start of day at which
  // LivrosDaImpressora's VendaBrutaCent equals that sum.
  int64_t vb = CanceladoCent + DescontoCent;
  for (const auto& [n, a] : Aliquotas) vb += a.TotalCent;
  for (const auto& [r, v] : Outras) vb += v;
  GrandeTotalInicioDiaCent = GrandeTotalCent - vb;
}

int64_t& SimICash::TotalDe(int tot) {
  if (tot >= 36) return Outras[tot];
  return Aliquotas[tot].TotalCent;
}

void SimICash::EstornaCupom() {
  // Net per totalizer: the items not cancelled, whose TotalCent already holds their own discount
  // or surcharge, plus each rate's share of the subtotal adjustment. Example: an item of 1000 on
  // rate 1 with a 100 subtotal discount takes 900 from rate 1 and adds 900 to CanceladoCent. The
  // grand total is not lowered.
  std::map<int, int64_t> liquido;
  for (const Item& it : Itens)
    if (!it.Cancelado) liquido[it.Tot] += it.TotalCent;
  for (const auto& [t, v] : AjusteSubtotal) liquido[t] += v;
  for (const auto& [t, v] : liquido) {
    TotalDe(t) -= v;
    CanceladoCent += v;
  }
  // Payments to a method that is no longer programmed are skipped.
  for (const auto& [f, v] : PagamentosCupom)
    if (auto it = Formas.find(f); it != Formas.end()) it->second.TotalCent -= v;
  PagamentosCupom.clear();
  ++CuponsCancelados;
}

void SimICash::EstornaNaoFiscal() {
  for (const auto& [c, v] : ItensNaoFiscal)
    if (auto it = Comprovantes.find(c); it != Comprovantes.end()) it->second.TotalCent -= v;
  for (const auto& [f, v] : PagamentosCupom)
    if (auto it = Formas.find(f); it != Formas.end()) it->second.TotalCent -= v;
  ItensNaoFiscal.clear();
  PagamentosCupom.clear();
  ++NaoFiscaisCancelados;
}

void SimICash::ComecaDia() {
  // The grand total carries over; UltimoDocumento is cleared so a receipt of the day before can't
  // be cancelled with "2A" or "39".
  GrandeTotalInicioDiaCent = GrandeTotalCent;
  CanceladoCent = DescontoCent = AcrescimoCent = 0;
  for (auto& [n, a] : Aliquotas) a.TotalCent = 0;
  for (auto& [r, v] : Outras) v = 0;
  for (auto& [n, f] : Formas) f.TotalCent = 0;
  for (auto& [n, c] : Comprovantes) c.TotalCent = 0;
  CuponsCancelados = NaoFiscaisCancelados = 0;
  UltimoDocumento = 0;
}

Livros SimICash::LivrosDaImpressora() const {
  Livros l = LivrosComuns(*this);
  l.CCF = CCF;
  // Status '1' to '5' is an open fiscal receipt, '6' to '9' and 'A' a non-fiscal one, 'B' a
  // report, 'F' a voucher; any other is no document.
  l.Aberto = (Status == '1' || Status == '2' || Status == '3' || Status == '4' || Status == '5') ? Livros::CupomFiscal
             : (Status >= '6' && Status <= '9') || Status == 'A'                               ? Livros::NaoFiscal
             : Status == 'B'                                                                   ? Livros::Relatorio
             : Status == 'F'                                                                   ? Livros::Vinculado
                                                                                               : Livros::Nenhum;
  ContaItensDosLivros(l, Itens);
  l.VendaBrutaCent = GrandeTotalCent - GrandeTotalInicioDiaCent;
  for (const auto& [n, c] : Comprovantes) l.NaoFiscalCent += c.TotalCent;
  for (const auto& [n, a] : Aliquotas) {
    std::string valor = a.Valor;
    // The key is the position in two digits, the type and the rate without its comma: position 1,
    // 'T', "18,00" gives "01T1800".
    valor.erase(std::remove(valor.begin(), valor.end(), ','), valor.end());
    l.Totalizadores[Z(n, 2) + a.Tipo + valor] = a.TotalCent;
  }
  auto outra = [this](int r) {
    auto it = Outras.find(r);
    return it == Outras.end() ? int64_t{0} : it->second;
  };
  // Each of F1, I1 and N1 is the sum of the two Outras totals that Executa books for that code.
  l.Totalizadores["F1"] = outra(36) + outra(37);
  l.Totalizadores["I1"] = outra(38) + outra(39);
  l.Totalizadores["N1"] = outra(40) + outra(41);
  l.Totalizadores["DT"] = DescontoCent;
  l.Totalizadores["AT"] = AcrescimoCent;
  l.Totalizadores["Can-T"] = CanceladoCent;
  for (const auto& [n, f] : Formas) l.PagamentosCent[f.Descricao] += f.TotalCent;
  return l;
}

std::string SimICash::Quadro(const std::string& cmd) {
  const std::string q = std::string(1, ctl::STX) + cmd + ctl::ETX;
  return q + Soma(q);
}

std::string SimICash::Resposta(char status, char erro, const std::string& dados) {
  // The status and error bytes come before the frame, and "00" leads its data; the check covers
  // STX to ETX.
  const std::string q = std::string(1, ctl::STX) + "00" + dados + ctl::ETX;
  return std::string{status, erro} + q + Soma(q);
}

void SimICash::EnviaResposta() {
  std::string r = pendente_;
  // CorrompeProximoCheck is used up before the counter. Only the copy is spoilt, so a resend after
  // the host's NAK goes out whole unless CorrompeRespostas is still above zero.
  if (CorrompeRespostas > 0 || CorrompeProximoCheck) {
    if (CorrompeProximoCheck)
      CorrompeProximoCheck = false;
    else
      --CorrompeRespostas;
    r.back() = static_cast<char>(r.back() ^ 0x5A);
  }
  Responde(r, AtrasoRespostaMs);
}

void SimICash::Recebe(const std::string& bytes) {
  // A frame's bytes come back to back: what is left of one after a pause is
  // another maker's frame or a broken one, and is dropped.
  const int64_t agora = canal_ ? canal_->AgoraMs() : 0;
  if (!entrada_.empty() && agora - ultimoByteMs_ > PausaQueDescartaMs) entrada_.clear();
  ultimoByteMs_ = agora;
  entrada_ += bytes;
  for (;;) {
    if (entrada_.empty()) return;
    const char c = entrada_[0];
    // ACK and NAK may come between frames: an ACK ends the wait for the data reply, a NAK resends
    // it.
    if (c == ctl::ACK || c == ctl::NAK) {
      entrada_.erase(0, 1);
      if (c == ctl::ACK) {
        ++AcksRecebidos;
        pendente_.clear();
      } else {
        ++NaksRecebidos;
        if (!pendente_.empty()) EnviaResposta();
      }
      continue;
    }
    // Any other byte before an STX is noise and is skipped one at a time.
    if (c != ctl::STX) {
      entrada_.erase(0, 1);
      continue;
    }
    std::string quadro;
    // An incomplete frame stays in entrada_ until more bytes arrive.
    if (!TiraQuadroSomado(entrada_, quadro)) return;
    // The frame ends in ETX and the two check characters, so etx indexes the ETX.
    const size_t etx = quadro.size() - 3;
    Quadros.push_back(quadro);
    pendente_.clear();
    const char handshake = RespostaHandshake(Soma(quadro.substr(0, etx + 1)) == quadro.substr(etx + 1, 2),
                                             NakProximos, HandshakeDe, FalhasHandshake, ctl::ACK);
    Responde(std::string(1, handshake));
    // A frame refused by the handshake, or every frame when SoHandshake is set, is never executed.
    if (handshake != ctl::ACK || SoHandshake) continue;
    const std::string cmd = quadro.substr(1, etx - 1);
    Comandos.push_back(cmd);

    Saida s;
    bool erro = false;
    // A forced error matches by command prefix, and the first match is used once and removed.
    for (auto it = Erros.begin(); it != Erros.end(); ++it) {
      if (cmd.rfind(it->first, 0) == 0) {
        s.Erro = it->second;
        Erros.erase(it);
        erro = true;
        break;
      }
    }
    if (!erro) s = Executa(cmd);
    std::string extra;
    // ExtraDepois goes out with this reply only.
    extra.swap(ExtraDepois);
    // A reading answers its text, a form feed, then status and error; a data frame goes only on
    // success; otherwise the two bytes.
    if (s.Relatorio && s.Erro == ' ') {
      Responde(s.Dados + ctl::FF + Status + s.Erro + extra, AtrasoRespostaMs);
    } else if (s.Quadro && s.Erro == ' ') {
      pendente_ = Resposta(Status, s.Erro, s.Dados) + extra;
      EnviaResposta();
    } else {
      Responde(std::string{Status, s.Erro} + extra, AtrasoRespostaMs);
    }
  }
}

SimICash::Saida SimICash::Executa(const std::string& cmd) {
  Saida ok;
  Saida erro;
  // Error characters: ',' refused in this state, '#' wrong length, '/' a table entry not
  // programmed, '$' an unknown command; Recebe treats ' ' as success.
  erro.Erro = ',';
  Saida invalido;
  invalido.Erro = '#';
  auto dados = [](const std::string& d) {
    Saida s;
    s.Quadro = true;
    s.Dados = d;
    return s;
  };
  auto p = [&](size_t a, size_t n) { return a < cmd.size() ? cmd.substr(a, n) : std::string(); };
  const auto inicio = [&](const char* pre) { return cmd.rfind(pre, 0) == 0; };
  // After a Z (status 'D') the printer waits for a new date; once DataHora's first eight
  // characters differ from the reduction's, it is in status 'H'.
  if (Status == 'D' && !DataDaReducao.empty() && DataHora.substr(0, 8) != DataDaReducao) Status = 'H';
  // The first document of a new morning begins its sales period.
  const bool abreDia = Status == 'H' && (cmd == "200" || cmd == "30" || cmd == "5601" || cmd == "510" ||
                                         inicio("41") || inicio("47"));
  if (abreDia) Status = '0';

  // "67" and a three-digit register number. The ranges after the switch map the register to a
  // table position: 19 to 35 are rates 1 to 17, 45 to 64 non-fiscal types 1 to 20, 65 to 74
  // payment methods 1 to 10, each answering zeros and blanks when not programmed.
  if (cmd.size() == 5 && inicio("67")) {
    const int r = static_cast<int>(Num(cmd.substr(2)));
    switch (r) {
      case 0: return dados(Z(CRO, 4));
      case 1: return dados(Z(CRZ, 4));
      case 2: return dados(Z(COOInicio, 6) + Z(COO, 6));
      case 3: return dados(Z(GNF, 6));
      case 4: return dados(Z(CCF, 6));
      case 5: return dados(Z(GRG, 6));
      case 8: return dados(Z(CDC, 4));
      case 9: return dados(Z(GrandeTotalCent, 14));
      case 10: return dados(Z(GrandeTotalCent - GrandeTotalInicioDiaCent, 14));
      case 11: return dados(Z(CanceladoCent, 13));
      case 12: return dados(Z(DescontoCent, 13));
      case 13: return dados(Z(AcrescimoCent, 13));
      case 36:
      case 37:
      case 38:
      case 39:
      case 40:
      case 41: return dados("F1     " + Z(Outras.count(r) ? Outras.at(r) : 0, 13));
      case 81: return dados(DataHora);
      case 82: return dados(std::string(Gaveta ? "1" : "0") + (PoucoPapel ? "0" : "1") + (Verao ? "1" : "0"));
      case 83: return dados(DataHora.substr(0, 8));
      case 85: return dados(Loja);
      case 86: return dados(ECF);
      case 89: return dados(Versao);
      case 90: return dados(Operador);
      case 91: return dados(NumSerie);
      case 94: return dados(CNPJ);
      case 95: return dados(IE);
      default: break;
    }
    if (r >= 19 && r <= 35) {
      auto it = Aliquotas.find(r - 18);
      if (it == Aliquotas.end()) return dados("N00,00 " + Z(0, 13));
      return dados(std::string(1, it->second.Tipo) + it->second.Valor + " " + Z(it->second.TotalCent, 13));
    }
    if (r >= 45 && r <= 64) {
      auto it = Comprovantes.find(r - 44);
      if (it == Comprovantes.end()) return dados(Z(0, 13) + " 0000" + std::string(15, ' '));
      return dados(Z(it->second.TotalCent, 13) + " " + Z(it->second.Contador, 4) + Direita(it->second.Descricao, 15));
    }
    if (r >= 65 && r <= 74) {
      auto it = Formas.find(r - 64);
      if (it == Formas.end()) return dados(Z(0, 14) + " " + std::string(15, ' ') + "0");
      return dados(Z(it->second.TotalCent, 14) + " " + Direita(it->second.Descricao, 15) +
                   (it->second.Vinculado ? "1" : "0"));
    }
    return invalido;
  }
  if (cmd == "10") return ok;
  if (cmd == "2E") return dados(Z(SubtotalCent, 14) + Z(98761234567813, 14) + Z(PagoCent, 14));
  if (cmd == "200") {
    if (Status != '0') return erro;
    Status = '2';
    ++COO;
    ++CCF;
    SubtotalCent = PagoCent = 0;
    Itens.clear();
    AjusteSubtotal.clear();
    PagamentosCupom.clear();
    UltimoDocumento = 0;
    return ok;
  }
  if (inicio("21")) {
    // Quantity at 44 (seven digits, three decimals), unit price at 54 (eight digits), its decimals
    // digit at 62, the rate code at 63.
    if (cmd.size() != 70) return invalido;
    if (Status != '2') return erro;
    const int64_t qtd = Num(p(44, 7));
    const int64_t unit = Num(p(54, 8));
    const int d = cmd[62] - '0';
    // The rate the item names ("T18,00%", "S05,00%"), or substitution,
    // exempt, not taxed ("F1     ", "I1     ", "N1     ").
    const std::string codigo = p(63, 7);
    int tot = codigo[0] == 'F' ? 36 : codigo[0] == 'I' ? 38 : codigo[0] == 'N' ? 40 : 0;
    for (const auto& [n, a] : Aliquotas)
      if (tot == 0 && codigo == std::string(1, a.Tipo) + a.Valor + "%") tot = n;
    // A code that is neither F, I, N nor a programmed rate is refused, and nothing is booked.
    if (tot == 0) return erro;
    Item it;
    it.Comando = cmd;
    it.Tot = tot;
    // The printer rounds the item total (half a cent up).
    ItemRegistrado vendido{qtd, 3, unit, d, 0};
    vendido.TotalCent = CentavosDoItem(vendido, true);
    it.TotalCent = vendido.TotalCent;
    Itens.push_back(it);
    ItensVendidos.push_back(vendido);
    SubtotalCent += it.TotalCent;
    GrandeTotalCent += it.TotalCent;
    TotalDe(tot) += it.TotalCent;
    if (!DadosProximoItem.empty()) {
      Saida s = dados(DadosProximoItem);
      DadosProximoItem.clear();
      return s;
    }
    // The reply is the item's number in three digits and "ITEM", unless the test set
    // DadosProximoItem for this one item.
    return dados(Z(static_cast<int64_t>(Itens.size()), 3) + "ITEM");
  }
  if (inicio("26")) {
    if (cmd.size() != 22) return invalido;
    const size_t n = static_cast<size_t>(Num(p(19, 3)));
    if (n < 1 || n > Itens.size()) return erro;
    const char t = cmd[2];
    // Types '1' and '3' are a percentage in hundredths of a percent at 3: 1000 on an item of 2500
    // cents gives 250. Types '2' and '4' are a value at 7. '1' and '2' are discounts.
    int64_t v = (t == '1' || t == '3') ? Itens[n - 1].TotalCent * Num(p(3, 4)) / 10000 : Num(p(7, 12));
    if (t == '1' || t == '2') v = -v;
    Itens[n - 1].TotalCent += v;
    SubtotalCent += v;
    (v < 0 ? DescontoCent : AcrescimoCent) += (v < 0 ? -v : v);
    TotalDe(Itens[n - 1].Tot) += v;
    // Only a surcharge raises the grand total; a discount goes into DescontoCent.
    if (v > 0) GrandeTotalCent += v;
    return ok;
  }
  if (inicio("27") || inicio("37")) {
    if (cmd.size() != 19) return invalido;
    const int64_t v = Num(p(7, 12));
    // '4' in the third character is a surcharge, anything else a discount. "37" (non-fiscal) only
    // moves the subtotal.
    const bool acrescimo = cmd[2] == '4';
    if (inicio("27")) {
      // Spread over the receipt's rates in proportion; the last rate takes
      // what the rounding left.
      std::map<int, int64_t> base;
      for (const Item& it : Itens)
        if (!it.Cancelado) base[it.Tot] += it.TotalCent;
      int64_t soma = 0;
      for (const auto& [t, b] : base) soma += std::max<int64_t>(b, 0);
      int64_t resto = v;
      int ultimo = 0;
      for (const auto& [t, b] : base) {
        if (b <= 0 || soma == 0) continue;
        // Example: 100 over rate 1 with 2000 and rate 2 with 1000 gives 66 and 33, then rate 2
        // takes the 1 left, 34. Rates whose items net zero or less take no share.
        const int64_t parte = v * b / soma;
        AjusteSubtotal[t] += acrescimo ? parte : -parte;
        TotalDe(t) += acrescimo ? parte : -parte;
        resto -= parte;
        ultimo = t;
      }
      if (ultimo != 0) {
        AjusteSubtotal[ultimo] += acrescimo ? resto : -resto;
        TotalDe(ultimo) += acrescimo ? resto : -resto;
      }
      if (acrescimo) {
        AcrescimoCent += v;
        GrandeTotalCent += v;
      } else {
        DescontoCent += v;
      }
    }
    SubtotalCent += acrescimo ? v : -v;
    return ok;
  }
  if (inicio("22") || inicio("32")) {
    if (cmd.size() != 17) return invalido;
    auto forma = Formas.find(static_cast<int>(Num(p(2, 2))));
    if (forma == Formas.end()) return Saida{'/', false, false, ""};
    // Method at 2 (two digits), value at 4 (thirteen digits). "22" leaves the fiscal receipt in
    // status '4', "32" the non-fiscal one in '9'.
    PagoCent += Num(p(4, 13));
    forma->second.TotalCent += Num(p(4, 13));
    PagamentosCupom.emplace_back(forma->first, Num(p(4, 13)));
    Status = inicio("22") ? '4' : '9';
    return ok;
  }
  if (inicio("23") || inicio("33")) {
    // Four lines of 48 characters, each after one lead character, from position 3.
    if (cmd.size() != 2 + 4 * 49) return invalido;
    for (int k = 0; k < 4; ++k) Linhas.push_back(cmd.substr(static_cast<size_t>(3 + 49 * k), 48));
    return ok;
  }
  if (inicio("2C")) return cmd.size() == 143 ? ok : invalido;
  if (cmd == "17" || cmd == "18") {
    // A receipt paid less than its subtotal is refused and stays open.
    if (PagoCent < SubtotalCent) return erro;
    // The amounts went into the books as they were registered and paid.
    UltimoDocumento = cmd == "17" ? 1 : 2;
    Status = '0';
    return ok;
  }
  if (cmd == "2A" || cmd == "29" || cmd == "38" || cmd == "39") {
    // "29" and "38" the open receipt, "2A" and "39" the last one finished.
    const bool fiscal = cmd == "2A" || cmd == "29";
    const bool aberto = cmd == "29" || cmd == "38";
    // Nothing of that kind to cancel: the printer refuses the command.
    const bool cupomAberto = Status >= '1' && Status <= '5';
    const bool naoFiscalAberto = (Status >= '6' && Status <= '9') || Status == 'A';
    // The open form needs a document of that kind open; the last form needs UltimoDocumento to be
    // 1 for fiscal or 2 for non-fiscal, so a second cancel is refused.
    if (aberto ? !(fiscal ? cupomAberto : naoFiscalAberto) : UltimoDocumento != (fiscal ? 1 : 2)) return erro;
    if (fiscal)
      EstornaCupom();
    else
      EstornaNaoFiscal();
    UltimoDocumento = 0;
    SubtotalCent = PagoCent = 0;
    Status = '0';
    return ok;
  }
  if (inicio("25")) {
    const size_t n = static_cast<size_t>(Num(p(2, 3)));
    // A cancelled item can't be cancelled twice; its TotalCent, with its own adjustment, moves
    // into CanceladoCent.
    if (cmd.size() != 5 || n < 1 || n > Itens.size() || Itens[n - 1].Cancelado) return erro;
    Itens[n - 1].Cancelado = true;
    SubtotalCent -= Itens[n - 1].TotalCent;
    CanceladoCent += Itens[n - 1].TotalCent;
    TotalDe(Itens[n - 1].Tot) -= Itens[n - 1].TotalCent;
    return ok;
  }
  if (cmd == "30") {
    if (Status != '0') return erro;
    Status = '7';
    ++COO;
    ++GNF;
    SubtotalCent = PagoCent = 0;
    ItensNaoFiscal.clear();
    PagamentosCupom.clear();
    UltimoDocumento = 0;
    return ok;
  }
  if (inicio("31")) {
    if (cmd.size() != 16) return invalido;
    // Value at 2 (twelve digits), non-fiscal type at 14.
    auto it = Comprovantes.find(static_cast<int>(Num(p(14, 2))));
    if (it == Comprovantes.end()) return Saida{'/', false, false, ""};
    SubtotalCent += Num(p(2, 12));
    it->second.TotalCent += Num(p(2, 12));
    ItensNaoFiscal.emplace_back(it->first, Num(p(2, 12)));
    ++it->second.Contador;
    return ok;
  }
  if (inicio("41")) {
    // The whole non-fiscal receipt in one command; the status stays '0', and UltimoDocumento 2
    // lets "39" cancel it.
    if (cmd.size() != 19 && cmd.size() != 19 + 4 * 49) return invalido;
    if (Status != '0') return erro;
    // One command: the type, the payment method and the value.
    auto cnf = Comprovantes.find(static_cast<int>(Num(p(2, 2))));
    auto forma = Formas.find(static_cast<int>(Num(p(4, 2))));
    if (cnf == Comprovantes.end() || forma == Formas.end()) return Saida{'/', false, false, ""};
    const int64_t v = Num(p(6, 13));
    cnf->second.TotalCent += v;
    forma->second.TotalCent += v;
    ItensNaoFiscal.assign(1, {cnf->first, v});
    PagamentosCupom.assign(1, {forma->first, v});
    UltimoDocumento = 2;
    ++COO;
    ++GNF;
    return ok;
  }
  if (cmd == "45") {
    Gaveta = true;
    return ok;
  }
  if (cmd == "510") {
    ++COO;
    return ok;
  }
  if (cmd == "650" || cmd == "660") {
    Saida s;
    s.Relatorio = true;
    // The reading's whole text goes in a single reply.
    s.Dados = TextoLeitura;
    return s;
  }
  if (inicio("72")) {
    if (cmd.size() != 4) return invalido;
    ++CRZ;
    ++COO;
    Status = 'D';
    DataDaReducao = DataHora.substr(0, 8);
    // A new day: its figures at zero, the grand total carried on.
    ComecaDia();
    return ok;
  }
  if (cmd == "5601") {
    if (Status != '0') return erro;
    Status = 'B';
    ++COO;
    return ok;
  }
  if (inicio("570") || inicio("420")) {
    if (cmd.size() != 51) return invalido;
    // A 48-character line, "570" only in a report (status 'B'), "420" only in a voucher (status
    // 'F').
    if (Status != (inicio("570") ? 'B' : 'F')) return erro;
    Linhas.push_back(cmd.substr(3));
    return ok;
  }
  if (inicio("47")) {
    if (Status != '0' || cmd.size() < 20) return erro;
    Status = 'F';
    ++COO;
    return ok;
  }
  if (cmd == "58" || cmd == "43") {
    Status = '0';
    return ok;
  }
  if (inicio("44")) return cmd.size() == 4 ? ok : invalido;
  if (cmd == "71") {
    Verao = !Verao;
    return ok;
  }
  if (inicio("70")) {
    if (cmd.size() != 12) return invalido;
    Operador = cmd.substr(2);
    return ok;
  }
  if (inicio("55")) return cmd.size() == 19 ? ok : invalido;
  if (inicio("54")) return cmd.size() == 11 ? ok : invalido;
  if (inicio("0A")) {
    if (cmd.size() != 20) return invalido;
    // Method number at 2, description of 15 at 4, the bound-to-voucher flag at 19; reprogramming a
    // number sets its total to zero.
    Formas[static_cast<int>(Num(p(2, 2)))] = {p(4, 15), cmd[19] == '1', 0};
    return ok;
  }
  if (inicio("09")) {
    if (cmd.size() != 20) return invalido;
    // Type number at 2, description of 15 at 5; the total and counter start at zero.
    Comprovantes[static_cast<int>(Num(p(2, 2)))] = {p(5, 15), 0, 0};
    return ok;
  }
  Saida s;
  s.Erro = '$';
  return s;
}

}  // namespace vorn::sim
