// The open fiscal receipt of the RFD writer: its state file, its journal of
// changes (announced, made or refused) and how an announced change is
// settled, and the record bodies of a finished receipt (E14 receipt, E15
// items, E21 payments).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

#include "core/VornECF.h"
#include "core/VornNumeros.h"
#include "core/VornUtil.h"
#include "platform/Ini.h"
#include "platform/Sistema.h"
#include "rfd/VornRFD.h"
#include "rfd/VornRFDArquivos.h"
#include "rfd/VornRFDCupomComum.h"

namespace vorn {

namespace {

const char* const SecaoRegistro = "Registro";

// A text kept in the state file: one line, whatever the caller passed.
std::string TextoEstado(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  return r;
}

char SimNao(char c, const char* classe) {
  const char u = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  if (u != 'S' && u != 'N')
    throw Exception(std::string("Valores válidos para ") + classe + ".Cancelado, \"S\" ou \"N\"");
  return u;
}

char Letra(const std::string& s, char padrao) { return s.empty() ? padrao : s[0]; }

// Decimal places of a quantity or price: those of its shortest text, within 2 and 3.
int CasasDecimais(double v) {
  const std::string t = FloatToStr(v);
  const size_t p = t.find(FormatSettings().DecimalSeparator);
  if (p == std::string::npos) return 2;
  const int n = static_cast<int>(t.size() - p - 1);
  return n < 2 ? 2 : (n > 3 ? 3 : n);
}

// Section names have 3 and 2 digits: the lists never go past MaxItens and
// MaxPagamentos, and no loop over the sections reads past them (a longer
// number would be cut to a name already in use).
// Section names have 3 and 2 digits: the lists never grow past MaxItens and
// MaxPagamentos, and no loop over the sections reads past them (a longer
// number would be cut to a name already in use).
std::string SecaoItem(size_t i) { return "Item_Cupom" + InteiroComZeros(static_cast<int64_t>(i), 3); }
std::string SecaoPagamento(size_t i) { return "Pagamento_Cupom" + InteiroComZeros(static_cast<int64_t>(i), 2); }

// Appends the records of one job that may have run part-way before: what the
// file already holds after `inicio` of those same bytes is not written again.
void AnexaUmaVez(const std::string& arquivo, long long inicio, const std::string& texto) {
  std::string atual;
  const long long tamanho = rfd::TamanhoArquivo(arquivo);
  if (tamanho > inicio && LeArquivo(arquivo, atual) && static_cast<long long>(atual.size()) > inicio) {
    const std::string feito = atual.substr(static_cast<size_t>(inicio));
    if (feito.size() >= texto.size() && feito.compare(0, texto.size(), texto) == 0) return;
    if (texto.compare(0, feito.size(), feito) == 0) {
      rfd::AnexaRegistro(arquivo, texto.substr(feito.size()));
      return;
    }
  }
  rfd::AnexaRegistro(arquivo, texto);
}

}  // namespace

// A text bound for a record field: no byte may end the record line, and the
// hash separator cannot appear inside a body (the body would be cut there).
std::string rfd::TextoRegistro(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  size_t p;
  while ((p = r.find(rfd::SeparadorHash)) != std::string::npos) r.replace(p, 3, "| $|");
  return r;
}

std::string rfd::Texto(const std::string& s, int largura) { return CompletaDireita(rfd::TextoRegistro(s), largura); }

std::string rfd::Dinheiro(double valor, int largura, const std::string& campo) {
  return rfd::NumeroCampo(rfd::Centavos(valor), largura, campo);
}

int rfd::Contador(const std::string& texto) { return static_cast<int>(StrToIntDef(Trim(texto), 0)); }

// ---- items and payments ----

void TVornRFDItemCupom::SetCancelado(char c) { fsCancelado = SimNao(c, "TVornRFDItemCupom"); }

// ---- the receipt ----

TVornRFDCupom::TVornRFDCupom(TVornRFD* owner) : fsOwner(owner) { LimpaCupom(); }

void TVornRFDCupom::SetCancelado(char c) { fsCancelado = SimNao(c, "TVornRFDE14"); }

void TVornRFDCupom::SetDoctoConsumidor(const std::string& v) { fsDoctoConsumidor = Trim(ApenasDigitos(v)); }

void TVornRFDCupom::SetArquivoCupom(const std::string& arquivo) {
  fsArquivoCupom = arquivo;
  LeCupomIni();
}

bool TVornRFDCupom::Aberto() const { return ArquivoExiste(fsArquivoCupom); }

void TVornRFDCupom::LimpaCupom() {
  CCF = 0;
  COO = 0;
  SubTotal = 0;
  Desconto = 0;
  DataEmissao = 0;
  TipoDesconto = 'V';
  TipoAcrescimo = 'V';
  Acrescimo = 0;
  OdemDA = 'D';
  AcrescimoCancelado = 0;
  Geracao = 0;
  DiaMovimento = 0;
  Fechado = false;
  fsCancelado = 'N';
  TotalLiquido = 0;
  SemIdentidade.clear();
  Inconcluso.clear();
  NomeConsumidor.clear();
  fsDoctoConsumidor.clear();
  ListaItens.clear();
  ListaPagamentos.clear();
}

namespace {

// Kept only once there is something to keep: a receipt without later
// changes has the file it always had.
void GravaOpcional(TCustomIniFile& ini, const std::string& secao, const char* chave, double v) {
  if (v != 0)
    ini.WriteFloat(secao, chave, v);
  else
    ini.DeleteKey(secao, chave);
}

// A whole number with `de` decimals written with `para` decimals (halves to
// the even neighbour when decimals are dropped).
int64_t Reescala(int64_t v, int de, int para) {
  if (para >= de) return v * rfd::PotenciaDez(para - de);
  const int64_t d = rfd::PotenciaDez(de - para);
  int64_t q = v / d;
  const int64_t r = v % d;
  if (2 * r > d || (2 * r == d && (q % 2) != 0)) ++q;
  return q;
}

int CasasRegistro(int casas) { return casas < 2 ? 2 : (casas > 3 ? 3 : casas); }

// The rule of the item's own total, where the printer told it and only one
// rule gives it (a printer may round some items and truncate others); the
// printer's rule otherwise.
char LetraItem(const TVornRFDItemCupom& it, char arredonda) {
  if (it.TotalCent < 0) return arredonda;
  const int64_t arred = TotalItemCentavos(it.QtdEnviada, it.CasasQtd, it.PrecoEnviado, it.CasasPreco, true);
  const int64_t trunc = TotalItemCentavos(it.QtdEnviada, it.CasasQtd, it.PrecoEnviado, it.CasasPreco, false);
  if (arred == trunc) return arredonda;
  if (it.TotalCent == arred) return 'A';
  if (it.TotalCent == trunc) return 'T';
  return arredonda;
}

int64_t CancelamentoCent(const TVornRFDItemCupom& it, char arredonda) {
  const double v = it.QtdCancelada * it.ValorUnit;
  return arredonda == 'A' ? rfd::Centavos(v) : TruncaSeguro(v * 100);
}

// What the item adds to the receipt: nothing once cancelled; else its total
// less its discount and the quantity cancelled, plus its surcharge.
int64_t LiquidoItemCent(const TVornRFDItemCupom& it, char arredonda) {
  if (it.Cancelado() == 'S') return 0;
  return rfd::TotalBrutoCent(it, arredonda) - rfd::Centavos(it.Desconto) + rfd::Centavos(it.Acrescimo) -
         CancelamentoCent(it, arredonda);
}

// The journal of the open receipt: one line per change,
// "<COO>/<CCF>/<generation> TAB <what> TAB ... TAB #<check>", where <what> is
// "=" (a change made: "Section|key=value" entries follow), "?<kind>" (a
// change announced before the printer was told: its entries, then
// "#|key=value" for what the printer shows once it made it) or "-" (the
// announced change was refused). Lines of the first journals, "<section>"
// and "key=value" fields, are still read. State texts hold no control bytes,
// so TAB and the line end can only be ours.
const char SeparadorDiario = '\t';

std::string ChecagemDiario(const std::string& s) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (unsigned char c : s) {
    h ^= c;
    h *= 16777619u;
  }
  char t[9];
  std::snprintf(t, sizeof t, "%08X", static_cast<unsigned>(h));
  return t;
}

std::string MarcaCupom(int64_t coo, int64_t ccf, int64_t geracao) {
  return IntToStr(coo) + "/" + IntToStr(ccf) + "/" + IntToStr(geracao);
}

// A new name or a removal reaches the disk with its folder.
void SincronizaPasta(const std::string& pasta) {
  const int fd = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  static_cast<void>(::fsync(fd));
  ::close(fd);
}

void ApagaESincroniza(const std::string& arquivo) {
  if (ApagaArquivo(arquivo)) SincronizaPasta(PastaDoArquivo(arquivo));
}

// "Section|key=value" entries into an INI, and the sections they touch in order.
std::vector<std::string> EscreveEntradas(TCustomIniFile& ini, const std::vector<std::string>& entradas) {
  std::vector<std::string> secoes;
  for (const std::string& e : entradas) {
    const size_t b = e.find('|');
    const size_t eq = e.find('=', b == std::string::npos ? 0 : b);
    if (b == std::string::npos || eq == std::string::npos) continue;
    const std::string sec = e.substr(0, b);
    ini.WriteString(sec, e.substr(b + 1, eq - b - 1), e.substr(eq + 1));
    if (std::find(secoes.begin(), secoes.end(), sec) == secoes.end()) secoes.push_back(sec);
  }
  return secoes;
}

std::string EsperadoTexto(const TVornRFDAlteracao& a, const std::string& chave) {
  for (const std::string& e : a.Esperado)
    if (e.compare(0, chave.size() + 1, chave + "=") == 0) return e.substr(chave.size() + 1);
  return {};
}

// What the printer's payment totals show of a payment (only `de`) or of an
// amount moved from `de` to `para`, noted before the printer was told:
// 1 made, 0 not made, -1 cannot tell. A payment counts as not made only
// when podeNegar: many printers book a receipt's payments into their totals
// only when they close it, so totals that did not move prove nothing; a
// reversal moves them when it is made.
int PelasFormas(TVornECFClass& drv, const TVornRFDAlteracao& a, bool podeNegar) {
  const std::string de = EsperadoTexto(a, "fpgDe"), para = EsperadoTexto(a, "fpgPara");
  const int64_t valor = rfd::Esperado(a, "fpgValor"), de0 = rfd::Esperado(a, "fpgDe0"), para0 = rfd::Esperado(a, "fpgPara0");
  if (de.empty() || valor <= 0 || de0 < 0) return -1;
  std::map<std::string, int64_t> t;
  if (!rfd::TotaisDasFormas(drv, t) || !t.count(de)) return -1;
  if (para.empty()) {
    if (t[de] == de0 + valor) return 1;
    if (podeNegar && t[de] == de0) return 0;
    return -1;
  }
  if (para0 < 0 || !t.count(para)) return -1;
  if (t[de] == de0 - valor && t[para] == para0 + valor) return 1;
  if (podeNegar && t[de] == de0 && t[para] == para0) return 0;
  return -1;
}

// The fields of each whole journal line whose check holds, in order. A line
// without its end is the piece of an append that never finished: the change
// it carried was never reported done.
std::vector<std::vector<std::string>> LinhasDoDiario(const std::string& texto) {
  std::vector<std::vector<std::string>> linhas;
  size_t inicio = 0;
  while (inicio < texto.size()) {
    const size_t fim = texto.find('\n', inicio);
    if (fim == std::string::npos) break;
    const std::string linha = texto.substr(inicio, fim - inicio);
    inicio = fim + 1;
    const size_t c = linha.rfind(SeparadorDiario);
    if (c == std::string::npos || linha.compare(c, 2, "\t#") != 0) continue;
    const std::string corpo = linha.substr(0, c);
    if (linha.substr(c + 2) != ChecagemDiario(corpo)) continue;
    std::vector<std::string> campos;
    size_t a = 0;
    for (;;) {
      const size_t b = corpo.find(SeparadorDiario, a);
      campos.push_back(corpo.substr(a, b == std::string::npos ? std::string::npos : b - a));
      if (b == std::string::npos) break;
      a = b + 1;
    }
    linhas.push_back(std::move(campos));
  }
  return linhas;
}

// An announced change ("?" and its type) from its journal fields: the
// entries it writes, and the figures ("#|") that tell whether it was made.
TVornRFDAlteracao AlteracaoAnunciada(char tipo, const std::vector<std::string>& campos) {
  TVornRFDAlteracao p;
  p.Tipo = tipo;
  for (const std::string& e : campos) {
    if (e.rfind("#|", 0) == 0)
      p.Esperado.push_back(e.substr(2));
    else
      p.Entradas.push_back(e);
  }
  return p;
}

// The mark of the journal lines written with no receipt open.
const char* const MarcaAvulsa = "-";

// The last whole announcement made with no receipt open in a journal's
// text (Tipo 0: none).
TVornRFDAlteracao AvulsoDoDiario(const std::string& texto) {
  TVornRFDAlteracao r;
  for (const std::vector<std::string>& campos : LinhasDoDiario(texto))
    if (campos.size() >= 2 && campos[0] == MarcaAvulsa && campos[1].size() == 2 && campos[1][0] == '?')
      r = AlteracaoAnunciada(campos[1][1], std::vector<std::string>(campos.begin() + 2, campos.end()));
  return r;
}

}  // namespace

