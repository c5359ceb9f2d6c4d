// The electronic-journal data file through an outside library
// ("DLLG2_Gerador"), which talks to the printer on its own: the driver reads
// the brand and model, hands its port over for the call and takes it back on
// every path. The library writes into a private working folder of the export;
// the result is copied onto the requested name only when it is whole.
#include <string>

#include "core/VornUtil.h"
#include "drivers/comum/BibliotecaFabricante.h"
#include "drivers/comum/Campos.h"
#include "drivers/comum/ExportacaoFabricante.h"
#include "drivers/fiscnet/VornECFFiscNET.h"
#include "platform/DataHora.h"
#include "platform/Excecoes.h"
#include "platform/Sistema.h"

namespace vorn {

namespace {

constexpr const char* BibGerador = "DLLG2_Gerador.dll";
constexpr const char* NomeGera = "Gera_AtoCotepe1704";

using FnGera = int (*)(const char*, const char*, const char*, const char*);

// The library's return codes -1 to -17.
const char* const TextosRetorno[] = {
    "Erro ao executar comando EmiteLeituraX.",
    "Erro ao executar comando EmiteLeituraMF.",
    "Erro ao executar comando EmiteLeituraFitaDetalhe.",
    "Comando Inexistente.",
    "Erro ao obter dados de impressão.",
    "Erro ao acessar o arquivo.",
    "Erro ao executar comando.Data inválida.",
    "Não existe redução executada na data informada.",
    "Modelo não permitido.",
    "Comando inválido.",
    "Biblioteca não foi encontrada.",
    "Sem Sinal de CTS.",
    "Nome do arquivo inválido",
    "Intervalo de data não permitido",
    "Caminho de origem não permitido.",
    "Caminho de destino não permitido.",
    "Erro Desconhecido.",
};

std::string TextoRetorno(int codigo) {
  constexpr int n = static_cast<int>(sizeof TextosRetorno / sizeof TextosRetorno[0]);
  return codigo <= -1 && codigo >= -n ? TextosRetorno[-codigo - 1] : "";
}

}  // namespace

void TVornECFFiscNET::CarregaFuncoesDLL() {
  // Only the two brands the library serves, each by its whole name: a piece of
  // one ("data", "regis") names no printer it knows.
  const std::string marca = LowerCase(Trim(LeTexto("Marca")));
  if (marca != "dataregis" && marca != "termoprinter")
    throw Exception("Interface VornECF -> " + marca + " ainda não Implementada");
  ObtemFuncaoFabricante(BibGerador, NomeGera, fsDLLGeraAtoCotepe);
}

void TVornECFFiscNET::ArquivoMFDDLL(const std::string& dataOuCOO, const std::string& nomeArquivo) {
  ExigeTextoSemControle(nomeArquivo, "Nome de arquivo");
  const std::string porta = fpDevice->Porta();
  ExigeTextoSemControle(porta, "Nome de porta");
  CarregaFuncoesDLL();
  const std::string modelo = LeTexto("Modelo");
  // The model goes as a zero-terminated text: a NUL in it would cut it.
  ExigeTextoSemControle(modelo, "Modelo");

  PastaTrabalho pasta;
  // The requested name in the working folder: the library sees the name the
  // caller gave (its extension included).
  const std::string arquivo = pasta.Arquivo(NomeDoArquivo(nomeArquivo));
  const bool estavaAtivo = Ativo();
  DevolvePorta devolve([this, estavaAtivo] { SetAtivo(estavaAtivo); });
  SetAtivo(false);
  const int r = FuncaoBiblioteca<FnGera>(fsDLLGeraAtoCotepe)(porta.c_str(), modelo.c_str(), arquivo.c_str(),
                                                            dataOuCOO.c_str());
  if (r != 0)
    throw Exception(std::string("Erro ao executar ") + NomeGera + ".\r\nCod.: " + IntToStr(r) + " - " +
                               TextoRetorno(r));
  devolve.Conclui();

  if (!ArquivoExiste(arquivo))
    throw Exception(std::string("Erro na execução de ") + NomeGera + ".\r\nArquivo: \"" + nomeArquivo +
                               "\" não gerado");
  EntregaArquivo(arquivo, nomeArquivo);
}

void TVornECFFiscNET::ArquivoMFD_DLL(TDateTime dataInicial, TDateTime, const std::string& nomeArquivo,
                                     TVornECFTiposDocumento) {
  ArquivoMFDDLL(FormatDateTime("dd/mm/yyyy", CampoData(dataInicial, "DataInicial")), nomeArquivo);
}

void TVornECFFiscNET::ArquivoMFD_DLL(int cooInicial, int, const std::string& nomeArquivo, TVornECFTiposDocumento) {
  if (cooInicial < 0) RecusaCampo("COOInicial", IntToStr(cooInicial), "de 0 em diante");
  ArquivoMFDDLL(IntToStr(cooInicial), nomeArquivo);
}

}  // namespace vorn
