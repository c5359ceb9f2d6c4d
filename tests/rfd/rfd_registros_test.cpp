// The open receipt and the record logs: the E14, E15, E16 and E21 bodies,
// their hash, the receipt kept in its state file across a restart, and the
// cancellations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rfd/AmbienteRFD.h"

using namespace vorn;
using teste::AmbienteRFD;
using teste::Ativo;
using teste::Log;

namespace {

}  // namespace

TEST(RFDRegistros, QuantidadePrecoUnidadeETotalDoItem) {
  struct Caso {
    double qtd, preco, desconto;
    std::string unidade;
    std::string campos;  // quantity, unit, price, discount, surcharge, total
    std::string dqdv;
  } casos[] = {
      {1.5, 10, 0, "", "0000150" "UN " "00001000" "00000000" "00000000" "00000000001500", "22"},
      {0.125, 7.99, 0, "LITRO", "0000125" "LIT" "00000799" "00000000" "00000000" "00000000000099", "32"},
      {3, 0.333, 0, "KG", "0000300" "KG " "00000333" "00000000" "00000000" "00000000000099", "23"},
      // Four decimals are sent with three.
      {2, 1.2345, 0.5, "UN", "0000200" "UN " "00001234" "00000050" "00000000" "00000000000196", "23"},
  };
  Ativo a;
  a.rfd->AbreCupom();
  for (const auto& c : casos) a.rfd->VendeItem("1", "ITEM", c.qtd, c.preco, c.unidade, -c.desconto, "01");
  a.rfd->Cupom().FinalizaCupom();
  const auto e15 = Log(a, "e15.txt");
  ASSERT_EQ(e15.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(e15[i].size(), 221u);
    EXPECT_EQ(e15[i].substr(12, 3), InteiroComZeros(static_cast<int64_t>(i + 1), 3));
    EXPECT_EQ(e15[i].substr(129, 48), casos[i].campos);
    // The printer truncates.
    EXPECT_EQ(e15[i].substr(218, 3), "T" + casos[i].dqdv);
  }
}

TEST(RFDRegistros, ImpressoraQueArredondaMarcaAEArredondaOTotal) {
  AmbienteRFD a;
  a.impressora.Arredonda = 1;
  a.ConfiguraIni();
  a.Ativa();
  a.rfd->AbreCupom();
  a.rfd->VendeItem("1", "ITEM", 3, 0.333, "", 0, "01");
  a.rfd->Cupom().FinalizaCupom();
  const auto e15 = Log(a, "e15.txt");
  ASSERT_EQ(e15.size(), 1u);
  EXPECT_EQ(e15[0].substr(163, 14), "00000000000100");
  EXPECT_EQ(e15[0].substr(218, 1), "A");
}

TEST(RFDRegistros, CupomAbertoSobreviveAoReinicioComSeuAcrescimo) {
  Ativo a;
  a.ecf->AbreCupom();
  a.ecf->VendeItem("1", "ARROZ", "01", 1, 5.00, 0.30, "", "$", "A");
  a.Reinicia();
  ASSERT_TRUE(a.rfd->Ativo());
  ASSERT_EQ(a.rfd->Cupom().ListaItens.size(), 1u);
  EXPECT_DOUBLE_EQ(a.rfd->Cupom().ListaItens[0]->Acrescimo, 0.30);
  EXPECT_EQ(a.rfd->Cupom().COO, 1);
  // The receipt goes on after the restart.
  a.ecf->VendeItem("2", "FEIJAO", "02", 1, 4.00);
  a.ecf->SubtotalizaCupom();
  a.ecf->EfetuaPagamento("01", 10.00);
  a.ecf->FechaCupom();
  a.ecf->AbreNaoFiscal();  // the next document finishes the receipt
  const auto e15 = Log(a, "e15.txt");
  ASSERT_EQ(e15.size(), 2u);
  EXPECT_EQ(e15[0].substr(155, 22), "00000030" "00000000000530");
  EXPECT_EQ(e15[1].substr(29, 6), "FEIJAO");
  const auto e14 = Log(a, "e14.txt");
  ASSERT_EQ(e14.size(), 1u);
  // Net 9,30 = 5,30 + 4,00.
  EXPECT_EQ(e14[0].substr(62, 14), "00000000000930");
  ASSERT_EQ(Log(a, "e21.txt").size(), 1u);
  EXPECT_FALSE(teste::Existe(a.Log("cupom.ini")));
}

