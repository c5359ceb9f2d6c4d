// FiscNET tables: tax rates, payment methods and non-fiscal receipt types
// read, totalled and programmed, and the rate codes of AchaAliquota, against
// the simulated printer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fiscnet/FiscNETTeste.h"

using namespace vorn;
using vorn::sim::SimFiscNET;
using vorn::teste::AmbienteFiscNET;
using vorn::teste::FalhaComParte;

namespace {

// Counts the requests carrying one command name, so a test can check how many codes a table scan
// asked for.
size_t Conta(const std::vector<std::string>& comandos, const std::string& nome) {
  return static_cast<size_t>(std::count(comandos.begin(), comandos.end(), nome));
}

}  // namespace

// ---------------------------------------------------------------------------
// Tax rates

TEST(FiscNETAliquotas, LeituraPulaCodigosSemAliquota) {
  // Limpa comes first so that Comandos and Quadros hold only the frames sent by this read.
  AmbienteFiscNET a;
  a.Limpa();
  a.ecf.LerAliquotas();
  // The read asks for each of 16 codes, 0 to 15, one request per code.
  EXPECT_EQ(Conta(a.Comandos(), "LeAliquota"), 16u);
  // A frame is "{sequence;command;parameters;length}", where the length is the size of everything
  // before ";length}". Here "{6;LeAliquota;CodAliquotaProgramavel=0" is 1+1+1+10+1+24 = 38
  // characters.
  EXPECT_EQ(a.Quadros().front(), "{6;LeAliquota;CodAliquotaProgramavel=0;38}");
  // The last request is code 15, with sequence 6+15 = 21 and a 40-character body.
  EXPECT_EQ(a.Quadros().back(), "{21;LeAliquota;CodAliquotaProgramavel=15;40}");
  TVornECFAliquotas* lista = a.Drv()->Aliquotas();
  ASSERT_NE(lista, nullptr);
  // Only the codes the printer answers with a rate end up in the list, so 16 requests give 3
  // entries, each named by its printer code.
  ASSERT_EQ(lista->Count(), 3);
  struct Esperado {
    const char* indice;
    double aliquota;
    char tipo;
  };
  const Esperado esperados[] = {{"0", 18.0, 'T'}, {"1", 12.0, 'T'}, {"2", 5.0, 'S'}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(lista->Items(i)->Indice, esperados[i].indice);
    EXPECT_DOUBLE_EQ(lista->Items(i)->Aliquota, esperados[i].aliquota);
    EXPECT_EQ(lista->Items(i)->Tipo(), esperados[i].tipo);
  }
}

// The error is forced on code 1 only, yet the whole read fails with the printer's error number and
// name in the message.
TEST(FiscNETAliquotas, FalhaNaLeituraNaoDeixaTabelaEAvisa) {
  AmbienteFiscNET a;
  SimFiscNET::ErroForcado e;
  e.Comando = "LeAliquota";
  e.Codigo = 5;
  e.Nome = "ErroProtFalha";
  e.Param = "CodAliquotaProgramavel";
  e.ValorParam = "1";
  a.impressora.Erros.push_back(e);
  FalhaComParte<EVornECFSemResposta>([&] { a.ecf.LerAliquotas(); }, "Erro: 5 - ErroProtFalha", true);
  // No half table: the next use reads the printer again, and gets all of it.
  a.Limpa();
  // Aliquotas() finds no table kept from the failed read, so it reads the printer again.
  ASSERT_NE(a.Drv()->Aliquotas(), nullptr);
  EXPECT_EQ(a.Drv()->Aliquotas()->Count(), 3);
  EXPECT_EQ(Conta(a.Comandos(), "LeAliquota"), 16u);

  // A reply without its percentage is no rate either.
  AmbienteFiscNET b;
  // The reply gives the code and the ICMS flag but no PercentualAliquota, so the driver rejects
  // it, naming the empty value and code 0.
  b.impressora.Tratadores["LeAliquota"] = [](const SimFiscNET::Pedido& p) {
    SimFiscNET::Resposta r;
    r.Valores = {{"CodAliquotaProgramavel", p.Valor("CodAliquotaProgramavel")}, {"AliquotaICMS", "t"}};
    return r;
  };
  FalhaComParte<EVornECFSemResposta>([&] { b.ecf.LerAliquotas(); },
                                "Resposta do ECF inválida: PercentualAliquota \"\" da alíquota 0");
}

