/*
 * Simulates a Daruma fiscal printer on a test channel in its three command sets, and keeps the
 * day's books as the printer would. Recebe gathers bytes into frames: FS and GS 0x06 frames end in
 * an XOR check byte, the others in CR. Trata logs each command, applies any injected failure and
 * sends the reply, and Executa routes the command to the status answers, to ExecutaMFD for FS
 * commands or to ExecutaESC for the ESC sets. Sales, adjustments, payments and cancellations move
 * the rate, method and non-fiscal totals, the discount, surcharge and cancellation totals, the
 * counters and the grand total together, so the day's gross sale stays the grand total minus its
 * start-of-day value. Each Configura method replaces tables and then calls AcertaInicioDia to
 * restore that balance, and ReducaoZ stores the day's record before ComecaDia zeroes the figures
 * while the grand total and the counters carry on.
 */
#include "sim/daruma/SimDaruma.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace vorn::sim {

namespace {

// ESC starts the commands of the ESC sets, FS the journal set's commands and GS the status
// queries. CR ends every frame that carries no check byte, and SEP fills empty table slots and
// ends the long text replies.
constexpr char ESC = 0x1B;
constexpr char FS = 0x1C;
constexpr char GS = 0x1D;
constexpr char CR = 0x0D;
constexpr char SEP = static_cast<char>(0xFF);

// XOR of the first n bytes. It is the check byte of FS and GS 0x06 frames, and it is used both to
// build frames (Quadro) and to tell when one is whole (TamanhoComando).
char XOR(const std::string& s, size_t n) {
  unsigned char x = 0;
  for (size_t i = 0; i < n; ++i) x ^= static_cast<unsigned char>(s[i]);
  return static_cast<char>(x);
}

// Left-pads with zeros to n digits. A negative value prints as zeros, and a value longer than n is
// not cut: Zeros(42, 6) is "000042", Zeros(1234567, 4) is "1234567".
std::string Zeros(int64_t v, int n) {
  std::string s = std::to_string(v < 0 ? 0 : v);
  if (static_cast<int>(s.size()) < n) s.insert(0, static_cast<size_t>(n) - s.size(), '0');
  return s;
}

// Cuts or space-pads to exactly n characters, so fixed-width reply fields never spill into the
// next field.
std::string Pad(const std::string& s, size_t n, char c = ' ') {
  std::string r = s.substr(0, std::min(s.size(), n));
  r.resize(n, c);
  return r;
}

// The low four bits as one hex digit. The status replies OR flag bits into one nibble: 8 | 4 gives
// 'C'.
char Hexa(int v) { return "0123456789ABCDEF"[v & 15]; }

// The slot (from 1) an index names; 0 for none.
int Slot(const std::string& indice) {
  // A letter maps to its place in the alphabet whatever its case, so the ISS rate "c" is slot 3
  // like "C". A numeric index maps to its value, except that 51 and above come down by 34 ("51" is
  // slot 17). An index with any other character, or an empty one, is 0, which every caller treats
  // as no slot.
  if (indice.empty()) return 0;
  const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(indice[0])));
  if (c >= 'A' && c <= 'Z') return c - 'A' + 1;
  int n = 0;
  for (char d : indice) {
    if (d < '0' || d > '9') return 0;
    n = n * 10 + (d - '0');
  }
  return n >= 51 ? n - 34 : n;
}

}  // namespace

// The day's books start at distinct non-zero values (sales made before the
// test): rate totals 43.21, 13.57, 24.68, payments 51.23 and 17.89.
SimDaruma::SimDaruma() {
  // Rate totals 4321 + 1357 + 2468 = 8146 cents on slots 1 to 3, and the third rate is ISS.
  // AcertaInicioDia then sets the start-of-day grand total below the grand total by these figures,
  // so the gross sale reads as already made.
  Aliquotas = {{"01", false, 1800, 4321}, {"02", false, 1200, 1357}, {"03", true, 500, 2468}};
  Formas = {{"01", "DINHEIRO", false, 5123}, {"02", "CARTAO", true, 1789}};
  NaoFiscais = {{"01", "SANGRIA", false, 0}, {"02", "SUPRIMENTO", false, 0}, {"03", "RECEBIMENTO", false, 0}};
  Relatorios = {{"01", "GERAL", false, 0}, {"02", "FECHAMENTO", false, 0}};
  AcertaInicioDia();
}

// Changes only the payment methods and non-fiscal types. The rates and report types stay as the
// constructor left them, and AcertaInicioDia runs again because the totals were replaced.
void SimDaruma::ConfiguraMFD(const std::string& codigoModelo) {
  Set = Conjunto::MFD;
  CodigoModelo = codigoModelo;
  Formas = {{"01", "DINHEIRO", false, 5123}, {"02", "CARTAO", true, 1789}};
  NaoFiscais = {{"01", "SANGRIA", false, 0}, {"02", "SUPRIMENTO", false, 0}, {"03", "RECEBIMENTO", false, 0}};
  AcertaInicioDia();
}

// Below 345 the FS345 set is older firmware, and the EF status reply then lays out its subtotal
// differently.
int SimDaruma::FirmwareFS345() const {
  // The firmware the identification names (":10043" is the FS-345, ":10033"
  // the FS-315).
  if (Identificacao.rfind(":10043", 0) == 0) return 345;
  if (Identificacao.rfind(":10033", 0) == 0) return 315;
  // Any other identification reads its four characters after the first as a decimal number
  // (":10004" gives 1000). strtol gives 0 when they are not digits.
  return static_cast<int>(std::strtol(Identificacao.substr(1, 4).c_str(), nullptr, 10));
}

// Rates, methods and non-fiscal types are named by letter here. The lower-case "c" marks the ISS
// rate, and it is still slot 3 through Slot. Only this set programs linked-voucher types
// (Vinculados).
void SimDaruma::ConfiguraFS345(const std::string& id) {
  Set = Conjunto::FS345;
  Identificacao = id;
  NumSerie = "00012345";
  Aliquotas = {{"A", false, 1800, 4321}, {"B", false, 1200, 1357}, {"c", true, 500, 2468}};
  Formas = {{"A", "DINHEIRO", false, 5123}, {"B", "CARTAO", true, 1789}};
  NaoFiscais = {{"A", "SANGRIA", false, 0}, {"B", "SUPRIMENTO", false, 0}};
  Vinculados = {{"A", "CARTAO", true, 0}};
  AcertaInicioDia();
}

void SimDaruma::ConfiguraFS2000() {
  Set = Conjunto::FS2000;
  Identificacao = ":10004";
  NumSerie = "00067890";
  // The FS2000 reads an error code at [3..4] of every reply: the rate list
  // opens with a zero rate, as its data then reads "00" there.
  Aliquotas = {{"F", false, 0}, {"A", false, 1800, 4321}, {"B", false, 1200, 1357}};
  // The FS2000 names its rates by letter but keeps two-digit codes for its payment methods, so its
  // payment commands carry two characters (see the tamCodigo of Pagamento).
  Formas = {{"01", "DINHEIRO", false, 5123}, {"02", "CARTAO", true, 1789}};
  NaoFiscais = {{"A", "SANGRIA", false, 0}};
  AcertaInicioDia();
}

// Builds the frame a driver would send for cmd. FS commands and GS 0x06 get the XOR of the command
// appended, and every other command gets CR. An empty command comes back empty.
std::string SimDaruma::Quadro(const std::string& cmd) {
  if (cmd.empty()) return cmd;
  const bool comCheck = cmd[0] == FS || (cmd.size() >= 2 && cmd[0] == GS && cmd[1] == 0x06);
  if (!comCheck) return cmd + CR;
  const char c = XOR(cmd, cmd.size());
  std::string q = cmd + c;
  // When an FS frame's check byte happens to equal ESC, FS or GS, a NUL follows it. TamanhoComando
  // then waits for that NUL rather than take the check byte as the start of a new frame.
  if (cmd[0] == FS && (c == ESC || c == FS || c == GS)) q += '\0';
  return q;
}

// pos counts from 1. The reply grows with spaces when the value would pass its end, and then the
// value overwrites in place: Poe(r, 9, "000123") fills r[8] to r[13].
void SimDaruma::Poe(std::string& r, int pos, const std::string& valor) {
  const size_t p = static_cast<size_t>(pos - 1);
  if (r.size() < p + valor.size()) r.resize(p + valor.size(), ' ');
  r.replace(p, valor.size(), valor);
}

std::string SimDaruma::Centavos(int64_t c, int digitos) { return Zeros(c, digitos); }

// Keeps only the digits, in order, so "12,50" gives 1250 and an empty or digit-free text gives 0.
// No sign is read.
int64_t SimDaruma::Valor(const std::string& texto) const {
  int64_t v = 0;
  for (char c : texto)
    if (c >= '0' && c <= '9') v = v * 10 + (c - '0');
  return v;
}

// Busy while the channel's clock has not reached ImprimindoAteMs, or at all times with
// ImprimeParaSempre. Without a channel it is never busy.
bool SimDaruma::Imprimindo() const {
  if (ImprimeParaSempre) return true;
  return canal_ && ImprimindoAteMs > canal_->AgoraMs();
}

void SimDaruma::Imprime() {
  // Takes the later of the current end and now plus MsPorImpressao, so a short job never cuts a
  // longer one short. With MsPorImpressao at 0 the printer is idle as soon as the clock moves.
  if (canal_) ImprimindoAteMs = std::max(ImprimindoAteMs, canal_->AgoraMs() + MsPorImpressao);
}

std::string SimDaruma::Erro(int codigo, int estendido) const {
  // The journal set answering an FS command gives two digits of code and three of extended code
  // (Erro(10, 78) is ":10078"). Everything else gives ":E" and the code (":E10"). emFS_ is set by
  // Trata for each command.
  if (Set == Conjunto::MFD && emFS_) return ":" + Zeros(codigo, 2) + Zeros(estendido, 3) + CR;
  return ":E" + Zeros(codigo, 2) + CR;
}

std::string SimDaruma::Ok() const { return std::string(":00000") + CR; }

