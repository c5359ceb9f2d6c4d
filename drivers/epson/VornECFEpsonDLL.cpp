// The electronic-journal mirror and the data file through the maker's library
// ("InterfaceEpson"), by dates or by COO. The library talks to the printer
// itself, so the driver hands its port over while it works and takes it back
// on every path. The library writes under a prefix of its own in a private
// working folder of the export; its output is then copied onto the requested
// name.
#include <cstdint>
#include <string>

#include "core/VornUtil.h"
#include "drivers/comum/BibliotecaFabricante.h"
#include "drivers/comum/Campos.h"
#include "drivers/comum/ExportacaoFabricante.h"
#include "drivers/epson/VornECFEpson.h"
#include "platform/DataHora.h"
#include "platform/Excecoes.h"
#include "platform/Sistema.h"

namespace vorn {

namespace {

constexpr const char* BibEpson = "InterfaceEpson.dll";
constexpr const char* NomeObtemDados = "EPSON_Obter_Dados_MF_MFD";

// Range kinds and output kinds of EPSON_Obter_Dados_MF_MFD.
constexpr int FaixaDatas = 0;
constexpr int FaixaCOO = 2;
constexpr int SaidaEspelho = 0;
constexpr int SaidaCotepe = 3;

using FnAbrePorta = int32_t (*)(int32_t, int32_t);
using FnSemArgumentos = int32_t (*)();
using FnObtemDados = int32_t (*)(const char*, const char*, int32_t, int32_t, int32_t, int32_t, const char*);

std::string Data(TDateTime data, const char* campo) { return FormatDateTime("ddmmyyyy", CampoData(data, campo)); }

std::string Coo(int coo, const char* campo) {
  if (coo < 0) RecusaCampo(campo, IntToStr(coo), "de 0 em diante");
  return IntToStr(coo);
}

// The port's number: the digits of its name ("COM3" is 3), 0 without any or
// when they make no number the library could take.
int NumeroPorta(const std::string& porta) {
  const int64_t n = StrToIntDef(ApenasDigitos(porta), 0);
  return n < 0 || n > INT32_MAX ? 0 : static_cast<int>(n);
}

}  // namespace

uint16_t MascaraDocumentosEpson(TVornECFTiposDocumento documentos) {
  TVornECFTiposDocumento outros = documentos;
  outros.Exclui(tdTodosDocumentos);
  if (outros.Vazio()) return 0xFFFF;
  struct Bit {
    TVornECFTipoDocumento tipo;
    uint16_t valor;
  };
  static constexpr Bit bits[] = {{tdDoc02, 1},  {tdDoc00, 2},  {tdDoc17, 4},  {tdDoc01, 8},
                                 {tdDoc16, 16}, {tdDoc06, 32}, {tdDoc11, 64}, {tdDoc12, 128}};
  uint16_t mascara = 0;
  for (const Bit& b : bits)
    if (documentos.Contem(b.tipo)) mascara |= b.valor;
  return mascara;
}

void TVornECFEpson::ObtemFuncaoDLL(const std::string& funcao, void*& ponteiro) {
  ObtemFuncaoFabricante(BibEpson, funcao, ponteiro);
}

void TVornECFEpson::CarregaFuncoesDLL() {
  ObtemFuncaoDLL(NomeObtemDados, fsDLLObtemDadosMFD);
  ObtemFuncaoDLL("EPSON_Serial_Abrir_Porta", fsDLLAbrePorta);
  ObtemFuncaoDLL("EPSON_Serial_Fechar_Porta", fsDLLFechaPorta);
  ObtemFuncaoDLL("EPSON_Serial_Obter_Estado_Com", fsDLLEstadoCom);
}

void TVornECFEpson::AbrePortaDLL() {
  const int baud = fpDevice->Baud();
  const int porta = NumeroPorta(fpDevice->Porta());
  const int r = FuncaoBiblioteca<FnAbrePorta>(fsDLLAbrePorta)(baud, porta);
  if (r != 0)
    throw Exception("Erro: " + IntToStr(r) + " ao abrir a Porta com:" + "\r\n" +
                               "EPSON_Serial_Abrir_Porta(" + IntToStr(baud) + ", " + IntToStr(porta) + ")");
}

void TVornECFEpson::ExportaDLL(const std::string& inicio, const std::string& fim, int tipoFaixa,
                               TVornECFTiposDocumento documentos, int tipoSaida, bool porCOO,
                               const std::string& nomeArquivo) {
  CarregaFuncoesDLL();

  // A fresh folder: an output of an earlier run, or a user's file of the same
  // name, can neither pass for this one's nor be touched.
  PastaTrabalho pasta;
  const std::string prefixo = pasta.Arquivo("Vorn");
  const std::string saida = prefixo + (tipoSaida == SaidaCotepe ? "_CTP.txt" : "_ESP.txt");
  const int mascara = MascaraDocumentosEpson(documentos);

  const bool estavaAtivo = Ativo();
  DevolvePorta devolve([this, estavaAtivo] {
    FuncaoBiblioteca<FnSemArgumentos>(fsDLLFechaPorta)();
    SetAtivo(estavaAtivo);
  });
  SetAtivo(false);
  AbrePortaDLL();
  const int r = FuncaoBiblioteca<FnObtemDados>(fsDLLObtemDadosMFD)(inicio.c_str(), fim.c_str(), tipoFaixa, mascara,
                                                                   tipoSaida, 0, prefixo.c_str());
  if (r != 0) throw Exception(std::string("Erro ao executar ") + NomeObtemDados + ".\r\nCod.: " + IntToStr(r));
  devolve.Conclui();

  if (!ArquivoExiste(saida)) {
    const std::string nome = porCOO ? "\"" + saida + "\"" : saida;
    throw Exception(std::string("Erro na execução de ") + NomeObtemDados + ".\r\nArquivo: " + nome +
                               " não gerado");
  }
  EntregaArquivo(saida, nomeArquivo);
}

void TVornECFEpson::EspelhoMFD_DLL(TDateTime dataInicial, TDateTime dataFinal, const std::string& nomeArquivo,
                                   TVornECFTiposDocumento documentos) {
  ExportaDLL(Data(dataInicial, "DataInicial"), Data(dataFinal, "DataFinal"), FaixaDatas, documentos, SaidaEspelho,
             false, nomeArquivo);
}

void TVornECFEpson::EspelhoMFD_DLL(int cooInicial, int cooFinal, const std::string& nomeArquivo,
                                   TVornECFTiposDocumento documentos) {
  ExportaDLL(Coo(cooInicial, "COOInicial"), Coo(cooFinal, "COOFinal"), FaixaCOO, documentos, SaidaEspelho, true,
             nomeArquivo);
}

void TVornECFEpson::ArquivoMFD_DLL(TDateTime dataInicial, TDateTime dataFinal, const std::string& nomeArquivo,
                                   TVornECFTiposDocumento documentos) {
  ExportaDLL(Data(dataInicial, "DataInicial"), Data(dataFinal, "DataFinal"), FaixaDatas, documentos, SaidaCotepe,
             false, nomeArquivo);
}

void TVornECFEpson::ArquivoMFD_DLL(int cooInicial, int cooFinal, const std::string& nomeArquivo,
                                   TVornECFTiposDocumento documentos) {
  ExportaDLL(Coo(cooInicial, "COOInicial"), Coo(cooFinal, "COOFinal"), FaixaCOO, documentos, SaidaCotepe, true,
             nomeArquivo);
}

}  // namespace vorn
