// Electronic-journal exports through the printer maker's own libraries: the
// text mirror of the journal ("Bemafi32") and the fiscal file of type E records
// ("BemaMFD" / "BemaMFD2"). The libraries talk to the printer themselves, so
// the driver hands its serial port over for the duration of an export and
// takes it back on every path.
#include <exception>
#include <functional>
#include <vector>

#include "core/VornUtil.h"
#include "drivers/bematech/BematechComum.h"
#include "drivers/bematech/VornECFBematech.h"
#include "drivers/comum/BCD.h"
#include "drivers/comum/BibliotecaFabricante.h"
#include "drivers/comum/Campos.h"
#include "platform/DataHora.h"
#include "platform/Ini.h"
#include "platform/Relogio.h"
#include "platform/Sistema.h"

namespace vorn {

using bematech::ComandoInfo;

namespace {

constexpr const char* BibFI = "Bemafi32.dll";
constexpr const char* BibMFD = "BemaMFD.dll";
constexpr const char* BibMFD2 = "BemaMFD2.dll";
// The maker's library reads its port and working folder from this file beside
// the program (the cheque layouts share the name; see VornCHQClass).
constexpr const char* ArquivoConfiguracaoDLL = "BemaFi32.ini";

// Sub-models whose type E records come from the first-generation library, and
// those whose COO report carries the start date in another column.
constexpr const char* SubModelosBemaMFD = "MP-2000|MP-6000 TH FI ";
constexpr const char* SubModelosDataInicialCOO = "MP-2000|MP-6000 TH FI";

// Working files beside the requested output.
constexpr const char* ExtensaoMFD = ".mfd";
constexpr const char* SufixoTextoCOO = "_ESP_.txt";
constexpr const char* SufixoTextoCOOTmp = "_ESP_TMP.txt";

// Minimum lines of the COO report to read both dates from it.
constexpr size_t LinhasMinimasTextoCOO = 8;
// Pauses around the COO report, in ms: the library finishes writing it after
// returning.
constexpr int PausaTextoCOO = 2000;

// Every entry point takes zero-terminated texts and answers an integer.
using FnSemArgumentos = int (*)();
using FnDownloadMFD = int (*)(const char*, const char*, const char*, const char*, const char*);
using FnFormatoDadosMFD = int (*)(const char*, const char*, const char*, const char*, const char*, const char*,
                                  const char*);
using FnGeraRegistrosTipoE = int (*)(const char*, const char*, const char*, const char*, const char*, const char*,
                                     const char*, const char*, const char*, const char*, const char*, const char*,
                                     const char*, const char*, const char*, const char*, const char*, const char*,
                                     const char*, const char*, const char*);
using FnGeraTxtPorCOO = int (*)(const char*, const char*, int, int, int);

std::string Aspas(const std::string& s) { return "\"" + s + "\""; }

std::string MsgErroExecutar(const std::string& funcao, int cod) {
  return "Erro ao executar " + funcao + ".\r\nCod.: " + IntToStr(cod);
}

std::string MsgNaoGerado(const std::string& funcao, const std::string& arquivo) {
  return "Erro na execução de " + funcao + ".\r\nArquivo: " + Aspas(arquivo) + " não gerado";
}

}  // namespace

// ---------------------------------------------------------------------------
// Binding

void TVornECFBematech::ObtemFuncaoDLL(const std::string& biblioteca, const std::string& funcao, void*& ponteiro) {
  ObtemFuncaoBiblioteca(biblioteca, funcao, ponteiro);
}

void TVornECFBematech::CarregaFuncoesDLL() {
  ObtemFuncaoDLL(BibFI, "Bematech_FI_AbrePortaSerial", fsDLLAbrePortaSerial);
  ObtemFuncaoDLL(BibFI, "Bematech_FI_FechaPortaSerial", fsDLLFechaPortaSerial);
  ObtemFuncaoDLL(BibFI, "Bematech_FI_DownloadMFD", fsDLLDownloadMFD);
  ObtemFuncaoDLL(BibFI, "Bematech_FI_FormatoDadosMFD", fsDLLFormatoDadosMFD);
  ObtemFuncaoDLL(BibFI, "Bematech_FI_HabilitaDesabilitaRetornoEstendidoMFD", fsDLLHabilitaRetornoEstendidoMFD);
  ObtemFuncaoDLL(BibFI, "Bematech_FI_RetornoImpressoraMFD", fsDLLRetornoImpressoraMFD);

  // The printer's sub-model field is blank-filled to its width: only its own
  // text can be found in the lists below.
  fsSubModeloDLL = Trim(SubModeloECF());
  if (Pos(fsSubModeloDLL, SubModelosBemaMFD) > 0) {
    ObtemFuncaoDLL(BibMFD, "BemaGeraRegistrosTipoE", fsDLLGeraRegistrosTipoE);
    ObtemFuncaoDLL(BibMFD, "GeraTxtPorCOO", fsDLLGeraTxtPorCOO);
  } else {
    ObtemFuncaoDLL(BibMFD2, "BemaGeraRegistrosTipoE", fsDLLGeraRegistrosTipoE);
    ObtemFuncaoDLL(BibMFD2, "BemaGeraTxtPorCOO", fsDLLGeraTxtPorCOO);
  }
}

// ---------------------------------------------------------------------------
// The library's port

void TVornECFBematech::AbrePortaDLL(const std::string& porta, const std::string& pasta) {
  int resultado = FuncaoBiblioteca<FnSemArgumentos>(fsDLLAbrePortaSerial)();
  if (resultado == -4) {
    // The library finds no settings of its own: tell it the port and the
    // working folder, and try once more.
    ExigeTextoSemControle(porta, "Nome de porta");
    ExigeTextoSemControle(pasta, "Nome de pasta");
    TIniFile ini(JuntaCaminho(PastaPrograma(), ArquivoConfiguracaoDLL));
    ini.WriteString("Sistema", "Porta", porta);
    ini.WriteString("Sistema", "Path", pasta);
    resultado = FuncaoBiblioteca<FnSemArgumentos>(fsDLLAbrePortaSerial)();
  }
  if (resultado != 1)
    throw Exception("Erro: " + IntToStr(resultado) + " ao abrir a Porta com:\r\nBematech_FI_AbrePortaSerial()");
}

// ---------------------------------------------------------------------------
// The frame every export shares

std::string TVornECFBematech::UsuarioDLL() {
  // Information 11 as NumUsuario reads it, but a damaged number gives the
  // library's default user 1 rather than a refusal: the export does not
  // depend on it.
  return IntToStr(StrToIntDef(Trim(DigitosBCD(EnviaComandoTamanho(ComandoInfo(11), 2))), 1));
}

void TVornECFBematech::CabecalhoDLL(std::string& linha1, std::string& linha2) {
  linha1.clear();
  linha2.clear();
  try {
    const TLinhas linhas = LinhasDeTexto(Cliche());
    if (linhas.size() > 0) linha1 = linhas[0];
    if (linhas.size() > 1) linha2 = linhas[1];
  } catch (const Exception&) {
  }
}

void TVornECFBematech::ExportaDLL(const std::string& nomeArquivo, bool textoCOO,
                                  const std::function<void(const std::string& base)>& chamadas) {
  ExigeTextoSemControle(nomeArquivo, "Nome de arquivo");
  const std::string pasta = PastaDoArquivo(nomeArquivo);
  const std::string base = JuntaCaminho(pasta, "Vorn");
  std::vector<std::string> trabalho = {base + ExtensaoMFD};
  if (textoCOO) {
    trabalho.push_back(base + SufixoTextoCOO);
    trabalho.push_back(base + SufixoTextoCOOTmp);
  }
  // The working files are removed when the export ends: a requested file of
  // the same name would be lost right after being written.
  for (const std::string& t : trabalho)
    if (NomeDoArquivo(t) == NomeDoArquivo(nomeArquivo))
      throw Exception("Nome de arquivo reservado para uso interno: " + Aspas(nomeArquivo));

  // Left-overs of an export that never ended would pass for this one's output.
  for (const std::string& t : trabalho) ApagaArquivo(t);

  CarregaFuncoesDLL();
  const bool estavaAtivo = Ativo();

  DevolvePorta devolve([this, trabalho, estavaAtivo] {
    FuncaoBiblioteca<FnSemArgumentos>(fsDLLFechaPortaSerial)();
    for (const std::string& t : trabalho) ApagaArquivo(t);
    SetAtivo(estavaAtivo);
  });

  SetAtivo(false);
  AbrePortaDLL(fpDevice->Porta(), pasta);
  chamadas(base);
  devolve.Conclui();
}

void TVornECFBematech::DownloadMFDDLL(const std::string& base, const std::string& tipo, const std::string& inicio,
                                      const std::string& fim, const std::string& usuario) {
  const std::string arquivoMFD = base + ExtensaoMFD;
  const int r = FuncaoBiblioteca<FnDownloadMFD>(fsDLLDownloadMFD)(arquivoMFD.c_str(), tipo.c_str(), inicio.c_str(), fim.c_str(),
                                                         usuario.c_str());
  if (r != 1) throw Exception(MsgErroExecutar("Bematech_FI_DownloadMFD", r));
  if (!ArquivoExiste(arquivoMFD)) throw Exception(MsgNaoGerado("Bematech_FI_DownloadMFD", arquivoMFD));
}

void TVornECFBematech::GeraRegistrosTipoEDLL(const std::string& base, const std::string& nomeArquivo,
                                             const std::string& inicio, const std::string& fim,
                                             const std::string& cabecalho1, const std::string& cabecalho2) {
  const std::string arquivoMFD = base + ExtensaoMFD;
  const char* const n = nullptr;
  const int r = FuncaoBiblioteca<FnGeraRegistrosTipoE>(fsDLLGeraRegistrosTipoE)(
      arquivoMFD.c_str(), nomeArquivo.c_str(), inicio.c_str(), fim.c_str(), cabecalho1.c_str(), cabecalho2.c_str(), n,
      "2", n, n, n, n, n, n, n, n, n, n, n, n, n);
  if (r < 0 || r > 1) throw Exception(MsgErroExecutar("BemaGeraRegistrosTipoE", r));
  if (!ArquivoExiste(nomeArquivo)) throw Exception(MsgNaoGerado("BemaGeraRegistrosTipoE", nomeArquivo));
}

// ---------------------------------------------------------------------------
// Operations

void TVornECFBematech::EspelhoMFDPorFaixaDLL(const std::string& tipo, const std::string& inicio,
                                             const std::string& fim, const std::string& nomeArquivo) {
  const std::string usuario = UsuarioDLL();
  ExportaDLL(nomeArquivo, false, [&](const std::string& base) {
    DownloadMFDDLL(base, tipo, inicio, fim, usuario);
    const std::string arquivoMFD = base + ExtensaoMFD;
    const int r = FuncaoBiblioteca<FnFormatoDadosMFD>(fsDLLFormatoDadosMFD)(arquivoMFD.c_str(), nomeArquivo.c_str(), "0",
                                                                   tipo.c_str(), inicio.c_str(), fim.c_str(),
                                                                   usuario.c_str());
    if (r != 1) throw Exception(MsgErroExecutar("Bematech_FI_FormatoDadosMFD", r));
    if (!ArquivoExiste(nomeArquivo)) throw Exception(MsgNaoGerado("Bematech_FI_FormatoDadosMFD", nomeArquivo));
  });
}

void TVornECFBematech::EspelhoMFD_DLL(TDateTime dataInicial, TDateTime dataFinal, const std::string& nomeArquivo,
                                      TVornECFTiposDocumento) {
  EspelhoMFDPorFaixaDLL("1", FormatDateTime("ddmmyy", CampoData(dataInicial, "Data Inicial")),
                        FormatDateTime("ddmmyy", CampoData(dataFinal, "Data Final")),
                        nomeArquivo);
}

void TVornECFBematech::EspelhoMFD_DLL(int cooInicial, int cooFinal, const std::string& nomeArquivo,
                                      TVornECFTiposDocumento) {
  // The library takes the COO in six digits: a number that does not fit
  // would ask for another range.
  auto coo = [](int valor, const char* campo) {
    if (valor < 0 || valor > 999999)
      throw EVornECFCMDInvalido(std::string(campo) + " inválido: " + IntToStr(valor) + " (de 0 a 999999)");
    return InteiroComZeros(valor, 6);
  };
  const std::string inicio = coo(cooInicial, "COOInicial");
  const std::string fim = coo(cooFinal, "COOFinal");
  EspelhoMFDPorFaixaDLL("2", inicio, fim, nomeArquivo);
}

void TVornECFBematech::ArquivoMFD_DLL(TDateTime dataInicial, TDateTime dataFinal, const std::string& nomeArquivo,
                                      TVornECFTiposDocumento) {
  const std::string inicio = FormatDateTime("ddmmyy", CampoData(dataInicial, "Data Inicial"));
  const std::string fim = FormatDateTime("ddmmyy", CampoData(dataFinal, "Data Final"));
  const std::string usuario = UsuarioDLL();
  std::string cabecalho1, cabecalho2;
  CabecalhoDLL(cabecalho1, cabecalho2);
  ExportaDLL(nomeArquivo, false, [&](const std::string& base) {
    DownloadMFDDLL(base, "1", inicio, fim, usuario);
    GeraRegistrosTipoEDLL(base, nomeArquivo, inicio, fim, cabecalho1, cabecalho2);
  });
}

void TVornECFBematech::ArquivoMFD_DLL(int cooInicial, int cooFinal, const std::string& nomeArquivo,
                                      TVornECFTiposDocumento) {
  const std::string usuarioTexto = UsuarioDLL();
  const int usuario = static_cast<int>(StrToIntDef(usuarioTexto, 1));
  std::string cabecalho1, cabecalho2;
  CabecalhoDLL(cabecalho1, cabecalho2);

  ExportaDLL(nomeArquivo, true, [&](const std::string& base) {
    DownloadMFDDLL(base, "2", IntToStr(cooInicial), IntToStr(cooFinal), usuarioTexto);

    const std::string arquivoMFD = base + ExtensaoMFD;
    const std::string texto = base + SufixoTextoCOO;
    const std::string textoTmp = base + SufixoTextoCOOTmp;
    const int r = FuncaoBiblioteca<FnGeraTxtPorCOO>(fsDLLGeraTxtPorCOO)(arquivoMFD.c_str(), texto.c_str(), usuario, cooInicial,
                                                               cooFinal);
    if (r < 0 || r > 1) throw Exception(MsgErroExecutar("GeraTxtPorCOO", r));

    Sleep(PausaTextoCOO);
    Sleep(PausaTextoCOO);
    std::string conteudo;
    if (!LeArquivo(texto, conteudo)) throw Exception("Não foi possível abrir o arquivo: " + Aspas(texto));
    TLinhas linhas;
    for (std::string& l : LinhasDeTexto(conteudo))
      if (!l.empty()) linhas.push_back(std::move(l));
    GravaArquivoAtomico(textoTmp, TextoDeLinhas(linhas));

    // The dates of the range sit at fixed places of the report; a report too
    // short to hold them is refused rather than read outside its lines.
    const size_t n = linhas.size();
    if (n < LinhasMinimasTextoCOO)
      throw Exception("Arquivo: " + Aspas(textoTmp) + " incompleto: " + IntToStr(static_cast<int64_t>(n)) +
                      " linhas, mínimo " + IntToStr(static_cast<int64_t>(LinhasMinimasTextoCOO)));
    std::string dataInicial = Trecho(linhas[7], 1, 10);
    const std::string dataFinal = Trecho(linhas[n - 2], 20, 29);
    // The sub-model as read while the driver still held the port.
    if (Pos(fsSubModeloDLL, SubModelosDataInicialCOO) > 0) dataInicial = Trecho(linhas[n - 3], 29, 38);

    GeraRegistrosTipoEDLL(base, nomeArquivo, dataInicial, dataFinal, cabecalho1, cabecalho2);
  });
}

}  // namespace vorn
