// Printed output of the emulated printer, byte for byte, on a text-file port
// at 48 columns: the activation's printer setup, a fiscal receipt with three
// items, a discount and two payments with change, an X reading, a management
// report, a non-fiscal receipt and a Z reading.
#include <gtest/gtest.h>

#include "NaoFiscalAmbiente.h"

using namespace vorn;
using namespace vorn::teste;

namespace {

// The document header of every document: the header lines (the first after
// the condensed-print byte), then the date, time and COO.
TLinhas Cabecalho(const std::string& coo) {
  // The header's first line carries the condensed-print byte 0x0F ahead of its text, and the last
  // line appends the six-digit COO right after "COO:". The date and time are fixed, so every
  // document printed in this fixture must carry the same moment.
  return {"\x0f"
          "                Nome da Empresa                 ",
          "         Nome da Rua , 1234  -  Bairro          ",
          "          Cidade  -  UF  -  99999-999           ",
          " CNPJ: 01.234.567/0001-22    IE: 012.345.678.90 ",
          "14/12/2026 10:00:00                   COO:" + coo};
}

TLinhas Rodape() {
  // The operator name comes from SetUp's SetOperador. After the double rule, seven empty lines
  // follow, and each of them still costs a CR LF in the joined text.
  return {"------------------------------------------------",
          "N.Serie VORN01NF141226100000   Maq 001   v0.8.9b",
          "Oper. MARIA                    14/12/26 10:00:00",
          "   ** N A O   E   C U P O M   F I S C A L **    ",
          "================================================",
          "", "", "", "", "", "", ""};
}

// Header, body and footer joined, each line ended by CR LF.
std::string Documento(const std::string& coo, const TLinhas& corpo) {
  // The order is header, then body, then footer; the expected text of every test below is built
  // this way.
  TLinhas linhas = Cabecalho(coo);
  linhas.insert(linhas.end(), corpo.begin(), corpo.end());
  const TLinhas rodape = Rodape();
  linhas.insert(linhas.end(), rodape.begin(), rodape.end());
  // TextoDeLinhas ends every line with CR LF, the last line included, so the comparison catches a
  // missing or extra line end.
  return TextoDeLinhas(linhas);
}

class NaoFiscalImpressao : public ::testing::Test {
protected:
  void SetUp() override {
    // The operator is set before Ativar, and the footer of every document prints this name.
    a.ecf->SetOperador("MARIA");
    a.ecf->Ativar();
    // Beside the three initial rates, this 18% T rate gets index 04, the code Recibo sells the
    // milk under.
    a.ecf->ProgramaAliquota(18, 'T');
    // The string is passed as a named variable because the call can rewrite its argument; the
    // tables test shows the description padded to 20 columns.
    std::string cartao = "CARTAO";
    // CARTAO takes payment index 02 after the initial DINHEIRO at 01, so Recibo's "02" pays by
    // card.
    a.ecf->ProgramaFormaPagamento(cartao);
    std::string cnf = "SUPRIMENTO";
    // SUPRIMENTO becomes non-fiscal receipt type 01, which NaoFiscal registers under.
    a.ecf->ProgramaComprovanteNaoFiscal(cnf);
  }

  // Subtotal 30,00: 10,00 on FF, 12,50 less 2,50 on NN, 10,00 on T18,00%.
  void Recibo() {
    a.ecf->AbreCupom();
    // Code "01" resolves to FF. Two units at 5,00 give 10,00.
    a.ecf->VendeItem("0001", "CAFE TORRADO 500G", "01", 2, 5.00);
    // This item takes a 2,50 money discount ("$", "D") on a 12,50 line, printed as -20,00% because
    // 2,50 / 12,50 = 0,20, which leaves 10,00 on NN.
    a.ecf->VendeItem("0002", "ACUCAR CRISTAL", "02", 1, 12.50, 2.50, "UN", "$", "D");
    a.ecf->VendeItem("0003", "LEITE INTEGRAL", "04", 4, 2.50, 0, "LT");
    a.ecf->SubtotalizaCupom();
    // The payments total 10,00 + 40,00 = 50,00 against a subtotal of 30,00, so 20,00 is printed as
    // change and only 20,00 of the cash stays booked to DINHEIRO in the readings.
    a.ecf->EfetuaPagamento("02", 10.00);
    a.ecf->EfetuaPagamento("01", 40.00);
    a.ecf->FechaCupom("OBRIGADO");
  }

  void NaoFiscal() {
    // The CPF/CNPJ passed here is printed between two rules at the top of the body.
    a.ecf->AbreNaoFiscal("123.456.789-09");
    // 25,00 is booked under type 01 (SUPRIMENTO), and the free text is printed on its own line
    // below the item.
    a.ecf->RegistraItemNaoFiscal("01", 25.00, "TROCO INICIAL");
    a.ecf->SubtotalizaNaoFiscal();
    // Paying exactly 25,00 in cash means no change line is printed.
    a.ecf->EfetuaPagamentoNaoFiscal("01", 25.00);
    a.ecf->FechaNaoFiscal();
  }

