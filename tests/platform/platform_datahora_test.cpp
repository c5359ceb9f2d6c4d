// Dates and times: the day count, the patterns, reading dates back, the clock seam.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/DataHora.h"
#include "platform/Relogio.h"
#include "platform/Texto.h"

using namespace vorn;

namespace {

// Each test starts from default format settings and gets the saved ones back afterwards. TearDown
// also removes any installed clock, so a stopped clock living on the test's stack is not reached
// by later tests.
class PlataformaDataHora : public ::testing::Test {
protected:
  void SetUp() override {
    salvo_ = FormatSettings();
    FormatSettings() = TFormatSettings{};
  }
  void TearDown() override {
    FormatSettings() = salvo_;
    DefineRelogio(nullptr);
  }

private:
  TFormatSettings salvo_;
};

// A clock that stands still at a given moment and records the sleeps.
class RelogioParado : public Relogio {
public:
  explicit RelogioParado(TDateTime t) : t_(t) {}
  TDateTime Agora() override { return t_; }
  // Dorme does not sleep: it adds ms to the stored moment. So Now() after Sleep(1500) is exactly
  // 1500 ms later, and dormido is the sum of every request.
  void Dorme(int ms) override {
    dormido += ms;
    t_ = IncMilliSecond(t_, ms);
  }
  int dormido = 0;

private:
  TDateTime t_;
};

}  // namespace

// Day 0 is 30/12/1899, so 1900-01-01 is 2 (two December days come before it), and earlier dates
// are negative. Each case must also decode back to the same year, month and day.
TEST_F(PlataformaDataHora, ContagemDeDiasDesde1899) {
  struct Caso {
    int a, m, d;
    double dias;
  };
  const Caso casos[] = {
      {1899, 12, 30, 0}, {1899, 12, 31, 1}, {1900, 1, 1, 2}, {1970, 1, 1, 25569}, {2000, 2, 29, 36585},
      {2024, 1, 31, 45322}, {1899, 12, 29, -1}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465},
  };
  for (const auto& c : casos) {
    EXPECT_DOUBLE_EQ(EncodeDate(c.a, c.m, c.d), c.dias) << c.a << "-" << c.m << "-" << c.d;
    int a = 0, m = 0, d = 0;
    DecodeDate(c.dias, a, m, d);
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(d, c.d);
  }
}

TEST_F(PlataformaDataHora, DatasEHorasInvalidas) {
  TDateTime r = 0;
  // 2024 is a leap year, while 1900 is not, being divisible by 100 but not by 400. Years 0 and
  // 10000 lie outside the accepted 1 to 9999.
  EXPECT_FALSE(TryEncodeDate(2023, 2, 29, r));
  EXPECT_TRUE(TryEncodeDate(2024, 2, 29, r));
  EXPECT_FALSE(TryEncodeDate(1900, 2, 29, r));
  EXPECT_FALSE(TryEncodeDate(2024, 13, 1, r));
  EXPECT_FALSE(TryEncodeDate(2024, 4, 31, r));
  EXPECT_FALSE(TryEncodeDate(0, 1, 1, r));
  EXPECT_FALSE(TryEncodeDate(10000, 1, 1, r));
  EXPECT_THROW(EncodeDate(2024, 0, 1), EConvertError);
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, r));
  EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0, r));
  EXPECT_FALSE(TryEncodeTime(0, 0, 60, 0, r));
  EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000, r));
  EXPECT_FALSE(TryEncodeTime(-1, 0, 0, 0, r));
  EXPECT_THROW(EncodeTime(25, 0, 0, 0), EConvertError);
  // A time is a fraction of a day, so noon is 0.5.
  EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0, 0), 0.5);
}

