/*
 * Simulates an NCR fiscal printer on a serial line. Recebe separates SYN and ENQ handshake bytes
 * from SOH frames. TrataQuadro checks each frame and ACKs it, and Executa runs the handler that
 * InstalaComandos put in the Comandos table. The reply frame waits in pendente_ until the host
 * asks for it with ENQ. The handlers share one fiscal state: EstadoDocumento ("15" idle, "04"
 * fiscal receipt, "07" non-fiscal, "09" linked voucher, "14" report), the open items and payments,
 * the rate, method and non-fiscal tables, and the registers. FechaDocumento and command 37 copy a
 * document into the Ultimo* fields, where readings, LivrosDaImpressora and a later cancel find it.
 */
#include "sim/ncr/SimNCR.h"

#include "sim/Contadores.h"
#include "sim/RateioSim.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vorn::sim {

namespace {

constexpr char SOH = 0x01;
constexpr char ENQ = 0x05;
constexpr char ACK = 0x06;
constexpr char DC1 = 0x11;
constexpr char NAK = 0x15;
constexpr char SYN = 0x16;
constexpr char CAN = 0x18;

// Zero-pads the absolute value to at least largura digits and never cuts a longer value or keeps
// the sign: Z(-42, 5) gives "00042", and Z(1234567, 4) gives "1234567".
std::string Z(int64_t v, int largura) {
  std::string s = std::to_string(v < 0 ? -v : v);
  if (static_cast<int>(s.size()) < largura) s.insert(0, static_cast<size_t>(largura) - s.size(), '0');
  return s;
}

using Resposta = SimNCR::Resposta;

// Executa later pads or cuts these fields to the command's widths.
Resposta Campos(std::vector<std::string> c) {
  Resposta r;
  r.Campos = std::move(c);
  return r;
}

// Returns an empty string for a parameter the host did not send, so handlers can read optional
// fields without checking the count.
const std::string& P(const std::vector<std::string>& p, size_t i) {
  static const std::string vazio;
  return i < p.size() ? p[i] : vazio;
}

// "12,34" gives 1234. Text that Numero rejects gives 0.
int64_t Cent(const std::string& texto) { return std::llround(SimNCR::Numero(texto) * 100); }

}  // namespace

// ---------------------------------------------------------------------------
// Frames

uint8_t SimNCR::Soma(const std::string& bytes) {
  // Sum of the bytes modulo 256: bytes 0x80 and 0x90 give 0x10.
  unsigned s = 0;
  for (unsigned char c : bytes) s += c;
  return static_cast<uint8_t>(s & 0xFF);
}

// Builds the frame the host sends: SOH, sequence, command, a one-byte length, each parameter
// followed by a backslash, then the checksum of everything after SOH. Parameters {"01", "5"} give
// the block "01\5\", length 5.
std::string SimNCR::QuadroComando(uint8_t sequencia, int comando, const std::vector<std::string>& params) {
  std::string bloco;
  for (const std::string& p : params) bloco += p + "\\";
  std::string corpo;
  corpo += static_cast<char>(sequencia);
  corpo += static_cast<char>(comando & 0xFF);
  corpo += static_cast<char>(bloco.size() & 0xFF);
  corpo += bloco;
  return std::string(1, SOH) + corpo + static_cast<char>(Soma(corpo));
}

// A reply carries a two-byte length, low byte first: 300 bytes of data give 0x2C then 0x01.
std::string SimNCR::QuadroDados(uint8_t sequencia, uint8_t comando, const std::string& dados) {
  std::string corpo;
  corpo += static_cast<char>(sequencia);
  corpo += static_cast<char>(comando);
  corpo += static_cast<char>(dados.size() & 0xFF);
  corpo += static_cast<char>((dados.size() >> 8) & 0xFF);
  corpo += dados;
  return std::string(1, SOH) + corpo + static_cast<char>(Soma(corpo));
}

// An error reply is five bytes with no checksum: CAN, the two given bytes, group, code.
std::string SimNCR::QuadroErro(uint8_t grupo, uint8_t codigo, uint8_t byte2, uint8_t byte3) {
  return std::string{CAN, static_cast<char>(byte2), static_cast<char>(byte3), static_cast<char>(grupo),
                     static_cast<char>(codigo)};
}

