/*
 * Plays the SwedaSTX printer's side of the serial link. Recebe buffers the host's bytes, takes ACK
 * or NAK for the reply block in flight, cuts STX...ETX frames with their check byte, acknowledges
 * or refuses each one, and passes accepted commands to Executa. Executa splits the command on '|',
 * dispatches on its first two characters to change the receipt state, counters and day totals, and
 * queues reply blocks in pendentes_. EnviaProximo sends the first queued block, which stays queued
 * until the host ACKs it or a new frame is accepted. Printing commands set ImprimindoAteMs, and
 * the status poll shows 'F' until that time passes.
 */
#include "sim/swedastx/SimSwedaSTX.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "drivers/comum/Controle.h"
#include "platform/Texto.h"
#include "sim/Familias.h"

namespace vorn::sim {

using ctl::ACK;
using ctl::ESC;
using ctl::ETX;
using ctl::NAK;
using ctl::STX;

namespace {

// Byte sum modulo 256 over everything before the check byte, STX and sequence included; e.g. 0x02,
// 0x01, 'A' (0x41), 0x03 give 0x47.
uint8_t Soma(const std::string& s) {
  unsigned soma = 0;
  for (unsigned char c : s) soma += c;
  return static_cast<uint8_t>(soma & 0xFF);
}

// Empty fields are kept, so "02||x" gives "02", "", "x"; even an empty command yields one field,
// so f[0] always exists.
std::vector<std::string> Campos(const std::string& cmd) {
  std::vector<std::string> r;
  size_t inicio = 0;
  for (;;) {
    const size_t p = cmd.find('|', inicio);
    r.push_back(cmd.substr(inicio, p == std::string::npos ? std::string::npos : p - inicio));
    if (p == std::string::npos) break;
    inicio = p + 1;
  }
  return r;
}

// "12,50" in hundredths (-1 when it is no number of that form).
int64_t Centavos(const std::string& texto, int casas) {
  // The comma becomes a point, and the value is scaled by 10^casas and rounded: "12,50" with 2
  // gives 1250. A negative or unreadable text gives -1.
  double v = 0;
  std::string t = texto;
  for (char& c : t)
    if (c == ',') c = '.';
  if (t.empty() || std::sscanf(t.c_str(), "%lf", &v) != 1 || v < 0) return -1;
  return static_cast<int64_t>(std::llround(v * std::pow(10.0, casas)));
}

// Left-pads with zeros to n digits, e.g. Zeros(7, 4) is "0007"; a longer number is left whole.
std::string Zeros(int64_t v, int n) {
  std::string s = std::to_string(v);
  return s.size() >= static_cast<size_t>(n) ? s : std::string(static_cast<size_t>(n) - s.size(), '0') + s;
}

// Pads with spaces or cuts, so the result is always exactly n characters.
std::string Preenche(const std::string& s, int n) {
  return s.size() >= static_cast<size_t>(n) ? s.substr(0, static_cast<size_t>(n))
                                            : s + std::string(static_cast<size_t>(n) - s.size(), ' ');
}

}  // namespace

SimSwedaSTX::SimSwedaSTX() = default;

// The check byte is summed over STX, sequence, command and ETX.
std::string SimSwedaSTX::Quadro(uint8_t seq, const std::string& cmd) {
  std::string q;
  q += STX;
  q += static_cast<char>(seq);
  q += cmd;
  q += ETX;
  q += static_cast<char>(Soma(q));
  return q;
}

// Fields are joined with no separators; the unsolicited "!" block passes an empty code.
std::string SimSwedaSTX::Bloco(uint8_t seq, const std::string& tarefa, char tipo, const std::string& codigo,
                               const std::string& dados) {
  std::string b;
  b += STX;
  b += static_cast<char>(seq);
  b += tarefa;
  b += tipo;
  b += codigo;
  b += dados;
  b += ETX;
  b += static_cast<char>(Soma(b));
  return b;
}

// With no channel there is no clock, so the printer never counts as printing.
bool SimSwedaSTX::Imprimindo() const { return Canal() && Canal()->AgoraMs() < ImprimindoAteMs; }

// The deadline is compared with a strict '<', so with ImpressaoMs at 0 the printer is already
// idle.
void SimSwedaSTX::Imprime() {
  if (Canal()) ImprimindoAteMs = Canal()->AgoraMs() + ImpressaoMs;
}

// The state letter shows 'F' while printing, but b2 is built from the real EstadoLetra. Example:
// drawer open during payment of an open receipt gives b1 0x44 and b2 0x60.
std::string SimSwedaSTX::StatusDados() const {
  const char estado = Imprimindo() ? 'F' : EstadoLetra;
  std::string s;
  s += Grupo;
  s += estado;
  uint8_t b1 = 0x40, b2 = 0x40;
  if (Gaveta) b1 |= 0x04;
  if (PoucoPapel) b1 |= 0x20;
  if (EstadoLetra == 'C') b2 |= EmPagamento ? 0x20 : 0x10;
  s += static_cast<char>(b1);
  s += static_cast<char>(b2);
  s += "@@@";
  return s;
}

// Fixed layouts: I1 is 50 spaces, serial 22, version 9, then the letter (82 characters); A4 is 38
// characters; L1 is 64. An unknown id gives empty data in a '+' reply.
std::string SimSwedaSTX::Registro(const std::string& id) const {
  if (id == "I1") return std::string(50, ' ') + Preenche(NumSerie, 22) + Preenche(Versao, 9) + LetraFirmware;
  if (id == "I8") return DataHora + (Verao ? "V" : " ");
  if (id == "H2") return Loja + ECF + (DuasCasasPreco ? "S" : "N") + (CasaExtraPreco ? "S" : "N");
  if (id == "U2") return DecimaisQtd;
  if (id == "A4") return Zeros(CRO, 4) + std::string(16, '0') + Zeros(CCF, 6) + std::string(6, '0') + Zeros(COO, 6);
  if (id == "L1") return std::string(25, '0') + Zeros(SubtotalCent, 13) + std::string(13, '0') + Zeros(PagoCent, 13);
  return "";
}

// Each rate with a positive net takes centavos*v/base, truncated toward zero, and the rest goes to
// the last of them in map order. Example: T01 300, T02 100, discount -10 gives -7 and -2, then T02
// takes the extra -1. With no positive rate nothing moves.
void SimSwedaSTX::Rateia(int64_t centavos) {
  int64_t base = 0;
  for (const auto& [aliq, v] : aliquotasCupom_) base += std::max<int64_t>(0, v);
  int64_t resto = centavos;
  std::string ultima;
  for (auto& [aliq, v] : aliquotasCupom_) {
    if (v <= 0) continue;
    ultima = aliq;
    const int64_t parte = base > 0 ? centavos * v / base : 0;
    v += parte;
    TotaisAliquota[aliq] += parte;
    resto -= parte;
  }
  if (!ultima.empty() && resto != 0) {
    aliquotasCupom_[ultima] += resto;
    TotaisAliquota[ultima] += resto;
  }
}

// While a receipt is open, subtotal and paid come from the live fields; after a close or cancel
// they come from the snapshot taken then.
Livros SimSwedaSTX::LivrosDaImpressora() const {
  Livros l;
  l.Conhecidos = true;
  l.COO = COO;
  l.CCF = CCF;
  l.CRO = CRO;
  l.CRZ = CRZ;
  l.Aberto = EstadoLetra == 'C' ? Livros::CupomFiscal : Livros::Nenhum;
  l.Itens = static_cast<int>(Itens.size());
  l.ItensCancelados =
      static_cast<int>(std::count_if(Itens.begin(), Itens.end(), [](const Item& i) { return i.Cancelado; }));
  l.SubtotalCent = aberto_ ? SubtotalCent : subtotalFechadoCent_;
  l.PagoCent = aberto_ ? PagoCent : pagoFechadoCent_;
  l.GrandeTotalCent = GrandeTotalCent;
  l.VendaBrutaCent = VendaBrutaCent;
  l.DescontosCent = DescontosCent;
  l.AcrescimosCent = AcrescimosCent;
  l.CancelamentosCent = CancelamentosCent;
  l.CuponsCancelados = CuponsCancelados;
  // The rates by their code: the printer tells the driver neither their
  // percentages nor their totals.
  for (const auto& [aliq, v] : TotaisAliquota) l.Totalizadores[aliq] = v;
  l.Totalizadores["DT"] = DescontosCent;
  l.Totalizadores["AT"] = AcrescimosCent;
  l.Totalizadores["Can-T"] = CancelamentosCent;
  for (const auto& [forma, v] : TotaisPagamento) l.PagamentosCent[forma] = v;
  return l;
}

// Loops until no complete frame is left. An incomplete frame stays buffered for the next call.
void SimSwedaSTX::Recebe(const std::string& bytes) {
  entrada_ += bytes;
  for (;;) {
    if (entrada_.empty()) return;
    // The host's answer to the block in flight.
    if (!pendentes_.empty() && (entrada_[0] == ACK || entrada_[0] == NAK)) {
      const bool ack = entrada_[0] == ACK;
      entrada_.erase(0, 1);
      if (ack) {
        ++AcksRecebidos;
        pendentes_.erase(pendentes_.begin());
      } else {
        ++NaksRecebidos;
      }
      EnviaProximo();
      continue;
    }
    const size_t stx = entrada_.find(STX);
    if (stx == std::string::npos) {
      entrada_.clear();
      return;
    }
    entrada_.erase(0, stx);
    const size_t etx = entrada_.find(ETX);
    // The byte after ETX is the check byte, so the frame waits until it has arrived.
    if (etx == std::string::npos || etx + 1 >= entrada_.size()) return;
    const std::string quadro = entrada_.substr(0, etx + 2);
    entrada_.erase(0, etx + 2);
    Quadros.push_back(quadro);
    // A bad frame is still logged in Quadros but gets NAK and is not run.
    if (Soma(quadro.substr(0, quadro.size() - 1)) != static_cast<uint8_t>(quadro.back())) {
      Responde(std::string(1, NAK));
      continue;
    }
    // Forced NAKs and handshake failures each consume one count per frame with a good check byte,
    // in that order.
    if (NakProximos > 0) {
      --NakProximos;
      Responde(std::string(1, NAK));
      continue;
    }
    if (FalhasHandshake > 0) {
      --FalhasHandshake;
      Responde(std::string(1, static_cast<char>(AckDoHandshake)));
      continue;
    }
    Responde(std::string(1, ACK));
    // A new command: whatever was still waiting for an ACK is dropped.
    pendentes_.clear();
    if (SoReconhece) continue;
    // The sequence is the byte after STX; the command is the etx-2 bytes between it and ETX.
    Executa(static_cast<uint8_t>(quadro[1]), quadro.substr(2, etx - 2));
  }
}

void SimSwedaSTX::EnviaProximo() {
  if (pendentes_.empty()) return;
  std::string bloco = pendentes_.front();
  // Only the sent copy is corrupted, so a NAK resends the queued block intact.
  if (CorrompeProximoCheck || CorrompeBlocos > 0) {
    if (CorrompeBlocos > 0) --CorrompeBlocos;
    CorrompeProximoCheck = false;
    bloco.back() = static_cast<char>(bloco.back() ^ 0x5A);
  }
  Responde(bloco);
}

void SimSwedaSTX::Executa(uint8_t seq, const std::string& cmd) {
  Comandos.push_back(cmd);
  Sequencias.push_back(seq);
  const std::vector<std::string> f = Campos(cmd);
  const std::string tarefa = f[0].substr(0, 2);
  std::vector<std::string> blocos;
  int codigo = 0;
  std::string dados;
  bool imprime = false;

  // An injected error answers this one command with its code without running it, and is then
  // consumed.
  if (auto it = Erros.find(tarefa); it != Erros.end()) {
    codigo = it->second;
    Erros.erase(it);
  } else if (tarefa == "34") {
    dados = f.size() > 1 ? Registro(f[1]) : StatusDados();
  } else if (tarefa == "01") {
    // A receipt opens only from idle state 'A' in group 'A'; the COO moves at the open.
    if (EstadoLetra != 'A' || Grupo != 'A') {
      codigo = 58;
    } else {
      EstadoLetra = 'C';
      EmPagamento = false;
      Itens.clear();
      SubtotalCent = PagoCent = 0;
      aliquotasCupom_.clear();
      pagamentosCupom_.clear();
      aberto_ = true;
      ++COO;
      imprime = true;
    }
  } else if (tarefa == "12") {
    // Everything after the first three characters is kept, whatever the state.
    Consumidor = cmd.substr(3);
  } else if (tarefa == "02") {
    // Quantity decimals come from the first digit of DecimaisQtd (2 if it is no digit); price
    // decimals are 2, 3, 1 or 0 from the two flags.
    const int casasQ = DecimaisQtd[0] >= '0' && DecimaisQtd[0] <= '9' ? DecimaisQtd[0] - '0' : 2;
    const int casasP = (DuasCasasPreco ? 2 : 0) + (CasaExtraPreco ? 1 : 0);
    if (EstadoLetra != 'C' || EmPagamento) {
      codigo = 58;
    } else if (f.size() < 7) {
      codigo = 23;
    } else if (AliquotasInexistentes.count(f[5])) {
      codigo = 21;
    } else {
      // Quantity and price exactly as written, each with the decimals the
      // printer is set to.
      ItemRegistrado item;
      const bool lidos = LeDecimal(f[1], 0, item.Qtd, item.CasasQtd) && LeDecimal(f[3], 0, item.Preco, item.CasasPreco);
      // A value written with other decimals than the configured ones is refused with 23. A zero
      // quantity is refused; a zero price is accepted.
      const int64_t q = lidos && item.CasasQtd == casasQ ? item.Qtd : -1;
      const int64_t p = lidos && item.CasasPreco == casasP ? item.Preco : -1;
      if (q <= 0 || p < 0) {
        codigo = 23;
      } else {
        Item i;
        i.Codigo = f[2];
        i.Descricao = f[6];
        i.Aliquota = f[5];
        // The total is rounded or truncated per ArredondaItem, then added to the receipt, the rate
        // and the day totals.
        i.TotalCent = item.TotalCent = CentavosDoItem(item, ArredondaItem());
        ItensVendidos.push_back(item);
        SubtotalCent += i.TotalCent;
        VendaBrutaCent += i.TotalCent;
        GrandeTotalCent += i.TotalCent;
        TotaisAliquota[i.Aliquota] += i.TotalCent;
        aliquotasCupom_[i.Aliquota] += i.TotalCent;
        Itens.push_back(i);
      }
    }
  } else if (tarefa == "03" || tarefa == "04") {
    if (EstadoLetra != 'C' || Itens.empty() || f.size() < 2) {
      codigo = 58;
    } else {
      std::string v = f[1];
      const bool pct = !v.empty() && v.back() == '%';
      if (pct) v.pop_back();
      const int64_t c = Centavos(v, 2);
      // A percentage of the item total, to the nearest cent (a half up).
      const int64_t delta = pct ? (Itens.back().TotalCent * c + 5000) / 10000 : c;
      const int64_t sinal = tarefa == "03" ? 1 : -1;
      SubtotalCent += sinal * delta;
      // A surcharge leaves DescontoCent negative, so the net total used by cancellation includes
      // it.
      Itens.back().DescontoCent -= sinal * delta;
      TotaisAliquota[Itens.back().Aliquota] += sinal * delta;
      aliquotasCupom_[Itens.back().Aliquota] += sinal * delta;
      (tarefa == "03" ? AcrescimosCent : DescontosCent) += delta;
    }
  } else if (tarefa == "05") {
    const size_t n = f.size() > 1 ? static_cast<size_t>(std::atoi(f[1].c_str())) : 0;
    // Items are numbered from 1; a non-number reads as 0 and is refused, as is an item already
    // cancelled.
    if (EstadoLetra != 'C' || n < 1 || n > Itens.size() || Itens[n - 1].Cancelado) {
      codigo = 6;
    } else {
      Itens[n - 1].Cancelado = true;
      const int64_t liquido = Itens[n - 1].TotalCent - Itens[n - 1].DescontoCent;
      SubtotalCent -= liquido;
      CancelamentosCent += liquido;
      TotaisAliquota[Itens[n - 1].Aliquota] -= liquido;
      aliquotasCupom_[Itens[n - 1].Aliquota] -= liquido;
    }
  } else if (tarefa == "54" || tarefa == "55") {
    const int64_t c = f.size() > 1 ? Centavos(f[1], 2) : -1;
    if (EstadoLetra != 'C' || c < 0) {
      codigo = 58;
    } else {
      // Subtotal surcharge (54) or discount (55), spread over the receipt's rates by Rateia.
      SubtotalCent += tarefa == "54" ? c : -c;
      Rateia(tarefa == "54" ? c : -c);
      (tarefa == "54" ? AcrescimosCent : DescontosCent) += c;
    }
  } else if (tarefa == "64") {
    if (EstadoLetra != 'C')
      codigo = 58;
    else
      EmPagamento = true;
  } else if (tarefa == "06") {
    const int64_t c = f.size() > 2 ? Centavos(f[2], 2) : -1;
    // Payments need the payment phase begun by "64" and are booked under the method code as sent;
    // overpaying is allowed.
    if (EstadoLetra != 'C' || !EmPagamento || c <= 0) {
      codigo = 58;
    } else {
      PagoCent += c;
      TotaisPagamento[f[1]] += c;
      pagamentosCupom_[f[1]] += c;
    }
  } else if (tarefa == "07") {
    // Closing needs payments covering the subtotal, else code 4. The CCF counts here, while the
    // COO counted at the open.
    if (EstadoLetra != 'C')
      codigo = 58;
    else if (PagoCent < SubtotalCent)
      codigo = 4;
    else {
      EstadoLetra = 'A';
      EmPagamento = false;
      subtotalFechadoCent_ = SubtotalCent;
      pagoFechadoCent_ = PagoCent;
      aberto_ = false;
      ++CCF;
      imprime = true;
    }
  } else if (tarefa == "08") {
    // Cancelling an open receipt takes back its rate and payment totals and books its subtotal as
    // cancelled. With no receipt open, only a document number is spent.
    if (EstadoLetra == 'C') {
      EstadoLetra = 'A';
      EmPagamento = false;
      for (const auto& [aliq, v] : aliquotasCupom_) TotaisAliquota[aliq] -= v;
      for (const auto& [forma, v] : pagamentosCupom_) TotaisPagamento[forma] -= v;
      CancelamentosCent += SubtotalCent;
      ++CuponsCancelados;
      subtotalFechadoCent_ = SubtotalCent;
      pagoFechadoCent_ = PagoCent;
      aberto_ = false;
    } else {
      ++COO;
    }
    imprime = true;
  } else if (tarefa == "11") {
    Gaveta = true;
  } else if (tarefa == "15") {
    // With "TXT", each line of LinhasLeituraX goes out as a '>' block, and each must be ACKed
    // before the final reply; no printing time is set then.
    ++COO;
    if (f.size() > 1 && f[1] == "TXT") {
      for (const std::string& linha : LinhasLeituraX) blocos.push_back(Bloco(seq, tarefa, '>', "0", linha + "\r\n"));
    } else {
      imprime = true;
    }
  } else if (tarefa == "16") {
    if (EstadoLetra == 'C') {
      codigo = 58;
    } else {
      // The books are saved before the day totals are zeroed; rate and payment keys stay, at zero.
      Reducoes.push_back(LivrosDaImpressora());
      ++COO;
      ++CRZ;
      VendaBrutaCent = DescontosCent = AcrescimosCent = CancelamentosCent = 0;
      for (auto& [aliq, v] : TotaisAliquota) v = 0;
      for (auto& [forma, v] : TotaisPagamento) v = 0;
      CuponsCancelados = 0;
      imprime = true;
    }
  } else {
    codigo = 29;
  }

  // Printing time is started only when the command succeeded.
  if (imprime && codigo == 0) Imprime();
  // Noise goes out directly and is not queued for an ACK.
  if (!RuidoAntes.empty()) {
    Responde(RuidoAntes);
    RuidoAntes.clear();
  }
  if (StatusAntes) {
    StatusAntes = false;
    // Not acknowledged by the host: it goes on its own, before the reply.
    Responde(Bloco(seq, "00", '!', "", "@@"));
  }
  if (SequenciaErradaAntes) {
    SequenciaErradaAntes = false;
    // A stale block with the sequence bit flipped is queued first, so the host must ACK it before
    // the real reply.
    blocos.insert(blocos.begin(), Bloco(static_cast<uint8_t>(seq ^ 0x01), tarefa, '+', "0000", "velho"));
  }
  // The four-digit code with '-' marks a refusal; the final reply always comes last.
  blocos.push_back(Bloco(seq, tarefa, codigo == 0 ? '+' : '-', Zeros(codigo, 4), dados));
  pendentes_ = blocos;
  EnviaProximo();
}

namespace {

// The family's entry: name, model, simulator factory, a sample receipt script and the bench
// settings.
REGISTRA_FAMILIA_SIMULADA({"swedastx",
                           ecfSwedaSTX,
                           [] { return std::make_unique<SimSwedaSTX>(); },
                           {},
                           [](TVornECF& ecf) {
                             // The printer keeps no payment table the driver
                             // could read: the payment goes to the driver.
                             ecf.AbreCupom();
                             // Two units at 21,90 give a 43,80 item.
                             ecf.VendeItem("7891000100103", "ARROZ TIPO 1 5KG", "T01", 2, 21.90);
                             ecf.VendeItem("7891000200200", "FEIJAO CARIOCA 1KG", "T01", 1, 8.49, 0.50, "KG", "$", "D");
                             ecf.SubtotalizaCupom();
                             ecf.ECF()->EfetuaPagamento("01", 100.00);
                             ecf.FechaCupom("OBRIGADO PELA PREFERENCIA");
                           },
                           // The bench: the status poll (34), printing that
                           // takes no time, and a printer that takes the frame
                           // and then sends no block.
                           {.ComandoStatus = "34",
                            .SemImpressao =
                                [](SimImpressora& s) {
                                  // Assumes the simulator is the one this entry's factory built.
                                  auto& sweda = static_cast<SimSwedaSTX&>(s);
                                  sweda.ImpressaoMs = 0;
                                  sweda.ImprimindoAteMs = 0;
                                },
                            .SoReconhece = [](SimImpressora& s) { static_cast<SimSwedaSTX&>(s).SoReconhece = true; },
                            .Aliquota = "T01",
                            .PagamentoPeloDriver = true}});

}  // namespace

}  // namespace vorn::sim