  // Runs the step and answers what it printed.
  template <class F>
  std::string Imprime(F passo) {
    // Only the bytes added after this offset count, so earlier activation or documents do not leak
    // into the result.
    const size_t inicio = a.Saida().size();
    passo();
    return a.SaidaDesde(inicio);
  }

  // The text-file port makes every printed byte readable through Saida for exact comparison.
  AmbienteNaoFiscal a{Porta::ArquivoTXT};
};

TEST_F(NaoFiscalImpressao, AtivacaoIniciaAImpressoraEmModoCondensado) {
  // Activation prints ESC @ (printer reset) and then SI (condensed). The size check also proves
  // that the rate, payment and receipt-type programming in SetUp printed nothing.
  EXPECT_EQ(a.Saida().substr(0, 3), "\x1b@\x0f");
  EXPECT_EQ(a.Saida().size(), 3u);
}

TEST_F(NaoFiscalImpressao, CupomFiscalComDescontoDoisPagamentosETroco) {
  const std::string impresso = Imprime([this] { Recibo(); });
  // Lines starting with 0x0E are printed expanded, so they hold only 24 characters, half of the 48
  // columns.
  TLinhas corpo = {
      "          COMPROVANTE  * NAO FISCAL *           ",
      "ITEM   CODIGO             DESCRICAO",
      ".             QTDxUNITARIO   Aliq    VALOR (R$)",
      "------------------------------------------------",
      "001 0001          CAFE TORRADO 500G             ",
      "             2   x5,00        FF          10,00",
      "002 0002          ACUCAR CRISTAL                ",
      "             1 UNx12,50       NN          12,50",
      "     DESCONTO     -20,00%     R$ -2,50     10,00",
      "003 0003          LEITE INTEGRAL                ",
      "             4 LTx2,50      T18,00%       10,00",
      "\x0e"
      "TOTAL  R$          30,00",
      "CARTAO                                     10,00",
      "DINHEIRO                                   40,00",
      "S O M A  R$                                50,00",
      "\x0e"
      "TROCO__R$__________20,00",
      "OBRIGADO",
  };
  // The line-by-line comparison comes first so a failure shows which line differs. The
  // whole-string check then also covers the CR LF bytes and the trailing empty lines.
  EXPECT_EQ(LinhasCRLF(impresso), LinhasCRLF(Documento("000001", corpo)));
  EXPECT_EQ(impresso, Documento("000001", corpo));
}

TEST_F(NaoFiscalImpressao, LeituraX) {
  Recibo();
  // This is COO 000002 because the receipt before it took 000001. The X counter still reads 000000
  // while this reading prints.
  const std::string impresso = Imprime([this] { a.ecf->LeituraX(); });
  // The grand total of 32,50 sums the three items before the 2,50 discount (10,00 + 12,50 +
  // 10,00), while the gross sale of 30,00 is net of it. DINHEIRO shows 20,00, which is 40,00 less
  // the 20,00 change.
  TLinhas corpo = {
      "\x0e"
      "       LEITURA X        ",
      "------------------------------------------------",
      "------------------ Contadores ------------------",
      "Reducoes Z:                                 0000",
      "Leitura  X:                               000000",
      "Cancelamentos de Cupom:                     0000",
      "COO do Primeiro Cupom:                      0000",
      "COO do Ultimo Cupom:                        0001",
      "---------------- Totalizadores -----------------",
      "Totalizador Geral:                         32,50",
      "Venda Bruta Diaria:                        30,00",
      "-----------Total Vendido por Aliquota-----------",
      "Substituicao Tributaria (FF)               10,00",
      "Isencao (II)                                0,00",
      "Nao Incidencia (NN)                        10,00",
      "03                 T18,00%                 10,00",
      "T O T A L   R$                             30,00",
      "------------- Relatorio Gerencial --------------",
      "Relatorio Geral:                            0000",
      "--------------Formas de Pagamento---------------",
      "01  DINHEIRO                               20,00",
      "02  CARTAO                                 10,00",
      "------------Comprovantes nao Fiscal-------------",
      "01  SUPRIMENTO                              0,00",
  };
  // The reading body ends with the footer; the document adds none of its own.
  EXPECT_EQ(LinhasCRLF(impresso), LinhasCRLF(Documento("000002", corpo)));
  EXPECT_EQ(impresso, Documento("000002", corpo));
}

TEST_F(NaoFiscalImpressao, RelatorioGerencial) {
  const std::string impresso = Imprime([this] {
    a.ecf->AbreRelatorioGerencial();
    // The embedded LF splits one call into two printed lines.
    a.ecf->LinhaRelatorioGerencial("LINHA 1\nLINHA 2");
    // This text is 61 characters long, so it breaks after column 48.
    a.ecf->LinhaRelatorioGerencial("UMA LINHA MAIS LARGA QUE AS QUARENTA E OITO COLUNAS DA BOBINA");
    a.ecf->FechaRelatorio();
  });
  // Without any earlier document this is COO 000001, and the GNF and GRG counters also start at
  // 000001.
  TLinhas corpo = {
      "         GNF:000001         GRG:000001          ",
      "------------------------------------------------",
      "             NAO E DOCUMENTO FISCAL             ",
      "\x0e"
      "  RELATORIO GERENCIAL   ",
      "",
      "LINHA 1",
      "LINHA 2",
      // Wrapped by position: words are not kept whole.
      "UMA LINHA MAIS LARGA QUE AS QUARENTA E OITO COLU",
      "NAS DA BOBINA",
  };
  EXPECT_EQ(LinhasCRLF(impresso), LinhasCRLF(Documento("000001", corpo)));
  EXPECT_EQ(impresso, Documento("000001", corpo));
}

TEST_F(NaoFiscalImpressao, ComprovanteNaoFiscal) {
  const std::string impresso = Imprime([this] { NaoFiscal(); });
  // The body ends with an empty line before the common footer, and no change line appears because
  // the payment matched the total.
  TLinhas corpo = {
      "------------------------------------------------",
      "CPF/CNPJ Consumidor: 123.456.789-09             ",
      "------------------------------------------------",
      "001          SUPRIMENTO                    25,00",
      "TROCO INICIAL",
      "\x0e"
      "TOTAL  R$          25,00",
      "DINHEIRO                                   25,00",
      "",
  };
  EXPECT_EQ(LinhasCRLF(impresso), LinhasCRLF(Documento("000001", corpo)));
  EXPECT_EQ(impresso, Documento("000001", corpo));
}

TEST_F(NaoFiscalImpressao, ReducaoZ) {
  Recibo();
  a.ecf->LeituraX();
  NaoFiscal();
  // The COO is 000004 after the receipt (1), the X reading (2) and the non-fiscal receipt (3). The
  // Z counter still prints 0000 because it is shown before this reduction counts.
  const std::string impresso = Imprime([this] { a.ecf->ReducaoZ(); });
  // DINHEIRO is now 45,00, the 20,00 kept from the receipt plus the 25,00 non-fiscal payment, and
  // SUPRIMENTO shows that 25,00.
  TLinhas corpo = {
      "\x0e"
      "       REDUCAO Z        ",
      "------------------------------------------------",
      "------------------ Contadores ------------------",
      "Reducoes Z:                                 0000",
      "Leitura  X:                               000001",
      "Cancelamentos de Cupom:                     0000",
      "COO do Primeiro Cupom:                      0000",
      "COO do Ultimo Cupom:                        0003",
      "---------------- Totalizadores -----------------",
      "Totalizador Geral:                         32,50",
      "Venda Bruta Diaria:                        30,00",
      "-----------Total Vendido por Aliquota-----------",
      "Substituicao Tributaria (FF)               10,00",
      "Isencao (II)                                0,00",
      "Nao Incidencia (NN)                        10,00",
      "03                 T18,00%                 10,00",
      "T O T A L   R$                             30,00",
      "------------- Relatorio Gerencial --------------",
      "Relatorio Geral:                            0000",
      "--------------Formas de Pagamento---------------",
      "01  DINHEIRO                               45,00",
      "02  CARTAO                                 10,00",
      "------------Comprovantes nao Fiscal-------------",
      "01  SUPRIMENTO                             25,00",
  };
  EXPECT_EQ(LinhasCRLF(impresso), LinhasCRLF(Documento("000004", corpo)));
  EXPECT_EQ(impresso, Documento("000004", corpo));
}

TEST_F(NaoFiscalImpressao, ComandoDeTextoQuebradoNasColunasERegistradoNoLog) {
  const std::string log = a.pasta / "comandos.log";
  a.ecf->SetArqLOG(log);
  // 50 A's exceed the 48 columns, so the expected text is 48 A's, LF, the remaining "AA", LF, and
  // then the "FIM" line with its own LF.
  const std::string texto = std::string(50, 'A') + "\nFIM";
  std::string retorno;
  EXPECT_EQ(Imprime([&] { retorno = a.ecf->EnviaComando(texto); }),
            std::string(48, 'A') + "\nAA\nFIM\n");
  // The command answers with the same text it printed.
  EXPECT_EQ(retorno, std::string(48, 'A') + "\nAA\nFIM\n");
  std::string conteudo;
  LeArquivo(log, conteudo);
  // The log shows each LF as [LF] and records the raw command, the wrapped text sent, and an empty
  // reply.
  EXPECT_EQ(LinhasDeTexto(conteudo),
            (TLinhas{"-- 10:00:00 EnviaComando( " + std::string(50, 'A') + "[LF]FIM )",
                     "            TX -> " + std::string(48, 'A') + "[LF]AA[LF]FIM[LF]", "   10:00:00 RX <- "}));
}

}  // namespace
