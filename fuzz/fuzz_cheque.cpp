// The cheque-layout reader under any file a user can put beside the program:
// a named layout file and the default one (BemaFi32.ini in the program's
// folder), each present or not, then lookups of bank codes from the input.
//
// Rules checked: after a load the list is never empty (the built-in table
// stands in), and every number of every layout fits the byte the printer
// takes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "ApoioFuzz.h"
#include "drivers/bematech/VornCHQClass.h"
#include "platform/Excecoes.h"
#include "platform/Sistema.h"

namespace {

using namespace vorn;

void VerificaLista(const TVornCHQModelos& lista) {
  fuzz::Exige(lista.Count() > 0, "lista de modelos vazia depois da carga");
  for (int i = 0; i < lista.Count(); ++i) {
    const TVornCHQModelo* m = lista.Items(i);
    fuzz::Exige(m != nullptr, "modelo nulo na lista");
    for (int p : m->Parametros) fuzz::Exige(p >= 0 && p <= 255, "parâmetro fora de um byte");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider d(data, size);
  const uint8_t flags = d.ConsumeIntegral<uint8_t>();
  const std::string banco1 = d.ConsumeRandomLengthString(24);
  const std::string banco2 = d.ConsumeRandomLengthString(24);
  const std::string padrao = d.ConsumeRandomLengthString(8192);
  const std::string nomeado = d.ConsumeRemainingBytesAsString();

  const std::string pasta = fuzz::PastaTemporaria();
  DefinePastaPrograma(pasta);
  const std::string arquivoPadrao = JuntaCaminho(pasta, "BemaFi32.ini");
  const std::string arquivoNomeado = JuntaCaminho(pasta, "layouts.ini");
  ApagaArquivo(arquivoPadrao);
  ApagaArquivo(arquivoNomeado);
  if (flags & 1) fuzz::GravaArquivo(arquivoPadrao, padrao);
  if (flags & 2) fuzz::GravaArquivo(arquivoNomeado, nomeado);

  TVornCHQModelos lista;
  if (flags & 4) lista.SetArquivoModelosCheque(arquivoNomeado);
  try {
    lista.CarregaModelosCheque();
  } catch (const Exception&) {
    // What went wrong is reported after the list was filled.
  }
  VerificaLista(lista);

  for (const std::string& banco : {banco1, banco2, std::string("1"), std::string("999"), std::string("1234")}) {
    try {
      (void)lista.AchaModeloCheque(banco);
    } catch (const Exception&) {
      // A code that is not a number is refused.
    }
  }

  ApagaArquivo(arquivoPadrao);
  ApagaArquivo(arquivoNomeado);
  DefinePastaPrograma("");
  return 0;
}