// Field widths in reply order. Command 64 gives 2+2+4+1+1 = 10 bytes. A command with no entry gets
// an empty layout, and so no data unless its reply is raw.
const std::vector<int>& SimNCR::Larguras(int comando) {
  // The printer's reply layouts.
  static const std::map<int, std::vector<int>> t = {
      {1, {20, 1, 20, 7, 20, 19, 6, 6, 1}}, {3, {3, 20, 20, 20, 18, 6, 6, 1}},
      {7, {3}}, {12, {6, 6, 1}}, {15, {4}}, {60, {1, 6, 6, 6, 1, 4, 6, 3, 18, 6}},
      {63, {1}}, {64, {2, 2, 4, 1, 1}}, {65, {1, 6}}, {66, {1, 1, 1}}, {67, {1}}, {68, {1}},
      {69, {18}}, {70, {18}}, {71, {18}}, {72, {18, 18}}, {74, {18, 4, 4, 4, 4}}, {76, {6, 18}},
      {160, {2}}, {161, {4, 6, 6, 1}}, {162, {15, 6, 6, 1}}, {163, {2}}, {165, {2}},
      {166, {1, 15, 6, 6, 1}}, {167, {2}}, {169, {2}},
      {187, {3, 1, 1, 1, 1, 1, 1, 1, 1, 3, 1, 2, 4}}, {189, {2, 2, 2, 6, 6, 1}},
      {220, {6}}, {221, {6}}, {224, {4, 4, 4}}, {225, {2, 2, 1, 2, 18}},
      {226, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
  };
  static const std::vector<int> nenhum;
  auto it = t.find(comando);
  return it == t.end() ? nenhum : it->second;
}

// Commas become points and spaces are dropped, so "1 234,50" gives 1234.5. Empty text, text with
// anything left over such as "12x", and infinite or NaN results all give 0.
double SimNCR::Numero(const std::string& texto) {
  std::string s = texto;
  std::replace(s.begin(), s.end(), ',', '.');
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  if (s.empty()) return 0;
  char* fim = nullptr;
  const double v = std::strtod(s.c_str(), &fim);
  return (fim && *fim == '\0' && std::isfinite(v)) ? v : 0;
}

std::string SimNCR::Centavos(int64_t centavos, int largura) { return Z(centavos, largura); }

// ---------------------------------------------------------------------------
// Line

void SimNCR::Recebe(const std::string& bytes) {
  // Bytes are buffered, so a frame split across several calls is handled once its last byte
  // arrives.
  entrada_ += bytes;
  while (!entrada_.empty()) {
    const char c = entrada_[0];
    if (c == SYN) {
      entrada_.erase(0, 1);
      ++Sincronismos;
      if (Silencioso) continue;
      // The reply is chosen in this order: a DC1 while DC1Sincronismo lasts, a one-shot byte, a
      // bare SYN, or else SYN followed by the sequence number.
      if (DC1Sincronismo > 0) {
        --DC1Sincronismo;
        Responde(std::string(1, DC1));
      } else if (RespostaSincronismo >= 0) {
        Responde(std::string(1, static_cast<char>(RespostaSincronismo)));
        RespostaSincronismo = -1;
      } else if (SincronismoSemNumero) {
        Responde(std::string(1, SYN));
      } else {
        Responde(std::string{SYN, static_cast<char>(SequenciaSincronismo)});
      }
      continue;
    }
    if (c == ENQ) {
      entrada_.erase(0, 1);
      ++Enqs;
      // Each ENQ's time is recorded, or 0 when no channel is attached.
      InstantesEnq.push_back(Canal() ? Canal()->AgoraMs() : 0);
      // With SoReconhece set, ENQs are counted but never answered.
      if (Silencioso || SoReconhece) continue;
      if (DC1Enq > 0) {
        --DC1Enq;
        Responde(std::string(1, DC1));
      } else if (!RespostaEnq.empty()) {
        Responde(RespostaEnq);
        RespostaEnq.clear();
      } else if (Canal() && Canal()->AgoraMs() < prontoEmMs_) {
        Responde(std::string(1, DC1));
      } else if (!pendente_.empty()) {
        std::string r = pendente_;
        // Only data frames are damaged. The checksum is XORed with 0x5A once, and ByteExtra
        // appends a byte every time it is set.
        if (CorrompeProximoCheck && r[0] == SOH) {
          CorrompeProximoCheck = false;
          r.back() = static_cast<char>(r.back() ^ 0x5A);
        }
        if (ByteExtra && r[0] == SOH) r += '\x7F';
        Responde(r);
      } else {
        // With no reply waiting, an ENQ gets error group 7, code 7.
        Responde(QuadroErro(7, 7));
      }
      continue;
    }
    // Any other byte is skipped one at a time until a SOH appears.
    if (c != SOH) {  // line noise
      entrada_.erase(0, 1);
      continue;
    }
    // Byte 3 holds the length, and the frame is SOH, sequence, command, length, n bytes and the
    // checksum, that is n+5 bytes. A block of 5 makes a 10-byte frame. A shorter buffer waits for
    // more input.
    if (entrada_.size() < 4) return;
    const size_t n = static_cast<uint8_t>(entrada_[3]);
    if (entrada_.size() < n + 5) return;
    const std::string quadro = entrada_.substr(0, n + 5);
    entrada_.erase(0, n + 5);
    TrataQuadro(quadro);
  }
}

void SimNCR::TrataQuadro(const std::string& quadro) {
  // Every frame is recorded, even one that is then silenced or refused.
  Quadros.push_back(quadro);
  if (Silencioso) return;
  // NakProximos refuses a frame before its checksum is checked, and the frame is not carried out.
  if (NakProximos > 0) {
    --NakProximos;
    Responde(std::string(1, NAK));
    return;
  }
  // The checksum covers everything between SOH and the last byte.
  if (Soma(quadro.substr(1, quadro.size() - 2)) != static_cast<uint8_t>(quadro.back())) {
    Responde(std::string(1, NAK));
    return;
  }
  if (DC1Quadros > 0) {
    --DC1Quadros;
    Responde(std::string(1, DC1));
    return;
  }
  if (RespostaQuadro >= 0) {
    Responde(std::string(1, static_cast<char>(RespostaQuadro)));
    RespostaQuadro = -1;
    return;
  }
  // The ACK goes out at once. The data reply is only fetched by the following ENQ.
  Responde(std::string(1, ACK));
  // The comparison covers the whole frame, sequence byte included, so a new frame with the same
  // command but another number is carried out.
  if (quadro == ultimoQuadro_ && !ultimaResposta_.empty()) {
    // The same frame with the same number: the host lost the reply and sent
    // it again. It is answered again, not carried out twice.
    ++Repeticoes;
    pendente_ = ultimaResposta_;
    // The repeated reply is ready at once, without the command's delay.
    prontoEmMs_ = Canal() ? Canal()->AgoraMs() : 0;
    return;
  }
  std::vector<std::string> params;
  // The block runs from index 4 up to the checksum. Parameters end at each backslash, text after
  // the last backslash is dropped, and a block with no backslash gives no parameters.
  const std::string bloco = quadro.substr(4, quadro.size() - 5);
  size_t inicio = 0;
  for (size_t p = bloco.find('\\'); p != std::string::npos; p = bloco.find('\\', inicio)) {
    params.push_back(bloco.substr(inicio, p - inicio));
    inicio = p + 1;
  }
  Executa(static_cast<uint8_t>(quadro[1]), static_cast<uint8_t>(quadro[2]), params);
  ultimoQuadro_ = quadro;
  // Kept for spotting a repeat: the frame, and the reply that Executa has just put in pendente_.
  ultimaResposta_ = pendente_;
}

void SimNCR::Executa(uint8_t sequencia, int comando, const std::vector<std::string>& params) {
  // Every command is logged, even one that has no handler.
  ComandosRecebidos.push_back(comando);
  Parametros.push_back(params);
  Resposta r;
  auto it = Comandos.find(comando);
  if (it == Comandos.end())
    r = Erro(10, 0);
  else
    r = it->second(params);

  uint8_t seq = sequencia;
  // Bumps the reply's sequence by one for as many replies as SequenciaErrada counts, so the host
  // sees a mismatch. 255 wraps to 0.
  if (SequenciaErrada > 0) {
    --SequenciaErrada;
    seq = static_cast<uint8_t>(seq + 1);
  }
  // A Grupo of 0 or more marks an error reply, which carries neither sequence nor data.
  if (r.Grupo >= 0) {
    pendente_ = QuadroErro(static_cast<uint8_t>(r.Grupo), static_cast<uint8_t>(r.Codigo));
  } else {
    std::string dados;
    if (r.Crua) {
      dados = r.Dados;
    } else {
      const std::vector<int>& larguras = Larguras(comando);
      // Each field is padded with spaces or cut to its width. Missing fields become blanks, and
      // fields past the layout are dropped. Command 7 with NumECF "7" gives "7  ".
      for (size_t i = 0; i < larguras.size(); ++i) {
        std::string campo = i < r.Campos.size() ? r.Campos[i] : std::string();
        campo.resize(static_cast<size_t>(larguras[i]), ' ');
        dados += campo;
      }
    }
    pendente_ = QuadroDados(seq, static_cast<uint8_t>(comando), dados);
  }
  Respostas.push_back(pendente_);
  // ENQs that arrive before now plus AtrasoMs get DC1.
  prontoEmMs_ = (Canal() ? Canal()->AgoraMs() : 0) + r.AtrasoMs;
}

// ---------------------------------------------------------------------------
// Printer state

int64_t SimNCR::Subtotal() const {
  // Item totals already include their own discount or increase. The subtotal adds the live ones to
  // the subtotal adjustments (negative for discounts).
  int64_t s = AjusteSubtotal;
  for (const Item& i : Itens)
    if (!i.Cancelado) s += i.Total;
  return s;
}

// Pagamentos is cleared only when a document opens (command 21), so after a close this still sums
// that document's payments.
int64_t SimNCR::Pago() const {
  int64_t s = 0;
  for (const Pagamento& p : Pagamentos) s += p.Valor;
  return s;
}

// Replaces the tables with two ICMS rates (18 % and 7 %), three methods with the card linked, and
// two non-fiscal types, all with non-zero totals except the cheque.
void SimNCR::ProgramaPadrao() {
  Aliquotas = {{1800, true, 1234567}, {700, true, 5000}};
  Formas = {{"01", "DINHEIRO", false, 250000}, {"02", "CARTAO", true, 99900}, {"03", "CHEQUE", false, 0}};
  CNFs = {{"01", "SANGRIA", 2, 3000}, {"02", "SUPRIMENTO", 1, 10000}};
}

// "A" plus hundredths books onto the rate with that percentage ("A1800" goes to 18 %), and a rate
// not in the table books nothing. Any other key is a register, and an empty key (a non-fiscal
// item) books nothing.
void SimNCR::SomaTotalizador(const std::string& totalizador, int64_t cent) {
  if (totalizador.empty()) return;
  if (totalizador[0] == 'A') {
    const int centesimos = std::atoi(totalizador.c_str() + 1);
    for (Aliquota& a : Aliquotas)
      if (a.Centesimos == centesimos) {
        a.Total += cent;
        return;
      }
    return;
  }
  Registros[totalizador] += cent;
}

void SimNCR::CancelaFiscal(const std::vector<Item>& itens, int64_t ajusteSubtotal,
                          const std::vector<Pagamento>& pagamentos) {
  // The rates lose what the receipt left on them; the day's cancellations
  // take its net total; the discounts given stay booked.
  int64_t liquido = ajusteSubtotal;
  // Items cancelled one by one are skipped, since command 35 already took them off their rate and
  // booked them. Each live item's rate loses the item's total plus its share of the subtotal
  // adjustments. Items of 1000 and 500 with a discount of 100 add 1400 to register 09.
  for (const Item& i : itens) {
    if (i.Cancelado) continue;
    SomaTotalizador(i.Totalizador, -(i.Total + i.Rateio));
    liquido += i.Total;
  }
  Registros["09"] += liquido;
  ++CuponsCancelados;
  // The payments booked at its close leave their methods' totals.
  for (const Pagamento& p : pagamentos)
    for (Forma& f : Formas)
      if (f.Codigo == p.Codigo) f.Total -= p.Valor;
}

// Each amount leaves the type with its code. The types' document counters are not taken back.
void SimNCR::CancelaNaoFiscal(const std::vector<std::pair<std::string, int64_t>>& itens) {
  for (const auto& [codigo, cent] : itens)
    for (CNF& n : CNFs)
      if (n.Codigo == codigo) n.Total -= cent;
  ++NaoFiscaisCancelados;
}

// Gives the first two rates (if present) and the registers day figures. VendaLiquida is set so
// that GrandeTotal minus VendaLiquida equals the sum 18791.
void SimNCR::DiaComMovimento() {
  if (Aliquotas.size() >= 2) {
    Aliquotas[0].Total = 15017;
    Aliquotas[1].Total = 2023;
  }
  Registros = {{"01", 153}, {"02", 341}, {"03", 267}, {"07", 419}, {"08", 89}, {"09", 571}};
  // The grand total holds the day's gross sale since the last Z: the rates
  // and registers (increases included), the discounts and cancellations.
  const int64_t bruta = 15017 + 2023 + 153 + 341 + 267 + 419 + 571;
  VendaLiquida = GrandeTotal - bruta;
}

Livros SimNCR::LivrosDaImpressora() const {
  Livros l;
  l.Conhecidos = true;
  l.COO = COO;
  l.CCF = CCF;
  l.CRO = CRO;
  l.CRZ = CRZ;
  l.GNF = -1;  // this printer keeps no counter of non-fiscal documents
  if (EstadoDocumento == "04") l.Aberto = Livros::CupomFiscal;
  else if (EstadoDocumento == "07") l.Aberto = Livros::NaoFiscal;
  else if (EstadoDocumento == "09") l.Aberto = Livros::Vinculado;
  else if (EstadoDocumento == "14") l.Aberto = Livros::Relatorio;
  // While a fiscal or non-fiscal document is open, its items and subtotal are reported. Otherwise
  // the last closed or cancelled document's items and UltimoTotal are reported. Aberto stays at
  // its default for the idle state.
  const bool aberto = EstadoDocumento == "04" || EstadoDocumento == "07";
  const std::vector<Item>& itens = aberto ? Itens : UltimosItens;
  l.Itens = static_cast<int>(itens.size());
  for (const Item& i : itens) l.ItensCancelados += i.Cancelado ? 1 : 0;
  l.SubtotalCent = aberto ? Subtotal() : UltimoTotal;
  l.PagoCent = Pago();
  l.GrandeTotalCent = GrandeTotal;
  // Gross sale is the part of the grand total that VendaLiquida does not hold.
  l.VendaBrutaCent = GrandeTotal - VendaLiquida;
  auto registro = [this](const char* r) {
    auto it = Registros.find(r);
    return it == Registros.end() ? int64_t{0} : it->second;
  };
  l.DescontosCent = registro("07");
  l.AcrescimosCent = registro("08");
  l.CancelamentosCent = registro("09");
  l.CuponsCancelados = CuponsCancelados;
  l.NaoFiscaisCancelados = NaoFiscaisCancelados;
  int posicao = 0;
  for (const Aliquota& a : Aliquotas) {
    char cod[16];
    // Codes follow the table's order: the first rate, 18 % ICMS, gives "01T1800", and an ISS rate
    // gets S.
    std::snprintf(cod, sizeof cod, "%02d%c%04d", ++posicao, a.ICMS ? 'T' : 'S', a.Centesimos);
    l.Totalizadores[cod] = a.Total;
  }
  // Registers 01 exempt, 02 substitution and 03 not taxed, as command 30 books them.
  l.Totalizadores["I1"] = registro("01");
  l.Totalizadores["F1"] = registro("02");
  l.Totalizadores["N1"] = registro("03");
  l.Totalizadores["DT"] = l.DescontosCent;
  l.Totalizadores["AT"] = l.AcrescimosCent;
  l.Totalizadores["Can-T"] = l.CancelamentosCent;
  for (const CNF& n : CNFs) l.NaoFiscalCent += n.Total;
  l.Totalizadores["OPNF"] = l.NaoFiscalCent;
  // Methods with a zero total are left out.
  for (const Forma& f : Formas)
    if (f.Total != 0) l.PagamentosCent[f.Descricao] = f.Total;
  return l;
}

void SimNCR::FechaDocumento() {
  // Payments reach their methods' totals only here, at the close.
  const int64_t total = Subtotal();
  for (const Pagamento& p : Pagamentos)
    for (Forma& f : Formas)
      if (f.Codigo == p.Codigo) f.Total += p.Valor;
  UltimoTotal = total;
  UltimoTipo = EstadoDocumento;
  UltimosItens = Itens;
  UltimoAjusteSubtotal = AjusteSubtotal;
  UltimosPagamentos = Pagamentos;
  UltimosItensNaoFiscal = ItensNaoFiscal;
  // Only a fiscal or non-fiscal document can be cancelled after it closes. Closing a linked
  // voucher or a report ends that.
  UltimoCancelavel = EstadoDocumento == "04" || EstadoDocumento == "07";
  EstadoDocumento = "15";
  Fase = "00";
  Itens.clear();
  AjusteSubtotal = 0;
  ConsumidorImpresso = false;
}

SimNCR::SimNCR() { InstalaComandos(); }

void SimNCR::InstalaComandos() {
  auto& c = Comandos;
  // "15" means no document is open.
  auto emRepouso = [this] { return EstadoDocumento == "15"; };

  // ---- identity and state ----
  c[1] = [this](const auto&) { return Campos({NumSerie, "1", "NCR", "7197", "", "", "010101", "120000", "0"}); };
  c[3] = [this](const auto&) { return Campos({NumLoja, CNPJ, IE, "", "", "", "", ""}); };
  c[7] = [this](const auto&) { return Campos({NumECF}); };
  c[12] = [this](const auto&) { return Campos({Data, Hora, HorarioVerao}); };
  // Stores the first parameter as given, and command 12 echoes it back.
  c[11] = [this](const auto& p) {
    HorarioVerao = P(p, 0);
    return Resposta{};
  };
  c[60] = [this](const auto&) { return Campos({"1", DataUltimaZ, "000000", "000000", "0", "0000", "000000", "000"}); };
  c[63] = [this](const auto&) { return Campos({ModoIntervencao}); };
  // The item count includes cancelled items.
  c[64] = [this](const auto&) { return Campos({EstadoDocumento, Fase, Z(static_cast<int64_t>(Itens.size()), 4), "0", "0"}); };
  c[65] = [this](const auto&) { return Campos({EstadoDia, DataMovimento}); };
  c[66] = [this](const auto&) { return Campos({PoucoPapel, "0", SensorCheque}); };
  c[67] = [this](const auto&) { return Campos({Gaveta}); };
  c[187] = [this](const auto&) {
    return Campos({"001", "1", Cheque ? "1" : "0", "0", "0", CMC7 ? "1" : "0", "0", "0", "0", "000", "0", Colunas,
                   "0000"});
  };
  c[189] = [this](const auto&) { return Campos({Versao[0], Versao[1], Versao[2], "010101", "120000", "0"}); };

  // ---- counters and totals ----
  c[220] = [this](const auto& p) {
    const std::string& r = P(p, 0);
    // Selectors: "01" CRO, "02" COO, "03" CRZ, "05" CCF. Any other gives error 3, 0.
    int v = r == "01" ? CRO : r == "02" ? COO : r == "03" ? CRZ : r == "05" ? CCF : -1;
    if (v < 0) return Erro(3, 0);
    return Campos({Z(v, 6)});
  };
  c[221] = [this](const auto&) { return Campos({Z(COOInicioDia, 6)}); };
  c[69] = [this](const auto& p) {
    // "10" reads the grand total. Any other number reads that register, and a register never
    // booked reads zero.
    if (P(p, 0) == "10") return Campos({Z(GrandeTotal, 18)});
    auto it = Registros.find(P(p, 0));
    return Campos({Z(it == Registros.end() ? 0 : it->second, 18)});
  };
  c[70] = [this, emRepouso](const auto& p) {
    if (emRepouso()) return Erro(12, 15);
    // "98" asks for the amount paid and anything else for the subtotal. Both are refused when no
    // document is open.
    return Campos({Z(P(p, 0) == "98" ? Pago() : Subtotal(), 18)});
  };
  c[71] = [this](const auto&) { return Campos({Z(VendaLiquida, 18)}); };
  c[72] = [this](const auto& p) {
    // The rate is found by the percentage in the second parameter: "18,00" looks for 1800.
    const int centesimos = static_cast<int>(std::llround(Numero(P(p, 1)) * 100));
    for (const Aliquota& a : Aliquotas)
      if (a.Centesimos == centesimos) return Campos({Z(centesimos, 18), Z(a.Total, 18)});
    return Erro(18, 0);
  };
  c[74] = [this](const auto& p) {
    for (const Forma& f : Formas)
      if (f.Codigo == P(p, 0)) return Campos({Z(f.Total, 18), "0000", "0000", "0000", "0000"});
    return Erro(17, 10);
  };
  c[76] = [this](const auto& p) {
    for (const CNF& n : CNFs)
      if (n.Codigo == P(p, 0)) return Campos({Z(n.Contador, 6), Z(n.Total, 18)});
    return Erro(17, 6);
  };

  // ---- tables ----
  c[160] = [this](const auto&) { return Campos({Z(static_cast<int64_t>(Aliquotas.size()), 2)}); };
  c[161] = [this](const auto& p) {
    // The index is 1-based: "1" is the first rate, and "0" or an index past the end gives 17, 2.
    const int i = std::atoi(P(p, 1).c_str());
    if (i < 1 || i > static_cast<int>(Aliquotas.size())) return Erro(17, 2);
    return Campos({Z(Aliquotas[static_cast<size_t>(i - 1)].Centesimos, 4), "000000", "000000", "0"});
  };
  c[100] = [this](const auto& p) {
    // Appended without a duplicate check. A first parameter of "1" marks ICMS.
    Aliquotas.push_back({static_cast<int>(std::llround(Numero(P(p, 1)) * 100)), P(p, 0) == "1", 0});
    return Resposta{};
  };
  c[167] = [this](const auto&) { return Campos({Z(static_cast<int64_t>(Formas.size()), 2)}); };
  c[168] = [this](const auto&) {
    CursorFormas = 0;
    return Resposta{};
  };
  // Command 168 rewinds, then each 169 returns the next method's code until error 17, 11 ends the
  // list.
  c[169] = [this](const auto&) {
    if (CursorFormas >= Formas.size()) return Erro(17, 11);
    return Campos({Formas[CursorFormas++].Codigo});
  };
  c[166] = [this](const auto& p) {
    for (const Forma& f : Formas)
      if (f.Codigo == P(p, 0)) return Campos({f.Vinculado ? "1" : "0", f.Descricao, "000000", "000000", "0"});
    return Erro(17, 10);
  };
  c[109] = [this](const auto& p) {
    for (const Forma& f : Formas)
      if (f.Codigo == P(p, 0)) return Erro(17, 8);
    // Parameters: code, linked flag ("1"), description.
    Formas.push_back({P(p, 0), P(p, 2), P(p, 1) == "1", 0});
    return Resposta{};
  };
  c[163] = [this](const auto&) { return Campos({Z(static_cast<int64_t>(CNFs.size()), 2)}); };
  c[164] = [this](const auto&) {
    CursorCNFs = 0;
    return Resposta{};
  };
  // Same walk for the non-fiscal types: 164 rewinds, 165 steps, and 17, 7 ends.
  c[165] = [this](const auto&) {
    if (CursorCNFs >= CNFs.size()) return Erro(17, 7);
    return Campos({CNFs[CursorCNFs++].Codigo});
  };
  c[162] = [this](const auto& p) {
    for (const CNF& n : CNFs)
      if (n.Codigo == P(p, 0)) return Campos({n.Descricao, "000000", "000000", "0"});
    return Erro(17, 6);
  };
  c[104] = [this](const auto& p) {
    for (const CNF& n : CNFs)
      if (n.Codigo == P(p, 0)) return Erro(17, 4);
    CNFs.push_back({P(p, 0), P(p, 1), 0, 0});
    return Resposta{};
  };

  // ---- fiscal receipt ----
  c[21] = [this, emRepouso](const auto& p) {
    // A busy printer answers with its own state number as the code. Day states "9" and "1" refuse
    // to open.
    if (!emRepouso()) return Erro(12, std::atoi(EstadoDocumento.c_str()));
    if (EstadoDia == "9") return Erro(9, 0);
    if (EstadoDia == "1") return Erro(9, 1);
    // "4" opens a fiscal receipt and anything else a non-fiscal one. COO always advances, CCF only
    // for the fiscal receipt.
    EstadoDocumento = P(p, 0) == "4" ? "04" : "07";
    Fase = "00";
    Itens.clear();
    ItensNaoFiscal.clear();
    Pagamentos.clear();
    AjusteSubtotal = 0;
    ConsumidorImpresso = false;
    AvancaContador(COO, 6);
    if (EstadoDocumento == "04") AvancaContador(CCF, 6);
    return Resposta{};
  };
  c[30] = [this](const auto& p) {
    if (EstadoDocumento != "04") return Erro(12, 15);
    // Once the subtotal ("04") or a payment ("05") has been given, items are refused. The
    // two-digit strings compare in numeric order.
    if (Fase >= "04") return Erro(13, 3);
    // Quantity and price exactly as written; the total of exactly those,
    // truncated to cents, must be the one sent.
    ItemRegistrado item;
    // Parameters 2, 4 and 5 are quantity, price and total. With truncation, 3 × 0,333 gives 0,999,
    // so only "0,99" is accepted.
    if (!LeDecimal(P(p, 2), 0, item.Qtd, item.CasasQtd) || !LeDecimal(P(p, 4), 0, item.Preco, item.CasasPreco) ||
        item.Qtd == 0)
      return Erro(18, 27);
    item.TotalCent = CentavosDoItem(item, false);
    const int64_t total = Cent(P(p, 5));
    if (item.TotalCent != total) return Erro(18, 27);
    // Taxed items on their rate; the others on the registers of command 69
    // ("2" exempt: 01, "3" tax substitution: 02, "4" not taxed: 03).
    std::string totalizador;
    // Type "1" is taxed at the rate in parameter 7, which must already be in the table.
    if (P(p, 6) == "1") {
      const int centesimos = static_cast<int>(std::llround(Numero(P(p, 7)) * 100));
      bool existe = false;
      for (Aliquota& a : Aliquotas)
        if (a.Centesimos == centesimos) existe = true;
      if (!existe) return Erro(18, 0);
      totalizador = "A" + std::to_string(centesimos);
    } else {
      // "3" goes to 02 and "4" to 03. Any other type, "2" included, goes to 01.
      totalizador = P(p, 6) == "3" ? "02" : P(p, 6) == "4" ? "03" : "01";
    }
    // The gross sale and the grand total take every item registered; the
    // rate totals are net of discounts and cancellations.
    SomaTotalizador(totalizador, total);
    GrandeTotal += total;
    Itens.push_back({total, false, 0, totalizador});
    ItensVendidos.push_back(item);
    return Resposta{};
  };
  // Applies only to the last item, and only once per item. A non-positive value gives 18, 3 for a
  // discount or 18, 20 for an increase. A discount must stay below the item's total: on an item of
  // 500, 500 is refused and 499 leaves 1.
  auto ajusteItem = [this](int sinal) {
    return [this, sinal](const std::vector<std::string>& p) {
      if (Itens.empty()) return Erro(18, 1);
      const int64_t v = Cent(P(p, 1));
      if (v <= 0) return Erro(18, sinal < 0 ? 3 : 20);
      if (sinal < 0 && v >= Itens.back().Total) return Erro(18, 2);
      if (Itens.back().Cancelado || Itens.back().Ajuste != 0) return Erro(18, 2);
      Itens.back().Total += sinal * v;
      Itens.back().Ajuste = sinal * v;
      SomaTotalizador(Itens.back().Totalizador, sinal * v);
      Registros[sinal < 0 ? "07" : "08"] += v;
      // An increase is sold: the grand total (and so the gross sale) takes it.
      if (sinal > 0) GrandeTotal += v;
      return Resposta{};
    };
  };
  c[31] = ajusteItem(-1);
  c[33] = ajusteItem(+1);
  c[35] = [this](const auto& p) {
    // Item numbers are 1-based and count cancelled items, so numbers never shift.
    const int n = std::atoi(P(p, 0).c_str());
    if (n < 1 || n > static_cast<int>(Itens.size())) return Erro(18, 1);
    if (Itens[static_cast<size_t>(n - 1)].Cancelado) return Erro(18, 7);
    // The item leaves the receipt and its rate; the day's cancellations take
    // what it left there (its total after its own discount or increase).
    Itens[static_cast<size_t>(n - 1)].Cancelado = true;
    Registros["09"] += Itens[static_cast<size_t>(n - 1)].Total;
    SomaTotalizador(Itens[static_cast<size_t>(n - 1)].Totalizador, -Itens[static_cast<size_t>(n - 1)].Total);
    return Resposta{};
  };
  auto ajusteSubtotal = [this](int sinal) {
    return [this, sinal](const std::vector<std::string>& p) {
      if (EstadoDocumento != "04" && EstadoDocumento != "07") return Erro(12, 15);
      const int64_t v = Cent(P(p, 0));
      // A discount must stay below the whole subtotal.
      if (sinal < 0 && v >= Subtotal()) return Erro(18, 8);
      AjusteSubtotal += sinal * v;
      Registros[sinal < 0 ? "07" : "08"] += v;
      if (sinal > 0) GrandeTotal += v;
      // Shared among the receipt's rates; each share stays with the first
      // live item of its rate, for a cancel to take back.
      const std::vector<int64_t> partes = PartesDosItens(
          Itens.size(), [this](size_t i) { return Itens[i].Totalizador; },
          [this](size_t i) { return Itens[i].Total + Itens[i].Rateio; }, [this](size_t i) { return !Itens[i].Cancelado; },
          sinal * v);
      // Each share goes into its item's Rateio as well as its rate, so a later cancel can take
      // back the total plus Rateio.
      for (size_t i = 0; i < partes.size(); ++i) {
        Itens[i].Rateio += partes[i];
        SomaTotalizador(Itens[i].Totalizador, partes[i]);
      }
      return Resposta{};
    };
  };
  c[38] = ajusteSubtotal(-1);
  c[40] = ajusteSubtotal(+1);
  c[36] = [this](const auto&) {
    if (EstadoDocumento != "04" && EstadoDocumento != "07") return Erro(12, 15);
    // Marks the subtotal and never moves the phase back from "05".
    if (Fase < "04") Fase = "04";
    return Resposta{};
  };
  c[42] = [this](const auto& p) {
    if (EstadoDocumento != "04" && EstadoDocumento != "07") return Erro(12, 15);
    // Payments are refused once the amount paid covers the subtotal. A single payment can go past
    // it.
    if (Pago() >= Subtotal()) return Erro(13, 6);
    const Forma* forma = nullptr;
    for (const Forma& f : Formas)
      if (f.Codigo == P(p, 0)) forma = &f;
    if (!forma) return Erro(17, 10);
    // The amount is the third parameter. The linked flag is copied from the method.
    Pagamentos.push_back({P(p, 0), Cent(P(p, 2)), forma->Vinculado});
    Fase = "05";
    return Resposta{};
  };
  c[207] = [this](const auto& p) {
    // Accepted once per document, since opening and closing both reset the flag.
    if (ConsumidorImpresso) return Erro(13, 7);
    ConsumidorImpresso = true;
    Consumidor = p;
    return Resposta{};
  };
  c[233] = [this](const auto& p) {
    for (const std::string& l : p) LinhasImpressas.push_back(l);
    return Resposta{};
  };
  c[22] = [this, emRepouso](const auto&) {
    if (emRepouso()) return Erro(12, 15);
    const std::string& d = EstadoDocumento;
    if (d != "04" && d != "07" && d != "09" && d != "14") return Erro(13, 10);
    // A linked voucher or report closes at once. A receipt must be paid in full first.
    if ((d == "04" || d == "07") && Pago() < Subtotal()) return Erro(13, 5);
    FechaDocumento();
    return Resposta{};
  };
  c[68] = [this, emRepouso](const auto&) { return Campos({(!emRepouso() || UltimoCancelavel) ? "1" : "0"}); };
  c[37] = [this, emRepouso](const auto&) {
    // When idle with nothing cancellable the error is 12, 253. When open, only a fiscal or
    // non-fiscal document can be cancelled (12, 255).
    if (emRepouso() && !UltimoCancelavel) return Erro(12, 253);
    if (!emRepouso() && EstadoDocumento != "04" && EstadoDocumento != "07") return Erro(12, 255);
    // The grand total keeps what was sold; the cancel is booked.
    if (emRepouso()) {
      // When idle, the last document is cancelled by its type, so any type other than "04" is
      // treated as non-fiscal.
      if (UltimoTipo == "04")
        CancelaFiscal(UltimosItens, UltimoAjusteSubtotal, UltimosPagamentos);
      else
        CancelaNaoFiscal(UltimosItensNaoFiscal);
    } else {
      if (EstadoDocumento == "04")
        CancelaFiscal(Itens, AjusteSubtotal, {});
      else
        CancelaNaoFiscal(ItensNaoFiscal);
      // The cancelled document is now the last one the printer holds: its
      // figures, not the sale before it, are what a reading shows.
      UltimoTotal = Subtotal();
      // The payments are not copied, since an open document's payments were never booked on the
      // methods.
      UltimoTipo = EstadoDocumento;
      UltimosItens = Itens;
      UltimoAjusteSubtotal = AjusteSubtotal;
      UltimosItensNaoFiscal = ItensNaoFiscal;
    }
    EstadoDocumento = "15";
    Fase = "00";
    Itens.clear();
    AjusteSubtotal = 0;
    UltimoCancelavel = false;
    // The cancel itself takes a COO.
    AvancaContador(COO, 6);
    return Resposta{};
  };
  c[224] = [this](const auto&) {
    const int64_t n = static_cast<int64_t>(Pagamentos.size());
    // The payment count, a zero, and the count again, each in four digits.
    return Campos({Z(n, 4), Z(0, 4), Z(n, 4)});
  };
  c[225] = [this](const auto& p) {
    const int i = std::atoi(P(p, 0).c_str());
    // Payments are 1-based. The third field is "2" for a linked method and "1" otherwise.
    if (i < 1 || i > static_cast<int>(Pagamentos.size())) return Erro(12, 243);
    const Pagamento& pg = Pagamentos[static_cast<size_t>(i - 1)];
    return Campos({Z(i, 2), "01", pg.Vinculado ? "2" : "1", pg.Codigo, Z(pg.Valor, 18)});
  };
  c[210] = [this, emRepouso](const auto&) {
    if (!emRepouso()) return Erro(12, std::atoi(EstadoDocumento.c_str()));
    EstadoDocumento = "09";
    AvancaContador(COO, 6);
    return Resposta{};
  };
  c[211] = [](const auto&) {
    // The credit receipt's reversal prints and ends at once.
    return Resposta{};
  };

  // ---- non-fiscal ----
  c[201] = [this](const auto& p) {
    // Items are accepted only in a non-fiscal document. The type's code is the first parameter and
    // the amount the third.
    if (EstadoDocumento != "07") return Erro(12, 15);
    for (CNF& n : CNFs)
      if (n.Codigo == P(p, 0)) {
        const int64_t v = Cent(P(p, 2));
        n.Total += v;
        AvancaContador(n.Contador, 6);
        // Entered as an item with no totalizer, so the subtotal counts it and payments must cover
        // it, but no rate or register takes it.
        Itens.push_back({v, false, 0, ""});
        ItensNaoFiscal.push_back({n.Codigo, v});
        return Resposta{};
      }
    return Erro(18, 12);
  };

  // ---- reports, paper, drawer, cheque ----
  c[28] = [this, emRepouso](const auto&) {
    if (!emRepouso()) return Erro(12, std::atoi(EstadoDocumento.c_str()));
    EstadoDocumento = "14";
    AvancaContador(COO, 6);
    return Resposta{};
  };
  c[204] = [this](const auto& p) {
    // Lines print only in a report or a linked voucher. Anywhere else gives 10, 1.
    if (EstadoDocumento != "14" && EstadoDocumento != "09") return Erro(10, 1);
    LinhasImpressas.push_back(P(p, 0));
    return Resposta{};
  };
  c[205] = [this](const auto& p) {
    AvancosLinha += std::atoi(P(p, 0).c_str());
    return Resposta{};
  };
  c[206] = [this](const auto&) {
    ++Gavetas;
    return Resposta{};
  };
  c[232] = [this](const auto&) { return Cheque ? Resposta{} : Erro(21, 133); };
  c[216] = [this](const auto&) {
    if (!CMC7) return Erro(21, 144);
    Resposta r;
    r.Crua = true;
    // The stored reading is sent raw, without a field layout.
    r.Dados = LeituraCMC7;
    return r;
  };
  c[20] = [this](const auto&) {
    // Back to idle without booking anything. Totals the items already booked stay, and the
    // payments and subtotal adjustment are left as they are.
    EstadoDocumento = "15";
    Fase = "00";
    Itens.clear();
    return Resposta{};
  };

  // ---- readings ----
  auto leituraX = [this](const auto&) {
    // Commands 18 and 19 share this handler. After a Z (day state "1"), the reading opens a new
    // day whose first COO is the reading's own.
    if (EstadoDocumento != "15") return Erro(20, std::atoi(EstadoDocumento.c_str()));
    ++LeiturasX;
    AvancaContador(COO, 6);
    if (EstadoDia == "1") {
      EstadoDia = "2";
      DataMovimento = Data;
      COOInicioDia = COO;
    }
    Resposta r;
    r.AtrasoMs = AtrasoLeituraMs;
    return r;
  };
  c[18] = leituraX;
  c[19] = leituraX;
  c[17] = [this](const auto&) {
    if (EstadoDocumento != "15") return Erro(12, std::atoi(EstadoDocumento.c_str()));
    // A second Z before any movement is refused with 9, 255.
    if (EstadoDia == "1") return Erro(9, 255);
    ++ReducoesZ;
    AvancaContador(CRZ, 6);
    AvancaContador(COO, 6);
    EstadoDia = "1";
    DataUltimaZ = Data;
    DataMovimento = "000000";
    // A new day: the day's totals back to zero, the grand total carried on.
    VendaLiquida = GrandeTotal;
    Registros.clear();
    for (Aliquota& a : Aliquotas) a.Total = 0;
    for (Forma& f : Formas) f.Total = 0;
    for (CNF& n : CNFs) n.Total = 0;
    CuponsCancelados = NaoFiscaisCancelados = 0;
    Resposta r;
    r.AtrasoMs = AtrasoLeituraMs;
    return r;
  };
  for (int n : {23, 24, 25, 26})
    c[n] = [this, n](const auto& p) {
      // Only the request is recorded, for example "24:000001-000040".
      LeiturasMF.push_back(std::to_string(n) + ":" + P(p, 0) + "-" + P(p, 1));
      return Resposta{};
    };
}

}  // namespace vorn::sim
