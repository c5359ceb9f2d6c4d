/*
 * Text services for Windows-1252 byte strings: conversion to and from UTF-8, 1-based substring
 * access, case folding, line splitting, integer and float parsing, number formatting by pattern,
 * and a checked printf-like formatter. Separators and the currency string come from the single
 * FormatSettings object, so any change to it affects every later parse and format. Float output
 * goes through one path: ParaDecimal turns a double into at most 15 significant decimal digits,
 * ArredondaDecimal rounds them at a decimal place, and Fixo, Geral, Cientifico or AplicaSecao lays
 * them out. Failed conversions raise EConvertError.
 */
#include "platform/Texto.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace vorn {

// A function-local static: one settings object shared by every caller.
TFormatSettings& FormatSettings() {
  static TFormatSettings fs;
  return fs;
}

// ---------------------------------------------------------------------------
// Windows-1252 <-> UTF-8

namespace {

// Code points of the bytes 0x80..0x9F. The five bytes Windows-1252 leaves
// undefined keep their C1 code point, so nothing is lost either way.
constexpr char32_t kAlto[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// Example: 0x20AC is written as E2 82 AC. Callers here pass only table entries or byte values, all
// below 0x10000.
void PoeUtf8(std::string& r, char32_t cp) {
  if (cp < 0x80) {
    r += static_cast<char>(cp);
  } else if (cp < 0x800) {
    r += static_cast<char>(0xC0 | (cp >> 6));
    r += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    r += static_cast<char>(0xE0 | (cp >> 12));
    r += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    r += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    r += static_cast<char>(0xF0 | (cp >> 18));
    r += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    r += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    r += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// 0xA0..0xFF map to themselves; the 32 code points of 0x80..0x9F are searched in the table, so
// 0x2026 is found at index 5 and gives 0x85, and C1 points such as 0x81 round-trip.
int CodigoCp1252(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  if (cp >= 0xA0 && cp <= 0xFF) return static_cast<int>(cp);
  for (int i = 0; i < 32; ++i)
    if (kAlto[i] == cp) return 0x80 + i;
  return -1;
}

}  // namespace

// Bytes 0x80..0x9F go through the table and higher bytes are their own code point, so each byte
// becomes one to three bytes.
std::string Cp1252ParaUtf8(const std::string& texto) {
  std::string r;
  r.reserve(texto.size() + texto.size() / 4);
  for (unsigned char c : texto) {
    if (c < 0x80)
      r += static_cast<char>(c);
    else if (c < 0xA0)
      PoeUtf8(r, kAlto[c - 0x80]);
    else
      PoeUtf8(r, c);
  }
  return r;
}

// Example: "é" is C3 A9, which gives code point 0xE9 and the byte 0xE9. Characters with no
// Windows-1252 byte become '?'.
std::string Utf8ParaCp1252(const std::string& texto) {
  std::string r;
  r.reserve(texto.size());
  const size_t n = texto.size();
  size_t i = 0;
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(texto[i]);
    if (c < 0x80) {
      r += static_cast<char>(c);
      ++i;
      continue;
    }
    int len = 0;
    char32_t cp = 0;
    char32_t minimo = 0;
    // Continuation bytes 0x80..0xBF and bytes 0xF8..0xFF as lead byte leave len at 0, so they fail
    // below.
    if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; minimo = 0x80; }
    else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; minimo = 0x800; }
    else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; minimo = 0x10000; }
    // A sequence cut short by the end of the text fails here.
    bool ok = len > 0 && i + len <= n;
    for (int k = 1; ok && k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(texto[i + k]);
      if ((cc & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms fail on minimo: C0 80 decodes to 0, below 0x80. A failure skips only the lead
    // byte, so decoding resynchronises on the next one.
    if (ok && (cp < minimo || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {  // a byte that is not UTF-8: no character, one "?"
      r += '?';
      ++i;
      continue;
    }
    int b = CodigoCp1252(cp);
    r += b < 0 ? '?' : static_cast<char>(b);
    i += len;
  }
  return r;
}

// ---------------------------------------------------------------------------
// 1-based copies

namespace {
// Intersection of [a, b] (1-based, inclusive) with the text, as offset and length.
bool Faixa(const std::string& s, int64_t a, int64_t b, size_t& ini, size_t& len) {
  // Clamps a to 1 and b to the length: on "abcdef", [-2, 3] gives offset 0 and length 3, and [5,
  // 2] gives false.
  const int64_t n = static_cast<int64_t>(s.size());
  if (a < 1) a = 1;
  if (b > n) b = n;
  if (a > b) return false;
  ini = static_cast<size_t>(a - 1);
  len = static_cast<size_t>(b - a + 1);
  return true;
}
}  // namespace

// Copy("abcdef", 5, 10) gives "ef"; Copy("abc", 0, 2) treats index 0 as 1 and gives "ab".
std::string Copy(const std::string& s, int64_t index, int64_t count) {
  if (count <= 0) return {};
  if (index < 1) index = 1;
  const int64_t n = static_cast<int64_t>(s.size());
  if (index > n) return {};
  // A count above the length goes straight to n, which also covers counts near INT64_MAX.
  int64_t fim = (count > n) ? n : index - 1 + count;  // no overflow: index <= n
  if (fim > n) fim = n;
  size_t ini = 0, len = 0;
  if (!Faixa(s, index, fim, ini, len)) return {};
  return s.substr(ini, len);
}

// Both ends are inclusive: Trecho("abcdef", 2, 4) gives "bcd".
std::string Trecho(const std::string& s, int64_t a, int64_t b) {
  size_t ini = 0, len = 0;
  if (!Faixa(s, a, b, ini, len)) return {};
  return s.substr(ini, len);
}

std::string CopyDe(const std::string& s, int64_t index) {
  return Trecho(s, index, static_cast<int64_t>(s.size()));
}

// Pos("c", "abc") gives 3; an absent or empty sub gives 0.
int Pos(const std::string& sub, const std::string& s) {
  if (sub.empty()) return 0;
  size_t p = s.find(sub);
  return p == std::string::npos ? 0 : static_cast<int>(p + 1);
}

char CharEm(const std::string& s, int64_t index) {
  // Out of range gives the NUL character instead of throwing.
  if (index < 1 || index > static_cast<int64_t>(s.size())) return 0;
  return s[static_cast<size_t>(index - 1)];
}

// ---------------------------------------------------------------------------
// Case and blanks

std::string TrimLeft(const std::string& s) {
  // Every byte up to 32 is a blank, control characters included; bytes from 0x80 up compare as
  // unsigned and are kept.
  size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) <= 32) ++i;
  return s.substr(i);
}

std::string TrimRight(const std::string& s) {
  size_t n = s.size();
  while (n > 0 && static_cast<unsigned char>(s[n - 1]) <= 32) --n;
  return s.substr(0, n);
}

std::string Trim(const std::string& s) { return TrimLeft(TrimRight(s)); }

// ASCII only: accented bytes pass through; AnsiUpperCase handles Windows-1252 letters.
std::string UpperCase(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
}

std::string LowerCase(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return r;
}

namespace {
// Windows-1252 lowercase 0xE0..0xFE, except 0xF7, sits 32 above its capital; the four letters
// outside that block are paired by hand. 0xDF has no capital and is unchanged.
unsigned char MaiusculaAnsi(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
  switch (c) {
    case 0x9A: return 0x8A;  // š
    case 0x9C: return 0x8C;  // œ
    case 0x9E: return 0x8E;  // ž
    case 0xFF: return 0x9F;  // ÿ
    default: return c;
  }
}
// Mirror of MaiusculaAnsi; 0xD7 is skipped because it is not a letter.
unsigned char MinusculaAnsi(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
  switch (c) {
    case 0x8A: return 0x9A;
    case 0x8C: return 0x9C;
    case 0x8E: return 0x9E;
    case 0x9F: return 0xFF;
    default: return c;
  }
}
}  // namespace

std::string AnsiUpperCase(const std::string& s) {
  std::string r = s;
  for (char& c : r) c = static_cast<char>(MaiusculaAnsi(static_cast<unsigned char>(c)));
  return r;
}

std::string AnsiLowerCase(const std::string& s) {
  std::string r = s;
  for (char& c : r) c = static_cast<char>(MinusculaAnsi(static_cast<unsigned char>(c)));
  return r;
}

// ASCII-only comparison: "É" and "é" differ.
bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::string StringReplaceAll(const std::string& s, const std::string& de, const std::string& para) {
  // An empty pattern would match forever, so the text is returned as it is.
  if (de.empty()) return s;
  std::string r;
  size_t i = 0;
  while (true) {
    // Matches do not overlap and replaced text is not searched again: ("aaa", "aa", "b") gives
    // "ba".
    size_t p = s.find(de, i);
    if (p == std::string::npos) break;
    r.append(s, i, p - i);
    r += para;
    i = p + de.size();
  }
  r.append(s, i, std::string::npos);
  return r;
}

std::string StringOfChar(char c, int64_t n) {
  if (n <= 0) return {};
  return std::string(static_cast<size_t>(n), c);
}

TLinhas LinhasDeTexto(const std::string& texto) {
  // Each line is taken whole from between its breaks: an INI file is read
  // through here on every state-file read, and a character at a time was
  // most of that read.
  TLinhas r;
  const size_t n = texto.size();
  size_t i = 0;
  while (i < n) {
    // CR, LF and CRLF each end one line, and a final break adds no empty line: "a\r\nb\n" gives a
    // and b, "\r\r" gives two empty lines, and "" gives none.
    const size_t fim = texto.find_first_of("\r\n", i);
    if (fim == std::string::npos) {
      r.emplace_back(texto, i, n - i);
      break;
    }
    r.emplace_back(texto, i, fim - i);
    i = fim + 1;
    if (texto[fim] == '\r' && i < n && texto[i] == '\n') ++i;
  }
  return r;
}

// Every line gets CRLF, the last included, so LinhasDeTexto gives the same lines back when none
// holds a break.
std::string TextoDeLinhas(const TLinhas& linhas) {
  std::string r;
  for (const auto& l : linhas) {
    r += l;
    r += "\r\n";
  }
  return r;
}

// ---------------------------------------------------------------------------
// Integers

std::string IntToStr(int64_t v) { return std::to_string(v); }

// Accepts blanks, an optional sign, an optional "$" or "0x" prefix, then digits to the end; a
// trailing blank fails. The sign comes before the prefix: "-$10" gives -16.
bool TryStrToInt(const std::string& s, int64_t& v) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;  // leading blanks, as the platform allows
  bool neg = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) {
    neg = s[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < n && s[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < n && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= n) return false;
  uint64_t acc = 0;
  // Negatives may reach one more than INT64_MAX, so "-9223372036854775808" parses.
  const uint64_t limite = neg ? static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1
                              : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  for (; i < n; ++i) {
    char c = s[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    // Checked before multiplying: acc * base + d stays within limite exactly when acc is at most
    // (limite - d) / base, so "$FFFFFFFFFFFFFFFF" is refused instead of wrapping.
    if (acc > (limite - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) return false;
    acc = acc * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  if (neg)
    v = acc == limite ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(acc);
  else
    v = static_cast<int64_t>(acc);
  return true;
}

int64_t StrToInt(const std::string& s) {
  int64_t v = 0;
  if (!TryStrToInt(s, v))
    throw EConvertError("'" + s + "' não é um valor inteiro válido");
  return v;
}

int64_t StrToIntDef(const std::string& s, int64_t padrao) {
  int64_t v = 0;
  return TryStrToInt(s, v) ? v : padrao;
}

// Digits are built from the low nibble up, always at least one, and are never cut: (255, 1) gives
// "FF" and (255, 4) gives "00FF".
std::string IntToHex(uint64_t v, int digitos) {
  static const char* h = "0123456789ABCDEF";
  std::string r;
  do {
    r.insert(r.begin(), h[v & 0xF]);
    v >>= 4;
  } while (v != 0);
  if (digitos > 64) digitos = 64;
  if (static_cast<int>(r.size()) < digitos) r.insert(0, static_cast<size_t>(digitos) - r.size(), '0');
  return r;
}

// ---------------------------------------------------------------------------
// Floating point

bool TryStrToFloat(const std::string& s, double& v) {
  // Rewrites the text in the form from_chars reads: the configured separator becomes '.', and a
  // leading '+' is dropped. With ',' as separator, "1,5" gives 1.5 and "1.5" fails. ".5" and "5."
  // pass, "." fails, and an exponent needs digits.
  const std::string t = Trim(s);
  const char sep = FormatSettings().DecimalSeparator;
  std::string c;  // the text in the form from_chars reads
  size_t i = 0;
  const size_t n = t.size();
  if (i < n && (t[i] == '+' || t[i] == '-')) {
    if (t[i] == '-') c += '-';
    ++i;
  }
  size_t digitos = 0;
  while (i < n && t[i] >= '0' && t[i] <= '9') { c += t[i++]; ++digitos; }
  if (i < n && t[i] == sep) {
    c += '.';
    ++i;
    while (i < n && t[i] >= '0' && t[i] <= '9') { c += t[i++]; ++digitos; }
  }
  if (digitos == 0) return false;
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    c += 'e';
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) c += t[i++];
    size_t de = 0;
    while (i < n && t[i] >= '0' && t[i] <= '9') { c += t[i++]; ++de; }
    if (de == 0) return false;
  }
  if (i != n) return false;
  double r = 0;
  auto res = std::from_chars(c.data(), c.data() + c.size(), r);
  // Out-of-range text such as "1e999" makes from_chars report an error, so false is returned.
  if (res.ec != std::errc() || res.ptr != c.data() + c.size()) return false;
  if (!std::isfinite(r)) return false;
  v = r;
  return true;
}

double StrToFloat(const std::string& s) {
  double v = 0;
  if (!TryStrToFloat(s, v))
    throw EConvertError("'" + s + "' não é um valor de ponto flutuante válido");
  return v;
}

double StrToFloatDef(const std::string& s, double padrao) {
  double v = 0;
  return TryStrToFloat(s, v) ? v : padrao;
}

namespace {

// A finite number as decimal digits: value = 0.Digitos x 10^Expoente, at most
// 15 significant digits (what a double holds reliably), no trailing zeros.
// Zero has no digits.
struct Decimal {
  bool Negativo = false;
  std::string Digitos;
  // Examples: 123.4 is "1234" with 3, and 0.05 is "5" with -1.
  int Expoente = 0;
};

// to_chars with precisao - 1 fraction digits rounds to precisao significant digits; at 15, 0.1 +
// 0.2 becomes "3" with Expoente 0, so binary noise is hidden.
Decimal ParaDecimal(double v, int precisao = 15) {
  Decimal d;
  // signbit keeps -0.0 negative; each caller decides whether a zero shows a sign.
  d.Negativo = std::signbit(v);
  if (v == 0) return d;
  if (precisao < 1) precisao = 1;
  if (precisao > 17) precisao = 17;
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, precisao - 1);
  std::string t(buf, res.ptr);
  size_t e = t.find('e');
  std::string mant = t.substr(0, e);
  int exp10 = std::atoi(t.c_str() + e + 1);
  for (char c : mant)
    if (c != '.') d.Digitos += c;
  while (!d.Digitos.empty() && d.Digitos.back() == '0') d.Digitos.pop_back();
  d.Expoente = exp10 + 1;
  if (d.Digitos.empty()) d.Expoente = 0;
  return d;
}

// The digits of |value| x 10^casas rounded to an integer (halves away from
// zero, or to the even neighbour), without leading zeros ("0" for zero).
std::string ArredondaDecimal(const Decimal& d, int casas, bool pares) {
  // manter counts the digits kept before the rounding place. Digits "12345" with Expoente 2
  // (12.345) and casas 2 give manter 4: "1234" plus a tie on '5' gives "1235", or with pares keeps
  // "1234" because 4 is even. A value more than one place below the rounding place gives "0"; a
  // carry turns "999" into "1000".
  const std::string& dig = d.Digitos;
  if (dig.empty()) return "0";
  int64_t manter = static_cast<int64_t>(d.Expoente) + casas;
  std::string r;
  if (manter >= static_cast<int64_t>(dig.size())) {
    r = dig + std::string(static_cast<size_t>(manter - static_cast<int64_t>(dig.size())), '0');
  } else if (manter < 0) {
    r = "0";
  } else {
    r = dig.substr(0, static_cast<size_t>(manter));
    char primeiro = dig[static_cast<size_t>(manter)];
    bool resto = false;
    for (size_t i = static_cast<size_t>(manter) + 1; i < dig.size(); ++i)
      if (dig[i] != '0') resto = true;
    bool sobe;
    if (primeiro > '5') sobe = true;
    else if (primeiro < '5') sobe = false;
    else if (resto || !pares) sobe = true;
    else sobe = !r.empty() && ((r.back() - '0') % 2 == 1);
    if (r.empty()) r = "0";
    if (sobe) {
      int i = static_cast<int>(r.size()) - 1;
      while (i >= 0) {
        if (r[static_cast<size_t>(i)] == '9') {
          r[static_cast<size_t>(i)] = '0';
          --i;
        } else {
          ++r[static_cast<size_t>(i)];
          break;
        }
      }
      if (i < 0) r.insert(r.begin(), '1');
    }
  }
  size_t z = 0;
  while (z + 1 < r.size() && r[z] == '0') ++z;
  return r.substr(z);
}

// An empty string counts as all zeros.
bool SoZeros(const std::string& s) {
  for (char c : s)
    if (c != '0') return false;
  return true;
}

// Fixed notation with `casas` decimals (halves away from zero), optional
// thousands grouping; sign included when the rounded value is not zero.
std::string Fixo(double v, int casas, bool milhar) {
  // Rounded digits are padded to casas + 1, so 0.05 with 2 decimals gives "005" and then "0" and
  // "05". A negative that rounds to zero, such as -0.001, shows no sign. With ',' for grouping,
  // 1234567 gives "1,234,567".
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  const TFormatSettings& fs = FormatSettings();
  if (casas < 0) casas = 0;
  if (casas > 18) casas = 18;
  Decimal d = ParaDecimal(v);
  std::string dig = ArredondaDecimal(d, casas, false);
  if (dig.size() < static_cast<size_t>(casas) + 1) dig.insert(0, static_cast<size_t>(casas) + 1 - dig.size(), '0');
  std::string inteiro = dig.substr(0, dig.size() - static_cast<size_t>(casas));
  std::string frac = dig.substr(dig.size() - static_cast<size_t>(casas));
  std::string r;
  if (d.Negativo && !SoZeros(dig)) r += '-';
  for (size_t i = 0; i < inteiro.size(); ++i) {
    r += inteiro[i];
    size_t faltam = inteiro.size() - 1 - i;
    if (milhar && faltam > 0 && faltam % 3 == 0) r += fs.ThousandSeparator;
  }
  if (casas > 0) {
    r += fs.DecimalSeparator;
    r += frac;
  }
  return r;
}

// The general format: shortest form with at most `precisao` significant
// digits; scientific when the point falls beyond the digits or too far left.
std::string Geral(double v, int precisao) {
  // Scientific when there are more integer digits than precisao or the value is below 0.0001: 1e15
  // gives "1E15", 0.00012 gives "0.00012" and 0.000012 gives "1.2E-5". Zero, -0.0 included, gives
  // "0".
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  if (precisao < 1 || precisao > 15) precisao = 15;
  Decimal d = ParaDecimal(v, precisao);
  if (d.Digitos.empty()) return "0";
  const char sep = FormatSettings().DecimalSeparator;
  std::string r = d.Negativo ? "-" : "";
  const std::string& dig = d.Digitos;
  const int e = d.Expoente;
  if (e > precisao || e < -3) {
    r += dig[0];
    if (dig.size() > 1) {
      r += sep;
      r += dig.substr(1);
    }
    r += 'E';
    r += std::to_string(e - 1);
    return r;
  }
  if (e <= 0) {
    r += '0';
    r += sep;
    r += std::string(static_cast<size_t>(-e), '0');
    r += dig;
    return r;
  }
  if (static_cast<size_t>(e) >= dig.size()) {
    r += dig;
    r += std::string(static_cast<size_t>(e) - dig.size(), '0');
  } else {
    r += dig.substr(0, static_cast<size_t>(e));
    r += sep;
    r += dig.substr(static_cast<size_t>(e));
  }
  return r;
}

// Scientific form of the formatter's %e: d.ddd (precisao digits) E+ddd.
std::string Cientifico(double v, int precisao) {
  // The digits are padded to exactly precisao and the exponent to three digits: 1234.56 at 4 gives
  // "1.235E+003" with '.' as separator, and zero gives "0.000E+000". The v != 0 test drops the
  // sign of -0.0.
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  if (precisao < 1 || precisao > 15) precisao = 15;
  Decimal d = ParaDecimal(v, precisao);
  std::string dig = d.Digitos;
  int e = dig.empty() ? 0 : d.Expoente - 1;
  if (dig.empty()) dig = "0";
  dig.resize(static_cast<size_t>(precisao), '0');
  std::string r = (d.Negativo && v != 0) ? "-" : "";
  r += dig[0];
  if (dig.size() > 1) {
    r += FormatSettings().DecimalSeparator;
    r += dig.substr(1);
  }
  r += 'E';
  r += e < 0 ? '-' : '+';
  std::string ex = std::to_string(e < 0 ? -e : e);
  if (ex.size() < 3) ex.insert(0, 3 - ex.size(), '0');
  r += ex;
  return r;
}

}  // namespace

// General format with 15 significant digits.
std::string FloatToStr(double v) { return Geral(v, 15); }

namespace {

struct TokenFmt {
  enum Tipo { Zero, Cerquilha, Ponto, Literal } tipo;
  std::string texto;  // Literal
};

// Splits on ';' outside quotes and keeps the quotes in each section: "0.00;(0.00);'zero'" gives
// three sections. An unclosed quote takes the rest of the pattern.
std::vector<std::string> SecoesPadrao(const std::string& p) {
  std::vector<std::string> r(1);
  char aspas = 0;
  for (char c : p) {
    if (aspas) {
      if (c == aspas) aspas = 0;
      r.back() += c;
    } else if (c == '"' || c == '\'') {
      aspas = c;
      r.back() += c;
    } else if (c == ';') {
      r.emplace_back();
    } else {
      r.back() += c;
    }
  }
  return r;
}

// A ',' before the point only turns grouping on and is not printed; a second '.' is dropped, and
// quoted or other characters become literals.
std::string AplicaSecao(const std::string& secao, double absv, bool sinal) {
  std::vector<TokenFmt> tk;
  bool milhar = false, depoisPonto = false;
  for (size_t i = 0; i < secao.size(); ++i) {
    char c = secao[i];
    if (c == '"' || c == '\'') {
      size_t f = secao.find(c, i + 1);
      std::string lit = secao.substr(i + 1, f == std::string::npos ? std::string::npos : f - i - 1);
      tk.push_back({TokenFmt::Literal, lit});
      if (f == std::string::npos) break;
      i = f;
    } else if (c == '0') {
      tk.push_back({TokenFmt::Zero, {}});
    } else if (c == '#') {
      tk.push_back({TokenFmt::Cerquilha, {}});
    } else if (c == '.') {
      if (!depoisPonto) {
        tk.push_back({TokenFmt::Ponto, {}});
        depoisPonto = true;
      }
    } else if (c == ',') {
      if (!depoisPonto) milhar = true;
    } else {
      tk.push_back({TokenFmt::Literal, std::string(1, c)});
    }
  }
  // minInt counts integer placeholders from the first '0' on ("#0" needs 1 digit, "0#" needs 2);
  // minFrac is the position of the last '0' after the point ("0.0#" keeps at least 1 decimal).
  int nInt = 0, minInt = 0, nFrac = 0, minFrac = 0;
  bool ponto = false, achouZero = false;
  for (const auto& t : tk) {
    if (t.tipo == TokenFmt::Ponto) ponto = true;
    else if (t.tipo == TokenFmt::Zero || t.tipo == TokenFmt::Cerquilha) {
      if (!ponto) {
        ++nInt;
        if (t.tipo == TokenFmt::Zero) achouZero = true;
        if (achouZero) ++minInt;
      } else {
        ++nFrac;
        if (t.tipo == TokenFmt::Zero) minFrac = nFrac;
      }
    }
  }
  const TFormatSettings& fs = FormatSettings();
  Decimal d = ParaDecimal(absv);
  std::string dig = ArredondaDecimal(d, nFrac, false);
  if (dig.size() < static_cast<size_t>(nFrac) + 1) dig.insert(0, static_cast<size_t>(nFrac) + 1 - dig.size(), '0');
  std::string inteiro = dig.substr(0, dig.size() - static_cast<size_t>(nFrac));
  std::string frac = dig.substr(dig.size() - static_cast<size_t>(nFrac));
  const bool zero = SoZeros(dig);
  while (static_cast<int>(frac.size()) > minFrac && frac.back() == '0') frac.pop_back();
  if (inteiro == "0") inteiro.clear();
  if (static_cast<int>(inteiro.size()) < minInt) inteiro.insert(0, static_cast<size_t>(minInt) - inteiro.size(), '0');

  std::string r;
  if (sinal && !zero) r += '-';
  int kInt = 0, kFrac = 0;
  const int len = static_cast<int>(inteiro.size());
  auto poeDigito = [&](int j) {
    r += inteiro[static_cast<size_t>(j)];
    int faltam = len - 1 - j;
    if (milhar && faltam > 0 && faltam % 3 == 0) r += fs.ThousandSeparator;
  };
  for (const auto& t : tk) {
    switch (t.tipo) {
      case TokenFmt::Literal:
        r += t.texto;
        break;
      case TokenFmt::Ponto:
        if (!frac.empty()) r += fs.DecimalSeparator;
        break;
      case TokenFmt::Zero:
      case TokenFmt::Cerquilha:
        if (kInt < nInt) {
          // integer placeholder: digits aligned to the right
          int j = len - (nInt - kInt);
          if (kInt == 0) {
            for (int x = 0; x <= j; ++x) poeDigito(x);
          } else if (j >= 0) {
            poeDigito(j);
          }
          ++kInt;
        } else {
          if (kFrac < static_cast<int>(frac.size())) r += frac[static_cast<size_t>(kFrac)];
          ++kFrac;
        }
        break;
    }
  }
  // With no integer placeholder, as in "'x'.00", the integer digits go after the sign and the
  // leading literals.
  if (nInt == 0 && !inteiro.empty()) {
    // no integer placeholder: the integer digits go before the point
    size_t p = 0;
    if (!r.empty() && r[0] == '-') p = 1;
    std::string pre;
    for (int x = 0; x < len; ++x) {
      pre += inteiro[static_cast<size_t>(x)];
      int faltam = len - 1 - x;
      if (milhar && faltam > 0 && faltam % 3 == 0) pre += fs.ThousandSeparator;
    }
    // before the first token that is not a literal
    size_t pos = p;
    size_t lit = 0;
    for (const auto& t : tk) {
      if (t.tipo != TokenFmt::Literal) break;
      lit += t.texto.size();
    }
    pos += lit;
    if (pos > r.size()) pos = r.size();
    r.insert(pos, pre);
  }
  return r;
}

}  // namespace

// Sections are positive;negative;zero, and any after the third are ignored. The negative section
// gets the absolute value without a sign, while an empty one falls back to the first with '-'.
// 0.004 with "0.00;;'nil'" gives "nil", since it rounds to zero at two decimals.
std::string FormatFloat(const std::string& padrao, double v) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  if (padrao.empty()) return FloatToStr(v);
  std::vector<std::string> sec = SecoesPadrao(padrao);
  if (sec.size() > 3) sec.resize(3);
  const double absv = std::fabs(v);
  // Which section: the zero one is chosen by the value rounded as the
  // positive section shows it.
  auto casasDe = [](const std::string& s) {
    // Counts the placeholders after the first '.', skipping quoted text.
    int n = 0;
    bool ponto = false;
    char aspas = 0;
    for (char c : s) {
      if (aspas) { if (c == aspas) aspas = 0; continue; }
      if (c == '"' || c == '\'') { aspas = c; continue; }
      if (c == '.') ponto = true;
      else if (ponto && (c == '0' || c == '#')) ++n;
    }
    return n;
  };
  const bool ehZero = SoZeros(ArredondaDecimal(ParaDecimal(absv), casasDe(sec[0]), false));
  if (ehZero && sec.size() >= 3 && !sec[2].empty()) return AplicaSecao(sec[2], 0.0, false);
  if (v < 0 && sec.size() >= 2 && !sec[1].empty()) return AplicaSecao(sec[1], absv, false);
  return AplicaSecao(sec[0], absv, v < 0);
}

// ---------------------------------------------------------------------------
// Rounding

int64_t RoundTiesEven(double v) {
  if (std::isnan(v)) return 0;
  // 2.5 gives 2 and 3.5 gives 4. The double 9223372036854775807.0 is 2^63, so the comparison
  // catches every value that does not fit; NaN gives 0.
  double r = std::nearbyint(v);  // the default rounding mode: halves to even
  if (r >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (r <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}

double RoundTo2(double v) {
  if (!std::isfinite(v)) return v;
  // Decided on the decimal digits the value stands for (15 significant), so
  // that 1.005 is a tie and 2.675 rounds to 2.68, as a person reads them.
  Decimal d = ParaDecimal(v);
  // The kept digits are parsed back with "e-2": "268" becomes 2.68. The sign is put back from
  // Negativo, so -0.001 gives -0.0.
  std::string dig = ArredondaDecimal(d, 2, true);
  double r = 0;
  std::string t = dig + "e-2";
  std::from_chars(t.data(), t.data() + t.size(), r);
  return d.Negativo ? -r : r;
}

int64_t Trunc(double v) {
  if (std::isnan(v)) return 0;
  // Truncates toward zero, with the same clamping and NaN rule as RoundTiesEven.
  double r = std::trunc(v);
  if (r >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (r <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}

// ---------------------------------------------------------------------------
// The checked formatter

namespace {

[[noreturn]] void FormatoInvalido(const std::string& padrao) {
  throw EConvertError("Formato '" + padrao + "' inválido ou incompatível com o argumento");
}

[[noreturn]] void SemArgumento(const std::string& padrao) {
  throw EConvertError("Nenhum argumento para o formato '" + padrao + "'");
}

// Leaves i unmoved and returns false when no digit starts there; larger values saturate at 100000.
bool LeNumero(const std::string& p, size_t& i, int& v) {
  if (i >= p.size() || p[i] < '0' || p[i] > '9') return false;
  int64_t n = 0;
  while (i < p.size() && p[i] >= '0' && p[i] <= '9') {
    n = n * 10 + (p[i] - '0');
    if (n > 100000) n = 100000;  // a width beyond this is nonsense; keep memory bounded
    ++i;
  }
  v = static_cast<int>(n);
  return true;
}

}  // namespace

// Each spec is %[index:][-][width][.precision]type, with the type letter in either case and "%%"
// for '%'. An index moves the argument cursor and later specs continue from there: "%1:s %0:s"
// with a and b gives "b a".
std::string Formata(const std::string& padrao, const std::vector<FmtArg>& args) {
  std::string r;
  size_t argi = 0;
  size_t i = 0;
  const size_t n = padrao.size();
  while (i < n) {
    char c = padrao[i];
    if (c != '%') {
      r += c;
      ++i;
      continue;
    }
    ++i;
    if (i >= n) FormatoInvalido(padrao);
    if (padrao[i] == '%') {
      r += '%';
      ++i;
      continue;
    }
    auto pegaInt = [&](int& destino) {
      if (argi >= args.size()) SemArgumento(padrao);
      const auto* p = std::get_if<int64_t>(&args[argi]);
      if (!p) FormatoInvalido(padrao);
      int64_t x = *p;
      if (x > 100000) x = 100000;
      if (x < -100000) x = -100000;
      destino = static_cast<int>(x);
      ++argi;
    };
    // [index:]
    {
      size_t j = i;
      int idx = 0;
      // A '*' without ':' leaves i unchanged, so it is read as the width below.
      if (j < n && padrao[j] == '*') {
        // "*:" takes the index from the arguments
        if (j + 1 < n && padrao[j + 1] == ':') {
          pegaInt(idx);
          if (idx < 0) FormatoInvalido(padrao);
          argi = static_cast<size_t>(idx);
          i = j + 2;
        }
      } else if (LeNumero(padrao, j, idx) && j < n && padrao[j] == ':') {
        argi = static_cast<size_t>(idx);
        i = j + 1;
      }
    }
    bool esquerda = false;
    if (i < n && padrao[i] == '-') {
      esquerda = true;
      ++i;
    }
    int largura = -1;
    if (i < n && padrao[i] == '*') {
      pegaInt(largura);
      // A negative '*' width left-aligns: -5 means left-aligned in 5 columns.
      if (largura < 0) { esquerda = true; largura = -largura; }
      ++i;
    } else {
      LeNumero(padrao, i, largura);
    }
    int precisao = -1;
    if (i < n && padrao[i] == '.') {
      ++i;
      if (i < n && padrao[i] == '*') {
        pegaInt(precisao);
        ++i;
      } else if (!LeNumero(padrao, i, precisao)) {
        // A '.' with no digits means precision 0.
        precisao = 0;
      }
    }
    if (i >= n) FormatoInvalido(padrao);
    char tipo = padrao[i];
    if (tipo >= 'A' && tipo <= 'Z') tipo = static_cast<char>(tipo + 32);
    ++i;
    if (argi >= args.size()) {
      // The tipo != 0 test is needed because strchr also matches the terminating NUL.
      if (tipo != 0 && std::strchr("duxsefgnm", tipo)) SemArgumento(padrao);
      FormatoInvalido(padrao);
    }
    const FmtArg& a = args[argi++];
    std::string campo;
    switch (tipo) {
      case 'd':
      case 'u':
      case 'x': {
        const auto* p = std::get_if<int64_t>(&a);
        if (!p) FormatoInvalido(padrao);
        int64_t x = *p;
        bool neg = false;
        std::string dig;
        if (tipo == 'd') {
          neg = x < 0;
          // The magnitude is taken in unsigned arithmetic, so INT64_MIN gives 9223372036854775808
          // without overflow.
          uint64_t u = neg ? (~static_cast<uint64_t>(x) + 1) : static_cast<uint64_t>(x);
          dig = std::to_string(u);
        } else if (tipo == 'u') {
          // 'u' and 'x' show negatives as 64-bit two's complement: -1 with %x gives
          // FFFFFFFFFFFFFFFF.
          dig = std::to_string(static_cast<uint64_t>(x));
        } else {
          dig = IntToHex(static_cast<uint64_t>(x), 0);
        }
        // Zero padding goes inside the sign: %.4d of -7 gives "-0007".
        if (precisao > 0 && static_cast<int>(dig.size()) < precisao)
          dig.insert(0, static_cast<size_t>(precisao) - dig.size(), '0');
        campo = (neg ? "-" : "") + dig;
        break;
      }
      case 's': {
        const auto* p = std::get_if<std::string>(&a);
        if (!p) FormatoInvalido(padrao);
        campo = *p;
        if (precisao >= 0 && campo.size() > static_cast<size_t>(precisao)) campo.resize(static_cast<size_t>(precisao));
        break;
      }
      case 'e':
      case 'f':
      case 'g':
      case 'n':
      case 'm': {
        const auto* p = std::get_if<double>(&a);
        if (!p) FormatoInvalido(padrao);
        double x = *p;
        // Without a precision, e and g use 15 significant digits and f, n and m use 2 decimals; m
        // puts the sign before the currency string only when a nonzero digit shows.
        if (tipo == 'e') campo = Cientifico(x, precisao < 0 ? 15 : precisao);
        else if (tipo == 'g') campo = Geral(x, precisao < 0 ? 15 : precisao);
        else if (tipo == 'f') campo = Fixo(x, precisao < 0 ? 2 : precisao, false);
        else if (tipo == 'n') campo = Fixo(x, precisao < 0 ? 2 : precisao, true);
        else {
          std::string num = Fixo(std::fabs(x), precisao < 0 ? 2 : precisao, true);
          bool neg = x < 0 && num.find_first_of("123456789") != std::string::npos;
          campo = (neg ? "-" : "") + FormatSettings().CurrencyString + " " + num;
        }
        break;
      }
      default:
        FormatoInvalido(padrao);
    }
    // Pads with spaces up to the width and never truncates.
    if (largura > 0 && campo.size() < static_cast<size_t>(largura)) {
      std::string fill(static_cast<size_t>(largura) - campo.size(), ' ');
      campo = esquerda ? campo + fill : fill + campo;
    }
    r += campo;
  }
  return r;
}

}  // namespace vorn