void rfd::GravaItem(TCustomIniFile& ini, size_t i, const TVornRFDItemCupom& it) {
  const std::string sec = SecaoItem(i);
  ini.WriteString(sec, "Codigo", TextoEstado(it.Codigo));
  ini.WriteString(sec, "Descricao", TextoEstado(it.Descricao));
  ini.WriteFloat(sec, "Qtd", it.Qtd);
  ini.WriteFloat(sec, "ValorUnit", it.ValorUnit);
  ini.WriteString(sec, "Aliquota", TextoEstado(it.Aliquota));
  ini.WriteString(sec, "Unidade", TextoEstado(it.Unidade));
  ini.WriteFloat(sec, "Desconto", it.Desconto);
  ini.WriteFloat(sec, "Acrescimo", it.Acrescimo);
  ini.WriteString(sec, "Cancelado", std::string(1, it.Cancelado()));
  GravaOpcional(ini, sec, "QtdCancelada", it.QtdCancelada);
  GravaOpcional(ini, sec, "AcrescimoCancelado", it.AcrescimoCancelado);
  ini.WriteInteger(sec, "QtdEnviada", it.QtdEnviada);
  ini.WriteInteger(sec, "CasasQtd", it.CasasQtd);
  ini.WriteInteger(sec, "PrecoEnviado", it.PrecoEnviado);
  ini.WriteInteger(sec, "CasasPreco", it.CasasPreco);
  ini.WriteInteger(sec, "TotalCent", it.TotalCent);
}

void rfd::GravaPagamento(TCustomIniFile& ini, size_t i, const TVornRFDPagamentoCupom& pg) {
  const std::string sec = SecaoPagamento(i);
  ini.WriteString(sec, "Descricao", TextoEstado(pg.Descricao));
  ini.WriteFloat(sec, "ValorPago", pg.ValorPago);
  GravaOpcional(ini, sec, "ValorEstornado", pg.ValorEstornado);
}