// An item's discount or surcharge keeps one sign from the caller's text to the
// printer and to the registry: either case, blanks around, an empty text as a
// discount; a text that is neither is refused before anything is sold.
TEST(RFDRegistros, SinalDoDescontoOuAcrescimoDoItemIgualNaImpressoraENoRegistro) {
  struct Caso {
    const char* texto;
    bool acrescimo;
  } casos[] = {{"d", false}, {"a", true}, {" A ", true}, {"", false}, {"D", false}, {" a", true}};
  Ativo a;
  a.ecf->AbreCupom();
  for (const auto& c : casos) a.ecf->VendeItem("1", "ITEM", "01", 1, 5.00, 0.30, "", "$", c.texto);
  teste::FalhaCom<EVornECFCMDInvalido>(
      [&] { a.ecf->VendeItem("1", "ITEM", "01", 1, 5.00, 0.30, "", "$", "X"); },
      "Valor inválido para o campo DescontoAcrescimo: X (\"D\" para desconto ou \"A\" para acréscimo)");
  const auto& itens = a.docs.Atual.Itens;
  ASSERT_EQ(itens.size(), std::size(casos));
  ASSERT_EQ(a.rfd->Cupom().ListaItens.size(), std::size(casos));
  a.rfd->Cupom().FinalizaCupom();
  const auto e15 = Log(a, "e15.txt");
  ASSERT_EQ(e15.size(), std::size(casos));
  for (size_t i = 0; i < std::size(casos); ++i) {
    SCOPED_TRACE(std::string("\"") + casos[i].texto + "\"");
    const bool acr = casos[i].acrescimo;
    EXPECT_EQ(itens[i].Desconto, acr ? 0 : 30);
    EXPECT_EQ(itens[i].Acrescimo, acr ? 30 : 0);
    // Discount, surcharge and item total as the printer booked them.
    EXPECT_EQ(e15[i].substr(147, 8), acr ? "00000000" : "00000030");
    EXPECT_EQ(e15[i].substr(155, 8), acr ? "00000030" : "00000000");
    EXPECT_EQ(e15[i].substr(163, 14), acr ? "00000000000530" : "00000000000470");
    EXPECT_EQ(itens[i].Total, acr ? 530 : 470);
  }
}

TEST(RFDRegistros, CancelaItemSoComNumeroValido) {
  Ativo a;
  a.ecf->AbreCupom();
  a.ecf->VendeItem("1", "A", "01", 1, 1.00);
  a.ecf->VendeItem("2", "B", "01", 1, 1.00);
  a.rfd->CancelaItemVendido(0);
  a.rfd->CancelaItemVendido(3);
  EXPECT_EQ(a.rfd->Cupom().ListaItens[0]->Cancelado(), 'N');
  EXPECT_EQ(a.rfd->Cupom().ListaItens[1]->Cancelado(), 'N');
  a.ecf->CancelaItemVendido(2);
  EXPECT_EQ(a.rfd->Cupom().ListaItens[1]->Cancelado(), 'S');
  a.Reinicia();
  EXPECT_EQ(a.rfd->Cupom().ListaItens[1]->Cancelado(), 'S');
}

