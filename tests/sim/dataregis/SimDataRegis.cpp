/*
 * Simulates a DataRegis fiscal printer of the 03, 04, 05 or 06 form on the framed protocol the
 * driver speaks. Recebe cuts host bytes into FE frames, stays silent on a bad check byte and
 * passes each command to Executa. Reads, built by Dados, answer BS CR and a first data block; each
 * further block follows an EOT from the host. Acting commands, run by ExecutaAcao, answer ACK CR
 * and leave their result letter for the next poll "R". ExecutaAcao moves the books (receipt items,
 * rate and method totals, the day's figures), which LivrosDaImpressora reports and ReduzZ records
 * and clears; armed faults are spent as they fire.
 */
#include "sim/dataregis/SimDataRegis.h"
#include "sim/ItensVendidos.h"

#include <algorithm>
#include <cstdlib>

#include "drivers/comum/Controle.h"

namespace vorn::sim {

using ctl::ACK;
using ctl::BS;
using ctl::CR;
using ctl::EOT;
using ctl::SUB;

namespace {

// Start byte of every host frame and every reply block.
constexpr char FE = static_cast<char>(0xFE);

// Check byte of a frame or block: the byte sum of letter, count and data, modulo 256.
uint8_t Soma(const std::string& s) {
  unsigned soma = 0;
  for (unsigned char c : s) soma += c;
  return static_cast<uint8_t>(soma & 0xFF);
}

// The digits of |v| in exactly n places, zero-padded, or only the last n when longer:
// Zeros(-1234567, 4) is "4567". The sign is dropped, so a signed field carries its own mark (see
// "C").
std::string Zeros(int64_t v, int n) {
  std::string s = std::to_string(v < 0 ? -v : v);
  if (s.size() > static_cast<size_t>(n)) s = s.substr(s.size() - static_cast<size_t>(n));
  return std::string(static_cast<size_t>(n) - s.size(), '0') + s;
}

std::string Preenche(const std::string& s, size_t n, char c = ' ') {
  return s.size() >= n ? s.substr(0, n) : s + std::string(n - s.size(), c);
}

bool SoDigitos(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

// -1 for anything but a non-empty digit string, so a blank or malformed field fails the range
// checks of the callers.
int64_t Num(const std::string& s) { return SoDigitos(s) ? std::atoll(s.c_str()) : -1; }

}  // namespace

SimDataRegis::SimDataRegis(const std::string& variante) : Variante(variante) {
  // A distinct total on every rate, so a total read from its neighbour's
  // entry, or one character off, shows.
  // Every digit of a rate and of its 14-digit total is served: first and
  // last non-zero, so a field read one character off (a digit lost at one
  // end, a blank or the next field taken at the other) shows.
  Aliquotas = {{'T', 1825, 12345678901231}, {'T', 1275, 23456789012342}, {'F', 0, 34567890123453},
               {'I', 0, 45678901234564},    {'N', 0, 56789012345675},    {'S', 5125, 67891234567896}};
  // Methods 1 and 2 are linked (the 05/06 "L" list marks them T). CNFsW in order are the
  // non-fiscal types 90, 91 and on, each with its own total.
  Formas = {{"DINHEIRO", false}, {"CHEQUE", true}, {"CARTAO", true}};
  CNFsQ = {"SANGRIA", "SUPRIMENTO"};
  CNFsW = {{"RECARGA"}, {"TAXA"}};
  Unidades = {{0, "UN"}, {1, "KG"}};
}

// Host frame: FE, sequence byte, command letter, count of the bytes after the letter, those bytes,
// and the Soma of letter, count and bytes. cmd must not be empty; "PS" gives FE seq 'P' 0x01 'S'
// check.
std::string SimDataRegis::Quadro(int seq, const std::string& cmd) {
  std::string corpo;
  corpo += cmd[0];
  corpo += static_cast<char>(cmd.size() - 1);
  corpo += cmd.substr(1);
  std::string q;
  q += FE;
  q += static_cast<char>(seq);
  q += corpo;
  q += static_cast<char>(Soma(corpo));
  return q;
}

uint8_t SimDataRegis::CheckBloco(char letra, const std::string& dados) {
  std::string corpo;
  corpo += letra;
  corpo += static_cast<char>(dados.size() & 0xFF);
  corpo += dados;
  return Soma(corpo);
}

// The appended byte adds its own value and one to the count byte, so it must be alvo less (the
// check without it plus one), modulo 256.
char SimDataRegis::AcertaCheck(char letra, const std::string& dados, uint8_t alvo) {
  // The count grows by one with the appended byte.
  const uint8_t semByte = CheckBloco(letra, dados) + 1;
  return static_cast<char>(static_cast<uint8_t>(alvo - semByte));
}

// Like a host frame, then CR, with SUB before the CR on a reply's last block. A pending
// CorrompeProximoCheck garbles only this block's check.
std::string SimDataRegis::Bloco(int seq, char letra, const std::string& dados, bool ultimo) {
  char check = static_cast<char>(CheckBloco(letra, dados));
  if (CorrompeProximoCheck) {
    check = static_cast<char>(check ^ 0x55);
    CorrompeProximoCheck = false;
  }
  std::string b;
  b += FE;
  b += static_cast<char>(seq);
  b += letra;
  b += static_cast<char>(dados.size() & 0xFF);
  b += dados;
  b += check;
  if (ultimo) b += SUB;
  b += CR;
  return b;
}

// Without a channel there is no clock, so the printer never counts as printing.
bool SimDataRegis::Imprimindo() const { return Canal() && Canal()->AgoraMs() < ImprimindoAteMs; }
void SimDataRegis::Imprime() {
  if (Canal()) ImprimindoAteMs = Canal()->AgoraMs() + ImpressaoMs;
}

std::string SimDataRegis::Status() {
  // State letter, paper sensor, the printing mark, drawer sensor, filler,
  // status of the last command.
  std::string s;
  s += EstadoLetra;
  s += PoucoPapel ? 'N' : 'S';
  s += Imprimindo() ? 'X' : ' ';
  s += GavetaAberta ? 'S' : 'N';
  const std::string cauda(1, statusPendente_);
  // ProximoCheckStatus aims one status block's check byte; otherwise ChecksTerminadores makes the
  // checks alternate CR, SUB, CR by polls answered, so a CR or SUB sits right before the real
  // terminator.
  int alvo = ProximoCheckStatus;
  ProximoCheckStatus = -1;
  if (alvo < 0 && ChecksTerminadores) alvo = (statusEnviados_ % 2 == 0) ? CR : SUB;
  ++statusEnviados_;
  // No target: a blank filler, so the block is six bytes either way.
  if (alvo < 0) return s + ' ' + cauda;
  // The filler that gives the block the wanted check byte.
  const uint8_t semFiller = CheckBloco('R', s + cauda) + 1;
  // The sum ignores where the filler sits; e.g. target CR (13) with 200 before the filler (counted
  // at six bytes) gives 13 - 200 = 69 modulo 256.
  s += static_cast<char>(static_cast<uint8_t>(alvo - semFiller));
  return s + cauda;
}

void SimDataRegis::Recebe(const std::string& bytes) {
  // Bytes build up across calls; a frame is taken only once all of it has arrived.
  entrada_ += bytes;
  for (;;) {
    if (entrada_.empty()) return;
    // EOT from the host asks for the next block of a reply still pending; with none it is only
    // counted.
    if (entrada_[0] == EOT) {
      entrada_.erase(0, 1);
      ++EOTs;
      if (!pendentes_.empty()) {
        const std::string b = pendentes_.front();
        pendentes_.erase(pendentes_.begin());
        Responde(b);
      }
      continue;
    }
    if (entrada_[0] != FE) {
      entrada_.erase(0, 1);
      continue;
    }
    // Five fixed bytes (FE, sequence, letter, count, check) around n data bytes: "PS" is a
    // six-byte frame.
    if (entrada_.size() < 5) return;
    const size_t n = static_cast<uint8_t>(entrada_[3]);
    if (entrada_.size() < 5 + n) return;
    const std::string quadro = entrada_.substr(0, 5 + n);
    entrada_.erase(0, 5 + n);
    // Every whole frame is logged here, damaged or not; the check covers bytes 2 to 3 + n.
    Quadros.push_back(quadro);
    // A damaged frame is not taken: the printer stays silent.
    if (static_cast<uint8_t>(quadro.back()) != Soma(quadro.substr(2, 2 + n))) continue;
    const int seq = static_cast<uint8_t>(quadro[1]);
    std::string cmd;
    cmd += quadro[2];
    cmd += quadro.substr(4, n);
    Executa(seq, cmd);
  }
}

void SimDataRegis::Executa(int seq, const std::string& cmd) {
  // Sequence bytes are logged for every whole frame, polls and NAKed ones included.
  Sequencias.push_back(seq);
  // A NAK replaces the frame entirely: nothing runs, Comandos and the pending status are
  // unchanged.
  if (NakProximos > 0) {
    --NakProximos;
    Responde(std::string(1, ctl::NAK) + CR);
    return;
  }
  if (cmd == "R") {
    ++Polls;
    // CorrompeStatusDepoisDe counts polls down: with 2 the first two polls are clean, the third is
    // garbled, and it then stays at -1.
    if (CorrompeStatusDepoisDe >= 0 && CorrompeStatusDepoisDe-- == 0) CorrompeProximoCheck = true;
    if (StatusDefeituosos > 0) {
      --StatusDefeituosos;
      CorrompeProximoCheck = true;
    }
    // The status of the last command stays until the next one: a poll
    // asked again tells the same.
    const std::string s = Status();
    Responde(std::string(1, BS) + CR + Bloco(seq, 'R', s, true));
    return;
  }
  Comandos.push_back(cmd);
  // A new command drops blocks of an earlier reply that the host never asked for.
  pendentes_.clear();
  char erro = 'K';
  // An armed error matches by command prefix and is spent by its first match in key order; the
  // command then gets neither reply data nor its action.
  for (auto it = Erros.begin(); it != Erros.end(); ++it)
    if (cmd.compare(0, it->first.size(), it->first) == 0) {
      erro = it->second;
      Erros.erase(it);
      break;
    }
  std::string dados;
  bool temDados = erro == 'K' && Dados(cmd, dados);
  // A canned reply replaces the computed data once; so does a list of ready blocks, and an empty
  // list lets the command run as an action instead.
  if (auto it = Respostas.find(cmd); erro == 'K' && it != Respostas.end()) {
    dados = it->second;
    temDados = true;
    Respostas.erase(it);
  }
  std::vector<std::string> partes;
  if (auto it = RespostasEmBlocos.find(cmd); erro == 'K' && it != RespostasEmBlocos.end()) {
    partes = it->second;
    temDados = !partes.empty();
    RespostasEmBlocos.erase(it);
  } else if (temDados) {
    partes = Cortes(cmd[0], dados);
  }
  // A read leaves the status letter of the last action as it was.
  if (temDados) {
    std::vector<std::string> blocos;
    for (size_t i = 0; i < partes.size(); ++i) blocos.push_back(Bloco(seq, cmd[0], partes[i], i + 1 == partes.size()));
    std::string primeiro = std::string(1, BS) + CR;
    // EsperaAntes, one-shot, sends BS CR alone and the first block after a delay of 150.
    if (EsperaAntes) {
      Responde(primeiro);
      EsperaAntes = false;
      Responde(blocos[0], 150);
    } else {
      Responde(primeiro + blocos[0]);
    }
    pendentes_.assign(blocos.begin() + 1, blocos.end());
    return;
  }
  // A refusal without a letter of its own, or an unknown command, leaves 'I'.
  if (erro == 'K' && !ExecutaAcao(cmd, erro) && erro == 'K') erro = 'I';
  // The drawer command answers EOT CR instead of ACK and keeps the earlier status letter.
  if (cmd == "N" && erro == 'K') {
    Responde(std::string(1, EOT) + CR);
    return;
  }
  // Acting commands answer ACK CR; the letter ('K' done) is what the next poll reports.
  statusPendente_ = erro;
  Responde(std::string(1, ACK) + CR);
}

std::vector<std::string> SimDataRegis::Cortes(char letra, const std::string& dados) const {
  // Blocks of TamanhoBloco bytes, at least one; empty data still gives one empty block, as the
  // do-while pushes once.
  const size_t tamanho = static_cast<size_t>(TamanhoBloco > 0 ? TamanhoBloco : 1);
  std::vector<std::string> partes;
  size_t p = 0;
  do {
    size_t n = std::min(tamanho, dados.size() - p);
    // Where the answer goes on, the cut is free: the longest block (not
    // over the size) whose check byte is CR or SUB, when there is one.
    if (ChecksTerminadores && p + n < dados.size())
      for (size_t m = n; m >= 1; --m) {
        // Shorter cuts are tried down to one byte; with none giving CR or SUB the full size
        // stands. The last block is never moved.
        const uint8_t c = CheckBloco(letra, dados.substr(p, m));
        if (c == static_cast<uint8_t>(CR) || c == static_cast<uint8_t>(SUB)) {
          n = m;
          break;
        }
      }
    partes.push_back(dados.substr(p, n));
    p += n;
  } while (p < dados.size());
  return partes;
}

// Items not cancelled, plus AjusteCent: positive for a subtotal surcharge, negative for a
// discount.
int64_t SimDataRegis::TotalCupom() const {
  int64_t t = 0;
  for (const Item& i : Itens)
    if (!i.Cancelado) t += i.TotalCent;
  return t + AjusteCent;
}

// Once payments cover the total, keeps what LivrosDaImpressora shows of the closed receipt and
// what "F" from state L takes back (per-rate amounts, payments, total), then frees the receipt.
void SimDataRegis::FechaSeQuitado() {
  if (PagoCent >= TotalCupom()) {
    subtotalFechadoCent_ = TotalCupom();
    pagoFechadoCent_ = PagoCent;
    itensFechados_ = static_cast<int>(Itens.size());
    cancFechados_ = static_cast<int>(std::count_if(Itens.begin(), Itens.end(), [](const Item& i) { return i.Cancelado; }));
    aliquotasUltimo_ = aliquotasCupom_;
    pagamentosUltimo_ = pagamentosCupom_;
    pagamentosCupom_.clear();
    totalUltimoCent_ = TotalCupom();
    ultimoDoc_ = Livros::CupomFiscal;
    EstadoLetra = 'L';
    Itens.clear();
    aliquotasCupom_.clear();
    PagoCent = 0;
    AjusteCent = 0;
    DescontoAplicado = false;
    UltimoCancelavel = true;
  }
}

// Spreads an adjustment over the receipt's positive rate amounts in proportion, truncating toward
// zero, the last such rate taking the rest: -15 over 300 and 700 gives -4 and -10, then -1 more to
// the second. With no positive rate nothing moves. Day totals move alike.
void SimDataRegis::Rateia(int64_t centavos) {
  int64_t base = 0;
  for (int64_t v : aliquotasCupom_) base += std::max<int64_t>(0, v);
  int64_t resto = centavos;
  size_t ultima = aliquotasCupom_.size();
  for (size_t i = 0; i < aliquotasCupom_.size(); ++i) {
    if (aliquotasCupom_[i] <= 0) continue;
    ultima = i;
    const int64_t parte = base > 0 ? centavos * aliquotasCupom_[i] / base : 0;
    aliquotasCupom_[i] += parte;
    Aliquotas[i].TotalCent += parte;
    resto -= parte;
  }
  if (ultima < aliquotasCupom_.size() && resto != 0) {
    aliquotasCupom_[ultima] += resto;
    Aliquotas[ultima].TotalCent += resto;
  }
}

Livros SimDataRegis::LivrosDaImpressora() const {
  Livros l;
  l.Conhecidos = true;
  l.COO = COO;
  // The 03 form keeps no fiscal receipt counter of its own to show.
  l.CCF = Variante == "03" ? -1 : CCF;
  l.CRO = CRO;
  l.CRZ = CRZ;
  const bool aberto = EstadoLetra == 'V' || EstadoLetra == 'F' || EstadoLetra == 'I';
  switch (EstadoLetra) {
    case 'V':
    case 'F': l.Aberto = Livros::CupomFiscal; break;
    case 'I': l.Aberto = Livros::NaoFiscal; break;
    case 'R': l.Aberto = Livros::Relatorio; break;
    default: l.Aberto = Livros::Nenhum; break;
  }
  if (aberto) {
    l.Itens = static_cast<int>(Itens.size());
    l.ItensCancelados = static_cast<int>(std::count_if(Itens.begin(), Itens.end(), [](const Item& i) { return i.Cancelado; }));
    l.SubtotalCent = TotalCupom();
    l.PagoCent = PagoCent;
  } else {
    l.Itens = itensFechados_;
    l.ItensCancelados = cancFechados_;
    l.SubtotalCent = subtotalFechadoCent_;
    l.PagoCent = pagoFechadoCent_;
  }
  l.GrandeTotalCent = GTCent;
  l.VendaBrutaCent = VendaBrutaCent;
  l.DescontosCent = DescCent;
  l.AcrescimosCent = AcrescCent;
  l.CancelamentosCent = CancCent;
  l.NaoFiscalCent = NaoFiscalDiaCent;
  l.CuponsCancelados = CuponsCancelados;
  // The rates as the driver lists them (in the printer's order, numbered
  // from 1 in the day file); F, I and N are also the day file's F1, I1, N1.
  for (size_t i = 0; i < Aliquotas.size(); ++i) {
    const Aliquota& a = Aliquotas[i];
    // Position from 1 in two digits, S for an ISS rate and T for any other letter, the rate in
    // four digits: the first default rate is "01T1825", F at position 3 is "03T0000" and also
    // "F1".
    l.Totalizadores[Zeros(static_cast<int64_t>(i + 1), 2) + (a.Letra == 'S' ? 'S' : 'T') + Zeros(a.Centesimos, 4)] =
        a.TotalCent;
    if (a.Letra == 'F' || a.Letra == 'I' || a.Letra == 'N') l.Totalizadores[std::string(1, a.Letra) + "1"] = a.TotalCent;
  }
  l.Totalizadores["DT"] = DescCent;
  l.Totalizadores["AT"] = AcrescCent;
  l.Totalizadores["Can-T"] = CancCent;
  for (const Forma& f : Formas) l.PagamentosCent[f.Descricao] = f.TotalCent;
  return l;
}

// The books are recorded before clearing. The Z takes its own COO, so the next day starts at COO +
// 1; grand total and CCF carry on, and the last receipt can no longer be cancelled.
void SimDataRegis::ReduzZ() {
  Reducoes.push_back(LivrosDaImpressora());
  ++CRZ;
  ++COO;
  NovoDia();
  COOInicioDia = COO + 1;
  UltimoCancelavel = false;
}

// Only the day's figures go to zero; counters, grand total and any open receipt stay.
void SimDataRegis::NovoDia() {
  VendaBrutaCent = CancCent = DescCent = AcrescCent = 0;
  for (Aliquota& a : Aliquotas) a.TotalCent = 0;
  for (Forma& f : Formas) f.TotalCent = 0;
  for (CNF& c : CNFsW) c.TotalCent = 0;
  NaoFiscalDiaCent = 0;
  CuponsCancelados = 0;
}

// Reply data of read commands per form; false when cmd is no read on this form, and Executa tries
// it as an action. '.' and blank runs are filler between the fields the driver reads.
bool SimDataRegis::Dados(const std::string& cmd, std::string& d) {
  const bool v0304 = Variante == "03" || Variante == "04";
  if ((cmd == "PS" && Variante == "03") || (cmd == "PA" && Variante == "04")) {
    d = Preenche(Versao() + " " + NumECF + "    " + NumSerie03, 140, '.') + Preenche(CNPJ, 20) + Preenche(IE, 20);
    return true;
  }
  if (cmd == "l" && !v0304) {
    d = Preenche(Preenche("DATAREGIS FS", 14) + NumECF, 31, '.') + NumSerieL + Versao();
    d = Preenche(d, 194, '.') + Preenche(CNPJ, 19) + Preenche(IE, 20);
    return true;
  }
  if (cmd == "d") {
    const std::string hm = Zeros(Hora, 2) + ":" + Zeros(Minuto, 2);
    if (v0304)
      d = Data + " " + hm + (Verao ? "V" : " ") + Zeros(COO, 6);
    else
      d = Data + (Verao ? "V" : " ") + hm + Zeros(COO, 6) + Zeros(GTCent, 16);
    return true;
  }
  // 'S' while still owed or settled, 'T' when payments exceed the total: total 1000 paid 1200
  // gives "T00000000000200".
  if (cmd == "C") {
    const int64_t saldo = TotalCupom() - PagoCent;
    d = std::string(1, saldo >= 0 ? 'S' : 'T') + Zeros(saldo, 14);
    return true;
  }
  // CRZ at 87, the day's first COO at 93, grand total at 117, then gross sale, cancellations,
  // surcharges and discounts at 149, 163, 177 and 191.
  if (cmd == "gSN" && v0304) {
    d = std::string(87, '.') + Zeros(CRZ, 6) + Zeros(COOInicioDia, 6) + std::string(18, '.') + Zeros(GTCent, 16) +
        std::string(16, '.') + Zeros(VendaBrutaCent, 14) + Zeros(CancCent, 14) + Zeros(AcrescCent, 14) +
        Zeros(DescCent, 14);
    return true;
  }
  // The grand total sits in a 228-character header; each rate follows as a 32-character line of
  // letter, rate and 14-digit total.
  if (cmd == "GSN") {
    d = Preenche("LEITURA X\nGRANDE TOTAL " + Zeros(GTCent, 16) + "\n", 228, ' ') + "\n";
    for (const Aliquota& a : Aliquotas)
      d += Preenche(std::string(1, a.Letra) + Zeros(a.Centesimos, 4) + Zeros(a.TotalCent, 14), 32) + "\n";
    return true;
  }
  if (cmd == "o" && Variante != "03") {
    // CRO at 0, CRZ at 3, CCF at 7, the day's first COO at 37.
    d = Zeros(CRO, 3) + Zeros(CRZ, 4) + Zeros(CCF, 6) + std::string(24, '.') + Zeros(COOInicioDia, 6);
    return true;
  }
  if (cmd == "V" && !v0304) {
    // Gross sale at 32 (16 digits), cancellations, surcharges and discounts at 48, 62 and 76, then
    // three fields of zeros.
    d = std::string(32, '.') + Zeros(VendaBrutaCent, 16) + Zeros(CancCent, 14) + Zeros(AcrescCent, 14) +
        Zeros(DescCent, 14) + Zeros(0, 14) + Zeros(0, 14) + Zeros(0, 14);
    return true;
  }
  if (cmd == "Q" && v0304) {
    d = Zeros(static_cast<int64_t>(Aliquotas.size()), 2);
    for (const Aliquota& a : Aliquotas) d += std::string(1, a.Letra) + Zeros(a.Centesimos, 4);
    return true;
  }
  if (cmd == "p" && !v0304) {
    for (const Aliquota& a : Aliquotas)
      d += std::string(1, static_cast<char>(a.Letra == 'T' ? 't' : a.Letra)) + Zeros(a.Centesimos, 4) + Zeros(a.TotalCent, 14);
    d += Zeros(0, 14);
    return true;
  }
  if (cmd == "f" && v0304) {
    // 32 slots of 30 characters (index, 14-character name, blank, 13-digit total), unused ones
    // blank, a newline after each eighth.
    for (size_t i = 0; i < 32; ++i) {
      if (i < Formas.size())
        d += Zeros(static_cast<int64_t>(i), 2) + Preenche(Formas[i].Descricao, 14) + " " + Zeros(Formas[i].TotalCent, 13);
      else
        d += std::string(30, ' ');
      if (i % 8 == 7) d += "\n";
    }
    return true;
  }
  if (cmd == "L" && !v0304) {
    for (const Forma& f : Formas) d += Preenche(f.Descricao, 14) + (f.Vinculado ? "T" : "N") + Zeros(f.TotalCent, 14) + "\n";
    return true;
  }
  if (cmd == "q" && !v0304) {
    for (const std::string& c : CNFsQ) d += Preenche(c, 20) + "0000";
    return true;
  }
  if (cmd == "W" && !v0304) {
    for (const CNF& c : CNFsW) d += Preenche(c.Descricao, 12) + Zeros(c.TotalCent, 14) + "0000";
    return true;
  }
  if (cmd == "m" && (Variante == "05" || Variante == "06")) {
    for (const auto& u : Unidades) d += Zeros(u.first, 2) + Preenche(u.second, 2);
    return true;
  }
  // The two six-character bounds of the range are echoed in the text.
  if (cmd.rfind("IS", 0) == 0 && !v0304 && cmd.size() == 14) {
    d = "MEMORIA FISCAL\nDE " + cmd.substr(2, 6) + " A " + cmd.substr(8, 6) + "\nFIM";
    return true;
  }
  return false;
}

// On refusal the letter left in erro is what the next poll reports.
bool SimDataRegis::ExecutaAcao(const std::string& cmd, char& erro) {
  const bool v0304 = Variante == "03" || Variante == "04";
  const bool v0506 = Variante == "05" || Variante == "06";
  const char l = cmd[0];
  const std::string p = cmd.substr(1);
  // Non-fiscal item: obs (36 or 76), code 90-99, "001000", value (9), "000000".
  if (l == 'A' && (p.size() == 59 || p.size() == 99) && (EstadoLetra == 'L' || EstadoLetra == 'I')) {
    // The fixed tail (code 2, "001000", value 9, "000000") is 23 bytes, so w is where the code
    // starts: 59 - 23 = 36.
    const size_t w = p.size() - 23;
    const int64_t cod = Num(p.substr(w, 2));
    if (cod >= 90 && cod <= 99 && p.substr(w + 2, 6) == "001000" && p.substr(w + 17) == "000000") {
      // The 05/06 forms book a type on its own total ("W"): one they do not
      // list is refused, as its amount would reach the day's non-fiscal
      // total and no type's. The 03/04 forms list none and take each.
      const size_t k = static_cast<size_t>(cod - 90);
      if (!v0304 && k >= CNFsW.size()) {
        erro = 'g';
        return false;
      }
      if (EstadoLetra == 'L') {
        Itens.clear();
        aliquotasCupom_.clear();
        PagoCent = 0;
        UltimoCancelavel = false;
        ++COO;
      }
      EstadoLetra = 'I';
      Itens.push_back({p, Num(p.substr(w + 8, 9))});
      if (k < CNFsW.size()) CNFsW[k].TotalCent += Num(p.substr(w + 8, 9));
      NaoFiscalDiaCent += Num(p.substr(w + 8, 9));
      Imprime();
      return true;
    }
  }
  // A and v take a two-decimal price, a and w three; A and a give a discount, v and w a surcharge.
  // An "A" that failed the non-fiscal checks lands here as a sale.
  if (l == 'A' || l == 'a' || l == 'v' || l == 'w') {
    if (EstadoLetra != 'L' && EstadoLetra != 'V') {
      erro = 'N';
      return false;
    }
    std::string r = p;
    const bool tresCasas = l == 'a' || l == 'w';
    if (tresCasas) {
      // The mark ends the command, before the unit's index on 05/06.
      const size_t marca = r.size() - (v0506 ? 3 : 1);
      if (r.size() < (v0506 ? 3u : 1u) || r[marca] != 'A') return false;
      r.erase(marca, 1);
    }
    // Tail: quantity 6, price 9, adjustment 4, plus the unit's 2 on 05/06; before it a 76- or
    // 36-character description and a one-to-three-character rate code. 57 characters on 03 give
    // description 36, code 2.
    const size_t cauda = 19 + (v0506 ? 2 : 0);
    if (r.size() < 36 + 1 + cauda) return false;
    const size_t w = r.size() - cauda >= 77 ? 76 : 36;
    const size_t aliq = r.size() - cauda - w;
    if (aliq < 1 || aliq > 3) return false;
    const int64_t qtd = Num(r.substr(w + aliq, 6)), preco = Num(r.substr(w + aliq + 6, 9)),
                  desc = Num(r.substr(w + aliq + 15, 4));
    if (qtd <= 0 || preco < 0 || desc < 0) {
      erro = 'i';
      return false;
    }
    // The rate: its index in the table, or the letter of F, I or N.
    const std::string codigo = r.substr(w, aliq);
    int indice = -1;
    // A numeric code is a table index ("00" the first); a letter names the last rate with it, as
    // the loop keeps overwriting.
    if (SoDigitos(codigo)) {
      indice = static_cast<int>(Num(codigo));
    } else {
      for (size_t i = 0; i < Aliquotas.size(); ++i)
        if (Aliquotas[i].Letra == codigo[0]) indice = static_cast<int>(i);
    }
    if (indice < 0 || indice >= static_cast<int>(Aliquotas.size())) {
      erro = 'T';
      return false;
    }
    // A two-decimal price: the total truncated to cents; three decimals:
    // rounded.
    ItemRegistrado item{qtd, 3, preco, tresCasas ? 3 : 2, 0, tresCasas ? 1 : 0};
    const int64_t bruto = item.TotalCent = CentavosDoItem(item, tresCasas);
    ItensVendidos.push_back(item);
    // The discount or increase in hundredths of a percent of the item total.
    const int64_t ajuste = (bruto * desc + 5000) / 10000;
    const bool acrescimo = l == 'v' || l == 'w';
    // Item 1999 at 1050 (10.50%): (2098950 + 5000) / 10000 = 210, so a discount leaves 1789 on the
    // rate.
    const int64_t total = bruto + (acrescimo ? ajuste : -ajuste);
    // The first item from L opens a fiscal receipt: new COO and CCF, per-rate amounts from zero.
    if (EstadoLetra == 'L') {
      ++COO;
      ++CCF;
      EstadoLetra = 'V';
      UltimoCancelavel = false;
      Itens.clear();
      pagamentosCupom_.clear();
      aliquotasCupom_.assign(Aliquotas.size(), 0);
    }
    // Rates programmed after the receipt opened get a slot too.
    if (aliquotasCupom_.size() < Aliquotas.size()) aliquotasCupom_.resize(Aliquotas.size(), 0);
    // r, without the three-decimal mark, is the text "b" must repeat to cancel this item.
    Itens.push_back({r, total, false, indice});
    aliquotasCupom_[static_cast<size_t>(indice)] += total;
    Aliquotas[static_cast<size_t>(indice)].TotalCent += total;
    (acrescimo ? AcrescCent : DescCent) += ajuste;
    // The gross sale and the grand total take the item and its surcharge.
    VendaBrutaCent += bruto + (acrescimo ? ajuste : 0);
    GTCent += bruto + (acrescimo ? ajuste : 0);
    Imprime();
    return true;
  }
  // The first live item whose text equals p leaves its rate and the receipt into the
  // cancellations; its discount stays in the day's discounts. Items with a negative rate index
  // never match.
  if (l == 'b') {
    for (Item& i : Itens)
      if (!i.Cancelado && i.Registro == p && i.Aliquota >= 0) {
        i.Cancelado = true;
        CancCent += i.TotalCent;
        Aliquotas[static_cast<size_t>(i.Aliquota)].TotalCent -= i.TotalCent;
        aliquotasCupom_[static_cast<size_t>(i.Aliquota)] -= i.TotalCent;
        return true;
      }
    erro = 'b';
    return false;
  }
  if (l == 'S' && p.size() == 6 * 41) return true;
  // Method code 2, an 18-character observation on 03/04, value 14; c adds an adjustment 14 and a
  // last byte, 'A' for surcharge, else discount.
  if (l == 'D' || l == 'c') {
    const size_t obs = v0304 ? 18 : 0;
    const size_t tam = 2 + obs + 14 + (l == 'c' ? 15 : 0);
    if (p.size() != tam) return false;
    if (EstadoLetra != 'V' && EstadoLetra != 'F' && EstadoLetra != 'I') {
      erro = 'N';
      return false;
    }
    const int64_t cod = Num(p.substr(0, 2));
    if (cod < 0 || static_cast<size_t>(cod) >= Formas.size()) {
      erro = 'n';
      return false;
    }
    const int64_t valor = Num(p.substr(2 + obs, 14));
    // Only the first adjustment of a receipt is booked; later ones are ignored but the payment is
    // taken.
    if (l == 'c' && !DescontoAplicado) {
      const int64_t aj = Num(p.substr(16 + obs, 14));
      AjusteCent = p.back() == 'A' ? aj : -aj;
      (p.back() == 'A' ? AcrescCent : DescCent) += aj;
      if (p.back() == 'A') {
        VendaBrutaCent += aj;
        GTCent += aj;
      }
      Rateia(AjusteCent);
      DescontoAplicado = true;
    }
    Formas[static_cast<size_t>(cod)].TotalCent += valor;
    PagoCent += valor;
    if (EstadoLetra != 'I') pagamentosCupom_.emplace_back(static_cast<size_t>(cod), valor);
    // A non-fiscal receipt closes on its first payment, whatever the amount; its payments are not
    // kept per receipt. A fiscal one closes only when paid off.
    if (EstadoLetra == 'I') {
      subtotalFechadoCent_ = TotalCupom();
      pagoFechadoCent_ = PagoCent;
      itensFechados_ = static_cast<int>(Itens.size());
      cancFechados_ = 0;
      ultimoDoc_ = Livros::NaoFiscal;
      EstadoLetra = 'L';
      Itens.clear();
      PagoCent = 0;
    } else {
      EstadoLetra = 'F';
      FechaSeQuitado();
    }
    Imprime();
    return true;
  }
  if (cmd == "F") {
    // Reaches the open fiscal receipt, or the last one closed while UltimoCancelavel holds; this
    // cancel, a Z, or any new receipt ends that.
    if (EstadoLetra == 'V' || EstadoLetra == 'F' || UltimoCancelavel) {
      // The receipt's rates and its payments go back by what it booked (the
      // driver pays a receipt off with method "00" only to be able to cancel
      // it: that money never came in); the day keeps the gross sale and
      // counts the receipt as cancelled.
      if (EstadoLetra == 'L') {
        // Cancelling a closed receipt prints its own document under a new COO; an open one is
        // cancelled under its own.
        ++COO;
        for (size_t i = 0; i < aliquotasUltimo_.size() && i < Aliquotas.size(); ++i)
          Aliquotas[i].TotalCent -= aliquotasUltimo_[i];
        CancCent += totalUltimoCent_;
        for (const auto& [f, v] : pagamentosUltimo_) Formas[f].TotalCent -= v;
      } else {
        for (size_t i = 0; i < aliquotasCupom_.size() && i < Aliquotas.size(); ++i)
          Aliquotas[i].TotalCent -= aliquotasCupom_[i];
        CancCent += TotalCupom();
        for (const auto& [f, v] : pagamentosCupom_) Formas[f].TotalCent -= v;
        subtotalFechadoCent_ = TotalCupom();
        pagoFechadoCent_ = PagoCent;
        itensFechados_ = static_cast<int>(Itens.size());
      }
      ++CuponsCancelados;
      aliquotasCupom_.clear();
      aliquotasUltimo_.clear();
      pagamentosCupom_.clear();
      pagamentosUltimo_.clear();
      EstadoLetra = 'L';
      Itens.clear();
      PagoCent = 0;
      AjusteCent = 0;
      DescontoAplicado = false;
      UltimoCancelavel = false;
      Imprime();
      return true;
    }
    erro = 'N';
    return false;
  }
  if (cmd == "G" || cmd == "GNS") {
    // "GNS" on 03/04, "G" on 05/06; the other spelling counts as unknown. State 'A' returns to L.
    if (cmd == (v0304 ? "GNS" : "G")) {
      if (EstadoLetra == 'A') EstadoLetra = 'L';
      ++COO;
      Imprime();
      return true;
    }
    return false;
  }
  if (cmd == "H" || cmd == "HN") {
    // "HN" on 03/04, "H" on 05/06; with BloqueiaAposZ the printer stays in 'X' after the Z.
    if (cmd != (v0304 ? "HN" : "H")) return false;
    ReduzZ();
    EstadoLetra = BloqueiaAposZ ? 'X' : 'L';
    Itens.clear();
    Imprime();
    return true;
  }
  // Opens a report from L, or takes a line in R.
  if (l == 'j') {
    if (EstadoLetra != 'L' && EstadoLetra != 'R') {
      erro = 'N';
      return false;
    }
    // Opening prints the header; a line goes to the buffer at once.
    if (EstadoLetra == 'L') {
      ++COO;
      Imprime();
    }
    EstadoLetra = 'R';
    return true;
  }
  // Like j, but opening takes no new COO.
  if (l == 'J') {
    if (EstadoLetra != 'L' && EstadoLetra != 'R') {
      erro = 'N';
      return false;
    }
    if (EstadoLetra == 'L') Imprime();
    EstadoLetra = 'R';
    return true;
  }
  if (cmd == "k" || cmd == "K") {
    if (EstadoLetra != 'R') {
      erro = 'N';
      return false;
    }
    EstadoLetra = 'L';
    Imprime();
    return true;
  }
  if (cmd == "N") {
    GavetaAberta = true;
    return true;
  }
  // The letter at 3 and the rate in hundredths at 4 to 7, added at the next index: "Z01T0700".
  if (cmd.rfind("Z01", 0) == 0 && cmd.size() == 8) {
    Aliquotas.push_back({cmd[3], static_cast<int>(Num(cmd.substr(4, 4)))});
    return true;
  }
  // 03/04: a 14-character name ending in '/'; 05/06: a T (linked) or N flag, then the name.
  if (cmd.rfind("t01", 0) == 0) {
    if (v0304 && cmd.size() == 18 && cmd.back() == '/') {
      Formas.push_back({cmd.substr(3, 14)});
      return true;
    }
    if (!v0304 && cmd.size() == 20) {
      Formas.push_back({cmd.substr(4, 14), cmd[3] == 'T'});
      return true;
    }
    return false;
  }
  // A 20-character non-fiscal name for the "q" list.
  if (cmd.rfind("e01", 0) == 0 && cmd.size() == 25) {
    CNFsQ.push_back(cmd.substr(3, 20));
    return true;
  }
  if (cmd.rfind("s01", 0) == 0 && cmd.size() == 5 && v0506) {
    Unidades.push_back({static_cast<int>(Unidades.size()), cmd.substr(3, 2)});
    return true;
  }
  if (cmd.rfind("UA", 0) == 0 && cmd.size() == 2 + 20 + 14 + 50 + 20 + 6) {
    Imprime();
    return true;
  }
  // TA turns summer time on, TD off; "d" shows the mark.
  if (cmd == "TD" || cmd == "TA") {
    Verao = cmd == "TA";
    Imprime();
    return true;
  }
  // Six digits on 03/04 or ten on 05/06 are taken and change nothing.
  if (l == 'O' && SoDigitos(p) && p.size() == (v0304 ? 6u : 10u)) return true;
  if ((cmd.rfind("IN", 0) == 0 && cmd.size() == 14 && !v0304) || (cmd.rfind("iN", 0) == 0 && cmd.size() == 10)) {
    Imprime();
    return true;
  }
  // Anything else is unknown, so Executa answers 'I'.
  return false;
}

}  // namespace vorn::sim