// Each rate's day total comes from the monetary register TotalDiaValorAliquota[index]. An index
// with no value set reads 0, as index 1 does here.
TEST(FiscNETAliquotas, TotaisDoDia) {
  AmbienteFiscNET a;
  a.impressora.Moedas["TotalDiaValorAliquota[0]"] = 100.5;
  a.impressora.Moedas["TotalDiaValorAliquota[2]"] = 1234567.89;
  a.ecf.LerTotaisAliquota();
  TVornECFAliquotas* lista = a.Drv()->Aliquotas();
  EXPECT_DOUBLE_EQ(lista->Items(0)->Total, 100.5);
  EXPECT_DOUBLE_EQ(lista->Items(1)->Total, 0);
  EXPECT_DOUBLE_EQ(lista->Items(2)->Total, 1234567.89);
  // The last request names index 2, so the totals are read in list order and none are skipped.
  EXPECT_EQ(a.impressora.Pedidos.back().Valor("NomeDadoMonetario"), "TotalDiaValorAliquota[2]");
}

// AchaAliquota rewrites its argument in place. Non-taxed kinds become negative codes and give no
// entry (nullptr). Taxed rates become the entry's index and return it: "T01" and "T1" both give 1,
// a bare "18" is found by its percentage at index 0, and "5S" is the 5% service rate at index 2.
TEST(FiscNETAliquotas, CodigosDeAchaAliquota) {
  struct Caso {
    std::string entrada;
    std::string saida;
    bool achada;
  };
  const std::vector<Caso> casos = {
      {"SF", "-11", false}, {"SN", "-13", false}, {"SI", "-12", false}, {"F", "-2", false},
      {"FF", "-2", false},  {"I1", "-3", false},  {"NN", "-4", false},  {"T01", "1", true},
      {"T1", "1", true},    {"T2", "2", true},    {"18", "0", true},    {"5S", "2", true},
  };
  AmbienteFiscNET a;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.entrada);
    std::string aliquota = c.entrada;
    TVornECFAliquota* r = a.ecf.AchaAliquota(aliquota);
    EXPECT_EQ(aliquota, c.saida);
    EXPECT_EQ(r != nullptr, c.achada);
  }
  // A T followed by something that is not a number is invalid. "T05" parses to code 5, which the
  // table lacks, so the message names 5.
  std::string letra = "TA";
  FalhaComParte<EVornECFCMDInvalido>([&] { a.ecf.AchaAliquota(letra); }, "Aliquota Inválida: TA");
  std::string ausente = "T05";
  FalhaComParte<EVornECFCMDInvalido>([&] { a.ecf.AchaAliquota(ausente); }, "Aliquota não encontrada: 5");
}

