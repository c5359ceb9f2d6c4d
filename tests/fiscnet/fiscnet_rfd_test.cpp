// The one-call non-fiscal receipt on the FiscNET printer with the RFD writer on:
// a lost answer never leaves a finished receipt without its document record.
#include <gtest/gtest.h>

#include "apoio/RegistroNaoFiscalRFD.h"

using namespace vorn;

TEST(FiscNETRegistroNaoFiscal, RespostaPerdidaDeixaODocumentoEOPagamento) {
  teste::NaoFiscalComRespostaPerdidaDeixaODocumentoEOPagamento("fiscnet");
}
