/*
 * Builds the Z-reduction INI text from the figures a driver read, and parses such a text back into
 * plain fields. ZAliquotasDe and ZNaoFiscaisDe turn the printer's lists into the entries
 * TextoReducaoZ writes, ChaveAliquotaZ and ChaveNaoFiscalZ give their keys, and Linha and Secao
 * assemble every line in the CR LF form. LeTextoReducaoZ walks the lines with the current section
 * name as its only state, so a value line counts only under the header last seen before it.
 */
#include "core/VornZ.h"

#include <cctype>

#include "core/VornUtil.h"
#include "platform/Texto.h"

namespace vorn {

namespace {

const char* const FimLinha = "\r\n";

// Writes one value line: key "NumCOO" and value "001234" give "NumCOO = 001234" followed by CR LF.
void Linha(std::string& t, const std::string& chave, const std::string& valor) {
  t += chave;
  t += " = ";
  t += valor;
  t += FimLinha;
}

// The leading CR LF follows the CR LF that ended the previous line, so each section after [ECF] is
// preceded by one empty line.
void Secao(std::string& t, const char* nome) {
  t += FimLinha;
  t += '[';
  t += nome;
  t += ']';
  t += FimLinha;
}

}  // namespace

std::vector<TVornZAliquota> ZAliquotasDe(const TVornECFAliquotas& lista) {
  std::vector<TVornZAliquota> r;
  for (const auto& a : lista) {
    // Null entries of the printer's list are skipped, so the result may be shorter than the list
    // but keeps the order of the rest.
    if (!a) continue;
    r.push_back({a->Indice, a->Tipo(), a->Aliquota, a->Total});
  }
  return r;
}

std::vector<TVornZNaoFiscal> ZNaoFiscaisDe(const TVornECFComprovantesNaoFiscais& lista) {
  std::vector<TVornZNaoFiscal> r;
  for (const auto& n : lista) {
    if (!n) continue;
    r.push_back({n->Indice, n->Descricao, n->Total});
  }
  return r;
}

std::string ChaveAliquotaZ(const TVornZAliquota& a) {
  // The rate's true hundredths: 17.40 is 1739.9999999999998 once multiplied in
  // binary, so a bare truncation would give 1739; TruncaSeguro rounds at the
  // ninth decimal first.
  char tipo = static_cast<char>(std::toupper(static_cast<unsigned char>(a.Tipo)));
  // CompletaDireita also cuts the index to its first two characters, so index "1" with kind T at
  // 18 % gives the key "1 T1800".
  return CompletaDireita(a.Indice, 2, ' ') + tipo + InteiroComZeros(TruncaSeguro(a.Aliquota * 100.0), 4);
}

std::string ChaveNaoFiscalZ(const TVornZNaoFiscal& n) {
  return CompletaDireita(n.Indice, 2, ' ') + "_" + n.Descricao;
}

std::string TextoReducaoZ(const TVornDadosReducaoZ& d) {
  std::string t = "[ECF]";
  t += FimLinha;
  if (d.DataMovimento) Linha(t, "DataMovimento", FormatDateTime("dd/mm/yy", *d.DataMovimento));
  if (d.NumSerie) Linha(t, "NumSerie", *d.NumSerie);
  if (d.NumLoja) Linha(t, "NumLoja", *d.NumLoja);
  if (d.NumECF) Linha(t, "NumECF", *d.NumECF);
  if (d.NumCOO) Linha(t, "NumCOO", *d.NumCOO);
  if (d.NumCRZ) Linha(t, "NumCRZ", *d.NumCRZ);
  if (d.NumCRO) Linha(t, "NumCRO", *d.NumCRO);

  Secao(t, "Aliquotas");
  // Accumulated from the written totals only, for the computed VendaBruta below; it stays 0 when
  // the list is absent.
  double somaAliquotas = 0;
  if (d.Aliquotas) {
    for (const auto& a : *d.Aliquotas) {
      Linha(t, ChaveAliquotaZ(a), FloatToStr(a.Total));
      somaAliquotas += a.Total;
    }
  }

  Secao(t, "OutrasICMS");
  if (d.TotalSubstituicaoTributaria) Linha(t, "TotalSubstituicaoTributaria", FloatToStr(*d.TotalSubstituicaoTributaria));
  if (d.TotalNaoTributado) Linha(t, "TotalNaoTributado", FloatToStr(*d.TotalNaoTributado));
  if (d.TotalIsencao) Linha(t, "TotalIsencao", FloatToStr(*d.TotalIsencao));

  Secao(t, "NaoFiscais");
  double somaNaoFiscais = 0;
  if (d.NaoFiscais) {
    for (const auto& n : *d.NaoFiscais) {
      Linha(t, ChaveNaoFiscalZ(n), FloatToStr(n.Total));
      somaNaoFiscais += n.Total;
    }
  }

  Secao(t, "Totalizadores");
  if (d.TotalDescontos) Linha(t, "TotalDescontos", FloatToStr(*d.TotalDescontos));
  if (d.TotalCancelamentos) Linha(t, "TotalCancelamentos", FloatToStr(*d.TotalCancelamentos));
  if (d.TotalAcrescimos) Linha(t, "TotalAcrescimos", FloatToStr(*d.TotalAcrescimos));
  // A sum with a missing part would be a wrong figure in the registry, so it
  // is left out like any value that cannot be produced. Sums of cents are
  // brought back to cents so binary noise never reaches the text.
  if (d.NaoFiscais && !d.NaoFiscaisIncompletos) Linha(t, "TotalNaoFiscal", FloatToStr(RoundTo2(somaNaoFiscais)));
  // The printer's own figure wins. Otherwise gross sales are the rate totals plus the three
  // other-ICMS figures, discounts and cancellations, without TotalAcrescimos. That sum is written
  // only when the rate list is complete and each of those five figures is known.
  if (d.VendaBruta) {
    Linha(t, "VendaBruta", FloatToStr(RoundTo2(*d.VendaBruta)));
  } else if (d.Aliquotas && !d.AliquotasIncompletas && d.TotalSubstituicaoTributaria && d.TotalNaoTributado && d.TotalIsencao && d.TotalDescontos &&
      d.TotalCancelamentos) {
    double venda = somaAliquotas + *d.TotalSubstituicaoTributaria + *d.TotalNaoTributado + *d.TotalIsencao +
                   *d.TotalDescontos + *d.TotalCancelamentos;
    Linha(t, "VendaBruta", FloatToStr(RoundTo2(venda)));
  }
  if (d.GrandeTotal) Linha(t, "GrandeTotal", FloatToStr(*d.GrandeTotal));
  return t;
}

// ---- reading ----

bool TVornReducaoZLida::DoDia(TDateTime dia) const {
  // Only outer blanks of the stored date are ignored; any other difference in form, such as a
  // four-digit year, makes the day not match.
  return Trim(DataMovimento) == FormatDateTime("dd/mm/yy", dia);
}

TVornReducaoZLida LeTextoReducaoZ(const std::string& texto) {
  TVornReducaoZLida r;
  std::string secao;
  for (const std::string& bruta : LinhasDeTexto(texto)) {
    std::string linha = TrimRight(bruta);
    std::string semEsquerda = TrimLeft(linha);
    // Lines that are empty after trimming, or whose first non-blank character is ';', are spacing
    // or comments and are skipped.
    if (semEsquerda.empty() || semEsquerda[0] == ';') continue;
    if (semEsquerda[0] == '[') {
      int fecha = Pos("]", semEsquerda);
      // The section name is the text between '[' and the first ']'. In "[ECF]", ']' is at 5, so
      // Copy from 2 for 3 characters gives "ECF"; with no ']' the name runs to the end of the
      // line.
      secao = Trim(fecha > 0 ? Copy(semEsquerda, 2, fecha - 2) : CopyDe(semEsquerda, 2));
      continue;
    }
    int igual = Pos("=", linha);
    // A line with no '=' carries nothing and is dropped; lines before any header, or under an
    // unknown section or key, are read but stored nowhere.
    if (igual <= 0) continue;
    // The key keeps its left side as written: the first two characters of a
    // rate key are the padded index, whatever they hold.
    std::string chave = TrimRight(Copy(linha, 1, igual - 1));
    std::string valor = Trim(CopyDe(linha, igual + 1));
    double numero = StrToFloatDef(valor, 0);

    if (SameText(secao, "ECF")) {
      std::string k = Trim(chave);
      // A key repeated within a section keeps the value of its last line.
      if (SameText(k, "DataMovimento")) r.DataMovimento = valor;
      else if (SameText(k, "DataHoraEmissao")) r.DataHoraEmissao = valor;
      else if (SameText(k, "NumSerie")) r.NumSerie = valor;
      else if (SameText(k, "NumLoja")) r.NumLoja = valor;
      else if (SameText(k, "NumECF")) r.NumECF = valor;
      else if (SameText(k, "NumCOO")) r.NumCOO = valor;
      else if (SameText(k, "NumCRZ")) r.NumCRZ = valor;
      else if (SameText(k, "NumCRO")) r.NumCRO = valor;
    } else if (SameText(secao, "Aliquotas")) {
      // Every rate line is appended, duplicates included; for "01T1800" the kind-and-rate part is
      // "T1800".
      r.Aliquotas.push_back({chave, CopyDe(chave, 3), numero});
    } else if (SameText(secao, "OutrasICMS")) {
      std::string k = Trim(chave);
      if (SameText(k, "TotalSubstituicaoTributaria")) r.TotalSubstituicaoTributaria = numero;
      else if (SameText(k, "TotalNaoTributado")) r.TotalNaoTributado = numero;
      else if (SameText(k, "TotalIsencao")) r.TotalIsencao = numero;
    } else if (SameText(secao, "Totalizadores")) {
      std::string k = Trim(chave);
      if (SameText(k, "TotalDescontos")) r.TotalDescontos = numero;
      else if (SameText(k, "TotalCancelamentos")) r.TotalCancelamentos = numero;
      else if (SameText(k, "TotalAcrescimos")) r.TotalAcrescimos = numero;
      else if (SameText(k, "TotalNaoFiscal")) r.TotalNaoFiscal = numero;
      else if (SameText(k, "VendaBruta")) r.VendaBruta = numero;
      else if (SameText(k, "GrandeTotal")) r.GrandeTotal = numero;
    }
  }
  return r;
}

}  // namespace vorn