// The item's quantity and price as the caller gave them, where the printer
// did not say how it took them: each rounded to the decimals its own text
// has (2 or 3, halves to the even neighbour, from the decimal the caller
// wrote), as the component rounds what it passes on. The total is then
// worked out from these fields by the printer's rule when the receipt is
// recorded.
void rfd::CamposDoChamador(TVornRFDItemCupom& it) {
  it.CasasQtd = CasasDecimais(it.Qtd);
  if (!EscalaDecimal(it.Qtd, it.CasasQtd, it.QtdEnviada)) it.QtdEnviada = 0;
  it.CasasPreco = CasasDecimais(it.ValorUnit);
  if (!EscalaDecimal(it.ValorUnit, it.CasasPreco, it.PrecoEnviado)) it.PrecoEnviado = 0;
  it.TotalCent = -1;
}

int64_t rfd::PotenciaDez(int n) {
  int64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

bool rfd::SeguinteNoContador(int64_t antes, const std::string& agora) {
  const std::string t = Trim(agora);
  const bool digitos = !t.empty() && t.size() <= 18 &&
                       std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (antes < 0 || !digitos) return false;
  const int64_t n = StrToIntDef(t, -1);
  if (n == antes + 1) return true;
  if (n != 0) return false;
  // Zero-filled, the text gives the counter's width. A printer that shows
  // its counters without leading zeros gives none: the one before, all
  // nines (three at least), was the last number of a counter that wide (a
  // wider one would now show it plus one, not 0).
  if (t.size() > 1) return antes == PotenciaDez(static_cast<int>(t.size())) - 1;
  for (int largura = 3; largura < 18; ++largura)
    if (antes == PotenciaDez(largura) - 1) return true;
  return false;
}

// The item's total as the printer computed it (quantity x price to cents).
int64_t rfd::TotalBrutoCent(const TVornRFDItemCupom& it, char arredonda) {
  if (it.TotalCent >= 0) return it.TotalCent;
  return TotalItemCentavos(it.QtdEnviada, it.CasasQtd, it.PrecoEnviado, it.CasasPreco, arredonda == 'A');
}

// The entries of the sections an INI holds.
std::vector<std::string> rfd::EntradasDe(const TCustomIniFile& ini) {
  std::vector<std::string> r;
  for (const std::string& sec : ini.ReadSections())
    for (const std::string& kv : ini.ReadSectionValues(sec)) r.push_back(sec + "|" + kv);
  return r;
}

int64_t rfd::Esperado(const TVornRFDAlteracao& a, const std::string& chave) {
  for (const std::string& e : a.Esperado)
    if (e.compare(0, chave.size() + 1, chave + "=") == 0) return StrToIntDef(e.substr(chave.size() + 1), -1);
  return -1;
}

// A payment method as the receipt's payments name it.
std::string rfd::NomeForma(const std::string& descricao) { return UpperCase(Trim(Copy(descricao, 1, 15))); }

// The printer's day total of each payment method, in cents, by name; false
// when the printer cannot give them.
bool rfd::TotaisDasFormas(TVornECFClass& drv, std::map<std::string, int64_t>& totais) {
  try {
    drv.LerTotaisFormaPagamento();
    TVornECFFormasPagamento* formas = drv.FormasPagamento();
    if (!formas) return false;
    for (const auto& f : *formas) totais[rfd::NomeForma(f->Descricao)] = rfd::Centavos(f->Total);
    return !totais.empty();
  } catch (const std::exception&) {
    return false;
  }
}

void TVornRFDCupom::LeCupomIni() {
  LimpaCupom();
  fsPendente = TVornRFDAlteracao{};
  std::string conteudo;
  if (!Aberto() || !LeArquivo(fsArquivoCupom, conteudo)) return;
  TMemIniFile ini(LinhasDeTexto(conteudo));
  AplicaDiario(ini);
  CarregaSecao(ini, "Cupom");
  for (size_t i = 0; i < static_cast<size_t>(MaxItens) && ini.ReadString(SecaoItem(i), "Descricao", "*FIM*") != "*FIM*"; ++i)
    CarregaSecao(ini, SecaoItem(i));
  for (size_t i = 0; i < static_cast<size_t>(MaxPagamentos) && ini.ReadString(SecaoPagamento(i), "Descricao", "*FIM*") != "*FIM*";
       ++i)
    CarregaSecao(ini, SecaoPagamento(i));
}

void TVornRFDCupom::CarregaSecao(const TCustomIniFile& ini, const std::string& sec) {
  if (sec == "Cupom") {
    COO = static_cast<int>(ini.ReadInteger(sec, "COO", COO));
    CCF = static_cast<int>(ini.ReadInteger(sec, "CCF", CCF));
    Geracao = static_cast<int>(ini.ReadInteger(sec, "Geracao", Geracao));
    const std::string data = ini.ReadString(sec, "DataEmissao", "");
    if (!data.empty()) DataEmissao = rfd::DataDeTexto(data);
    const std::string diaMov = ini.ReadString(sec, "DiaMovimento", "");
    if (!diaMov.empty()) DiaMovimento = rfd::DataDeTexto(diaMov);
    Fechado = ini.ReadString(sec, "Fechado", Fechado ? "S" : "N") == "S";
    Desconto = ini.ReadFloat(sec, "Desconto", Desconto);
    TipoDesconto = Letra(ini.ReadString(sec, "TipoDesconto", std::string(1, TipoDesconto)), TipoDesconto);
    Acrescimo = ini.ReadFloat(sec, "Acrescimo", Acrescimo);
    TipoAcrescimo = Letra(ini.ReadString(sec, "TipoAcrescimo", std::string(1, TipoAcrescimo)), TipoAcrescimo);
    OdemDA = Letra(ini.ReadString(sec, "OdemDA", std::string(1, OdemDA)), OdemDA);
    AcrescimoCancelado = ini.ReadFloat(sec, "AcrescimoCancelado", AcrescimoCancelado);
    SetCancelado(Letra(ini.ReadString(sec, "Cancelado", std::string(1, fsCancelado)), fsCancelado));
    SubTotal = ini.ReadFloat(sec, "SubTotal", SubTotal);
    TotalLiquido = ini.ReadFloat(sec, "TotalLiquido", TotalLiquido);
    NomeConsumidor = ini.ReadString(sec, "NomeConsumidor", NomeConsumidor);
    SemIdentidade = Trim(ini.ReadString(sec, "SemIdentidade", SemIdentidade));
    Inconcluso = Trim(ini.ReadString(sec, "Inconcluso", Inconcluso));
    SetDoctoConsumidor(ini.ReadString(sec, "DoctoConsumidor", fsDoctoConsumidor));
    return;
  }
  if (sec.rfind("Item_Cupom", 0) == 0) {
    const int64_t n = StrToIntDef(sec.substr(10), -1);
    if (n < 0 || n > static_cast<int64_t>(ListaItens.size())) return;
    const bool novo = n == static_cast<int64_t>(ListaItens.size());
    if (novo) ListaItens.push_back(std::make_unique<TVornRFDItemCupom>());
    TVornRFDItemCupom& it = *ListaItens[static_cast<size_t>(n)];
    it.Descricao = ini.ReadString(sec, "Descricao", it.Descricao);
    it.Codigo = ini.ReadString(sec, "Codigo", it.Codigo);
    it.Qtd = ini.ReadFloat(sec, "Qtd", it.Qtd);
    it.ValorUnit = ini.ReadFloat(sec, "ValorUnit", it.ValorUnit);
    it.Aliquota = ini.ReadString(sec, "Aliquota", it.Aliquota);
    it.Unidade = ini.ReadString(sec, "Unidade", it.Unidade);
    it.Desconto = ini.ReadFloat(sec, "Desconto", it.Desconto);
    it.Acrescimo = ini.ReadFloat(sec, "Acrescimo", it.Acrescimo);
    it.QtdCancelada = ini.ReadFloat(sec, "QtdCancelada", it.QtdCancelada);
    it.AcrescimoCancelado = ini.ReadFloat(sec, "AcrescimoCancelado", it.AcrescimoCancelado);
    it.SetCancelado(Letra(ini.ReadString(sec, "Cancelado", std::string(1, it.Cancelado())), it.Cancelado()));
    if (novo && ini.ReadString(sec, "CasasQtd", "").empty()) {
      // A state file of an earlier version: the caller's values.
      rfd::CamposDoChamador(it);
    } else {
      it.QtdEnviada = ini.ReadInteger(sec, "QtdEnviada", it.QtdEnviada);
      it.CasasQtd = static_cast<int>(ini.ReadInteger(sec, "CasasQtd", it.CasasQtd));
      it.PrecoEnviado = ini.ReadInteger(sec, "PrecoEnviado", it.PrecoEnviado);
      it.CasasPreco = static_cast<int>(ini.ReadInteger(sec, "CasasPreco", it.CasasPreco));
      it.TotalCent = ini.ReadInteger(sec, "TotalCent", it.TotalCent);
    }
    return;
  }
  if (sec.rfind("Pagamento_Cupom", 0) == 0) {
    const int64_t n = StrToIntDef(sec.substr(15), -1);
    if (n < 0 || n > static_cast<int64_t>(ListaPagamentos.size())) return;
    if (n == static_cast<int64_t>(ListaPagamentos.size()))
      ListaPagamentos.push_back(std::make_unique<TVornRFDPagamentoCupom>());
    TVornRFDPagamentoCupom& pg = *ListaPagamentos[static_cast<size_t>(n)];
    pg.Descricao = ini.ReadString(sec, "Descricao", pg.Descricao);
    pg.ValorPago = ini.ReadFloat(sec, "ValorPago", pg.ValorPago);
    pg.ValorEstornado = ini.ReadFloat(sec, "ValorEstornado", pg.ValorEstornado);
  }
}

std::string TVornRFDCupom::ArquivoDiario() const {
  if (fsArquivoCupom.empty()) return {};
  const std::string nome = NomeDoArquivo(fsArquivoCupom);
  const size_t p = nome.rfind('.');
  return JuntaCaminho(PastaDoArquivo(fsArquivoCupom), (p == std::string::npos ? nome : nome.substr(0, p)) + ".jnl");
}

std::string TVornRFDCupom::Marca() const { return MarcaCupom(COO, CCF, Geracao); }

void TVornRFDCupom::AplicaDiario(TCustomIniFile& ini) {
  fsPendente = TVornRFDAlteracao{};
  std::string texto;
  if (!LeArquivo(ArquivoDiario(), texto)) return;
  // Only the lines written over this very state file: those of an earlier
  // write of it (a stop between its rename and the journal's removal) or of
  // another receipt are already in it, or not this one's.
  const std::string marca = MarcaCupom(ini.ReadInteger("Cupom", "COO", 0), ini.ReadInteger("Cupom", "CCF", 0),
                                       ini.ReadInteger("Cupom", "Geracao", 0));
  for (const std::vector<std::string>& campos : LinhasDoDiario(texto)) {
    if (campos.size() < 2 || campos[0] != marca) continue;
    const std::string& oque = campos[1];
    const std::vector<std::string> resto(campos.begin() + 2, campos.end());
    if (oque == "=") {
      EscreveEntradas(ini, resto);
      fsPendente = TVornRFDAlteracao{};
    } else if (oque == "-") {
      fsPendente = TVornRFDAlteracao{};
    } else if (oque.size() == 2 && oque[0] == '?') {
      fsPendente = AlteracaoAnunciada(oque[1], resto);
    } else {
      for (const std::string& kv : resto) {
        const size_t eq = kv.find('=');
        if (eq != std::string::npos) ini.WriteString(oque, kv.substr(0, eq), kv.substr(eq + 1));
      }
    }
  }
}

void TVornRFDCupom::AnexaLinha(const std::string& corpo) {
  std::string linha = corpo + SeparadorDiario + "#" + ChecagemDiario(corpo) + "\n";
  const std::string arquivo = ArquivoDiario();
  const bool novo = !ArquivoExiste(arquivo);
  // After a stop in the middle of an append, the new line starts on a line
  // of its own, so the piece left behind cannot spoil it.
  if (!rfd::TerminaEmLinha(arquivo)) linha.insert(linha.begin(), '\n');
  rfd::AnexaRegistro(arquivo, linha);
  // The journal's name reaches the disk with its folder, or a power cut
  // could take the whole journal with it.
  if (novo) SincronizaPasta(PastaDoArquivo(arquivo));
}

void TVornRFDCupom::MontaIni(TCustomIniFile& ini) const {
  const std::string s = "Cupom";
  ini.WriteInteger(s, "COO", COO);
  ini.WriteInteger(s, "CCF", CCF);
  ini.WriteString(s, "DataEmissao", DataParaAMD(DataEmissao));
  ini.WriteFloat(s, "Desconto", Desconto);
  ini.WriteString(s, "TipoDesconto", std::string(1, TipoDesconto));
  ini.WriteFloat(s, "Acrescimo", Acrescimo);
  ini.WriteString(s, "TipoAcrescimo", std::string(1, TipoAcrescimo));
  ini.WriteString(s, "OdemDA", std::string(1, OdemDA));
  GravaOpcional(ini, s, "AcrescimoCancelado", AcrescimoCancelado);
  ini.WriteString(s, "Cancelado", std::string(1, fsCancelado));
  ini.WriteFloat(s, "SubTotal", SubTotal);
  ini.WriteFloat(s, "TotalLiquido", TotalLiquido);
  ini.WriteString(s, "NomeConsumidor", TextoEstado(NomeConsumidor));
  ini.WriteString(s, "DoctoConsumidor", fsDoctoConsumidor);
  ini.WriteInteger(s, "Geracao", Geracao);
  if (Fechado)
    ini.WriteString(s, "Fechado", "S");
  else
    ini.DeleteKey(s, "Fechado");
  if (DiaMovimento != 0)
    ini.WriteString(s, "DiaMovimento", DataParaAMD(DiaMovimento));
  else
    ini.DeleteKey(s, "DiaMovimento");
  if (!SemIdentidade.empty())
    ini.WriteString(s, "SemIdentidade", SemIdentidade);
  else
    ini.DeleteKey(s, "SemIdentidade");
  if (!Inconcluso.empty())
    ini.WriteString(s, "Inconcluso", TextoEstado(Inconcluso));
  else
    ini.DeleteKey(s, "Inconcluso");
  for (size_t i = 0; i < ListaItens.size(); ++i) rfd::GravaItem(ini, i, *ListaItens[i]);
  for (size_t i = ListaItens.size(); i < static_cast<size_t>(MaxItens) && ini.SectionExists(SecaoItem(i)); ++i) ini.EraseSection(SecaoItem(i));
  for (size_t i = 0; i < ListaPagamentos.size(); ++i) rfd::GravaPagamento(ini, i, *ListaPagamentos[i]);
  for (size_t i = ListaPagamentos.size(); i < static_cast<size_t>(MaxPagamentos) && ini.SectionExists(SecaoPagamento(i)); ++i)
    ini.EraseSection(SecaoPagamento(i));
}

void TVornRFDCupom::GravaEstadoInteiro(TCustomIniFile& ini) {
  // A journal without its state file belongs to no open receipt: it goes
  // before the new receipt's file appears.
  const bool novo = !Aberto();
  if (novo) ApagaESincroniza(ArquivoDiario());
  // A new generation: the journal's lines (already in this file) are never
  // replayed over it, even when a stop leaves the journal behind.
  const int geracao = Geracao + 1;
  ini.WriteInteger("Cupom", "Geracao", geracao);
  rfd::GravaEstado(fsArquivoCupom, TextoDeLinhas(ini.GetStrings()));
  Geracao = geracao;
  if (!novo) ApagaESincroniza(ArquivoDiario());
  // A change announced and not yet settled stays announced over the new file.
  if (Pendente()) {
    TVornRFDAlteracao p = fsPendente;
    fsPendente = TVornRFDAlteracao{};
    std::string corpo = Marca() + SeparadorDiario + "?" + std::string(1, p.Tipo);
    for (const std::string& e : p.Entradas) corpo += SeparadorDiario + e;
    for (const std::string& e : p.Esperado) corpo += SeparadorDiario + ("#|" + e);
    AnexaLinha(corpo);
    fsPendente = p;
  }
}

void TVornRFDCupom::GravaCupomIni() {
  if (fsArquivoCupom.empty()) throw Exception("VornRFD não está Ativo");
  std::string conteudo;
  TMemIniFile ini;
  if (LeArquivo(fsArquivoCupom, conteudo)) ini.SetStrings(LinhasDeTexto(conteudo));
  MontaIni(ini);
  try {
    GravaEstadoInteiro(ini);
  } catch (...) {
    // What is in memory follows the file: a change the file did not take
    // did not happen.
    try {
      LeCupomIni();
    } catch (...) {
    }
    throw;
  }
}

void TVornRFDCupom::Altera(const TVornRFDAlteracao& a) {
  TVornRFD& rfd = *fsOwner;
  if (rfd.fsAnunciando && rfd.fsConfereCupom) rfd.ConfereCupomDoECF();
  if (!Aberto() && rfd.fsAnunciando) {
    // No receipt open here: the printer may hold one whose opening was
    // never told (its reply lost): it is taken up now, with its counters.
    rfd.AssumeCupomDoECF();
    if (!Aberto()) return;
  }
  if (!Aberto()) {
    // No receipt open here: a change told afterwards makes the state file
    // (as FechaCupom without a receipt does).
    // The receipt the printer just changed was never opened here: the
    // printer's counters now may be those of a receipt already recorded, so
    // it is kept without them (never under zeros) until the user completes
    // them.
    LimpaCupom();
    DataEmissao = Now();
    SemIdentidade = "COO,CCF";
    TMemIniFile t;
    for (const std::string& sec : EscreveEntradas(t, a.Entradas)) CarregaSecao(t, sec);
    GravaCupomIni();
    return;
  }
  if (rfd.fsAnunciando) {
    // One change announced at a time: one left by a failure whose outcome
    // is unknown is settled against the printer first. A change the printer
    // cannot settle (an item, a payment, a change of a total) is never
    // replaced by this one as if it had not been, not even by the receipt's
    // cancel, whose records still carry it: the receipt keeps it, and waits
    // for the user once finished.
    if (Pendente()) ResolvePendente();
    if (Pendente()) MarcaInconcluso();
    std::string corpo = Marca() + SeparadorDiario + "?" + std::string(1, a.Tipo);
    for (const std::string& e : a.Entradas) corpo += SeparadorDiario + e;
    for (const std::string& e : a.Esperado) corpo += SeparadorDiario + ("#|" + e);
    AnexaLinha(corpo);
    fsPendente = a;
    return;
  }
  // A change told without its announcement while another one is announced
  // (the application calls the writer itself): the announced one is settled
  // first, so the line below cannot stand for it.
  if (Pendente() && fsPendente.Tipo != a.Tipo) ResolvePendente();
  std::string corpo = Marca() + SeparadorDiario + "=";
  for (const std::string& e : a.Entradas) corpo += SeparadorDiario + e;
  try {
    AnexaLinha(corpo);
  } catch (...) {
    try {
      LeCupomIni();
    } catch (...) {
    }
    throw;
  }
  fsPendente = TVornRFDAlteracao{};
  TMemIniFile t;
  for (const std::string& sec : EscreveEntradas(t, a.Entradas)) CarregaSecao(t, sec);
}

namespace {
const char* NomeAlteracao(char tipo) {
  switch (tipo) {
    case 'I': return "item vendido";
    case 'C': return "alteração do total";
    case 'P': return "pagamento";
    case 'X': return "cancelamento do cupom";
    case 'S': return "subtotal";
    case 'E': return "estorno de pagamento";
    default: return "alteração";
  }
}
}  // namespace

void TVornRFDCupom::MarcaInconcluso() {
  if (!Pendente()) return;
  std::string d = std::string(NomeAlteracao(fsPendente.Tipo)) + " (";
  for (size_t k = 0; k < fsPendente.Entradas.size(); ++k) d += (k ? " " : "") + fsPendente.Entradas[k];
  d += ")";
  const std::string antes = Inconcluso;
  Inconcluso += (Inconcluso.empty() ? "" : "; ") + d;
  fsPendente = TVornRFDAlteracao{};
  try {
    GravaCupomIni();
  } catch (...) {
    Inconcluso = antes;
    throw;
  }
}

void TVornRFDCupom::Desiste() {
  if (!Pendente()) return;
  if (Aberto()) AnexaLinha(Marca() + SeparadorDiario + "-");
  fsPendente = TVornRFDAlteracao{};
}

namespace {
std::string CorpoAvulso(const TVornRFDAlteracao& a) {
  std::string corpo = std::string(MarcaAvulsa) + SeparadorDiario + "?" + std::string(1, a.Tipo);
  for (const std::string& e : a.Entradas) corpo += SeparadorDiario + e;
  for (const std::string& e : a.Esperado) corpo += SeparadorDiario + ("#|" + e);
  return corpo;
}
}  // namespace

void TVornRFDCupom::AnunciaAvulso(const TVornRFDAlteracao& a) {
  AnexaLinha(CorpoAvulso(a));
  fsAvulso = a;
}

void TVornRFDCupom::GravaAvulsoSeparado(const std::string& arquivo, const TVornRFDAlteracao& a) {
  const std::string corpo = CorpoAvulso(a);
  rfd::GravaEstado(arquivo, corpo + SeparadorDiario + "#" + ChecagemDiario(corpo) + "\n");
  SincronizaPasta(PastaDoArquivo(arquivo));
}

void TVornRFDCupom::SeparaAvulso(const std::string& arquivo, const std::string& extra) {
  if (fsAvulso.Tipo == 0) return;
  TVornRFDAlteracao a = fsAvulso;
  a.Entradas.push_back(extra);
  // Written whole before the journal goes: a stop in between leaves it in
  // both, and the copy set apart again settles to the same records (a
  // payment's record is found written, a receipt found marked cancelled).
  GravaAvulsoSeparado(arquivo, a);
  ConcluiAvulso();
}

TVornRFDAlteracao TVornRFDCupom::LeAvulsoSeparado(const std::string& arquivo) {
  std::string texto;
  if (!LeArquivo(arquivo, texto)) return {};
  return AvulsoDoDiario(texto);
}

void TVornRFDCupom::ConcluiAvulso() {
  if (fsAvulso.Tipo == 0) return;
  fsAvulso = TVornRFDAlteracao{};
  // With no receipt open the journal holds nothing else.
  if (!Aberto()) ApagaESincroniza(ArquivoDiario());
}

void TVornRFDCupom::LeAvulso() {
  fsAvulso = TVornRFDAlteracao{};
  std::string texto;
  if (Aberto() || !LeArquivo(ArquivoDiario(), texto)) return;
  fsAvulso = AvulsoDoDiario(texto);
  // A journal with no receipt and no whole announcement holds only the
  // piece of an append a stop cut: the printer was never told of it.
  if (fsAvulso.Tipo == 0) ApagaESincroniza(ArquivoDiario());
}

void TVornRFDCupom::MovePara(const std::string& pasta) {
  fsOwner->CriaPasta(pasta);
  // The day it belongs to goes with it: the writer may record another day
  // by the time it is finished.
  if (DiaMovimento == 0 && fsOwner->DiaMov() != 0 && Aberto()) {
    DiaMovimento = fsOwner->DiaMov();
    try {
      GravaCupomIni();
    } catch (const std::exception&) {
      // Kept without it: its issue date then names its day.
    }
  }
  int n = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(pasta, ec)) {
    const std::string nome = e.path().filename().string();
    if (nome.size() > 4 && nome.compare(nome.size() - 4, 4, ".ini") == 0)
      n = std::max(n, static_cast<int>(StrToIntDef(nome.substr(0, nome.size() - 4), 0)));
  }
  const std::string base = JuntaCaminho(pasta, InteiroComZeros(n + 1, 6));
  const std::string diario = ArquivoDiario();
  // The state first: a journal without its state belongs to no receipt,
  // and one left behind by a stop here is moved at the next activation.
  std::filesystem::rename(fsArquivoCupom, base + ".ini", ec);
  if (ec) throw Exception("Erro ao mover o arquivo: " + fsArquivoCupom + " (" + ec.message() + ")");
  if (ArquivoExiste(diario)) std::filesystem::rename(diario, base + ".jnl", ec);
  SincronizaPasta(pasta);
  SincronizaPasta(PastaDoArquivo(fsArquivoCupom));
  LimpaCupom();
  fsPendente = TVornRFDAlteracao{};
}

