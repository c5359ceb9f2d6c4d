/*
 * Simulates the document commands of a fiscal printer for tests. The constructor binds each
 * command prefix to a handler in the printer's command map. Each handler checks the open document
 * and the command's fixed-width fields, then either refuses with status bits or updates the state
 * and answers with a print delay. Fiscal and non-fiscal receipts share Atual and follow the order
 * open, items, subtotal, payments, close, while reports and linked receipts collect their text in
 * TextoRelatorio until 0x15. Ended receipts move to Cupons, money reaches method totals, the grand
 * total, cancellations and non-fiscal totals at close or cancel, and AtualizaFlags copies the
 * state into the printer's flag bytes after each change.
 */
#include "sim/bematech/SimBematechDocumentos.h"
#include "sim/ItensVendidos.h"

#include <algorithm>

#include "drivers/comum/Controle.h"
#include "sim/Contadores.h"

namespace vorn::sim {

namespace {

using ctl::ESC;

// True only for a non-empty string of ASCII digits, so an empty field never parses as zero; "0012"
// passes, "12 " and "" fail.
bool SoDigitos(const std::string& s) {
  if (s.empty()) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits of a fixed-width field; false when the field is short or not numeric.
bool LeNumero(const std::string& cmd, size_t pos, size_t largura, int64_t& valor) {
  // Bounds check first, so a command shorter than the field is refused instead of read past its
  // end; e.g. pos 3 and width 9 need at least 12 bytes.
  if (pos + largura > cmd.size()) return false;
  const std::string campo = cmd.substr(pos, largura);
  if (!SoDigitos(campo)) return false;
  valor = std::stoll(campo);
  return true;
}

// Drops every trailing byte up to and including the space, so padding spaces, NULs and other
// control bytes all go; "Cartao" followed by spaces gives "Cartao".
std::string TiraBrancosDireita(const std::string& s) {
  size_t fim = s.size();
  while (fim > 0 && static_cast<unsigned char>(s[fim - 1]) <= ' ') --fim;
  return s.substr(0, fim);
}

// Empty when pos is past the end; substr clamps the width, so a short tail comes back shorter than
// asked.
std::string Campo(const std::string& cmd, size_t pos, size_t largura) {
  if (pos >= cmd.size()) return "";
  return cmd.substr(pos, largura);
}

// Writes the magnitude left-padded with zeros to n digits; the sign is dropped and longer numbers
// are not cut, e.g. ZeroFill(1550, 14) is "00000000001550".
std::string ZeroFill(int64_t v, size_t n) {
  std::string s = std::to_string(v < 0 ? -v : v);
  if (s.size() < n) s.insert(0, n - s.size(), '0');
  return s;
}

}  // namespace

// ---- receipts ----

int64_t SimBematechDocumentos::Cupom::Subtotal() const {
  // Cancelled items stay in Itens, so item numbers keep their positions, but they add nothing
  // here.
  int64_t soma = 0;
  for (const Item& i : Itens)
    if (!i.Cancelado) soma += i.Total;
  return soma;
}

int64_t SimBematechDocumentos::Cupom::Total() const {
  // DescontoAcrescimo is signed, so a discount of 200 on a subtotal of 1000 gives 800.
  return Subtotal() + DescontoAcrescimo;
}

int64_t SimBematechDocumentos::Cupom::Bruto() const {
  // Each item's discount is added back and cancelled items count too; e.g. one item of Total 900
  // with Desconto 100 plus a subtotal surcharge of 50 gives 1050, while a subtotal discount adds
  // nothing.
  int64_t soma = 0;
  for (const Item& i : Itens) soma += i.Total + i.Desconto;
  return soma + (DescontoAcrescimo > 0 ? DescontoAcrescimo : 0);
}

int64_t SimBematechDocumentos::Cupom::TotalPago() const {
  // Sums every payment, which may exceed Total when the last payment leaves change.
  int64_t soma = 0;
  for (const Pagamento& p : Pagamentos) soma += p.Valor;
  return soma;
}

int64_t SimBematechDocumentos::Cupom::PagoEm(const std::string& codigo) const {
  // Matches the two-character method code exactly; zero when the method was not used.
  int64_t soma = 0;
  for (const Pagamento& p : Pagamentos)
    if (p.Codigo == codigo) soma += p.Valor;
  return soma;
}

// ---- set-up ----

SimBematechDocumentos::SimBematechDocumentos(SimBematech& impressora) : imp_(impressora) {
  // Default tables a test may overwrite before sending commands: method "01" refuses linked
  // receipts, the others allow them, and all start with no total.
  FormasPagamento = {{"01", "Dinheiro", false, 0}, {"02", "Cartao", true, 0}, {"03", "Cheque", true, 0}};
  ComprovantesNaoFiscais = {{"01", "Recebimento"}, {"29", "Sangria"}, {"30", "Suprimento"}};
  Aliquotas = {"01", "02", "03", "FF", "II", "NN"};
  RelatoriosGerenciais = {{"01", "Geral"}};

  // The receipt-open key is a single NUL byte, built this way because a string literal would stop
  // before it.
  Registra(std::string(1, '\0'), &SimBematechDocumentos::AbreCupom);
  Registra("?", &SimBematechDocumentos::VendeNovo);
  // Both old sale forms share one handler, which tells cents from thousandths by the first byte.
  Registra("\x09", &SimBematechDocumentos::VendeAntigo);
  Registra("8", &SimBematechDocumentos::VendeAntigo);
  Registra(">3", &SimBematechDocumentos::Unidade);
  Registra(">4", &SimBematechDocumentos::DescricaoLonga);
  Registra(" ", &SimBematechDocumentos::Subtotaliza);
  Registra("H", &SimBematechDocumentos::Paga);
  Registra("\"", &SimBematechDocumentos::Fecha);
  Registra("\x0E", &SimBematechDocumentos::Cancela);
  Registra("\x1F", &SimBematechDocumentos::CancelaItem);
  Registra("M", &SimBematechDocumentos::AbreNaoFiscal);
  Registra("N", &SimBematechDocumentos::ItemNaoFiscal);
  Registra("O", &SimBematechDocumentos::SubtotalizaNaoFiscal);
  Registra("Q", &SimBematechDocumentos::CancelaNaoFiscal);
  Registra("\x19", &SimBematechDocumentos::ComprovanteAntigo);
  Registra("\x14", &SimBematechDocumentos::LinhaRelatorio);
  Registra("S", &SimBematechDocumentos::AbreRelatorioTipo);
  Registra("B", &SimBematechDocumentos::AbreVinculado);
  Registra("C", &SimBematechDocumentos::LinhaVinculado);
  Registra("\x15", &SimBematechDocumentos::FechaRelatorio);
  Registra("9", &SimBematechDocumentos::Cheque);
  Registra(">1", &SimBematechDocumentos::CancelaCheque);
  Registra("\x16", &SimBematechDocumentos::Gaveta);
  Registra("|", &SimBematechDocumentos::Impacto);
  Registra("F", &SimBematechDocumentos::ComandoF);
  Registra("f", &SimBematechDocumentos::Comandof);
  // Brings the printer's flag bytes in line with the empty initial state.
  AtualizaFlags();
}

void SimBematechDocumentos::Registra(const std::string& chave,
                                     Resposta (SimBematechDocumentos::*metodo)(const std::string&)) {
  // Replaces any handler already at this key. The lambda keeps this, which stays valid because the
  // class cannot be copied; the object must outlive the printer's use of the map.
  imp_.Comandos[chave] = [this, metodo](const std::string& cmd) {
    // The hook sees every command, refused ones included, before the handler runs.
    if (AoExecutar) AoExecutar(cmd);
    return (this->*metodo)(cmd);
  };
}

void SimBematechDocumentos::AtualizaFlags() {
  // Only the bits this class owns are cleared and rebuilt; others, such as the blocked flag
  // AbreCupom reads, keep whatever the printer set.
  uint8_t f = imp_.FlagsFiscais &
              static_cast<uint8_t>(~(SimBematech::F17Venda | SimBematech::F17Pagamento |
                                     SimBematech::F17CancelamentoPermitido));
  if (Aberto == Documento::CupomFiscal) {
    f |= SimBematech::F17Venda;
    if (Atual.Subtotalizado) f |= SimBematech::F17Pagamento;
    // An open receipt may be cancelled once it holds an item.
    if (!Atual.Itens.empty()) f |= SimBematech::F17CancelamentoPermitido;
  } else if (Aberto == Documento::Nenhum && UltimoCancelavel) {
    // After a close, the last receipt may be cancelled only while no other document is open.
    f |= SimBematech::F17CancelamentoPermitido;
  }
  imp_.FlagsFiscais = f;

  // Same scheme for the document flags: the bit for the open document type and the pending-"f" bit
  // are recomputed, the rest is kept.
  uint8_t d = imp_.FlagsDocumento &
              static_cast<uint8_t>(~(SimBematech::F65NaoFiscal | SimBematech::F65Relatorio |
                                     SimBematech::F65Vinculado | F65PendenteF));
  if (Aberto == Documento::NaoFiscal) d |= SimBematech::F65NaoFiscal;
  if (Aberto == Documento::Relatorio) d |= SimBematech::F65Relatorio;
  if (Aberto == Documento::Vinculado) d |= SimBematech::F65Vinculado;
  if (ExigeF) d |= F65PendenteF;
  imp_.FlagsDocumento = d;

  // Only an open fiscal receipt reports its payments; with a non-fiscal one open the value stays
  // zero. Example: 1550 cents paid becomes "00000000001550" before SimBematech::BCD converts it.
  const int64_t pago = Aberto == Documento::CupomFiscal ? Atual.TotalPago() : 0;
  imp_.Informacoes[22] = SimBematech::BCD(ZeroFill(pago, 14));
}

// Returns a pointer into FormasPagamento, which holds only until that vector is resized; nullptr
// for an unknown code.
SimBematechDocumentos::FormaPagamento* SimBematechDocumentos::AchaFPG(const std::string& codigo) {
  for (FormaPagamento& f : FormasPagamento)
    if (f.Codigo == codigo) return &f;
  return nullptr;
}

SimBematechDocumentos::FormaPagamento* SimBematechDocumentos::AchaFPGDescricao(const std::string& descricao16) {
  // Both sides are right-trimmed and only the first 16 characters of the programmed text count, so
  // "Cartao" padded with ten spaces matches "Cartao".
  const std::string d = TiraBrancosDireita(descricao16);
  for (FormaPagamento& f : FormasPagamento)
    if (TiraBrancosDireita(f.Descricao.substr(0, 16)) == d) return &f;
  return nullptr;
}

int64_t SimBematechDocumentos::TotalItem(int64_t precoMil, int64_t qtdMil) const {
  // Rounded with halves to the even neighbour, as money is everywhere here.
  return CentavosDoItem(ItemRegistrado{qtdMil, 3, precoMil, 3}, imp_.Arredonda != 0);
}

SimBematechDocumentos::Resposta SimBematechDocumentos::Recusa(uint8_t st1, uint8_t st2) const {
  // A refusal carries no data, only the two status bytes; callers set one bit in St1 or St2 and
  // zero in the other.
  Resposta r;
  r.SemDados = true;
  r.St1 = st1;
  r.St2 = st2;
  return r;
}

SimBematechDocumentos::Resposta SimBematechDocumentos::Imprimiu(int ms) const {
  // Hands the print time to the printer and answers with an empty, accepted reply.
  imp_.Imprime(ms);
  return Resposta{};
}

void SimBematechDocumentos::EncerraCupom(bool cancelado) {
  // Atual is copied into Cupons before it is reset, so the stored receipt keeps its items and
  // payments; the pending unit and description are dropped so they cannot reach the next receipt's
  // first item.
  Atual.Fechado = !cancelado;
  Atual.Cancelado = cancelado;
  Cupons.push_back(Atual);
  Atual = Cupom{};
  Aberto = Documento::Nenhum;
  unidadePendente_.clear();
  descricaoPendente_.clear();
}

// ---- fiscal receipt ----

SimBematechDocumentos::Resposta SimBematechDocumentos::AbreCupom(const std::string& cmd) {
  // Any open document of any type, or a blocked printer, refuses the opening before its length is
  // checked.
  if (TemDocumentoAberto() || (imp_.FlagsFiscais & SimBematech::F17Bloqueada))
    return Recusa(0, St2NaoExecutado);
  const std::string consumidor = cmd.substr(1);
  const size_t n = consumidor.size();
  // The consumer field is optional: empty or 29 bytes on any firmware, 59 or 139 bytes only on the
  // new generation; e.g. 30 bytes is refused.
  const bool valido = n == 0 || n == 29 || (imp_.NovaGeracao && (n == 59 || n == 139));
  if (!valido) return Recusa(St1ParametrosInvalidos, 0);
  // Counters advance only after every check passed, so a refused opening consumes no number.
  AvancaContador(COO, DigitosCOO);
  AvancaContador(CCF, DigitosCCF);
  Atual = Cupom{};
  Atual.COO = COO;
  Atual.Consumidor = consumidor;
  Aberto = Documento::CupomFiscal;
  // A new receipt ends the chance to cancel the previous one with 0x0E.
  UltimoCancelavel = false;
  AtualizaFlags();
  return Imprimiu(MsImpressaoDocumento);
}

SimBematechDocumentos::Resposta SimBematechDocumentos::VendeItem(Item item) {
  // Checks run in this order: document state, tax code, positive quantity and price, then a
  // discount not above the gross value; a discount equal to it leaves a zero total.
  if (Aberto != Documento::CupomFiscal || Atual.Subtotalizado) return Recusa(0, St2NaoExecutado);
  if (!Aliquotas.count(item.Aliquota)) return Recusa(0, St2AliquotaNaoProgramada);
  if (item.QtdMilesimos <= 0 || item.PrecoMilesimos <= 0) return Recusa(0, St2TipoParametroInvalido);
  const int64_t bruto = TotalItem(item.PrecoMilesimos, item.QtdMilesimos);
  if (item.Desconto > bruto) return Recusa(0, St2NaoExecutado);
  // Example: gross 500 cents, discount 50 and surcharge 0 give Total 450.
  item.Total = bruto - item.Desconto + item.Acrescimo;
  // Numbers count every item so far, cancelled ones included, so they stay valid for CancelaItem.
  item.Numero = static_cast<int>(Atual.Itens.size()) + 1;
  Atual.Itens.push_back(item);
  // The ">3" unit and ">4" description apply to one item only.
  unidadePendente_.clear();
  descricaoPendente_.clear();
  AtualizaFlags();
  return Imprimiu(100);
}

// "?" + tax 2 + price 9 + quantity 7 + discount 10 + surcharge 10 + 22 zeros +
// unit 2 + code NUL + description NUL.
SimBematechDocumentos::Resposta SimBematechDocumentos::VendeNovo(const std::string& cmd) {
  // fixo is 63, the offset where the NUL-ended code starts; the field offsets below follow from
  // the widths in the comment above.
  constexpr size_t fixo = 1 + 2 + 9 + 7 + 10 + 10 + 22 + 2;
  // At least the two terminating NULs must follow, so 65 bytes is the shortest command, with empty
  // code and description.
  if (cmd.size() < fixo + 2) return Recusa(St1ParametrosInvalidos, 0);
  Item item;
  item.Aliquota = cmd.substr(1, 2);
  int64_t zeros = 0;
  // Any non-digit field fails the whole item, and the 22-digit block must also read as zero.
  if (!LeNumero(cmd, 3, 9, item.PrecoMilesimos) || !LeNumero(cmd, 12, 7, item.QtdMilesimos) ||
      !LeNumero(cmd, 19, 10, item.Desconto) || !LeNumero(cmd, 29, 10, item.Acrescimo) ||
      !LeNumero(cmd, 39, 22, zeros) || zeros != 0)
    return Recusa(0, St2TipoParametroInvalido);
  // This form carries its own unit and description, so the pending ">3" and ">4" values are not
  // used here, though VendeItem still clears them.
  item.Unidade = cmd.substr(61, 2);
  const size_t fimCodigo = cmd.find('\0', fixo);
  if (fimCodigo == std::string::npos) return Recusa(St1ParametrosInvalidos, 0);
  const size_t fimDescricao = cmd.find('\0', fimCodigo + 1);
  // The description's NUL must be the command's last byte; anything after it refuses the command.
  if (fimDescricao == std::string::npos || fimDescricao + 1 != cmd.size()) return Recusa(St1ParametrosInvalidos, 0);
  item.Codigo = cmd.substr(fixo, fimCodigo - fixo);
  item.Descricao = cmd.substr(fimCodigo + 1, fimDescricao - fimCodigo - 1);
  return VendeItem(item);
}

// 0x09 (price in cents) or "8" (thousandths) + code 13 + description 29 +
// tax 2 + quantity (4 whole or 7 thousandths) + price 8 + discount (4 percent
// with two decimals, or 8 cents).
SimBematechDocumentos::Resposta SimBematechDocumentos::VendeAntigo(const std::string& cmd) {
  // fixo is 45; what follows is quantity, an 8-digit price and the discount, and that length alone
  // picks the widths: 16 = 4+8+4, 20 = 4+8+8, 19 = 7+8+4, 23 = 7+8+8.
  constexpr size_t fixo = 1 + 13 + 29 + 2;
  if (cmd.size() < fixo) return Recusa(St1ParametrosInvalidos, 0);
  size_t larguraQtd = 0;
  size_t larguraDesconto = 0;
  switch (cmd.size() - fixo) {
    case 16: larguraQtd = 4; larguraDesconto = 4; break;
    case 20: larguraQtd = 4; larguraDesconto = 8; break;
    case 19: larguraQtd = 7; larguraDesconto = 4; break;
    case 23: larguraQtd = 7; larguraDesconto = 8; break;
    default: return Recusa(St1ParametrosInvalidos, 0);
  }
  Item item;
  item.Codigo = TiraBrancosDireita(cmd.substr(1, 13));
  // A pending ">4" description replaces the 29-byte field, and a pending ">3" unit is the only
  // source of the unit.
  item.Descricao = descricaoPendente_.empty() ? TiraBrancosDireita(cmd.substr(14, 29)) : descricaoPendente_;
  item.Aliquota = cmd.substr(43, 2);
  item.Unidade = unidadePendente_;
  int64_t qtd = 0, preco = 0, desconto = 0;
  size_t pos = fixo;
  if (!LeNumero(cmd, pos, larguraQtd, qtd)) return Recusa(0, St2TipoParametroInvalido);
  pos += larguraQtd;
  if (!LeNumero(cmd, pos, 8, preco)) return Recusa(0, St2TipoParametroInvalido);
  pos += 8;
  if (!LeNumero(cmd, pos, larguraDesconto, desconto)) return Recusa(0, St2TipoParametroInvalido);
  // Whole units become thousandths: "0002" gives 2000.
  item.QtdMilesimos = larguraQtd == 4 ? qtd * 1000 : qtd;
  // With 0x09 the price is in cents and becomes thousandths: "00000250" gives 2500.
  item.PrecoMilesimos = cmd[0] == '8' ? preco : preco * 10;
  if (larguraDesconto == 4) {
    // The percentage has two decimals, so 10000 is 100% and anything above is refused.
    if (desconto > 10000) return Recusa(0, St2TipoParametroInvalido);
    // Applies to the item's gross cents and truncates; e.g. if the gross is 500 cents and the
    // field is "1000" (10.00%), the discount is 500 * 1000 / 10000 = 50.
    item.Desconto = TotalItem(item.PrecoMilesimos, item.QtdMilesimos) * desconto / 10000;
  } else {
    item.Desconto = desconto;
  }
  return VendeItem(item);
}

SimBematechDocumentos::Resposta SimBematechDocumentos::Unidade(const std::string& cmd) {
  // Accepted only while items may still be sold, with exactly two bytes after ">3".
  if (Aberto != Documento::CupomFiscal || Atual.Subtotalizado) return Recusa(0, St2NaoExecutado);
  if (cmd.size() != 4) return Recusa(St1ParametrosInvalidos, 0);
  // Kept until the next item consumes it or the receipt ends; a second ">3" before the item
  // overwrites it.
  unidadePendente_ = cmd.substr(2, 2);
  return Resposta{};
}

SimBematechDocumentos::Resposta SimBematechDocumentos::DescricaoLonga(const std::string& cmd) {
  if (Aberto != Documento::CupomFiscal || Atual.Subtotalizado) return Recusa(0, St2NaoExecutado);
  // Between 1 and 200 characters after ">4".
  if (cmd.size() < 3 || cmd.size() > 202) return Recusa(St1ParametrosInvalidos, 0);
  descricaoPendente_ = cmd.substr(2);
  return Resposta{};
}

SimBematechDocumentos::Resposta SimBematechDocumentos::Subtotaliza(const std::string& cmd) {
  // A receipt whose uncancelled items total zero cannot be subtotalled, and subtotalling happens
  // once.
  if (Aberto != Documento::CupomFiscal || Atual.Subtotalizado || Atual.Subtotal() <= 0)
    return Recusa(0, St2NaoExecutado);
  // "a" surcharge or "d" discount, then 14 digits: exactly 16 bytes.
  if (cmd.size() != 16 || (cmd[1] != 'a' && cmd[1] != 'd')) return Recusa(St1ParametrosInvalidos, 0);
  int64_t valor = 0;
  if (!LeNumero(cmd, 2, 14, valor)) return Recusa(0, St2TipoParametroInvalido);
  // A discount must leave a positive total: on a subtotal of 1000, a discount of 999 passes and
  // 1000 is refused; a surcharge has no limit and zero is accepted either way.
  if (cmd[1] == 'd' && valor >= Atual.Subtotal()) return Recusa(0, St2NaoExecutado);
  Atual.DescontoAcrescimo = cmd[1] == 'd' ? -valor : valor;
  Atual.Subtotalizado = true;
  AtualizaFlags();
  return Imprimiu(100);
}

SimBematechDocumentos::Resposta SimBematechDocumentos::Paga(const std::string& cmd) {
  const bool aberto = Aberto == Documento::CupomFiscal || Aberto == Documento::NaoFiscal;
  // Shared by fiscal and non-fiscal receipts. Once payments reach the total no more are taken; the
  // last one may overshoot, e.g. total 800 paid 500 then 500 leaves 1000 paid and a third payment
  // refused.
  if (!aberto || !Atual.Subtotalizado || Atual.TotalPago() >= Atual.Total()) return Recusa(0, St2NaoExecutado);
  // Code 2 and value 14 after "H", then up to 80 bytes of note.
  if (cmd.size() < 17 || cmd.size() > 17 + 80) return Recusa(St1ParametrosInvalidos, 0);
  Pagamento p;
  p.Codigo = cmd.substr(1, 2);
  if (!AchaFPG(p.Codigo)) return Recusa(0, St2NaoExecutado);
  if (!LeNumero(cmd, 3, 14, p.Valor) || p.Valor <= 0) return Recusa(0, St2TipoParametroInvalido);
  p.Observacao = cmd.substr(17);
  Atual.Pagamentos.push_back(p);
  AtualizaFlags();
  return Imprimiu(100);
}

SimBematechDocumentos::Resposta SimBematechDocumentos::Fecha(const std::string& cmd) {
  const bool aberto = Aberto == Documento::CupomFiscal || Aberto == Documento::NaoFiscal;
  // Closing needs the full total paid, so the payments must come first.
  if (!aberto || !Atual.Subtotalizado || Atual.TotalPago() < Atual.Total()) return Recusa(0, St2NaoExecutado);
  // Up to 492 bytes of closing text.
  if (cmd.size() > 1 + 492) return Recusa(St1ParametrosInvalidos, 0);
  Atual.Observacao = cmd.substr(1);
  // Method totals grow only here, at close, so payments on a receipt cancelled while open never
  // reach them.
  for (const Pagamento& p : Atual.Pagamentos)
    if (FormaPagamento* f = AchaFPG(p.Codigo)) f->Total += p.Valor;
  if (Aberto == Documento::CupomFiscal) {
    // The grand total moves by the gross sale, as the day's gross sale is
    // read back from it (grand total less its value at the last Z).
    GrandeTotal += Atual.Bruto();
    // Only a closed fiscal receipt can be the target of a later 0x0E.
    UltimoCancelavel = true;
  } else {
    // Non-fiscal receipts add their net total and leave the grand total untouched.
    TotalNaoFiscal += Atual.Total();
  }
  EncerraCupom(false);
  AtualizaFlags();
  return Imprimiu(MsImpressaoDocumento);
}

SimBematechDocumentos::Resposta SimBematechDocumentos::Cancela(const std::string& cmd) {
  if (cmd.size() != 1) return Recusa(St1ParametrosInvalidos, 0);
  // A pending "f" step blocks every cancellation, of the open receipt and of the last one alike.
  if (ExigeF) return Recusa(0, St2CancelamentoNegado);
  if (Aberto == Documento::CupomFiscal) {
    // Old firmware cancels only a receipt that holds an item.
    if (!imp_.NovaGeracao && Atual.Itens.empty()) return Recusa(0, St2CancelamentoNegado);
    // The items were sold (gross sale, grand total) and their net value is
    // cancelled.
    GrandeTotal += Atual.Bruto();
    // Payments already taken on the open receipt are dropped with it, since only Fecha raises
    // method totals.
    TotalCancelado += Atual.Total();
    EncerraCupom(true);
    UltimoCancelavel = false;
    AtualizaFlags();
    return Imprimiu(MsImpressaoDocumento);
  }
  if (Aberto == Documento::Nenhum && UltimoCancelavel) {
    // Walks back from the newest ended receipt, skipping non-fiscal, unclosed or already cancelled
    // ones, and cancels the first that qualifies; the grand total is not lowered.
    for (auto it = Cupons.rbegin(); it != Cupons.rend(); ++it) {
      if (it->NaoFiscal || !it->Fechado || it->Cancelado) continue;
      it->Cancelado = true;
      TotalCancelado += it->Total();
      // Its payments leave their methods' totals.
      for (const Pagamento& p : it->Pagamentos)
        if (FormaPagamento* f = AchaFPG(p.Codigo)) f->Total -= p.Valor;
      break;
    }
    AvancaContador(COO, DigitosCOO);  // the cancellation prints a document of its own
    // A second 0x0E in a row is refused.
    UltimoCancelavel = false;
    AtualizaFlags();
    return Imprimiu(MsImpressaoDocumento);
  }
  return Recusa(0, St2CancelamentoNegado);
}

SimBematechDocumentos::Resposta SimBematechDocumentos::CancelaItem(const std::string& cmd) {
  // Items can be cancelled only before the subtotal, whose discount limit and payments rest on the
  // item values.
  if (Aberto != Documento::CupomFiscal || Atual.Subtotalizado) return Recusa(0, St2NaoExecutado);
  int64_t numero = 0;
  // Exactly four digits after 0x1F hold the item number, counted from 1 as VendeItem assigned it.
  if (cmd.size() != 5 || !LeNumero(cmd, 1, 4, numero)) return Recusa(St1ParametrosInvalidos, 0);
  if (numero < 1 || numero > static_cast<int64_t>(Atual.Itens.size())) return Recusa(0, St2NaoExecutado);
  Item& item = Atual.Itens[static_cast<size_t>(numero - 1)];
  // Cancelling the same item twice is refused with the cancellation bit rather than the
  // not-executed one.
  if (item.Cancelado) return Recusa(0, St2CancelamentoNegado);
  item.Cancelado = true;
  // The item's net value (after its own discount) goes to the day's
  // cancellations; its discount stays among the discounts.
  TotalCancelado += item.Total;
  AtualizaFlags();
  return Imprimiu(100);
}

// ---- non-fiscal receipt ----

SimBematechDocumentos::Resposta SimBematechDocumentos::AbreNaoFiscal(const std::string& cmd) {
  // Exists only on the new generation; the old one has the single-command 0x19 instead.
  if (!imp_.NovaGeracao) return Recusa(St1ComandoInexistente, 0);
  if (TemDocumentoAberto()) return Recusa(0, St2NaoExecutado);
  if (cmd.size() != 1 && cmd.size() != 29) return Recusa(St1ParametrosInvalidos, 0);
  // Advances COO and GNF, not CCF.
  AvancaContador(COO, DigitosCOO);
  AvancaContador(GNF, DigitosGNF);
  Atual = Cupom{};
  Atual.COO = COO;
  Atual.NaoFiscal = true;
  Atual.Consumidor = cmd.substr(1);
  Aberto = Documento::NaoFiscal;
  UltimoCancelavel = false;
  AtualizaFlags();
  return Imprimiu(MsImpressaoDocumento);
}

SimBematechDocumentos::Resposta SimBematechDocumentos::ItemNaoFiscal(const std::string& cmd) {
  if (!imp_.NovaGeracao) return Recusa(St1ComandoInexistente, 0);
  if (Aberto != Documento::NaoFiscal || Atual.Subtotalizado) return Recusa(0, St2NaoExecutado);
  if (cmd.size() != 17) return Recusa(St1ParametrosInvalidos, 0);
  Item item;
  item.Codigo = cmd.substr(1, 2);
  // The type must be programmed in ComprovantesNaoFiscais; with the default table "29" is accepted
  // and "05" is not.
  if (!ComprovantesNaoFiscais.count(item.Codigo)) return Recusa(0, St2NaoExecutado);
  // Value only, no quantity or price: the 14 digits become the item's Total in cents.
  if (!LeNumero(cmd, 3, 14, item.Total) || item.Total <= 0) return Recusa(0, St2TipoParametroInvalido);
  item.Descricao = ComprovantesNaoFiscais[item.Codigo];
  item.Numero = static_cast<int>(Atual.Itens.size()) + 1;
  // No AtualizaFlags here: the document flags depend only on the open document type, which has not
  // changed.
  Atual.Itens.push_back(item);
  return Imprimiu(100);
}

SimBematechDocumentos::Resposta SimBematechDocumentos::SubtotalizaNaoFiscal(const std::string& cmd) {
  if (!imp_.NovaGeracao) return Recusa(St1ComandoInexistente, 0);
  // Same rules as the fiscal subtotal: a positive subtotal, done once, and a discount below the
  // subtotal.
  if (Aberto != Documento::NaoFiscal || Atual.Subtotalizado || Atual.Subtotal() <= 0)
    return Recusa(0, St2NaoExecutado);
  if (cmd.size() != 16 || (cmd[1] != 'a' && cmd[1] != 'd')) return Recusa(St1ParametrosInvalidos, 0);
  int64_t valor = 0;
  if (!LeNumero(cmd, 2, 14, valor)) return Recusa(0, St2TipoParametroInvalido);
  if (cmd[1] == 'd' && valor >= Atual.Subtotal()) return Recusa(0, St2NaoExecutado);
  Atual.DescontoAcrescimo = cmd[1] == 'd' ? -valor : valor;
  Atual.Subtotalizado = true;
  AtualizaFlags();
  return Imprimiu(100);
}

SimBematechDocumentos::Resposta SimBematechDocumentos::CancelaNaoFiscal(const std::string& cmd) {
  if (!imp_.NovaGeracao) return Recusa(St1ComandoInexistente, 0);
  // Nothing is added to any total; the receipt just goes to Cupons marked cancelled.
  if (cmd.size() != 1 || Aberto != Documento::NaoFiscal) return Recusa(0, St2NaoExecutado);
  EncerraCupom(true);
  AtualizaFlags();
  return Imprimiu(MsImpressaoDocumento);
}

// Old firmware: 0x19 + type 2 + value 14 + payment description 16, a whole
// non-fiscal receipt at once.
SimBematechDocumentos::Resposta SimBematechDocumentos::ComprovanteAntigo(const std::string& cmd) {
  if (imp_.NovaGeracao) return Recusa(St1ComandoInexistente, 0);
  if (TemDocumentoAberto()) return Recusa(0, St2NaoExecutado);
  // 33 bytes: 1 + 2 + 14 + 16.
  if (cmd.size() != 33) return Recusa(St1ParametrosInvalidos, 0);
  Item item;
  item.Codigo = cmd.substr(1, 2);
  // Withdrawal and supply go by their own codes; the printer books them on
  // its types 29 and 30.
  if (item.Codigo == "SA") item.Codigo = "29";
  if (item.Codigo == "SU") item.Codigo = "30";
  if (!ComprovantesNaoFiscais.count(item.Codigo)) return Recusa(0, St2NaoExecutado);
  if (!LeNumero(cmd, 3, 14, item.Total) || item.Total <= 0) return Recusa(0, St2TipoParametroInvalido);
  // The payment method is named by its 16-byte description, not its code.
  FormaPagamento* fpg = AchaFPGDescricao(cmd.substr(17, 16));
  if (!fpg) return Recusa(0, St2NaoExecutado);
  item.Descricao = ComprovantesNaoFiscais[item.Codigo];
  // The document is built in a local Cupom, so Atual and Aberto stay untouched and nothing remains
  // open afterwards.
  item.Numero = 1;
  AvancaContador(COO, DigitosCOO);
  AvancaContador(GNF, DigitosGNF);
  Cupom c;
  c.COO = COO;
  c.NaoFiscal = true;
  c.Itens.push_back(item);
  c.Subtotalizado = true;
  // The whole value is paid in the named method, whose day total also grows below.
  c.Pagamentos.push_back({fpg->Codigo, item.Total, ""});
  c.Fechado = true;
  Cupons.push_back(c);
  fpg->Total += item.Total;
  TotalNaoFiscal += item.Total;
  // A non-fiscal document ends the chance to cancel the previous fiscal receipt.
  UltimoCancelavel = false;
  AtualizaFlags();
  return Imprimiu(MsImpressaoDocumento);
}

// ---- reports and linked receipts ----

SimBematechDocumentos::Resposta SimBematechDocumentos::LinhaRelatorio(const std::string& cmd) {
  const std::string texto = cmd.substr(1);
  // Text after the command byte, at most 620 bytes.
  if (texto.size() > 620) return Recusa(St1ParametrosInvalidos, 0);
  if (Aberto != Documento::Nenhum && Aberto != Documento::Relatorio) return Recusa(0, St2NaoExecutado);
  // Checked before the report opens, so a refused cutter line leaves no report open and no counter
  // advanced.
  if (SemGuilhotina && (texto.find(std::string{ESC, 'm'}) != std::string::npos ||
                        texto.find(std::string{ESC, 'w'}) != std::string::npos))
    return Recusa(St1ComandoInexistente, 0);
  if (Aberto == Documento::Nenhum) {
    // The first report command opens the report.
    AvancaContador(COO, DigitosCOO);
    AvancaContador(GRG, DigitosGRG);
    Aberto = Documento::Relatorio;
    TextoRelatorio.clear();
    LinhasRelatorio.clear();
    UltimoCancelavel = false;
    AtualizaFlags();
  }
  Resposta r;
  if (!texto.empty()) {
    TextoRelatorio += texto;
    LinhasRelatorio.push_back(texto);
    // Delay is the newline count times MsPorLinha: 3 newlines at 20 ms give 60 ms; an empty text
    // only opens the report and records no line.
    r.AtrasoMs = static_cast<int>(std::count(texto.begin(), texto.end(), '\n')) * MsPorLinha;
  }
  return r;
}

SimBematechDocumentos::Resposta SimBematechDocumentos::AbreRelatorioTipo(const std::string& cmd) {
  if (!imp_.NovaGeracao) return Recusa(St1ComandoInexistente, 0);
  if (TemDocumentoAberto()) return Recusa(0, St2NaoExecutado);
  // "S" plus two digits that must name a programmed report type; "01" is the only default.
  if (cmd.size() != 3 || !SoDigitos(cmd.substr(1))) return Recusa(St1ParametrosInvalidos, 0);
  if (!RelatoriosGerenciais.count(cmd.substr(1))) return Recusa(0, St2NaoExecutado);
  AvancaContador(COO, DigitosCOO);
  AvancaContador(GRG, DigitosGRG);
  Aberto = Documento::Relatorio;
  TextoRelatorio.clear();
  LinhasRelatorio.clear();
  UltimoCancelavel = false;
  AtualizaFlags();
  return Imprimiu(MsImpressaoDocumento);
}

// "B" + payment description 16 [+ value 14 + COO 6].
SimBematechDocumentos::Resposta SimBematechDocumentos::AbreVinculado(const std::string& cmd) {
  // The full form is 37 bytes: "B", description 16, value 14, COO 6; the short form is 17.
  const bool completo = cmd.size() == 1 + 16 + 14 + 6;
  if (cmd.size() != 17 && !completo) return Recusa(St1ParametrosInvalidos, 0);
  if (completo && !AceitaVinculadoCompleto) return Recusa(St1ParametrosInvalidos, 0);
  if (TemDocumentoAberto()) return Recusa(0, St2NaoExecutado);
  // A linked receipt follows the fiscal receipt it belongs to.
  const Cupom* cupom = nullptr;
  // Only the newest fiscal receipt counts: non-fiscal ones after it are skipped, and if that
  // fiscal receipt was cancelled the loop stops without looking further back.
  for (auto it = Cupons.rbegin(); it != Cupons.rend(); ++it) {
    if (it->NaoFiscal) continue;
    if (it->Fechado && !it->Cancelado) cupom = &*it;
    break;
  }
  if (!cupom) return Recusa(0, St2NaoExecutado);
  FormaPagamento* fpg = AchaFPGDescricao(cmd.substr(1, 16));
  // The method must allow linked receipts and must have been used on that receipt; with the
  // default table, a receipt paid only in "01" cannot get one.
  if (!fpg || !fpg->PermiteVinculado || cupom->PagoEm(fpg->Codigo) <= 0) return Recusa(0, St2NaoExecutado);
  Vinculado v;
  v.COOCupom = cupom->COO;
  v.FormaPagamento = fpg->Codigo;
  v.Completo = completo;
  if (completo) {
    int64_t coo = 0;
    if (!LeNumero(cmd, 17, 14, v.Valor) || !LeNumero(cmd, 31, 6, coo)) return Recusa(0, St2TipoParametroInvalido);
    // The COO must be that receipt's and the value from 1 cent up to what the method paid on it;
    // e.g. 500 paid in "02" accepts 300 or 500 but not 501.
    if (coo != cupom->COO || v.Valor <= 0 || v.Valor > cupom->PagoEm(fpg->Codigo)) return Recusa(0, St2NaoExecutado);
  }
  // Counters advance only after all checks; the short form keeps Valor at 0.
  AvancaContador(COO, DigitosCOO);
  AvancaContador(CDC, DigitosCDC);
  v.COO = COO;
  Vinculados.push_back(v);
  Aberto = Documento::Vinculado;
  // Linked receipts collect their lines in the same buffers as reports.
  TextoRelatorio.clear();
  LinhasRelatorio.clear();
  AtualizaFlags();
  return Imprimiu(MsImpressaoDocumento);
}

SimBematechDocumentos::Resposta SimBematechDocumentos::LinhaVinculado(const std::string& cmd) {
  // Lines go only to an open linked receipt; report lines use 0x14 instead.
  if (Aberto != Documento::Vinculado) return Recusa(0, St2NaoExecutado);
  const std::string texto = cmd.substr(1);
  if (texto.size() > 620) return Recusa(St1ParametrosInvalidos, 0);
  Resposta r;
  TextoRelatorio += texto;
  // Empty text is still recorded as a line, unlike with 0x14.
  LinhasRelatorio.push_back(texto);
  r.AtrasoMs = static_cast<int>(std::count(texto.begin(), texto.end(), '\n')) * MsPorLinha;
  return r;
}

SimBematechDocumentos::Resposta SimBematechDocumentos::FechaRelatorio(const std::string& cmd) {
  if (cmd.size() != 1) return Recusa(St1ParametrosInvalidos, 0);
  if (Aberto != Documento::Relatorio && Aberto != Documento::Vinculado) return Recusa(0, St2NaoExecutado);
  // Reports and linked receipts both close here; TextoRelatorio is saved but not cleared, so it
  // holds the text until the next opening clears it.
  Relatorios.push_back(TextoRelatorio);
  Aberto = Documento::Nenhum;
  AtualizaFlags();
  return Imprimiu(MsImpressaoDocumento);
}

// ---- cheque, drawer and the rest ----

SimBematechDocumentos::Resposta SimBematechDocumentos::Cheque(const std::string& cmd) {
  // Accepted lengths run from 108 to 228 bytes.
  if (cmd.size() < 108 || cmd.size() > 108 + 120) return Recusa(St1ParametrosInvalidos, 0);
  if (imp_.SensorCheque & 0x20) return Recusa(0, St2NaoExecutado);  // no cheque in the slot
  int64_t valor = 0;
  // The 14-digit value at offset 1 and the 8 bytes at offset 87 must be digits; the value itself
  // is kept only inside UltimoCheque.
  if (!LeNumero(cmd, 1, 14, valor) || !SoDigitos(Campo(cmd, 87, 8))) return Recusa(0, St2TipoParametroInvalido);
  // The whole command after "9" is stored for tests to inspect.
  UltimoCheque = cmd.substr(1);
  return Imprimiu(MsImpressaoDocumento);
}

SimBematechDocumentos::Resposta SimBematechDocumentos::CancelaCheque(const std::string& cmd) {
  if (cmd.size() != 2) return Recusa(St1ParametrosInvalidos, 0);
  ++ChequesCancelados;
  return Resposta{};
}

SimBematechDocumentos::Resposta SimBematechDocumentos::Gaveta(const std::string& cmd) {
  // Only 0x16 followed by "d" is accepted.
  if (cmd.size() != 2 || cmd[1] != 'd') return Recusa(St1ParametrosInvalidos, 0);
  ++AberturasGaveta;
  // The printer's drawer state is set to 1 on every opening.
  imp_.Gaveta = 1;
  return Resposta{};
}

SimBematechDocumentos::Resposta SimBematechDocumentos::Impacto(const std::string& cmd) {
  if (imp_.NovaGeracao) return Recusa(St1ComandoInexistente, 0);
  // The level is a single digit from 1 to 3.
  if (cmd.size() != 2 || cmd[1] < '1' || cmd[1] > '3') return Recusa(St1ParametrosInvalidos, 0);
  NivelImpacto = cmd[1] - '0';
  return Resposta{};
}

SimBematechDocumentos::Resposta SimBematechDocumentos::ComandoF(const std::string& cmd) {
  if (cmd.size() != 1) return Recusa(St1ParametrosInvalidos, 0);
  // Only counted, with no effect on documents or flags.
  ++ComandosF;
  return Resposta{};
}

SimBematechDocumentos::Resposta SimBematechDocumentos::Comandof(const std::string& cmd) {
  if (!imp_.NovaGeracao) return Recusa(St1ComandoInexistente, 0);
  // Refused unless a step is pending; clearing it lets 0x0E be accepted again.
  if (cmd.size() != 1 || !ExigeF) return Recusa(0, St2NaoExecutado);
  ExigeF = false;
  AtualizaFlags();
  return Imprimiu(100);
}

}  // namespace vorn::sim