TEST_F(PlataformaDataHora, HoraArredondaAoMilissegundo) {
  TDateTime t = EncodeDate(2024, 1, 31) + EncodeTime(23, 59, 59, 999);
  int h = 0, n = 0, s = 0, z = 0;
  DecodeTime(t, h, n, s, z);
  // Packs the parts into one number for a single comparison: 23, 59, 59, 999 gives 235959999.
  EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + z, 235959999);
  // A hair before midnight is midnight of the next day, never 24:00.
  TDateTime quase = EncodeDate(2024, 1, 31) + 1 - 1e-10;
  DecodeTime(quase, h, n, s, z);
  EXPECT_EQ(h + n + s + z, 0);
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn:ss.zzz", quase), "01/02/2024 00:00:00.000");
  EXPECT_DOUBLE_EQ(DateOf(t), EncodeDate(2024, 1, 31));
  EXPECT_NEAR(TimeOf(t), EncodeTime(23, 59, 59, 999), 1e-12);
  // No date at all for values beyond any calendar: no crash.
  int a = 0, m = 0, d = 0;
  // NaN and 1e300 are only required not to crash; NaN formats as day 0.
  DecodeDate(NAN, a, m, d);
  DecodeDate(1e300, a, m, d);
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy", NAN), "30/12/1899");
}

TEST_F(PlataformaDataHora, PadroesDeFormatacao) {
  const TDateTime t = EncodeDate(2024, 3, 5) + EncodeTime(7, 8, 9, 45);
  struct Caso {
    const char* padrao;
    const char* esperado;
  };
  const Caso casos[] = {
      {"dd/mm/yyyy", "05/03/2024"},
      {"d/m/yy", "5/3/24"},
      {"yyyymmdd", "20240305"},
      {"yyyymmddhhnnss", "20240305070809"},
      {"hh:nn:ss", "07:08:09"},
      {"h:n:s", "7:8:9"},
      {"hh:nn:ss.zzz", "07:08:09.045"},
      {"z", "45"},
      {"hh:mm", "07:08"},         // m right after an hour is the minute
      {"DD/MM/YYYY", "05/03/2024"},
      {"\"dia\" dd", "dia 05"},
      {"'m' mm", "m 03"},
      {"ddmmyy", "050324"},
      {"ddd dddd", "ter terça-feira"},
      {"mmm mmmm", "mar março"},
      {"dd-mm-yyyy", "05-03-2024"},
      {"", ""},
  };
  for (const auto& c : casos) EXPECT_EQ(FormatDateTime(c.padrao, t), c.esperado) << c.padrao;
  // The '/' and ':' in a pattern stand for the current separators, so changing the settings
  // changes the output without changing the pattern.
  FormatSettings().DateSeparator = '-';
  FormatSettings().TimeSeparator = '.';
  EXPECT_EQ(FormatDateTime("dd/mm/yy hh:nn", t), "05-03-24 07.08");
  EXPECT_EQ(DateToStr(t), "05-03-2024");
}

