// The checked formatter under any pattern a user can set (MsgAguarde,
// MsgRelatorio, MsgPausaRelatorio, ...) and any arguments: a pattern that does
// not fit its arguments must be refused with EConvertError, never read memory
// it was not given.
//
// Also the two ways the system calls it: the read loop's countdown (one
// integer) and the messages that name the model (one text).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "ApoioFuzz.h"
#include "platform/Texto.h"

namespace {

using namespace vorn;

FmtArg Argumento(FuzzedDataProvider& d) {
  switch (d.ConsumeIntegralInRange<int>(0, 5)) {
    case 0: return d.ConsumeIntegral<int64_t>();
    case 1: return d.ConsumeIntegralInRange<int64_t>(-1000, 1000);
    case 2: return d.ConsumeFloatingPoint<double>();
    case 3: {
      static const double especiais[] = {std::numeric_limits<double>::quiet_NaN(),
                                         std::numeric_limits<double>::infinity(),
                                         -std::numeric_limits<double>::infinity(),
                                         std::numeric_limits<double>::denorm_min(),
                                         -0.0,
                                         0.005,
                                         1e15,
                                         -1e300};
      return especiais[d.ConsumeIntegralInRange<size_t>(0, std::size(especiais) - 1)];
    }
    default: return d.ConsumeRandomLengthString(64);
  }
}

void Tenta(const std::string& padrao, const std::vector<FmtArg>& args) {
  try {
    (void)Formata(padrao, args);
  } catch (const EConvertError&) {
    // The refusal the formatter promises for a pattern that does not fit.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider d(data, size);
  const std::string padrao = d.ConsumeRandomLengthString(1024);
  std::vector<FmtArg> args;
  const int n = d.ConsumeIntegralInRange<int>(0, 6);
  for (int i = 0; i < n; ++i) args.push_back(Argumento(d));

  // Decimal separator as a person may set it.
  const char separador = d.ConsumeBool() ? ',' : '.';
  FormatSettings().DecimalSeparator = separador;
  FormatSettings().ThousandSeparator = separador == ',' ? '.' : ',';

  Tenta(padrao, args);
  Tenta(padrao, {static_cast<int64_t>(d.ConsumeIntegralInRange<int>(-5, 300))});
  Tenta(padrao, {std::string("Bematech")});
  Tenta(padrao, {});

  FormatSettings().DecimalSeparator = ',';
  FormatSettings().ThousandSeparator = '.';
  return 0;
}
