/*
 * A simulated Sweda-protocol printer: Executa takes each command text from a frame and tries, in
 * order, the reply fixed by a test, a refusal set by a test, the queries that answer without
 * printing (status "23" and "28", registers "27x" and tables "29x", drawer, report blocks), a
 * paper check, and then the commands that change state. The open document lives in LetraStatus,
 * Documento and SubEstado. The day's totals are kept until ReduzZ snapshots them and NovoDia
 * clears them. The books of the last receipt (items, rates, payments, CNF slots) stay after it
 * closes so that "05" can undo it. SubModelo, derived from what Configura set, chooses the layout
 * of several replies and some rules.
 */
#include "sim/sweda/SimSweda.h"
#include "sim/RateioSim.h"

#include <algorithm>
#include <cstdio>

namespace vorn::sim {

using namespace campos_sweda;

namespace {

// Reads the leading decimal digits of `s` and stops at the first non-digit, with no sign and no
// overflow check: "0012AB" gives 12, while " 12" and "" give 0.
int64_t Valor(const std::string& s) {
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return v;
    v = v * 10 + (c - '0');
  }
  return v;
}

}  // namespace

// CNF has 52 names but TotaisCNF and ContadoresCNF have 50 entries, because CNF[0] and CNF[1] are
// the "A " and "B " entries booked in TotaisABCent and ContadoresAB. The slot of code n is
// TotaisCNF[n-1], and its name is CNF[n+1].
SimSweda::SimSweda() {
  TextoRelatorio = {"LINHA 1 DO RELATORIO", "LINHA 2", "LINHA 3", "LINHA 4", "LINHA 5"};
  // Distinct non-zero totals, so a total read from a neighbour's entry or one
  // character off shows.
  Aliquotas = {{'T', 1, 1800, 123456}, {'T', 2, 1200, 234567}, {'S', 3, 500, 345678}};
  Formas = {{"DINHEIRO", false, 112233}, {"CHEQUE", true, 223344}, {"CARTAO", true, 334455}};
  CNF.assign(52, "");
  CNF[0] = "+SUPRIMENTO";       // "A "
  CNF[1] = "-SANGRIA";          // "B "
  CNF[2] = "&RECEBIMENTOS";     // 01
  CNF[3] = "+CONTA DE LUZ";     // 02
  CNF[4] = "+CONTA DE AGUA";    // 03
  TotaisCNF.assign(50, 0);
  ContadoresCNF.assign(50, 0);
  RGs.assign(30, "");
  RGs[0] = "GERAL";
  RGs[1] = "FECHAMENTO";
  ContadoresRG.assign(30, 0);
  ContadoresRG[0] = 7;
  Proprietarios[0] = {"12.345.678/0001-95", "123.456.789.110", "9876543"};
}

// SubModelo reads both values, so this must be called before any command whose reply layout
// depends on the model.
void SimSweda::Configura(char letra, const std::string& versao) {
  Letra = letra;
  Versao = versao;
}

// Letter 'F' gives 4, and any letter above 'F' gives 5 (as unsigned, so bytes above 0x7F count
// too). Otherwise the version rounded to tenths chooses: "0.9" gives 9 and so 1, "1.0"/"1.A"/"1.1"
// give 2, and "2.0" gives 20 and so 3. A version sscanf cannot read leaves n at 0 and gives 1.
int SimSweda::SubModelo() const {
  if (Letra == 'F') return 4;
  if (static_cast<unsigned char>(Letra) > 'F') return 5;
  std::string v = Versao == "1.A" ? "1.0" : Versao;
  double n = 0;
  std::sscanf(v.c_str(), "%lf", &n);
  const int p = static_cast<int>(n * 10 + 0.5);
  if (p <= 9) return 1;
  if (p <= 11) return 2;
  return 3;
}

// The flag passed to CentavosDoItem: true on sub-model 1 and on sub-model 2 only for versions
// "1.0" and "1.A", so "1.1" gives false.
bool SimSweda::ArredondaItem() const {
  const int sub = SubModelo();
  return sub == 1 || (sub == 2 && (Versao == "1.0" || Versao == "1.A"));
}

// Without a channel the level goes nowhere.
void SimSweda::DefineDSR(bool nivel) {
  if (Canal()) Canal()->DefineDSR(nivel);
}

// One entry per frame, parallel to Comandos: the host clock on arrival (0 without a channel) and
// the DTR level at that moment.
void SimSweda::QuadroRecebido() {
  InstantesComandos.push_back(Canal() ? Canal()->AgoraMs() : 0);
  DTRNoQuadro.push_back(DTR);
}

// Positions are 1-based, and ".+" plus the counter fill 1 to 6. Sub-model 1 puts the status letter
// at 7. Later models put a 3-digit item count there and shift the letter, the document and the
// sub-state by 3. The tail is fixed for every model: subtotal at 36, "!" at 60, date and time from
// 61, the summer-time flag at 71, the remainder at 112, the non-fiscal amount at 124, and the X
// and Z flags at 136 and 137.
std::string SimSweda::Status28() {
  const int sub = SubModelo();
  std::string r = ".+" + Contador4();
  if (sub <= 1) {
    Poe(r, 7, std::string(1, LetraStatus));
    Poe(r, 8, Pad(Documento, 8));
    Poe(r, 16, Pad(SubEstado, 2));
  } else {
    Poe(r, 7, Num(Itens, 3));
    Poe(r, 10, std::string(1, LetraStatus));
    Poe(r, 11, Pad(Documento, 8));
    Poe(r, 19, Pad(SubEstado, 2));
  }
  const size_t p = 60;
  Poe(r, p - 24, Num(SubtotalCent, 12));
  Poe(r, p, "!");
  Poe(r, p + 1, DataHora);
  Poe(r, p + 11, HorarioVerao ? "S" : "N");
  Poe(r, p + 52, Num(RestanteCent, 12));
  Poe(r, p + 64, Num(NaoFiscalCent, 12));
  Poe(r, p + 76, std::string(1, FlagX));
  Poe(r, p + 77, std::string(1, FlagZ));
  return r + "}";
}