// The long replies (reading texts): the prepared TextoRelatorio between ':' and SEP, then CR.
std::string SimDaruma::Longo() const { return ":" + TextoRelatorio + SEP + CR; }

void SimDaruma::FechaCupom() {
  // The amounts went into the books as they were registered and paid; the
  // receipt counter moved when it opened.
  Documento = 0;
  Fase = 0;
  // Marks a fiscal receipt as the last document, which lets a later CancelaCupom with nothing open
  // reverse it.
  UltimoDocumento = 1;
  Imprime();
}

namespace {

bool ByteDeControle(char c) { return c == ESC || c == FS || c == GS; }

// The length of the command inside a whole frame (without its check byte, NUL
// or CR); 0 while the frame is not whole.
size_t TamanhoComando(const std::string& q) {
  const size_t n = q.size();
  const char c0 = q[0];
  if (c0 == FS || (c0 == GS && n >= 2 && q[1] == 0x06)) {
    if (n < 3) return 0;
    const char ultimo = q[n - 1];
    if (c0 == FS && ultimo == '\0' && n >= 4) {
      const char check = q[n - 2];
      // The NUL form: the byte before the NUL must be a control byte and must match the XOR of
      // everything before it. The command is then everything but those two bytes.
      if (ByteDeControle(check) && XOR(q, n - 2) == check) return n - 2;
    }
    if (XOR(q, n - 1) != ultimo) return 0;
    // A check byte that reads ESC, FS or GS is whole only with its NUL.
    if (c0 == FS && ByteDeControle(ultimo)) return 0;
    return n - 1;
  }
  // ESC frames, and GS frames other than 0x06, are whole when they end in CR.
  return q.back() == CR ? n - 1 : 0;
}

}  // namespace

void SimDaruma::Recebe(const std::string& bytes) {
  // A frame left unfinished (a check byte that does not match, a lost CR) is
  // dropped, unanswered, once the line has been silent a while: what comes
  // next is a new command.
  const int64_t agora = canal_ ? canal_->AgoraMs() : 0;
  // Leftover bytes older than MsFimDeQuadro go to Descartados before the new bytes are added, so a
  // lost CR or a bad check byte costs one command and not every command after it.
  if (!entrada_.empty() && agora - ultimoByteMs_ > MsFimDeQuadro) {
    Descartados.push_back(entrada_);
    entrada_.clear();
  }
  ultimoByteMs_ = agora;
  entrada_ += bytes;
  while (!entrada_.empty()) {
    const char c0 = entrada_[0];
    // Bytes that cannot start a frame are dropped one at a time until an ESC, FS or GS leads the
    // buffer.
    if (!ByteDeControle(c0)) {
      entrada_.erase(0, 1);  // line noise
      continue;
    }
    const size_t tamCmd = TamanhoComando(entrada_);
    if (tamCmd == 0) return;
    // The raw frame, with its check byte, NUL or CR, goes to Quadros. Trata receives only the
    // command part.
    const std::string quadro = entrada_;
    entrada_.clear();
    Quadros.push_back(quadro);
    Trata(quadro.substr(0, tamCmd));
  }
}

// The order matters: the command is logged and emFS_ set before anything can call Erro, and the
// AoReceber hook sees the command before the reply is built.
void SimDaruma::Trata(const std::string& cmd) {
  Comandos.push_back(cmd);
  emFS_ = cmd[0] == FS;
  if (AoReceber) AoReceber(cmd);
  std::string r;
  // Printers without the journal do not know FS commands: they stay silent,
  // which is how the driver tells the sets apart.
  if (cmd[0] == FS && Set != Conjunto::MFD) {
    Respostas.emplace_back();
    return;
  }
  // Injected failures take the place of execution, so the command changes no state. The NAK-style
  // error 35 is used up before the programmed CodigoErro/CodigoEstendido, and each counter drops
  // by one per command.
  if (NakProximos > 0) {
    --NakProximos;
    r = Erro(35);
  } else if (ErroProximos > 0) {
    --ErroProximos;
    r = Erro(CodigoErro, CodigoEstendido);
  } else {
    r = Executa(cmd);
  }
  r += SufixoResposta;
  // The corruption applies to one reply only. Every ':' becomes '?', which breaks the reply marker
  // the driver looks for.
  if (CorrompeProximoCheck) {
    CorrompeProximoCheck = false;
    std::replace(r.begin(), r.end(), ':', '?');
  }
  Respostas.push_back(r);
  Responde(r);
}

std::string SimDaruma::Executa(const std::string& cmd) {
  if (cmd[0] == GS) {
    const char b = cmd.size() > 1 ? cmd[1] : 0;
    // Journal status on GS 0x06: ":000", a nibble with 8 for blocked and 4 for a Z required, '0',
    // 1 while printing, then "00". Blocked with a Z pending reads 'C'.
    if (b == 0x06 && Set == Conjunto::MFD) {
      std::string r = ":000";
      r += Hexa((Bloqueada ? 8 : 0) | (RequerZ ? 4 : 0));
      r += '0';
      r += Hexa(Imprimindo() ? 1 : 0);
      return r + "00" + CR;
    }
    if (b == 0x08) return Ok();
    // Any other GS, and GS 0x06 outside the journal set, gets the ESC status.
    return StatusESC();
  }
  if (cmd[0] == FS) return ExecutaMFD(cmd);
  return ExecutaESC(cmd);
}

std::string SimDaruma::StatusESC() {
  std::string r = ":";
  // The FS2000 layout: drawer and low paper in separate digits. The digit with 2 is set when no X
  // is required, and the fifth character is '0' while printing and '1' when idle.
  if (Set == Conjunto::FS2000) {
    r += Hexa(Gaveta ? 8 : 0);
    r += Hexa(PoucoPapel ? 1 : 0);
    r += '0';
    r += Hexa((Bloqueada ? 4 : 0) | (RequerX ? 0 : 2));
    r += Imprimindo() ? '0' : '1';
    return r + "00" + CR;
  }
  // The FS345 layout, also answered by the journal set to plain GS. Low paper shows in both of the
  // first two digits, '4' marks an open fiscal or non-fiscal receipt, and the RequerX bit is set
  // when no X is required.
  r += Hexa((Gaveta ? 8 : 0) | (PoucoPapel ? 1 : 0));
  r += Hexa((PoucoPapel ? 1 : 0) | (RequerZ ? 2 : 0));
  r += '0';
  r += Hexa(Documento == 1 || Documento == 2 ? 4 : 0);
  r += '0';
  r += Hexa((Bloqueada ? 2 : 0) | (RequerX ? 0 : 4));
  r += '0';
  r += Hexa(Imprimindo() ? 1 : 0);
  return r + "00" + CR;
}

std::string SimDaruma::Registro(int n) {
  // Values set by hand in Registros take priority over every computed register.
  if (auto it = Registros.find(n); it != Registros.end()) return it->second;
  switch (n) {
    case 1: return Zeros(GrandeTotalCent, 18);
    // The grand total at the start of the day.
    case 2: return Zeros(GrandeTotalInicioDiaCent, 18);
    // 350 digits: rate slot k at 13(k-1)+1 in 13 digits, so slot 16 ends at 208. The other totals
    // follow at the fixed positions listed, whatever the slots.
    case 3: {
      std::string r(350, '0');
      for (const auto& a : Aliquotas)
        if (const int k = Slot(a.Indice); k >= 1 && k <= 16) Poe(r, 13 * (k - 1) + 1, Zeros(a.TotalCent, 13));
      const std::pair<const char*, int> outras[] = {{"F", 209}, {"I", 235}, {"N", 261},
                                                    {"FS", 286}, {"IS", 312}, {"NS", 338}};
      for (const auto& [tot, pos] : outras)
        if (auto it = Outras.find(tot); it != Outras.end()) Poe(r, pos, Zeros(it->second, 13));
      return r;
    }
    case 11: return Zeros(DescontoCent, 14);
    case 12: return Zeros(AcrescimoCent, 14);
    case 13: return Zeros(CanceladoCent, 14);
    case 14: return Zeros(DescontoISSCent, 14);
    case 15: return Zeros(AcrescimoISSCent, 14);
    case 16: return Zeros(CanceladoISSCent, 14);
    case 23: return Zeros(CRO, 4);
    case 24: return Zeros(CRZ, 4);
    case 26: return Zeros(COO, 6);
    case 27: return Zeros(COOInicioDia, 6);
    case 28: return Zeros(GNF, 6);
    case 30: return Zeros(CCF, 6);
    case 33: return Zeros(GRG, 6);
    case 44: {
      std::string r;
      // 20 counters of four digits, 7 for each programmed report type taken in list order, not by
      // slot.
      for (size_t i = 0; i < 20; ++i) r += Zeros(i < Relatorios.size() ? 7 : 0, 4);
      return r;
    }
    case 45: return Zeros(CDC, 4);
    // "1" while any document is open or once any fiscal receipt has ever been counted.
    case 46: return Documento != 0 || CCF > 0 ? "1" : "0";
    case 47: return Zeros(SubtotalCent, 14);
    case 48: return Zeros(PagoCent, 14);
    case 50: return Zeros(COO, 6);
    case 56: return std::to_string(Documento);
    case 57: return std::to_string(Fase);
    case 58: return Zeros(Itens, 3);
    case 66: return DataHora;
    case 70: return DataHora.substr(0, 8);
    case 78: return NumSerie;
    case 81: return "FS600";
    case 82: return CodigoModelo;
    case 83: return Firmware;
    case 85: return "01012020080000";
    case 90: return CNPJ;
    case 91: return IE;
    case 92: return "00000" + Pad(IM, 20);
    case 94: return "01";
    case 107: return NumECF;
    case 108: return HorarioVerao ? "1" : "0";
    case 113: return Cortador ? "1" : "0";
    // 16 slots of five characters: '1' for ISS and the rate in hundredths ("01800" is 18,00 %
    // ICMS). An empty slot is five SEP bytes, and when two rates share a slot the later one in the
    // list wins.
    case 125: {
      std::string r;
      for (int i = 1; i <= 16; ++i) {
        const Aliquota* a = nullptr;
        for (const auto& e : Aliquotas)
          if (Slot(e.Indice) == i) a = &e;
        r += a ? std::string(a->ISS ? "1" : "0") + Zeros(a->Centesimos, 4) : std::string(5, SEP);
      }
      return r;
    }
    // 20 slots of 15 characters of description, empty slots as SEP. Each index is read with
    // std::stoi, so these registers expect numeric indices as the journal set uses.
    case 126: case 127: case 128: {
      const std::vector<Forma>& lista = n == 126 ? Formas : n == 127 ? NaoFiscais : Relatorios;
      std::string r;
      for (size_t i = 0; i < 20; ++i) {
        const Forma* f = nullptr;
        for (const auto& e : lista)
          if (std::stoi(e.Indice) == static_cast<int>(i + 1)) f = &e;
        r += f ? Pad(f->Descricao, 15) : std::string(15, SEP);
      }
      return r;
    }
    case 131: return "PAF TESTE";
    case 132: return Cliche;
    case 139: return Decimais;
    // Before the first reduction here, RegistroZ is empty and a made-up earlier day answers
    // instead.
    case 140: return RegistroZ.empty() ? RegistroZAnterior() : RegistroZ;
    // Registers not listed answer "000000".
    default: return Zeros(0, 6);
  }
}

