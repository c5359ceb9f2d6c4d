// Electronic-journal exports of the Daruma driver through the maker's library,
// against a stand-in of our own (tests/darumadll) that records every call,
// keeps the settings it is given and writes or withholds its files. The
// printer is the simulated Daruma on the scripted line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apoio/AmbienteExportacao.h"
#include "apoio/Falha.h"
#include "drivers/daruma/VornECFDaruma.h"
#include "platform/DataHora.h"

using namespace vorn;
using vorn::teste::AmbienteExportacao;

namespace {

const TDateTime Dia1 = EncodeDate(2026, 12, 1);
const TDateTime Dia14 = EncodeDate(2026, 12, 14);

struct Daruma : AmbienteExportacao {
  explicit Daruma(const char* biblioteca = "Daruma32.so", bool ativar = true)
      : AmbienteExportacao(ecfDaruma, {biblioteca}, VORN_FABRICANTE_DIR, nullptr, ativar) {
    LimpaChamadas();
  }
  // The settings and the opening every export begins with, given the working
  // folder the library was told.
  std::vector<std::string> Abertura(const std::string& pasta) {
    const std::string baud = std::to_string(ecf.Device()->Baud());
    return {"Daruma_Registry_AlterarRegistry(ECF|BuscarPorta|0)",
            "Daruma_Registry_AlterarRegistry(ECF|ControlePorta|0)",
            "Daruma_Registry_AlterarRegistry(ECF|ThreadNoStartup|0)",
            "Daruma_Registry_AlterarRegistry(ECF|Velocidade|" + baud + ")",
            "Daruma_Registry_AlterarRegistry(ECF|Porta|COM1)",
            "Daruma_Registry_AlterarRegistry(AtoCotepe|Path|" + pasta + ")",
            "Daruma_Registry_AlterarRegistry(ECF|Path|" + pasta + ")",
            "Daruma_FI_AbrePortaSerial()"};
  }
  // The working folder the library was told (from the log).
  std::string PastaDaBiblioteca() {
    for (const std::string& c : Chamadas()) {
      const std::string p = "Daruma_Registry_AlterarRegistry(ECF|Path|";
      if (c.rfind(p, 0) == 0) return c.substr(p.size(), c.size() - p.size() - 1);
    }
    return "";
  }
};

struct Caso {
  const char* nome;
  std::function<void(TVornECF&, const std::string&)> exporta;
  std::string chamada;  // the export's call as the library logs it
  std::string arquivo;  // the library's file
};

const std::vector<Caso>& Casos() {
  static const std::vector<Caso> c = {
      {"EspelhoPorDatas", [](TVornECF& e, const std::string& a) { e.ECF()->EspelhoMFD_DLL(Dia1, Dia14, a); },
       "Daruma_FIMFD_DownloadDaMFD(01/12/26|14/12/26)", "Retorno.txt"},
      {"EspelhoPorCOO", [](TVornECF& e, const std::string& a) { e.ECF()->EspelhoMFD_DLL(1, 25, a); },
       "Daruma_FIMFD_DownloadDaMFD(000001|000025)", "Retorno.txt"},
      {"ArquivoPorDatas", [](TVornECF& e, const std::string& a) { e.ECF()->ArquivoMFD_DLL(Dia1, Dia14, a); },
       "Daruma_FIMFD_GerarAtoCotepePafData(01122026|14122026)", "ATOCOTEPE_DARUMA.TXT"},
      {"ArquivoPorCOO", [](TVornECF& e, const std::string& a) { e.ECF()->ArquivoMFD_DLL(1, 25, a); },
       "Daruma_FIMFD_GerarAtoCotepePafCOO(000001|000025)", "ATOCOTEPE_DARUMA.TXT"},
  };
  return c;
}

}  // namespace