// An exact entry in Registros overrides the computed reply. Executa calls this only with
// 3-character commands, so cmd[1] and cmd[2] exist. Letters that no branch handles return the
// header with a blank body.
std::string SimSweda::Registrador(const std::string& cmd) {
  auto fixo = Registros.find(cmd);
  if (fixo != Registros.end()) return fixo->second;
  const int sub = SubModelo();
  const bool tabela = cmd[1] == '9';
  const char reg = cmd.size() > 2 ? cmd[2] : ' ';
  // The header is 7 characters (".+C" or ".+T", the 3-character ECF number and the register
  // letter), so every field starts at position 8 or later.
  std::string r = std::string(tabela ? ".+T" : ".+C") + Pad(NumECF, 3) + reg;
  Poe(r, 8, std::string(120, ' '));
  const bool imprimindo = Canal() && ImprimindoAteMs > Canal()->AgoraMs();

  // Forms beyond the list read a total of 0.
  auto totalForma = [this](size_t i) { return i < Formas.size() ? Formas[i].TotalCent : 0; };
  // Each slot is 16 digits, a 4-digit counter followed by a 12-digit total, and all zeros beyond
  // the 50 slots.
  auto totalCNF = [this](size_t i) {
    return i < TotaisCNF.size() ? Num(ContadoresCNF[i], 4) + Num(TotaisCNF[i], 12) : std::string(16, '0');
  };
  // Later models give 7 characters: rate {'T',1,1800} gives "T011800". Sub-model 1 gives 16
  // characters: "T01     1800    ". A position with no rate gives "T000000" or 16 blanks.
  auto aliquota = [this, sub](int pos) -> std::string {
    for (const Aliquota& a : Aliquotas)
      if (a.Posicao == pos) {
        const std::string base = std::string(1, a.Tipo) + Num(a.Posicao, 2);
        if (sub > 1) return base + Num(a.Centesimos, 4);
        return base + "     " + Num(a.Centesimos, 4) + "    ";
      }
    return sub > 1 ? std::string("T000000") : std::string(16, ' ');
  };
  // Fifteen digits: a total of 123456 gives "000000000123456". With duplicate positions, the first
  // rate listed wins.
  auto totalAliquota = [this](int pos) {
    for (const Aliquota& a : Aliquotas)
      if (a.Posicao == pos) return "000" + Num(a.TotalCent, 12);
    return std::string(15, '0');
  };
  auto forma16 = [this](size_t i) {
    if (i >= Formas.size()) return std::string(16, ' ');
    return std::string(Formas[i].Vinculado ? "S" : "N") + Pad(Formas[i].Descricao, 15);
  };
  auto cnf = [this](size_t i) { return Pad(i < CNF.size() ? CNF[i] : std::string(), 15); };
  // A missing or empty name reads as 15 bytes of 0xFF, not blanks.
  auto rg = [this](size_t i) {
    if (i >= RGs.size() || RGs[i].empty()) return std::string(15, '\xFF');
    return Pad(RGs[i], 15);
  };

  if (cmd == "271") {
    Poe(r, 8, DataMovimento);
    // On sub-model 1 the COO reads "0000" while a print is still running.
    Poe(r, 14, (sub == 1 && imprimindo) ? std::string("0000") : Num(COO, 4));
    Poe(r, 20, Num(GrandeTotalCent, 17));
    Poe(r, 41, Num(CRZ, 4));
    Poe(r, 45, Num(VendaBrutaCent, 12));
    // Index 0 collects item cancellations ("04") and index 1 collects receipt cancellations
    // ("05").
    Poe(r, 61, Num(CancelamentosCent[0], 12));
    Poe(r, 77, Num(CancelamentosCent[1], 12));
    Poe(r, 93, Num(DescontosCent, 12));
    Poe(r, 117, Num(GNF, 4));
    Poe(r, 121, Num(CCF, 4));
    Poe(r, 125, std::string(1, Letra));
  } else if (cmd == "272") {
    Poe(r, 8, Pad(NumSerie, 11));
    Poe(r, 28, Num(CancelamentosISSCent, 12));
    Poe(r, 44, Num(DescontosISSCent, 12));
  } else if (cmd == "273") {
    Poe(r, 13, Pad(NumSerie, 9));
    Poe(r, 22, Num(IsencaoCent, 12));
    Poe(r, 34, Num(NaoTributadoCent, 12));
    Poe(r, 46, Num(SubstituicaoCent, 12));
    // Register 273 holds only rate position 1. Register 274 holds positions 2 to 8 and 275 holds 9
    // to 15, at 15-character steps that end by position 112.
    Poe(r, 94, totalAliquota(1));
  } else if (cmd == "274" || cmd == "275") {
    const int base = cmd == "274" ? 2 : 9;
    for (int i = 0; i < 7; ++i) Poe(r, 8 + 15 * static_cast<size_t>(i), totalAliquota(base + i));
  } else if (cmd == "276") {
    // Forms 1 to 7, each with a fixed "0001" in front. Register 277 continues with forms 8 to 10,
    // then A/B, then CNF slots 1 and 2, and 27L holds forms 11 to 20.
    for (size_t i = 0; i < 7; ++i) Poe(r, 8 + 16 * i, "0001" + Num(totalForma(i), 12));
  } else if (cmd == "277") {
    for (size_t i = 0; i < 3; ++i) Poe(r, 8 + 16 * i, "0001" + Num(totalForma(7 + i), 12));
    for (size_t i = 0; i < 2; ++i) Poe(r, 56 + 16 * i, Num(ContadoresAB[i], 4) + Num(TotaisABCent[i], 12));
    for (size_t i = 0; i < 2; ++i) Poe(r, 88 + 16 * i, totalCNF(i));
  } else if (cmd == "279" && sub <= 1) {
    Poe(r, 116, CRO);
  } else if (cmd.size() == 3 && Comeca(cmd, "27") && std::string("89ABCD").find(reg) != std::string::npos) {
    const size_t bloco = std::string("89ABCD").find(reg);
    for (size_t i = 0; i < 7; ++i) Poe(r, 8 + 16 * i, totalCNF(2 + bloco * 7 + i));
  } else if (cmd == "27E") {
    for (size_t i = 0; i < 6; ++i) Poe(r, 8 + 16 * i, totalCNF(44 + i));
  } else if (cmd == "27F") {
    Poe(r, 12, Num(AcrescimosCent, 12));
    Poe(r, 44, Num(AcrescimosISSCent, 12));
  } else if (cmd == "27G") {
    Poe(r, 8, Num(COOInicioDia, 4));
    Poe(r, 16, CRO);
    Poe(r, 28, Pad(Versao, 3));
  } else if (cmd == "27H") {
    Poe(r, 8, Pad(NumSerie, 20));
    Poe(r, 28, Pad(VersaoST, 12));
    Poe(r, 49, Num(GNF, 6));
    Poe(r, 55, Num(GRG, 6));
    Poe(r, 61, Num(CCF, 6));
    Poe(r, 73, Num(COO, 6));
    Poe(r, 79, Num(CDC, 4));
  } else if (cmd == "27J") {
    Poe(r, 8, Num(SubstituicaoISSCent, 12));
    Poe(r, 44, Num(NaoTributadoISSCent, 12));
    Poe(r, 80, Num(IsencaoISSCent, 12));
  } else if (cmd == "27K") {
    // Thirty 4-digit counters fill positions 8 to 127, the whole body.
    for (size_t i = 0; i < 30; ++i) Poe(r, 8 + 4 * i, Num(ContadoresRG[i], 4));
  } else if (cmd == "27L") {
    for (size_t i = 0; i < 10; ++i) Poe(r, 8 + 12 * i, Num(totalForma(10 + i), 12));
  } else if (cmd == "291") {
    Poe(r, 12, Pad(Cliche[0], 40));
    Poe(r, 53, Pad(Cliche[1], 40));
  } else if (cmd == "292") {
    Poe(r, 9, Pad(Cliche[2], 40));
    Poe(r, 50, Pad(Cliche[3], 40));
  } else if (cmd == "293" || cmd == "294" || cmd == "295") {
    const int largura = sub > 1 ? 7 : 16;
    int primeiro, n;
    size_t pos;
    if (cmd == "293") {
      Poe(r, 9, Pad(Cliche[4], 40));
      primeiro = 1, n = 4, pos = 49;
    } else if (cmd == "294") {
      primeiro = 5, n = 7, pos = 8;
    } else {
      primeiro = 12, n = 4, pos = 8;
    }
    for (int i = 0; i < n; ++i) Poe(r, pos + static_cast<size_t>(largura * i), aliquota(primeiro + i));
    if (cmd == "295") {
      if (sub >= 4) {
        for (size_t i = 0; i < 3; ++i) Poe(r, 36 + 16 * i, forma16(i));
      } else {
        // Here three 15-character descriptions are followed by three flag bytes. A flag is "N"
        // only for a listed form that is not linked, so a missing form reads "S".
        const size_t f = sub <= 1 ? 72 : 36;
        for (size_t i = 0; i < 3; ++i) {
          Poe(r, f + 15 * i, Pad(i < Formas.size() ? Formas[i].Descricao : "", 15));
          Poe(r, f + 45 + i, (i < Formas.size() && !Formas[i].Vinculado) ? "N" : "S");
        }
      }
    }
  } else if (cmd == "296") {
    // Forms 4 to 10, in the same two layouts as register 295, with the flags at 113 to 119.
    if (sub >= 4) {
      for (size_t i = 0; i < 7; ++i) Poe(r, 8 + 16 * i, forma16(3 + i));
    } else {
      for (size_t i = 0; i < 7; ++i) {
        Poe(r, 8 + 15 * i, Pad(3 + i < Formas.size() ? Formas[3 + i].Descricao : "", 15));
        Poe(r, 113 + i, (3 + i < Formas.size() && !Formas[3 + i].Vinculado) ? "N" : "S");
      }
    }
  } else if (cmd == "29Q") {
    for (size_t i = 0; i < 6; ++i) Poe(r, 8 + 16 * i, forma16(10 + i));
  } else if (cmd == "29R") {
    for (size_t i = 0; i < 4; ++i) Poe(r, 8 + 16 * i, forma16(16 + i));
  } else if (tabela && std::string("789ABCD").find(reg) != std::string::npos) {
    const size_t bloco = std::string("789ABCD").find(reg);
    const size_t n = (sub <= 1 && reg == '9') || reg == 'D' ? 4 : 8;
    for (size_t i = 0; i < n; ++i) Poe(r, 8 + 15 * i, cnf(bloco * 8 + i));
  } else if (tabela && reg >= 'H' && reg <= 'L') {
    // Letters H to L select owner records 0 to 4. Only H also carries the software date, at 71 on
    // sub-model 5 and at 67 otherwise.
    const Proprietario& p = Proprietarios[reg - 'H'];
    Poe(r, 8, Pad(p.CNPJ, 22));
    Poe(r, 30, Pad(p.IE, 21));
    Poe(r, 51, Pad(p.IM, 16));
    if (reg == 'H') Poe(r, sub == 5 ? 71 : 67, DataSwBasico);
  } else if (tabela && reg >= 'M' && reg <= 'P') {
    // RG names, eight per block: M, N and O give 24 and P gives the last 6 of the 30.
    const size_t bloco = static_cast<size_t>(reg - 'M');
    const size_t n = reg == 'P' ? 6 : 8;
    for (size_t i = 0; i < n; ++i) Poe(r, 8 + 15 * i, rg(bloco * 8 + i));
  }
  return r + "}";
}