// An FS command is FS, a class character, a command byte and then the fields from cmd[3].
std::string SimDaruma::ExecutaMFD(const std::string& cmd) {
  const char classe = cmd.size() > 1 ? cmd[1] : 0;
  const char b = cmd.size() > 2 ? cmd[2] : 0;
  const std::string campos = cmd.size() > 3 ? cmd.substr(3) : std::string();
  // Class 'R' reads: 0xC8 a register by its three-digit number, 0xC9 an indexed one. The indexed
  // reads are 24 (the long text), 9 and 10 (the total of payment method or non-fiscal slot p, 13
  // digits) and 11 (p echoed in four digits).
  if (classe == 'R') {
    const int n = static_cast<int>(Valor(campos.substr(0, 3)));
    if (b == '\xC8') return ":0000" + Registro(n) + CR;
    if (b == '\xC9') {
      if (n == 24) return Longo();
      const size_t p = static_cast<size_t>(Valor(campos.substr(3, 2)));
      auto total = [p](const std::vector<Forma>& lista) {
        for (const auto& e : lista)
          if (Slot(e.Indice) == static_cast<int>(p)) return e.TotalCent;
        return int64_t{0};
      };
      if (n == 9) return ":0000" + Zeros(total(Formas), 13) + CR;
      if (n == 10) return ":0000" + Zeros(total(NaoFiscais), 13) + CR;
      if (n == 11) return ":0000" + Zeros(static_cast<int64_t>(p), 4) + CR;
    }
    return Erro(16);
  }
  if (classe == 'C' && (b == '\xCB' || b == '\xCC' || b == '\xCD')) {
    // A payment method, a non-fiscal type or a report type written to its
    // slot (two digits, then 15 characters of description).
    if (campos.size() != 17 || campos.find_first_not_of("0123456789") < 2) return Erro(13);
    const int n = static_cast<int>(Valor(campos.substr(0, 2)));
    if (n < 1 || n > 20) return Erro(25);
    std::string descricao = campos.substr(2);
    descricao.erase(descricao.find_last_not_of(' ') + 1);
    std::vector<Forma>& lista = b == '\xCB' ? Formas : b == '\xCC' ? NaoFiscais : Relatorios;
    const std::string indice = Zeros(n, 2);
    auto e = std::find_if(lista.begin(), lista.end(), [&](const Forma& f) { return std::stoi(f.Indice) == n; });
    // A slot is written once: programming an index already in the list refuses with 25 and changes
    // nothing.
    if (e != lista.end()) return Erro(25);  // the slot is taken
    lista.push_back({indice, descricao, false, 0});
    return Ok();
  }
  // Other configuration ('C') and 'N' commands are accepted with no effect.
  if (classe == 'C' || classe == 'N') return Ok();
  if (classe != 'F') return Erro(16);

  switch (b) {
    case '\xC8':
      if (Documento != 0) return Erro(10);
      AbreCupom();
      return Ok();
    case '\xC9': {
      // Items only while a fiscal receipt is in its sale phase. Once a subtotal adjustment or a
      // payment moves Fase past 1, items are refused with 11.
      if (Documento != 1 || Fase != 1) return Erro(11);
      if (campos.size() < 29) return Erro(16);
      ItemRegistrado item;
      // Fields: [0..1] the rate code, [2..8] the quantity, [9..16] the unit price, [17..28] the
      // adjustment. The decimals come from Decimais: its first digit counts the quantity's places,
      // its second the price's, so "0001000" with Decimais "32" is a quantity of 1.000.
      item.Qtd = Valor(campos.substr(2, 7));
      item.CasasQtd = Decimais[0] - '0';
      item.Preco = Valor(campos.substr(9, 8));
      item.CasasPreco = Decimais[1] - '0';
      // The adjustment: '0' a percentage off, '1' an amount off, '2' a
      // percentage on, '3' an amount on; the percentage in its first four
      // digits, the amount in eleven.
      const std::string desc = campos.substr(17, 12);
      const bool percentual = desc[0] == '0' || desc[0] == '2';
      // A percentage is read in hundredths: "1000" is 10,00 %. RegistraItem turns it into cents of
      // the item total.
      const int64_t ajuste = percentual ? Valor(desc.substr(1, 4)) : Valor(desc.substr(1));
      return RegistraItem(campos.substr(0, 2), item, desc[0] == '0' || desc[0] == '1' ? 'D' : 'A', percentual,
                          ajuste);
    }
    case '\xCB':
      return CancelaItem(static_cast<int>(Valor(campos.substr(0, 3))));
    case '\xCC':
      // The item number in three digits, then the quantity to take off in seven digits with the
      // set's decimals.
      return CancelaItemParcial(static_cast<int>(Valor(campos.substr(0, 3))), Valor(campos.substr(3, 7)));
    case '\xCD':
      return CancelaAjusteItem(static_cast<int>(Valor(campos.substr(0, 3))));
    case '\xCE': {
      if (Documento != 1) return Erro(11);
      if (campos.empty() || (campos[0] != '1' && campos[0] != '3')) return Erro(25);
      // '1' is a discount and '3' a surcharge. The reply's 7 digits are the subtotal left to pay,
      // never below zero.
      const std::string r = AjusteSubtotal(campos[0] == '3', Valor(campos.substr(1, 12)));
      if (r != Ok()) return r;
      // [2..13] the amount due: the error fields, then its digits.
      return ":00000" + Zeros(std::max<int64_t>(SubtotalCent - PagoCent, 0), 7) + CR;
    }
    case '\xD0':
      // '0' cancels the subtotal discount, '1' the surcharge; no other
      // character names one.
      if (Documento != 1) return Erro(11);
      if (campos != "0" && campos != "1") return Erro(25);
      return CancelaAjusteSubtotal(campos == "1");
    case '\xD1': {
      if (Documento != 1) return Erro(11);
      if (!Paga(campos.substr(0, 2), Valor(campos.substr(2, 12)))) return Erro(38);
      // After the payment, the amount still due in 13 digits. Overpayment shows as zero, and no
      // change is reported.
      return std::string(":00000000") + Zeros(std::max<int64_t>(SubtotalCent - PagoCent, 0), 13) + CR;
    }
    case '\xD2':
      // Closing needs a payment (Fase 3) and payments covering the subtotal.
      if (Documento != 1 || Fase != 3 || PagoCent < SubtotalCent) return Erro(39);
      FechaCupom();
      return Ok();
    case '\xD3':
      return CancelaCupom();
    // Moves an amount between two method totals without looking at what is open. Nothing stops a
    // total from going below zero.
    case '\xE4': {
      // A payment moved from one method to another.
      Forma* de = FormaDe(campos.substr(0, 2));
      Forma* para = FormaDe(campos.substr(2, 2));
      if (!de || !para) return Erro(38);
      const int64_t v = Valor(campos.substr(4, 12));
      de->TotalCent -= v;
      para->TotalCent += v;
      return Ok();
    }
    case '\xDA':
      return Ok();
    // A management report (document 4) counts GRG and a linked voucher (document 3) counts CDC.
    // Both advance the COO through AbreDocumento.
    case '\xE6':
      if (Documento != 0) return Erro(10);
      ++GRG;
      return AbreDocumento(4);
    case '\xD4':
      ++CDC;
      return AbreDocumento(3);
    case '\xE7': case '\xD5':
      return Imprimiu();
    case '\xE8': case '\xD6':
      return FechaDocumento();
    // Opens a non-fiscal receipt as its own document, with a new COO and empty item and payment
    // lists.
    case '\xDB':
      if (Documento != 0) return Erro(10);
      AvancaCOO();
      Documento = 2;
      ItensNaoFiscal.clear();
      NaoFiscalCent = 0;
      NaoFiscalPagoCent = 0;
      return Ok();
    case '\xDC': {
      if (Documento != 2) return Erro(11);
      Forma* tipo = nullptr;
      for (auto& c : NaoFiscais)
        if (c.Indice == campos.substr(0, 2)) tipo = &c;
      if (!tipo) return Erro(30);
      const int64_t v = Valor(campos.substr(2, 11));
      tipo->TotalCent += v;
      ItensNaoFiscal.emplace_back(tipo->Indice, v);
      NaoFiscalCent += v;
      return Ok();
    }
    case '\xDF':
      if (Documento != 2) return Erro(11);
      if (campos.empty() || (campos[0] != '1' && campos[0] != '3')) return Erro(25);
      // A discount ('1') or surcharge ('3') on the non-fiscal receipt changes only its sum, never
      // the type totals.
      NaoFiscalCent += (campos[0] == '3' ? 1 : -1) * Valor(campos.substr(1, 12));
      return Ok();
    case '\xE1': {
      if (Documento != 2) return Erro(11);
      Forma* f = FormaDe(campos.substr(0, 2));
      if (!f) return Erro(38);
      const int64_t v = Valor(campos.substr(2, 12));
      f->TotalCent += v;
      NaoFiscalPagoCent += v;
      // Recorded with the receipt's payments so that EstornaNaoFiscal can take it off the method
      // again.
      PagamentosCupom.emplace_back(f->Indice, v);
      return Ok();
    }
    case '\xE2':
      // Closing anything but a non-fiscal receipt behaves as the generic close. The non-fiscal
      // close counts GNF and leaves UltimoDocumento at 2, so 0xE5 can still cancel it.
      if (Documento != 2) return FechaDocumento();
      ++GNF;
      UltimoDocumento = 2;
      Documento = 0;
      return Imprimiu();
    case '\xE5':
      // The open non-fiscal receipt, or the last one when the printer
      // finished it and nothing came after.
      if (Documento != 2 && !(Documento == 0 && UltimoDocumento == 2)) return Erro(12);
      EstornaNaoFiscal();
      // A receipt already closed is cancelled by a new document, so the COO advances. One still
      // open is cancelled inside its own COO.
      if (Documento == 0) AvancaCOO();
      ++NaoFiscaisCancelados;
      Documento = 0;
      UltimoDocumento = 0;
      return Imprimiu();
    case '\xE3': case '\xEC': {
      // One command: a withdrawal (0xE3) or a supply (0xEC), booked on the
      // type of that name.
      const std::string nome = b == '\xE3' ? "SANGRIA" : "SUPRIMENTO";
      for (auto& c : NaoFiscais)
        if (c.Descricao == nome) c.TotalCent += Valor(campos.substr(0, 11));
      AvancaCOO();
      ++GNF;
      UltimoDocumento = 0;
      return Imprimiu();
    }
    case '\xEB':
      AvancaCOO();
      UltimoDocumento = 0;
      if (campos == "1") return Longo();
      return Imprimiu();
    case '\xEA':
      // A reduction with a document open is refused: code 10, extended 78.
      if (Documento != 0) return Erro(10, 78);
      return ReducaoZ();
    case '\xE9':
      // A fiscal-memory reading with '0' or '1' first answers its text, and otherwise it only
      // prints.
      if (!campos.empty() && (campos[0] == '0' || campos[0] == '1')) return Longo();
      return Imprimiu();
    case '\xF4':
      return std::string(":00000000TEXTO") + "00" + CR;
    default:
      return Erro(16);
  }
}