TEST(DarumaDLL, CadaExportacaoChamaABibliotecaNaOrdemEEntregaOArquivo) {
  for (const Caso& caso : Casos()) {
    SCOPED_TRACE(caso.nome);
    Daruma d;
    const std::string destino = d.Saida("saida.txt");
    caso.exporta(d.ecf, destino);

    const std::string pasta = d.PastaDaBiblioteca();
    // A folder of the export's own under the system's temporary folder.
    EXPECT_EQ(pasta.rfind(d.pastaTemp / "", 0), 0u) << pasta;
    EXPECT_EQ(pasta.back(), '/');
    std::vector<std::string> esperadas = d.Abertura(pasta);
    esperadas.push_back(caso.chamada);
    esperadas.push_back("Daruma_FI_FechaPortaSerial()");
    EXPECT_EQ(d.Chamadas(), esperadas);

    // What the library wrote, whole, under the requested name.
    std::string conteudo = caso.chamada;
    conteudo.replace(conteudo.find('('), 1, " ");
    conteudo.replace(conteudo.find('|'), 1, " ");
    conteudo.back() = '\r';
    EXPECT_EQ(d.Le(destino), conteudo + "\n");
    d.EsperaPortaLiberadaNasChamadas();
    d.EsperaDriver(true);
    EXPECT_TRUE(d.TempVazio());
  }
}

TEST(DarumaDLL, FalhasDaBibliotecaDevolvemAPortaENaoDeixamArquivos) {
  struct Falha {
    const char* variavel;
    const char* valor;
    std::function<void(TVornECF&, const std::string&)> exporta;
    std::string mensagem;
  };
  const std::vector<Falha> falhas = {
      {"VORN_FAB_EXPORTA", "0", Casos()[1].exporta, "Erro ao executar Daruma_FIMFD_DownloadDaMFD.\r\nCod.: 0"},
      {"VORN_FAB_EXPORTA", "-3", Casos()[2].exporta, "Erro ao executar Daruma_FIMFD_GerarAtoCotepeData.\r\nCod.: -3"},
      {"VORN_FAB_EXPORTA", "7", Casos()[3].exporta, "Erro ao executar Daruma_FIMFD_GerarAtoCotepePAFCoo.\r\nCod.: 7"},
      {"VORN_FAB_EXPORTA_ARQUIVO", "0", Casos()[0].exporta,
       "Erro na execução de Daruma_FIMFD_DownloadDaMFD.\r\nArquivo: \"Retorno.txt\" não gerado"},
      {"VORN_FAB_EXPORTA_ARQUIVO", "0", Casos()[2].exporta,
       "Erro na execução de Daruma_FIMFD_GerarAtoCotepeData.\r\nArquivo: \"ATOCOTEPE_DARUMA.TXT\" não gerado"},
      {"VORN_FAB_EXPORTA_ARQUIVO", "0", Casos()[3].exporta,
       "Erro na execução de Daruma_FIMFD_GerarAtoCotepePAFCoo.\r\nArquivo: \"ATOCOTEPE_DARUMA.TXT\" não gerado"},
      {"VORN_FAB_ABRE", "-1", Casos()[0].exporta, "Erro: -1 ao abrir a Porta com:\r\nxDaruma_FI_AbrePortaSerial()"},
      {"VORN_FAB_REGISTRO_FALHA", "BuscarPorta", Casos()[0].exporta,
       "Erro: 0 ao chamar:\r\nDaruma_Registry_AlterarRegistry( \"ECF\", \"BuscaPorta\", \"0\" ) "},
      {"VORN_FAB_REGISTRO_FALHA", "Porta", Casos()[0].exporta,
       "Erro: 0 ao chamar:\r\nDaruma_Registry_AlterarRegistry( \"ECF\", \"Porta\", \"COM1\" ) "},
  };
  for (const Falha& f : falhas) {
    SCOPED_TRACE(f.mensagem);
    Daruma d;
    ::setenv(f.variavel, f.valor, 1);
    const std::string destino = d.Saida("saida.txt");
    EXPECT_FALHA_SIMPLES(f.exporta(d.ecf, destino), f.mensagem);
    EXPECT_EQ(d.Chamadas().back(), "Daruma_FI_FechaPortaSerial()");
    EXPECT_FALSE(ArquivoExiste(destino));
    d.EsperaDriver(true);
    EXPECT_TRUE(d.TempVazio());
  }
}

TEST(DarumaDLL, DriverInativoContinuaInativo) {
  Daruma d("Daruma32.so", false);
  d.ecf.ECF()->EspelhoMFD_DLL(1, 25, d.Saida("saida.txt"));
  EXPECT_TRUE(ArquivoExiste(d.Saida("saida.txt")));
  d.EsperaDriver(false);
}