int64_t TVornRFDCupom::SubtotalCent(char arredonda) const {
  int64_t t = 0;
  for (const auto& it : ListaItens) t += LiquidoItemCent(*it, arredonda);
  return t;
}

int64_t TVornRFDCupom::PagoCent() const {
  int64_t t = 0;
  for (const auto& pg : ListaPagamentos) t += rfd::Centavos(pg->ValorPago) - rfd::Centavos(pg->ValorEstornado);
  return t;
}

bool TVornRFDCupom::ResolvePendente(bool aoAtivar) {
  if (!Pendente()) return true;
  TVornECF* ecf = fsOwner->ECF();
  if (!ecf || !ecf->ECF()) return false;
  TVornECFClass& drv = *ecf->ECF();
  TVornECFSituacao s;
  try {
    s = drv.SituacaoDocumento();
  } catch (const std::exception&) {
    return false;  // the printer cannot tell now: the change stays announced
  }
  const bool aberto = s.Estado == estVenda || s.Estado == estPagamento;
  // A receipt open here whose COO was never read is the one the printer
  // holds open: no other document came between (each finishes it first).
  const bool mesmo = aberto && (s.COO.empty() || !SemIdentidade.empty() || rfd::Contador(s.COO) == COO);
  auto centavos = [](double v) { return v < 0 ? int64_t{-1} : rfd::Centavos(v); };
  // -1: the printer cannot tell; 0: not made; 1: made.
  int feito = -1;
  try {
    switch (fsPendente.Tipo) {
      case 'X': {  // the receipt cancelled: the printer no longer holds it open
        if (mesmo) {
          feito = 0;
          break;
        }
        if (aberto && (s.COO.empty() || rfd::Contador(s.COO) == COO)) break;
        // Not open: cancelled, or closed before the cancellation was asked
        // for. A receipt with a value moves the day's cancellations when
        // cancelled.
        const int64_t can0 = rfd::Esperado(fsPendente, "can0");
        if (can0 >= 0 && LiquidoCent('A') > 0) {
          const int64_t can = rfd::Centavos(drv.TotalCancelamentos());
          if (can > can0) feito = 1;
          else if (can == can0) feito = 0;
          break;
        }
        feito = 1;
        break;
      }
      case 'I': {  // an item: the printer's last item reached its number
        // A printer that opens the receipt at its first item and holds none
        // open never took this receipt's first item.
        if (!aberto && s.Estado != estDesconhecido && ListaItens.empty() && drv.AbreCupomNoPrimeiroItem()) {
          feito = 0;
          break;
        }
        if (!mesmo) break;
        // Only a count the printer gives: a driver that cannot read it
        // answers 0, which would drop a booked item and shift the numbers
        // of the items after it. A count below the items recorded here is
        // no reading of this receipt either.
        int ultimo = s.UltimoItem;
        if (ultimo < 0 && FigurasDoECF(drv).NumUltimoItem) ultimo = drv.NumUltimoItem();
        const int64_t n = rfd::Esperado(fsPendente, "item");
        if (n > 0 && ultimo >= static_cast<int>(ListaItens.size())) feito = ultimo >= n ? 1 : 0;
        if (feito == 1) break;
        // Otherwise, or to confirm that it was not made, the receipt's
        // subtotal, when the item moves it: the printer's own figure moved by
        // the item's amount shows it booked, whatever a count kept by the
        // driver says. Just activated, a driver that counts in memory
        // answers 0: a 0 then tells nothing.
        const int64_t antes = rfd::Esperado(fsPendente, "sub0"), depois = rfd::Esperado(fsPendente, "sub1");
        if (antes < 0 || depois < 0 || antes == depois) break;
        const int64_t sub = s.Subtotal >= 0 ? centavos(s.Subtotal) : centavos(drv.Subtotal());
        if (sub == depois) feito = 1;
        else if (sub == antes && !(aoAtivar && sub == 0 && s.Subtotal < 0)) feito = 0;
        break;
      }
      case 'P': {  // a payment: the amount paid moved by it
        if (!mesmo) {
          // The printer closed the receipt (it no longer holds it, and it
          // was not cancelled here): it closes only a receipt paid in full,
          // so a payment without which it was not paid was made.
          if (fsCancelado != 'S' && PagoCent() < LiquidoCent('A')) feito = 1;
          else feito = PelasFormas(drv, fsPendente, false);
          break;
        }
        const int64_t antes = rfd::Esperado(fsPendente, "pago0"), depois = rfd::Esperado(fsPendente, "pago1");
        if (s.TotalPago >= 0) {
          const int64_t pago = centavos(s.TotalPago);
          if (pago == depois) feito = 1;
          else if (pago == antes) feito = 0;
        } else if (aoAtivar) {
          // Several drivers answer the amount paid from what they counted
          // since their activation: just activated, they answer 0. So only
          // an amount that is not 0 tells anything.
          const int64_t pago = centavos(drv.TotalPago());
          if (pago == depois && depois > 0) feito = 1;
          else if (pago == antes && antes > 0) feito = 0;
        }
        // Without the amount paid, the payment totals noted before it.
        if (feito < 0) feito = PelasFormas(drv, fsPendente, false);
        // A receipt still in its sale phase has taken no payment (its first
        // payment starts the payment phase), as the subtotal is told below.
        if (feito < 0 && s.Estado == estVenda) feito = 0;
        break;
      }
      case 'C': {  // a change of the receipt's total
        if (!mesmo) break;
        const int64_t sub = s.Subtotal >= 0 ? centavos(s.Subtotal) : centavos(drv.Subtotal());
        const int64_t antes = rfd::Esperado(fsPendente, "sub0"), depois = rfd::Esperado(fsPendente, "sub1");
        if (antes != depois && sub == depois) feito = 1;
        else if (antes != depois && sub == antes) feito = 0;
        break;
      }
      case 'S':  // the subtotal: without an amount it changes no figure
        if (!mesmo) break;
        if (rfd::Esperado(fsPendente, "zero") == 1) feito = 1;
        else if (s.Estado == estPagamento) feito = 1;
        else if (s.Estado == estVenda) feito = 0;
        break;
      case 'E':  // a payment reversal: it moves the payment methods' totals
        feito = PelasFormas(drv, fsPendente, true);
        break;
      default:
        break;
    }
  } catch (const std::exception&) {
    feito = -1;
  }
  if (feito < 0) return false;
  TVornRFDAlteracao p = fsPendente;
  if (feito == 0) {
    Desiste();
    return true;
  }
  std::string corpo = Marca() + SeparadorDiario + "=";
  for (const std::string& e : p.Entradas) corpo += SeparadorDiario + e;
  AnexaLinha(corpo);
  fsPendente = TVornRFDAlteracao{};
  TMemIniFile t;
  for (const std::string& sec : EscreveEntradas(t, p.Entradas)) CarregaSecao(t, sec);
  return true;
}
// Items, their cancellations and payments of an open receipt go to its
// journal, one short line each: the cost of a change does not grow with the
// receipt. The state file takes them whole at the next full write.
void TVornRFDCupom::AdicionaItem(const std::string& codigo, const std::string& descricao, double qtd,
                                 double valorUnitario, const std::string& unidade, double descontoAcrescimo,
                                 const std::string& aliquota) {
  fsOwner->VendeItem(codigo, descricao, qtd, valorUnitario, unidade, descontoAcrescimo, aliquota, nullptr);
}

