#pragma once
// The printer's calendar turned to the next morning, 15/12/2026 08:00, on
// every simulated family, with the movement day the first document of that
// morning opens: each simulator keeps its date (and time) and its movement
// date in fields of its own, in its printer's format. A simulator that takes
// the date from the simulated clock follows it by itself.
#include "sim/Simulacao.h"
#include "sim/bematech/SimBematech.h"
#include "sim/daruma/SimDaruma.h"
#include "sim/dataregis/SimDataRegis.h"
#include "sim/epson/SimEpson.h"
#include "sim/fiscnet/SimFiscNET.h"
#include "sim/icash/SimICash.h"
#include "sim/mecaf/SimMecaf.h"
#include "sim/ncr/SimNCR.h"
#include "sim/quattro/SimQuattro.h"
#include "sim/schalter/SimSchalter.h"
#include "sim/sweda/SimSweda.h"
#include "sim/swedastx/SimSwedaSTX.h"
#include "sim/urano/SimUrano.h"
#include "sim/yanco/SimYanco.h"

namespace vorn::teste {

inline void ViraParaODiaSeguinte(sim::SimImpressora& s) {
  if (auto* p = dynamic_cast<sim::SimBematech*>(&s)) p->DataHora = "151226080000";
  if (auto* p = dynamic_cast<sim::SimDaruma*>(&s)) p->DataHora = "15122026080000";
  if (auto* p = dynamic_cast<sim::SimDataRegis*>(&s)) {
    p->Data = "15/12/26";
    p->Hora = 8;
    p->Minuto = 0;
  }
  if (auto* p = dynamic_cast<sim::SimEpson*>(&s)) {
    p->Data = "15122026";
    p->DataMovimento = "15122026";
  }
  if (auto* p = dynamic_cast<sim::SimFiscNET*>(&s)) {
    p->Datas["Data"] = "15/12/2026";
    p->Hora = "08:00:00";
  }
  if (auto* p = dynamic_cast<sim::SimICash*>(&s)) p->DataHora = "15122026080000";
  if (auto* p = dynamic_cast<sim::SimMecaf*>(&s)) {
    p->DataHora = "15/12/26 08:00:00";
    p->DataMovimento = "15/12/26";
  }
  if (auto* p = dynamic_cast<sim::SimNCR*>(&s)) {
    p->Data = "151226";
    p->DataMovimento = "151226";
  }
  if (auto* p = dynamic_cast<sim::SimQuattro*>(&s)) {
    p->DataHora = "1512260800";
    p->DataMovimento = "151226";
  }
  if (auto* p = dynamic_cast<sim::SimSchalter*>(&s)) {
    p->Data = "15/12/26";
    p->Movimento = "15/12/26";
  }
  if (auto* p = dynamic_cast<sim::SimSweda*>(&s)) {
    p->DataHora = "1512260800";
    p->DataMovimento = "151226";
  }
  if (auto* p = dynamic_cast<sim::SimSwedaSTX*>(&s)) p->DataHora = "15/12/2026 08:00:00";
  if (auto* p = dynamic_cast<sim::SimUrano*>(&s)) p->Data = "15/12/26";
  if (auto* p = dynamic_cast<sim::SimYanco*>(&s)) p->Data = "15/12/26";
}

}  // namespace vorn::teste
