// The INI reader under any text a user can hand over: parsed in memory
// (TMemIniFile, the receipt-mirror layout) and from a file (TIniFile, the state
// and settings files), every section and key read back in every form, then one
// value written and read again through the file.
//
// Rules checked: printing what was read and reading it again gives the same
// content; the file-backed reader sees what the memory reader sees; a clean
// value written to the file reads back unchanged.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "ApoioFuzz.h"
#include "platform/Ini.h"
#include "platform/Sistema.h"
#include "platform/Texto.h"

namespace {

using namespace vorn;

void LeTudo(const TCustomIniFile& ini) {
  for (const std::string& secao : ini.ReadSections()) {
    fuzz::Exige(ini.SectionExists(secao), "seção listada não existe");
    for (const std::string& chave : ini.ReadSection(secao)) {
      fuzz::Exige(ini.ValueExists(secao, chave), "chave listada não existe");
      (void)ini.ReadString(secao, chave, "");
      (void)ini.ReadInteger(secao, chave, -1);
      (void)ini.ReadBool(secao, chave, true);
      (void)ini.ReadFloat(secao, chave, 0.5);
    }
    (void)ini.ReadSectionValues(secao);
  }
}

// A key, section and value that the text form can carry unchanged.
bool Limpo(const std::string& secao, const std::string& chave, const std::string& valor) {
  auto semQuebra = [](const std::string& s) { return s.find_first_of("\r\n") == std::string::npos; };
  return !secao.empty() && secao == Trim(secao) && secao.find(']') == std::string::npos && semQuebra(secao) &&
         !chave.empty() && chave == Trim(chave) && chave.find('=') == std::string::npos && chave[0] != ';' &&
         chave[0] != '[' && semQuebra(chave) && valor == Trim(valor) && semQuebra(valor);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider d(data, size);
  const std::string secao = d.ConsumeRandomLengthString(32);
  const std::string chave = d.ConsumeRandomLengthString(32);
  const std::string valor = d.ConsumeRandomLengthString(64);
  const bool arquivo = d.ConsumeBool();
  const std::string texto = d.ConsumeRemainingBytesAsString();

  try {
    const TMemIniFile mem(LinhasDeTexto(texto));
    LeTudo(mem);
    const TLinhas impresso = mem.GetStrings();
    const TMemIniFile relido(impresso);
    fuzz::Exige(relido.GetStrings() == impresso, "ler o que foi impresso muda o conteúdo");

    TMemIniFile alterado(impresso);
    alterado.WriteString(secao, chave, valor);
    if (Limpo(secao, chave, valor))
      fuzz::Exige(alterado.ReadString(secao, chave, "<padrão>") == valor, "valor escrito em memória");
    alterado.DeleteKey(secao, chave);
    alterado.EraseSection(secao);
    fuzz::Exige(!alterado.SectionExists(secao), "seção apagada ainda existe");

    if (arquivo) {
      const std::string caminho = JuntaCaminho(fuzz::PastaTemporaria(), "fuzz.ini");
      fuzz::GravaArquivo(caminho, texto);
      {
        TIniFile ini(caminho);
        fuzz::Exige(ini.GetStrings() == impresso, "arquivo e memória leem diferente");
        LeTudo(ini);
        ini.WriteString(secao, chave, valor);
      }
      if (Limpo(secao, chave, valor)) {
        const TIniFile outra(caminho);
        fuzz::Exige(outra.ReadString(secao, chave, "<padrão>") == valor, "valor escrito no arquivo");
      }
      ApagaArquivo(caminho);
    }
  } catch (const Exception&) {
    // A refused text (a file that cannot be written) is an answer.
  }
  return 0;
}