bool SimSweda::DeISS(const std::string& aliquota) {
  // True when the code starts with 'S' (for example "S03") or has 'S' second (for example "FS1"),
  // and false for an empty code.
  return !aliquota.empty() && (aliquota[0] == 'S' || (aliquota.size() > 1 && aliquota[1] == 'S'));
}

bool SimSweda::Lanca(const std::string& aliquota, int64_t centavos) {
  if (aliquota.size() != 3) return false;
  const bool iss = aliquota[1] == 'S';
  switch (aliquota[0]) {
    case 'F': (iss ? SubstituicaoISSCent : SubstituicaoCent) += centavos; return true;
    case 'I': (iss ? IsencaoISSCent : IsencaoCent) += centavos; return true;
    case 'N': (iss ? NaoTributadoISSCent : NaoTributadoCent) += centavos; return true;
    default: break;
  }
  for (Aliquota& a : Aliquotas)
    if (a.Tipo == aliquota[0] && Num(a.Posicao, 2) == aliquota.substr(1, 2)) {
      a.TotalCent += centavos;
      return true;
    }
  return false;
}

void SimSweda::Lanca07(const std::string& codigo, int64_t centavos) {
  // One more (or, for a cancel, one less) entry in the slot's counter.
  const int passo = centavos < 0 ? -1 : 1;
  // The codes carry their blank, so "A" or "A1" does not match.
  if (codigo == "A " || codigo == "B ") {
    const size_t i = codigo == "A " ? 0 : 1;
    TotaisABCent[i] += centavos;
    ContadoresAB[i] += passo;
    return;
  }
  // Only two-character codes whose value is 01 to 50 reach a slot, and anything else is dropped. "
  // 5" reads as 0 and is dropped, while "5 " reads as 5.
  const int64_t n = Valor(codigo);
  if (codigo.size() == 2 && n >= 1 && n <= 50) {
    TotaisCNF[static_cast<size_t>(n - 1)] += centavos;
    ContadoresCNF[static_cast<size_t>(n - 1)] += passo;
  }
}

