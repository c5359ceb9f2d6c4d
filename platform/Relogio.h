#pragma once
// The clock seam. Every wait, pause and deadline of the system reads Now() and
// sleeps through here, so tests can run time-outs in simulated time.
#include <cstdint>

#include "platform/DataHora.h"

namespace vorn {

class Relogio {
public:
  virtual ~Relogio() = default;
  // The current moment.
  virtual TDateTime Agora() = 0;
  // Waits ms milliseconds (lets a simulator act in simulated time).
  virtual void Dorme(int ms) = 0;
};

// The clock in use: the system clock unless a test installed another one.
Relogio& RelogioAtual();
// Installs a clock (nullptr: back to the system clock). The caller keeps it alive.
void DefineRelogio(Relogio* r);

// Sleep through the current clock.
void Sleep(int ms);
// Lets the user interface handle what is pending (see Interface.h).
void ProcessaMensagens();

}  // namespace vorn
