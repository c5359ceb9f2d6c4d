/*
 * Checks values before they fill fixed-width command fields, and checks fields read back from
 * replies. Outgoing numbers pass through ValorCampo, which scales, rounds and range-checks them,
 * and are then zero-filled. Codes and dates have their own checks. Every outgoing refusal goes
 * through RecusaCampo. The reply readers raise EVornECFSemResposta instead, and ContadorAdiante
 * steps counters that wrap.
 */
#include "drivers/comum/Campos.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/VornECFClass.h"
#include "core/VornUtil.h"

namespace vorn {

namespace {

std::string TextoValor(double valor) {
  return std::isfinite(valor) ? FloatToStr(valor) : std::string("não numérico");
}

std::string Digitos(int n) { return "o ECF aceita de 0 a " + IntToStr(n) + " dígitos"; }

// Bytes that make a value unreadable in a message (a NUL would cut it).
std::string Visivel(const std::string& v) {
  // Only a value that holds a control byte is shown in hex; plain values appear as given.
  for (unsigned char c : v)
    if (c < 32 || c == 127) return EscapaHexa(v);
  return v;
}

bool Permitido(unsigned char c, TipoCodigo tipo) {
  const bool digito = c >= '0' && c <= '9';
  switch (tipo) {
    case TipoCodigo::Digitos:
      return digito;
    case TipoCodigo::Alfanumerico:
      return digito || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    case TipoCodigo::Imprimivel:
      return c >= 32 && c != 127;
  }
  return false;
}

const char* NomeTipo(TipoCodigo tipo) {
  switch (tipo) {
    case TipoCodigo::Digitos:
      return "dígitos";
    case TipoCodigo::Alfanumerico:
      return "letras ou dígitos";
    case TipoCodigo::Imprimivel:
      return "caracteres imprimíveis";
  }
  return "";
}

}  // namespace

void RecusaCampo(const std::string& campo, const std::string& valor, const std::string& aceita) {
  throw EVornECFCMDInvalido("Valor inválido para o campo " + campo + ": " + Visivel(valor) + " (" + aceita + ")");
}

namespace {

// 10^k for a scale that is an exact power of ten (1 to 10^18), else -1.
int PotenciaDeDez(double escala) {
  double p = 1;
  // Compares against 1, 10, ..., 10^18, all exact in a double, so a scale like 0.5 or 1000.5
  // returns -1.
  for (int k = 0; k <= 18; ++k, p *= 10)
    if (escala == p) return k;
  return -1;
}

}  // namespace

int64_t ValorCampo(double valor, double escala, int digitos, const std::string& campo) {
  const double v = valor * escala;
  // Refuses NaN, infinities and products too large for an exact int64 before any conversion is
  // tried.
  if (!std::isfinite(v) || std::fabs(v) >= 1e17) RecusaCampo(campo, TextoValor(valor), Digitos(digitos));
  int64_t n = 0;
  const int casas = PotenciaDeDez(escala);
  // Falls back to rounding the plain product v when the scale is not a power of ten or
  // EscalaDecimal reports failure.
  if (casas < 0 || !EscalaDecimal(valor, casas, n)) n = RoundTiesEven(v);
  // Negatives are refused only here, after rounding, against the largest value MaiorCampo allows
  // for the width.
  if (n < 0 || n > MaiorCampo(digitos)) RecusaCampo(campo, TextoValor(valor), Digitos(digitos));
  return n;
}

std::string CampoNumerico(double valor, double escala, int digitos, const std::string& campo) {
  return InteiroComZeros(ValorCampo(valor, escala, digitos, campo), digitos);
}

std::string CampoCentavos(double valor, int digitos, const std::string& campo) {
  return CampoNumerico(valor, 100.0, digitos, campo);
}

std::string CampoInteiro(int64_t valor, int digitos, const std::string& campo) {
  if (valor < 0 || valor > MaiorCampo(digitos)) RecusaCampo(campo, IntToStr(valor), Digitos(digitos));
  return InteiroComZeros(valor, digitos);
}

std::string CampoQuantidade(double qtd, int casas, int digitos, const std::string& campo) {
  const int64_t n = ValorCampo(qtd, std::pow(10.0, casas), digitos, campo);
  // Tested after rounding: qtd 0.0004 with casas 3 scales to 0.4, rounds to 0 and is refused.
  if (n == 0) RecusaCampo(campo, TextoValor(qtd), "deve ser maior que zero com " + IntToStr(casas) + " casas decimais");
  return InteiroComZeros(n, digitos);
}

const std::string& CampoCodigo(const std::string& valor, int larguraMin, int larguraMax, TipoCodigo tipo,
                               const std::string& campo) {
  const int n = static_cast<int>(valor.size());
  bool ok = n >= larguraMin && n <= larguraMax;
  for (unsigned char c : valor) ok = ok && Permitido(c, tipo);
  if (!ok) {
    const std::string largura = larguraMin == larguraMax ? IntToStr(larguraMax)
                                                         : IntToStr(larguraMin) + " a " + IntToStr(larguraMax);
    RecusaCampo(campo, valor, "o ECF aceita " + largura + " " + NomeTipo(tipo));
  }
  // Returns the caller's own string by reference, so the result must not outlive valor.
  return valor;
}

std::string CodigoNumerico(const std::string& valor, int largura, const std::string& campo) {
  // The width check runs on the text first: with largura 2, "007" is refused, while "7" and "07"
  // both come out as "07".
  return InteiroComZeros(StrToInt(CampoCodigo(valor, 1, largura, TipoCodigo::Digitos, campo)), largura);
}

TDateTime CampoData(TDateTime data, const std::string& campo, int anoMin, int anoMax) {
  // TDateTime day numbers: 1900-01-01 is 2, 9999-12-31 is 2958465.
  bool ok = std::isfinite(data) && data >= -693593.0 && data < 2958466.0;
  if (ok) {
    int a = 0, m = 0, d = 0;
    DecodeDate(data, a, m, d);
    // DecodeDate runs only on a finite, in-range day number; the year bounds then decide.
    ok = a >= anoMin && a <= anoMax;
  }
  if (!ok)
    RecusaCampo(campo, std::isfinite(data) ? FloatToStr(data) : std::string("não numérico"),
                "uma data de " + IntToStr(anoMin) + " a " + IntToStr(anoMax));
  return data;
}

int64_t DigitosDaResposta(const std::string& campo, const std::string& nome, const std::string& modelo) {
  int64_t n = 0;
  const std::string t = Trim(campo);
  // Trimmed first, so blanks around the digits pass; an all-blank field becomes empty and is
  // refused rather than read as 0.
  if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos || !TryStrToInt(t, n))
    throw EVornECFSemResposta("Erro retornado pela Impressora: " + modelo + "\r\n\r\n" + nome +
                              " ilegível na resposta: " + TextoCampo(campo));
  return n;
}