// Spreads a whole-receipt discount (negative) or surcharge over the rates this receipt booked,
// booking each part on the day's rate totals through Lanca. aliquotasCupom_ itself is left
// unchanged.
void SimSweda::Rateia(int64_t centavos) {
  RateiaNasAliquotas(aliquotasCupom_, centavos,
                     [this](const std::string& aliq, int64_t parte) { Lanca(aliq, parte); });
}

// Payments are keyed by description, so of two forms with the same description the later one's
// total is the one kept.
Livros SimSweda::LivrosDaImpressora() const {
  Livros l;
  l.Conhecidos = true;
  l.COO = COO;
  l.CCF = CCF;
  l.GNF = GNF;
  l.CRO = Valor(CRO);
  l.CRZ = CRZ;
  l.Aberto = aberto_;
  LivrosDoCupomEDoDia(*this, itensCupom_, subtotalCupomCent_, pagoCupomCent_, l);
  for (size_t i = 0; i < Formas.size(); ++i) l.PagamentosCent[Formas[i].Descricao] = Formas[i].TotalCent;
  return l;
}

// The snapshot comes first, so the record carries the counters from before this Z. The Z then
// takes its own CRZ and COO. The start-of-day COO is what ContadorSeguinte gives for the COO the Z
// took.
void SimSweda::ReduzZ() {
  // The Z record is the day's books; then a new day starts with the grand
  // total carried on.
  Reducoes.push_back(LivrosDaImpressora());
  AvancaCRZ();
  AvancaCOO();
  NovoDia();
  COOInicioDia = ContadorSeguinte(COO, DigitosCOO());
  cancelavel_ = NadaACancelar;
  FlagZ = ' ';
}

// Clears only the day's figures. GrandeTotalCent, the counters (COO, CCF, GNF, CRZ, GRG),
// ContadoresRG and the lists of rates, forms and names are kept, and only their totals go back to
// 0.
void SimSweda::NovoDia() {
  VendaBrutaCent = 0;
  CancelamentosCent[0] = CancelamentosCent[1] = 0;
  DescontosCent = AcrescimosCent = 0;
  IsencaoCent = NaoTributadoCent = SubstituicaoCent = 0;
  CancelamentosISSCent = DescontosISSCent = AcrescimosISSCent = 0;
  IsencaoISSCent = NaoTributadoISSCent = SubstituicaoISSCent = 0;
  for (Aliquota& a : Aliquotas) a.TotalCent = 0;
  for (Forma& f : Formas) f.TotalCent = 0;
  std::fill(TotaisCNF.begin(), TotaisCNF.end(), 0);
  std::fill(ContadoresCNF.begin(), ContadoresCNF.end(), 0);
  TotaisABCent[0] = TotaisABCent[1] = 0;
  ContadoresAB[0] = ContadoresAB[1] = 0;
  NaoFiscalDiaCent = 0;
  CuponsCancelados = NaoFiscaisCancelados = 0;
}