void TVornRFDCupom::VerificaNovoItem() const {

  // The item number of a record and the state file's item sections have
  // three digits: item 1000 would be recorded over another one.
  if (ListaItens.size() >= static_cast<size_t>(MaxItens))
    throw Exception("O registro (RFD) do cupom aceita no máximo " + IntToStr(MaxItens) +
                    " itens: o item " + IntToStr(static_cast<int64_t>(ListaItens.size()) + 1) +
                    " não pode ser registrado");
}

void TVornRFDCupom::CancelaItem(int numItem) {
  if (numItem < 1 || numItem > static_cast<int>(ListaItens.size())) return;
  const size_t i = static_cast<size_t>(numItem - 1);
  TVornRFDAlteracao a;
  a.Tipo = 'C';
  a.Entradas = {SecaoItem(i) + "|Cancelado=S"};
  const int64_t antes = LiquidoCent('A');
  a.Esperado = {"sub0=" + IntToStr(antes), "sub1=" + IntToStr(LiquidoApos(a))};
  Altera(a);
}

void TVornRFDCupom::VerificaNovoPagamento() const {
  // The state file's payment sections have two digits: payment 101 would be
  // kept over payment 11.
  if (ListaPagamentos.size() >= static_cast<size_t>(MaxPagamentos))
    throw Exception("O registro (RFD) do cupom aceita no máximo " + IntToStr(MaxPagamentos) +
                    " pagamentos: o pagamento " + IntToStr(static_cast<int64_t>(ListaPagamentos.size()) + 1) +
                    " não pode ser registrado");
}

