#pragma once
// The collection of a short answer read straight from the port, outside the
// command engine: the end-of-printing polls of DataRegis, Quattro, Schalter
// and SwedaSTX. A read returns as soon as its first byte arrives, so a printer
// that answers at the pace of its line hands a 15-byte answer over in about
// 15 reads: a wait counted in reads ends long before the answer does, and a
// printer that answered every poll would be taken for a silent one. The wait
// is counted in time instead, as the slices it stands for would last.
#include <functional>
#include <string>

namespace vorn {

class SerialPort;

// Appends what the port brings to `buffer`, one read of up to `msFatia` ms at
// a time, until `completa` (asked once before the first read and after
// every read) says the answer is whole, or `msTotal` ms have passed since the call, or
// as many reads as fit in `msTotal` brought nothing (a port that fails at
// once must not spin until the time runs out). A failed read counts as one
// that brought nothing. Returns what `completa` said last.
bool ColetaResposta(SerialPort& serial, std::string& buffer, int msTotal,
                    const std::function<bool(std::string&)>& completa, int msFatia = 100);

}  // namespace vorn