// Queries answer regardless of paper and leave Contador unchanged. Acting commands that succeed
// advance Contador before replying, so the reply carries the new value. Refusals advance nothing.
void SimSweda::Executa(const std::string& cmd) {
  auto envia = [this](const std::string& resposta) { Envia(resposta); };
  if (EnviaRespostaFixa(cmd)) return;
  if (EnviaRecusa(Recusas, cmd, [](const Recusa& r) { return ".-" + r.Codigo + r.Texto + "}"; })) return;

  const bool imprimindo = Imprimindo();
  const int sub = SubModelo();
  // Example: idle, no cheque in place and enough paper gives ".-P040000" followed by the counter
  // and "}".
  if (cmd == "23") {
    envia(".-P" + std::string(imprimindo ? "6" : "0") + (ChequePosicionado ? "0" : "4") +
          ((PoucoPapel || FimPapel) ? "5" : "0") + "00" + Contador4() + "}");
    return;
  }
  if (cmd == "28") {
    envia(Status28());
    return;
  }
  // Every 3-character "27x" or "29x" is answered, even with a letter Registrador does not know.
  if (cmd.size() == 3 && (Comeca(cmd, "27") || Comeca(cmd, "29"))) {
    envia(Registrador(cmd));
    return;
  }
  if (cmd == "22" || cmd == "43") {
    // The digit is "0" when the drawer is open and "1" when it is closed.
    envia(std::string(".+G00") + (GavetaAberta ? "0" : "1") + "}");
    return;
  }
  if (cmd == "++") {
    // The transfer stays open after its end mark: a further "++" answers
    // the end mark again.
    envia(Capturando() ? BlocoRelatorio(false) : ".-0010NENHUM RELATORIO EM TRANSFERENCIA}");
    return;
  }
  // Ends any report transfer and answers success without advancing Contador.
  if (cmd == "41") {
    EncerraCaptura();
    envia(Sucesso());
    return;
  }

  // A command that acts: paper first.
  if (FimPapel) {
    // Refused without advancing Contador, and before any state changes.
    envia(".-P005" + std::string("00") + Contador4() + "}");
    return;
  }
  auto refusa = [&](const std::string& codigo, const std::string& texto) { envia(".-" + codigo + texto + "}"); };

  // The report's first line rides in the reply, and Contador advances first. The callers return
  // straight after, so the low-paper check at the end never applies to these commands.
  auto inicioCaptura = [&]() {
    const std::string primeira = IniciaCaptura();
    ++Contador;
    envia(Sucesso(primeira));
  };
  const bool vendas = Documento == "VENDAS";
  // A non-fiscal receipt with an item is paid like a sale.
  const bool pagavel = vendas || (Documento == "N.FISCAL" && SubtotalCent > 0);

  if (Comeca(cmd, "17")) {
    // A sale opens only with no document open. It takes a new COO and CCF, and cooUltimoCupom_
    // keeps that COO for a later "1900". The books of the previous receipt are dropped here, so it
    // can no longer be cancelled.
    if (LetraStatus != 'C') return refusa("0001", "CUPOM ABERTO");
    LetraStatus = 'A';
    Documento = "VENDAS";
    SubEstado = "01";
    SubtotalCent = RestanteCent = 0;
    Itens = 0;
    AvancaCOO();
    ++CCF;
    cooUltimoCupom_ = COO;
    aberto_ = Livros::CupomFiscal;
    itensCupom_.clear();
    aliquotasCupom_.clear();
    pagamentosCupom_.clear();
    subtotalCupomCent_ = pagoCupomCent_ = 0;
    cancelavel_ = NadaACancelar;
    Imprime();
  } else if (Comeca(cmd, "01")) {
    if (!vendas || LetraStatus != 'A') return refusa("0002", "CUPOM NAO ABERTO");
    // The layout is fixed (0-based): quantity in 7 digits at 15, unit price in 9 digits at 22,
    // total in 12 digits at 31, '~' at 43 and the rate code at 67–69. That is why at least 70
    // characters are needed. Quantity and price each carry three decimals.
    if (cmd.size() < 70 || cmd[43] != '~') return refusa("0003", "FORMATO INVALIDO");
    const int64_t total = Valor(cmd.substr(31, 12));
    ItemRegistrado item;
    item.Qtd = Valor(cmd.substr(15, 7));
    item.CasasQtd = 3;
    item.Preco = Valor(cmd.substr(22, 9));
    item.CasasPreco = 3;
    item.TotalCent = CentavosDoItem(item, ArredondaItem());
    // The stated total must equal what CentavosDoItem computes for this model, and the quantity
    // must be positive. Any mismatch is refused before anything is booked.
    if (item.Qtd <= 0 || item.TotalCent != total) return refusa("0003", "FORMATO INVALIDO");
    const std::string aliq = cmd.substr(67, 3);
    // Lanca both checks and books, so an unknown rate is refused with no total changed.
    if (!Lanca(aliq, total)) return refusa("0004", "ALIQUOTA NAO PROGRAMADA");
    aliquotasCupom_[aliq] += total;
    itensCupom_.push_back({aliq, total, 0, false});
    SubtotalCent += total;
    subtotalCupomCent_ = SubtotalCent;
    VendaBrutaCent += total;
    GrandeTotalCent += total;
    ItensVendidos.push_back(item);
    ++Itens;
  } else if (Comeca(cmd, "02")) {
    // The discount of the last item sold.
    if (!vendas || LetraStatus != 'A' || itensCupom_.empty() || itensCupom_.back().Cancelado)
      return refusa("0002", "CUPOM NAO ABERTO");
    const int64_t v = Valor(cmd.substr(cmd.size() - 12));
    ItemCupom& item = itensCupom_.back();
    // The amount comes from the last 12 characters and must be below the item's net value. With a
    // total of 1000 and 200 already discounted, 1 to 799 is accepted.
    if (v <= 0 || v >= item.TotalCent - item.DescontoCent) return refusa("0010", "DESCONTO INVALIDO");
    item.DescontoCent += v;
    Lanca(item.Aliquota, -v);
    aliquotasCupom_[item.Aliquota] -= v;
    SubtotalCent -= v;
    subtotalCupomCent_ = SubtotalCent;
    (DeISS(item.Aliquota) ? DescontosISSCent : DescontosCent) += v;
  } else if (Comeca(cmd, "03")) {
    if (!vendas || LetraStatus != 'A') return refusa("0002", "CUPOM NAO ABERTO");
    const int64_t v = Valor(cmd.substr(cmd.size() - 12));
    // Must be below the subtotal, so a subtotal of 500 accepts 1 to 499. The discount is spread on
    // the day's rates, but the receipt's own rate book is not reduced.
    if (v <= 0 || v >= SubtotalCent) return refusa("0010", "DESCONTO INVALIDO");
    Rateia(-v);
    SubtotalCent -= v;
    subtotalCupomCent_ = SubtotalCent;
    DescontosCent += v;
  } else if (Comeca(cmd, "115")) {
    if (!vendas || LetraStatus != 'A') return refusa("0002", "CUPOM NAO ABERTO");
    // The surcharge is 11 digits starting at index 8.
    const int64_t v = Valor(cmd.substr(8, 11));
    if (v <= 0) return refusa("0010", "ACRESCIMO INVALIDO");
    Rateia(v);
    SubtotalCent += v;
    subtotalCupomCent_ = SubtotalCent;
    AcrescimosCent += v;
    // A surcharge is sold: the gross sale and the grand total take it.
    VendaBrutaCent += v;
    GrandeTotalCent += v;
  } else if (cmd == "10") {
    // Bare "10" enters payment with the whole subtotal still to pay. pagavel also lets a
    // non-fiscal document with a positive subtotal be paid.
    if (!pagavel) return refusa("0005", "SEM CUPOM");
    LetraStatus = 'P';
    SubEstado = "02";
    RestanteCent = SubtotalCent;
  } else if (Comeca(cmd, "10")) {
    // The code is a 1-based index into Formas ("02" is the second form), followed by a 12-digit
    // amount.
    const size_t codigo = static_cast<size_t>(Valor(cmd.substr(2, 2)));
    const int64_t v = Valor(cmd.substr(4, 12));
    if (!pagavel) return refusa("0005", "SEM CUPOM");
    if (codigo < 1 || codigo > Formas.size()) return refusa("0006", "FORMA NAO PROGRAMADA");
    // A payment without a preceding bare "10" enters payment by itself. Once the remainder is 0,
    // any further payment is refused.
    if (LetraStatus == 'P' && RestanteCent == 0) return refusa("0011", "CUPOM JA PAGO");
    if (LetraStatus != 'P') {
      LetraStatus = 'P';
      RestanteCent = SubtotalCent;
    }
    // Overpaying clamps the remainder at 0, but the form still books the full amount: a subtotal
    // of 1000 paid with 1500 leaves 0 remaining and 1500 on the form. pagoUltimoCent_ keeps the
    // amount for a linked receipt ("1900").
    RestanteCent = std::max<int64_t>(0, RestanteCent - v);
    Formas[codigo - 1].TotalCent += v;
    pagamentosCupom_[codigo - 1] += v;
    pagoCupomCent_ += v;
    pagoUltimoCent_ = v;
    if (RestanteCent == 0) SubEstado = "08";
  } else if (Comeca(cmd, "12")) {
    // The D printers take a second close after a report ("12N"): nothing
    // is open then, and nothing happens.
    if (LetraStatus == 'C' && sub == 4 && cmd == "12N") {
      ++Contador;
      return envia(Sucesso());
    }
    if (LetraStatus == 'C') return refusa("0002", "CUPOM NAO ABERTO");
    // A sale closes only when fully paid, while other documents close at any point.
    if (vendas && (LetraStatus != 'P' || RestanteCent > 0)) return refusa("0007", "PAGAMENTO INCOMPLETO");
    if (Documento == "N.FISCAL" || Documento == "LEIT. X") ++GNF;
    // A report, a linked receipt or a reversal closed leaves the last
    // receipt as cancellable as it was.
    if (aberto_ == Livros::CupomFiscal) cancelavel_ = UltimoCupom;
    else if (aberto_ == Livros::NaoFiscal) cancelavel_ = UltimoNaoFiscal;
    // The receipt's books are kept after closing so that a later "05" can reverse them.
    aberto_ = Livros::Nenhum;
    LetraStatus = 'C';
    Documento.clear();
    SubEstado = "00";
    SubtotalCent = RestanteCent = NaoFiscalCent = 0;
    Itens = 0;
    Imprime();
  } else if (cmd == "05") {
    // The older printers cancel a non-fiscal receipt only once it is paid
    // and closed; the ST cancels it open.
    if (Documento == "N.FISCAL" && SubModelo() < 5) return refusa("0008", "CANCELAMENTO NAO PERMITIDO");
    const bool aberto = LetraStatus != 'C';
    const bool naoFiscal = aberto ? aberto_ == Livros::NaoFiscal : cancelavel_ == UltimoNaoFiscal;
    // An open document can be cancelled only if it is a sale or its own non-fiscal receipt, so an
    // open linked receipt is refused. A closed one can be cancelled only if cancelavel_ names
    // something.
    if (aberto ? !(vendas || naoFiscal) : cancelavel_ == NadaACancelar)
      return refusa("0008", "CANCELAMENTO NAO PERMITIDO");
    if (naoFiscal) {
      for (const auto& [codigo, v] : cnfCupom_) Lanca07(codigo, -v);
      NaoFiscalDiaCent -= naoFiscalCupomCent_;
      ++NaoFiscaisCancelados;
    } else {
      // The receipt's rates go back by what it booked; the day keeps the
      // gross sale and counts the receipt as cancelled.
      for (const auto& [aliq, v] : aliquotasCupom_) Lanca(aliq, -v);
      CancelamentosCent[1] += subtotalCupomCent_;
      ++CuponsCancelados;
    }
    // Payments go back to their forms in both cases. The books are then cleared, so a second "05"
    // is refused.
    for (const auto& [forma, v] : pagamentosCupom_) Formas[forma].TotalCent -= v;
    pagamentosCupom_.clear();
    aliquotasCupom_.clear();
    cnfCupom_.clear();
    cancelavel_ = NadaACancelar;
    // Only cancelling a closed receipt takes a new COO.
    if (!aberto) AvancaCOO();
    aberto_ = Livros::Nenhum;
    LetraStatus = 'C';
    Documento.clear();
    SubEstado = "00";
    SubtotalCent = RestanteCent = NaoFiscalCent = 0;
    Imprime();
  } else if (Comeca(cmd, "04")) {
    if (!vendas || LetraStatus != 'A') return refusa("0002", "CUPOM NAO ABERTO");
    // A 3-digit, 1-based item number, with the command exactly 5 characters long ("04002" is the
    // second item).
    const int64_t n = Valor(cmd.substr(2, 3));
    if (cmd.size() != 5 || n < 1 || n > static_cast<int64_t>(itensCupom_.size()))
      return refusa("0012", "ITEM INEXISTENTE");
    ItemCupom& item = itensCupom_[static_cast<size_t>(n - 1)];
    if (item.Cancelado) return refusa("0013", "ITEM JA CANCELADO");
    // The net value is what comes off: an item of 1000 with 200 discounted takes 800 off the
    // subtotal and adds 800 to the item cancellation total (or to its ISS variant).
    const int64_t liquido = item.TotalCent - item.DescontoCent;
    item.Cancelado = true;
    Lanca(item.Aliquota, -liquido);
    aliquotasCupom_[item.Aliquota] -= liquido;
    SubtotalCent -= liquido;
    subtotalCupomCent_ = SubtotalCent;
    (DeISS(item.Aliquota) ? CancelamentosISSCent : CancelamentosCent[0]) += liquido;
  } else if (Comeca(cmd, "19")) {
    // Another copy of a linked receipt may be opened over the one in print.
    const bool outraVia = Comeca(cmd, "1900") && Documento == "N.FISCAL";
    if (LetraStatus != 'C' && !outraVia) return refusa("0001", "CUPOM ABERTO");
    // A linked receipt names the receipt it belongs to by four digits: the
    // last four of the COO (all there is of it on the older printers), or
    // blanks for the last receipt.
    if (Comeca(cmd, "1900")) {
      // Four blanks mean the last receipt. Otherwise the 4 digits must match the last four digits
      // of the sale's COO.
      const std::string coo = cmd.substr(4, 4);
      if (cmd.size() < 10 || (coo != "    " && coo != Num(cooUltimoCupom_, 4)))
        return refusa("0009", "COO NAO CONFERE");
    }
    LetraStatus = 'A';
    Documento = "N.FISCAL";
    SubEstado = "01";
    // A linked receipt carries the last payment's amount, and at least 1.
    NaoFiscalCent = Comeca(cmd, "1900") ? std::max<int64_t>(1, pagoUltimoCent_) : 0;
    // Another copy leaves aberto_ and the receipt's books as they were. Each opening, copy or not,
    // takes a COO.
    if (!outraVia) {
      aberto_ = Comeca(cmd, "1900") ? Livros::Vinculado : Livros::NaoFiscal;
      if (aberto_ == Livros::NaoFiscal) {
        cnfCupom_.clear();
        pagamentosCupom_.clear();
        naoFiscalCupomCent_ = subtotalCupomCent_ = pagoCupomCent_ = 0;
        itensCupom_.clear();
        cancelavel_ = NadaACancelar;
      }
    }
    AvancaCOO();
    Imprime();
  } else if (Comeca(cmd, "07")) {
    if (Documento != "N.FISCAL") return refusa("0002", "CUPOM NAO ABERTO");
    // The 2-character CNF code sits at index 2 and the 12-digit amount at index 4.
    const int64_t v = Valor(cmd.substr(4, 12));
    NaoFiscalCent += v;
    SubtotalCent += v;
    // Only a document's own non-fiscal receipt feeds the day's non-fiscal total and the receipt's
    // CNF book used by "05". A linked receipt's entry is still booked on the slot.
    if (aberto_ == Livros::NaoFiscal) {
      cnfCupom_[cmd.substr(2, 2)] += v;
      naoFiscalCupomCent_ += v;
      subtotalCupomCent_ = SubtotalCent;
      NaoFiscalDiaCent += v;
    }
    Lanca07(cmd.substr(2, 2), v);
  } else if (cmd == "13N") {
    if (LetraStatus != 'C') return refusa("0001", "CUPOM ABERTO");
    AvancaCOO();
    FlagX = ' ';
    cancelavel_ = NadaACancelar;
    Imprime();
  } else if (Comeca(cmd, "13S")) {
    if (LetraStatus != 'C') return refusa("0001", "CUPOM ABERTO");
    LetraStatus = 'A';
    Documento = RelatorioComoLeituraX ? "LEIT. X" : "N.FISCAL";
    NaoFiscalCent = 0;
    aberto_ = Livros::Relatorio;
    cancelavel_ = NadaACancelar;
    AvancaCOO();
    ++GRG;
    Imprime();
  } else if (cmd == "13|" || ((Comeca(cmd, "15") || Comeca(cmd, "16")) && cmd.find('|') != std::string::npos) ||
             Comeca(cmd, "55") || Comeca(cmd, "56")) {
    inicioCaptura();
    return;
  } else if (Comeca(cmd, "080")) {
    // Keeps the text after "080". The test comes before the one for "08", so "08" followed by text
    // counts as a line and does not close.
    Impressos.push_back(cmd.substr(3));
  } else if (cmd == "08") {
    aberto_ = Livros::Nenhum;
    LetraStatus = 'C';
    Documento.clear();
    Imprime();
  } else if (Comeca(cmd, "089") || cmd == "087") {
  } else if (Comeca(cmd, "14")) {
    if (LetraStatus != 'C') return refusa("0001", "CUPOM ABERTO");
    ReduzZ();
    Imprime();
  } else if (Comeca(cmd, "15") || Comeca(cmd, "16")) {
    AvancaCOO();
    Imprime();
  } else if (cmd == "21" || cmd == "42") {
    // The drawer is never closed here, so once open it stays open.
    GavetaAberta = true;
  } else if (Comeca(cmd, "24")) {
    Imprime();
  } else if (cmd == "53") {
    // The reversal of a payment's linked receipt: a document of its own,
    // closed by "12"; the receipt it belongs to can then be cancelled.
    if (LetraStatus == 'C') {
      LetraStatus = 'A';
      Documento = "N.FISCAL";
      aberto_ = Livros::Vinculado;
      AvancaCOO();
      Imprime();
    }
  } else if (cmd == "25" || Comeca(cmd, "44") || Comeca(cmd, "35") || Comeca(cmd, "57")) {
  } else if (Comeca(cmd, "36")) {
    // "36S" turns the flag on, and any other "36" form turns it off.
    HorarioVerao = cmd.size() > 2 && cmd[2] == 'S';
  } else if (Comeca(cmd, "33")) {
    // Exactly 9 characters: the type at 2, a 2-digit position and a 4-digit rate ("33T011800").
    // The new rate is appended even when its position exists, and lookups by position then find
    // the earlier rate first.
    if (cmd.size() != 9) return refusa("0003", "FORMATO INVALIDO");
    const int pos = static_cast<int>(Valor(cmd.substr(3, 2)));
    Aliquotas.push_back({cmd[2], pos, static_cast<int>(Valor(cmd.substr(5, 4)))});
  } else if (Comeca(cmd, "38N")) {
    const std::string t = cmd.substr(3);
    // Sub-model 5 fills the first empty name from index 2 with up to 15 characters. Other models
    // replace every name from index 2 with 15-character chunks, trailing blanks trimmed, at most
    // 50 names, and an all-blank chunk leaves its name empty. The A and B entries are never
    // touched.
    if (sub == 5) {
      auto livre = std::find(CNF.begin() + 2, CNF.end(), "");
      if (livre == CNF.end()) return refusa("0009", "TABELA CHEIA");
      *livre = t.substr(0, 15);
    } else {
      for (size_t i = 2; i < CNF.size(); ++i) CNF[i].clear();
      for (size_t i = 0; i * 15 < t.size() && i + 2 < CNF.size(); ++i) {
        std::string e = t.substr(i * 15, 15);
        e.erase(e.find_last_not_of(' ') + 1);
        CNF[i + 2] = e;
      }
    }
  } else if (Comeca(cmd, "39")) {
    const std::string t = cmd.substr(2);
    // Entries are 16 characters on sub-model 3 and later, led by a flag where only 'N' means not
    // linked, and 15 characters before that, always linked. Only sub-model 5 appends, and the
    // others replace the whole list, totals included.
    const bool comFlag = sub >= 3;
    const size_t largura = comFlag ? 16 : 15;
    if (sub != 5) Formas.clear();
    for (size_t i = 0; i * largura < t.size(); ++i) {
      const std::string e = t.substr(i * largura, largura);
      std::string d = comFlag ? e.substr(1) : e;
      d.erase(d.find_last_not_of(' ') + 1);
      Formas.push_back({d, comFlag ? e[0] != 'N' : true});
    }
  } else if (Comeca(cmd, "32")) {
    std::string d = cmd.substr(2);
    d.erase(d.find_last_not_of(' ') + 1);
    // Index 0 is never replaced, and a full table is refused.
    auto livre = std::find(RGs.begin() + 1, RGs.end(), "");
    if (livre == RGs.end()) return refusa("0009", "TABELA CHEIA");
    *livre = d;
  } else {
    return refusa("0099", "COMANDO INVALIDO");
  }
  // With low paper the command has already taken effect and Contador has advanced, yet the reply
  // is the paper refusal.
  ++Contador;
  if (PoucoPapel) {
    envia(".-P005" + std::string("00") + Contador4() + "}");
    return;
  }
  envia(Sucesso());
}

}  // namespace vorn::sim
