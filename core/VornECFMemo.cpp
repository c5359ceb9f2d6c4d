// The receipt mirror of TVornECF: what the component prints is rendered as
// text or HTML from the layout in MemoParams and handed to the memo control
// (MemoBobina) and to the event OnBobinaAdicionaLinhas.
#include <climits>
#include <string>

#include "core/VornECF.h"
#include "core/VornUtil.h"
#include "platform/DataHora.h"
#include "platform/Ini.h"
#include "platform/Texto.h"

namespace vorn {

namespace {

// A figure the mirror reads from the printer after a step the printer took.
// A reading changes nothing on the printer, so a lost or damaged answer is
// asked once more: failing the call here would report as failed a document
// the printer holds as asked, and invite the application to undo or repeat it.
template <class Le>
auto LeituraDoEspelho(Le le) -> decltype(le()) {
  try {
    return le();
  } catch (const EVornECFErro&) {
    return le();
  }
}

// Version text of the <code>vorn</code> tag.
constexpr const char* VersaoVorn = "0.8.9b";

// Amounts in the mirror: thousands grouped, two decimals, local separators.
constexpr const char* MascaraValor = "#,###,##0.00";

// The endings after which an HTML line needs no "<br>" of its own.
constexpr const char* FinaisSemQuebra = "</center></left></right></table><br><hr>";

// A width a line layout can hold. A layout asking for less than one column,
// or for a line wider than any paper, keeps the width it had.
constexpr int64_t ColunasMaximo = 9999;

std::string ValorMemo(double valor) { return FormatFloat(MascaraValor, valor); }

// CR, LF and CR LF all become CR LF.
std::string AjustaQuebras(const std::string& texto) {
  std::string r;
  r.reserve(texto.size() + 8);
  for (size_t i = 0; i < texto.size(); ++i) {
    const char c = texto[i];
    if (c == '\r') {
      r += "\r\n";
      if (i + 1 < texto.size() && texto[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      r += "\r\n";
    } else {
      r += c;
    }
  }
  return r;
}

// Splits at CR LF, CR or LF. With `ultimaVazia` a break at the very end gives
// one more, empty, line (as a memo shows it); without, it only ends the last
// line (as a line list reads a text).
TLinhas DivideLinhas(const std::string& texto, bool ultimaVazia) {
  TLinhas linhas;
  std::string atual;
  bool pendente = false;  // a line started (text or a break seen)
  for (size_t i = 0; i < texto.size(); ++i) {
    const char c = texto[i];
    if (c == '\r' || c == '\n') {
      linhas.push_back(atual);
      atual.clear();
      pendente = false;
      if (c == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n') ++i;
    } else {
      atual += c;
      pendente = true;
    }
  }
  if (pendente) linhas.push_back(atual);
  else if (ultimaVazia && !texto.empty()) linhas.push_back(std::string());
  return linhas;
}

// Replaces every occurrence of `de` (compared ignoring ASCII case) by `para`.
std::string TrocaSemCaixa(const std::string& texto, const std::string& de, const std::string& para) {
  if (de.empty()) return texto;
  const std::string minusculo = LowerCase(texto);
  const std::string chave = LowerCase(de);
  std::string r;
  size_t ini = 0;
  for (;;) {
    const size_t p = minusculo.find(chave, ini);
    if (p == std::string::npos) break;
    r.append(texto, ini, p - ini);
    r += para;
    ini = p + chave.size();
  }
  r.append(texto, ini, std::string::npos);
  return r;
}

bool ContemSemCaixa(const std::string& texto, const std::string& trecho) {
  return LowerCase(texto).find(LowerCase(trecho)) != std::string::npos;
}

// Removes the tags of a line. A "<" opens a tag only when a ">" follows it
// somewhere later in the line; the tag ends at the first such ">".
std::string RemoveTags(const std::string& linha) {
  std::string r;
  r.reserve(linha.size());
  size_t i = 0;
  while (i < linha.size()) {
    if (linha[i] == '<') {
      const size_t fim = linha.find('>', i + 1);
      if (fim == std::string::npos) {
        // No ">" later: nothing from here on can be a tag.
        r.append(linha, i, std::string::npos);
        break;
      }
      i = fim + 1;
    } else {
      r += linha[i++];
    }
  }
  return r;
}

// The lines of one section by the LIN rule: LIN000 upward until a key is
// missing or holds "*FIM*"; each line followed by CR LF.
std::string LeLinhasSecao(const TMemIniFile& ini, const std::string& secao) {
  std::string r;
  for (int64_t i = 0;; ++i) {
    const std::string chave = "LIN" + (i < 1000 ? InteiroComZeros(i, 3) : IntToStr(i));
    if (!ini.ValueExists(secao, chave)) break;
    const std::string valor = ini.ReadString(secao, chave, "");
    if (valor == "*FIM*") break;
    r += valor + "\r\n";
  }
  return r;
}

std::string TabelaDuasColunas(const std::string& esquerda, const std::string& direita) {
  return "<table width=100%><tr><td align=left>" + esquerda + "</td><td align=right>" + direita +
         "</td></tr></table>";
}

}  // namespace

TLinhas MemoParamsPadrao() {
  return {
      "[Cabecalho]",
      "LIN000=<center><b>Nome da Empresa</b></center>",
      "LIN001=<center>Nome da Rua , 1234  -  Bairro</center>",
      "LIN002=<center>Cidade  -  UF  -  99999-999</center>",
      "LIN003=<center>CNPJ: 01.234.567/0001-22    IE: 012.345.678.90</center>",
      "LIN004=<table width=100%><tr><td align=left><code>Data</code> <code>Hora</code></td>"
      "<td align=right>COO: <b><code>NumCupom</code></b></td></tr></table>",
      "LIN005=<hr>",
      " ",
      "[Cabecalho_Item]",
      "LIN000=ITEM   CODIGO     DESCRICAO",
      "LIN001=QTD         x UNITARIO       Aliq     VALOR (R$)",
      "LIN002=<hr>",
      "MascaraItem=III CCCCCCCCCCCCC DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDQQQQQQQQ UU x VVVVVVVVVVVVV AAAAAA "
      "TTTTTTTTTTTTT",
      " ",
      "[Rodape]",
      "LIN000=<hr>",
      "LIN001=<table width=100%><tr><td align=left><code>Data</code> <code>Hora</code></td>"
      "<td align=right>Projeto Vorn: <b><code>VORN</code></b></td></tr></table>",
      "LIN002=<center>Obrigado Volte Sempre</center>",
      "LIN003=<hr>",
      " ",
      "[Formato]",
      "Colunas=48",
      "HTML=1",
      "HTML_Title_Size=2",
      "HTML_Font=<font size=\"2\" face=\"Lucida Console\">",
  };
}

void TVornECF::SetMemoBobina(TMemo* m) {
  if (m == fsMemoBobina) return;
  // Watch the new memo for being freed and stop watching the old one.
  if (fsMemoBobina) RemoveFreeNotification(fsMemoBobina);
  fsMemoBobina = m;
  if (m) FreeNotification(m);
}

bool TVornECF::MemoAtivo() const { return fsMemoBobina != nullptr || static_cast<bool>(OnBobinaAdicionaLinhas); }

void TVornECF::CarregaMemoParams() {
  // Read as an INI text in memory; the layout is never written anywhere.
  const TMemIniFile ini(fsMemoParams);

  const int64_t colunas = ini.ReadInteger("Formato", "Colunas", fsMemoColunas);
  if (colunas >= 1 && colunas <= ColunasMaximo) fsMemoColunas = static_cast<int>(colunas);
  fsMemoHTML = ini.ReadBool("Formato", "HTML", fsMemoHTML);
  const int64_t titulo = ini.ReadInteger("Formato", "HTML_Title_Size", fsMemoHTMLTitleSize);
  if (titulo >= INT_MIN && titulo <= INT_MAX) fsMemoHTMLTitleSize = static_cast<int>(titulo);
  fsMemoHTMLFont = ini.ReadString("Formato", "HTML_Font", fsMemoHTMLFont);
  fsMemoMascItens = ini.ReadString("Cabecalho_Item", "MascaraItem", fsMemoMascItens);

  fsMemoCabecalho = LeLinhasSecao(ini, "Cabecalho");
  fsMemoRodape = LeLinhasSecao(ini, "Rodape");
  fsMemoCabItens = LeLinhasSecao(ini, "Cabecalho_Item");
}

std::string TVornECF::MemoTrocaTags(const std::string& texto) {
  static const std::string abre = "<code>";
  static const std::string fecha = "</code>";
  std::string r = texto;
  // Where the search for the next tag starts. A value read from the printer is
  // data, not layout: the search goes on after it, so a value holding tags of
  // its own can never keep the loop alive. A name left in place is searched
  // again, as the text is scanned from where it lies.
  size_t inicio = 0;
  for (;;) {
    const std::string minusculo = LowerCase(r);
    const size_t p1 = minusculo.find(abre, inicio);
    if (p1 == std::string::npos) break;
    const size_t pNome = p1 + abre.size();
    const size_t p2 = minusculo.find(fecha, pNome);
    if (p2 == std::string::npos) break;  // an unclosed tag stays as written

    const std::string nome = LowerCase(r.substr(pNome, p2 - pNome));
    std::string valor;
    bool dado = true;
    if (nome == "data") {
      const TDateTime agora = Now();
      const std::string sep(1, FormatSettings().TimeSeparator);
      valor = FormatDateTime("dd", agora) + sep + FormatDateTime("mm", agora) + sep + FormatDateTime("yy", agora);
    } else if (nome == "hora") {
      valor = FormatDateTime("hh:nn:ss", Now());
    } else if (nome == "numcupom" || nome == "numcoo") {
      valor = LeituraDoEspelho([this] { return NumCupom(); });
    } else if (nome == "numserie") {
      valor = LeituraDoEspelho([this] { return NumSerie(); });
    } else if (nome == "numecf") {
      valor = NumECF();
    } else if (nome == "vorn") {
      valor = VersaoVorn;
    } else {
      valor = nome;
      dado = false;
    }
    r = r.substr(0, p1) + valor + r.substr(p2 + fecha.size());
    inicio = dado ? p1 + valor.size() : p1;
  }
  return r;
}

void TVornECF::MemoAdicionaLinhas(const std::string& linhas) {
  if (linhas.empty() || !MemoAtivo()) return;

  const TLinhas lista = DivideLinhas(MemoTrocaTags(AjustaQuebras(linhas)), false);

  std::string bloco;
  if (fsMemoHTML) {
    const std::string finais = FinaisSemQuebra;
    for (std::string linha : lista) {
      const std::string fim = LowerCase(linha.size() > 9 ? linha.substr(linha.size() - 9) : linha);
      // An empty ending occurs nowhere, so an empty line gets its "<br>" too.
      if (fim.empty() || finais.find(fim) == std::string::npos) linha += "<br>";
      linha = StringReplaceAll(linha, "  ", "&nbsp;&nbsp;");
      if (!linha.empty() && linha[0] == ' ') linha = "&nbsp;" + linha.substr(1);
      bloco += linha;
    }
    if (!fsMemoHTMLFont.empty()) bloco = fsMemoHTMLFont + bloco + "</font>";
  } else {
    for (size_t i = 0; i < lista.size(); ++i) {
      std::string linha = lista[i];
      if (LowerCase(Trim(linha)) == "<hr>") {
        linha = StringOfChar('-', fsMemoColunas);
      } else {
        linha = TrocaSemCaixa(linha, "<br>", "\r\n");
        const bool centro = ContemSemCaixa(linha, "<center>");
        const bool tabela = ContemSemCaixa(linha, "<tr>");
        if (tabela) {
          linha = TrocaSemCaixa(linha, "</td>", "|");
          const size_t ultima = linha.rfind('|');
          if (ultima != std::string::npos) linha.erase(ultima, 1);
        }
        linha = RemoveTags(linha);
        if (tabela)
          linha = DistribuiEspacos(linha, fsMemoColunas, '|', ' ');
        else if (centro)
          linha = CompletaCentro(linha, fsMemoColunas, ' ');
      }
      if (i > 0) bloco += "\r\n";
      bloco += linha;
    }
  }

  if (fsMemoBobina) {
    for (const std::string& l : DivideLinhas(bloco, true)) fsMemoBobina->Lines.push_back(l);
    if (bloco.empty()) fsMemoBobina->Lines.push_back(std::string());
  }
  if (OnBobinaAdicionaLinhas) OnBobinaAdicionaLinhas(bloco, fsMemoOperacao);
}

void TVornECF::MemoCabecalho() {
  if (!MemoAtivo()) return;
  CarregaMemoParams();
  MemoAdicionaLinhas(fsMemoCabecalho);
  fsMemoItens = 0;
  fsSubTotalPagto = 0;
}

void TVornECF::MemoTitulo(const std::string& titulo) {
  const std::string h = IntToStr(fsMemoHTMLTitleSize);
  MemoAdicionaLinhas("<h" + h + "><center>" + titulo + "</center></h" + h + ">");
}

void TVornECF::MemoSubTotaliza(double descontoAcrescimo) {
  if (!MemoAtivo()) return;
  fsMemoOperacao = "subtotalizanaofiscal";
  fsSubTotalPagto = LeituraDoEspelho([this] { return Subtotal(); });
  if (descontoAcrescimo != 0) {
    MemoAdicionaLinhas(TabelaDuasColunas("<b>SUBTOTAL   R$</b>", ValorMemo(fsSubTotalPagto - descontoAcrescimo)));
    const std::string tipo = descontoAcrescimo > 0 ? "Acrescimo" : "Desconto ";
    MemoAdicionaLinhas(TabelaDuasColunas("<b>" + tipo + "  R$</b>", ValorMemo(descontoAcrescimo)));
  }
  MemoTitulo(TabelaDuasColunas("TOTAL  R$", ValorMemo(fsSubTotalPagto)));
  fsMemoItens = 0;
}

void TVornECF::MemoEfetuaPagamento(const std::string& descricao, const std::string& observacao, double valor) {
  if (!MemoAtivo()) return;
  fsMemoOperacao = "efetuapagamento";
  ++fsMemoItens;  // counts the payments of this receipt
  MemoAdicionaLinhas(TabelaDuasColunas("<b>" + descricao + "</b>", ValorMemo(valor)));
  // An empty observation still gives its (empty) line.
  MemoAdicionaLinhas(QuebraLinhas(observacao, fsMemoColunas, 2));

  const double pago = LeituraDoEspelho([this] { return TotalPago(); });
  if (pago >= fsSubTotalPagto) {
    if (fsMemoItens > 1) MemoAdicionaLinhas(TabelaDuasColunas("<b>S O M A  R$</b>", ValorMemo(pago)));
    if (pago > fsSubTotalPagto)
      MemoTitulo(TabelaDuasColunas("TROCO  R$", ValorMemo(RoundTo2(pago - fsSubTotalPagto))));
  }
}

}  // namespace vorn