// Each programmed rate sends exactly one DefineAliquota frame. 'T' gives AliquotaICMS=t,
// lower-case 's' gives f, and an unknown letter such as 'x' is treated as 'T'. An empty position
// sends -1, and the percentage is written with a comma: 17.5 becomes "17,5".
TEST(FiscNETAliquotas, Programacao) {
  AmbienteFiscNET a;
  a.ecf.LerAliquotas();
  struct Caso {
    double aliquota;
    char tipo;
    std::string posicao;
    std::string parametros;
    char tipoLista;
  };
  const std::vector<Caso> casos = {
      {17.5, 'T', "3", "AliquotaICMS=t CodAliquotaProgramavel=3 DescricaoAliquota=\"ICMS: 17,5%\" PercentualAliquota=17,5",
       'T'},
      {2, 's', "4", "AliquotaICMS=f CodAliquotaProgramavel=4 DescricaoAliquota=\"ISS: 2%\" PercentualAliquota=2", 'S'},
      {7, 'x', "", "AliquotaICMS=t CodAliquotaProgramavel=-1 DescricaoAliquota=\"ICMS: 7%\" PercentualAliquota=7",
       'T'},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.parametros);
    a.Limpa();
    a.ecf.ProgramaAliquota(c.aliquota, c.tipo, c.posicao);
    ASSERT_EQ(a.Quadros().size(), 1u);
    // The expected frame is rebuilt from the sequence the simulator logged and the body length, as
    // the frame format requires.
    const std::string corpo = "{" + std::to_string(a.impressora.Pedidos[0].Sequencia) + ";DefineAliquota;" + c.parametros;
    EXPECT_EQ(a.Quadros()[0], corpo + ";" + std::to_string(corpo.size()) + "}");
    TVornECFAliquotas* lista = a.Drv()->Aliquotas();
    // Each programmed rate is appended at the end of the kept list, with the type and percentage
    // it was given.
    EXPECT_EQ(lista->Items(lista->Count() - 1)->Tipo(), c.tipoLista);
    EXPECT_DOUBLE_EQ(lista->Items(lista->Count() - 1)->Aliquota, c.aliquota);
  }
  // The printer's chosen code for -1 is the new entry's index.
  EXPECT_EQ(a.Drv()->Aliquotas()->Items(5)->Indice, "5");
  // The 3 rates read plus 3 programmed make 6.
  EXPECT_EQ(a.Drv()->Aliquotas()->Count(), 6);
}

// ---------------------------------------------------------------------------
// Payment methods

TEST(FiscNETFormasPagamento, LeituraTotaisEProgramacao) {
  // Payment methods take 16 requests. The first asks for code -2 (cash) and the next starts at 0.
  AmbienteFiscNET a;
  a.Limpa();
  a.ecf.LerFormasPagamento();
  EXPECT_EQ(Conta(a.Comandos(), "LeMeioPagamento"), 16u);
  EXPECT_EQ(a.impressora.Pedidos[0].Valor("CodMeioPagamentoProgram"), "-2");
  EXPECT_EQ(a.impressora.Pedidos[1].Valor("CodMeioPagamentoProgram"), "0");
  TVornECFFormasPagamento* lista = a.Drv()->FormasPagamento();
  ASSERT_EQ(lista->Count(), 3);
  // Cash keeps -2 as its index and never allows a linked receipt.
  EXPECT_EQ(lista->Items(0)->Indice, "-2");
  EXPECT_EQ(lista->Items(0)->Descricao, "Dinheiro");
  EXPECT_FALSE(lista->Items(0)->PermiteVinculado);
  EXPECT_EQ(lista->Items(1)->Indice, "0");
  EXPECT_TRUE(lista->Items(1)->PermiteVinculado);
  EXPECT_EQ(lista->Items(2)->Descricao, "Cheque");

  // Cash's total comes from TotalDiaDinheiro and every other method's from
  // TotalDiaMeioPagamento[NN], with a two-digit code: code 0 reads [00] and code 1 reads [01].
  a.impressora.Moedas["TotalDiaDinheiro"] = 10;
  a.impressora.Moedas["TotalDiaMeioPagamento[00]"] = 20;
  a.impressora.Moedas["TotalDiaMeioPagamento[01]"] = 30.3;
  a.Limpa();
  a.ecf.LerTotaisFormaPagamento();
  std::vector<std::string> nomes;
  for (const auto& p : a.impressora.Pedidos) nomes.push_back(p.Valor("NomeDadoMonetario"));
  EXPECT_EQ(nomes, (std::vector<std::string>{"TotalDiaDinheiro", "TotalDiaMeioPagamento[00]", "TotalDiaMeioPagamento[01]"}));
  EXPECT_DOUBLE_EQ(lista->Items(0)->Total, 10);
  EXPECT_DOUBLE_EQ(lista->Items(1)->Total, 20);
  EXPECT_DOUBLE_EQ(lista->Items(2)->Total, 30.3);

  a.Limpa();
  // The quotes in the description go out escaped with a backslash and its accented letters as \x
  // escapes. The text is sent both as the name and as the description, and the simulator stores
  // the unescaped text.
  std::string descricao = "Vale \"Alimentação\"";
  a.ecf.ProgramaFormaPagamento(descricao, true, "7");
  const std::string corpo = "{" + std::to_string(a.impressora.Pedidos[0].Sequencia) +
                            ";DefineMeioPagamento;CodMeioPagamentoProgram=7 DescricaoMeioPagamento=\"Vale "
                            "\\\"Alimenta\\xE7\\xE3o\\\"\" NomeMeioPagamento=\"Vale \\\"Alimenta\\xE7\\xE3o\\\"\" "
                            "PermiteVinculado=t";
  EXPECT_EQ(a.Quadros()[0], corpo + ";" + std::to_string(corpo.size()) + "}");
  EXPECT_EQ(a.impressora.Meios[7].Nome, "Vale \"Alimentação\"");
  // Programming extends the same list object instead of rebuilding it, so the pointer taken
  // earlier stays valid.
  ASSERT_EQ(lista, a.Drv()->FormasPagamento());
  EXPECT_EQ(lista->Items(3)->Indice, "7");
  EXPECT_EQ(lista->Items(3)->Descricao, descricao);
}

