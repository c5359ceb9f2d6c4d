// The RFD writer's activation: folders and their names, the settings file of
// a new printer, the makers' table, the day change and the configuration
// check that guards the non-fiscal receipt.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rfd/AmbienteRFD.h"

using namespace vorn;
using teste::AmbienteRFD;

namespace {

// Changes a key of VornRFD.ini as a user would, between two activations.
void MudaIni(AmbienteRFD& a, const std::string& secao, const std::string& chave, const std::string& valor) {
  const std::string arq = a.rfd->ArqINI();
  ASSERT_FALSE(arq.empty());
  a.ecf->Desativar();
  TIniFile(arq).WriteString(secao, chave, valor);
  a.ecf->Ativar();
}

std::string LeIni(const std::string& arq, const std::string& secao, const std::string& chave) {
  return TIniFile(arq).ReadString(secao, chave, "<ausente>");
}

}  // namespace

TEST(RFDAtivacao, PastaDoNumeroDeSerie) {
  struct Caso {
    std::string serie, pasta;
  } casos[] = {
      {"ABCDEFGHIJKLM", "CDEFGHIJ.KLM"},  // its last 11, split 8 + 3
      {"ABCDEFGH", "ABCDEFGH"},
      {"ABC", "ABC"},
      {"ABCDEFGHIJ", "ABCDEFGH.IJ"},
      // Nothing from the printer may name another folder.
      {"../../etc/x1", "etcx1"},
      // (A backslash is not among what the printer sends in this field: the
      // driver refuses such a reply before the writer sees it.)
      {"AB/../CD", "ABCD"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.serie);
    AmbienteRFD a;
    a.impressora.NumSerie = c.serie;
    a.Ativa();
    ASSERT_TRUE(a.rfd->Ativo());
    EXPECT_EQ(a.rfd->DirECF(), a.pasta / ("RFD/" + c.pasta));
    EXPECT_TRUE(teste::Existe(a.pasta / ("RFD/" + c.pasta + "/log")));
  }
}

