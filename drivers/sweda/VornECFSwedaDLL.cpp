// Electronic-journal files through the maker's library ("CONVECF", which needs
// its companion "Swmfd" beside it): the journal mirror and the fiscal file of
// a range, by dates or by COO. The library talks to the printer itself, so the
// driver hands its port over while it works and takes it back on every path.
// The library writes into a private working folder of the export; the result
// is copied onto the requested name only when it is whole, so a failed export
// neither leaves a requested file of an earlier run passing for its output nor
// destroys it.
#include <string>

#include "core/VornUtil.h"
#include "drivers/comum/BibliotecaFabricante.h"
#include "drivers/comum/Campos.h"
#include "drivers/comum/ExportacaoFabricante.h"
#include "drivers/sweda/VornECFSweda.h"
#include "platform/DataHora.h"
#include "platform/Excecoes.h"
#include "platform/Sistema.h"

namespace vorn {

namespace {

constexpr const char* BibSweda = "CONVECF.DLL";
constexpr const char* BibAuxiliar = "Swmfd.dll";
// The library's settings, rebuilt by it on each use.
constexpr const char* ArquivoConfiguracaoDLL = "SWC.INI";

using FnSemArgumentos = int (*)();
using FnCinco = int (*)(const char*, const char*, const char*, const char*, const char*);

std::string Data(TDateTime data, const char* campo) { return FormatDateTime("dd/mm/yy", CampoData(data, campo)); }

}  // namespace

void TVornECFSweda::ObtemFuncaoDLL(const std::string& funcao, void*& ponteiro) {
  ObtemFuncaoFabricante(BibSweda, funcao, ponteiro);
}

void TVornECFSweda::CarregaFuncoesDLL() {
  if (!BibliotecaExisteNaPastaDoPrograma(BibAuxiliar))
    throw Exception("Não foi encontrada a dll auxiliar Swmfd.dll.");
  ApagaArquivo(JuntaCaminho(PastaPrograma(), ArquivoConfiguracaoDLL));
  ObtemFuncaoDLL("ECF_AbrePortaSerial", fsDLLAbrePorta);
  ObtemFuncaoDLL("ECF_DownloadMFD", fsDLLEspelhoMFD);
  ObtemFuncaoDLL("ECF_ReproduzirMemoriaFiscalMFD", fsDLLArquivoMFD);
  ObtemFuncaoDLL("ECF_FechaPortaSerial", fsDLLFechaPorta);
}

void TVornECFSweda::AbrePortaDLL() {
  const int r = FuncaoBiblioteca<FnSemArgumentos>(fsDLLAbrePorta)();
  if (r != 1)
    throw Exception("Erro: " + IntToStr(r) + " ao abrir a Porta com:" + "\r\n" + "ECF_AbrePortaSerial");
}

void TVornECFSweda::ExportaDLL(const std::string& nomeFuncao, const std::string& nomeArquivo,
                               const std::function<int(const std::string& arquivo)>& chamada) {
  ExigeTextoSemControle(nomeArquivo, "Nome de arquivo");
  CarregaFuncoesDLL();

  PastaTrabalho pasta;
  // The requested name in the working folder: the library sees the name the
  // caller gave (its extension included).
  const std::string arquivo = pasta.Arquivo(NomeDoArquivo(nomeArquivo));
  const bool estavaAtivo = Ativo();
  DevolvePorta devolve([this, estavaAtivo] {
    FuncaoBiblioteca<FnSemArgumentos>(fsDLLFechaPorta)();
    SetAtivo(estavaAtivo);
  });
  SetAtivo(false);
  AbrePortaDLL();
  const int r = chamada(arquivo);
  if (r != 1) throw Exception("Erro ao executar " + nomeFuncao + ".\r\nCod.: " + IntToStr(r));
  devolve.Conclui();

  if (!ArquivoExiste(arquivo))
    throw Exception("Erro na execução de " + nomeFuncao + ".\r\nArquivo: \"" + nomeArquivo +
                               "\" não gerado");
  EntregaArquivo(arquivo, nomeArquivo);
}

void TVornECFSweda::EspelhoMFD_DLL(TDateTime dataInicial, TDateTime dataFinal, const std::string& nomeArquivo,
                                   TVornECFTiposDocumento) {
  const std::string inicio = Data(dataInicial, "DataInicial");
  const std::string fim = Data(dataFinal, "DataFinal");
  ExportaDLL("ECF_DownloadMFD", nomeArquivo, [&](const std::string& arquivo) {
    return FuncaoBiblioteca<FnCinco>(fsDLLEspelhoMFD)(arquivo.c_str(), "1", inicio.c_str(), fim.c_str(), "0");
  });
}

void TVornECFSweda::EspelhoMFD_DLL(int cooInicial, int cooFinal, const std::string& nomeArquivo,
                                   TVornECFTiposDocumento) {
  const std::string inicio = CampoInteiro(cooInicial, 6, "COOInicial");
  const std::string fim = CampoInteiro(cooFinal, 6, "COOFinal");
  ExportaDLL("ECF_DownloadMFD", nomeArquivo, [&](const std::string& arquivo) {
    return FuncaoBiblioteca<FnCinco>(fsDLLEspelhoMFD)(arquivo.c_str(), "2", inicio.c_str(), fim.c_str(), "0");
  });
}

void TVornECFSweda::ArquivoMFD_DLL(TDateTime dataInicial, TDateTime dataFinal, const std::string& nomeArquivo,
                                   TVornECFTiposDocumento) {
  const std::string inicio = Data(dataInicial, "DataInicial");
  const std::string fim = Data(dataFinal, "DataFinal");
  ExportaDLL("ECF_ReproduzirMemoriaFiscalMFD", nomeArquivo, [&](const std::string& arquivo) {
    return FuncaoBiblioteca<FnCinco>(fsDLLArquivoMFD)("2", inicio.c_str(), fim.c_str(), arquivo.c_str(), "");
  });
}

void TVornECFSweda::ArquivoMFD_DLL(int cooInicial, int cooFinal, const std::string& nomeArquivo,
                                   TVornECFTiposDocumento) {
  const std::string inicio = CampoInteiro(cooInicial, 7, "COOInicial");
  const std::string fim = CampoInteiro(cooFinal, 7, "COOFinal");
  ExportaDLL("ECF_ReproduzirMemoriaFiscalMFD", nomeArquivo, [&](const std::string& arquivo) {
    return FuncaoBiblioteca<FnCinco>(fsDLLArquivoMFD)("2", inicio.c_str(), fim.c_str(), arquivo.c_str(), "");
  });
}

}  // namespace vorn