void TVornRFDCupom::AdicionaPagamento(const std::string& descricao, double valor) {
  if (Aberto()) VerificaNovoPagamento();
  TVornRFDPagamentoCupom pg;
  pg.Descricao = Copy(descricao, 1, 15);
  pg.ValorPago = valor;
  const size_t i = ListaPagamentos.size();
  TVornRFDAlteracao a;
  a.Tipo = 'P';
  a.Entradas = rfd::Entradas([&](TCustomIniFile& t) { rfd::GravaPagamento(t, i, pg); });
  const int64_t antes = PagoCent();
  a.Esperado = {"pago0=" + IntToStr(antes), "pago1=" + IntToStr(antes + rfd::Centavos(valor))};
  if (fsOwner->fsAnunciando && Aberto()) fsOwner->AnotaFormas(a, descricao, std::string(), valor, true);
  Altera(a);
}

int64_t TVornRFDCupom::LiquidoCent(char arredonda) const {
  return SubtotalCent(arredonda) - rfd::Centavos(Desconto) + rfd::Centavos(Acrescimo);
}

int64_t TVornRFDCupom::LiquidoApos(const TVornRFDAlteracao& a) {
  // The change made on a copy of the state, then the state put back.
  TMemIniFile copia;
  MontaIni(copia);
  const size_t ListaItensCopia = ListaItens.size(), PagamentosCopia = ListaPagamentos.size();
  TMemIniFile t;
  for (const std::string& sec : EscreveEntradas(t, a.Entradas)) CarregaSecao(t, sec);
  const int64_t r = LiquidoCent('A');
  const int geracao = Geracao;
  LimpaCupom();
  CarregaSecao(copia, "Cupom");
  for (size_t i = 0; i < ListaItensCopia; ++i) CarregaSecao(copia, SecaoItem(i));
  for (size_t i = 0; i < PagamentosCopia; ++i) CarregaSecao(copia, SecaoPagamento(i));
  Geracao = geracao;
  return r;
}