// Free codes between used ones: each method and type takes the figures of its
// own code, never those of its place in the list.
TEST(FiscNETTabelas, TotaisPeloProprioCodigoComCodigosLivres) {
  // The codes have gaps (payment methods -2, 0, 3; receipt types 0, 2, 6).
  AmbienteFiscNET a;
  a.impressora.Meios = {{-2, {"Dinheiro", false}}, {0, {"Cartao", true}}, {3, {"Cheque", false}}};
  a.impressora.NaoFiscais = {{0, "Sangria"}, {2, "Recebimento"}, {6, "Conta"}};
  a.impressora.Moedas["TotalDiaDinheiro"] = 1234.56;
  // Every register from 0 to 7 gets a distinct value, so a total read by list position would
  // differ from one read by code.
  for (int c = 0; c < 8; ++c) {
    a.impressora.Moedas["TotalDiaMeioPagamento[0" + std::to_string(c) + "]"] = 2000 + 111.11 * c;
    a.impressora.Moedas["TotalDiaNaoFiscal[0" + std::to_string(c) + "]"] = 3000 + 22.22 * c;
    a.impressora.Inteiros["CON[0" + std::to_string(c) + "]"] = std::to_string(40 + c);
  }
  a.ecf.LerTotaisFormaPagamento();
  TVornECFFormasPagamento* f = a.Drv()->FormasPagamento();
  ASSERT_EQ(f->Count(), 3);
  EXPECT_DOUBLE_EQ(f->Items(0)->Total, 1234.56);
  EXPECT_DOUBLE_EQ(f->Items(1)->Total, 2000);
  EXPECT_EQ(f->Items(2)->Indice, "3");
  // Code 3 reads [03]: 2000 + 3 × 111.11 = 2333.33, not the value at position 2.
  EXPECT_DOUBLE_EQ(f->Items(2)->Total, 2333.33);
  a.ecf.LerTotaisComprovanteNaoFiscal();
  TVornECFComprovantesNaoFiscais* c = a.Drv()->ComprovantesNaoFiscais();
  ASSERT_EQ(c->Count(), 3);
  EXPECT_DOUBLE_EQ(c->Items(0)->Total, 3000);
  EXPECT_EQ(c->Items(0)->Contador, 40);
  // Code 2 gives 3000 + 2 × 22.22 = 3044.44 and counter CON[02] = 42. Code 6 below gives 3133.32
  // and 46.
  EXPECT_DOUBLE_EQ(c->Items(1)->Total, 3044.44);
  EXPECT_EQ(c->Items(1)->Contador, 42);
  EXPECT_DOUBLE_EQ(c->Items(2)->Total, 3133.32);
  EXPECT_EQ(c->Items(2)->Contador, 46);
}

TEST(FiscNETFormasPagamento, FalhaNaLeituraNaoDeixaTabela) {
  AmbienteFiscNET a;
  a.impressora.Falha("LeMeioPagamento", 5, "ErroProtFalha");
  EXPECT_THROW(a.ecf.LerFormasPagamento(), EVornECFSemResposta);
  // The component's lookup reads again on next use.
  EXPECT_NE(a.ecf.AchaFPGIndice("1"), nullptr);
}

// ---------------------------------------------------------------------------
// Non-fiscal receipt types

