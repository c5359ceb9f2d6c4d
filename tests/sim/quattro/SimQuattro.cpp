/*
 * Simulates a printer that speaks a Sweda-style text protocol. Executa first answers the queries
 * that work in any state: status 23 and 28, counters 56nn, registers and tables 27x/29x, the
 * drawer and report transfer. It then stops every other command when the paper has ended and hands
 * the rest to Acao. Acao runs the document state machine held in Doc and moves the day's totals
 * for rates (through Lanca), payment methods and CNFs. The per-receipt maps record what the open
 * or last receipt added, so that item cancel, discounts and document cancel can take back exactly
 * that. ReduzZ stores a snapshot from LivrosDaImpressora and then zeroes the day through NovoDia.
 */
#include "sim/quattro/SimQuattro.h"
#include "sim/ItensVendidos.h"
#include "sim/RateioSim.h"

#include <algorithm>

namespace vorn::sim {

using namespace campos_sweda;

namespace {

// Characters a to b (1-based) of a command; what exists.
std::string Campo(const std::string& s, size_t a, size_t b) {
  // Positions count from 1 and the end is clipped to the string, so Campo("ABCDE", 2, 9) takes
  // length min(9,5)-2+1 = 4 and gives "BCDE"; a start past the end gives an empty field, which
  // Numero then refuses.
  if (a > s.size()) return std::string();
  return s.substr(a - 1, std::min(b, s.size()) - a + 1);
}

// Accepts only a non-empty run of decimal digits with no sign or blank, so "0042" gives 42 while
// "4 2" and "" give false; v is written as it goes, so after a false it holds a partial value that
// callers must not use.
bool Numero(const std::string& s, int64_t& v) {
  if (s.empty()) return false;
  v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  return true;
}

}  // namespace

SimQuattro::SimQuattro() {
  // Each successful command raises this counter through Acao's ok, and status 23 reports it in
  // four digits.
  Contador = 500;
  TextoRelatorio = {"LEITURA X", "LINHA 2", "LINHA 3", "LINHA 4", "FIM"};
  // Distinct non-zero totals, so a total read from a neighbour's entry or one
  // character off shows.
  Aliquotas = {{'T', 1, 1800, 123456}, {'T', 2, 1200, 234567}, {'S', 3, 500, 345678}};
  // Slot i is payment code i+1 in command "10", so "DINHEIRO" is code 01, the one the bare "1001"
  // form pays.
  Formas = {{"DINHEIRO", 112233}, {"$CHEQUE", 223344}, {"$CARTAO", 334455}};
  // Twenty slots answer codes 11 to 30 in command "07": slot i is code i+11. The slots left empty
  // here are free and show as dashes in tables 297 to 299.
  CNFs.assign(20, CNF{});
  CNFs[0] = {"&RECEBIMENTOS"};
  CNFs[1] = {"+FUNDO DE TROCO"};
  CNFs[2] = {"-SANGRIA"};
  Proprietarios = {{"12.345.678/0001-95", "123.456.789.110"}};
}

std::string SimQuattro::Erro(int numero) const {
  // Every refusal has the same shape: the fixed head, nine blanks, the error number in three
  // digits and the closing brace.
  return ".-0001ERRO:" + std::string(9, ' ') + Num(numero, 3) + "}";
}

std::string SimQuattro::Status28() const {
  // Fields are placed at 1-based character positions: ".+" fills 1-2 and the item count 3-6, so
  // the next field starts at 7.
  std::string r = ".+" + Num(Itens, 4);
  Poe(r, 7, std::string(11, ' '));
  Poe(r, 18, std::string(1, FlagZ));
  Poe(r, 19, Num(SubtotalCent, 12));
  Poe(r, 40, "!");
  Poe(r, 41, DataHora);
  Poe(r, 54, HorarioVerao ? "S" : "N");
  // The amount still owed is clamped at zero, so a payment above the subtotal (subtotal 1000, paid
  // 1500) shows 0 rather than a negative change.
  Poe(r, 100, Num(std::max<int64_t>(0, SubtotalCent - PagoCent), 12));
  Poe(r, 124, std::string(1, FlagX));
  return r + "}";
}

std::string SimQuattro::LeContador(const std::string& numero) const {
  // True for a sale, payment, non-fiscal or linked document; a report and the free state count as
  // closed.
  const bool aberto = Doc != Livre && Doc != Relatorio;
  std::string dados;
  // numero is the two characters after "56". The reply echoes them before the data, so "5609"
  // answers ".+09" plus the COO in four digits; any code without a branch, such as "07", is
  // refused with error 20.
  if (numero == "01") dados = Num(CRZ, 4);
  else if (numero == "02") dados = Num(CRO, 4);
  else if (numero == "03") dados = Pad(NumSerie, 6);
  else if (numero == "04") dados = Pad(Versao, 5);
  else if (numero == "05") dados = Doc == Relatorio ? "S" : "N";
  else if (numero == "06")
    dados = std::string(aberto ? "S" : "N") + ((Doc == Venda || Doc == Pagamento) ? "S" : "N") +
            ((Doc == Vinculado || Doc == NaoFiscal) ? "S" : "N");
  else if (numero == "08") dados = std::string(Subtotalizado ? "S" : "N") + (Doc == Pagamento ? "S" : "N");
  else if (numero == "09") dados = Num(COO, 4);
  else if (numero == "10") dados = std::string(1, LetraArredonda);
  else return Erro(20);
  return ".+" + numero + dados + "}";
}

std::string SimQuattro::Registrador(const std::string& cmd) const {
  // A second character of '9' selects the tables ("29x", head ".+T"), anything else the registers
  // (".+C"); the third character, when present, names the register.
  const bool tabela = cmd[1] == '9';
  const char reg = cmd.size() > 2 ? cmd[2] : ' ';
  std::string r = std::string(tabela ? ".+T" : ".+C") + Pad(NumECF, 3);
  if (cmd.size() > 2) Poe(r, 7, std::string(1, reg));
  // Blanks from position 8 give every register the same length, and any field a branch does not
  // write stays blank.
  Poe(r, 8, std::string(120, ' '));

  // Table slot i (from 0) holds the rate of position i + 1; a slot no rate
  // holds is free.
  auto aliquota = [this](size_t i) {
    // Each table entry is 16 characters: type, two-digit position, five blanks, four-digit rate,
    // four blanks. {'T',1,1800} gives "T01     1800    ", and a free slot gives "T00" and 13
    // blanks.
    for (const Aliquota& a : Aliquotas)
      if (a.Posicao == static_cast<int>(i) + 1)
        return std::string(1, a.Tipo) + Num(a.Posicao, 2) + std::string(5, ' ') + Num(a.Centesimos, 4) +
               std::string(4, ' ');
    return std::string("T00") + std::string(13, ' ');
  };
  auto totalAliquota = [this](size_t i) {
    // 15 characters per rate total: "000" and twelve digits of cents; a slot no rate holds reads
    // as zeros.
    for (const Aliquota& a : Aliquotas)
      if (a.Posicao == static_cast<int>(i) + 1) return "000" + Num(a.TotalCent, 12);
    return std::string(15, '0');
  };
  auto forma = [this](size_t i) { return Pad(i < Formas.size() ? Formas[i].Descricao : "", 15); };
  // 16 characters per method total, "0001" and twelve digits; an index past the last method reads
  // as zero, and forma gives blanks for it.
  auto totalForma = [this](size_t i) { return "0001" + Num(i < Formas.size() ? Formas[i].TotalCent : 0, 12); };
  auto cnf = [this](size_t i) {
    // A free CNF shows 15 dashes in the description tables, while its totals entry (counter in
    // four digits, total in twelve) still reads from the slot.
    if (i >= CNFs.size() || CNFs[i].Descricao.empty()) return std::string(15, '-');
    return Pad(CNFs[i].Descricao, 15);
  };
  auto totalCNF = [this](size_t i) {
    // An index past the 20 slots, such as 20 asked by register 279, reads as 16 zeros.
    if (i >= CNFs.size()) return std::string(16, '0');
    return Num(CNFs[i].Contador, 4) + Num(CNFs[i].TotalCent, 12);
  };

  // Register 271 carries the day's header: movement date, first COO of the day, grand total, gross
  // sale, item and receipt cancellations, discounts and CCF.
  if (cmd == "271") {
    Poe(r, 8, DataMovimento);
    Poe(r, 14, Num(COOInicioDia, 4));
    Poe(r, 20, Num(GrandeTotalCent, 17));
    Poe(r, 45, Num(VendaBrutaCent, 12));
    Poe(r, 61, Num(CancelamentosCent[0], 12));
    Poe(r, 77, Num(CancelamentosCent[1], 12));
    Poe(r, 93, Num(DescontosCent, 12));
    Poe(r, 121, Num(CCF, 4));
  } else if (cmd == "272") {
    Poe(r, 19, Num(IsencaoCent, 12));
    Poe(r, 31, Num(NaoTributadoCent, 12));
    Poe(r, 43, Num(SubstituicaoCent, 12));
    // The 15 rate totals are spread over three registers: slot 0 in 272, slots 1-7 in 273 and 8-14
    // in 274, each 15 characters apart; for example 274 with i = 6 writes slot 14 at position 98.
    Poe(r, 95, totalAliquota(0));
  } else if (cmd == "273" || cmd == "274") {
    const size_t base = cmd == "273" ? 1 : 8;
    for (size_t i = 0; i < 7; ++i) Poe(r, 8 + 15 * i, totalAliquota(base + i));
  } else if (cmd == "275") {
    // Method totals 0-6 fill 275 and 7-9 open 276, followed by CNF totals 0-3; 277 and 278 carry
    // CNFs 4-10 and 11-17, and 279 the remainder with the surcharges.
    for (size_t i = 0; i < 7; ++i) Poe(r, 8 + 16 * i, totalForma(i));
  } else if (cmd == "276") {
    for (size_t i = 0; i < 3; ++i) Poe(r, 8 + 16 * i, totalForma(7 + i));
    for (size_t i = 0; i < 4; ++i) Poe(r, 56 + 16 * i, totalCNF(i));
  } else if (cmd == "277" || cmd == "278") {
    const size_t base = cmd == "277" ? 4 : 11;
    for (size_t i = 0; i < 7; ++i) Poe(r, 8 + 16 * i, totalCNF(base + i));
  } else if (cmd == "279") {
    for (size_t i = 0; i < 3; ++i) Poe(r, 8 + 16 * i, totalCNF(18 + i));
    Poe(r, 76, Num(AcrescimosCent, 12));
  } else if (cmd == "293") {
    // Tables 293 to 295 list rate slots 0-3, 4-10 and 11-14 in 16-character entries; 295 and 296
    // then list methods 0-2 and 3-9; 297 to 299 list CNFs 0-7, 8-15 and 16-19.
    for (size_t i = 0; i < 4; ++i) Poe(r, 49 + 16 * i, aliquota(i));
  } else if (cmd == "294") {
    for (size_t i = 0; i < 7; ++i) Poe(r, 8 + 16 * i, aliquota(4 + i));
  } else if (cmd == "295") {
    for (size_t i = 0; i < 4; ++i) Poe(r, 8 + 16 * i, aliquota(11 + i));
    for (size_t i = 0; i < 3; ++i) Poe(r, 72 + 15 * i, forma(i));
  } else if (cmd == "296") {
    for (size_t i = 0; i < 7; ++i) Poe(r, 8 + 15 * i, forma(3 + i));
  } else if (cmd == "297" || cmd == "298") {
    const size_t base = cmd == "297" ? 0 : 8;
    for (size_t i = 0; i < 8; ++i) Poe(r, 8 + 15 * i, cnf(base + i));
  } else if (cmd == "299") {
    for (size_t i = 0; i < 4; ++i) Poe(r, 8 + 15 * i, cnf(16 + i));
  } else if (tabela && reg >= 'A' && reg <= 'E') {
    // Each of "29A" to "29E" shows two owner records: A shows records 0 and 1, E shows 8 and 9.
    // Each record takes a 22-character CNPJ and a 21-character IE, and a record past the last
    // shows dashes in both.
    const size_t primeiro = static_cast<size_t>(reg - 'A') * 2;
    for (size_t k = 0; k < 2; ++k) {
      const size_t i = primeiro + k;
      const size_t pc = k == 0 ? 8 : 61, pi = k == 0 ? 30 : 83;
      if (i < Proprietarios.size()) {
        Poe(r, pc, Pad(Proprietarios[i].CNPJ, 22));
        Poe(r, pi, Pad(Proprietarios[i].IE, 21));
      } else {
        Poe(r, pc, std::string(22, '-'));
        Poe(r, pi, std::string(21, '-'));
      }
    }
  }
  return r + "}";
}

bool SimQuattro::Lanca(const std::string& aliquota, int64_t centavos) {
  // The fixed codes "F  ", "I  " and "N  " move the substitution, exempt and non-taxed totals. Any
  // other code must equal type plus two-digit position, so "T01" reaches the 'T' rate at position
  // 1 and "S01" reaches none.
  if (aliquota == "F  ") SubstituicaoCent += centavos;
  else if (aliquota == "I  ") IsencaoCent += centavos;
  else if (aliquota == "N  ") NaoTributadoCent += centavos;
  else {
    for (Aliquota& a : Aliquotas)
      if (aliquota == std::string(1, a.Tipo) + Num(a.Posicao, 2)) {
        a.TotalCent += centavos;
        return true;
      }
    // No rate matched: nothing has moved, so the item command can refuse with error 10 and leave
    // every total as it was.
    return false;
  }
  return true;
}

void SimQuattro::Rateia(int64_t centavos) {
  // Every key in aliquotasCupom_ was accepted by Lanca when its item was sold, so the part Lanca
  // books for each of them always finds a total.
  RateiaNasAliquotas(aliquotasCupom_, centavos,
                     [this](const std::string& aliq, int64_t parte) { Lanca(aliq, parte); });
}

Livros SimQuattro::LivrosDaImpressora() const {
  Livros l;
  l.Conhecidos = true;
  // The books hold what the printer shows: its four-digit counters go
  // round after 9999.
  l.COO = COO % 10000;
  l.CCF = CCF % 10000;
  l.CRO = CRO;
  l.CRZ = CRZ % 10000;
  switch (Doc) {
    case Venda:
    case Pagamento: l.Aberto = Livros::CupomFiscal; break;
    case NaoFiscal: l.Aberto = Livros::NaoFiscal; break;
    case Vinculado: l.Aberto = Livros::Vinculado; break;
    case Relatorio: l.Aberto = Livros::Relatorio; break;
    default: l.Aberto = Livros::Nenhum; break;
  }
  // The open or last receipt's items, subtotal and payment are filled in from the per-receipt
  // records, which a close keeps so they survive after Doc returns to Livre.
  LivrosDoCupomEDoDia(*this, itensCupom_, subtotalCupomCent_, pagoCupomCent_, l);
  for (const Forma& f : Formas)
    if (!f.Descricao.empty()) l.PagamentosCent[f.Descricao] = f.TotalCent;  // as the driver lists it
  return l;
}

void SimQuattro::ReduzZ() {
  // The snapshot comes first, so the record holds the day's totals and the CRZ from before this
  // reduction.
  Reducoes.push_back(LivrosDaImpressora());
  ++CRZ;
  ++COO;
  NovoDia();
  // The Z takes the next COO itself, so the day starts at the one after: a COO of 120 becomes 121
  // for the Z and the new day starts at 122.
  COOInicioDia = COO + 1;
  // After a Z, cancel "05" can no longer reach the document closed before it.
  cancelavel_ = false;
  FlagZ = ' ';
}

void SimQuattro::NovoDia() {
  VendaBrutaCent = 0;
  CancelamentosCent[0] = CancelamentosCent[1] = 0;
  DescontosCent = AcrescimosCent = 0;
  IsencaoCent = NaoTributadoCent = SubstituicaoCent = 0;
  for (Aliquota& a : Aliquotas) a.TotalCent = 0;
  for (Forma& f : Formas) f.TotalCent = 0;
  // Descriptions stay programmed; only the counts and totals restart.
  for (CNF& c : CNFs) c.TotalCent = 0, c.Contador = 0;
  NaoFiscalDiaCent = 0;
  CuponsCancelados = NaoFiscaisCancelados = 0;
}

void SimQuattro::Executa(const std::string& cmd) {
  auto envia = [this](const std::string& resposta) { Envia(resposta); };
  // Fixed replies and injected refusals come before everything, so a test can override even the
  // status queries.
  if (EnviaRespostaFixa(cmd)) return;
  if (EnviaRecusa(Recusas, cmd, [this](const Recusa& r) { return Erro(r.Numero); })) return;

  if (cmd == "23") {
    // Character 6 of the reply: '6' while printing, '5' with little or no paper, '0' otherwise.
    const char s6 = Imprimindo() ? '6' : ((PoucoPapel || FimPapel) ? '5' : '0');
    envia(".-P00" + std::string(1, s6) + "00" + Num(Contador, 4) + "}");
    return;
  }
  if (cmd == "28") {
    envia(Status28());
    return;
  }
  if (cmd.size() == 4 && Comeca(cmd, "56")) {
    envia(LeContador(cmd.substr(2)));
    return;
  }
  // Both the bare "27"/"29" and the three-character forms reach the register reader.
  if ((cmd.size() == 2 || cmd.size() == 3) && (Comeca(cmd, "27") || Comeca(cmd, "29"))) {
    envia(Registrador(cmd));
    return;
  }
  if (cmd == "22") {
    envia(std::string(".+G00") + (GavetaAberta ? "1" : "0") + "}");
    return;
  }
  if (cmd == "++") {
    // The transfer ends with its end mark: a further "++" is refused.
    envia(Capturando() ? BlocoRelatorio(true) : Erro(19));
    return;
  }
  if (cmd == "41") {
    EncerraCaptura();
    envia(Sucesso());
    return;
  }
  // Past this point a missing paper stops every command: it answers the paper-end mark, and
  // neither the state nor Contador changes.
  if (FimPapel) {
    envia(".-P00500" + Num(Contador, 4) + "}");
    return;
  }
  std::string resposta;
  Acao(cmd, resposta);
  // With little paper the command has already run; a success reply is swapped for the paper-end
  // mark, while refusals pass unchanged.
  if (PoucoPapel && Comeca(resposta, ".+")) resposta = ".-P00500" + Num(Contador, 4) + "}";
  envia(resposta);
}

void SimQuattro::Acao(const std::string& cmd, std::string& resposta) {
  // Only a success raises Contador; each refusal leaves it as it was.
  auto ok = [&](const std::string& dados = "") {
    ++Contador;
    resposta = Sucesso(dados);
  };
  auto erro = [&](int n) { resposta = Erro(n); };
  int64_t v = 0;

  // Reports over the line.
  if (!cmd.empty() && cmd.back() == '|') {
    ok(IniciaCaptura());
    return;
  }
  // Opening needs the free state and is refused with error 44 while FlagZ is 'F'. All per-receipt
  // records are cleared here rather than at the close, so a closed receipt stays cancellable until
  // the next one opens.
  if (cmd == "17" || Comeca(cmd, "17")) {
    if (Doc != Livre) return erro(17);
    if (FlagZ == 'F') return erro(44);
    Doc = Venda;
    Itens = 0;
    SubtotalCent = PagoCent = 0;
    Subtotalizado = false;
    itensCupom_.clear();
    aliquotasCupom_.clear();
    pagamentosCupom_.clear();
    cnfCupom_.clear();
    subtotalCupomCent_ = pagoCupomCent_ = 0;
    cancelavel_ = false;
    ++COO;
    ++CCF;
    Imprime();
    return ok();
  }
  if (Comeca(cmd, "01")) {
    if (Doc != Venda || Subtotalizado) return erro(28);
    // The item command must be at least 70 characters long with '~' as character 44. The quantity
    // takes characters 16-22 and the price 23-31, both with three decimals; characters 32-43 must
    // be blank, and the rate code takes 68-70.
    if (cmd.size() < 70 || cmd[43] != '~') return erro(85);
    int64_t qtd = 0, preco = 0;
    if (!Numero(Campo(cmd, 16, 22), qtd) || !Numero(Campo(cmd, 23, 31), preco)) return erro(3);
    if (Campo(cmd, 32, 43) != std::string(12, ' ')) return erro(3);
    const std::string aliquota = Campo(cmd, 68, 70);
    if (qtd == 0) return erro(4);
    ItemRegistrado item;
    item.Qtd = qtd;
    item.CasasQtd = 3;
    item.Preco = preco;
    item.CasasPreco = 3;
    // The rounding flag follows LetraArredonda, as set by "5701S" or "5701N".
    item.TotalCent = CentavosDoItem(item, LetraArredonda == 'S');
    const int64_t total = item.TotalCent;
    // The rate total is booked before any other change, so an unknown rate is refused with nothing
    // moved.
    if (!Lanca(aliquota, total)) return erro(10);
    aliquotasCupom_[aliquota] += total;
    itensCupom_.push_back({aliquota, total, 0, false});
    SubtotalCent += total;
    subtotalCupomCent_ = SubtotalCent;
    VendaBrutaCent += total;
    GrandeTotalCent += total;
    ItensVendidos.push_back(item);
    ++Itens;
    return ok();
  }
  if (Comeca(cmd, "02") || Comeca(cmd, "03")) {
    if (Doc != Venda) return erro(28);
    // Exactly 24 characters: "02" or "03", ten blanks in characters 3-12, then the value in cents
    // in 13-24.
    if (Campo(cmd, 3, 12) != std::string(10, ' ') || !Numero(Campo(cmd, 13, 24), v) || cmd.size() != 24)
      return erro(85);
    if (v <= 0) return erro(6);
    if (cmd[1] == '2') {
      // The discount of the last item sold.
      if (Subtotalizado || itensCupom_.empty() || itensCupom_.back().Cancelado) return erro(19);
      ItemCupom& item = itensCupom_.back();
      // The item keeps at least one cent: an item of 150 with no discount accepts up to 149.
      if (v >= item.TotalCent - item.DescontoCent) return erro(18);
      item.DescontoCent += v;
      Lanca(item.Aliquota, -v);
      aliquotasCupom_[item.Aliquota] -= v;
    } else {
      if (v >= SubtotalCent) return erro(18);
      // The subtotal discount is spread over the receipt's rates and marks the receipt
      // subtotalized, which stops further items and item discounts.
      Rateia(-v);
      Subtotalizado = true;
    }
    SubtotalCent -= v;
    subtotalCupomCent_ = SubtotalCent;
    DescontosCent += v;
    return ok();
  }
  if (Comeca(cmd, "11  0000")) {
    if (Doc != Venda) return erro(28);
    // "11  0000" followed by the value in eleven digits, 19 characters in all.
    if (!Numero(Campo(cmd, 9, 19), v) || cmd.size() != 19) return erro(85);
    if (v <= 0) return erro(6);
    Rateia(v);
    SubtotalCent += v;
    subtotalCupomCent_ = SubtotalCent;
    AcrescimosCent += v;
    // A surcharge is sold: the gross sale and the grand total take it.
    VendaBrutaCent += v;
    GrandeTotalCent += v;
    Subtotalizado = true;
    return ok();
  }
  if (Comeca(cmd, "10")) {
    if (Doc != Venda && Doc != Pagamento && Doc != NaoFiscal) return erro(28);
    int64_t codigo = 0;
    if (!Numero(Campo(cmd, 3, 4), codigo) || !Numero(Campo(cmd, 5, 16), v)) return erro(3);
    // "1001" + value alone pays the whole in the first method.
    if (!(Comeca(cmd, "1001") && cmd.size() == 16) && (cmd.size() < 17 || cmd[16] != '{')) return erro(12);
    if (codigo < 1 || codigo > static_cast<int64_t>(Formas.size()) ||
        Formas[static_cast<size_t>(codigo - 1)].Descricao.empty())
      return erro(55);
    // Once a fiscal receipt is fully paid, further payments are refused with error 59. A zero
    // subtotal with nothing paid still takes one payment, and non-fiscal documents take any
    // number.
    if (Doc != NaoFiscal && PagoCent >= SubtotalCent && PagoCent > 0) return erro(59);
    Formas[static_cast<size_t>(codigo - 1)].TotalCent += v;
    pagamentosCupom_[static_cast<size_t>(codigo - 1)] += v;
    PagoCent += v;
    pagoCupomCent_ = PagoCent;
    if (Doc != NaoFiscal) Doc = Pagamento;
    return ok();
  }
  if (Comeca(cmd, "12")) {
    // A fiscal receipt closes only from the payment state and fully paid; a sale still open or a
    // report is refused with error 19, and the free state with 28.
    if (Doc == Pagamento) {
      if (PagoCent < SubtotalCent) return erro(19);
      ultimoDoc_ = Livros::CupomFiscal;
    } else if (Doc == NaoFiscal) {
      ultimoDoc_ = Livros::NaoFiscal;
    } else if (Doc == Vinculado) {
      ultimoDoc_ = Livros::Vinculado;
    } else {
      return erro(Doc == Livre ? 28 : 19);
    }
    // Fiscal and non-fiscal documents stay cancellable by "05" after the close; a linked receipt
    // does not.
    cancelavel_ = ultimoDoc_ != Livros::Vinculado;
    Doc = Livre;
    Subtotalizado = false;
    SubtotalCent = PagoCent = 0;
    Itens = 0;
    Imprime();
    return ok();
  }
  if (cmd == "05") {
    // During payment cancel is refused, as it is for a closed document no longer cancellable.
    if (Doc == Pagamento) return erro(60);
    if (Doc != Livre && Doc != Venda && Doc != NaoFiscal) return erro(19);
    if (Doc == Livre && !cancelavel_) return erro(60);
    // The non-fiscal path covers an open non-fiscal document and the last closed one when it was
    // non-fiscal.
    const bool naoFiscal = Doc == NaoFiscal || (Doc == Livre && ultimoDoc_ == Livros::NaoFiscal);
    if (naoFiscal) {
      for (const auto& [i, valor] : cnfCupom_) {
        CNFs[i].TotalCent -= valor;
        --CNFs[i].Contador;
        NaoFiscalDiaCent -= valor;
      }
      ++NaoFiscaisCancelados;
    } else {
      // The rate totals are reversed by what the receipt booked net of its item discounts and
      // cancellations, and the receipt's subtotal goes to the receipt cancellation total.
      for (const auto& [aliq, valor] : aliquotasCupom_) Lanca(aliq, -valor);
      CancelamentosCent[1] += subtotalCupomCent_;
      ++CuponsCancelados;
    }
    // Payments are reversed for both kinds, and the maps are emptied, so a second "05" finds
    // cancelavel_ false and is refused with error 60.
    for (const auto& [forma, valor] : pagamentosCupom_) Formas[forma].TotalCent -= valor;
    pagamentosCupom_.clear();
    aliquotasCupom_.clear();
    cnfCupom_.clear();
    cancelavel_ = false;
    Doc = Livre;
    SubtotalCent = PagoCent = 0;
    Subtotalizado = false;
    Itens = 0;
    ++COO;
    Imprime();
    return ok();
  }
  if (Comeca(cmd, "04")) {
    if (Doc != Venda || Subtotalizado) return erro(28);
    // Items are numbered from 1 in three digits; a number past the count gives error 83, and
    // cancelling twice gives 84.
    if (!Numero(Campo(cmd, 3, 5), v) || v < 1 || v > static_cast<int64_t>(itensCupom_.size())) return erro(83);
    ItemCupom& item = itensCupom_[static_cast<size_t>(v - 1)];
    if (item.Cancelado) return erro(84);
    // The net is reversed: an item of 150 with a 20 discount takes 130 from the subtotal and the
    // rate, and adds 130 to the item cancellations.
    const int64_t liquido = item.TotalCent - item.DescontoCent;
    item.Cancelado = true;
    Lanca(item.Aliquota, -liquido);
    aliquotasCupom_[item.Aliquota] -= liquido;
    SubtotalCent -= liquido;
    subtotalCupomCent_ = SubtotalCent;
    CancelamentosCent[0] += liquido;
    return ok();
  }
  if (Comeca(cmd, "1900")) {
    if (Doc != Livre) return erro(17);
    // Exactly 10 characters, with digits in characters 5-8.
    if (!Numero(Campo(cmd, 5, 8), v) || cmd.size() != 10) return erro(85);
    Doc = Vinculado;
    cancelavel_ = false;
    ++COO;
    Imprime();
    return ok();
  }
  if (cmd == "19") {
    if (Doc != Livre) return erro(17);
    Doc = NaoFiscal;
    SubtotalCent = PagoCent = 0;
    itensCupom_.clear();
    aliquotasCupom_.clear();
    pagamentosCupom_.clear();
    cnfCupom_.clear();
    subtotalCupomCent_ = pagoCupomCent_ = 0;
    cancelavel_ = false;
    ++COO;
    return ok();
  }
  if (Comeca(cmd, "07")) {
    if (Doc != NaoFiscal) return erro(65);
    // The code must be 11 to 30 and name a programmed slot; the slot index is kept before v is
    // reused for the value.
    if (!Numero(Campo(cmd, 3, 4), v) || v < 11 || v > 30 || CNFs[static_cast<size_t>(v - 11)].Descricao.empty())
      return erro(57);
    const size_t i = static_cast<size_t>(v - 11);
    // The value takes characters 5-16, and the command is exactly 16 characters long.
    if (!Numero(Campo(cmd, 5, 16), v) || cmd.size() != 16) return erro(85);
    CNFs[i].TotalCent += v;
    ++CNFs[i].Contador;
    cnfCupom_[i] += v;
    NaoFiscalDiaCent += v;
    SubtotalCent += v;
    subtotalCupomCent_ = SubtotalCent;
    return ok();
  }
  if (cmd == "21") {
    GavetaAberta = true;
    return ok();
  }
  if (cmd == "13N") {
    if (Doc != Livre) return erro(42);
    cancelavel_ = false;
    FlagX = 'S';
    ++COO;
    Imprime();
    return ok();
  }
  if (cmd == "14N") {
    if (Doc != Livre) return erro(17);
    ReduzZ();
    Imprime();
    return ok();
  }
  if (cmd == "13S") {
    if (Doc != Livre) return erro(42);
    Doc = Relatorio;
    cancelavel_ = false;
    ++COO;
    Imprime();
    return ok();
  }
  if (Comeca(cmd, "080")) {
    if (Doc != Relatorio && Doc != Vinculado) return erro(19);
    Impressos.push_back(cmd.substr(3));
    return ok();
  }
  if (Comeca(cmd, "089")) {
    if (cmd.size() != 4 || cmd[3] < '0' || cmd[3] > '9') return erro(85);
    return ok();
  }
  if (cmd == "08") {
    if (Doc != Relatorio) return erro(19);
    Doc = Livre;
    Imprime();
    return ok();
  }
  if (cmd == "36S" || cmd == "36N") {
    // Asking for the state already set is refused: 75 when it is already on, 76 when it is already
    // off.
    if ((cmd[2] == 'S') == HorarioVerao) return erro(cmd[2] == 'S' ? 75 : 76);
    HorarioVerao = cmd[2] == 'S';
    return ok();
  }
  if (Comeca(cmd, "35")) {
    if (!Numero(Campo(cmd, 3, 14), v) || cmd.size() != 14) return erro(63);
    return ok();
  }
  if (cmd == "5701S" || cmd == "5701N") {
    LetraArredonda = cmd[4];
    return ok();
  }
  if (Comeca(cmd, "15") || Comeca(cmd, "16")) {
    // "15" takes eight digits (10 characters in all) and "16" twelve (14 characters).
    if (cmd.size() != (cmd[1] == '5' ? 10u : 14u) || !Numero(cmd.substr(2), v)) return erro(85);
    Imprime();
    return ok();
  }
  if (Comeca(cmd, "33")) {
    // "33", the type 'T' or 'S', the position 01-15 and the rate in four digits, 9 characters in
    // all: "33T041700" adds T04 at 1700 hundredths, and a position already taken gives error 33.
    if (cmd.size() != 9 || (cmd[2] != 'T' && cmd[2] != 'S') || !Numero(Campo(cmd, 4, 5), v) || v < 1 || v > 15)
      return erro(34);
    const int pos = static_cast<int>(v);
    if (!Numero(Campo(cmd, 6, 9), v)) return erro(3);
    for (const Aliquota& a : Aliquotas)
      if (a.Posicao == pos) return erro(33);
    Aliquotas.push_back({cmd[2], pos, static_cast<int>(v)});
    return ok();
  }
  if (Comeca(cmd, "37")) {
    // "37" followed by a 15-character description; the blanks after it are trimmed.
    if (cmd.size() != 17) return erro(85);
    std::string d = cmd.substr(2);
    while (!d.empty() && d.back() == ' ') d.pop_back();
    // The first free slot takes the new method.
    for (Forma& f : Formas)
      if (f.Descricao.empty()) {
        f = {d};
        return ok();
      }
    // With no free slot, a new method is appended only while there are fewer than ten.
    if (Formas.size() >= 10) return erro(33);
    Formas.push_back({d});
    return ok();
  }
  if (Comeca(cmd, "38N")) {
    // "38N" followed by 15 characters, the first of which must be '&', '+' or '-'; with no free
    // slot of the 20 the command is refused with error 33.
    if (cmd.size() != 18 || std::string("&+-").find(cmd[3]) == std::string::npos) return erro(54);
    for (CNF& c : CNFs)
      if (c.Descricao.empty()) {
        std::string d = cmd.substr(3);
        while (!d.empty() && d.back() == ' ') d.pop_back();
        c.Descricao = d;
        return ok();
      }
    return erro(33);
  }
  if (Comeca(cmd, "59") && cmd.size() >= 4 && cmd[2] == '0' && cmd[3] >= '1' && cmd[3] <= '9') {
    // The command is recorded before it is checked, so refused cheque commands also appear in
    // Cheque.
    Cheque.push_back(cmd);
    if (cmd[3] == '9') {
      // Only "5909" prints, and it needs 'S' as character 8 and digits in characters 5-7.
      if (cmd.size() < 8 || cmd[7] != 'S' || !Numero(Campo(cmd, 5, 7), v)) return erro(93);
      Imprime();
    }
    return ok();
  }
  // Any command no branch matched is refused with error 77.
  erro(77);
}

}  // namespace vorn::sim
