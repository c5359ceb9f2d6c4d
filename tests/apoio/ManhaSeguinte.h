#pragma once
// The morning after a Z, as a shop lives it: the program stops after the Z
// and starts again, on the same day (the printer must still be blocked) and
// on the printer's next date.
#include <gtest/gtest.h>

#include "core/VornECF.h"

namespace vorn::teste {

// The component as a program started again makes it, on the same port.
inline void AtivaComoNoReinicio(TVornECF& e, TVornECFModelo modelo) {
  e.SetModelo(modelo);
  e.SetPorta("COM1");
  e.SetReTentar(false);
  e.SetTimeOut(3);
  e.Ativar();
}

// A program started again on the day of the Z finds the printer blocked
// (and, where asked, cannot open a receipt).
inline void ConfereBloqueadaNoDiaDaZ(TVornECFModelo modelo, bool confereAbertura) {
  TVornECF mesmoDia;
  AtivaComoNoReinicio(mesmoDia, modelo);
  EXPECT_EQ(mesmoDia.Estado(), estBloqueada);
  if (confereAbertura) {
    EXPECT_THROW(mesmoDia.AbreCupom(), EVornECFErro);
  }
  mesmoDia.Desativar();
}

}  // namespace vorn::teste
