/*
 * Simulates a printer on a byte protocol. Commands arrive as ESC 'f' frames of a fixed length per
 * command byte, ending in a check byte that makes the whole frame sum to 0 mod 256, and text
 * arrives as ESC 'n' lines ended by CR. Recebe splits the input, applies injected frame losses and
 * NAKs, and passes each command body to Executa, which may run it with its reply suppressed or
 * spoiled. ExecutaComando then switches on the first byte: reads answer framed data built by
 * Dados, and the other commands change the state held in Letra and TipoDocumento and answer one
 * status byte. Receipt amounts gather per totalizer in PorTotalizador_ and reach the rate totals
 * only at the close, and a copy of the last fiscal receipt lets 0xC7 cancel it later.
 */
#include "sim/schalter/SimSchalter.h"
#include "sim/ItensVendidos.h"

#include <algorithm>
#include <cstdlib>

#include "drivers/comum/Controle.h"
#include "sim/Contadores.h"
#include "sim/Familias.h"
#include "sim/RateioSim.h"

namespace vorn::sim {

using ctl::CR;
using ctl::EOT;
using ctl::ESC;

namespace {

// Command bytes of each command, its own byte included (0: unknown).
size_t TamanhoComando(uint8_t c) {
  // Recebe waits for this many bytes plus ESC, 'f' and the check byte, so a command of length 3
  // arrives as a 6-byte frame; an unknown byte gives 0, which makes Recebe drop the whole buffer.
  switch (c) {
    case 0xDF:
    case 0xE0:
    case 0xE4:
    case 0xE8:
    case 0xFA:
    case 0xE1:
    case 0xE2:
    case 0xE3:
    case 0xE5:
    case 0xE7: return 3;
    case 0x12:
    case 0x01:
    case 0xD1:
    case 0xDD: return 2;
    case 0x05: return 32;
    case 0xD0: return 112;
    case 0xD6: return 90;
    case 0xD3: return 78;
    case 0xD9: return 38;
    case 0xD5: return 26;
    case 0x06:
    case 0xC7: return 11;
    case 0x07: return 15;
    case 0xD4: return 35;
    case 0x10:
    case 0x14:
    case 0x13: return 9;
    case 0xDE: return 18;
    case 0xEC: return 4;
    case 0x16: return 14;
    case 0x22: return 8;
    case '$': return 23;
    case '#': return 50;
    case 0x15: return 22;
    default: return 0;
  }
}

std::string Zeros(int64_t v, int n) {
  std::string s = std::to_string(v);
  // The number is zero-padded on the left and never cut: Zeros(7, 2) is "07", while Zeros(12345,
  // 4) stays "12345".
  return s.size() >= static_cast<size_t>(n) ? s : std::string(static_cast<size_t>(n) - s.size(), '0') + s;
}

std::string Preenche(const std::string& s, size_t n) {
  // Pads with blanks or truncates to exactly n characters.
  return s.size() >= n ? s.substr(0, n) : s + std::string(n - s.size(), ' ');
}

int64_t Numero(const std::string& s) {
  int64_t v = 0;
  // Every character other than a digit is skipped rather than refused: "1.234,50" gives 123450,
  // and a blank field gives 0.
  for (char c : s)
    if (c >= '0' && c <= '9') v = v * 10 + (c - '0');
  return v;
}

// The letters listed mark an open receipt, report or linked receipt; every other letter, 'R' after
// a close included, counts as free.
bool Livre(char letra) { return letra != 'A' && letra != 'Z' && letra != 'z' && letra != '{' && letra != '|'; }

}  // namespace

SimSchalter::SimSchalter() {
  // Rates are kept as printed text with a comma; LivrosDaImpressora and 0xE1 read them back from
  // it.
  Aliquotas[0] = {true, false, "18,00", 0};
  Aliquotas[1] = {true, false, "12,00", 0};
  Aliquotas[2] = {true, true, " 5,00", 0};
  Formas[0] = {true, false, "DINHEIRO", 0};
  Formas[1] = {true, true, "CARTAO", 0};
  CNFs[0] = {true, "SANGRIA", false, "  ", 3, 5000, "SNNNN"};
  CNFs[1] = {true, "CARTAO TEF", true, "01", 1, 0, "NNNNS"};
}

std::string SimSchalter::Quadro(const std::string& cmd) {
  std::string q;
  q += ESC;
  q += 'f';
  q += cmd;
  unsigned soma = 0;
  for (unsigned char c : q) soma += c;
  // The check byte is the complement of the sum modulo 256: with a byte sum of 0x1F3 it is 0x0D,
  // bringing the total to 0x200, which is 0 mod 256 as Recebe requires.
  q += static_cast<char>((256 - (soma % 256)) % 256);
  return q;
}

std::string SimSchalter::Dados(const std::string& cmdEDados) { return Quadro(cmdEDados); }

std::string SimSchalter::Dinheiro(int64_t centavos, int n) {
  const bool negativo = centavos < 0;
  const int64_t c = negativo ? -centavos : centavos;
  std::string inteiro = std::to_string(c / 100);
  // A dot goes in every three digits from the right, so 123456789 cents gives "1.234.567,89" and
  // -5 gives "-0,05". The text is right-aligned to n and never cut.
  for (int i = static_cast<int>(inteiro.size()) - 3; i > 0; i -= 3) inteiro.insert(static_cast<size_t>(i), ".");
  std::string t = (negativo ? "-" : "") + inteiro + "," + Zeros(c % 100, 2);
  if (t.size() < static_cast<size_t>(n)) t = std::string(static_cast<size_t>(n) - t.size(), ' ') + t;
  return t;
}

int64_t SimSchalter::RestaImprimir() const {
  // Without a channel there is no clock, so the printer is never busy.
  if (!Canal()) return 0;
  return std::max<int64_t>(0, ImprimindoAteMs_ - Canal()->AgoraMs());
}

void SimSchalter::Imprime() {
  // Printing time queues after any printing in progress. If printing runs until 1500 and it is now
  // 1000, a 200 ms job ends at 1700; if the printer is idle at 2000, it ends at 2200.
  if (Canal()) ImprimindoAteMs_ = std::max(ImprimindoAteMs_, Canal()->AgoraMs()) + ImpressaoMs;
}

void SimSchalter::Status(int codigo, int atraso) { Responde(std::string(1, static_cast<char>(codigo)), atraso); }

void SimSchalter::EnviaDados(const std::string& cmdEDados) {
  std::string r = Dados(cmdEDados);
  if (CorrompeProximoCheck) {
    CorrompeProximoCheck = false;
    // A test can spoil the check byte of one data reply; the flag clears itself.
    r.back() = static_cast<char>(r.back() ^ 0x5A);
  }
  // Extra bytes go out once, right after this frame.
  r += Sobra;
  Sobra.clear();
  Responde(r);
}

void SimSchalter::Recebe(const std::string& bytes) {
  entrada_ += bytes;
  for (;;) {
    const size_t esc = entrada_.find(ESC);
    if (esc == std::string::npos) {
      entrada_.clear();
      return;
    }
    // Bytes before the first ESC are dropped, and with no ESC at all the whole buffer is dropped.
    entrada_.erase(0, esc);
    if (entrada_.size() < 2) return;
    if (entrada_[1] == 'n') {
      const size_t cr = entrada_.find(CR);
      // A text line holds no control byte: a new ESC before its CR means the
      // CR was lost on the way in, and the printer starts over with the new
      // frame instead of taking it as more text (the broken line is dropped,
      // unanswered).
      const size_t proximo = entrada_.find(ESC, 1);
      if (proximo != std::string::npos && (cr == std::string::npos || proximo < cr)) {
        Quadros.push_back(entrada_.substr(0, proximo));
        entrada_.erase(0, proximo);
        continue;
      }
      // Without a CR a text line waits for more input.
      if (cr == std::string::npos) return;
      const std::string quadro = entrada_.substr(0, cr + 1);
      entrada_.erase(0, cr + 1);
      Quadros.push_back(quadro);
      // The text passed on keeps the 'n' and drops the ESC and the CR.
      Texto(quadro.substr(1, quadro.size() - 2));
      continue;
    }
    // An ESC followed by anything other than 'n' or 'f' is dropped alone and the scan starts again
    // after it.
    if (entrada_[1] != 'f') {
      entrada_.erase(0, 1);
      continue;
    }
    if (entrada_.size() < 3) return;
    const size_t tamanho = TamanhoComando(static_cast<uint8_t>(entrada_[2]));
    if (tamanho == 0) {
      Quadros.push_back(entrada_);
      entrada_.clear();
      // An unknown command byte leaves the length unknown, so the whole buffer is recorded as one
      // frame, dropped, and answered with status 107.
      Status(107);
      return;
    }
    if (entrada_.size() < tamanho + 3) return;
    const std::string quadro = entrada_.substr(0, tamanho + 3);
    entrada_.erase(0, tamanho + 3);
    // Injected losses are counted per command byte: the frame vanishes without a reply and is not
    // recorded.
    if (int& perdidos = QuadrosPerdidos[static_cast<uint8_t>(quadro[2])]; perdidos > 0) {
      --perdidos;
      continue;
    }
    Quadros.push_back(quadro);
    unsigned soma = 0;
    for (unsigned char c : quadro) soma += c;
    // A bad sum or an injected NAK is answered with status 79 and the command is not run; the
    // frame is recorded either way.
    if (soma % 256 != 0 || NakProximos > 0) {
      if (NakProximos > 0) --NakProximos;
      Status(79);
      continue;
    }
    // The command body, from its command byte on, without the ESC, the 'f' and the check byte.
    Executa(quadro.substr(2, tamanho));
  }
}

void SimSchalter::Texto(const std::string& linha) {
  Comandos.push_back(linha);
  // A line refused (the paper near its end, say) is not printed.
  const auto erro = Erros.find('n');
  if (erro != Erros.end()) {
    const int codigo = erro->second;
    Erros.erase(erro);
    Status(codigo);
    return;
  }
  // Comandos keeps the 'n'; the printed line drops it.
  Linhas.push_back(linha.substr(1));
  Imprime();
  Status(0);
}

std::string SimSchalter::E0() const {
  std::string r = "\xE0";
  r += Preenche(NumECF, 4);
  r += TipoDocumento;
  r += Zeros(COO, 6);
  r += "  ";
  r += Hora;
  r += Data;
  r += Dinheiro(SubtotalCent, 21);
  r += "   ";
  r += Dinheiro(GTCent, 18);
  return r;  // 70 bytes: with ESC "f" and the check byte, 73
}

std::string SimSchalter::RegistroDia() const {
  std::string r = "\x12";
  // The number the next reduction will take, wrapped to four digits.
  r += Zeros((CRZ + 1) % 10000, 4);
  r += Movimento;
  r += Zeros(CRO, 4);
  r += Zeros(COOInicioDia, 6);
  r += std::string(12, ' ');
  r += Dinheiro(CanceladoCent, 21);
  r += Dinheiro(DescontoCent, 21);
  r += Dinheiro(AcrescimoCent, 21);
  r += Dinheiro(BrutaCent, 21);
  r += Dinheiro(STCent, 18);
  r += Dinheiro(IsentoCent, 18);
  r += Dinheiro(NTCent, 18);
  // The body is padded with blanks to 745 bytes.
  r += std::string(747 - 2 - r.size(), ' ');
  return r;
}

int SimSchalter::Totalizador(int codigo) const {
  // The fixed totals (substitution, exempt, not taxed) are 16 to 18 from
  // firmware 3 on, 12 to 14 before.
  const bool antiga = std::atof(Versao.c_str()) < 3;
  if (codigo >= 16) return codigo;
  if (antiga && codigo >= 12) return codigo + 4;
  return codigo;
}

void SimSchalter::MoveTotalizador(int totalizador, int64_t cent) {
  // 0-15 are the rate slots and 16-18 the fixed totals; any other value, such as the -1 of a
  // non-fiscal item, moves nothing.
  if (totalizador >= 0 && totalizador < 16)
    Aliquotas[static_cast<size_t>(totalizador)].TotalCent += cent;
  else if (totalizador == 16)
    STCent += cent;
  else if (totalizador == 17)
    IsentoCent += cent;
  else if (totalizador == 18)
    NTCent += cent;
}

Livros SimSchalter::LivrosDaImpressora() const {
  Livros l;
  l.Conhecidos = true;
  l.COO = COO;
  l.CRO = CRO;
  l.CRZ = CRZ;
  // TipoDocumento '0' marks a receipt turned non-fiscal by 0xDD.
  const bool naoFiscal = TipoDocumento == '0';
  switch (Letra) {
    case 'A':
    case '{':
    case '|': l.Aberto = naoFiscal ? Livros::NaoFiscal : Livros::CupomFiscal; break;
    case 'z': l.Aberto = Livros::Relatorio; break;
    case 'Z': l.Aberto = Livros::Vinculado; break;
    default: l.Aberto = Livros::Nenhum; break;
  }
  l.Itens = static_cast<int>(Itens.size());
  for (const Item& i : Itens)
    if (i.Cancelado) ++l.ItensCancelados;
  l.SubtotalCent = SubtotalCent;
  l.PagoCent = PagoCent;
  l.GrandeTotalCent = GTCent;
  l.VendaBrutaCent = BrutaCent;
  l.DescontosCent = DescontoCent;
  l.AcrescimosCent = AcrescimoCent;
  l.CancelamentosCent = CanceladoCent;
  l.NaoFiscalCent = NaoFiscalDiaCent;
  l.CuponsCancelados = CuponsCancelados;
  l.NaoFiscaisCancelados = NaoFiscaisCancelados;
  // The rates as the driver lists them: programmed ones, in index order,
  // numbered from 01.
  int k = 0;
  for (const Aliquota& a : Aliquotas) {
    if (!a.Programada) continue;
    std::string taxa;
    for (char c : a.Taxa)
      if (c >= '0' && c <= '9') taxa += c;
    // Only programmed rates are counted, so a gap renumbers those after it. With the constructor's
    // rates, slot 0 gives "01T1800" and slot 2 (" 5,00", ISS) gives "03S0500".
    l.Totalizadores[Zeros(++k, 2) + (a.ISS ? "S" : "T") + Zeros(Numero(taxa), 4)] = a.TotalCent;
  }
  l.Totalizadores["F1"] = STCent;
  l.Totalizadores["I1"] = IsentoCent;
  l.Totalizadores["N1"] = NTCent;
  l.Totalizadores["DT"] = DescontoCent;
  l.Totalizadores["AT"] = AcrescimoCent;
  l.Totalizadores["Can-T"] = CanceladoCent;
  // Payments are keyed by the description with trailing blanks trimmed, as the 20-character
  // programmed field leaves them.
  for (const auto& [i, v] : PagoDia) {
    std::string d = Formas[static_cast<size_t>(i)].Descricao;
    while (!d.empty() && d.back() == ' ') d.pop_back();
    l.PagamentosCent[d] += v;
  }
  return l;
}

void SimSchalter::Executa(const std::string& cmd) {
  const uint8_t c = static_cast<uint8_t>(cmd[0]);
  // A reply lost or spoiled on the line: the printer carries the command out
  // all the same.
  int& perdidas = RespostasPerdidas[c];
  int& danificadas = RespostasDanificadas[c];
  // A loss is used before a spoil. Either way the command runs with Silencioso set, which is then
  // restored to its earlier value; a spoiled reply is sent as a single 0xFF byte.
  if (perdidas > 0 || danificadas > 0) {
    const bool danifica = perdidas == 0;
    --(danifica ? danificadas : perdidas);
    const bool antes = Silencioso;
    Silencioso = true;
    ExecutaComando(cmd);
    Silencioso = antes;
    if (danifica) Responde(std::string(1, '\xFF'));
    return;
  }
  ExecutaComando(cmd);
}

void SimSchalter::ExecutaComando(const std::string& cmd) {
  Comandos.push_back(cmd);
  const uint8_t c = static_cast<uint8_t>(cmd[0]);
  // Fixed replies, then one-shot refusals, come before the state is looked at, so neither changes
  // anything.
  const auto fixa = RespostasFixas.find(c);
  if (fixa != RespostasFixas.end()) {
    Responde(fixa->second);
    return;
  }
  const auto erro = Erros.find(c);
  if (erro != Erros.end()) {
    const int codigo = erro->second;
    Erros.erase(erro);
    Status(codigo);
    return;
  }
  // Characters 2-3 of the command are the two-digit index used by the table reads and the
  // programming commands.
  auto indice = [&cmd] { return static_cast<int>(Numero(cmd.substr(1, 2))); };

  switch (c) {
    case 0xDF: {
      ++StatusPedidos;
      std::string r = "\xDF";
      r += static_cast<char>(IndiceE5);
      r += ' ';
      r += Letra;
      r += static_cast<char>(Sensores);
      // While printing the printer answers once it is done.
      const int64_t resta = RestaImprimir();
      std::string q = Dados(r);
      Responde(q, static_cast<int>(resta));
      return;
    }
    case 0xE0: EnviaDados(E0()); return;
    case 0xE4: {
      std::string r =
          "\xE4" + std::string(27, ' ') + Preenche(Versao, 4) + " " + Preenche(NumSerie, 10) + std::string(7, ' ');
      EnviaDados(r);
      return;
    }
    case 0xE5: {
      // The index must be the one the status read reported; any other is refused with status 107.
      if (indice() != IndiceE5) return Status(107);
      std::string r = "\xE5" + std::string(147, ' ') + Preenche(Loja, 4) + std::string(6, ' ') + Preenche(CNPJ, 18) +
                      " " + Preenche(IE, 15);
      r += std::string(265 - r.size(), ' ');
      EnviaDados(r);
      return;
    }
    case 0x12: EnviaDados(RegistroDia()); return;
    case 0xE1: {
      const int i = indice();
      // Rate reads accept 0-15, method and CNF reads 0-19, and pending reads 0-29; a higher index
      // gives status 89.
      if (i > 15) return Status(89);
      const Aliquota& a = Aliquotas[static_cast<size_t>(i)];
      std::string r = cmd.substr(0, 1);
      r += a.ISS ? 'S' : 'T';
      // An unprogrammed rate reads as " 0,00" whatever text its slot holds.
      r += a.Programada ? Preenche(a.Taxa, 5) : " 0,00";
      r += ' ';
      r += Dinheiro(a.TotalCent, 16);
      r += std::string(15, ' ');
      EnviaDados(r);
      return;
    }
    case 0xE2: {
      const int i = indice();
      if (i > 19) return Status(89);
      const FormaPagto& f = Formas[static_cast<size_t>(i)];
      std::string r = cmd.substr(0, 1);
      r += f.Programada ? 'S' : 'N';
      r += f.Vinculado ? 'S' : 'N';
      r += Preenche(f.Descricao, 20) + " " + Dinheiro(f.TotalCent, 20) + " ";
      EnviaDados(r);
      return;
    }
    case 0xE3: {
      const int i = indice();
      if (i > 19) return Status(89);
      const CNF& n = CNFs[static_cast<size_t>(i)];
      std::string r = cmd.substr(0, 1);
      r += n.Programado ? 'S' : 'N';
      r += Preenche(n.Descricao, 20) + std::string(5, ' ');
      r += n.Vinculado ? 'S' : 'N';
      r += Preenche(n.Forma, 2) + " " + Zeros(n.Contador, 6) + std::string(8, ' ') + Dinheiro(n.TotalCent, 18);
      r += std::string(121 - r.size(), ' ');
      EnviaDados(r);
      return;
    }
    case 0xE7: {
      const int i = indice();
      if (i > 29) return Status(89);
      const Pendente& p = Pendentes[static_cast<size_t>(i)];
      std::string r = cmd.substr(0, 1);
      r += p.Pendente ? 'S' : 'N';
      r += Preenche(p.Forma, 2) + " " + Dinheiro(p.ValorCent, 20) + " " + Dinheiro(p.Valor2Cent, 20) + " " +
           Zeros(p.COO, 6);
      r += std::string(64 - r.size(), ' ');
      EnviaDados(r);
      return;
    }
    case 0xE8: EnviaDados(cmd + Zeros(static_cast<int64_t>(Itens.size()), 3)); return;
    case 0x01:
      // Opening needs a free letter; it clears the receipt's records and the last consumer text.
      // The last fiscal receipt's copy stays, so 0xC7 can still reach it.
      if (!Livre(Letra)) return Status(90);
      AvancaContador(COO, 6);
      Letra = 'A';
      TipoDocumento = '1';
      SubtotalCent = PagoCent = 0;
      Itens.clear();
      PorTotalizador_.clear();
      PagamentosCupom_.clear();
      UltimoConsumidor.clear();
      Imprime();
      return Status(0);
    case 0x05: UltimoConsumidor = cmd.substr(3); return Status(0);
    case 0xDD:
      // Turns the open receipt non-fiscal; later items then go to the CNF path of 0xD6 and the
      // close books them as non-fiscal.
      if (Letra != 'A') return Status(69);
      TipoDocumento = '0';
      return Status(0);
    case 0xD0: {
      if (Letra != 'A') return Status(69);
      const int64_t qtdMil = [&] {
        // Q: 7 characters, "," decimals.
        const std::string q = cmd.substr(81, 7);
        const size_t v = q.find(',');
        // The quantity is held with five decimals: "12" gives 1200000, and "1,5" pads its decimals
        // to "50000" and gives 150000. Decimals beyond five are cut.
        if (v == std::string::npos) return Numero(q) * 100000;
        std::string dec = q.substr(v + 1);
        dec.resize(5, '0');
        return Numero(q.substr(0, v)) * 100000 + Numero(dec);
      }();
      const int casas = cmd[100] - '0';
      const int64_t preco = Numero(cmd.substr(101, 9));
      const std::string aliq = cmd.substr(110, 2);
      const int a = static_cast<int>(Numero(aliq));
      // Codes 16-18 are the fixed totals and need no programming; codes above 18 are refused.
      if (a > 18 || (a < 16 && !Aliquotas[static_cast<size_t>(a)].Programada)) return Status(92);
      // cents = qty × price, rounded with halves to the even neighbour
      const int64_t total = CentavosDoItem(ItemRegistrado{qtdMil, 5, preco, casas}, true);
      const int t = Totalizador(a);
      Itens.push_back({cmd, total, false, t});
      ItensVendidos.push_back({qtdMil, 5, preco, casas, total});
      SubtotalCent += total;
      // Sold: the gross sale and the grand total move now, whatever is
      // cancelled or discounted later; the rate total is net.
      BrutaCent += total;
      GTCent += total;
      PorTotalizador_[t] += total;
      Imprime();
      return Status(0);
    }
    case 0xD6: {
      // In a non-fiscal receipt the body carries a 9-digit value at offset 79 and a CNF index at
      // 88. The item has no totalizer (-1), so rate totals and discounts pass it by, and only the
      // close books it to its CNF.
      if (TipoDocumento == '0') {
        const int64_t valor = Numero(cmd.substr(79, 9));
        const int i = static_cast<int>(Numero(cmd.substr(88, 2)));
        if (i > 19 || !CNFs[static_cast<size_t>(i)].Programado) return Status(136);
        Itens.push_back({cmd, valor, false, -1, i});
        SubtotalCent += valor;
        Imprime();
        return Status(0);
      }
      if (Letra != 'A') return Status(69);
      // The total: the 10 digits after the quantity (9) and the price (10).
      const int64_t total = Numero(cmd.substr(78, 10));
      const int a = static_cast<int>(Numero(cmd.substr(88, 2)));
      // Codes 12-18 skip the programming check here; Totalizador maps 12-14 to the fixed totals on
      // the old firmware.
      if (a > 18 || (a < 12 && !Aliquotas[static_cast<size_t>(a)].Programada)) return Status(92);
      // Quantity (9) and price (10) as printed, "1.234,50": the total
      // before the rate code is booked as sent.
      ItemRegistrado item;
      auto numero = [](const std::string& texto, int64_t& valor, int& casas) {
        std::string t;
        for (char c : texto)
          if (c != '.' && c != ' ') t += c;
        return LeDecimal(t, 0, valor, casas);
      };
      // Quantity and price are read from the end of the command. With a 90-byte command, size-12
      // is offset 78, the same field as the booked total.
      if (cmd.size() < 90 || !numero(cmd.substr(cmd.size() - 31, 9), item.Qtd, item.CasasQtd) ||
          !numero(cmd.substr(cmd.size() - 22, 10), item.Preco, item.CasasPreco))
        return Status(92);
      item.TotalCent = Numero(cmd.substr(cmd.size() - 12, 10));
      const int t = Totalizador(a);
      Itens.push_back({cmd, total, false, t});
      ItensVendidos.push_back(item);
      SubtotalCent += total;
      BrutaCent += total;
      GTCent += total;
      PorTotalizador_[t] += total;
      Imprime();
      return Status(0);
    }
    case 0xD3: {
      if (Itens.empty()) return Status(102);
      const int64_t v = Numero(cmd.substr(69, 9));
      // The discount always reaches the last item, whatever its state.
      Itens.back().TotalCent -= v;
      SubtotalCent -= v;
      DescontoCent += v;
      if (Itens.back().Totalizador >= 0) {
        PorTotalizador_[Itens.back().Totalizador] -= v;
      }
      return Status(0);
    }
    case 0xD1:
      if (Letra != 'A') return Status(69);
      Letra = '{';
      Imprime();
      return Status(0);
    case 0xD9: {
      const int64_t v = Numero(cmd.substr(28, 10));
      // A zero second byte means a discount and anything else a surcharge; only the surcharge also
      // raises the gross sale and the grand total.
      const int64_t ajuste = cmd[1] == 0 ? -v : v;
      if (cmd[1] == 0) {
        SubtotalCent -= v;
        DescontoCent += v;
      } else {
        SubtotalCent += v;
        AcrescimoCent += v;
        BrutaCent += v;
        GTCent += v;
      }
      // Shared among the receipt's rates in proportion to their value, the
      // last taking what the division left.
      std::vector<int64_t> bases;
      for (const auto& [t, valor] : PorTotalizador_) bases.push_back(valor);
      // Parts follow the map's key order, so they line up with the bases gathered above: bases
      // 1000 and 500 with -30 give -20 and -10.
      const std::vector<int64_t> partes = PartesDoRateio(bases, ajuste);
      size_t n = 0;
      for (auto& [t, valor] : PorTotalizador_) valor += partes[n++];
      return Status(0);
    }
    case 0xD5: {
      if (Letra != '{' && Letra != '|' && TipoDocumento != '0') return Status(126);
      const int64_t v = Numero(cmd.substr(16, 10));
      const std::string codigo = cmd.substr(14, 2);
      // A blank code, the old generation's form, moves only the amount paid, and no method or day
      // payment total.
      if (codigo != "  ") {
        const int i = static_cast<int>(Numero(codigo));
        if (i > 19 || !Formas[static_cast<size_t>(i)].Programada) return Status(149);
        Formas[static_cast<size_t>(i)].TotalCent += v;
        PagoDia[i] += v;
        // Only fiscal payments are kept for reversal by 0x07 or 0xC7.
        if (TipoDocumento != '0') PagamentosCupom_.emplace_back(i, v);
      }
      // The old generation takes cash only and keeps no payment table.
      PagoCent += v;
      Letra = '|';
      Imprime();
      return Status(0);
    }
    case 0x06:
      // A report or linked receipt closes at once, with no payment check.
      if (Letra == 'z' || Letra == 'Z') {
        // A linked receipt just closed can be cancelled like its receipt.
        if (Letra == 'Z') {
          UltimoFoiCupomFiscal = true;
          SubtotalUltimoCupomCent_ = SubtotalCent;
          PorTotalizadorUltimoCupom_ = PorTotalizador_;
          PagamentosUltimoCupom_ = PagamentosCupom_;
        }
        Letra = 'R';
        Imprime();
        return Status(0);
      }
      // An open fiscal receipt not yet subtotalized, or a subtotalized one with nothing paid while
      // something is owed, gives 86. A free state then gives 126, and a short payment 73.
      if (Letra == 'A' && TipoDocumento != '0') return Status(86);
      if (Letra == 'A' || Letra == '{') {
        if (PagoCent == 0 && SubtotalCent > 0) return Status(86);
      }
      if (Livre(Letra)) return Status(126);
      if (PagoCent < SubtotalCent) return Status(73);
      if (TipoDocumento == '0') {
        NaoFiscalDiaCent += SubtotalCent;
        // CNF totals move only at the close, and cancelled items are skipped.
        for (const Item& i : Itens)
          if (i.CNF >= 0 && !i.Cancelado) CNFs[static_cast<size_t>(i.CNF)].TotalCent += i.TotalCent;
      }
      // A non-fiscal receipt is not what 0xC7 cancels: it leaves the last
      // fiscal receipt as the one 0xC7 reaches.
      if (TipoDocumento != '0') {
        UltimoFoiCupomFiscal = true;
        SubtotalUltimoCupomCent_ = SubtotalCent;
        PorTotalizadorUltimoCupom_ = PorTotalizador_;
        PagamentosUltimoCupom_ = PagamentosCupom_;
      }
      // The receipt's net reaches the rate totals with its close.
      for (const auto& [t, valor] : PorTotalizador_) MoveTotalizador(t, valor);
      Letra = 'R';
      Imprime();
      return Status(0);
    case 0x07:
      // Only an open receipt can be cancelled this way. Its amounts never reached the rate totals,
      // so clearing PorTotalizador_ is the whole reversal.
      if (Letra != 'A') return Status(88);
      if (TipoDocumento == '0') {
        ++NaoFiscaisCancelados;
      } else {
        CanceladoCent += SubtotalCent;
        ++CuponsCancelados;
        PorTotalizador_.clear();  // never reached the rate totals
        EstornaPagamentos(PagamentosCupom_);
      }
      Letra = 'R';
      // A non-fiscal cancel leaves the last fiscal receipt within reach of 0xC7.
      if (TipoDocumento != '0') UltimoFoiCupomFiscal = false;
      AvancaContador(COO, 6);
      Imprime();
      return Status(0);
    case 0xC7:
      // The last fiscal receipt, whatever non-fiscal receipts came after it.
      if (!UltimoFoiCupomFiscal) return Status(91);
      CanceladoCent += SubtotalUltimoCupomCent_;
      ++CuponsCancelados;
      for (auto& [t, valor] : PorTotalizadorUltimoCupom_) MoveTotalizador(t, -valor);
      PorTotalizadorUltimoCupom_.clear();
      SubtotalUltimoCupomCent_ = 0;
      EstornaPagamentos(PagamentosUltimoCupom_);
      UltimoFoiCupomFiscal = false;
      AvancaContador(COO, 6);
      Imprime();
      return Status(0);
    case 0xD4: {
      const int64_t n = Numero(cmd.substr(1, 4));
      // Items are numbered from 1 in four digits. The amount removed is the item's current
      // TotalCent, which 0xD3 has already lowered.
      if (n < 1 || n > static_cast<int64_t>(Itens.size()) || Itens[static_cast<size_t>(n - 1)].Cancelado)
        return Status(141);
      Item& item = Itens[static_cast<size_t>(n - 1)];
      item.Cancelado = true;
      SubtotalCent -= item.TotalCent;
      CanceladoCent += item.TotalCent;
      if (item.Totalizador >= 0) {
        PorTotalizador_[item.Totalizador] -= item.TotalCent;
      }
      return Status(0);
    }
    case 0x10:
      if (!Livre(Letra)) return Status(90);
      AvancaContador(COO, 6);
      Letra = 'z';
      Imprime();
      return Status(0);
    case 0xDE: {
      if (Letra != 'A') return Status(69);
      // The body holds a 6-digit COO at offset 1 and a CNF index at 7; every pending entry for
      // that COO is cleared.
      const int i = static_cast<int>(Numero(cmd.substr(7, 2)));
      if (i > 19 || !CNFs[static_cast<size_t>(i)].Vinculado) return Status(146);
      Letra = 'Z';
      AvancaContador(CNFs[static_cast<size_t>(i)].Contador, 6);
      for (Pendente& p : Pendentes)
        if (p.Pendente && p.COO == static_cast<int>(Numero(cmd.substr(1, 6)))) p.Pendente = false;
      Imprime();
      return Status(0);
    }
    case 0x14:
      if (!Livre(Letra)) return Status(90);
      AvancaContador(COO, 6);
      Imprime();
      return Status(0);
    case 0x13:
      if (!Livre(Letra)) return Status(90);
      AvancaContador(COO, 6);
      AvancaContador(CRZ, 4);
      // The start of the new day is set to the COO after the reduction's own.
      COOInicioDia = COO;
      AvancaContador(COOInicioDia, 6);
      // A new day: the day's totals start again; the grand total goes on.
      CanceladoCent = DescontoCent = AcrescimoCent = BrutaCent = 0;
      STCent = IsentoCent = NTCent = NaoFiscalDiaCent = 0;
      CuponsCancelados = NaoFiscaisCancelados = 0;
      for (Aliquota& a : Aliquotas) a.TotalCent = 0;
      for (FormaPagto& f : Formas) f.TotalCent = 0;
      for (CNF& n : CNFs) n.TotalCent = 0;
      PagoDia.clear();
      PorTotalizador_.clear();
      UltimoFoiCupomFiscal = false;
      // A 'q' letter returns to 'R'; any other letter stays as it was.
      if (Letra == 'q') Letra = 'R';
      Imprime();
      return Status(0);
    case 0xEC: Imprime(); return Status(0);
    case 0xFA:
      Sensores = static_cast<uint8_t>(Sensores | 0x08);
      Imprime();
      return Status(0);
    // The pairs are reversed: a body whose characters 1-6 are "123456" sets Hora to "563412".
    case 0x16: Hora = cmd.substr(5, 2) + cmd.substr(3, 2) + cmd.substr(1, 2); return Status(0);
    case 0x22: {
      const int i = indice();
      if (i > 15) return Status(89);
      Aliquota& a = Aliquotas[static_cast<size_t>(i)];
      a.Programada = true;
      a.ISS = cmd[3] == 'S';
      const std::string v = cmd.substr(4, 4);
      // The four digits become text with a comma: "1800" is stored as "18,00".
      a.Taxa = v.substr(0, 2) + "," + v.substr(2, 2);
      return Status(0);
    }
    case '$': {
      const int i = indice();
      if (i > 19) return Status(89);
      Formas[static_cast<size_t>(i)].Programada = true;
      Formas[static_cast<size_t>(i)].Descricao = cmd.substr(3, 20);
      return Status(0);
    }
    case '#': {
      const int i = indice();
      if (i > 19) return Status(89);
      // Number, description, 20 blanks, the flags D, A, C, P, V ("S" or
      // "N" each) and the payment index ("-1" for none).
      if (cmd.size() != 50) return Status(89);
      const std::string flags = cmd.substr(43, 5);
      if (flags.find_first_not_of("SN") != std::string::npos) return Status(89);
      CNF& n = CNFs[static_cast<size_t>(i)];
      n.Programado = true;
      n.Descricao = cmd.substr(3, 20);
      n.Flags = flags;
      n.Vinculado = cmd[47] == 'S';
      n.Forma = cmd.substr(48, 2);
      // A linked CNF marks its payment method as linked; % 20 keeps the index within the 20 slots,
      // so "21" reaches slot 1.
      if (n.Vinculado && n.Forma != "-1") Formas[static_cast<size_t>(Numero(n.Forma) % 20)].Vinculado = true;
      return Status(0);
    }
    case 0x15:
      // Subcodes 3 and 4 send the report text unframed, ended by EOT, instead of a status byte.
      if (cmd[1] == 0x03 || cmd[1] == 0x04) {
        Responde(TextoLeitura + std::string(1, EOT));
        return;
      }
      Imprime();
      return Status(0);
    default: return Status(107);
  }
}

// The bench: the status read (0xDF) answers an 8-byte data frame that the raw
// command path, reading one status byte, cannot take: the component's Estado
// of a free printer is that one exchange. Printing takes no time; the
// printer has no acknowledgement byte.
REGISTRA_FAMILIA_SIMULADA({"schalter",
                           ecfSchalter,
                           [] { return std::make_unique<SimSchalter>(); },
                           {},
                           {},
                           {.SemImpressao = [](SimImpressora& s) { static_cast<SimSchalter&>(s).ImpressaoMs = 0; },
                            .Status = [](TVornECF& ecf) { ecf.Estado(); }}});

}  // namespace vorn::sim
