#pragma once
// Dates and times as the system keeps them: a day count from 1899-12-30 with
// the time of day as its fraction.
#include <string>

#include "platform/Excecoes.h"

namespace vorn {

using TDateTime = double;

constexpr double UmSegundo = 1.0 / 86400.0;
constexpr double UmMilissegundo = 1.0 / 86400000.0;

bool TryEncodeDate(int ano, int mes, int dia, TDateTime& r);
bool TryEncodeTime(int hora, int min, int seg, int ms, TDateTime& r);
TDateTime EncodeDate(int ano, int mes, int dia);           // EConvertError when invalid
TDateTime EncodeTime(int hora, int min, int seg, int ms);  // EConvertError when invalid
void DecodeDate(TDateTime d, int& ano, int& mes, int& dia);
void DecodeTime(TDateTime d, int& hora, int& min, int& seg, int& ms);
TDateTime DateOf(TDateTime d);  // the day at midnight
TDateTime TimeOf(TDateTime d);

// The clock's current moment (see Relogio.h), the day and the time of it.
TDateTime Now();
TDateTime Date();

// Patterns: d, dd, m, mm, yy, yyyy, h, hh, n, nn, s, ss, z, zzz, "/" (the local
// date separator), ":" (the local time separator), text in quotes kept; other
// characters as they are.
std::string FormatDateTime(const std::string& padrao, TDateTime d);
// Reads a date (and optional time) in the given short date pattern (empty: the
// current one), "/" and ":" standing for the local separators. Raises
// EConvertError on invalid text.
TDateTime StrToDateTimeFmt(const std::string& texto, const std::string& padraoData);
// The current short date form (FormatSettings().ShortDateFormat).
std::string DateToStr(TDateTime d);

// Whole seconds / milliseconds between two moments (absolute, truncated).
long long SecondsBetween(TDateTime a, TDateTime b);
long long MilliSecondsBetween(TDateTime a, TDateTime b);
TDateTime IncSecond(TDateTime d, long long n);
TDateTime IncMilliSecond(TDateTime d, long long n);
TDateTime IncDay(TDateTime d, int n);

}  // namespace vorn