// An ESC command is ESC, a command byte and the fields from cmd[2]. The journal set shares the
// first switch only, while the FS345 and FS2000 sets continue to their own commands.
std::string SimDaruma::ExecutaESC(const std::string& cmd) {
  const char b = cmd.size() > 1 ? cmd[1] : 0;
  const std::string campos = cmd.size() > 2 ? cmd.substr(2) : std::string();
  const bool fs2000 = Set == Conjunto::FS2000;
  auto subtotal = [&] {
    if (Documento != 1) return Erro(11);
    if (campos.empty() || (campos[0] != '1' && campos[0] != '3')) return Erro(25);
    const std::string r = AjusteSubtotal(campos[0] == '3', Valor(campos.substr(1, 12)));
    if (r != Ok()) return r;
    // The ESC sets answer the amount still due in 12 digits after a successful adjustment.
    return ":" + Zeros(std::max<int64_t>(SubtotalCent - PagoCent, 0), 12) + CR;
  };

  // FS345 payment programming: "PG", 'V' or 'X', the method's letter and
  // its description; the letter's slot takes the new method, so a wrong
  // letter renames the method already there.
  if (b == '\xDA' && Set == Conjunto::FS345 && campos.size() == 21 && campos.substr(0, 2) == "PG") {
    const std::string letra = campos.substr(3, 1);
    if (letra[0] < 'A' || letra[0] > 'P') return Erro(16);
    std::string descricao = campos.substr(4);
    descricao.erase(descricao.find_last_not_of(' ') + 1);
    const Forma nova{letra, descricao, campos[2] == 'V', 0};
    auto f = std::find_if(Formas.begin(), Formas.end(), [&](const Forma& x) { return x.Indice == letra; });
    if (f != Formas.end())
      *f = nova;
    else
      Formas.push_back(nova);
    return Ok();
  }

  // Commands both ESC sets (and the journal printers) share.
  switch (b) {
    case '\xE4':
      // The settings: the fifth character sets the FS345's rounding of item
      // totals ('X' leaves it).
      if (Set == Conjunto::FS345 && campos.size() >= 5 && campos[4] != 'X') Arredonda = campos[4] == '1';
      return Ok();
    case '\xDC': {
      // A rate written to fiscal memory ("S" for ISS, then the rate in
      // hundredths), in the first free slot.
      const bool iss = !campos.empty() && campos[0] == 'S';
      const std::string v = iss ? campos.substr(1) : campos;
      if (v.size() != 4 || v.find_first_not_of("0123456789") != std::string::npos) return Erro(13);
      int k = 1;
      // k moves on only while slot k is taken, so the loop stops at the first free slot. With
      // slots 1 to 3 programmed it stops at k = 4, and with all 16 taken it ends at 17.
      for (bool livre = false; k <= 16 && !livre; k += livre ? 0 : 1) {
        livre = true;
        for (const auto& a : Aliquotas)
          if (Slot(a.Indice) == k) livre = false;
      }
      if (k > 16) return Erro(14);
      // The journal set names the slot in two digits ("04"), and the ESC sets by letter, lower
      // case for ISS ('d'). Either way, Slot gives back k.
      std::string indice = Set == Conjunto::MFD ? Zeros(k, 2) : std::string(1, static_cast<char>((iss ? 'a' : 'A') + k - 1));
      Aliquotas.push_back({indice, iss, static_cast<int>(std::stoi(v)), 0});
      return Ok();
    }
    case '\xE2':
      if (Set == Conjunto::FS345) {
        // A non-fiscal type: 'V' a linked voucher, '+' or '-' a general one,
        // then 21 characters of description, in the first free letter.
        if (campos.size() != 22 || std::string("V+-").find(campos[0]) == std::string::npos) return Erro(16);
        std::vector<Forma>& lista = campos[0] == 'V' ? Vinculados : NaoFiscais;
        std::string descricao = campos.substr(1);
        descricao.erase(descricao.find_last_not_of(' ') + 1);
        char letra = 'A';
        // Takes the first letter from A to P not used as the first character of an index in that
        // list. Error 14 when all sixteen are taken.
        while (letra <= 'P' && std::any_of(lista.begin(), lista.end(),
                                           [letra](const Forma& f) { return f.Indice[0] == letra; }))
          ++letra;
        if (letra > 'P') return Erro(14);
        lista.push_back({std::string(1, letra), descricao, campos[0] == 'V', 0});
      }
      // The other sets accept the command without keeping anything.
      return Ok();
    case 'p': case 'b': case 'c': case 'd': case 'f': case 'm': case '\xC9': case '\xDA':
      return Ok();
    case 'v': case 't':
      return Imprimiu();
    default: break;
  }
  // The journal set knows only the ESC commands above and 0xE6. Everything else is refused with
  // 16.
  if (Set == Conjunto::MFD) {
    if (b == '\xE6') return Ok();
    return Erro(16);
  }
  // An item of the ESC sets: the price with `casasPreco` decimals; the
  // quantity with `casasQtd` decimals, or as many as follow its comma. The
  // adjustment field at `posAjuste`: FS345 '0' off or '1' on and a
  // percentage in hundredths; FS2000 '0'/'2' a percentage off/on after five
  // zeros, '1'/'3' an amount off/on in nine digits.
  auto item = [&](size_t posPreco, size_t tamPreco, int casasPreco, size_t posQtd, size_t tamQtd, int casasQtd,
                  size_t posAjuste) {
    // Only in a fiscal receipt's sale phase. Error 16 when the fields are short, the price or
    // quantity cannot be read, or the quantity is zero.
    if (Documento != 1 || Fase != 1) return Erro(11);
    ItemRegistrado i;
    int casas = 0;
    if (campos.size() < posQtd + tamQtd || !LeDecimal(campos.substr(posPreco, tamPreco), casasPreco, i.Preco, casas) ||
        !LeDecimal(campos.substr(posQtd, tamQtd), casasQtd, i.Qtd, i.CasasQtd) || i.Qtd == 0)
      return Erro(16);
    i.CasasPreco = casasPreco;
    const char t = campos[posAjuste];
    if (fs2000) {
      const bool pct = t == '0' || t == '2';
      return RegistraItem(campos.substr(0, 2), i, t == '0' || t == '1' ? 'D' : 'A', pct,
                          pct ? Valor(campos.substr(posAjuste + 6, 4)) : Valor(campos.substr(posAjuste + 1, 9)));
    }
    // The FS345 adjustment is a percentage in both directions: '1' is a surcharge, and any other
    // character a discount.
    return RegistraItem(campos.substr(0, 2), i, t == '1' ? 'A' : 'D', true, Valor(campos.substr(posAjuste + 1, 4)));
  };

  // The identification is answered with no leading ':' added, as it is stored.
  if (b == '\xC3') return Identificacao + CR;
  if (b == '\xC8') {
    if (Documento != 0) return Erro(10);
    AbreCupom();
    // The reply echoes the command byte, four zeros and the new receipt's COO in six digits.
    return std::string(":") + '\xC8' + "0000" + Zeros(COO, 6) + CR;
  }
  // The FS2000 carries its error code at [3..4] of every reply.
  const std::string cabeca = fs2000 ? std::string(":") + b + "00" : std::string(":");
  // The date and time from DataHora with its characters 4 and 5 left out.
  if (b == '\xE6') return cabeca + DataHora.substr(0, 4) + DataHora.substr(6, 8) + CR;
  if (b == '\xDD') return cabeca + "010120080000" + std::string(1, CR);
  if (b == '\xE5') {
    // A ten-character settings reply. The FS2000 puts daylight saving at position 9, and the FS345
    // puts rounding at 6 and daylight saving at 7.
    std::string r = ":0000000000";
    if (fs2000)
      Poe(r, 9, HorarioVerao ? "1" : "0");
    else {
      Poe(r, 6, Arredonda ? "1" : "0");
      Poe(r, 7, HorarioVerao ? "1" : "0");
    }
    return r + CR;
  }
  if (b == '\xE7') {
    std::string r = ":";
    r += b;
    for (const auto& a : Aliquotas) {
      if (fs2000)
        r += Zeros(a.Centesimos, 4) + a.Indice;
      else
        r += a.Indice + Zeros(a.Centesimos, 4);
    }
    return r + (fs2000 ? "0000" : "00") + CR;
  }

  // What both ESC sets do, each under its own command byte.
  switch (OperacaoESC(b)) {
    case OpESC::Subtotal: return subtotal();
    // The FS345 names the method by one letter and the FS2000 by two digits, and the 12-digit
    // value follows the code.
    case OpESC::Pagamento: {
      const size_t tamCodigo = fs2000 ? 2 : 1;
      const int64_t v = Valor(campos.substr(tamCodigo, 12));
      // A non-fiscal receipt opened by its item (0xD9) is paid here and closes itself once the
      // payments reach its sum: 1000 due, 600 paid answers 400, and a further 400 answers 0 and
      // closes it as the last document.
      if (Documento == 2) {
        Forma* f = FormaDe(campos.substr(0, tamCodigo));
        if (!f) return Erro(38);
        f->TotalCent += v;
        PagoCent += v;
        PagamentosCupom.emplace_back(f->Indice, v);
        const int64_t falta = std::max<int64_t>(NaoFiscalCent - PagoCent, 0);
        if (falta == 0) {
          Documento = 0;
          UltimoDocumento = 2;
        }
        return ":" + Zeros(falta, 12) + CR;
      }
      if (Documento != 1) return Erro(11);
      if (!Paga(campos.substr(0, tamCodigo), v)) return Erro(38);
      return ":" + Zeros(std::max<int64_t>(SubtotalCent - PagoCent, 0), 12) + CR;
    }
    case OpESC::FechaCupom:
      // The same close rule as the journal set: a payment made and the subtotal covered.
      if (Documento != 1 || Fase != 3 || PagoCent < SubtotalCent) return Erro(39);
      FechaCupom();
      return Ok();
    case OpESC::CancelaCupom: return CancelaCupom();
    case OpESC::LeituraX:
      // The X reading is a document of its own, and it clears the X required flag that the status
      // replies show.
      AvancaCOO();
      RequerX = false;
      UltimoDocumento = 0;
      return Imprimiu();
    case OpESC::ReducaoZ: return ReducaoZ();
    case OpESC::LeituraMemoria:
      if (!campos.empty() && (campos[0] == 'S' || campos[0] == 's')) return Longo();
      return Imprimiu();
    case OpESC::AbreRelatorio: return AbreDocumento(4);
    case OpESC::AbreVinculado: return AbreDocumento(3);
    case OpESC::Linha: return Imprimiu();
    case OpESC::FechaRelatorio: return FechaDocumento();
    case OpESC::NaoFiscal: {
      // Both sets name the type by one letter, thirteen zeros follow it and
      // then the value: a type the printer does not hold, or a code of
      // another width (which shifts the zeros), is refused.
      Forma* tipo = nullptr;
      for (auto& c : NaoFiscais)
        if (c.Indice == campos.substr(0, 1)) tipo = &c;
      // The type is checked before the open document, so a wrong code or a shifted field gives 30
      // even while something is open. The value is the 12 digits from position 14.
      if (!tipo || campos.size() < 26 || campos.substr(1, 13) != std::string(13, '0')) return Erro(30);
      if (Documento != 0) return Erro(10);
      // The receipt opens with its one item already booked into the type's total and waits for
      // payment through Pagamento. The FS2000 does not start a print here.
      NaoFiscalCent = Valor(campos.substr(14, 12));
      tipo->TotalCent += NaoFiscalCent;
      ItensNaoFiscal.assign(1, {tipo->Indice, NaoFiscalCent});
      PagamentosCupom.clear();
      AvancaCOO();
      ++GNF;
      Documento = 2;
      PagoCent = 0;
      if (!fs2000) Imprime();
      return Ok();
    }
    case OpESC::Outra: break;
  }

  if (!fs2000) {
    switch (b) {
      // Price position, width and decimals, then quantity position, width and decimals, then the
      // adjustment position. 0xD7 takes a two-decimal price and a five-character quantity, 0xE1 a
      // three-decimal price and six characters, and 0xDF longer fields with three decimals each.
      case '\xD7': return item(23, 9, 2, 32, 5, 0, 18);
      case '\xE1': return item(23, 9, 3, 32, 6, 0, 18);
      case '\xDF': return item(20, 10, 3, 30, 8, 3, 15);
      case '\xCD': return CancelaItem(static_cast<int>(Valor(campos.substr(0, 3))));
      // 60 characters: ':' ESC 0xEF and 57 zeros, filled by position. The ECF number is at 4, the
      // state at 8 and the COO at 9.
      case '\xEF': {
        std::string r = std::string(":") + ESC + '\xEF' + std::string(57, '0');
        Poe(r, 4, NumECF);
        // A receipt in progress, fiscal or the non-fiscal one its item
        // opened, reads '1'.
        const char estado = Documento == 1 || Documento == 2 ? '1' : Documento == 4 ? '0' : Documento == 3 ? '3' : '4';
        // A non-zero EstadoFS345 is forced into the state character in place of the one the open
        // document gives.
        Poe(r, 8, std::string(1, EstadoFS345 ? EstadoFS345 : estado));
        Poe(r, 9, Zeros(COO, 6));
        // Below firmware 345 the subtotal of a receipt in progress takes 21
        // digits from [31], over the place where a free printer (and later
        // firmware) gives the grand total.
        if (FirmwareFS345() < 345) {
          // The 21-digit subtotal covers positions 31 to 51, over the start of the grand total
          // field at 43. On a free printer the grand total stays at 43.
          if (Documento == 1 || Documento == 2)
            Poe(r, 31, Zeros(SubtotalCent, 21));
          else
            Poe(r, 43, Zeros(GrandeTotalCent, 18));
        } else {
          // From firmware 345 on, the subtotal takes 29 to 42 and the grand total 43 to 60, so
          // both fit side by side.
          Poe(r, 29, Zeros(SubtotalCent, 14));
          Poe(r, 43, Zeros(GrandeTotalCent, 18));
        }
        return r + CR;
      }
      case '\xF4': {
        // Counters reply of 841 characters. Payment method slot k goes at 50 + 14(k - 1) (method
        // 'B' at 64), and non-fiscal type k at 288 + 18(k - 1) as 14 digits of total and 4 of
        // counter. Voucher types take the same layout from 618.
        std::string r = std::string(":") + ESC + '\xF4' + std::string(838, '0');
        Poe(r, 4, Zeros(COOInicioDia, 6));
        Poe(r, 16, Zeros(GNF, 6));
        Poe(r, 38, Zeros(CRO, 4));
        Poe(r, 42, Zeros(CRZ, 4));
        for (const auto& f : Formas)
          if (const int k = Slot(f.Indice); k >= 1 && k <= 16) Poe(r, 50 + 14 * (k - 1), Zeros(f.TotalCent, 14));
        // Counters: 2 for each general type, 1 for each voucher type.
        for (const auto& c : NaoFiscais)
          if (const int k = Slot(c.Indice); k >= 1 && k <= 12)
            Poe(r, 288 + 18 * (k - 1), Zeros(c.TotalCent, 14) + "0002");
        for (const auto& c : Vinculados)
          if (const int k = Slot(c.Indice); k >= 1 && k <= 12)
            Poe(r, 618 + 18 * (k - 1), Zeros(c.TotalCent, 14) + "0001");
        return r + CR;
      }
      case '\xF0': {
        // The grand total at the start of the day, the day's discounts,
        // cancellations, exempt, not taxed and substitution totals, the rates
        // by slot, the surcharges (ICMS and ISS together).
        std::string r = std::string(":") + ESC + '\xF0' + std::string(326, '0');
        Poe(r, 4, Zeros(GrandeTotalInicioDiaCent, 18));
        Poe(r, 22, Zeros(DescontoCent + DescontoISSCent, 14));
        Poe(r, 36, Zeros(CanceladoCent + CanceladoISSCent, 14));
        // Adds the ICMS and ISS entries of one kind, with 0 for an entry never booked.
        auto outra = [this](const char* a, const char* b) {
          int64_t v = 0;
          for (const char* k : {a, b})
            if (auto it = Outras.find(k); it != Outras.end()) v += it->second;
          return v;
        };
        Poe(r, 50, Zeros(outra("I", "IS"), 14));
        Poe(r, 64, Zeros(outra("N", "NS"), 14));
        Poe(r, 78, Zeros(outra("F", "FS"), 14));
        for (const auto& a : Aliquotas)
          if (const int k = Slot(a.Indice); k >= 1 && k <= 16) Poe(r, 92 + 14 * (k - 1), Zeros(a.TotalCent, 14));
        Poe(r, 316, Zeros(AcrescimoCent + AcrescimoISSCent, 14));
        return r + CR;
      }
      case '\xEE': {
        // 997 characters of tables by letter: a non-fiscal type at 22 + 22 × its letter's place
        // from 0, with a leading space, a voucher type at 374 + 21 ×, and a payment method at 710
        // + 18 × ('B' at 728) as 'V' or 'X' and 17 characters.
        std::string r(997, ' ');
        r[0] = ':';
        for (const auto& c : NaoFiscais) Poe(r, 22 + 22 * (c.Indice[0] - 'A'), " " + Pad(c.Descricao, 21));
        for (const auto& c : Vinculados) Poe(r, 374 + 21 * (c.Indice[0] - 'A'), Pad(c.Descricao, 21));
        for (const auto& f : Formas)
          Poe(r, 710 + 18 * (f.Indice[0] - 'A'), std::string(f.Vinculado ? "V" : "X") + Pad(f.Descricao, 17));
        return r + CR;
      }
      case '\xEC': return ":V" + NumSerie + CR;
      case '\xFB':
        // Subcommand "00" answers CNPJ, IE and IM in padded fields, and any other subcommand
        // answers ":01".
        if (campos.substr(0, 2) == "00") {
          std::string r = ":00000";
          Poe(r, 7, Pad(CNPJ, 18));
          Poe(r, 30, Pad(IE, 15));
          Poe(r, 56, Pad(IM, 15));
          return r + CR;
        }
        return std::string(":01") + CR;
      case '\xFA': return ":" + DataHora.substr(0, 4) + DataHora.substr(6, 2) + CR;
      // The cliché padded or cut to 144 characters.
      case '\xE8': return ":" + Pad(Cliche, 144) + CR;
      default: return Erro(16);
    }
  }

  // FS2000
  switch (b) {
    case '\xCA': return item(30, 10, 3, 40, 8, 3, 20);
    case '\xCC': return CancelaItem(static_cast<int>(Valor(campos.substr(0, 3))));
    case '\xD0': return Ok();
    // 58 characters after the "00" error field. The state reads '7' for a fiscal receipt past its
    // sale phase and for an open non-fiscal receipt, '1' during a sale, '2' a report, '3' a
    // voucher and '0' nothing open.
    case '\xEB': {
      std::string r = std::string(":") + '\xEB' + "00" + std::string(54, '0');
      // The non-fiscal receipt its item opened waits for its payment: '7'.
      const char estado = Documento == 1 ? (Fase >= 2 ? '7' : '1')
                          : Documento == 2 ? '7'
                          : Documento == 4 ? '2'
                          : Documento == 3 ? '3'
                                           : '0';
      Poe(r, 7, std::string(1, estado));
      Poe(r, 8, Zeros(COO, 6));
      Poe(r, 14, Zeros(Itens, 3));
      Poe(r, 29, Zeros(SubtotalCent, 12));
      Poe(r, 41, Zeros(GrandeTotalCent, 18));
      return r + CR;
    }
    case '\xED': {
      // Counters in six digits. Payment method slot k sits at 163 + 14(k - 1) for k up to 32, so
      // method "51" (slot 17) is at 387.
      std::string r = std::string(":") + '\xED' + "00" + std::string(610, '0');
      Poe(r, 7, Zeros(COOInicioDia, 6));
      Poe(r, 19, Zeros(GNF, 6));
      Poe(r, 49, Zeros(CRO, 6));
      Poe(r, 55, Zeros(CRZ, 6));
      for (const auto& f : Formas)
        if (const int k = Slot(f.Indice); k >= 1 && k <= 32) Poe(r, 163 + 14 * (k - 1), Zeros(f.TotalCent, 14));
      return r + CR;
    }
    case '\xE9': {
      std::string r = std::string(":") + '\xE9' + "00" + std::string(40, '0');
      Poe(r, 17, Pad(NumSerie, 8));
      Poe(r, 29, Pad(NumECF, 4));
      return r + CR;
    }
    case '\xEC': {
      std::string r = std::string(":") + '\xEC' + "00" + std::string(30, '0');
      Poe(r, 7, Zeros(GrandeTotalInicioDiaCent, 18));
      return r + CR;
    }
    case '\xEA': {
      // 1424 characters after the ":", command byte and "00". A non-fiscal type by letter at 33 +
      // 22 ×. A payment method by its numeric code at 721 + 22(pos - 1), where codes above 16 come
      // down by 34 ("51" goes to 17, at 1073).
      std::string r(1424, ' ');
      r[0] = ':';
      Poe(r, 2, std::string(1, '\xEA') + "00");
      for (const auto& c : NaoFiscais) Poe(r, 33 + 22 * (c.Indice[0] - 'A'), Pad(c.Descricao, 22));
      for (const auto& f : Formas) {
        const int i = std::stoi(f.Indice);
        const int pos = i <= 16 ? i : i - 34;
        Poe(r, 721 + 22 * (pos - 1), std::string(f.Vinculado ? "V" : "X") + Pad(f.Descricao, 21));
      }
      return r + CR;
    }
    default: return Erro(16);
  }
}

