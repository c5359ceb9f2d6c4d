// The one-call non-fiscal receipt on the NCR printer with the RFD writer on:
// a lost answer never leaves a finished receipt without its document record.
#include <gtest/gtest.h>

#include "apoio/RegistroNaoFiscalRFD.h"

using namespace vorn;

TEST(NCRRegistroNaoFiscal, RespostaPerdidaDeixaODocumentoEOPagamento) {
  teste::NaoFiscalComRespostaPerdidaDeixaODocumentoEOPagamento("ncr");
}
