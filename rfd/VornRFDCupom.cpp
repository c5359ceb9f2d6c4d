// The open fiscal receipt of the RFD writer, its state file, the record
// bodies of the logs (E14 receipts, E15 items, E16 other documents, E21
// payments) and the documents the writer is told of.
#include <cmath>
#include <cstdio>

#include "core/VornECF.h"
#include "core/VornUtil.h"
#include "platform/Ini.h"
#include "platform/Sistema.h"
#include "rfd/VornRFD.h"
#include "rfd/VornRFDArquivos.h"

namespace vorn {

namespace {

const char* const SeparadorHash = "|$|";
const char* const SecaoRegistro = "Registro";

// A text bound for a record field: no byte may end the record line, and the
// hash separator cannot appear inside a body (the body would be cut there).
std::string TextoRegistro(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  size_t p;
  while ((p = r.find(SeparadorHash)) != std::string::npos) r.replace(p, 3, "| $|");
  return r;
}

std::string Texto(const std::string& s, int largura) { return CompletaDireita(TextoRegistro(s), largura); }

// A text kept in the state file: one line, whatever the caller passed.
std::string TextoEstado(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  return r;
}

std::string Dinheiro(double valor, int largura, const std::string& campo) {
  return rfd::NumeroCampo(rfd::Centavos(valor), largura, campo);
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

int Contador(const std::string& texto) { return static_cast<int>(StrToIntDef(Trim(texto), 0)); }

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
  fsCancelado = 'N';
  TotalLiquido = 0;
  NomeConsumidor.clear();
  fsDoctoConsumidor.clear();
  ListaItens.clear();
  ListaPagamentos.clear();
}

void TVornRFDCupom::LeCupomIni() {
  LimpaCupom();
  std::string conteudo;
  if (!Aberto() || !LeArquivo(fsArquivoCupom, conteudo)) return;
  TMemIniFile ini(LinhasDeTexto(conteudo));
  AplicaDiario(ini);
  const std::string s = "Cupom";
  COO = static_cast<int>(ini.ReadInteger(s, "COO", COO));
  CCF = static_cast<int>(ini.ReadInteger(s, "CCF", CCF));
  DataEmissao = rfd::DataDeTexto(ini.ReadString(s, "DataEmissao", ""));
  Desconto = ini.ReadFloat(s, "Desconto", Desconto);
  TipoDesconto = Letra(ini.ReadString(s, "TipoDesconto", std::string(1, TipoDesconto)), TipoDesconto);
  Acrescimo = ini.ReadFloat(s, "Acrescimo", Acrescimo);
  TipoAcrescimo = Letra(ini.ReadString(s, "TipoAcrescimo", std::string(1, TipoAcrescimo)), TipoAcrescimo);
  OdemDA = Letra(ini.ReadString(s, "OdemDA", std::string(1, OdemDA)), OdemDA);
  AcrescimoCancelado = ini.ReadFloat(s, "AcrescimoCancelado", 0);
  SetCancelado(Letra(ini.ReadString(s, "Cancelado", "N"), 'N'));
  SubTotal = ini.ReadFloat(s, "SubTotal", SubTotal);
  TotalLiquido = ini.ReadFloat(s, "TotalLiquido", TotalLiquido);
  NomeConsumidor = ini.ReadString(s, "NomeConsumidor", NomeConsumidor);
  SetDoctoConsumidor(ini.ReadString(s, "DoctoConsumidor", fsDoctoConsumidor));

  for (size_t i = 0;; ++i) {
    const std::string sec = SecaoItem(i);
    const std::string descricao = ini.ReadString(sec, "Descricao", "*FIM*");
    if (descricao == "*FIM*") break;
    auto item = std::make_unique<TVornRFDItemCupom>();
    item->Descricao = descricao;
    item->Codigo = ini.ReadString(sec, "Codigo", "");
    item->Qtd = ini.ReadFloat(sec, "Qtd", 0);
    item->ValorUnit = ini.ReadFloat(sec, "ValorUnit", 0);
    item->Aliquota = ini.ReadString(sec, "Aliquota", "");
    item->Unidade = ini.ReadString(sec, "Unidade", "");
    item->Desconto = ini.ReadFloat(sec, "Desconto", 0);
    item->Acrescimo = ini.ReadFloat(sec, "Acrescimo", 0);
    item->QtdCancelada = ini.ReadFloat(sec, "QtdCancelada", 0);
    item->AcrescimoCancelado = ini.ReadFloat(sec, "AcrescimoCancelado", 0);
    item->SetCancelado(Letra(ini.ReadString(sec, "Cancelado", "N"), 'N'));
    ListaItens.push_back(std::move(item));
  }
  for (size_t i = 0;; ++i) {
    const std::string sec = SecaoPagamento(i);
    const std::string descricao = ini.ReadString(sec, "Descricao", "*FIM*");
    if (descricao == "*FIM*") break;
    auto pg = std::make_unique<TVornRFDPagamentoCupom>();
    pg->Descricao = descricao;
    pg->ValorPago = ini.ReadFloat(sec, "ValorPago", 0);
    pg->ValorEstornado = ini.ReadFloat(sec, "ValorEstornado", 0);
    ListaPagamentos.push_back(std::move(pg));
  }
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

void GravaItem(TCustomIniFile& ini, size_t i, const TVornRFDItemCupom& it) {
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
}

void GravaPagamento(TCustomIniFile& ini, size_t i, const TVornRFDPagamentoCupom& pg) {
  const std::string sec = SecaoPagamento(i);
  ini.WriteString(sec, "Descricao", TextoEstado(pg.Descricao));
  ini.WriteFloat(sec, "ValorPago", pg.ValorPago);
  GravaOpcional(ini, sec, "ValorEstornado", pg.ValorEstornado);
}

// The journal of the open receipt: one line per changed item or payment
// section, "<COO>/<CCF> TAB <section> TAB key=value ... TAB #<check>". State
// texts hold no control bytes, so TAB and the line end can only be ours.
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

std::string MarcaCupom(int coo, int ccf) { return IntToStr(coo) + "/" + IntToStr(ccf); }

}  // namespace

std::string TVornRFDCupom::ArquivoDiario() const {
  if (fsArquivoCupom.empty()) return {};
  const std::string nome = NomeDoArquivo(fsArquivoCupom);
  const size_t p = nome.rfind('.');
  return JuntaCaminho(PastaDoArquivo(fsArquivoCupom), (p == std::string::npos ? nome : nome.substr(0, p)) + ".jnl");
}

void TVornRFDCupom::AplicaDiario(TCustomIniFile& ini) const {
  std::string texto;
  if (!LeArquivo(ArquivoDiario(), texto)) return;
  const std::string marca =
      MarcaCupom(static_cast<int>(ini.ReadInteger("Cupom", "COO", 0)), static_cast<int>(ini.ReadInteger("Cupom", "CCF", 0)));
  size_t inicio = 0;
  while (inicio < texto.size()) {
    const size_t fim = texto.find('\n', inicio);
    // A line without its end is the piece of an append that never finished:
    // the change it carried was never reported done.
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
    // Lines of another receipt (left by a stop between its end and the
    // removal of the journal) are not this one's.
    if (campos.size() < 2 || campos[0] != marca) continue;
    for (size_t k = 2; k < campos.size(); ++k) {
      const size_t eq = campos[k].find('=');
      if (eq != std::string::npos) ini.WriteString(campos[1], campos[k].substr(0, eq), campos[k].substr(eq + 1));
    }
  }
}

void TVornRFDCupom::AnexaDiario(const std::string& secao, const TCustomIniFile& ini) {
  std::string corpo = MarcaCupom(COO, CCF) + SeparadorDiario + secao;
  for (const std::string& kv : ini.ReadSectionValues(secao)) corpo += SeparadorDiario + kv;
  std::string linha = corpo + SeparadorDiario + "#" + ChecagemDiario(corpo) + "\n";
  const std::string arquivo = ArquivoDiario();
  // After a stop in the middle of an append, the new line starts on a line
  // of its own, so the piece left behind cannot spoil it.
  if (!rfd::TerminaEmLinha(arquivo)) linha.insert(linha.begin(), '\n');
  try {
    rfd::AnexaRegistro(arquivo, linha);
  } catch (...) {
    try {
      LeCupomIni();
    } catch (...) {
    }
    throw;
  }
}

void TVornRFDCupom::RegistraSecao(const std::string& secao, const std::function<void(TCustomIniFile&)>& preenche) {
  if (!Aberto()) {
    GravaCupomIni();
    return;
  }
  TMemIniFile ini;
  preenche(ini);
  AnexaDiario(secao, ini);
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
  for (size_t i = 0; i < ListaItens.size(); ++i) GravaItem(ini, i, *ListaItens[i]);
  for (size_t i = ListaItens.size(); ini.SectionExists(SecaoItem(i)); ++i) ini.EraseSection(SecaoItem(i));
  for (size_t i = 0; i < ListaPagamentos.size(); ++i) GravaPagamento(ini, i, *ListaPagamentos[i]);
  for (size_t i = ListaPagamentos.size(); ini.SectionExists(SecaoPagamento(i)); ++i)
    ini.EraseSection(SecaoPagamento(i));
}

void TVornRFDCupom::GravaEstadoInteiro(TCustomIniFile& ini) {
  // A journal without its state file belongs to no open receipt: it goes
  // before the new receipt's file appears.
  const bool novo = !Aberto();
  if (novo) ApagaArquivo(ArquivoDiario());
  rfd::GravaEstado(fsArquivoCupom, TextoDeLinhas(ini.GetStrings()));
  // The state file now holds every change the journal held; replaying them
  // again would change nothing, so a journal left by a stop here is harmless.
  if (!novo) ApagaArquivo(ArquivoDiario());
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

// Items, their cancellations and payments of an open receipt go to its
// journal, one short line each: the cost of a change does not grow with the
// receipt. The state file takes them whole at the next full write.
void TVornRFDCupom::AdicionaItem(const std::string& codigo, const std::string& descricao, double qtd,
                                 double valorUnitario, const std::string& unidade, double descontoAcrescimo,
                                 const std::string& aliquota) {
  VerificaNovoItem();
  auto item = std::make_unique<TVornRFDItemCupom>();
  item->Codigo = codigo;
  item->Descricao = descricao;
  item->Qtd = qtd;
  item->ValorUnit = valorUnitario;
  item->Unidade = unidade;
  item->Aliquota = aliquota;
  if (descontoAcrescimo < 0)
    item->Desconto = std::fabs(descontoAcrescimo);
  else
    item->Acrescimo = descontoAcrescimo;
  ListaItens.push_back(std::move(item));
  const size_t i = ListaItens.size() - 1;
  RegistraSecao(SecaoItem(i), [&](TCustomIniFile& ini) { GravaItem(ini, i, *ListaItens[i]); });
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
  ListaItens[i]->SetCancelado('S');
  RegistraSecao(SecaoItem(i), [&](TCustomIniFile& ini) { ini.WriteString(SecaoItem(i), "Cancelado", "S"); });
}

void TVornRFDCupom::AdicionaPagamento(const std::string& descricao, double valor) {
  auto pg = std::make_unique<TVornRFDPagamentoCupom>();
  pg->Descricao = Copy(descricao, 1, 15);
  pg->ValorPago = valor;
  ListaPagamentos.push_back(std::move(pg));
  const size_t i = ListaPagamentos.size() - 1;
  RegistraSecao(SecaoPagamento(i), [&](TCustomIniFile& ini) { GravaPagamento(ini, i, *ListaPagamentos[i]); });
}

void TVornRFDCupom::FinalizaCupom() {
  if (!Aberto()) {
    LimpaCupom();
    return;
  }
  TVornRFD& rfd = *fsOwner;
  const std::string e14 = JuntaCaminho(rfd.DirLog(), "e14.txt");
  const std::string e15 = JuntaCaminho(rfd.DirLog(), "e15.txt");
  const std::string e21 = JuntaCaminho(rfd.DirLog(), "e21.txt");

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
    const bool arredonda = rfd.ECF()->Arredonda();
    const int gnf = Contador(rfd.ECF()->NumGNF());
    MontaIni(ini);
    ini.WriteString(SecaoRegistro, "Arredonda", arredonda ? "A" : "T");
    ini.WriteInteger(SecaoRegistro, "GNF", gnf);
    ini.WriteInteger(SecaoRegistro, "e14", rfd::TamanhoArquivo(e14));
    ini.WriteInteger(SecaoRegistro, "e15", rfd::TamanhoArquivo(e15));
    ini.WriteInteger(SecaoRegistro, "e21", rfd::TamanhoArquivo(e21));
    GravaEstadoInteiro(ini);
  }
  const char arredonda = Letra(ini.ReadString(SecaoRegistro, "Arredonda", "T"), 'T');
  const int gnf = static_cast<int>(ini.ReadInteger(SecaoRegistro, "GNF", 0));

  auto linha = [&](const std::string& corpo) {
    const std::string hash = rfd.CalculaHashLinha(corpo);
    return corpo + (hash.empty() ? std::string() : SeparadorHash + hash) + "\r\n";
  };

  // E14: the receipt's totals.
  const std::string corpo14 =
      rfd::NumeroCampo(CCF, 6, "CCF") + rfd::NumeroCampo(COO, 6, "COO") + DataParaAMD(DataEmissao) +
      Dinheiro(SubTotal, 14, "SubTotal") + Dinheiro(Desconto, 13, "Desconto") + std::string(1, TipoDesconto) +
      Dinheiro(Acrescimo, 13, "Acrescimo") + std::string(1, TipoAcrescimo) +
      Dinheiro(TotalLiquido, 14, "TotalLiquido") + std::string(1, fsCancelado) +
      Dinheiro(AcrescimoCancelado, 13, "AcrescimoCancelado") +
      std::string(1, OdemDA) + Texto(NomeConsumidor, 40) + ZerosEsquerda(fsDoctoConsumidor, 14);

  // E15: one line per item.
  std::string texto15;
  for (size_t i = 0; i < ListaItens.size(); ++i) {
    const TVornRFDItemCupom& it = *ListaItens[i];
    const int dq = CasasDecimais(it.Qtd);
    const int dv = CasasDecimais(it.ValorUnit);
    auto centavos = [arredonda](double v) {
      return arredonda == 'A' ? RoundTo2(v) : static_cast<double>(TruncaSeguro(v * 100)) / 100.0;
    };
    const double total = centavos(it.Qtd * it.ValorUnit - it.Desconto + it.Acrescimo);
    // A quantity cancelled afterwards is booked at the item's price, rounded
    // like the item.
    const double valorCancelado = centavos(it.QtdCancelada * it.ValorUnit);
    const std::string unidade = Trim(it.Unidade).empty() ? std::string("UN") : it.Unidade;
    const std::string corpo15 =
        rfd::NumeroCampo(COO, 6, "COO") + rfd::NumeroCampo(CCF, 6, "CCF") +
        rfd::NumeroCampo(static_cast<long long>(i + 1), 3, "Item") + Texto(it.Codigo, 14) +
        Texto(it.Descricao, 100) + rfd::NumeroCampo(RoundTiesEven(it.Qtd * std::pow(10.0, dq)), 7, "Qtd") +
        Texto(unidade, 3) + rfd::NumeroCampo(RoundTiesEven(it.ValorUnit * std::pow(10.0, dv)), 8, "ValorUnit") +
        Dinheiro(it.Desconto, 8, "Desconto") + Dinheiro(it.Acrescimo, 8, "Acrescimo") +
        Dinheiro(total, 14, "Total do item") + Texto(it.Aliquota, 7) + std::string(1, it.Cancelado()) +
        rfd::NumeroCampo(RoundTiesEven(it.QtdCancelada * std::pow(10.0, dq)), 7, "QtdCancelada") +
        Dinheiro(valorCancelado, 13, "ValorCancelado") + Dinheiro(it.AcrescimoCancelado, 13, "AcrescimoCancelado") +
        std::string(1, arredonda) + std::to_string(dq) + std::to_string(dv);
    texto15 += linha(corpo15);
  }

  // E21: one line per payment.
  std::string texto21;
  for (const auto& pg : ListaPagamentos)
    texto21 += linha(rfd::NumeroCampo(COO, 6, "COO") + rfd::NumeroCampo(CCF, 6, "CCF") +
                     rfd::NumeroCampo(gnf, 6, "GNF") + Texto(pg->Descricao, 15) +
                     Dinheiro(pg->ValorPago, 13, "ValorPago") + (pg->ValorEstornado != 0 ? "S" : "N") +
                     Dinheiro(pg->ValorEstornado, 13, "ValorEstornado"));

  AnexaUmaVez(e14, ini.ReadInteger(SecaoRegistro, "e14", 0), linha(corpo14));
  AnexaUmaVez(e15, ini.ReadInteger(SecaoRegistro, "e15", 0), texto15);
  AnexaUmaVez(e21, ini.ReadInteger(SecaoRegistro, "e21", 0), texto21);

  ApagaArquivo(ArquivoDiario());
  if (!ApagaArquivo(fsArquivoCupom) && Aberto()) throw Exception("Erro ao apagar o arquivo " + fsArquivoCupom);
  LimpaCupom();
}

// ---- the log writer ----

std::string TVornRFD::CalculaHashLinha(const std::string& corpo) {
  if (OnCalcHashLog) {
    std::string hash;
    OnCalcHashLog(corpo, hash);
    return hash;
  }
  std::string chave;
  if (OnGetKeyHashLog) OnGetKeyHashLog(chave);
  if (chave.empty()) chave = fsCNPJ;
  return InteiroComZeros(CalculaCRC16(corpo + chave), 8);
}

void TVornRFD::GravaLinhaLog(const std::string& arquivo, const std::string& corpo) {
  if (fsDirLog.empty()) throw Exception("VornRFD não está Ativo");
  const std::string hash = CalculaHashLinha(corpo);
  rfd::AnexaRegistro(JuntaCaminho(fsDirLog, arquivo),
                     corpo + (hash.empty() ? std::string() : SeparadorHash + hash) + "\r\n");
}

bool TVornRFD::ConfereHashLinha(std::string& linha) {
  const size_t p = linha.find(SeparadorHash);
  if (p == std::string::npos) return true;
  const std::string guardado = linha.substr(p + 3);
  linha = linha.substr(0, p);
  return Trim(guardado) == Trim(CalculaHashLinha(linha));
}

// ---- documents ----

void TVornRFD::AbreCupom() {
  ExigePastas();
  fsCupom->FinalizaCupom();
  VerificaDiaSeNecessario();
  ExigeECF();
  TVornRFDCupom& c = *fsCupom;
  c.CCF = Contador(fsECF->NumCCF());
  c.COO = Contador(fsECF->NumCupom());
  c.DataEmissao = Now();
  const TVornECFConsumidor* consumidor = fsECF->Consumidor();
  c.NomeConsumidor = consumidor ? consumidor->Nome : std::string();
  c.SetDoctoConsumidor(consumidor ? consumidor->Documento : std::string());
  c.GravaCupomIni();
}

void TVornRFD::VendeItem(const std::string& codigo, const std::string& descricao, double qtd, double valorUnitario,
                         const std::string& unidade, double descontoAcrescimo, const std::string& aliquota) {
  ExigePastas();
  fsCupom->AdicionaItem(codigo, descricao, qtd, valorUnitario, unidade, descontoAcrescimo, aliquota);
}

void TVornRFD::SubTotalizaCupom(double descontoAcrescimo) {
  ExigePastas();
  ExigeECF();
  TVornRFDCupom& c = *fsCupom;
  if (descontoAcrescimo > 0)
    c.Acrescimo = descontoAcrescimo;
  else
    c.Desconto = std::fabs(descontoAcrescimo);
  c.TotalLiquido = fsECF->Subtotal();
  c.SubTotal = RoundTo2(c.TotalLiquido - descontoAcrescimo);
  c.GravaCupomIni();
}

void TVornRFD::FechaCupom() {
  ExigePastas();
  ExigeECF();
  const TVornECFConsumidor* consumidor = fsECF->Consumidor();
  if (consumidor && (!consumidor->Nome.empty() || !consumidor->Endereco.empty() || !consumidor->Documento.empty())) {
    fsCupom->NomeConsumidor = consumidor->Nome;
    fsCupom->SetDoctoConsumidor(consumidor->Documento);
  }
  fsCupom->GravaCupomIni();
}

void TVornRFD::CancelaCupom(int COO) {
  ExigePastas();
  if (fsCupom->Aberto() && COO == fsCupom->COO) {
    fsCupom->SetCancelado('S');
    fsCupom->GravaCupomIni();
    fsCupom->FinalizaCupom();
    return;
  }
  // A receipt of another COO still waiting for its records (the program
  // stopped while finishing it) is finished first, as the next document
  // would: its line must be in the log before the last line is taken, and
  // must not be written again after that line was changed.
  fsCupom->FinalizaCupom();
  // The receipt was already finished: its line is the last of the log.
  const std::string arq = JuntaCaminho(fsDirLog, "e14.txt");
  std::string conteudo;
  if (!LeArquivo(arq, conteudo)) throw Exception("Arquivo " + arq + " não encontrado.");
  TLinhas linhas = LinhasDeTexto(conteudo);
  while (!linhas.empty() && linhas.back().empty()) linhas.pop_back();
  if (linhas.empty()) throw Exception("Arquivo " + arq + " não contém registros.");
  std::string& ultima = linhas.back();
  const size_t p = ultima.find(SeparadorHash);
  if (p != std::string::npos) ultima = ultima.substr(0, p);
  if (ultima.size() < 77) throw Exception("Registro E14 inválido em " + arq);
  ultima[76] = 'S';
  const std::string hash = CalculaHashLinha(ultima);
  if (!hash.empty()) ultima += SeparadorHash + hash;
  rfd::PassoGravacao("registro");
  GravaArquivoAtomico(arq, TextoDeLinhas(linhas));
}

void TVornRFD::CancelaItemVendido(int numItem) {
  ExigePastas();
  fsCupom->CancelaItem(numItem);
}

void TVornRFD::VerificaCupomAberto() {
  ExigePastas();
  if (!fsCupom->Aberto())
    throw Exception("Nenhum cupom aberto no registro (RFD): a alteração do cupom não pode ser registrada");
}

void TVornRFD::VerificaItemCupom(int numItem) {
  VerificaCupomAberto();
  const int n = static_cast<int>(fsCupom->ListaItens.size());
  if (numItem == 0 ? n == 0 : (numItem < 1 || numItem > n))
    throw Exception("Item " + IntToStr(numItem) + " não registrado no cupom (RFD: " + IntToStr(n) +
                    " itens): a alteração do item não pode ser registrada");
}

namespace {

// The payment an amount can be taken back from: the last one of the method
// with that much left.
TVornRFDPagamentoCupom* PagamentoEstornavel(TVornRFDCupom& c, const std::string& descricao, double valor) {
  const std::string d = Copy(descricao, 1, 15);
  for (auto it = c.ListaPagamentos.rbegin(); it != c.ListaPagamentos.rend(); ++it)
    if ((*it)->Descricao == d && RoundTo2((*it)->ValorPago - (*it)->ValorEstornado) >= RoundTo2(valor))
      return it->get();
  return nullptr;
}

}  // namespace

void TVornRFD::VerificaEstorno(const std::string& descricaoEstornar, double valor) {
  VerificaCupomAberto();
  if (!PagamentoEstornavel(*fsCupom, descricaoEstornar, valor))
    throw Exception("Nenhum pagamento \"" + descricaoEstornar + "\" de " + FloatToStr(RoundTo2(valor)) +
                    " registrado no cupom (RFD): o estorno não pode ser registrado");
}

TVornRFDItemCupom& TVornRFD::ItemCupom(int numItem) {
  VerificaItemCupom(numItem);
  auto& itens = fsCupom->ListaItens;
  return *itens[numItem == 0 ? itens.size() - 1 : static_cast<size_t>(numItem - 1)];
}

void TVornRFD::DescontoAcrescimoItemAnterior(double descontoAcrescimo, bool percentual) {
  TVornRFDItemCupom& it = ItemCupom(0);
  double v = descontoAcrescimo;
  if (percentual) v = RoundTo2(RoundTo2(it.Qtd * it.ValorUnit) * v / 100);
  if (v < 0)
    it.Desconto = RoundTo2(it.Desconto + std::fabs(v));
  else
    it.Acrescimo = RoundTo2(it.Acrescimo + v);
  fsCupom->GravaCupomIni();
}

void TVornRFD::CancelaItemVendidoParcial(int numItem, double quantidade) {
  TVornRFDItemCupom& it = ItemCupom(numItem);
  it.QtdCancelada = std::round((it.QtdCancelada + std::fabs(quantidade)) * 1000) / 1000;
  fsCupom->GravaCupomIni();
}

void TVornRFD::CancelaDescontoAcrescimoItem(int numItem) {
  TVornRFDItemCupom& it = ItemCupom(numItem);
  it.Desconto = 0;
  it.AcrescimoCancelado = RoundTo2(it.AcrescimoCancelado + it.Acrescimo);
  it.Acrescimo = 0;
  fsCupom->GravaCupomIni();
}

void TVornRFD::CancelaDescontoAcrescimoSubTotal(char tipo) {
  VerificaCupomAberto();
  TVornRFDCupom& c = *fsCupom;
  const char t = (tipo >= 'a' && tipo <= 'z') ? static_cast<char>(tipo - 32) : tipo;
  if (t == 'D') {
    c.TotalLiquido = RoundTo2(c.TotalLiquido + c.Desconto);
    c.Desconto = 0;
  } else if (t == 'A') {
    c.TotalLiquido = RoundTo2(c.TotalLiquido - c.Acrescimo);
    c.AcrescimoCancelado = RoundTo2(c.AcrescimoCancelado + c.Acrescimo);
    c.Acrescimo = 0;
  } else {
    return;
  }
  c.GravaCupomIni();
}

void TVornRFD::EstornaPagamento(const std::string& descricaoEstornar, const std::string& descricaoEfetivar,
                                double valor) {
  VerificaEstorno(descricaoEstornar, valor);
  TVornRFDPagamentoCupom* pg = PagamentoEstornavel(*fsCupom, descricaoEstornar, valor);
  pg->ValorEstornado = RoundTo2(pg->ValorEstornado + valor);
  fsCupom->AdicionaPagamento(descricaoEfetivar, valor);
}

void TVornRFD::Documento(const std::string& tipo) { RegistraDocumento(tipo, true); }

void TVornRFD::RegistraDocumento(const std::string& tipo, bool verificaDia) {
  ExigePastas();
  fsCupom->FinalizaCupom();
  if (verificaDia) VerificaDiaSeNecessario();
  ExigeECF();
  const std::string t = UpperCase(CompletaDireita(TextoRegistro(tipo), 2));
  const std::string corpo = rfd::NumeroCampo(Contador(fsECF->NumCupom()), 6, "COO") +
                            rfd::NumeroCampo(Contador(fsECF->NumGNF()), 6, "GNF") +
                            (t == "RG" ? rfd::NumeroCampo(Contador(fsECF->NumGRG()), 6, "GRG") : "000000") +
                            (t == "CC" ? rfd::NumeroCampo(Contador(fsECF->NumCDC()), 4, "CDC") : "0000") +
                            (t == "RZ" ? rfd::NumeroCampo(Contador(fsECF->NumCRZ()), 6, "CRZ") : "000000") + t +
                            DataHoraParaAMD(Now());
  GravaLinhaLog("e16.txt", corpo);
}

void TVornRFD::EfetuaPagamento(const std::string& descricao, double valor) {
  ExigePastas();
  if (fsCupom->Aberto()) {
    fsCupom->AdicionaPagamento(descricao, valor);
    return;
  }
  ExigeECF();
  const std::string corpo = rfd::NumeroCampo(Contador(fsECF->NumCupom()), 6, "COO") +
                            rfd::NumeroCampo(Contador(fsECF->NumCCF()), 6, "CCF") +
                            rfd::NumeroCampo(Contador(fsECF->NumGNF()), 6, "GNF") + Texto(Copy(descricao, 1, 15), 15) +
                            Dinheiro(valor, 13, "Valor") + "N" + std::string(13, '0');
  GravaLinhaLog("e21.txt", corpo);
}

}  // namespace vorn
