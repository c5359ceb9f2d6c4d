// The emulator's state file and spool: creation at the first use, the
// printer number from the device's Tag, the setup sections the user edits,
// the usage notice, the spool printed after an interruption, the atomic save
// and what a failed save or a failed print leaves behind (a step the printer
// did not get is undone, in the file and in memory, with its ERRO block in
// the log).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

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
  FalhaExata<Exception>([&] { a.ecf->Ativar(); }, "Uso indevido do emulador");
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
  FalhaExata<Exception>([&] { a.ecf->AbreRelatorioGerencial(); },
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

// What the port says when the simulated line refuses a write, as the caller
// gets it.
const char* const kFalhaEscrita =
    "Erro de comunicação com a Impressora NaoFiscal: Erro na porta COM1: escrevendo: falha simulada";

// The state file as it reads: every section, key and value in file order.
TLinhas Normalizado(const std::string& ini) { return TMemIniFile(LinhasDeTexto(ini)).GetStrings(); }

struct PassoQueFalha {
  const char* nome;
  std::function<void(TVornECF&)> prepara;  // the steps before, which print whole
  std::function<void(TVornECF&)> passo;    // the step whose printing fails
  const char* operacaoLog;                 // how the log names it
  int linhaQueFalha;                       // the step's write that fails (1 = its first)
  // What the step booked, once.
  std::function<void(AmbienteNaoFiscal&)> confere;
};

// The state file is the emulated printer's books: once it counts a step, a
// print that fails does not undo it (that would cancel a finished receipt in
// the books), and the call ends as done (a caller told it failed would run
// it again and book it twice). What the printer did not get waits in the
// spool and is printed once.
TEST(NaoFiscalEstado, ImpressoraQueNaoRecebeOPassoDeixaOPassoContadoEORestoNoSpool) {
  const auto abre = [](TVornECF& e) { e.AbreCupom(); };
  const auto vende = [](TVornECF& e) {
    e.AbreCupom();
    e.VendeItem("1", "ARROZ", "01", 2, 5);
  };
  const auto subtotal = [vende](TVornECF& e) {
    vende(e);
    e.SubtotalizaCupom();
  };
  const auto fecha = [subtotal](TVornECF& e) {
    subtotal(e);
    e.EfetuaPagamento("01", 10);
    e.FechaCupom();
  };
  const std::vector<PassoQueFalha> casos = {
      {"abertura", nullptr, abre, "AbreCupom", 1,
       [](AmbienteNaoFiscal& a) {
         EXPECT_EQ(a.ecf->NumCupom(), "000001");
         EXPECT_EQ(a.ecf->NumCCF(), "000001");
         EXPECT_EQ(a.ecf->Estado(), estVenda);
       }},
      // The header reached the printer; the rest of the document did not.
      {"abertura pela metade", nullptr, abre, "AbreCupom", 3,
       [](AmbienteNaoFiscal& a) { EXPECT_EQ(a.ecf->NumCupom(), "000001"); }},
      {"venda", abre, [](TVornECF& e) { e.VendeItem("1", "ARROZ", "01", 2, 5); }, "VendeItem(", 2,
       [](AmbienteNaoFiscal& a) {
         EXPECT_EQ(a.Driver()->ItensCupom().size(), 1u);
         EXPECT_DOUBLE_EQ(a.ecf->Subtotal(), 10);
         EXPECT_DOUBLE_EQ(a.ecf->GrandeTotal(), 10);
         EXPECT_DOUBLE_EQ(a.ecf->TotalSubstituicaoTributaria(), 10);
       }},
      {"item cancelado", vende, [](TVornECF& e) { e.CancelaItemVendido(1); }, "CancelaItemVendido", 1,
       [](AmbienteNaoFiscal& a) {
         EXPECT_DOUBLE_EQ(a.Driver()->ItensCupom()[0].Qtd, 0);
         EXPECT_DOUBLE_EQ(a.ecf->Subtotal(), 0);
       }},
      {"subtotal com desconto", vende, [](TVornECF& e) { e.SubtotalizaCupom(-1); }, "SubtotalizaCupom", 1,
       [](AmbienteNaoFiscal& a) {
         EXPECT_DOUBLE_EQ(a.ecf->Subtotal(), 9);
         EXPECT_EQ(a.ecf->Estado(), estPagamento);
       }},
      {"pagamento com troco", subtotal, [](TVornECF& e) { e.EfetuaPagamento("01", 20); }, "EfetuaPagamento", 2,
       [](AmbienteNaoFiscal& a) {
         EXPECT_DOUBLE_EQ(a.ecf->TotalPago(), 20);
         EXPECT_EQ(a.Driver()->PagamentosCupom().size(), 2u);
         EXPECT_DOUBLE_EQ(a.Driver()->TabelaFormasPagamento()[0].TotalDia, 10);
       }},
      {"fechamento", [subtotal](TVornECF& e) { subtotal(e); e.EfetuaPagamento("01", 10); },
       [](TVornECF& e) { e.FechaCupom(); }, "FechaCupom", 2,
       [](AmbienteNaoFiscal& a) { EXPECT_EQ(a.ecf->Estado(), estLivre); }},
      {"cancelamento do cupom fechado", fecha, [](TVornECF& e) { e.CancelaCupom(); }, "CancelaCupom", 2,
       [](AmbienteNaoFiscal& a) {
         EXPECT_EQ(a.ecf->NumCupom(), "000002");
         EXPECT_EQ(a.Driver()->CuponsCancelados(), 1);
         EXPECT_DOUBLE_EQ(a.Driver()->TabelaFormasPagamento()[0].TotalDia, 0);
       }},
      {"relatorio gerencial", nullptr, [](TVornECF& e) { e.AbreRelatorioGerencial(); }, "AbreRelatorioGerencial", 2,
       [](AmbienteNaoFiscal& a) {
         EXPECT_EQ(a.ecf->NumGNF(), "000001");
         EXPECT_EQ(a.ecf->NumGRG(), "000001");
         EXPECT_EQ(a.ecf->Estado(), estRelatorio);
       }},
      {"reducao Z", fecha, [](TVornECF& e) { e.ReducaoZ(); }, "ReducaoZ", 2,
       [](AmbienteNaoFiscal& a) {
         EXPECT_EQ(a.Driver()->ReducoesZ(), 1);
         EXPECT_DOUBLE_EQ(a.ecf->VendaBruta(), 0);
         EXPECT_DOUBLE_EQ(a.ecf->GrandeTotal(), 10);
         EXPECT_EQ(a.ecf->Estado(), estBloqueada);
       }},
  };
  for (const PassoQueFalha& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteNaoFiscal a;
    a.ecf->Ativar();
    if (c.prepara) c.prepara(*a.ecf);
    const std::string log = a.pasta / "comandos.log";
    a.ecf->SetArqLOG(log);
    const std::string arquivoAntes = LeTexto(a.ArquivoEstado());
    const size_t saidaAntes = a.Saida().size();

    sim::LinhaScript* linha = a.bancada.Linha("COM1");
    ASSERT_NE(linha, nullptr);
    linha->Operacoes = 0;
    linha->FalhaNaOperacao = c.linhaQueFalha;
    EXPECT_NO_THROW(c.passo(*a.ecf));
    linha->FalhaNaOperacao = 0;
    const std::string impresso = a.SaidaDesde(saidaAntes);

    // The step is counted once, in the file and in memory.
    EXPECT_NE(Normalizado(LeTexto(a.ArquivoEstado())), Normalizado(arquivoAntes));
    c.confere(a);
    EXPECT_FALSE(a.ecf->ECF()->AguardandoResposta());
    // What the printer did not get waits in the spool, without what it got.
    const std::string resto = LeTexto(a.ArquivoSpool());
    EXPECT_FALSE(resto.empty());
    EXPECT_EQ(a.Driver()->LinhasPendentes(), LinhasCRLF(resto));

    // The log names the operation and keeps the failure and what settled it.
    const TLinhas linhasLog = LinhasDeTexto(LeTexto(log));
    ASSERT_EQ(linhasLog.size(), 6u);
    EXPECT_EQ(linhasLog[0].rfind("-- ", 0), 0u) << linhasLog[0];
    EXPECT_NE(linhasLog[0].find(c.operacaoLog), std::string::npos) << linhasLog[0];
    EXPECT_EQ(TLinhas(linhasLog.begin() + 1, linhasLog.begin() + 4),
              (TLinhas{"----------------- ERRO -----------------", kFalhaEscrita, std::string(40, '-')}));
    EXPECT_NE(linhasLog[5].find("passo registrado no arquivo de estado"), std::string::npos) << linhasLog[5];

    // A program starting anew on the mended line prints the rest once, and
    // the books stay as the step left them.
    const std::string arquivoDepois = LeTexto(a.ArquivoEstado());
    a.NovoComponente();
    const size_t antes = a.Saida().size();
    a.ecf->Ativar();
    EXPECT_EQ(a.SaidaDesde(antes), "\x1b@\x0f" + resto);
    // Nothing the printer got before the failure is printed again.
    for (const std::string& l : LinhasCRLF(impresso)) {
      if (Trim(l).empty()) continue;
      EXPECT_EQ(ContaOcorrencias(resto, l + "\r\n"), 0) << l;
    }
    EXPECT_EQ(LeTexto(a.ArquivoSpool()), "");
    EXPECT_EQ(Normalizado(LeTexto(a.ArquivoEstado())), Normalizado(arquivoDepois));
    c.confere(a);
  }
}

// Within the same run, the next step prints what a failed print left in the
// spool before its own lines, and the receipt the failed close finished is
// neither cancelled nor closed again.
TEST(NaoFiscalEstado, ProximoPassoImprimeORestoAntesDasSuasLinhas) {
  AmbienteNaoFiscal a;
  a.ecf->Ativar();
  a.ecf->AbreCupom();
  a.ecf->VendeItem("1", "ARROZ", "01", 2, 5);
  a.ecf->SubtotalizaCupom();
  a.ecf->EfetuaPagamento("01", 10);
  sim::LinhaScript* linha = a.bancada.Linha("COM1");
  ASSERT_NE(linha, nullptr);
  linha->Operacoes = 0;
  linha->FalhaNaOperacao = 2;
  EXPECT_NO_THROW(a.ecf->FechaCupom("OBRIGADO"));
  linha->FalhaNaOperacao = 0;
  EXPECT_EQ(a.ecf->Estado(), estLivre);
  EXPECT_EQ(a.Variavel("CuponsCancelados"), "0");
  const std::string resto = LeTexto(a.ArquivoSpool());
  ASSERT_NE(resto.find("N A O   E   C U P O M   F I S C A L"), std::string::npos) << resto;

  const size_t antes = a.Saida().size();
  a.ecf->AbreRelatorioGerencial();
  const std::string saida = a.SaidaDesde(antes);
  EXPECT_EQ(saida.rfind(resto, 0), 0u) << saida;
  EXPECT_EQ(ContaOcorrencias(saida, "N A O   E   C U P O M   F I S C A L"), 1);
  EXPECT_NE(saida.find("RELATORIO GERENCIAL"), std::string::npos);
  EXPECT_EQ(LeTexto(a.ArquivoSpool()), "");
  EXPECT_EQ(a.ecf->NumCupom(), "000002");
  EXPECT_EQ(a.Variavel("CuponsCancelados"), "0");
}

TEST(NaoFiscalEstado, FalhaNaImpressaoSemComoDesfazerOArquivoDeixaOPassoContadoEOSpoolParaAProximaAtivacao) {
  AmbienteNaoFiscal a;
  a.ecf->Ativar();
  sim::LinhaScript* linha = a.bancada.Linha("COM1");
  ASSERT_NE(linha, nullptr);
  // Once the step is saved and its first line printed, the disk refuses
  // every further write of the state file.
  std::string salvo;
  a.impressora.AoReceber = [&](const std::string&) {
    if (!salvo.empty()) return;
    salvo = LeTexto(a.ArquivoEstado());
    ImpedeGravacao(a);
  };
  linha->Operacoes = 0;
  linha->FalhaNaOperacao = 2;
  EXPECT_NO_THROW(a.ecf->AbreRelatorioGerencial());
  linha->FalhaNaOperacao = 0;
  a.impressora.AoReceber = nullptr;
  // The file counts the report, so the memory does too.
  EXPECT_EQ(a.ecf->NumCupom(), "000001");
  EXPECT_EQ(a.ecf->NumGNF(), "000001");
  EXPECT_EQ(a.Driver()->Estado(), estRelatorio);
  TMemIniFile ini(LinhasDeTexto(salvo));
  EXPECT_EQ(ini.ReadString("Variaveis", "NumCupom", "?"), "1");
  // What the printer did not get waits in the spool, without the line it got.
  const std::string resto = LeTexto(a.ArquivoSpool());
  EXPECT_EQ(resto.find("Nome da Empresa"), std::string::npos) << resto;
  EXPECT_NE(resto.find("Nome da Rua"), std::string::npos) << resto;
  EXPECT_NE(resto.find("COO:000001"), std::string::npos) << resto;

  // The disk works again; a program starting anew prints the rest once.
  std::filesystem::remove_all(a.ArquivoEstado());
  GravaArquivoAtomico(a.ArquivoEstado(), salvo);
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
  FalhaExata<EVornECFSemResposta>([&] { a.ecf->LinhaRelatorioGerencial("TEXTO"); },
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
  FalhaExata<Exception>([&] { a.ecf->AbreCupom(); }, "Impressora: NaoFiscal não está pronta.");
  EXPECT_EQ(a.ecf->NumCupom(), "000000");
  EXPECT_EQ(a.ecf->Estado(), estLivre);
  a.ecf->Desativar();
  FalhaExata<Exception>([&] { a.ecf->Ativar(); }, "Impressora: NaoFiscal não está pronta.");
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

TEST(NaoFiscalEstado, TextoQueNaoChegaAImpressoraForaDeUmPassoEUmErroDaBibliotecaComSeuBlocoNoLog) {
  struct Caso {
    const char* nome;
    std::function<void(TVornECF&)> chamada;
    const char* operacaoLog;
  };
  const std::vector<Caso> casos = {
      {"linha de relatorio", [](TVornECF& e) { e.LinhaRelatorioGerencial("TEXTO"); }, "LinhaRelatorioGerencial"},
      // Through the command engine, which writes the block itself: once.
      {"comando de texto", [](TVornECF& e) { e.EnviaComando("TEXTO"); }, "EnviaComando"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteNaoFiscal a;
    a.ecf->Ativar();
    a.ecf->AbreRelatorioGerencial();
    const std::string log = a.pasta / "comandos.log";
    a.ecf->SetArqLOG(log);
    sim::LinhaScript* linha = a.bancada.Linha("COM1");
    ASSERT_NE(linha, nullptr);
    linha->Operacoes = 0;
    linha->FalhaNaOperacao = 1;
    FalhaExata<EVornECFSemResposta>([&] { c.chamada(*a.ecf); }, kFalhaEscrita);
    linha->FalhaNaOperacao = 0;
    EXPECT_FALSE(a.ecf->ECF()->AguardandoResposta());
    const std::string conteudo = LeTexto(log);
    EXPECT_EQ(ContaOcorrencias(conteudo, "----------------- ERRO -----------------\r\n" + std::string(kFalhaEscrita) +
                                             "\r\n" + std::string(40, '-')),
              1)
        << conteudo;
    EXPECT_NE(conteudo.find(c.operacaoLog), std::string::npos) << conteudo;
    EXPECT_EQ(a.ecf->Estado(), estRelatorio);
    c.chamada(*a.ecf);
  }
}