TEST(RFDRegistros, DocumentosTiposEContadores) {
  Ativo a;
  a.docs.GRG = 7;
  a.docs.CDC = 3;
  a.rfd->Documento("rg");
  a.rfd->Documento("x");
  a.rfd->Documento("CC");
  const auto e16 = Log(a, "e16.txt");
  ASSERT_EQ(e16.size(), 3u);
  EXPECT_EQ(e16[0], "000000" "000000" "000007" "0000" "000000" "RG" "20261214100001");
  EXPECT_EQ(e16[1].substr(0, 30), "000000" "000000" "000000" "0000" "000000" "X ");
  EXPECT_EQ(e16[2].substr(18, 12), "0003" "000000" "CC");
  for (const auto& l : e16) EXPECT_EQ(l.size(), 44u);
}

TEST(RFDRegistros, PagamentosSemCupomAbertoSaoRegistradosNaHora) {
  Ativo a;
  a.docs.COO = 12;
  a.docs.CCF = 5;
  a.docs.GNF = 8;
  a.rfd->EfetuaPagamento("Dinheiro do caixa principal", 10.5);
  a.rfd->EfetuaPagamento("Cartao", 2);
  const auto e21 = Log(a, "e21.txt");
  ASSERT_EQ(e21.size(), 2u);
  EXPECT_EQ(e21[0], "000012" "000005" "000008" "Dinheiro do cai" "0000000001050" "N" "0000000000000");
  EXPECT_EQ(e21[1], "000012" "000005" "000008" "Cartao         " "0000000000200" "N" "0000000000000");
}

TEST(RFDRegistros, HashDaLinhaConfereEMudaComAChave) {
  Ativo a;
  a.rfd->Documento("CN");
  const std::string linha = LinhasDeTexto(teste::Le(a.Log("e16.txt")))[0];
  const size_t p = linha.find("|$|");
  ASSERT_NE(p, std::string::npos);
  // CRC-16 of the body and the contributor's CNPJ, eight digits.
  EXPECT_EQ(linha.substr(p + 3),
            InteiroComZeros(CalculaCRC16(linha.substr(0, p) + "12345678000195"), 8));
  std::string l = linha;
  EXPECT_TRUE(a.rfd->ConfereHashLinha(l));
  EXPECT_EQ(l, linha.substr(0, p));
  std::string editada = linha;
  editada[0] = '9';
  EXPECT_FALSE(a.rfd->ConfereHashLinha(editada));
  std::string semHash = "sem hash";
  EXPECT_TRUE(a.rfd->ConfereHashLinha(semHash));

  a.rfd->OnGetKeyHashLog = [](std::string& chave) { chave = "OUTRA"; };
  EXPECT_EQ(a.rfd->CalculaHashLinha("x"), InteiroComZeros(CalculaCRC16("xOUTRA"), 8));
  a.rfd->OnCalcHashLog = [](const std::string&, std::string& hash) { hash.clear(); };
  a.rfd->Documento("NC");
  EXPECT_EQ(LinhasDeTexto(teste::Le(a.Log("e16.txt")))[1].find("|$|"), std::string::npos);
}

// A close told with no receipt open here: the printer's counters now may be
// another receipt's, and nothing is recorded under zeros: the receipt is kept
// apart, unrecorded, until its COO and CCF are completed.
TEST(RFDRegistros, FechaCupomSemCupomAbertoNaoRegistraZeros) {
  {
    Ativo a;
    a.rfd->FechaCupom();
    EXPECT_TRUE(teste::Existe(a.Log("cupom.ini")));
    a.rfd->Cupom().FinalizaCupom();
    EXPECT_TRUE(Log(a, "e14.txt").empty());
    EXPECT_FALSE(teste::Existe(a.Log("cupom.ini")));
    EXPECT_TRUE(teste::Existe(a.DirLog() + "/sem_identidade/000001.ini"));
  }
}