bool TVornRFDCupom::NuncaAbertoNoECF() {
  TVornECF* ecf = fsOwner->ECF();
  if (Fechado || !ecf || !ecf->ECF() || !ecf->ECF()->AbreCupomNoPrimeiroItem()) return false;
  try {
    // An item announced and left unsettled is asked of the printer first:
    // one it booked keeps the receipt.
    if (Pendente()) ResolvePendente();
    if (!ListaItens.empty()) return false;
    return ecf->Estado() == estLivre;
  } catch (const std::exception&) {
    return false;  // the printer cannot tell: the receipt is kept
  }
}

void TVornRFDCupom::FinalizaCupom() {
  TVornRFD& rfd = *fsOwner;
  // Receipts set apart earlier go first, in their order.
  if (this == rfd.fsCupom.get()) rfd.FinalizaEstacionados();
  if (!Aberto()) {
    LimpaCupom();
    fsPendente = TVornRFDAlteracao{};
    return;
  }
  if (!SemIdentidade.empty() && ListaItens.empty() && NuncaAbertoNoECF()) {
    // A printer that opens the receipt at its first item, free now, with no
    // item recorded here: it never opened this receipt (an item it had
    // booked would have been settled before the receipt could end). The
    // receipt noted here never existed, and no day waits for it.
    MovePara(JuntaCaminho(rfd.DirLog(), "descartados"));
    rfd::RemovePasta(JuntaCaminho(rfd.DirLog(), "descartados"));
    return;
  }
  if (!Inconcluso.empty()) {
    // A change the printer never settled: its figures are the user's to tell.
    MovePara(rfd.PastaSemIdentidade());
    return;
  }
  if (!SemIdentidade.empty()) {
    // Its COO or CCF never came from the printer: recorded under no other
    // figure. Kept apart (with any change still announced in its journal)
    // and the day waits for it; the user may complete it from the printed
    // receipt.
    MovePara(rfd.PastaSemIdentidade());
    return;
  }
  const std::string logs = fsPastaLogs.empty() ? rfd.DirLog() : fsPastaLogs;
  const std::string e14 = JuntaCaminho(logs, "e14.txt");
  const std::string e15 = JuntaCaminho(logs, "e15.txt");
  const std::string e21 = JuntaCaminho(logs, "e21.txt");

  // First the state file notes where each log ends and what the printer told
  // (rounding, GNF): a finishing stopped part-way resumes from there and
  // writes the very same records, none of them twice.
  // That same write takes in the journal: the records below come from the
  // state file alone.
  std::string conteudo;
  TMemIniFile ini;
  if (LeArquivo(fsArquivoCupom, conteudo)) ini.SetStrings(LinhasDeTexto(conteudo));
  if (!ini.SectionExists(SecaoRegistro)) {
    rfd.ExigeECF();
    // A change announced before a stop or a failure whose outcome is
    // unknown is settled against the printer; one the printer cannot show
    // either way is not guessed: the receipt waits for the user, naming it
    // (a printer that shows no payment before its close cannot tell a
    // payment announced just before a stop).
    if (Pendente()) ResolvePendente();
    if (Pendente() && fsPendente.Tipo != 'X') {
      MarcaInconcluso();
      MovePara(rfd.PastaSemIdentidade());
      return;
    }
    // A cancel of this receipt that the printer shows neither made nor not
    // made is no reason to guess: the receipt is recorded as booked and the
    // cancel set apart as one of a finished receipt, which its day waits for.
    const bool cancelamentoIncerto = Pendente() && fsPendente.Tipo == 'X';
    const int64_t can0 = cancelamentoIncerto ? rfd::Esperado(fsPendente, "can0") : -1;
    fsPendente = TVornRFDAlteracao{};
    if (cancelamentoIncerto) ini.WriteInteger(SecaoRegistro, "CancelamentoIncerto", can0);
    const bool arredonda = rfd.ECF()->Arredonda();
    const int gnf = rfd::Contador(rfd.ECF()->NumGNF());
    MontaIni(ini);
    ini.WriteString(SecaoRegistro, "Arredonda", arredonda ? "A" : "T");
    ini.WriteInteger(SecaoRegistro, "GNF", gnf);
    ini.WriteInteger(SecaoRegistro, "e14", rfd::TamanhoArquivo(e14));
    ini.WriteInteger(SecaoRegistro, "e15", rfd::TamanhoArquivo(e15));
    ini.WriteInteger(SecaoRegistro, "e21", rfd::TamanhoArquivo(e21));
    GravaEstadoInteiro(ini);
  }
  fsPendente = TVornRFDAlteracao{};
  const char arredonda = Letra(ini.ReadString(SecaoRegistro, "Arredonda", "T"), 'T');
  const int gnf = static_cast<int>(ini.ReadInteger(SecaoRegistro, "GNF", 0));

  auto linha = [&](const std::string& corpo) {
    const std::string hash = rfd.CalculaHashLinha(corpo);
    return corpo + (hash.empty() ? std::string() : rfd::SeparadorHash + hash) + "\r\n";
  };

  // E14: the receipt's totals, the sum of its items and of the subtotal's
  // discount and surcharge, as the printer booked them.
  const int64_t subtotal = SubtotalCent(arredonda);
  const int64_t liquido = subtotal - rfd::Centavos(Desconto) + rfd::Centavos(Acrescimo);
  const std::string corpo14 =
      rfd::NumeroCampo(CCF, 6, "CCF") + rfd::NumeroCampo(COO, 6, "COO") + DataParaAMD(DataEmissao) +
      rfd::NumeroCampo(subtotal, 14, "SubTotal") + rfd::Dinheiro(Desconto, 13, "Desconto") +
      std::string(1, TipoDesconto) + rfd::Dinheiro(Acrescimo, 13, "Acrescimo") + std::string(1, TipoAcrescimo) +
      rfd::NumeroCampo(liquido, 14, "TotalLiquido") + std::string(1, fsCancelado) +
      rfd::Dinheiro(AcrescimoCancelado, 13, "AcrescimoCancelado") + std::string(1, OdemDA) + rfd::Texto(NomeConsumidor, 40) +
      ZerosEsquerda(fsDoctoConsumidor, 14);

  // E15: one line per item, with the quantity, the price and the total as
  // the printer took and computed them.
  std::string texto15;
  for (size_t i = 0; i < ListaItens.size(); ++i) {
    const TVornRFDItemCupom& it = *ListaItens[i];
    const int dq = CasasRegistro(it.CasasQtd);
    const int dv = CasasRegistro(it.CasasPreco);
    const int64_t total = rfd::TotalBrutoCent(it, arredonda) - rfd::Centavos(it.Desconto) + rfd::Centavos(it.Acrescimo);
    // A quantity cancelled afterwards is booked at the item's price, rounded
    // like the item.
    const int64_t valorCancelado = CancelamentoCent(it, arredonda);
    const std::string unidade = Trim(it.Unidade).empty() ? std::string("UN") : it.Unidade;
    const std::string corpo15 =
        rfd::NumeroCampo(COO, 6, "COO") + rfd::NumeroCampo(CCF, 6, "CCF") +
        rfd::NumeroCampo(static_cast<long long>(i + 1), 3, "Item") + rfd::Texto(it.Codigo, 14) +
        rfd::Texto(it.Descricao, 100) + rfd::NumeroCampo(Reescala(it.QtdEnviada, it.CasasQtd, dq), 7, "Qtd") +
        rfd::Texto(unidade, 3) + rfd::NumeroCampo(Reescala(it.PrecoEnviado, it.CasasPreco, dv), 8, "ValorUnit") +
        rfd::Dinheiro(it.Desconto, 8, "Desconto") + rfd::Dinheiro(it.Acrescimo, 8, "Acrescimo") +
        rfd::NumeroCampo(total, 14, "Total do item") + rfd::Texto(it.Aliquota, 7) + std::string(1, it.Cancelado()) +
        rfd::NumeroCampo(RoundTiesEven(it.QtdCancelada * std::pow(10.0, dq)), 7, "QtdCancelada") +
        rfd::NumeroCampo(valorCancelado, 13, "ValorCancelado") +
        rfd::Dinheiro(it.AcrescimoCancelado, 13, "AcrescimoCancelado") + std::string(1, LetraItem(it, arredonda)) +
        std::to_string(dq) + std::to_string(dv);
    texto15 += linha(corpo15);
  }

  // E21: one line per payment.
  std::string texto21;
  for (const auto& pg : ListaPagamentos)
    texto21 += linha(rfd::NumeroCampo(COO, 6, "COO") + rfd::NumeroCampo(CCF, 6, "CCF") +
                     rfd::NumeroCampo(gnf, 6, "GNF") + rfd::Texto(pg->Descricao, 15) +
                     rfd::Dinheiro(pg->ValorPago, 13, "ValorPago") + (pg->ValorEstornado != 0 ? "S" : "N") +
                     rfd::Dinheiro(pg->ValorEstornado, 13, "ValorEstornado"));

  AnexaUmaVez(e14, ini.ReadInteger(SecaoRegistro, "e14", 0), linha(corpo14));
  AnexaUmaVez(e15, ini.ReadInteger(SecaoRegistro, "e15", 0), texto15);
  AnexaUmaVez(e21, ini.ReadInteger(SecaoRegistro, "e21", 0), texto21);
  if (!ini.ReadString(SecaoRegistro, "CancelamentoIncerto", "").empty()) {
    TVornRFDAlteracao u;
    u.Tipo = 'U';
    u.Entradas = {"coo=" + IntToStr(COO), "dia=" + DataParaAMD(DiaMovimento != 0 ? DiaMovimento : rfd.DiaMov())};
    const int64_t can0 = ini.ReadInteger(SecaoRegistro, "CancelamentoIncerto", -1);
    if (can0 >= 0) u.Esperado.push_back("can0=" + IntToStr(can0));
    rfd.CriaPasta(rfd.PastaAvulsos());
    // Named by the receipt: finishing it again after a stop writes the same file.
    GravaAvulsoSeparado(JuntaCaminho(rfd.PastaAvulsos(), "cancelamento" + InteiroComZeros(COO, 6) + ".jnl"), u);
  }

  ApagaESincroniza(ArquivoDiario());
  if (!ApagaArquivo(fsArquivoCupom) && Aberto()) throw Exception("Erro ao apagar o arquivo " + fsArquivoCupom);
  SincronizaPasta(PastaDoArquivo(fsArquivoCupom));
  LimpaCupom();
}

}  // namespace vorn