// Each ESC-set operation has a command byte in the FS345 column and one in the FS2000 column.
// Every set other than FS2000 reads the FS345 column. Bytes handled by the switches above never
// reach this table.
SimDaruma::OpESC SimDaruma::OperacaoESC(char b) const {
  struct Comando {
    char fs345;
    char fs2000;
    OpESC op;
  };
  static constexpr Comando comandos[] = {
      {'\xF1', '\xCE', OpESC::Subtotal},      {'\xF2', '\xCF', OpESC::Pagamento},
      {'\xF3', '\xD1', OpESC::FechaCupom},    {'\xCE', '\xD3', OpESC::CancelaCupom},
      {'\xCF', '\xFA', OpESC::LeituraX},      {'\xD0', '\xFC', OpESC::ReducaoZ},
      {'\xD1', '\xFB', OpESC::LeituraMemoria}, {'\xD3', '\xD6', OpESC::AbreRelatorio},
      {'\xDB', '\xD5', OpESC::AbreVinculado}, {'\xD5', '\xD7', OpESC::Linha},
      {'\xD4', '\xD8', OpESC::FechaRelatorio}, {'\xD9', '\xD9', OpESC::NaoFiscal},
  };
  for (const Comando& c : comandos)
    if ((Set == Conjunto::FS2000 ? c.fs2000 : c.fs345) == b) return c.op;
  return OpESC::Outra;
}