TEST(RFDRegistros, CupomCanceladoAbertoOuJaFechado) {
  Ativo a;
  // Open receipt cancelled: logged at once as cancelled.
  a.ecf->AbreCupom();
  a.ecf->VendeItem("1", "A", "01", 1, 1.00);
  a.ecf->CancelaCupom();
  EXPECT_FALSE(teste::Existe(a.Log("cupom.ini")));
  auto e14 = Log(a, "e14.txt");
  ASSERT_EQ(e14.size(), 1u);
  EXPECT_EQ(e14[0].substr(6, 6), "000001");
  EXPECT_EQ(e14[0][76], 'S');

  // A receipt closed and then cancelled (the cancellation prints its own COO).
  a.ecf->AbreCupom();
  a.ecf->VendeItem("1", "A", "01", 1, 1.00);
  a.ecf->SubtotalizaCupom();
  a.ecf->EfetuaPagamento("01", 1.00);
  a.ecf->FechaCupom();
  a.ecf->CancelaCupom();
  e14 = Log(a, "e14.txt");
  ASSERT_EQ(e14.size(), 2u);
  EXPECT_EQ(e14[1].substr(6, 6), "000002");
  EXPECT_EQ(e14[1][76], 'S');
}

// The cancel of a receipt already finished marks the line of its COO, with
// its hash made again; a COO the log does not hold marks nothing.
TEST(RFDRegistros, CancelaCupomTerminadoMarcaALinhaDoSeuCOOERefazOHash) {
  Ativo a;
  teste::FalhaCom<Exception>([&] { a.rfd->CancelaCupom(5); },
                             "Arquivo " + a.Log("e14.txt") + " não encontrado.");
  a.ecf->AbreCupom();
  a.ecf->VendeItem("1", "A", "01", 1, 1.00);
  a.ecf->SubtotalizaCupom();
  a.ecf->EfetuaPagamento("01", 1.00);
  a.ecf->FechaCupom();
  a.rfd->Documento("CN");  // finishes the receipt
  const std::string antes = teste::Le(a.Log("e14.txt"));
  EXPECT_THROW(a.rfd->CancelaCupom(99), Exception);
  EXPECT_EQ(teste::Le(a.Log("e14.txt")), antes);
  a.rfd->CancelaCupom(a.docs.COO);
  TLinhas linhas = LinhasDeTexto(teste::Le(a.Log("e14.txt")));
  ASSERT_FALSE(linhas.empty());
  std::string l = linhas[0];
  EXPECT_TRUE(a.rfd->ConfereHashLinha(l));
  EXPECT_EQ(l[76], 'S');
}

TEST(RFDRegistros, TextosNaoQuebramNemDeslocamORegistro) {
  Ativo a;
  a.rfd->AbreCupom();
  a.rfd->VendeItem("1\r\n2", "ARROZ|$|FALSO\nX", 1, 1, "", 0, "01");
  // Kept whole in the state file across a restart.
  a.Reinicia();
  ASSERT_EQ(a.rfd->Cupom().ListaItens.size(), 1u);
  EXPECT_EQ(a.rfd->Cupom().ListaItens[0]->Descricao, "ARROZ|$|FALSO X");
  a.rfd->Cupom().FinalizaCupom();
  const TLinhas linhas = LinhasDeTexto(teste::Le(a.Log("e15.txt")));
  ASSERT_EQ(linhas.size(), 1u);
  std::string l = linhas[0];
  EXPECT_TRUE(a.rfd->ConfereHashLinha(l));
  EXPECT_EQ(l.size(), 221u);
  EXPECT_EQ(l.substr(15, 14), "1  2          ");
}

TEST(RFDRegistros, SituacaoInvalidaDeItemNoEstadoImpedeAAtivacao) {
  AmbienteRFD a;
  a.ConfiguraIni();
  std::filesystem::create_directories(a.DirLog());
  GravaArquivoAtomico(a.Log("cupom.ini"),
                      "[Cupom]\r\nCOO=1\r\n[Item_Cupom000]\r\nDescricao=X\r\nCancelado=Q\r\n");
  teste::FalhaCom<Exception>([&] { a.Ativa(); },
                             "Valores válidos para TVornRFDItemCupom.Cancelado, \"S\" ou \"N\"");
  EXPECT_FALSE(a.ecf->Ativo());
  EXPECT_FALSE(a.rfd->Ativo());
}