TEST(DarumaDLL, ArquivosDoUsuarioComONomeDaBibliotecaFicamIntactos) {
  Daruma d;
  // A user's files under the library's names, in the target's folder and in
  // the system's temporary folder.
  GravaArquivoAtomico(d.Saida("ATOCOTEPE_DARUMA.TXT"), "do usuario");
  GravaArquivoAtomico(d.pastaTemp / "Retorno.txt", "do usuario");
  // Asking for the library's own name gets the result, not a deleted file.
  d.ecf.ECF()->EspelhoMFD_DLL(Dia1, Dia14, d.Saida("Retorno.txt"));
  EXPECT_EQ(d.Le(d.Saida("Retorno.txt")), "Daruma_FIMFD_DownloadDaMFD 01/12/26 14/12/26\r\n");
  EXPECT_EQ(d.Le(d.pastaTemp / "Retorno.txt"), "do usuario");

  // A library that writes nothing: the user's file of that name is neither
  // taken for the result nor removed.
  ::setenv("VORN_FAB_EXPORTA_ARQUIVO", "0", 1);
  EXPECT_FALHA_TRECHO(d.ecf.ECF()->ArquivoMFD_DLL(Dia1, Dia14, d.Saida("cotepe.txt")), Exception, "não gerado");
  EXPECT_EQ(d.Le(d.Saida("ATOCOTEPE_DARUMA.TXT")), "do usuario");
  EXPECT_FALSE(ArquivoExiste(d.Saida("cotepe.txt")));
}

TEST(DarumaDLL, EntradaAusenteFalhaAntesDeTocarNaPorta) {
  Daruma d("incompleta/Daruma32.so");
  EXPECT_FALHA_SIMPLES(d.ecf.ECF()->EspelhoMFD_DLL(1, 25, d.Saida("saida.txt")),
                       "Erro ao carregar a função:Daruma_FIMFD_DownloadDaMFD de: Daruma32.dll");
  EXPECT_TRUE(d.Chamadas().empty());
  d.EsperaDriver(true);
}

TEST(DarumaDLL, BibliotecaSoDaPastaDoPrograma) {
  Daruma d;
  ApagaArquivo(d.pastaPrograma / "Daruma32.so");
  EXPECT_FALHA_SIMPLES(d.ecf.ECF()->ArquivoMFD_DLL(1, 25, d.Saida("saida.txt")),
                       "Erro ao carregar a função:Daruma_FI_AbrePortaSerial de: Daruma32.dll");
  d.EsperaDriver(true);
}

TEST(DarumaDLL, FaixaForaDosCampos) {
  Daruma d;
  EXPECT_FALHA_TRECHO(d.ecf.ECF()->EspelhoMFD_DLL(-1, 25, d.Saida("s.txt")), EVornECFCMDInvalido, "COOInicial");
  EXPECT_FALHA_TRECHO(d.ecf.ECF()->ArquivoMFD_DLL(1, 1000000, d.Saida("s.txt")), EVornECFCMDInvalido, "COOFinal");
  EXPECT_FALHA_TRECHO(d.ecf.ECF()->EspelhoMFD_DLL(1, 2, d.Saida("s\n.txt")), Exception, "Nome de arquivo");
  EXPECT_TRUE(d.Chamadas().empty());
}

TEST(DarumaDLL, OPrimeiroErroEOQueChega) {
  Daruma d;
  d.ecf.SetTimeOut(1);
  // The printer stops answering while the library works: taking the port
  // back fails too, but the library's error is the one reported.
  ::setenv("VORN_FAB_EXPORTA", "0", 1);
  d.impressora->Silencioso = true;
  EXPECT_FALHA_SIMPLES(d.ecf.ECF()->EspelhoMFD_DLL(1, 25, d.Saida("saida.txt")),
                       "Erro ao executar Daruma_FIMFD_DownloadDaMFD.\r\nCod.: 0");
  EXPECT_EQ(d.Chamadas().back(), "Daruma_FI_FechaPortaSerial()");
  EXPECT_FALSE(d.ecf.ECF()->Ativo());  // the restore did fail
  EXPECT_TRUE(d.TempVazio());
}
