// Date helpers: "yyyymmdd" texts both ways and conversion with a given pattern.
#include <gtest/gtest.h>

#include <string>

#include "core/VornUtil.h"

namespace vorn {
namespace {

using std::string;

// Puts the process-wide format settings back after each test.
class UtilData : public testing::Test {
protected:
  void SetUp() override {
    antes_ = FormatSettings();
    FormatSettings() = TFormatSettings{};
  }
  void TearDown() override { FormatSettings() = antes_; }

private:
  TFormatSettings antes_;
};

TEST_F(UtilData, DataParaAMD) {
  const TDateTime d = EncodeDate(2024, 1, 31) + EncodeTime(13, 5, 9, 0);
  EXPECT_EQ(DataParaAMD(d), "20240131");
  EXPECT_EQ(DataHoraParaAMD(d), "20240131130509");
  // Not touched by the local separators.
  FormatSettings().DateSeparator = '-';
  FormatSettings().TimeSeparator = '.';
  EXPECT_EQ(DataHoraParaAMD(d), "20240131130509");
}

TEST_F(UtilData, AMDParaData) {
  const TDateTime dia = EncodeDate(2024, 1, 31);
  const struct {
    string texto;
    TDateTime esperado;
  } casos[] = {
      {"20240131", dia},
      {"  20240131  ", dia},
      {"20240131130509", dia + EncodeTime(13, 5, 9, 0)},
      {"2024013112", dia + EncodeTime(12, 0, 0, 0)},  // the missing parts count 0
      {"20240131ab", dia},                             // an unreadable part counts 0
      {"2024", 0},
      {"", 0},
      {"2024XX31", 0},
      {"20240231", 0},  // no such day
      {"00000000", 0},
      {"abcdefgh120000", EncodeTime(12, 0, 0, 0)},  // the time still counts
  };
  for (const auto& c : casos) EXPECT_DOUBLE_EQ(AMDParaData(c.texto), c.esperado) << c.texto;
  // Round trip.
  const TDateTime momento = EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 58, 0);
  EXPECT_EQ(DataHoraParaAMD(AMDParaData(DataHoraParaAMD(momento))), "19991231235958");
}

TEST_F(UtilData, AMDParaDataHoraForaDaFaixaLevanta) {
  for (const string t : {"202401312500", "20240131126000", "20240131120060", "20240131-10000"})
    EXPECT_THROW(AMDParaData(t), EConvertError) << t;
}

TEST_F(UtilData, TextoParaDataHoraUsaOPadraoSoNaChamada) {
  FormatSettings().ShortDateFormat = "dd/mm/yyyy";
  EXPECT_DOUBLE_EQ(TextoParaDataHora("01/31/2024", "mm/dd/yyyy"), EncodeDate(2024, 1, 31));
  EXPECT_EQ(FormatSettings().ShortDateFormat, "dd/mm/yyyy");
  EXPECT_DOUBLE_EQ(TextoParaDataHora("31/01/2024 10:20:30", "dd/mm/yyyy"),
                   EncodeDate(2024, 1, 31) + EncodeTime(10, 20, 30, 0));

  // A failure leaves the pattern as it was.
  EXPECT_THROW(TextoParaDataHora("31/01/2024", "mm/dd/yyyy"), EConvertError);
  EXPECT_THROW(TextoParaDataHora("lixo", "dd/mm/yyyy"), EConvertError);
  EXPECT_EQ(FormatSettings().ShortDateFormat, "dd/mm/yyyy");

  // An empty pattern keeps the current one.
  EXPECT_DOUBLE_EQ(TextoParaDataHora("31/01/2024", ""), EncodeDate(2024, 1, 31));

  // "/" in the text stands for the local date separator.
  FormatSettings().DateSeparator = '-';
  EXPECT_DOUBLE_EQ(TextoParaDataHora("31-01-2024", "dd/mm/yyyy"), EncodeDate(2024, 1, 31));
  EXPECT_EQ(FormatSettings().ShortDateFormat, "dd/mm/yyyy");
}

}  // namespace
}  // namespace vorn