TEST(RFDRegistros, OperacaoRecusadaPelaImpressoraNaoChegaAoRegistro) {
  Ativo a;
  a.ecf->AbreCupom();
  // A rate the printer does not have: refused, so never recorded.
  EXPECT_THROW(a.ecf->VendeItem("1", "A", "09", 1, 1.00), Exception);
  EXPECT_TRUE(a.rfd->Cupom().ListaItens.empty());
  a.ecf->VendeItem("2", "B", "01", 1, 1.00);
  EXPECT_THROW(a.ecf->CancelaItemVendido(7), Exception);
  ASSERT_EQ(a.rfd->Cupom().ListaItens.size(), 1u);
  EXPECT_EQ(a.rfd->Cupom().ListaItens[0]->Cancelado(), 'N');
  EXPECT_EQ(a.rfd->Cupom().ListaItens[0]->Descricao, "B");
}

TEST(RFDRegistros, ItensETotaisComoAImpressoraOsRegistrou) {
  // Values a double cannot hold, sold on the simulated printer: every item
  // record and the receipt's totals hold what the printer booked, rounding
  // or truncating.
  // The item total the printer books, in cents: rounded (an exact half to
  // the even neighbour, as the shared money rule) or truncated.
  struct Item {
    double qtd, preco;
    int64_t arredondado, truncado;
  } itens[] = {
      {0.3, 4.35, 130, 130},          // 1.305
      {1.2301, 99.99, 12299, 12298},  // the quantity is sent with three decimals: 122.9877
      {0.5, 0.25, 12, 12},            // 0.125
      {3, 1.015, 304, 304},           // 3.045
      {0.7, 1.35, 94, 94},            // 0.945
      {0.3, 4.45, 134, 133},          // 1.335
  };
  for (const int arredonda : {1, 0}) {
    SCOPED_TRACE(arredonda ? "rounding" : "truncating");
    AmbienteRFD a;
    a.impressora.Arredonda = static_cast<uint8_t>(arredonda);
    a.ConfiguraIni();
    a.Ativa();
    a.ecf->AbreCupom();
    for (const auto& it : itens) a.ecf->VendeItem("1", "ITEM", "01", it.qtd, it.preco);
    a.ecf->SubtotalizaCupom();
    a.ecf->EfetuaPagamento("01", 300.00);
    a.ecf->FechaCupom();
    a.ecf->AbreNaoFiscal();  // the next document records the receipt
    a.ecf->CancelaNaoFiscal();

    const auto& cupom = a.docs.Cupons.at(0);
    constexpr size_t n = std::size(itens);
    ASSERT_EQ(cupom.Itens.size(), n);
    const auto e15 = Log(a, "e15.txt");
    ASSERT_EQ(e15.size(), n);
    int64_t soma = 0;
    for (size_t i = 0; i < n; ++i) {
      SCOPED_TRACE(i);
      const int64_t esperado = arredonda ? itens[i].arredondado : itens[i].truncado;
      EXPECT_EQ(cupom.Itens[i].Total, esperado);  // the printer's books
      EXPECT_EQ(StrToInt(e15[i].substr(163, 14)), esperado);
      EXPECT_EQ(e15[i].substr(218, 1), arredonda ? "A" : "T");
      soma += esperado;
    }
    EXPECT_EQ(e15[1].substr(129, 7), "0001230");  // 1.230, as sent
    const auto e14 = Log(a, "e14.txt");
    ASSERT_EQ(e14.size(), 1u);
    EXPECT_EQ(StrToInt(e14[0].substr(20, 14)), soma);
    EXPECT_EQ(StrToInt(e14[0].substr(62, 14)), cupom.Total());
    EXPECT_EQ(cupom.Total(), soma);
  }
}
