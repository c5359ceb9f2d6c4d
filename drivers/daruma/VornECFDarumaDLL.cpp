// Electronic-journal exports through the maker's own library ("Daruma32"):
// the journal mirror and the fiscal data file, by dates or by COO. The library
// talks to the printer itself, so the driver hands its port over for the
// duration of an export and takes it back on every path. The library writes
// its output under fixed names in the folder it is told; that folder is a
// private one of the export, and the result is copied onto the requested name.
#include <string>

#include "core/VornUtil.h"
#include "drivers/comum/BibliotecaFabricante.h"
#include "drivers/comum/Campos.h"
#include "drivers/comum/ExportacaoFabricante.h"
#include "drivers/daruma/VornECFDaruma.h"
#include "platform/DataHora.h"
#include "platform/Excecoes.h"
#include "platform/Sistema.h"

namespace vorn {

namespace {

constexpr const char* BibDaruma = "Daruma32.dll";
// The files the library writes in its folder.
constexpr const char* ArquivoEspelho = "Retorno.txt";
constexpr const char* ArquivoCotepe = "ATOCOTEPE_DARUMA.TXT";

using FnSemArgumentos = int (*)();
using FnRegistro = int (*)(const char*, const char*, const char*);
using FnFaixa = int (*)(const char*, const char*);

std::string Aspas(const std::string& s) { return "\"" + s + "\""; }

std::string CooDLL(int coo, const char* campo) { return CampoInteiro(coo, 6, campo); }

}  // namespace

void TVornECFDaruma::ObtemFuncaoDLL(const std::string& funcao, void*& ponteiro) {
  ObtemFuncaoFabricante(BibDaruma, funcao, ponteiro);
}

void TVornECFDaruma::CarregaFuncoesDLL() {
  ObtemFuncaoDLL("Daruma_FI_AbrePortaSerial", fsDLLAbrePortaSerial);
  ObtemFuncaoDLL("Daruma_FI_FechaPortaSerial", fsDLLFechaPortaSerial);
  ObtemFuncaoDLL("Daruma_Registry_AlterarRegistry", fsDLLAlterarRegistry);
  ObtemFuncaoDLL("Daruma_FIMFD_GerarAtoCotepePafData", fsDLLAtoCotepeData);
  ObtemFuncaoDLL("Daruma_FIMFD_GerarAtoCotepePafCOO", fsDLLAtoCotepeCOO);
  ObtemFuncaoDLL("Daruma_FIMFD_DownloadDaMFD", fsDLLDownloadMFD);
}

void TVornECFDaruma::AbrePortaDLL(const std::string& pasta) {
  const std::string porta = fpDevice->Porta();
  // Each value becomes a setting of the library: a control byte would end it
  // early or start another.
  ExigeTextoSemControle(porta, "Nome de porta");
  ExigeTextoSemControle(pasta, "Nome de pasta");
  struct Ajuste {
    const char* chave;
    const char* nome;       // as the library takes it
    const char* nomeTexto;  // as the message shows the call
    std::string valor;
  };
  const Ajuste ajustes[] = {
      {"ECF", "BuscarPorta", "BuscaPorta", "0"},
      {"ECF", "ControlePorta", "ControlePorta", "0"},
      {"ECF", "ThreadNoStartup", "ThreadNoStartup", "0"},
      {"ECF", "Velocidade", "Velocidade", IntToStr(fpDevice->Baud())},
      {"ECF", "Porta", "Porta", porta},
      {"AtoCotepe", "Path", "Path", pasta},
      {"ECF", "Path", "Path", pasta},
  };
  for (const Ajuste& a : ajustes) {
    const int r = FuncaoBiblioteca<FnRegistro>(fsDLLAlterarRegistry)(a.chave, a.nome, a.valor.c_str());
    if (r != 1)
      throw Exception("Erro: " + IntToStr(r) + " ao chamar:" + "\r\n" +
                                 "Daruma_Registry_AlterarRegistry( " + Aspas(a.chave) + ", " + Aspas(a.nomeTexto) +
                                 ", " + Aspas(a.valor) + " ) ");
  }
  const int r = FuncaoBiblioteca<FnSemArgumentos>(fsDLLAbrePortaSerial)();
  if (r != 1)
    throw Exception("Erro: " + IntToStr(r) + " ao abrir a Porta com:" + "\r\n" +
                               "xDaruma_FI_AbrePortaSerial()");
}

void TVornECFDaruma::ExportaDLL(void* const& funcao, const std::string& nomeFuncao, const std::string& inicio,
                                const std::string& fim, const std::string& arquivoBiblioteca,
                                const std::string& nomeArquivo) {
  ExigeTextoSemControle(nomeArquivo, "Nome de arquivo");
  CarregaFuncoesDLL();

  // The library's own folder for this export: its fixed-name file can be
  // neither a user's file of that name nor a left-over of an earlier run.
  PastaTrabalho pasta;
  const std::string arquivo = pasta.Arquivo(arquivoBiblioteca);
  const bool estavaAtivo = Ativo();
  DevolvePorta devolve([this, &pasta, estavaAtivo] {
    FuncaoBiblioteca<FnSemArgumentos>(fsDLLFechaPortaSerial)();
    pasta.Remove();
    SetAtivo(estavaAtivo);
  });

  SetAtivo(false);
  AbrePortaDLL(pasta.Caminho() + "/");
  const int r = FuncaoBiblioteca<FnFaixa>(funcao)(inicio.c_str(), fim.c_str());
  if (r != 1) throw Exception("Erro ao executar " + nomeFuncao + ".\r\nCod.: " + IntToStr(r));
  if (!ArquivoExiste(arquivo))
    throw Exception("Erro na execução de " + nomeFuncao + ".\r\nArquivo: " + Aspas(arquivoBiblioteca) +
                               " não gerado");
  EntregaArquivo(arquivo, nomeArquivo);
  devolve.Conclui();
}

void TVornECFDaruma::EspelhoMFD_DLL(TDateTime dataInicial, TDateTime dataFinal, const std::string& nomeArquivo,
                                    TVornECFTiposDocumento) {
  const std::string inicio = FormatDateTime("dd/mm/yy", CampoData(dataInicial, "DataInicial"));
  const std::string fim = FormatDateTime("dd/mm/yy", CampoData(dataFinal, "DataFinal"));
  ExportaDLL(fsDLLDownloadMFD, "Daruma_FIMFD_DownloadDaMFD", inicio, fim, ArquivoEspelho, nomeArquivo);
}

void TVornECFDaruma::EspelhoMFD_DLL(int cooInicial, int cooFinal, const std::string& nomeArquivo,
                                    TVornECFTiposDocumento) {
  const std::string inicio = CooDLL(cooInicial, "COOInicial");
  const std::string fim = CooDLL(cooFinal, "COOFinal");
  ExportaDLL(fsDLLDownloadMFD, "Daruma_FIMFD_DownloadDaMFD", inicio, fim, ArquivoEspelho, nomeArquivo);
}

void TVornECFDaruma::ArquivoMFD_DLL(TDateTime dataInicial, TDateTime dataFinal, const std::string& nomeArquivo,
                                    TVornECFTiposDocumento) {
  const std::string inicio = FormatDateTime("ddmmyyyy", CampoData(dataInicial, "DataInicial"));
  const std::string fim = FormatDateTime("ddmmyyyy", CampoData(dataFinal, "DataFinal"));
  ExportaDLL(fsDLLAtoCotepeData, "Daruma_FIMFD_GerarAtoCotepeData", inicio, fim, ArquivoCotepe, nomeArquivo);
}

void TVornECFDaruma::ArquivoMFD_DLL(int cooInicial, int cooFinal, const std::string& nomeArquivo,
                                    TVornECFTiposDocumento) {
  const std::string inicio = CooDLL(cooInicial, "COOInicial");
  const std::string fim = CooDLL(cooFinal, "COOFinal");
  ExportaDLL(fsDLLAtoCotepeCOO, "Daruma_FIMFD_GerarAtoCotepePAFCoo", inicio, fim, ArquivoCotepe, nomeArquivo);
}

}  // namespace vorn