TEST(RFDAtivacao, NomeDoArquivoDoDia) {
  struct Caso {
    std::string serie, rfdid;
    int ano, mes, dia;
    std::string nome;
  } casos[] = {
      {"BE0108100200XY123", "BE1", 2008, 12, 25, "200812/BE1XY123.PC8"},
      {"BE0108100200XY123", "BE", 2008, 12, 25, "200812/BE1XY123.PC8"},  // the maker code filled with "1"
      {"BE0108100200XY123", "", 2008, 12, 25, "200812/111XY123.PC8"},
      {"BE0108100200XY123", "BE1", 2010, 1, 1, "201001/BE1XY123.11A"},
      {"BE0108100200XY123", "BE1", 2035, 7, 9, "203507/BE1XY123.97Z"},
      {"BE0108100200XY123", "BE1", 2099, 12, 31, "209912/BE1XY123.VCZ"},
      {"123", "BE1", 2008, 12, 25, "200812/BE100123.PC8"},
      {"BE0108100200XY123", "../B", 2008, 12, 25, "200812/B11XY123.PC8"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteRFD a;
    a.impressora.NumSerie = c.serie;
    a.Ativa();
    MudaIni(a, "ECF", "RFDID", c.rfdid);
    ASSERT_TRUE(a.rfd->Ativo());
    EXPECT_EQ(a.rfd->NomeArquivoRFD(EncodeDate(c.ano, c.mes, c.dia)), a.rfd->DirECF() + "/" + c.nome);
  }
  EXPECT_EQ(TVornRFD::DigitoBase36(0), '0');
  EXPECT_EQ(TVornRFD::DigitoBase36(10), 'A');
  EXPECT_EQ(TVornRFD::DigitoBase36(35), 'Z');
  EXPECT_EQ(TVornRFD::DigitoBase36(36), 'Z');
}

TEST(RFDAtivacao, SerieTerminadaEmLetraMarcaTodosOsRegistros) {
  AmbienteRFD a;
  a.impressora.NumSerie = "BE01081002X";
  a.ConfiguraIni("BE6", "BE010810.02X");
  a.Ativa();
  a.rfd->Documento("CN");
  a.rfd->GeraArquivoRFD();
  const TLinhas linhas = LinhasDeTexto(teste::Le(a.rfd->ArquivoRFD()));
  ASSERT_GE(linhas.size(), 5u);
  for (const auto& l : linhas) {
    if (l.rfind("EAD", 0) == 0 || l.empty()) continue;
    EXPECT_EQ(l.substr(3, 21), "BE01081002X         X") << l.substr(0, 3);
  }
}

TEST(RFDAtivacao, PrimeiraAtivacaoGravaOIniEACuraNomeiaOQueFalta) {
  AmbienteRFD a;
  a.Ativa();
  ASSERT_TRUE(a.rfd->Ativo());
  const std::string ini = a.DirECF() + "/VornRFD.ini";
  EXPECT_EQ(a.rfd->ArqINI(), ini);
  struct Chave {
    const char *secao, *chave, *valor;
  } chaves[] = {
      {"ECF", "DiaMov", "20261214"},          {"ECF", "CROAtual", "1"},
      {"ECF", "RFDID", "BE"},                 {"ECF", "VersaoAtoCotepe", "PC5207 01.00.00"},
      {"ECF", "DataHoraSwBasico", "YYYYMMDDhhmmss"},
      {"CONTRIBUINTE", "Nome", ""},           {"CONTRIBUINTE", "CNPJ", "12345678000195"},
      {"CONTRIBUINTE", "IE", "123456789110"}, {"CONTRIBUINTE", "Endereco", ""},
      {"CONTRIBUINTE", "NumUsuario", "-1"},   {"CONTRIBUINTE", "DataHoraCadastro", "YYYYMMDDhhmmss"},
      {"CONTRIBUINTE", "CROCadastro", "-1"},  {"CONTRIBUINTE", "GTCadastro", "-1"},
  };
  for (const auto& c : chaves) EXPECT_EQ(LeIni(ini, c.secao, c.chave), c.valor) << c.chave;
  // In the order of the table.
  const TLinhas linhas = LinhasDeTexto(teste::Le(ini));
  ASSERT_GE(linhas.size(), 15u);
  EXPECT_EQ(linhas[0], "[ECF]");
  EXPECT_EQ(linhas[1], "DiaMov=20261214");
  EXPECT_EQ(linhas[7], "[CONTRIBUINTE]");
  EXPECT_EQ(linhas[8], "Nome=");

  // One refusal names every missing item at once.
  teste::FalhaCom<EVornRFDINIIncompleto>(
      [&] { a.rfd->VerificaConfiguracao(); },
      "Arquivo \"VornRFD.ini\" não configurado corretamente\r\n" + ini + "\r\n\r\n" +
          "RFDID (BE) não especifica o modelo.\r\nConsulte o arquivo:\r\n" + a.pasta / "RFD/rfdid.ini" +
          "\r\n\r\nRazão Social, Endereço, \r\ndo Contribuinte, não definido(s).\r\n"
          "(Obtenha esses dados no Cabeçalho da Leitura X)\r\n\r\n"
          "Numero de Usuário, \r\nData/Hora do Cadastro, \r\nCRO no momento do Cadastro, \r\n"
          "do Usuário atual do ECF, não definido(s).\r\n"
          "(Obtenha esses dados a partir de uma Leitura da Memória Fiscal)");

  // TVornECF asks before the printer opens a non-fiscal receipt.
  const size_t quadros = a.impressora.ComandosRecebidos.size();
  EXPECT_THROW(a.ecf->AbreNaoFiscal(), EVornRFDINIIncompleto);
  EXPECT_EQ(a.docs.Aberto, sim::SimBematechDocumentos::Documento::Nenhum);
  for (size_t i = quadros; i < a.impressora.ComandosRecebidos.size(); ++i)
    EXPECT_NE(a.impressora.ComandosRecebidos[i].substr(0, 1), "M");

  // An unknown maker code.
  MudaIni(a, "ECF", "RFDID", "QQ1");
  try {
    a.rfd->VerificaConfiguracao();
    ADD_FAILURE();
  } catch (const EVornRFDINIIncompleto& e) {
    EXPECT_NE(e.Message().find("RFDID (QQ1) não encontrado.\r\n"), std::string::npos);
  }
}

TEST(RFDAtivacao, ConfiguracaoCompletaEDadosDaSoftwareHouse) {
  AmbienteRFD a;
  a.ConfiguraIni();
  a.Ativa();
  a.rfd->VerificaConfiguracao();
  a.rfd->SetSH_VersaoAplicativo("");
  teste::FalhaCom<EVornRFDSH_Invalido>([&] { a.rfd->VerificaConfiguracao(); },
                                       "Dados da Software House incompletos. \r\n\r\nFavor informar ao VornRFD os "
                                       "campos: \r\nSH_RazaoSocial, SH_CNPJ, \r\nSH_NomeAplicativo, "
                                       "SH_VersaoAplicativo");
  a.rfd->SetIgnoraEcfMfd(true);
  teste::FalhaCom<Exception>([&] { a.rfd->VerificaConfiguracao(); },
                             "ECFs com MFD devem gerar arquivo conforme CAT 17/04");
}

TEST(RFDAtivacao, DataDoSoftwareBasicoSobreviveARegravacao) {
  AmbienteRFD a;
  a.Ativa();
  MudaIni(a, "ECF", "DataHoraSwBasico", "20250601120000");
  a.rfd->GravaIniRFD();
  EXPECT_EQ(LeIni(a.rfd->ArqINI(), "ECF", "DataHoraSwBasico"), "20250601120000");
  EXPECT_EQ(LeIni(a.rfd->ArqINI(), "CONTRIBUINTE", "DataHoraCadastro"), "YYYYMMDDhhmmss");
  // Keys the writer does not know are kept.
  MudaIni(a, "OUTRA", "Chave", "valor");
  a.rfd->GravaIniRFD();
  EXPECT_EQ(LeIni(a.rfd->ArqINI(), "OUTRA", "Chave"), "valor");
}

TEST(RFDAtivacao, DoisDiasDepoisGeraNoMaximoUmArquivo) {
  // Nothing logged and no Z data: no file at all, the day simply moves.
  {
    AmbienteRFD a;
    a.ConfiguraIni();
    a.impressora.DataMovimento = "161226";
    a.Ativa();
    EXPECT_EQ(a.rfd->DiaMov(), EncodeDate(2026, 12, 16));
    EXPECT_FALSE(teste::Existe(a.DirECF() + "/202612/BE623456.ECQ"));
    EXPECT_FALSE(teste::Existe(a.DirECF() + "/202612/BE623456.FCQ"));
    EXPECT_EQ(LeIni(a.rfd->ArqINI(), "ECF", "DiaMov"), "20261216");
  }
  // A document logged on the 14th: one file, for the 14th.
  {
    AmbienteRFD a;
    a.ConfiguraIni();
    a.Ativa();
    a.rfd->Documento("CN");
    a.ecf->Desativar();
    a.impressora.DataMovimento = "161226";
    a.ecf->Ativar();
    EXPECT_TRUE(teste::Existe(a.DirECF() + "/202612/BE623456.ECQ"));
    EXPECT_FALSE(teste::Existe(a.DirECF() + "/202612/BE623456.FCQ"));
    EXPECT_FALSE(teste::Existe(a.DirECF() + "/202612/BE623456.GCQ"));
    EXPECT_EQ(a.rfd->ArquivoRFD(), a.DirECF() + "/202612/BE623456.GCQ");
    EXPECT_FALSE(teste::Existe(a.Log("e16.txt")));
  }
}

TEST(RFDAtivacao, SegundaAtivacaoNadaMudaEDesativarLimpa) {
  AmbienteRFD a;
  a.ConfiguraIni();
  a.Ativa();
  const std::string dir = a.rfd->DirECF();
  const TDateTime dia = a.rfd->DiaMov();
  a.rfd->AtivaRFD();
  EXPECT_TRUE(a.rfd->Ativo());
  EXPECT_EQ(a.rfd->DirECF(), dir);
  EXPECT_EQ(a.rfd->DiaMov(), dia);
  teste::FalhaCom<Exception>([&] { a.rfd->SetDirRFD("/outro"); },
                             "DirRFD não pode ser modificado com o VornRFD Ativo");
  a.ecf->Desativar();
  EXPECT_FALSE(a.rfd->Ativo());
  EXPECT_TRUE(a.rfd->DirECF().empty());
  EXPECT_EQ(a.rfd->NumUsuario(), -1);
  EXPECT_EQ(a.rfd->SH_RazaoSocial(), "SOFTWARE HOUSE LTDA");
}

TEST(RFDAtivacao, SemComponenteOuComponenteInativo) {
  AmbienteRFD a;
  a.rfd->SetDirRFD(a.pasta / "RFD");
  teste::FalhaCom<Exception>([&] { a.rfd->AtivaRFD(); }, "VornECF associado a VornRFD não está Ativo");
  TVornRFD sozinho;
  sozinho.SetDirRFD(a.pasta / "RFD2");
  teste::FalhaCom<Exception>([&] { sozinho.AtivaRFD(); }, "VornRFD não está associado a VornECF");
  EXPECT_FALSE(sozinho.Ativo());
  // A folder that cannot be made.
  GravaArquivoAtomico(a.pasta / "arquivo", "x");
  a.rfd->SetDirRFD(a.pasta / "arquivo/RFD");
  teste::FalhaCom<EVornRFDDirInvalido>([&] { a.Ativa(); }, "Erro ao criar o diretório: " + a.pasta / "arquivo/RFD");
  EXPECT_FALSE(a.ecf->Ativo());
}

TEST(RFDAtivacao, TabelaDeFabricantesEModelos) {
  AmbienteRFD a;
  a.Ativa();
  const TLinhas linhas = LinhasDeTexto(teste::Le(a.pasta / "RFD/rfdid.ini"));
  ASSERT_EQ(linhas.size(), 202u);
  EXPECT_EQ(linhas[0], "[Marcas]");
  EXPECT_EQ(linhas[1], "AO=AOKI");
  EXPECT_EQ(linhas[40], "ZP=ZPM");
  EXPECT_EQ(linhas[41], "");
  EXPECT_EQ(linhas[42], "[Modelos]");
  EXPECT_EQ(linhas[201], "ZP2=ZPM/2EFC");
  EXPECT_EQ(a.rfd->DescricaoRFDID(" BE6 "), "BEMATECH | MP-20 FI II ECF-IF");
  EXPECT_EQ(a.rfd->DescricaoRFDID("BE"), "BEMATECH");
  EXPECT_EQ(a.rfd->DescricaoRFDID("BEZ"), "BEMATECH");
  EXPECT_EQ(a.rfd->DescricaoRFDID("QQ1"), "");
  EXPECT_EQ(a.rfd->DescricaoRFDID("B"), "");
  // The user's own edits are read, never overwritten.
  GravaArquivoAtomico(a.pasta / "RFD/rfdid.ini", "[Marcas]\r\nBE=MINHA\r\n");
  EXPECT_EQ(a.rfd->DescricaoRFDID("BE6"), "MINHA");
  for (const char* codigo : {"BE", "DR", "SC", "UR", "SW", "DT", "YA", "IC", "QT"}) {
    bool achou = false;
    for (size_t i = 1; i <= 40; ++i) achou = achou || linhas[i].rfind(std::string(codigo) + "=", 0) == 0;
    EXPECT_TRUE(achou) << codigo;
  }
}

TEST(RFDAtivacao, InativoNaoGravaNada) {
  AmbienteRFD a;
  a.ConfiguraIni();
  a.Ativa();
  a.ecf->Desativar();
  const std::vector<std::function<void()>> chamadas = {
      [&] { a.rfd->AbreCupom(); },
      [&] { a.rfd->VendeItem("1", "A", 1, 1, "", 0, "01"); },
      [&] { a.rfd->SubTotalizaCupom(0); },
      [&] { a.rfd->FechaCupom(); },
      [&] { a.rfd->CancelaCupom(1); },
      [&] { a.rfd->CancelaItemVendido(1); },
      [&] { a.rfd->Documento("CN"); },
      [&] { a.rfd->EfetuaPagamento("Dinheiro", 1); },
      [&] { a.rfd->GeraArquivoRFD(); },
      [&] { a.rfd->ReducaoZ(""); },
      [&] { a.rfd->VerificaMudancaDia(); },
  };
  for (size_t i = 0; i < chamadas.size(); ++i) {
    SCOPED_TRACE(i);
    teste::FalhaCom<Exception>(chamadas[i], "VornRFD não está Ativo");
  }
  EXPECT_FALSE(teste::Existe(a.Log("cupom.ini")));
  EXPECT_FALSE(teste::Existe(a.Log("e16.txt")));
}