TEST_F(PlataformaDataHora, LeituraDeDatas) {
  // The clock is fixed at 2026-06-01, so two-digit and missing years resolve against 2026: 80
  // gives 1980, 76 gives 1976, 75 gives 2075, and "05/03" gives 2026.
  RelogioParado relogio(EncodeDate(2026, 6, 1));
  DefineRelogio(&relogio);
  struct Caso {
    const char* texto;
    const char* padrao;
    int a, m, d, h, n, s;
  };
  const Caso casos[] = {
      {"31/01/2024", "dd/mm/yyyy", 2024, 1, 31, 0, 0, 0},
      {"31/01/24", "dd/mm/yy", 2024, 1, 31, 0, 0, 0},
      {"31/01/80", "dd/mm/yy", 1980, 1, 31, 0, 0, 0},   // within 50 years of now
      {"31/01/76", "dd/mm/yy", 1976, 1, 31, 0, 0, 0},
      {"31/01/75", "dd/mm/yy", 2075, 1, 31, 0, 0, 0},
      {"01/31/2024", "mm/dd/yyyy", 2024, 1, 31, 0, 0, 0},
      {"2024/01/31", "yyyy/mm/dd", 2024, 1, 31, 0, 0, 0},
      {" 5/3/2024 ", "dd/mm/yyyy", 2024, 3, 5, 0, 0, 0},
      {"05/03", "dd/mm/yyyy", 2026, 3, 5, 0, 0, 0},     // no year: this year
      {"31/01/2024 13:45", "dd/mm/yyyy", 2024, 1, 31, 13, 45, 0},
      {"31/01/2024 13:45:10", "", 2024, 1, 31, 13, 45, 10},
      {"31-01-2024", "dd-mm-yyyy", 2024, 1, 31, 0, 0, 0},
      {"13:45:10", "", 1899, 12, 30, 13, 45, 10},
  };
  for (const auto& c : casos) {
    TDateTime r = StrToDateTimeFmt(c.texto, c.padrao);
    int a = 0, m = 0, d = 0, h = 0, n = 0, s = 0, z = 0;
    DecodeDate(r, a, m, d);
    DecodeTime(r, h, n, s, z);
    EXPECT_EQ(std::vector<int>({a, m, d, h, n, s}), std::vector<int>({c.a, c.m, c.d, c.h, c.n, c.s})) << c.texto;
  }
  // Every entry must raise EConvertError, including impossible dates, bad times, a trailing hour
  // with no minutes, and '.' while the date separator is still '/'.
  const char* ruins[] = {"", "   ", "abc", "31/02/2024", "32/01/2024", "31/13/2024", "31", "31/01/2024 25:00",
                         "31/01/2024 10", "31/01/2024 10:61", "31/01/2024 x", "31.01.2024", "99999999999/1/1"};
  for (const char* r : ruins) EXPECT_THROW(StrToDateTimeFmt(r, "dd/mm/yyyy"), EConvertError) << r;
  // Once '.' is the date separator, the same "31.01.2024" that failed above is read through the
  // '/' of the pattern.
  FormatSettings().DateSeparator = '.';
  EXPECT_DOUBLE_EQ(StrToDateTimeFmt("31.01.2024", "dd/mm/yyyy"), EncodeDate(2024, 1, 31));
}

TEST_F(PlataformaDataHora, IntervalosEIncrementos) {
  TDateTime a = EncodeDate(2024, 1, 31) + EncodeTime(23, 59, 58, 0);
  // Adding 3 s to 23:59:58 on 31/01 crosses both midnight and the month, giving 01/02 00:00:01.
  TDateTime b = IncSecond(a, 3);
  EXPECT_EQ(FormatDateTime("dd/mm hh:nn:ss", b), "01/02 00:00:01");
  // SecondsBetween is the absolute gap, so the argument order does not matter.
  EXPECT_EQ(SecondsBetween(a, b), 3);
  EXPECT_EQ(SecondsBetween(b, a), 3);
  EXPECT_EQ(MilliSecondsBetween(a, IncMilliSecond(a, 2999)), 2999);
  // 2999 ms counts as only 2 whole seconds.
  EXPECT_EQ(SecondsBetween(a, IncMilliSecond(a, 2999)), 2);
  EXPECT_DOUBLE_EQ(IncDay(a, -31), a - 31);
  // Many small steps do not drift.
  TDateTime c = a;
  // 100000 steps of 10 ms must total exactly 1000000 ms, so rounding error may not build up across
  // the steps.
  for (int i = 0; i < 100000; ++i) c = IncMilliSecond(c, 10);
  EXPECT_EQ(MilliSecondsBetween(a, c), 1000000);
}

TEST_F(PlataformaDataHora, RelogioInstaladoComandaNowESleep) {
  const TDateTime t0 = EncodeDate(2026, 12, 14) + EncodeTime(10, 0, 0, 0);
  RelogioParado relogio(t0);
  // Once installed, the clock answers Now and Date and receives Sleep calls; uninstalling it
  // returns to the system clock.
  DefineRelogio(&relogio);
  EXPECT_DOUBLE_EQ(Now(), t0);
  EXPECT_DOUBLE_EQ(Date(), EncodeDate(2026, 12, 14));
  Sleep(1500);
  EXPECT_EQ(relogio.dormido, 1500);
  EXPECT_EQ(MilliSecondsBetween(Now(), t0), 1500);
  DefineRelogio(nullptr);
  // The system clock: today, and a short sleep really sleeps.
  TDateTime antes = Now();
  EXPECT_GT(antes, EncodeDate(2020, 1, 1));
  Sleep(20);
  // The check accepts 5 ms less than the 20 requested.
  EXPECT_GE(MilliSecondsBetween(Now(), antes), 15);
}