int64_t ContadorAdiante(int64_t n, int64_t passo, int digitos) {
  int64_t volta = 1;
  // volta is 10^digitos, capped at 10^18: 4 digits give 10000.
  for (int i = 0; i < digitos && i < 18; ++i) volta *= 10;
  // Reducing passo first keeps the sum small. C++ % keeps the sign, so n 2, passo -5 and 4 digits
  // give -3, which is corrected to 9997.
  const int64_t r = (n + passo % volta) % volta;
  return r < 0 ? r + volta : r;
}

std::string IdentidadeDaResposta(const std::string& campo, const std::string& nome, const std::string& modelo) {
  for (const char c : campo) {
    const bool aceito = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ' ||
                        c == '.' || c == '/' || c == '-';
    if (!aceito)
      throw EVornECFSemResposta("Erro retornado pela Impressora: " + modelo + "\r\n\r\n" + nome +
                                " ilegível na resposta: " + TextoCampo(campo));
  }
  return campo;
}

std::string TextoCampo(const std::string& texto) {
  std::string r = texto;
  for (char& c : r) {
    const unsigned char b = static_cast<unsigned char>(c);
    // Each byte is replaced in place, so the text keeps its length and later positions do not
    // move.
    if (b < 32 || b == 127) c = ' ';
  }
  return r;
}

}  // namespace vorn