TEST(FiscNETNaoFiscais, LeituraTotaisEProgramacao) {
  // Non-fiscal receipt types take 15 requests, and only the 3 named types are kept.
  AmbienteFiscNET a;
  a.Limpa();
  a.ecf.LerComprovantesNaoFiscais();
  EXPECT_EQ(Conta(a.Comandos(), "LeNaoFiscal"), 15u);
  TVornECFComprovantesNaoFiscais* lista = a.Drv()->ComprovantesNaoFiscais();
  ASSERT_EQ(lista->Count(), 3);
  EXPECT_EQ(lista->Items(0)->Indice, "0");
  EXPECT_EQ(lista->Items(0)->Descricao, "Sangria");
  EXPECT_EQ(lista->Items(2)->Descricao, "Recebimento");

  // For each type, its money total (TotalDiaNaoFiscal[NN]) is requested before its integer counter
  // (CON[NN]). A counter with no value set reads 0.
  a.impressora.Moedas["TotalDiaNaoFiscal[01]"] = 50;
  a.impressora.Inteiros["CON[01]"] = "4";
  a.Limpa();
  a.ecf.LerTotaisComprovanteNaoFiscal();
  EXPECT_EQ(a.impressora.Pedidos[0].Valor("NomeDadoMonetario"), "TotalDiaNaoFiscal[00]");
  EXPECT_EQ(a.impressora.Pedidos[1].Valor("NomeInteiro"), "CON[00]");
  EXPECT_DOUBLE_EQ(lista->Items(1)->Total, 50);
  EXPECT_EQ(lista->Items(1)->Contador, 4);
  EXPECT_EQ(lista->Items(2)->Contador, 0);

  struct Caso {
    std::string tipo;
    const char* enviado;
  };
  // "-", "0", "F" and "f" send TipoNaoFiscal=f, while an empty type, "+" and "V" send t.
  for (const Caso& c : {Caso{"-", "f"}, Caso{"0", "f"}, Caso{"F", "f"}, Caso{"f", "f"}, Caso{"", "t"},
                        Caso{"+", "t"}, Caso{"V", "t"}}) {
    SCOPED_TRACE(c.tipo);
    a.Limpa();
    std::string descricao = "Troco";
    a.ecf.ProgramaComprovanteNaoFiscal(descricao, c.tipo, "9");
    const std::string corpo = "{" + std::to_string(a.impressora.Pedidos[0].Sequencia) +
                              ";DefineNaoFiscal;CodNaoFiscal=9 DescricaoNaoFiscal=\"Troco\" NomeNaoFiscal=\"Troco\" "
                              "TipoNaoFiscal=" + c.enviado;
    EXPECT_EQ(a.Quadros()[0], corpo + ";" + std::to_string(corpo.size()) + "}");
  }
  // The type programmed with code 9 is appended as the last entry.
  EXPECT_EQ(lista->Items(lista->Count() - 1)->Indice, "9");
}

TEST(FiscNETNaoFiscais, FalhaNaLeituraNaoDeixaTabela) {
  AmbienteFiscNET a;
  a.impressora.Falha("LeNaoFiscal", 5, "ErroProtFalha");
  EXPECT_THROW(a.ecf.LerComprovantesNaoFiscais(), EVornECFSemResposta);
  // After the failed read, the lookup reads the table again and finds code 2.
  EXPECT_NE(a.ecf.AchaCNFIndice("2"), nullptr);
}

// Management reports have an empty list but never a null one. Programming one throws before
// anything is sent, so the command log stays empty.
TEST(FiscNETGerenciais, ListaVaziaEProgramacaoNaoImplementada) {
  AmbienteFiscNET a;
  a.Limpa();
  ASSERT_NE(a.Drv()->RelatoriosGerenciais(), nullptr);
  EXPECT_EQ(a.Drv()->RelatoriosGerenciais()->Count(), 0);
  std::string d = "X";
  FalhaComParte<EVornECFCMDInvalido>([&] { a.Drv()->ProgramaRelatorioGerencial(d, "1"); }, "não implementada", true);
  EXPECT_TRUE(a.Comandos().empty());
}
