#pragma once
// Text and number services the system takes from its platform: 1-based copies
// that never read past the end, case and blank handling, number conversion with
// the local separators, the checked formatter for settable message patterns,
// and the Windows-1252 / UTF-8 conversion.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>
#include <vector>

#include "platform/Excecoes.h"

namespace vorn {

// A list of text lines (the platform's string list).
using TLinhas = std::vector<std::string>;

// Process-wide format settings. Brazilian defaults; tests set them where they
// matter.
struct TFormatSettings {
  char DecimalSeparator = ',';
  char ThousandSeparator = '.';
  char DateSeparator = '/';
  char TimeSeparator = ':';
  std::string ShortDateFormat = "dd/mm/yyyy";
  std::string CurrencyString = "R$";  // used by %m of the formatter
};
TFormatSettings& FormatSettings();

// Windows-1252 <-> UTF-8. Bytes without a character in Windows-1252 (129, 141,
// 143, 144, 157) map to the C1 code points, so the conversion never loses a byte.
std::string Cp1252ParaUtf8(const std::string& texto);
// Characters outside Windows-1252 become "?".
std::string Utf8ParaCp1252(const std::string& texto);

// Pascal Copy: Count characters from the 1-based Index; whatever lies outside
// the text is simply not there (never an error).
std::string Copy(const std::string& s, int64_t index, int64_t count);
// Characters A to B (1-based, both included), bounds-safe like Copy.
std::string Trecho(const std::string& s, int64_t a, int64_t b);
// Characters from the 1-based Index to the end.
std::string CopyDe(const std::string& s, int64_t index);
// 1-based position of Sub in S, 0 when absent (Sub empty gives 0).
int Pos(const std::string& sub, const std::string& s);
// 1-based character at Index, or 0 when outside the text.
char CharEm(const std::string& s, int64_t index);

std::string Trim(const std::string& s);       // removes bytes <= 32 at both ends
std::string TrimLeft(const std::string& s);
std::string TrimRight(const std::string& s);
std::string UpperCase(const std::string& s);  // ASCII letters only
std::string LowerCase(const std::string& s);
// Upper/lower case of Windows-1252 letters, accented ones included.
std::string AnsiUpperCase(const std::string& s);
std::string AnsiLowerCase(const std::string& s);
bool SameText(const std::string& a, const std::string& b);  // ASCII, ignoring case
std::string StringReplaceAll(const std::string& s, const std::string& de, const std::string& para);
std::string StringOfChar(char c, int64_t n);
// Lines of a text split at LF, CR LF or CR (the platform's Text property).
TLinhas LinhasDeTexto(const std::string& texto);
// The lines joined, each followed by CR LF.
std::string TextoDeLinhas(const TLinhas& linhas);

std::string IntToStr(int64_t v);
int64_t StrToInt(const std::string& s);  // EConvertError on bad text; accepts a sign and "$" hex
int64_t StrToIntDef(const std::string& s, int64_t padrao);
bool TryStrToInt(const std::string& s, int64_t& v);
std::string IntToHex(uint64_t v, int digitos);
// Number conversion with FormatSettings().DecimalSeparator; no thousands separator.
double StrToFloat(const std::string& s);  // EConvertError on bad text
bool TryStrToFloat(const std::string& s, double& v);
double StrToFloatDef(const std::string& s, double padrao);
// The general number format: shortest form that reads back the same value
// (at most 15 significant digits), local decimal separator, no thousands
// separator; exponent form only outside 1e-5..1e15.
std::string FloatToStr(double v);
// Delphi-style number patterns: "0", "0.00", "#,###,##0.00", "0.000", ...
// with the local separators. Halves go away from zero.
std::string FormatFloat(const std::string& padrao, double v);

// Rounding helpers of the system.
int64_t RoundTiesEven(double v);     // Pascal Round: halves to the even integer
double RoundTo2(double v);           // to two decimals, halves to even
int64_t Trunc(double v);             // toward zero; 0 for NaN, clamped to int64

// The checked formatter. Settable messages are patterns: %s, %d, %u, %x, %f,
// %.Nf, %e, %g, %n, %m, %%, with optional width and "-" flag. A pattern that
// does not fit its arguments (a missing argument, a %d for a text, an unknown
// conversion) raises EConvertError; it never reads memory it was not given.
using FmtArg = std::variant<int64_t, double, std::string>;
std::string Formata(const std::string& padrao, const std::vector<FmtArg>& args);
inline FmtArg ParaFmtArg(const std::string& s) { return s; }
inline FmtArg ParaFmtArg(const char* s) { return std::string(s); }
inline FmtArg ParaFmtArg(double d) { return d; }
inline FmtArg ParaFmtArg(float d) { return static_cast<double>(d); }
inline FmtArg ParaFmtArg(int v) { return static_cast<int64_t>(v); }
inline FmtArg ParaFmtArg(long v) { return static_cast<int64_t>(v); }
inline FmtArg ParaFmtArg(long long v) { return static_cast<int64_t>(v); }
inline FmtArg ParaFmtArg(unsigned v) { return static_cast<int64_t>(v); }
inline FmtArg ParaFmtArg(unsigned long v) { return static_cast<int64_t>(v); }
inline FmtArg ParaFmtArg(char c) { return std::string(1, c); }
// Convenience: Formata with arguments of any of the three kinds.
template <class... A>
std::string Fmt(const std::string& padrao, A&&... a) {
  return Formata(padrao, std::vector<FmtArg>{FmtArg(ParaFmtArg(std::forward<A>(a)))...});
}

}  // namespace vorn