// The next value comes from ContadorSeguinte, with the width DigitosCOO gives.
void SimDaruma::AvancaCOO() { COO = ContadorSeguinte(COO, DigitosCOO()); }

void SimDaruma::AvancaCRZ() { CRZ = ContadorSeguinte(CRZ, DigitosCRZ()); }

std::string SimDaruma::Imprimiu() {
  Imprime();
  return Ok();
}

// Every report or voucher opens as a new document, and it drops the last fiscal receipt as the one
// a later cancel-last would reverse.
std::string SimDaruma::AbreDocumento(int documento) {
  AvancaCOO();
  Documento = documento;
  UltimoDocumento = 0;
  return Imprimiu();
}

// Closes whatever is open without a check and leaves every counter and total alone.
std::string SimDaruma::FechaDocumento() {
  Documento = 0;
  UltimoDocumento = 0;
  return Imprimiu();
}

// Resets the per-receipt state for the new receipt. ItensVendidos is not cleared, so it keeps
// every item of the run and the item harness reads its last entry.
void SimDaruma::AbreCupom() {
  AvancaCOO();
  ++CCF;
  Documento = 1;
  Fase = 1;
  Itens = 0;
  SubtotalCent = 0;
  PagoCent = 0;
  Cupom.clear();
  DescontoSubtotal.clear();
  AcrescimoSubtotal.clear();
  PagamentosCupom.clear();
  UltimoDocumento = 0;
  Imprime();
}

std::string SimDaruma::CancelaCupom() {
  // With a report or voucher open (3 or 4), only the state is reset below.
  if (Documento == 2) {
    // The ESC sets' non-fiscal receipt opened by its item.
    EstornaNaoFiscal();
    ++NaoFiscaisCancelados;
  } else if (Documento == 1) {
    EstornaCupom();
    ++CuponsCancelados;
  } else if (Documento == 0) {
    // Nothing open: the last fiscal receipt, when it was the last document.
    ++UltimosCuponsCancelados;
    if (UltimoDocumento == 1) {
      EstornaCupom();
      ++CuponsCancelados;
    }
  }
  // UltimoDocumento returns to 0 so that the same receipt cannot be reversed twice. The
  // cancellation itself takes a new COO.
  UltimoDocumento = 0;
  Documento = 0;
  Fase = 0;
  AvancaCOO();
  return Imprimiu();
}

std::string SimDaruma::ReducaoZ() {
  // COO and CRZ advance before the record is built, so the record carries the reduction's own COO
  // and CRZ. COOInicioDia is set after ComecaDia, so the next day starts from that COO.
  AvancaCOO();
  AvancaCRZ();
  RequerZ = false;
  // The day's record, then a new day: its figures at zero, the grand total
  // carried on.
  RegistroZ = RegistroZDoDia();
  ComecaDia();
  COOInicioDia = COO;
  return Imprimiu();
}

// Only the day's figures and the per-day cancellation counters go to zero. The grand total, CCF,
// GNF, COO and CRZ carry on, as do values set by hand in Registros.
void SimDaruma::ComecaDia() {
  GrandeTotalInicioDiaCent = GrandeTotalCent;
  CanceladoCent = DescontoCent = AcrescimoCent = 0;
  CanceladoISSCent = DescontoISSCent = AcrescimoISSCent = 0;
  Outras.clear();
  for (auto& a : Aliquotas) a.TotalCent = 0;
  for (auto& f : Formas) f.TotalCent = 0;
  for (auto& c : NaoFiscais) c.TotalCent = 0;
  for (auto& c : Vinculados) c.TotalCent = 0;
  CuponsCancelados = 0;
  NaoFiscaisCancelados = 0;
  UltimoDocumento = 0;
}

// ---------------------------------------------------------------------------
// The books

namespace {

// a x b / c rounded to the nearest, halves to the even neighbour (a, b >= 0).
int64_t Proporcao(int64_t a, int64_t b, int64_t c) {
  // A divisor of zero or less gives 0. The 128-bit product keeps a × b from overflowing.
  if (c <= 0) return 0;
  const __int128 p = static_cast<__int128>(a) * b;
  int64_t q = static_cast<int64_t>(p / c);
  const __int128 r2 = (p % c) * 2;
  // Twice the remainder against c decides the rounding. Proporcao(1999, 1000, 10000) gives 199.9,
  // which rounds to 200; Proporcao(5, 1, 2) gives 2.5, which stays 2 (even); Proporcao(3, 1, 2)
  // gives 1.5, which rounds to 2.
  if (r2 > c || (r2 == c && (q % 2) != 0)) ++q;
  return q;
}

}  // namespace

