// The emulator's state file and spool: creation at the first use, the
// printer number from the device's Tag, the setup sections the user edits,
// the usage notice, the spool printed after an interruption, the atomic save
// and what a failed save or a failed print leaves behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "NaoFiscalAmbiente.h"
#include "core/VornUtil.h"
#include "platform/DataHora.h"

using namespace vorn;
using namespace vorn::teste;

namespace {

std::string LeTexto(const std::string& caminho) {
  std::string conteudo;
  LeArquivo(caminho, conteudo);
  return conteudo;
}

// Rewrites some keys of the state file, as a user editing it would.
void EditaEstado(const std::string& arquivo, const std::function<void(TMemIniFile&)>& edita) {
  TMemIniFile ini(LinhasDeTexto(LeTexto(arquivo)));
  edita(ini);
  GravaArquivoAtomico(arquivo, TextoDeLinhas(ini.GetStrings()));
}

TEST(NaoFiscalEstado, PrimeiraAtivacaoCriaOArquivoComTodasAsSecoes) {
  AmbienteNaoFiscal a;
  a.ecf->Ativar();
  EXPECT_EQ(a.avisos, 1);
  ASSERT_TRUE(ArquivoExiste(a.ArquivoEstado()));
  EXPECT_TRUE(ArquivoExiste(a.ArquivoSpool()));
  EXPECT_EQ(LeTexto(a.ArquivoSpool()), "");
  const TMemIniFile ini = a.Estado();
  EXPECT_EQ(ini.ReadString("Variaveis", "Aviso_Legal", ""), "SIM");
  // The component asked the state right after the driver's activation: the
  // unknown state read as free and was saved.
  EXPECT_EQ(ini.ReadString("Variaveis", "Estado", ""), "2");
  EXPECT_EQ(ini.ReadString("Variaveis", "NumECF", ""), "001");
  EXPECT_EQ(a.ecf->NumSerie(), "VORN01NF141226100000 ");
  EXPECT_EQ(ini.ReadString("Variaveis", "NumSerie", ""), "VORN01NF141226100000");
  EXPECT_EQ(ini.ReadString("Variaveis", "CRO", ""), "1");
  EXPECT_EQ(ini.ReadString("Variaveis", "DiaMovimento", ""), "14/12/2026");
  EXPECT_EQ(ini.ReadSection("Cabecalho"), (TLinhas{"LIN000", "LIN001", "LIN002", "LIN003"}));
  EXPECT_EQ(ini.ReadString("Cabecalho", "LIN000", ""), "Nome da Empresa");
  EXPECT_EQ(ini.ReadSection("Cabecalho_Item"), (TLinhas{"LIN000", "LIN001", "LIN002", "MascaraItem"}));
  EXPECT_EQ(ini.ReadString("Cabecalho_Item", "MascaraItem", "").size(), 95u);
  EXPECT_EQ(ini.ReadString("Impressora", "Colunas", ""), "48");
  EXPECT_EQ(ini.ReadString("Impressora", "Comando_Incializacao", "?"), "#27,#64");
  EXPECT_EQ(ini.ReadString("Impressora", "Comando_Ativar_Condensado", "?"), "#15");
  EXPECT_EQ(ini.ReadString("Impressora", "Comando_Expandido_uma_Linha", "?"), "#14");
  EXPECT_EQ(ini.ReadString("Impressora", "Comando_Fim_Expandido", "?"), "");
  EXPECT_EQ(ini.ReadString("Impressora", "Comando_Abrir_Gaveta", "?"), "");
  for (const char* s : {"Aliquota00", "Aliquota01", "Aliquota02", "Forma_Pagamento00"})
    EXPECT_TRUE(ini.SectionExists(s)) << s;
  EXPECT_FALSE(ini.SectionExists("Aliquota03"));
  EXPECT_FALSE(ini.SectionExists("Forma_Pagamento01"));
  EXPECT_EQ(ini.ReadString("Aliquota01", "Descricao", ""), "NN");
  EXPECT_EQ(ini.ReadString("Forma_Pagamento00", "Descricao", ""), "DINHEIRO");
  EXPECT_EQ(ini.ReadString("Forma_Pagamento00", "Indice", ""), "01");
  EXPECT_EQ(a.ecf->Estado(), estLivre);
  EXPECT_EQ(a.Variavel("Estado"), "2");
}

TEST(NaoFiscalEstado, NumeroDaImpressoraVemDoTagDoDispositivo) {
  struct Caso {
    int tag;
    const char* numero;
  };
  for (const Caso c : {Caso{0, "001"}, Caso{-3, "001"}, Caso{1, "001"}, Caso{12, "012"}}) {
    SCOPED_TRACE(c.tag);
    AmbienteNaoFiscal a;
    a.ecf->Device()->SetTag(c.tag);
    a.ecf->Ativar();
    EXPECT_EQ(a.ecf->NumECF(), c.numero);
    EXPECT_EQ(a.Driver()->ArquivoEstado(), a.ArquivoEstado(c.numero));
    EXPECT_EQ(a.Driver()->ArquivoSpool(), a.ArquivoSpool(c.numero));
    EXPECT_TRUE(ArquivoExiste(a.ArquivoEstado(c.numero)));
    EXPECT_TRUE(ArquivoExiste(a.ArquivoSpool(c.numero)));
  }
}

TEST(NaoFiscalEstado, NovoNumeroDeImpressoraComecaDoZero) {
  AmbienteNaoFiscal a;
  a.ecf->Ativar();
  a.ecf->AbreRelatorioGerencial();
  a.ecf->FechaRelatorio();
  a.ecf->Desativar();
  a.ecf->Device()->SetTag(2);
  a.ecf->Ativar();
  EXPECT_EQ(a.ecf->NumCupom(), "000000");
  EXPECT_EQ(a.ecf->NumGNF(), "000000");
  EXPECT_EQ(a.ecf->NumECF(), "002");
  a.ecf->Desativar();
  a.ecf->Device()->SetTag(1);
  a.ecf->Ativar();
  EXPECT_EQ(a.ecf->NumCupom(), "000001");
}

TEST(NaoFiscalEstado, CabecalhoEditadoNoArquivoEUsadoENuncaSobrescrito) {
  AmbienteNaoFiscal a;
  a.ecf->Ativar();
  a.ecf->Desativar();
  EditaEstado(a.ArquivoEstado(), [](TMemIniFile& ini) {
    ini.EraseSection("Cabecalho");
    ini.WriteString("Cabecalho", "LIN000", "MERCADO BOM PRECO");
    ini.WriteString("Cabecalho", "LIN002", "nunca lida: falta LIN001");
    ini.WriteString("Impressora", "Colunas", "40");
  });
  a.ecf->Ativar();
  EXPECT_EQ(a.ecf->Cliche(), "           MERCADO BOM PRECO            \r\n");
  a.ecf->AbreCupom();
  const TMemIniFile ini = a.Estado();
  EXPECT_EQ(ini.ReadSection("Cabecalho"), (TLinhas{"LIN000", "LIN002"}));
  EXPECT_EQ(ini.ReadString("Cabecalho", "LIN000", ""), "MERCADO BOM PRECO");
  EXPECT_EQ(ini.ReadString("Impressora", "Colunas", ""), "40");
  EXPECT_NE(a.Saida().find("\x0f           MERCADO BOM PRECO            \r\n"), std::string::npos);
}

TEST(NaoFiscalEstado, AvisoDeUsoRecusadoDeixaOComponenteInativo) {
  AmbienteNaoFiscal a;
  a.respostaAviso = false;
  FalhaCom<Exception>([&] { a.ecf->Ativar(); }, "Uso indevido do emulador");
  EXPECT_FALSE(a.ecf->Ativo());
  EXPECT_FALSE(ArquivoExiste(a.ArquivoEstado()));
}

TEST(NaoFiscalEstado, AvisoDeUsoApareceEnquantoAvisoLegalForSIM) {
  AmbienteNaoFiscal a;
  a.ecf->Ativar();
  a.ecf->Desativar();
  a.ecf->Ativar();
  EXPECT_EQ(a.avisos, 2);
  a.ecf->Desativar();
  EditaEstado(a.ArquivoEstado(), [](TMemIniFile& ini) { ini.WriteString("Variaveis", "Aviso_Legal", "NAO"); });
  a.ecf->Ativar();
  a.ecf->AbreCupom();
  EXPECT_EQ(a.avisos, 2);
  // The key is written back as found.
  EXPECT_EQ(a.Variavel("Aviso_Legal"), "NAO");
}

TEST(NaoFiscalEstado, ComandoDeGavetaAusenteUsaOPadraoVazioNaoEnviaNada) {
  AmbienteNaoFiscal a;
  a.ecf->Ativar();
  size_t antes = a.Saida().size();
  a.ecf->AbreGaveta();
  EXPECT_EQ(a.SaidaDesde(antes), "");
  a.ecf->Desativar();
  EditaEstado(a.ArquivoEstado(), [](TMemIniFile& ini) { ini.DeleteKey("Impressora", "Comando_Abrir_Gaveta"); });
  a.NovoComponente();
  a.ecf->Ativar();
  antes = a.Saida().size();
  a.ecf->AbreGaveta();
  EXPECT_EQ(a.SaidaDesde(antes), "\x1bv\x96");
  a.ecf->Desativar();
  EditaEstado(a.ArquivoEstado(), [](TMemIniFile& ini) { ini.WriteString("Impressora", "Comando_Abrir_Gaveta", "#27,#112,#0,#25,#250"); });
  a.NovoComponente();
  a.ecf->Ativar();
  antes = a.Saida().size();
  a.ecf->AbreGaveta();
  EXPECT_EQ(a.SaidaDesde(antes), std::string("\x1bp\0\x19\xfa", 5));
}

TEST(NaoFiscalEstado, EstadoRecarregadoNaProximaAtivacao) {
  AmbienteNaoFiscal a;
  a.ecf->Ativar();
  a.ecf->AbreCupom();
  a.ecf->VendeItem("1", "ARROZ", "01", 2, 1.5);
  a.NovoComponente();
  a.ecf->Ativar();
  EXPECT_EQ(a.ecf->Estado(), estVenda);
  EXPECT_EQ(a.ecf->NumCupom(), "000001");
  EXPECT_EQ(a.ecf->NumCCF(), "000001");
  EXPECT_DOUBLE_EQ(a.ecf->Subtotal(), 3.0);
  ASSERT_EQ(a.Driver()->ItensCupom().size(), 1u);
  EXPECT_EQ(a.Driver()->ItensCupom()[0].Descricao, "ARROZ");
  EXPECT_EQ(a.ecf->NumSerie(), "VORN01NF141226100000");
  a.ecf->VendeItem("2", "FEIJAO", "01", 1, 2);
  a.ecf->SubtotalizaCupom();
  a.ecf->EfetuaPagamento("01", 5);
  a.ecf->FechaCupom();
  EXPECT_EQ(a.ecf->Estado(), estLivre);
}

TEST(NaoFiscalEstado, SpoolDeImpressaoInterrompidaEImpressoNaAtivacaoEEsvaziado) {
  AmbienteNaoFiscal a;
  a.ecf->Ativar();
  a.ecf->Desativar();
  // Lines a document left behind when the program stopped after saving.
  GravaArquivoAtomico(a.ArquivoSpool(), "PRIMEIRA LINHA\r\nSEGUNDA LINHA\r\n");
  a.NovoComponente();
  const size_t antes = a.Saida().size();
  a.ecf->Ativar();
  EXPECT_EQ(a.SaidaDesde(antes), "\x1b@\x0fPRIMEIRA LINHA\r\nSEGUNDA LINHA\r\n");
  EXPECT_EQ(LeTexto(a.ArquivoSpool()), "");
  EXPECT_TRUE(a.Driver()->LinhasPendentes().empty());
}

TEST(NaoFiscalEstado, RelogioAtrasadoRecusaNovosDocumentos) {
  AmbienteNaoFiscal a;
  a.ecf->Ativar();
  a.ecf->Desativar();
  EditaEstado(a.ArquivoEstado(), [](TMemIniFile& ini) { ini.WriteString("Variaveis", "DiaMovimento", "20/12/2026"); });
  a.ecf->Ativar();
  const size_t antes = a.Saida().size();
  FalhaCom<Exception>([&] { a.ecf->AbreRelatorioGerencial(); },
                      "Erro ! A Data da Impressora: 20/12/2026é maior do que a Data atual: 14/12/2026");
  EXPECT_EQ(a.SaidaDesde(antes), "");
  EXPECT_EQ(a.ecf->NumCupom(), "000000");
  EXPECT_EQ(a.ecf->NumGNF(), "000000");
  EXPECT_EQ(a.ecf->Estado(), estLivre);
  EXPECT_EQ(a.Variavel("NumCupom"), "0");
}

// ---- failures ----

// The state file can no longer be replaced: a folder stands in its place.
void ImpedeGravacao(const AmbienteNaoFiscal& a) {
  std::filesystem::remove(a.ArquivoEstado());
  std::filesystem::create_directories(a.ArquivoEstado() + "/bloqueio");
}

TEST(NaoFiscalEstado, GravacaoQueFalhaDesfazODocumentoENadaEImpresso) {
  AmbienteNaoFiscal a;
  a.ecf->Ativar();
  a.ecf->AbreCupom();
  a.ecf->VendeItem("1", "ARROZ", "01", 1, 10);
  ImpedeGravacao(a);
  const size_t antes = a.Saida().size();
  EXPECT_THROW(a.ecf->VendeItem("2", "FEIJAO", "01", 1, 5), Exception);
  EXPECT_THROW(a.ecf->SubtotalizaCupom(), Exception);
  EXPECT_EQ(a.SaidaDesde(antes), "");
  EXPECT_EQ(a.Driver()->ItensCupom().size(), 1u);
  EXPECT_DOUBLE_EQ(a.ecf->Subtotal(), 10);
  EXPECT_DOUBLE_EQ(a.ecf->GrandeTotal(), 10);
  EXPECT_EQ(a.ecf->Estado(), estVenda);
  EXPECT_EQ(LeTexto(a.ArquivoSpool()), "");
  EXPECT_THROW(a.ecf->CancelaCupom(), Exception);
  EXPECT_EQ(a.ecf->Estado(), estVenda);
  EXPECT_EQ(a.ecf->NumCupom(), "000001");
}

TEST(NaoFiscalEstado, DocumentoQueNaoPodeSerGravadoNaoConsomeNumero) {
  AmbienteNaoFiscal a;
  a.ecf->Ativar();
  ImpedeGravacao(a);
  EXPECT_THROW(a.ecf->AbreRelatorioGerencial(), Exception);
  EXPECT_EQ(a.ecf->NumCupom(), "000000");
  EXPECT_EQ(a.ecf->NumGNF(), "000000");
  EXPECT_EQ(a.ecf->NumGRG(), "000000");
  EXPECT_EQ(a.Driver()->NumCER(), 0);
  EXPECT_EQ(a.Driver()->Estado(), estLivre);
  std::filesystem::remove_all(a.ArquivoEstado());
  a.ecf->AbreRelatorioGerencial();
  EXPECT_EQ(a.ecf->NumCupom(), "000001");
  EXPECT_EQ(a.ecf->NumGNF(), "000001");
  EXPECT_EQ(a.Variavel("NumCupom"), "1");
}

TEST(NaoFiscalEstado, FalhaNaImpressaoMantemOSpoolEOsContadoresEmPasso) {
  AmbienteNaoFiscal a;
  a.ecf->Ativar();
  sim::LinhaScript* linha = a.bancada.Linha("COM1");
  ASSERT_NE(linha, nullptr);
  const size_t antes = a.Saida().size();
  linha->Operacoes = 0;
  linha->FalhaNaOperacao = 3;  // the third line of the document does not reach the printer
  EXPECT_THROW(a.ecf->AbreCupom(), Exception);
  linha->FalhaNaOperacao = 0;
  // The document counts, in memory and in the file alike.
  EXPECT_EQ(a.ecf->NumCupom(), "000001");
  EXPECT_EQ(a.Variavel("NumCupom"), "1");
  EXPECT_EQ(a.ecf->Estado(), estVenda);
  EXPECT_EQ(a.Variavel("Estado"), "3");
  // What did not reach the printer waits in the spool.
  const std::string resto = LeTexto(a.ArquivoSpool());
  EXPECT_EQ(resto.rfind("          Cidade  -  UF  -  99999-999           \r\n", 0), 0u) << resto;
  const std::string impressoAntes = a.SaidaDesde(antes);
  // The next step prints it first, then its own lines.
  a.ecf->VendeItem("1", "ARROZ", "01", 1, 10);
  EXPECT_EQ(LeTexto(a.ArquivoSpool()), "");
  const std::string tudo = a.SaidaDesde(antes);
  EXPECT_EQ(tudo.substr(impressoAntes.size(), resto.size()), resto);
  EXPECT_NE(tudo.find("ARROZ"), std::string::npos);
  // Each line of the document was printed once.
  EXPECT_EQ(ContaOcorrencias(tudo, "COO:000001"), 1);
  EXPECT_EQ(ContaOcorrencias(tudo, "COMPROVANTE  * NAO FISCAL *"), 1);
}

TEST(NaoFiscalEstado, ImpressaoInterrompidaEConcluidaNaProximaAtivacao) {
  AmbienteNaoFiscal a;
  a.ecf->Ativar();
  sim::LinhaScript* linha = a.bancada.Linha("COM1");
  ASSERT_NE(linha, nullptr);
  linha->Operacoes = 0;
  linha->FalhaNaOperacao = 2;
  EXPECT_THROW(a.ecf->AbreRelatorioGerencial(), Exception);
  const std::string resto = LeTexto(a.ArquivoSpool());
  ASSERT_FALSE(resto.empty());
  a.NovoComponente();
  const size_t antes = a.Saida().size();
  a.ecf->Ativar();
  EXPECT_EQ(a.SaidaDesde(antes), "\x1b@\x0f" + resto);
  EXPECT_EQ(LeTexto(a.ArquivoSpool()), "");
  EXPECT_EQ(a.ecf->Estado(), estRelatorio);
  a.ecf->FechaRelatorio();
  a.ecf->AbreRelatorioGerencial();
  EXPECT_EQ(a.ecf->NumCupom(), "000002");
}

TEST(NaoFiscalEstado, EsperaPelaImpressoraProntaTemLimite) {
  AmbienteNaoFiscal a;
  a.ecf->Ativar();
  a.ecf->AbreRelatorioGerencial();
  a.impressora.DefinePronta(false);
  const int64_t inicio = a.bancada.Relogio().AgoraMs();
  FalhaCom<EVornECFSemResposta>([&] { a.ecf->LinhaRelatorioGerencial("TEXTO"); },
                                "Impressora: NaoFiscal não está pronta.");
  const int64_t decorrido = a.bancada.Relogio().AgoraMs() - inicio;
  EXPECT_GE(decorrido, 3000);
  EXPECT_LE(decorrido, 6000);
  EXPECT_FALSE(a.ecf->ECF()->AguardandoResposta());
}

TEST(NaoFiscalEstado, ImpressoraForaDeLinhaRecusaAtivacaoENovosDocumentos) {
  AmbienteNaoFiscal a;
  a.ecf->Ativar();
  a.impressora.DefinePronta(false);
  FalhaCom<Exception>([&] { a.ecf->AbreCupom(); }, "Impressora: NaoFiscal não está pronta.");
  EXPECT_EQ(a.ecf->NumCupom(), "000000");
  EXPECT_EQ(a.ecf->Estado(), estLivre);
  a.ecf->Desativar();
  FalhaCom<Exception>([&] { a.ecf->Ativar(); }, "Impressora: NaoFiscal não está pronta.");
  EXPECT_FALSE(a.ecf->Ativo());
}

TEST(NaoFiscalEstado, ContadoresLongosNaoSaoCortados) {
  AmbienteNaoFiscal a(Porta::ArquivoTXT);
  a.ecf->Ativar();
  a.ecf->Desativar();
  EditaEstado(a.ArquivoEstado(), [](TMemIniFile& ini) {
    ini.WriteString("Variaveis", "NumCupom", "1234566");
    ini.WriteString("Variaveis", "COOInicial", "12345");
    ini.WriteString("Variaveis", "COOFinal", "1234566");
    ini.WriteString("Variaveis", "ReducoesZ", "23456");
  });
  a.ecf->Ativar();
  a.ecf->LeituraX();
  const std::string impresso = a.Saida();
  EXPECT_NE(impresso.find("COO:1234567\r\n"), std::string::npos);
  EXPECT_NE(impresso.find("COO do Primeiro Cupom:                     12345\r\n"), std::string::npos);
  EXPECT_NE(impresso.find("COO do Ultimo Cupom:                     1234566\r\n"), std::string::npos);
  EXPECT_NE(impresso.find("Reducoes Z:                                23456\r\n"), std::string::npos);
  EXPECT_EQ(a.ecf->NumCupom(), "1234567");
}

TEST(NaoFiscalEstado, ValoresIlegiveisNoArquivoLemOPadrao) {
  AmbienteNaoFiscal a;
  a.ecf->Ativar();
  a.ecf->Desativar();
  EditaEstado(a.ArquivoEstado(), [](TMemIniFile& ini) {
    ini.WriteString("Variaveis", "NumCupom", "abc");
    ini.WriteString("Variaveis", "GrandeTotal", "1,2,3");
    ini.WriteString("Variaveis", "DiaMovimento", "32/13/2026");
    ini.WriteString("Variaveis", "Estado", "77");
    ini.WriteString("Impressora", "Colunas", "0");
    ini.WriteString("Item_Cupom000", "Descricao", "ITEM SEM TABELA");
    ini.WriteString("Item_Cupom000", "PosAliq", "99");
  });
  a.ecf->Ativar();
  EXPECT_EQ(a.ecf->NumCupom(), "000000");
  EXPECT_DOUBLE_EQ(a.ecf->GrandeTotal(), 0);
  EXPECT_EQ(a.ecf->Estado(), estLivre);
  EXPECT_EQ(a.ecf->ECF()->Colunas(), 48);
  // An item that names no rate is left out of the totals, never read past the table.
  a.ecf->LeituraX();
  a.ecf->AbreCupom();
  a.ecf->CancelaCupom();
}

}  // namespace
