/*
 * Holds the system clock and the switch to a test clock. RelogioAtual reads an atomic pointer set
 * by DefineRelogio and falls back to one function-local system clock; Sleep goes through whichever
 * clock is in use. The system clock reads local wall time down to milliseconds and sleeps for
 * real.
 */
#include "platform/Relogio.h"

#include <atomic>
#include <cerrno>
#include <ctime>

#include "platform/Interface.h"

namespace vorn {

namespace {

// The operating system's clock: local wall time, real sleeps.
class RelogioSistema : public Relogio {
public:
  TDateTime Agora() override {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t s = ts.tv_sec;
    tm local{};
    localtime_r(&s, &local);
    TDateTime d = 0, t = 0;
    // The success flags are ignored; a part that fails to encode stays 0.
    TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, d);
    int seg = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second reads as :59
    // Nanoseconds are truncated to milliseconds.
    TryEncodeTime(local.tm_hour, local.tm_min, seg, static_cast<int>(ts.tv_nsec / 1000000), t);
    return d + t;
  }

  void Dorme(int ms) override {
    if (ms <= 0) return;
    // 1500 ms becomes {1 s, 500000000 ns}; a sleep cut short by a signal goes on for the time that
    // remains.
    timespec req{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    timespec resto{};
    while (nanosleep(&req, &resto) != 0 && errno == EINTR) req = resto;
  }
};

RelogioSistema& Sistema() {
  static RelogioSistema r;
  return r;
}

std::atomic<Relogio*> g_relogio{nullptr};

}  // namespace

Relogio& RelogioAtual() {
  Relogio* r = g_relogio.load(std::memory_order_acquire);
  return r ? *r : Sistema();
}

void DefineRelogio(Relogio* r) { g_relogio.store(r, std::memory_order_release); }

void Sleep(int ms) { RelogioAtual().Dorme(ms); }

void ProcessaMensagens() { Interface().ProcessaMensagens(); }

}  // namespace vorn