// Only the FS345 with rounding on rounds item totals. In the other sets, Arredonda has no effect
// on the books.
bool SimDaruma::ArredondaItem() const { return Set == Conjunto::FS345 && Arredonda; }

// The rate totals are net of discounts and cancellations, so the gross sale is their sum plus
// discounts and cancellations. With the constructor's figures and nothing else booked, the day
// starts 8146 cents below the grand total.
void SimDaruma::AcertaInicioDia() {
  int64_t vb = DescontoCent + CanceladoCent + DescontoISSCent + CanceladoISSCent;
  for (const auto& a : Aliquotas) vb += a.TotalCent;
  for (const auto& [k, v] : Outras) vb += v;
  GrandeTotalInicioDiaCent = GrandeTotalCent - vb;
}

// A two-digit slot names a rate, and the first rate whose slot matches is used. Any other name
// goes to Outras, whose operator[] adds a zero entry for a new name.
int64_t& SimDaruma::TotalDe(const std::string& tot) {
  for (auto& a : Aliquotas)
    if (Zeros(Slot(a.Indice), 2) == tot) return a.TotalCent;
  return Outras[tot];
}

// The ISS kinds of the other totals are always ISS. A rate follows its own flag, and a name with
// no matching rate counts as ICMS.
bool SimDaruma::TotISS(const std::string& tot) const {
  if (tot == "FS" || tot == "IS" || tot == "NS") return true;
  for (const auto& a : Aliquotas)
    if (Zeros(Slot(a.Indice), 2) == tot) return a.ISS;
  return false;
}

// Turns the command's rate code into the internal total name, and "" means an unknown code. The
// journal set looks codes up by exact index.
std::string SimDaruma::TotDoCodigo(const std::string& codigo) const {
  if (Set == Conjunto::MFD) {
    // "01".."16" the rates by slot; 17, 19, 21 substitution, exempt, not
    // taxed (ICMS); 23, 25, 27 the same for ISS.
    static const std::map<std::string, std::string> outras = {{"17", "F"},  {"19", "I"},  {"21", "N"},
                                                              {"23", "FS"}, {"25", "IS"}, {"27", "NS"}};
    if (auto it = outras.find(codigo); it != outras.end()) return it->second;
    for (const auto& a : Aliquotas)
      if (a.Indice == codigo) return Zeros(Slot(a.Indice), 2);
    return "";
  }
  // "T" and the rate's letter (lower case: ISS); "F ", "I ", "N ".
  if (codigo == "F " || codigo == "I " || codigo == "N ") return codigo.substr(0, 1);
  if (codigo.size() == 2 && codigo[0] == 'T')
    for (const auto& a : Aliquotas)
      if (a.Indice == codigo.substr(1, 1)) return Zeros(Slot(a.Indice), 2);
  return "";
}

std::string SimDaruma::RegistraItem(const std::string& codigo, ItemRegistrado item, char tipoAjuste,
                                    bool percentual, int64_t ajuste) {
  const std::string tot = TotDoCodigo(codigo);
  if (tot.empty()) return Erro(18);
  const bool arredonda = ArredondaItem();
  // The item total comes from CentavosDoItem with this set's rounding rule, and the item keeps
  // that rule, so a later partial cancellation prices the same way.
  item.TotalCent = CentavosDoItem(item, arredonda);
  ItemCupom ic;
  ic.Tot = tot;
  ic.Item = item;
  ic.Arredonda = arredonda;
  ic.BrutoCent = item.TotalCent;
  const int64_t valorAjuste = percentual ? Proporcao(item.TotalCent, ajuste, 10000) : ajuste;
  if (tipoAjuste == 'D') {
    // A discount above the item total refuses the item with 24, and nothing has been booked yet.
    if (valorAjuste > item.TotalCent) return Erro(24);
    ic.DescontoCent = valorAjuste;
  } else {
    ic.AcrescimoCent = valorAjuste;
  }
  const bool iss = TotISS(tot);
  // The gross sale (and the grand total) takes the item and its surcharge.
  GrandeTotalCent += ic.BrutoCent + ic.AcrescimoCent;
  // The rate and the subtotal take the net. Discount and surcharge go to the ICMS or ISS totals by
  // the rate's kind, while the grand total ignores the discount, which keeps the gross sale equal
  // to the rates plus discounts and cancellations.
  TotalDe(tot) += ic.BrutoCent - ic.DescontoCent + ic.AcrescimoCent;
  (iss ? DescontoISSCent : DescontoCent) += ic.DescontoCent;
  (iss ? AcrescimoISSCent : AcrescimoCent) += ic.AcrescimoCent;
  SubtotalCent += ic.BrutoCent - ic.DescontoCent + ic.AcrescimoCent;
  Cupom.push_back(ic);
  ItensVendidos.push_back(item);
  ++Itens;
  Imprime();
  return Ok();
}

std::string SimDaruma::CancelaItem(int numero) {
  if (Documento != 1 || Fase != 1) return Erro(11);
  // Refused with 15 when the number is outside 1 to the receipt's item count or the item is
  // already cancelled.
  if (numero < 1 || numero > static_cast<int>(Cupom.size()) || Cupom[static_cast<size_t>(numero - 1)].Cancelado)
    return Erro(15);
  ItemCupom& ic = Cupom[static_cast<size_t>(numero - 1)];
  // What is still on the rate for this item: 1000 gross, 300 already cancelled, 100 off gives 600.
  // It moves from the rate into cancellations, and the grand total is left alone.
  const int64_t resto = ic.BrutoCent - ic.CanceladoCent - ic.DescontoCent + ic.AcrescimoCent;
  TotalDe(ic.Tot) -= resto;
  (TotISS(ic.Tot) ? CanceladoISSCent : CanceladoCent) += resto;
  SubtotalCent -= resto;
  ic.CanceladoCent += resto;
  ic.Cancelado = true;
  Imprime();
  return Ok();
}

std::string SimDaruma::CancelaItemParcial(int numero, int64_t qtd) {
  if (Documento != 1 || Fase != 1) return Erro(11);
  if (numero < 1 || numero > static_cast<int>(Cupom.size())) return Erro(15);
  ItemCupom& ic = Cupom[static_cast<size_t>(numero - 1)];
  // The command's quantity is in the set's decimals (Decimais[0]) and is rescaled to the item's.
  // With 3 set places and an item of 2, 1500 becomes 150, while 1505 would lose a digit and is
  // refused with 13.
  const int casas = Decimais[0] - '0';
  // The quantity in the item's decimals (the command carries the set's).
  int64_t q = qtd;
  for (int c = casas; c < ic.Item.CasasQtd; ++c) q *= 10;
  for (int c = ic.Item.CasasQtd; c < casas; ++c) {
    if (q % 10 != 0) return Erro(13);
    q /= 10;
  }
  // Only up to the quantity not yet cancelled. The item's discount and surcharge stay where they
  // were booked.
  if (ic.Cancelado || q <= 0 || q > ic.Item.Qtd - ic.QtdCancelada) return Erro(15);
  ItemRegistrado parte = ic.Item;
  parte.Qtd = q;
  const int64_t v = CentavosDoItem(parte, ic.Arredonda);
  TotalDe(ic.Tot) -= v;
  (TotISS(ic.Tot) ? CanceladoISSCent : CanceladoCent) += v;
  SubtotalCent -= v;
  ic.QtdCancelada += q;
  ic.CanceladoCent += v;
  Imprime();
  return Ok();
}

std::string SimDaruma::CancelaAjusteItem(int numero) {
  if (Documento != 1 || Fase != 1) return Erro(11);
  if (numero < 1 || numero > static_cast<int>(Cupom.size())) return Erro(15);
  ItemCupom& ic = Cupom[static_cast<size_t>(numero - 1)];
  // Error 24 when the item is cancelled or carries no adjustment.
  if (ic.Cancelado || (ic.DescontoCent == 0 && ic.AcrescimoCent == 0)) return Erro(24);
  const bool iss = TotISS(ic.Tot);
  // A discount goes back onto the rate; a surcharge comes off it into the
  // cancellations (the grand total that counted it never goes back).
  TotalDe(ic.Tot) += ic.DescontoCent - ic.AcrescimoCent;
  (iss ? DescontoISSCent : DescontoCent) -= ic.DescontoCent;
  (iss ? CanceladoISSCent : CanceladoCent) += ic.AcrescimoCent;
  SubtotalCent += ic.DescontoCent - ic.AcrescimoCent;
  ic.DescontoCent = ic.AcrescimoCent = 0;
  return Ok();
}

// The open receipt's net by total: each item's remaining net, less its share of any subtotal
// discount and plus its share of any surcharge.
std::map<std::string, int64_t> SimDaruma::LiquidoPorTot() const {
  std::map<std::string, int64_t> r;
  for (const auto& ic : Cupom) r[ic.Tot] += ic.BrutoCent - ic.CanceladoCent - ic.DescontoCent + ic.AcrescimoCent;
  for (const auto& [t, v] : DescontoSubtotal) r[t] -= v;
  for (const auto& [t, v] : AcrescimoSubtotal) r[t] += v;
  return r;
}

