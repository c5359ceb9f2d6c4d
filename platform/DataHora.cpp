/*
 * Converts between TDateTime values (days from 1899-12-30 as a double, the fraction being the time
 * of day) and calendar fields, formats them with a pattern, parses date and time text, and
 * measures and shifts intervals. Separa is the common first step: decoding, formatting and
 * interval code all split a moment into whole days and a millisecond of the day through it, so
 * every function rounds the same way. Calendar arithmetic goes through a day count from 1970,
 * shifted by kDias1970. Parsing and formatting read separators and the short date pattern from
 * FormatSettings, and parsing reads Now() to fill in a missing or two-digit year.
 */
#include "platform/DataHora.h"

#include <cmath>
#include <cstdint>

#include "platform/Relogio.h"
#include "platform/Texto.h"

namespace vorn {

namespace {

constexpr int64_t kMsDia = 86400000;

// Every fourth year, except centuries not divisible by 400: 1900 is not a leap year, 2000 is.
bool Bissexto(int a) { return (a % 4 == 0 && a % 100 != 0) || a % 400 == 0; }

int DiasNoMes(int a, int m) {
  static const int d[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Expects m in 1..12; TryEncodeDate tests mes before calling, so the && short-circuit keeps d[m
  // - 1] in range.
  return (m == 2 && Bissexto(a)) ? 29 : d[m - 1];
}

// Days from 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t DiasDeCivil(int64_t y, unsigned m, unsigned d) {
  // Jan and Feb count as months 10 and 11 of the previous year, so the leap day falls at the end
  // of a year; era uses floor division so negative years land in the right 400-year block. Trace
  // for 1970-01-01: y=1969, era=4, yoe=369, doy=306, doe=135080, 4*146097+135080-719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilDeDias(int64_t z, int& a, int& m, int& d) {
  // Inverse of DiasDeCivil: shifts the count so day 0 is a 1 March, then finds the era, the year
  // in the era, and the month starting from March.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  a = static_cast<int>(y + (m <= 2));
}

constexpr int64_t kDias1970 = 25569;  // 1970-01-01 as a day count from 1899-12-30

// Splits a moment into whole days and milliseconds of the day, rounding to
// the millisecond (so 23:59:59.9999 is the next day at midnight).
void Separa(TDateTime d, int64_t& dias, int64_t& ms) {
  // Non-finite or huge values decode as day 0 at midnight, which DecodeDate turns into 1899-12-30.
  if (!std::isfinite(d) || std::fabs(d) > 3.0e6) {  // beyond year 9999: no date
    dias = 0;
    ms = 0;
    return;
  }
  if (d >= 0) {
    // Example: 1.5 rounds to 129600000 ms, giving day 1 and ms 43200000 (12:00).
    int64_t total = std::llround(d * static_cast<double>(kMsDia));
    dias = total / kMsDia;
    ms = total % kMsDia;
  } else {
    // The platform's negative moments: the integer part is the day, the
    // fraction (taken as positive) the time of that day.
    double ip = std::trunc(d);
    dias = static_cast<int64_t>(ip);
    // Example: -1.25 gives ip = -1 and ms = 0.25 * 86400000 = 21600000, so day -1 at 06:00.
    ms = std::llround(std::fabs(d - ip) * static_cast<double>(kMsDia));
    // A fraction that rounds to a full day moves to the next day, which for negative moments is
    // one further from zero.
    if (ms >= kMsDia) {
      ms -= kMsDia;
      dias -= 1;
    }
  }
}

}  // namespace

bool TryEncodeDate(int ano, int mes, int dia, TDateTime& r) {
  // 2023-02-29 fails here because DiasNoMes(2023, 2) is 28.
  if (ano < 1 || ano > 9999 || mes < 1 || mes > 12 || dia < 1 || dia > DiasNoMes(ano, mes)) return false;
  // 1970-01-01 gives 0 + 25569 = 25569.
  r = static_cast<double>(DiasDeCivil(ano, static_cast<unsigned>(mes), static_cast<unsigned>(dia)) + kDias1970);
  return true;
}

bool TryEncodeTime(int hora, int min, int seg, int ms, TDateTime& r) {
  if (hora < 0 || hora > 23 || min < 0 || min > 59 || seg < 0 || seg > 59 || ms < 0 || ms > 999) return false;
  // Example: 12:00:00.000 is 43200000 / 86400000 = 0.5.
  r = static_cast<double>(((static_cast<int64_t>(hora) * 60 + min) * 60 + seg) * 1000 + ms) / static_cast<double>(kMsDia);
  return true;
}

TDateTime EncodeDate(int ano, int mes, int dia) {
  TDateTime r = 0;
  if (!TryEncodeDate(ano, mes, dia, r))
    throw EConvertError("Argumento de codificação de data inválido: " + std::to_string(ano) + "-" +
                        std::to_string(mes) + "-" + std::to_string(dia));
  return r;
}

TDateTime EncodeTime(int hora, int min, int seg, int ms) {
  TDateTime r = 0;
  if (!TryEncodeTime(hora, min, seg, ms, r))
    throw EConvertError("Argumento de codificação de hora inválido: " + std::to_string(hora) + ":" +
                        std::to_string(min) + ":" + std::to_string(seg) + "." + std::to_string(ms));
  return r;
}

void DecodeDate(TDateTime d, int& ano, int& mes, int& dia) {
  int64_t dias = 0, ms = 0;
  Separa(d, dias, ms);
  CivilDeDias(dias - kDias1970, ano, mes, dia);
}

void DecodeTime(TDateTime d, int& hora, int& min, int& seg, int& ms) {
  int64_t dias = 0, t = 0;
  Separa(d, dias, t);
  // Peels units off the millisecond of the day: 45296789 gives ms 789, seg 56, min 34, hora 12.
  ms = static_cast<int>(t % 1000);
  t /= 1000;
  seg = static_cast<int>(t % 60);
  t /= 60;
  min = static_cast<int>(t % 60);
  hora = static_cast<int>(t / 60);
}

TDateTime DateOf(TDateTime d) {
  int64_t dias = 0, ms = 0;
  Separa(d, dias, ms);
  // Drops the time; for a negative moment such as -1.25 the result is -1.
  return static_cast<double>(dias);
}

TDateTime TimeOf(TDateTime d) {
  int64_t dias = 0, ms = 0;
  Separa(d, dias, ms);
  // Always a non-negative fraction below 1, even for negative moments.
  return static_cast<double>(ms) / static_cast<double>(kMsDia);
}

TDateTime Now() { return RelogioAtual().Agora(); }
TDateTime Date() { return DateOf(Now()); }

namespace {

const char* const kMesCurto[12] = {"jan", "fev", "mar", "abr", "mai", "jun",
                                   "jul", "ago", "set", "out", "nov", "dez"};
const char* const kMesLongo[12] = {"janeiro", "fevereiro", "março",    "abril",   "maio",     "junho",
                                   "julho",   "agosto",    "setembro", "outubro", "novembro", "dezembro"};
const char* const kDiaCurto[7] = {"dom", "seg", "ter", "qua", "qui", "sex", "sáb"};
const char* const kDiaLongo[7] = {"domingo", "segunda-feira", "terça-feira", "quarta-feira",
                                  "quinta-feira", "sexta-feira", "sábado"};

std::string Dois(int v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? "0" + s : s;
}

// ASCII-only lowering, so pattern letters match in either case.
char Min(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

}  // namespace

std::string FormatDateTime(const std::string& padrao, TDateTime d) {
  int ano = 0, mes = 0, dia = 0, hora = 0, min = 0, seg = 0, ms = 0;
  DecodeDate(d, ano, mes, dia);
  DecodeTime(d, hora, min, seg, ms);
  int64_t dias = 0, t = 0;
  Separa(d, dias, t);
  // Index 0 is Sunday; the +7 keeps the remainder non-negative before 1970. At day kDias1970 the
  // result is 4, "qui".
  int diaSemana = static_cast<int>(((dias - kDias1970) % 7 + 7 + 4) % 7);  // 1970-01-01 was a Thursday
  const TFormatSettings& fs = FormatSettings();
  std::string r;
  const size_t n = padrao.size();
  // Only the letter cases reset this flag; ':' and literal characters leave it set, so "hh:mm" and
  // "h m" both give minutes, while "mm" alone gives the month.
  bool depoisHora = false;  // an "m" right after an hour stands for minutes
  size_t i = 0;
  while (i < n) {
    char c = padrao[i];
    char lc = Min(c);
    size_t k = i;
    while (k < n && Min(padrao[k]) == lc) ++k;
    size_t cnt = k - i;
    switch (lc) {
      case '"':
      case '\'': {
        // Text between matching quotes is copied literally; an unmatched quote copies the rest of
        // the pattern.
        size_t f = padrao.find(c, i + 1);
        if (f == std::string::npos) {
          r += padrao.substr(i + 1);
          i = n;
        } else {
          r += padrao.substr(i + 1, f - i - 1);
          i = f + 1;
        }
        continue;
      }
      case 'd':
        if (cnt == 1) r += std::to_string(dia);
        else if (cnt == 2) r += Dois(dia);
        else if (cnt == 3) r += kDiaCurto[diaSemana];
        else r += kDiaLongo[diaSemana];
        if (cnt > 4) cnt = 4;
        depoisHora = false;
        break;
      case 'm':
        // Three or more m's after an hour still print the month name.
        if (depoisHora && cnt <= 2) {
          r += cnt == 1 ? std::to_string(min) : Dois(min);
        } else {
          if (cnt > 4) cnt = 4;
          if (cnt == 1) r += std::to_string(mes);
          else if (cnt == 2) r += Dois(mes);
          else if (cnt == 3) r += kMesCurto[mes - 1];
          else r += kMesLongo[mes - 1];
        }
        depoisHora = false;
        break;
      case 'y':
        // Example: year 2024 prints "24" for "y" or "yy".
        if (cnt <= 2) r += Dois(ano % 100);
        else {
          std::string s = std::to_string(ano);
          while (s.size() < 4) s = "0" + s;
          r += s;
        }
        depoisHora = false;
        break;
      case 'h':
        if (cnt > 2) cnt = 2;
        r += cnt == 1 ? std::to_string(hora) : Dois(hora);
        depoisHora = true;
        break;
      case 'n':
        if (cnt > 2) cnt = 2;
        r += cnt == 1 ? std::to_string(min) : Dois(min);
        depoisHora = false;
        break;
      case 's':
        if (cnt > 2) cnt = 2;
        r += cnt == 1 ? std::to_string(seg) : Dois(seg);
        depoisHora = false;
        break;
      case 'z':
        // Example with ms 5: "zzz" prints "005", "z" prints "5"; "zz" consumes one z at a time and
        // prints the milliseconds twice.
        if (cnt >= 3) {
          cnt = 3;
          std::string s = std::to_string(ms);
          while (s.size() < 3) s = "0" + s;
          r += s;
        } else {
          cnt = 1;
          r += std::to_string(ms);
        }
        depoisHora = false;
        break;
      case '/':
        cnt = 1;
        // Separators come from FormatSettings, not from the pattern's own characters.
        r += fs.DateSeparator;
        break;
      case ':':
        cnt = 1;
        r += fs.TimeSeparator;
        break;
      default:
        cnt = 1;
        r += c;
        break;
    }
    i += cnt;
  }
  return r;
}

namespace {

// Reads an unsigned number; digits counts what was read.
bool LeInteiro(const std::string& s, size_t& i, int& v, int& digitos) {
  digitos = 0;
  int64_t n = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    // Capping n keeps the value from overflowing on long digit runs while digitos still counts
    // every digit, so an oversized field fails the later range checks.
    if (n < 1000000) n = n * 10 + (s[i] - '0');
    ++i;
    ++digitos;
  }
  v = static_cast<int>(n);
  return digitos > 0;
}

void PulaBrancos(const std::string& s, size_t& i) {
  while (i < s.size() && s[i] == ' ') ++i;
}

// Whether c separates the fields of a date written in the pattern.
bool SeparadorData(char c, const std::string& padrao) {
  if (c == FormatSettings().DateSeparator) return true;
  if (c >= '0' && c <= '9') return false;
  for (char p : padrao) {
    char lp = Min(p);
    // Any non-letter, non-'/' character of the pattern separates, so "dd-mm-yyyy" accepts '-'; '/'
    // is accepted only as the set DateSeparator.
    if (lp == 'd' || lp == 'm' || lp == 'y') continue;
    if (p == '/') continue;
    if (p == c) return true;
  }
  return false;
}

[[noreturn]] void DataInvalida(const std::string& texto) {
  throw EConvertError("'" + texto + "' não é uma data e hora válida");
}

}  // namespace

TDateTime StrToDateTimeFmt(const std::string& texto, const std::string& padraoData) {
  const std::string padrao = padraoData.empty() ? FormatSettings().ShortDateFormat : padraoData;
  // Order of day, month and year in the pattern.
  std::string ordem;
  for (char p : padrao) {
    char lp = Min(p);
    if ((lp == 'd' || lp == 'm' || lp == 'y') && ordem.find(lp) == std::string::npos) ordem += lp;
  }
  // A pattern that lacks one of d, m or y falls back to day-month-year order.
  if (ordem.size() != 3) ordem = "dmy";

  const char sepHora = FormatSettings().TimeSeparator;
  size_t i = 0;
  PulaBrancos(texto, i);
  TDateTime data = 0;
  bool temData = false;

  // A date is present unless the text starts with a time (a number followed
  // by the time separator).
  {
    size_t j = i;
    int v = 0, dig = 0;
    // "10:30" with ':' as separator is a bare time; "10/05 10:30" carries a date.
    bool soHora = LeInteiro(texto, j, v, dig) && j < texto.size() && texto[j] == sepHora;
    if (!soHora) {
      int num[3] = {0, 0, 0};
      int dg[3] = {0, 0, 0};
      int qtd = 0;
      while (qtd < 3) {
        if (!LeInteiro(texto, i, num[qtd], dg[qtd])) break;
        ++qtd;
        if (qtd < 3 && i < texto.size() && SeparadorData(texto[i], padrao)) {
          ++i;
          continue;
        }
        break;
      }
      // A lone number is not a date.
      if (qtd < 2) DataInvalida(texto);
      int ano = 0, mes = 0, dia = 0;
      int anoAtual = 0, mesAtual = 0, diaAtual = 0;
      DecodeDate(Now(), anoAtual, mesAtual, diaAtual);
      bool anoCurto = false;
      if (qtd == 2) {
        // day and month only: this year
        std::string dm;
        for (char o : ordem)
          if (o != 'y') dm += o;
        // Example with "dd/mm/yyyy": "05/03" gives day 5, month 3, current year.
        dia = dm[0] == 'd' ? num[0] : num[1];
        mes = dm[0] == 'm' ? num[0] : num[1];
        ano = anoAtual;
      } else {
        for (int k = 0; k < 3; ++k) {
          if (ordem[static_cast<size_t>(k)] == 'd') dia = num[k];
          else if (ordem[static_cast<size_t>(k)] == 'm') mes = num[k];
          else {
            ano = num[k];
            // One or two year digits count as a short year; "0024" stays year 24.
            anoCurto = dg[k] <= 2;
          }
        }
      }
      if (anoCurto) {
        // two-digit years fall within 50 years of the current one
        int seculo = anoAtual - 50;
        ano += (seculo / 100) * 100;
        if (ano < seculo) ano += 100;
      }
      if (!TryEncodeDate(ano, mes, dia, data)) DataInvalida(texto);
      temData = true;
      PulaBrancos(texto, i);
    }
  }

  TDateTime hora = 0;
  if (i < texto.size()) {
    int h = 0, m = 0, s = 0, ms = 0, dig = 0;
    if (!LeInteiro(texto, i, h, dig)) DataInvalida(texto);
    // Once a time starts, hour and minute are required; seconds and milliseconds are optional.
    if (i >= texto.size() || texto[i] != sepHora) DataInvalida(texto);
    ++i;
    if (!LeInteiro(texto, i, m, dig)) DataInvalida(texto);
    if (i < texto.size() && texto[i] == sepHora) {
      ++i;
      if (!LeInteiro(texto, i, s, dig)) DataInvalida(texto);
      if (i < texto.size() && (texto[i] == '.' || texto[i] == FormatSettings().DecimalSeparator)) {
        ++i;
        if (!LeInteiro(texto, i, ms, dig) || dig > 3) DataInvalida(texto);
        // The digits read as a decimal fraction: ".5" is 500 ms, ".05" is 50 ms; more than three
        // digits are refused.
        if (dig == 1) ms *= 100;
        else if (dig == 2) ms *= 10;
      }
    }
    PulaBrancos(texto, i);
    if (i < texto.size()) {
      std::string resto = UpperCase(texto.substr(i));
      // 12 AM becomes hour 0, 12 PM stays 12, and 13 with either suffix is refused; any other
      // trailing text is refused.
      if (resto == "AM" || resto == "A") {
        if (h == 12) h = 0;
        else if (h > 12) DataInvalida(texto);
      } else if (resto == "PM" || resto == "P") {
        if (h < 12) h += 12;
        else if (h > 12) DataInvalida(texto);
      } else {
        DataInvalida(texto);
      }
    }
    if (!TryEncodeTime(h, m, s, ms, hora)) DataInvalida(texto);
  } else if (!temData) {
    // Empty or blank text is refused.
    DataInvalida(texto);
  }
  // For negative dates the time is subtracted, keeping the platform's form: day -1 at 06:00 is
  // -1.25.
  return temData && data < 0 ? data - hora : data + hora;
}

std::string DateToStr(TDateTime d) { return FormatDateTime(FormatSettings().ShortDateFormat, d); }

namespace {
int64_t MsTotal(TDateTime d) {
  int64_t dias = 0, ms = 0;
  Separa(d, dias, ms);
  // Negative moments count their time backwards from the day.
  return d < 0 ? dias * kMsDia - ms : dias * kMsDia + ms;
}
TDateTime DeMs(int64_t total) {
  return static_cast<double>(total) / static_cast<double>(kMsDia);
}
}  // namespace

long long SecondsBetween(TDateTime a, TDateTime b) {
  int64_t x = MsTotal(a) - MsTotal(b);
  if (x < 0) x = -x;
  // The absolute difference is truncated: 1999 ms is 1 second.
  return x / 1000;
}

long long MilliSecondsBetween(TDateTime a, TDateTime b) {
  int64_t x = MsTotal(a) - MsTotal(b);
  return x < 0 ? -x : x;
}

TDateTime IncSecond(TDateTime d, long long n) {
  // Negative moments are shifted as a plain offset, without rounding to the millisecond.
  if (d < 0) return d + static_cast<double>(n) * UmSegundo;
  // Positive moments are rounded to the millisecond through MsTotal, then shifted.
  return DeMs(MsTotal(d) + static_cast<int64_t>(n) * 1000);
}

TDateTime IncMilliSecond(TDateTime d, long long n) {
  if (d < 0) return d + static_cast<double>(n) * UmMilissegundo;
  return DeMs(MsTotal(d) + static_cast<int64_t>(n));
}

// Whole days are added to the double directly; the time part is kept as it stands.
TDateTime IncDay(TDateTime d, int n) { return d + n; }

}  // namespace vorn