std::string SimDaruma::AjusteSubtotal(bool acrescimo, int64_t valor) {
  // Once an adjustment is made or a payment has moved Fase to 3, only a zero-value adjustment is
  // accepted. It changes nothing and keeps Fase at 2 or more.
  if (Fase > 2 || !DescontoSubtotal.empty() || !AcrescimoSubtotal.empty()) {
    // One adjustment per receipt, before the payments.
    if (valor != 0) return Erro(39);
    Fase = std::max(Fase, 2);
    return Ok();
  }
  if (!acrescimo && valor > SubtotalCent) return Erro(24);
  Fase = 2;
  // A zero adjustment only moves the receipt to its totalling phase.
  if (valor == 0) return Ok();
  // Spread over the receipt's rates in proportion to their net; the last
  // takes what the rounding left.
  std::map<std::string, int64_t> base = LiquidoPorTot();
  int64_t soma = 0;
  for (const auto& [t, v] : base) soma += std::max<int64_t>(v, 0);
  std::map<std::string, int64_t>& parte = acrescimo ? AcrescimoSubtotal : DescontoSubtotal;
  int64_t resto = valor;
  std::string ultimo;
  // std::map walks totals in key order, so the last positive one takes the rounding. 100 off three
  // totals of 1000 each gives 33, 33 and 33 + 1 = 34.
  for (const auto& [t, v] : base) {
    if (v <= 0) continue;
    const int64_t p = Proporcao(valor, v, soma);
    parte[t] = p;
    resto -= p;
    ultimo = t;
  }
  // With no positive net there is nothing to spread. The refusal still leaves Fase at 2.
  if (ultimo.empty()) return Erro(24);
  parte[ultimo] += resto;
  for (const auto& [t, p] : parte) {
    const bool iss = TotISS(t);
    if (acrescimo) {
      TotalDe(t) += p;
      (iss ? AcrescimoISSCent : AcrescimoCent) += p;
      // A surcharge raises the grand total as the item surcharges do. A discount leaves it, moving
      // only from the rates into the discount totals.
      GrandeTotalCent += p;
    } else {
      TotalDe(t) -= p;
      (iss ? DescontoISSCent : DescontoCent) += p;
    }
  }
  SubtotalCent += acrescimo ? valor : -valor;
  return Ok();
}

std::string SimDaruma::CancelaAjusteSubtotal(bool acrescimo) {
  std::map<std::string, int64_t>& parte = acrescimo ? AcrescimoSubtotal : DescontoSubtotal;
  // Refused with 24 once payment has begun or when nothing of that kind was given. After the
  // cancellation the maps are empty, so AjusteSubtotal accepts a new adjustment.
  if (parte.empty() || Fase > 2) return Erro(24);
  for (const auto& [t, p] : parte) {
    const bool iss = TotISS(t);
    if (acrescimo) {
      TotalDe(t) -= p;
      (iss ? CanceladoISSCent : CanceladoCent) += p;
      SubtotalCent -= p;
    } else {
      TotalDe(t) += p;
      (iss ? DescontoISSCent : DescontoCent) -= p;
      SubtotalCent += p;
    }
  }
  parte.clear();
  return Ok();
}

// Exact match on the index, case included. nullptr when the method is unknown.
SimDaruma::Forma* SimDaruma::FormaDe(const std::string& indice) {
  for (auto& f : Formas)
    if (f.Indice == indice) return &f;
  return nullptr;
}

// An unknown method leaves everything unchanged. A payment is booked into the method's total at
// once and recorded for reversal, and the receipt enters its payment phase (Fase 3).
bool SimDaruma::Paga(const std::string& indice, int64_t valor) {
  Forma* f = FormaDe(indice);
  if (!f) return false;
  if (Fase < 2) Fase = 2;
  Fase = 3;
  f->TotalCent += valor;
  PagoCent += valor;
  PagamentosCupom.emplace_back(f->Indice, valor);
  return true;
}

// Works from the receipt's items and subtotal maps, which stay until the next AbreCupom, so the
// last closed receipt can be reversed too. Each net amount moves from its total into
// cancellations, and the grand total is left alone.
void SimDaruma::EstornaCupom() {
  for (const auto& [t, v] : LiquidoPorTot()) {
    TotalDe(t) -= v;
    (TotISS(t) ? CanceladoISSCent : CanceladoCent) += v;
  }
  for (const auto& [indice, v] : PagamentosCupom)
    if (Forma* f = FormaDe(indice)) f->TotalCent -= v;
  PagamentosCupom.clear();
}

void SimDaruma::EstornaNaoFiscal() {
  for (const auto& [indice, v] : ItensNaoFiscal)
    for (auto& c : NaoFiscais)
      if (c.Indice == indice) c.TotalCent -= v;
  for (const auto& [indice, v] : PagamentosCupom)
    if (Forma* f = FormaDe(indice)) f->TotalCent -= v;
  ItensNaoFiscal.clear();
  PagamentosCupom.clear();
}

// The slot in two digits, 'S' for ISS or 'T', and the rate in four: "A" at 18,00 % is "01T1800",
// "c" at 5,00 % is "03S0500".
std::string SimDaruma::CodigoTotalizador(const Aliquota& a) const {
  return Zeros(Slot(a.Indice), 2) + (a.ISS ? "S" : "T") + Zeros(a.Centesimos, 4);
}

namespace {

// Looks up without inserting, so reading the books never adds entries to Outras.
int64_t De(const std::map<std::string, int64_t>& m, const std::string& k) {
  auto it = m.find(k);
  return it == m.end() ? 0 : it->second;
}

}  // namespace

std::string SimDaruma::RegistroZDoDia() const {
  // The reduction's record: the movement date, the grand total after it,
  // discounts, cancellations and surcharges (ICMS then ISS), the rates by
  // slot, substitution, exempt and not taxed (ICMS then ISS), the
  // non-fiscal types by slot, CRO, CRZ and the reduction's COO.
  std::string r(940, '0');
  Poe(r, 1, DataHora.substr(0, 8));
  Poe(r, 9, Zeros(GrandeTotalCent, 18));
  Poe(r, 27, Zeros(GrandeTotalInicioDiaCent, 18));
  Poe(r, 45, Zeros(DescontoCent, 14));
  Poe(r, 59, Zeros(DescontoISSCent, 14));
  Poe(r, 73, Zeros(CanceladoCent, 14));
  Poe(r, 87, Zeros(CanceladoISSCent, 14));
  Poe(r, 101, Zeros(AcrescimoCent, 14));
  Poe(r, 115, Zeros(AcrescimoISSCent, 14));
  for (const auto& a : Aliquotas)
    if (const int k = Slot(a.Indice); k >= 1 && k <= 16) Poe(r, 129 + 14 * (k - 1), Zeros(a.TotalCent, 14));
  const std::pair<const char*, int> outras[] = {{"F", 353}, {"FS", 367}, {"I", 381},
                                                {"IS", 395}, {"N", 409}, {"NS", 423}};
  for (const auto& [tot, pos] : outras) Poe(r, pos, Zeros(De(Outras, tot), 14));
  for (const auto& c : NaoFiscais)
    if (const int k = Slot(c.Indice); k >= 1 && k <= 20) Poe(r, 521 + 14 * (k - 1), Zeros(c.TotalCent, 14));
  Poe(r, 923, Zeros(CRO, 4));
  Poe(r, 927, Zeros(CRZ, 4));
  Poe(r, 935, Zeros(COO, 6));
  return r;
}

std::string SimDaruma::RegistroZAnterior() const {
  // An earlier day's reduction, with a figure of its own in every field.
  std::string r(940, '0');
  Poe(r, 1, DataHora.substr(0, 8));
  Poe(r, 9, Zeros(GrandeTotalInicioDiaCent, 18));
  for (int k = 0; k < 6; ++k) Poe(r, 45 + 14 * k, Zeros(100 * (k + 1), 14));
  for (const auto& a : Aliquotas)
    if (const int k = Slot(a.Indice); k >= 1 && k <= 16) Poe(r, 129 + 14 * (k - 1), Zeros(1000 * k, 14));
  for (int k = 0; k < 6; ++k) Poe(r, 353 + 14 * k, Zeros(10 * (k + 1), 14));
  for (const auto& c : NaoFiscais)
    if (const int k = Slot(c.Indice); k >= 1 && k <= 20) Poe(r, 521 + 14 * (k - 1), Zeros(500 * k, 14));
  Poe(r, 923, Zeros(CRO, 4));
  Poe(r, 927, Zeros(CRZ, 4));
  Poe(r, 935, Zeros(COO, 6));
  return r;
}

Livros SimDaruma::LivrosDaImpressora() const {
  // LivrosComuns fills the shared part, and the books below are this printer's own.
  Livros l = LivrosComuns(*this);
  // The ESC sets give no receipt counter of their own (the driver answers
  // the COO for it).
  l.CCF = Set == Conjunto::MFD ? CCF : -1;
  switch (Documento) {
    case 1: l.Aberto = Livros::CupomFiscal; break;
    case 2: l.Aberto = Livros::NaoFiscal; break;
    case 3: l.Aberto = Livros::Vinculado; break;
    case 4: l.Aberto = Livros::Relatorio; break;
    default: l.Aberto = Livros::Nenhum; break;
  }
  ContaItensDosLivros(l, Cupom);
  // The gross sale is the grand total's growth since the start of the day, which the bookings keep
  // equal to rates plus discounts plus cancellations.
  l.VendaBrutaCent = GrandeTotalCent - GrandeTotalInicioDiaCent;
  for (const auto& c : NaoFiscais) l.NaoFiscalCent += c.TotalCent;
  bool temISS = false;
  for (const auto& a : Aliquotas) {
    if (a.Centesimos == 0 && a.TotalCent == 0) continue;  // the FS2000's zero rate
    l.Totalizadores[CodigoTotalizador(a)] = a.TotalCent;
    temISS = temISS || a.ISS;
  }
  l.Totalizadores["F1"] = De(Outras, "F");
  l.Totalizadores["I1"] = De(Outras, "I");
  l.Totalizadores["N1"] = De(Outras, "N");
  l.Totalizadores["DT"] = DescontoCent;
  l.Totalizadores["AT"] = AcrescimoCent;
  l.Totalizadores["Can-T"] = CanceladoCent;
  // The ISS totals appear only when some rate kept in the books is ISS.
  if (temISS) {
    l.Totalizadores["FS1"] = De(Outras, "FS");
    l.Totalizadores["IS1"] = De(Outras, "IS");
    l.Totalizadores["NS1"] = De(Outras, "NS");
    l.Totalizadores["DS"] = DescontoISSCent;
    l.Totalizadores["AS"] = AcrescimoISSCent;
    l.Totalizadores["Can-S"] = CanceladoISSCent;
  }
  // Keyed by description and added up, so two methods described alike share one entry.
  for (const auto& f : Formas) l.PagamentosCent[f.Descricao] += f.TotalCent;
  return l;
}

}  // namespace vorn::sim
