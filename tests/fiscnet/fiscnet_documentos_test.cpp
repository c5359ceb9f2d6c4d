// FiscNET documents through the component against the simulated printer: the
// fiscal receipt with its command log, sales in both command names, the
// consumer at the close, cancellations with credit/debit vouchers, the
// non-fiscal receipt, management reports and linked receipts, paper, drawer
// and cheque, and the refusals that leave the printer untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "fiscnet/FiscNETTeste.h"

using namespace vorn;
using vorn::sim::SimFiscNET;
using vorn::teste::AmbienteFiscNET;
using vorn::teste::FalhaComParte;
using vorn::teste::ModeloTexto;

namespace {


// The frame a command with these parameters goes out as.
std::string Quadro(const SimFiscNET::Pedido& p, const std::string& comando, const std::string& params) {
  return SimFiscNET::Quadro(static_cast<int>(p.Sequencia), comando,
                            params.empty() ? std::vector<std::string>{} : std::vector<std::string>{params});
}

// The commands sent but the readings (a booking step reads what settles it).
std::vector<std::string> SemLeituras(const std::vector<std::string>& comandos) {
  std::vector<std::string> r;
  for (const std::string& c : comandos)
    if (c.rfind("Le", 0) != 0) r.push_back(c);
  return r;
}

// The COO of each reversal sent.
std::vector<std::string> COOsEstornados(const SimFiscNET& s) {
  std::vector<std::string> r;
  for (const auto& p : s.Pedidos)
    if (p.Comando == "EstornaCreditoDebito") r.push_back(p.Valor("COO"));
  return r;
}

// A receipt open with one item of 10.00.
void AbreComUmItem(AmbienteFiscNET& a) {
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ITEM", "1", 1, 10.00);
}

// A receipt of 10.00 paid with the card and closed, and `vouchers` credit or
// debit vouchers printed after it.
void CupomComVouchers(AmbienteFiscNET& a, int vouchers) {
  AbreComUmItem(a);
  a.ecf.SubtotalizaCupom();
  a.ecf.EfetuaPagamento("0", 10.00);
  a.ecf.FechaCupom();
  for (int i = 0; i < vouchers; ++i) {
    a.ecf.AbreCupomVinculado("", "0", "", 5.00);
    a.ecf.FechaRelatorio();
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The fiscal receipt

TEST(FiscNETCupom, CupomInteiroComLogLinhaALinha) {
  AmbienteFiscNET a(true, true);
  a.ecf.LerFormasPagamento();
  ApagaArquivo(a.log);
  a.ecf.SetOperador("MARIA");
  a.ecf.AtribuiConsumidor("123.456.789-09", "JOSE", "RUA A, 1");
  a.ecf.AbreCupom();
  a.ecf.VendeItem("7891000100103", "ARROZ TIPO 1 5KG", "1", 2, 21.90, 10, "UN", "%", "D");
  a.ecf.VendeItem("7891000200200", "FEIJÃO", "2", 1.5, 8.49, 0.50, "KG", "$", "A");
  a.ecf.SubtotalizaCupom(-1.5);
  a.ecf.EfetuaPagamento("-2", 60.00, "TROCO");
  a.ecf.FechaCupom("OBRIGADO");
  // Each booking after the figure that settles it should its reply be lost:
  // the COO before the opening, the receipt's total before each discount
  // (the items count from the opening, which left none), the amount paid
  // before the payment.
  const std::vector<std::string> esperado = {
      "-- --:--:-- AbreCupom",
      "            TX -> {22;LeInteiro;NomeInteiro=\"COO\";31}",
      "   --:--:-- RX <- {22;0;ValorInteiro=123;22}",
      "-- --:--:-- ",
      "            TX -> {23;AbreCupomFiscal;IdConsumidor=\"123.456.789-09\" NomeConsumidor=\"JOSE\" "
      "EnderecoConsumidor=\"RUA A, 1\";101}",
      "   --:--:-- RX <- {23;0;;6}",
      "-- --:--:-- VendeItem( 7891000100103 , ARROZ TIPO 1 5KG , 1 , 2 , 21,9 , 10 , UN , % , D )",
      "            TX -> {24;VendeItem;CodAliquota=1 CodProduto=\"7891000100103\" NomeProduto=\"ARROZ TIPO 1 5KG\" "
      "PrecoUnitario=21,9 Quantidade=2 Unidade=\"UN\";130}",
      "   --:--:-- RX <- {24;0;;6}",
      "-- --:--:-- ",
      // The first sale of an activation reads how the printer takes the item
      // total to cents, for the record of the item as sent.
      "            TX -> {25;LeInteiro;NomeInteiro=\"Arredondamento\";42}",
      "   --:--:-- RX <- {25;0;ValorInteiro=0;20}",
      "-- --:--:-- ",
      "            TX -> {26;LeMoeda;NomeDadoMonetario=\"TotalDocLiquido\";47}",
      "   --:--:-- RX <- {26;0;ValorMoeda=43,80;22}",
      "-- --:--:-- ",
      "            TX -> {27;AcresceItemFiscal;ValorPercentual=-10 Cancelar=f;52}",
      "   --:--:-- RX <- {27;0;;6}",
      "-- --:--:-- VendeItem( 7891000200200 , FEIJ[195]O , 2 , 1,5 , 8,49 , 0,5 , KG , $ , A )",
      "            TX -> {28;VendeItem;CodAliquota=2 CodProduto=\"7891000200200\" NomeProduto=\"FEIJ\\xC3O\" "
      "PrecoUnitario=8,49 Quantidade=1,5 Unidade=\"KG\";125}",
      "   --:--:-- RX <- {28;0;;6}",
      "-- --:--:-- ",
      "            TX -> {29;LeMoeda;NomeDadoMonetario=\"TotalDocLiquido\";47}",
      "   --:--:-- RX <- {29;0;ValorMoeda=52,16;22}",
      "-- --:--:-- ",
      "            TX -> {30;AcresceItemFiscal;ValorAcrescimo=0,5 Cancelar=f;51}",
      "   --:--:-- RX <- {30;0;;6}",
      "-- --:--:-- SubtotalizaCupom( -1,5 ,  )",
      "            TX -> {31;LeMoeda;NomeDadoMonetario=\"TotalDocLiquido\";47}",
      "   --:--:-- RX <- {31;0;ValorMoeda=52,66;22}",
      "-- --:--:-- ",
      "            TX -> {32;AcresceSubtotal;Cancelar=f ValorAcrescimo=-1,5;50}",
      "   --:--:-- RX <- {32;0;;6}",
      "-- --:--:-- EfetuaPagamento( -2 , 60 , TROCO, 0 )",
      "            TX -> {33;LeMoeda;NomeDadoMonetario=\"TotalDocValorPago\";49}",
      "   --:--:-- RX <- {33;0;ValorMoeda=0,00;21}",
      "-- --:--:-- ",
      "            TX -> {34;PagaCupom;CodMeioPagamento=-2 TextoAdicional=\"TROCO\" Valor=60;65}",
      "   --:--:-- RX <- {34;0;;6}",
      "-- --:--:-- FechaCupom( OBRIGADO )",
      "            TX -> {35;EncerraDocumento;Operador=\"MARIA\" TextoPromocional=\"OBRIGADO\";65}",
      "   --:--:-- RX <- {35;0;;6}",
  };
  EXPECT_EQ(a.LinhasLog(), esperado);
  EXPECT_EQ(a.impressora.EstadoFiscal, 1);
  EXPECT_FALSE(a.Drv()->EmPagamento());
  EXPECT_EQ(a.ecf.NumCupom(), "000124");
}

// The consumer's fields go cut at the printer's widths: 29 characters of a
// 30-character document, 30 of the name, 80 of the address.
TEST(FiscNETCupom, ConsumidorCortadoNasLargurasDaImpressora) {
  AmbienteFiscNET a;
  const std::string documento = "123456789012345678901234567890";
  const std::string nome = "JOSE DA SILVA SAURO DE OLIVEIRA";  // 31
  const std::string endereco = std::string(70, 'R') + "1234567890X";  // 81
  a.ecf.AtribuiConsumidor(documento, nome, endereco);
  a.Limpa();
  a.ecf.AbreCupom();
  // After the COO the opening is settled by.
  ASSERT_EQ(a.impressora.Pedidos.size(), 2u);
  const auto& p = a.impressora.Pedidos[1];
  EXPECT_EQ(p.Valor("IdConsumidor"), documento.substr(0, 29));
  EXPECT_EQ(p.Valor("NomeConsumidor"), nome.substr(0, 30));
  EXPECT_EQ(p.Valor("EnderecoConsumidor"), endereco.substr(0, 80));
}

TEST(FiscNETCupom, ItemCortaCamposEPreencheUnidade) {
  AmbienteFiscNET a;
  a.ecf.AbreCupom();
  a.Limpa();
  const std::string codigo(60, '7');
  const std::string descricao(250, 'D');
  a.ecf.VendeItem(codigo, descricao, "-2", 1, 1, 0, "U", "%", "D");
  // The sale, then (first sale of the activation) the rounding register.
  ASSERT_EQ(a.impressora.Pedidos.size(), 2u);
  EXPECT_EQ(a.impressora.Pedidos[1].Valor("NomeInteiro"), "Arredondamento");
  const SimFiscNET::Pedido& p = a.impressora.Pedidos[0];
  EXPECT_EQ(p.Valor("CodAliquota"), "-2");
  EXPECT_EQ(p.Valor("CodProduto"), std::string(48, '7'));
  EXPECT_EQ(p.Valor("NomeProduto"), std::string(200, 'D'));
  // "U" filled to two with a blank, which the text encoding drops at the end.
  EXPECT_EQ(p.Valor("Unidade"), "U");
  a.ecf.VendeItem("1", "X", "0", 1, 1, 0, "LITRO");
  EXPECT_EQ(a.impressora.Pedidos.back().Valor("Unidade"), "LI");
  // No unit is two blanks: a parameter all the same, with nothing in it.
  a.ecf.VendeItem("1", "X", "0", 1, 1, 0, "");
  EXPECT_TRUE(a.impressora.Pedidos.back().Tem("Unidade"));
  EXPECT_EQ(a.impressora.Pedidos.back().Valor("Unidade"), "");
}

TEST(FiscNETCupom, FirmwareQueChamaAVendaDeVendaDeItem) {
  AmbienteFiscNET a;
  a.impressora.Inexistentes.insert("VendeItem");
  a.ecf.AbreCupom();
  a.Limpa();
  a.ecf.VendeItem("1", "ITEM", "1", 1, 10.00, 10, "", "%", "D");
  // The refusal booked nothing: the sale goes again under the other name,
  // then the rounding rule, the subtotal the discount is settled by, the
  // discount.
  EXPECT_EQ(a.Comandos(),
            (std::vector<std::string>{"VendeItem", "VendaDeItem", "LeInteiro", "LeMoeda", "AcresceItemFiscal"}));
  EXPECT_EQ(a.Drv()->ComandoVendeItem(), "VendaDeItem");
  a.Limpa();
  a.ecf.VendeItem("2", "ITEM 2", "1", 1, 5.00);
  EXPECT_EQ(a.Comandos(), (std::vector<std::string>{"VendaDeItem"}));
  EXPECT_EQ(a.impressora.ItensDocumento, 2);

  // Activation forgets the name.
  a.ecf.CancelaCupom();
  a.ecf.Desativar();
  a.ecf.Ativar();
  EXPECT_EQ(a.Drv()->ComandoVendeItem(), "");

  // Any other refusal of VendeItem passes on, and the name stays.
  AmbienteFiscNET b;
  b.ecf.AbreCupom();
  b.impressora.Falha("VendeItem", 3, "ErroCMDAliquotaNaoCarregada", "ComandoInexistente");
  EXPECT_THROW(b.ecf.VendeItem("1", "X", "1", 1, 1), EVornECFSemResposta);
  EXPECT_EQ(b.Drv()->ComandoVendeItem(), "");
}

TEST(FiscNETCupom, ValoresRecusadosAntesDeEnviar) {
  struct Caso {
    const char* nome;
    std::function<void(TVornECF&)> operacao;
    std::string mensagem;
  };
  const std::vector<Caso> casos = {
      {"aliquota com letra", [](TVornECF& e) { e.VendeItem("1", "X", "1A", 1, 1); }, "Aliquota Inválida: 1A"},
      {"aliquota hexa", [](TVornECF& e) { e.VendeItem("1", "X", "$1", 1, 1); }, "Aliquota Inválida: $1"},
      {"aliquota vazia", [](TVornECF& e) { e.VendeItem("1", "X", "", 1, 1); }, "Aliquota Inválida: "},
      {"quantidade zero", [](TVornECF& e) { e.VendeItem("1", "X", "1", 0, 1); },
       "Valor inválido para o campo Quantidade: 0 (maior que zero)"},
      {"quantidade abaixo da precisao", [](TVornECF& e) { e.VendeItem("1", "X", "1", 0.00004, 1); },
       "Valor inválido para o campo Quantidade"},
      {"quantidade NaN", [](TVornECF& e) { e.VendeItem("1", "X", "1", std::nan(""), 1); },
       "Valor inválido para o campo Quantidade"},
      {"preco negativo", [](TVornECF& e) { e.VendeItem("1", "X", "1", 1, -1); },
       "Valor inválido para o campo PrecoUnitario: -1 (zero ou mais)"},
      {"desconto infinito", [](TVornECF& e) { e.VendeItem("1", "X", "1", 1, 1, HUGE_VAL, "", "$", "D"); },
       "Valor inválido para o campo ValorDescontoAcrescimo"},
      {"preco grande demais", [](TVornECF& e) { e.VendeItem("1", "X", "1", 1, 2e11); },
       "Valor inválido para o campo PrecoUnitario"},
      {"item a cancelar", [](TVornECF& e) { e.SubtotalizaCupom(std::nan("")); },
       "Valor inválido para o campo ValorAcrescimo"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteFiscNET a;
    a.ecf.AbreCupom();
    a.Limpa();
    FalhaComParte<EVornECFCMDInvalido>([&] { c.operacao(a.ecf); }, c.mensagem, true);
    EXPECT_TRUE(a.Quadros().empty());
  }
}

TEST(FiscNETCupom, CodigosDeTextoQueNaoSaoNumeros) {
  struct Caso {
    const char* nome;
    std::function<void(TVornECFFiscNET*)> operacao;
    std::string mensagem;
  };
  const std::vector<Caso> casos = {
      {"forma de pagamento", [](TVornECFFiscNET* d) { d->EfetuaPagamento("1x", 10); },
       "Valor inválido para o campo CodMeioPagamento: 1x (número inteiro)"},
      {"forma de pagamento vazia", [](TVornECFFiscNET* d) { d->EfetuaPagamento("", 10); },
       "Valor inválido para o campo CodMeioPagamento:  (número inteiro)"},
      {"comprovante nao fiscal", [](TVornECFFiscNET* d) { d->RegistraItemNaoFiscal("$A", 10); },
       "Valor inválido para o campo CodNaoFiscal: $A (número inteiro)"},
      {"COO do vinculado", [](TVornECFFiscNET* d) { d->AbreCupomVinculado("12a", "0", "", 10); },
       "Valor inválido para o campo COO: 12a (número inteiro)"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteFiscNET a;
    a.ecf.LerFormasPagamento();
    a.Limpa();
    FalhaComParte<EVornECFCMDInvalido>([&] { c.operacao(a.Drv()); }, c.mensagem);
    EXPECT_TRUE(a.Quadros().empty());
  }
}

TEST(FiscNETCupom, ConsumidorNoFechamento) {
  struct Caso {
    const char* nome;
    bool consumidor;
    std::string observacao;
    std::vector<std::string> comandos;
    std::string textoPromocional;  // empty: not sent
  };
  const std::vector<Caso> casos = {
      {"so as linhas do consumidor", true, "", {"IdentificaConsumidor", "EncerraDocumento"}, ""},
      {"observacao e consumidor", true, "VOLTE SEMPRE",
       {"ImprimeTexto", "IdentificaConsumidor", "EncerraDocumento"}, ""},
      {"sem consumidor", false, "VOLTE SEMPRE", {"EncerraDocumento"}, "VOLTE SEMPRE"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteFiscNET a;
    AbreComUmItem(a);
    a.ecf.SubtotalizaCupom();
    a.ecf.EfetuaPagamento("-2", 10.00);
    if (c.consumidor) a.ecf.AtribuiConsumidor("123.456.789-09", "JOSE DA SILVA", "RUA B, 2");
    a.Limpa();
    a.ecf.FechaCupom(c.observacao);
    EXPECT_EQ(a.Comandos(), c.comandos);
    const SimFiscNET::Pedido& fim = a.impressora.Pedidos.back();
    EXPECT_EQ(fim.Tem("TextoPromocional"), !c.textoPromocional.empty());
    EXPECT_EQ(fim.Valor("TextoPromocional"), c.textoPromocional);
    if (c.consumidor) {
      const SimFiscNET::Pedido& id = a.impressora.Pedidos[a.impressora.Pedidos.size() - 2];
      EXPECT_EQ(id.Valor("IdConsumidor"), "123.456.789-09");
      EXPECT_EQ(id.Valor("NomeConsumidor"), "JOSE DA SILVA");
      EXPECT_EQ(id.Valor("EnderecoConsumidor"), "RUA B, 2");
    }
    if (c.observacao == "VOLTE SEMPRE" && c.consumidor) {
      EXPECT_EQ(a.impressora.Pedidos[0].Valor("TextoLivre"), "VOLTE SEMPRE");
    }
    EXPECT_EQ(a.impressora.EstadoFiscal, 1);
  }

  // A consumer with accents (kept without them, as printed) is recognised
  // all the same.
  {
    AmbienteFiscNET a;
    AbreComUmItem(a);
    a.ecf.SubtotalizaCupom();
    a.ecf.EfetuaPagamento("-2", 10.00);
    a.ecf.AtribuiConsumidor("123", "JOÃO", "AV. SÃO JOSÉ");
    a.Limpa();
    a.ecf.FechaCupom();
    EXPECT_EQ(a.Comandos(), (std::vector<std::string>{"IdentificaConsumidor", "EncerraDocumento"}));
    EXPECT_EQ(a.impressora.Pedidos[0].Valor("NomeConsumidor"), "JOAO");
  }

  // A consumer line the printer refuses does not keep the receipt open.
  AmbienteFiscNET a;
  AbreComUmItem(a);
  a.ecf.SubtotalizaCupom();
  a.ecf.EfetuaPagamento("-2", 10.00);
  a.ecf.AtribuiConsumidor("123", "", "");
  a.impressora.Falha("IdentificaConsumidor", 7, "ErroCMDX");
  a.ecf.FechaCupom();
  EXPECT_EQ(a.impressora.EstadoFiscal, 1);
}

TEST(FiscNETCupom, EstadoDePagamentoSegueOsPassos) {
  AmbienteFiscNET a;
  AbreComUmItem(a);
  EXPECT_EQ(a.ecf.Estado(), estVenda);
  a.ecf.SubtotalizaCupom();
  EXPECT_TRUE(a.Drv()->EmPagamento());
  EXPECT_EQ(a.ecf.Estado(), estPagamento);
  a.Limpa();
  a.ecf.SubtotalizaCupom(0);
  EXPECT_TRUE(a.Quadros().empty());  // no increase: nothing to send
  a.ecf.EfetuaPagamento("-2", 10.00);
  a.ecf.FechaCupom();
  EXPECT_FALSE(a.Drv()->EmPagamento());
  EXPECT_EQ(a.ecf.Estado(), estLivre);
}

TEST(FiscNETCupom, SubtotalRecusadoDeixaOCupomEmVenda) {
  AmbienteFiscNET a;
  AbreComUmItem(a);
  a.impressora.Falha("AcresceSubtotal", 8001, "ErroCMDValorInvalido");
  EXPECT_THROW(a.ecf.SubtotalizaCupom(-1.5), EVornECFSemResposta);
  EXPECT_FALSE(a.Drv()->EmPagamento());
  EXPECT_EQ(a.ecf.Estado(), estVenda);
  a.ecf.SubtotalizaCupom(-1.5);
  EXPECT_TRUE(a.Drv()->EmPagamento());
  EXPECT_EQ(a.ecf.Estado(), estPagamento);
}

TEST(FiscNETCupom, CancelaItem) {
  AmbienteFiscNET a;
  AbreComUmItem(a);
  a.Limpa();
  a.ecf.CancelaItemVendido(1);
  // After the subtotal the cancel is settled by.
  EXPECT_EQ(a.Comandos(), (std::vector<std::string>{"LeMoeda", "CancelaItemFiscal"}));
  EXPECT_EQ(a.Quadros().at(1), Quadro(a.impressora.Pedidos[1], "CancelaItemFiscal", "NumItem=1"));
}

// ---------------------------------------------------------------------------
// Cancellation

TEST(FiscNETCancelamento, CupomAbertoEFechado) {
  AmbienteFiscNET a;
  a.ecf.SetOperador("ANA");
  AbreComUmItem(a);
  a.ecf.SubtotalizaCupom();
  a.Limpa();
  a.ecf.CancelaCupom();
  // The state first (a receipt open: the cancel is settled by the printer
  // free again), the cancel; then FechaRelatorio reads the state: no report,
  // nothing more.
  EXPECT_EQ(a.Quadros().at(1), Quadro(a.impressora.Pedidos[1], "CancelaCupom", "Operador=\"ANA\""));
  EXPECT_EQ(a.Comandos(), (std::vector<std::string>{"LeInteiro", "CancelaCupom", "LeInteiro", "LeInteiro"}));
  EXPECT_FALSE(a.Drv()->EmPagamento());
  EXPECT_EQ(a.impressora.EstadoFiscal, 1);
}

// The cancel made and answered, then the printer answers nothing while the
// report the cancel may have left open is looked for: the cancel stands, the
// call returns (an error would invite the caller to cancel again), and the
// log keeps the failure.
TEST(FiscNETCancelamento, FalhaDoFechamentoSeguinteNaoDesfazOCancelamento) {
  AmbienteFiscNET a(true, true);
  a.ecf.SetOperador("ANA");
  AbreComUmItem(a);
  a.ecf.SubtotalizaCupom();
  const int cancelados = a.impressora.CuponsCancelados;
  a.Limpa();
  bool cancelou = false;
  a.Linha()->AntesDeEnviar = [&a, &cancelou](const std::string& bytes) {
    if (cancelou) a.impressora.Silencioso = true;
    if (bytes.find("CancelaCupom") != std::string::npos) cancelou = true;
  };
  EXPECT_NO_THROW(a.ecf.CancelaCupom());
  a.Linha()->AntesDeEnviar = nullptr;
  EXPECT_TRUE(a.impressora.Silencioso);
  EXPECT_EQ(a.impressora.CuponsCancelados, cancelados + 1);
  EXPECT_EQ(a.impressora.EstadoFiscal, 1);
  const std::vector<std::string> cmds = a.Comandos();
  EXPECT_EQ(std::count(cmds.begin(), cmds.end(), "CancelaCupom"), 1);
  bool noLog = false;
  for (const std::string& l : a.LinhasLog())
    if (l.find(": cupom cancelado; FechaRelatorio falhou: ") != std::string::npos) noLog = true;
  EXPECT_TRUE(noLog);
}

TEST(FiscNETCancelamento, EstornaOsVouchersDoCupomDoMaisNovoAoMaisVelho) {
  AmbienteFiscNET a;
  CupomComVouchers(a, 2);
  const int64_t cupom = a.Drv()->COOCupomAberto();
  ASSERT_EQ(a.impressora.Vouchers, (std::vector<int64_t>{cupom + 1, cupom + 2}));
  a.Limpa();
  a.ecf.CancelaCupom();
  EXPECT_EQ(SemLeituras(a.Comandos()),
            (std::vector<std::string>{"CancelaCupom", "EstornaCreditoDebito", "EncerraDocumento", "CancelaCupom",
                                      "EstornaCreditoDebito", "EncerraDocumento", "CancelaCupom"}));
  EXPECT_EQ(COOsEstornados(a.impressora), (std::vector<std::string>{std::to_string(cupom + 2), std::to_string(cupom + 1)}));
  EXPECT_TRUE(a.impressora.Vouchers.empty());
}

TEST(FiscNETCancelamento, NaoPassaDoCupomAtual) {
  // The printer keeps answering 8000: the reversals stop at the receipt's own
  // COO, and the last message is raised as a plain exception.
  AmbienteFiscNET a;
  CupomComVouchers(a, 1);
  const int64_t cupom = a.Drv()->COOCupomAberto();
  a.impressora.Falha("CancelaCupom", 8000, "ErroCMDCancelamentoComCDC", "Existe CDC", 100);
  a.impressora.Tratadores["EstornaCreditoDebito"] = [&a](const SimFiscNET::Pedido&) {
    a.impressora.EstadoFiscal = 64;
    return SimFiscNET::Resposta{};
  };
  a.Limpa();
  FalhaComParte<Exception>([&] { a.ecf.CancelaCupom(); },
                      std::string("Erro retornado pela Impressora: ") + ModeloTexto +
                          "\n\nErro: 8000 - ErroCMDCancelamentoComCDC\nExiste CDC",
                      false, true);
  std::vector<std::string> estornados;
  for (const auto& p : a.impressora.Pedidos)
    if (p.Comando == "EstornaCreditoDebito") estornados.push_back(p.Valor("COO"));
  EXPECT_EQ(estornados, (std::vector<std::string>{std::to_string(cupom + 1)}));
}

TEST(FiscNETCancelamento, SemOCOODoCupomSoOUltimoVoucher) {
  AmbienteFiscNET a;
  CupomComVouchers(a, 2);
  // A new activation does not know which receipt the vouchers belong to.
  a.ecf.Desativar();
  a.ecf.Ativar();
  a.Limpa();
  EXPECT_THROW(a.ecf.CancelaCupom(), Exception);
  EXPECT_EQ(SemLeituras(a.Comandos()),
            (std::vector<std::string>{"CancelaCupom", "EstornaCreditoDebito", "EncerraDocumento", "CancelaCupom"}));
  EXPECT_EQ(a.impressora.Vouchers.size(), 1u);
}

TEST(FiscNETCancelamento, OutrosErrosNaoEstornam) {
  struct Caso {
    const char* nome;
    int64_t codigo;
    std::string circunstancia;
  };
  for (const Caso& c : {Caso{"codigo 7", 7, "8000"}, Caso{"codigo 80000", 80000, ""},
                        Caso{"8086 no texto", 12, "Erro 8086"}}) {
    SCOPED_TRACE(c.nome);
    AmbienteFiscNET a;
    a.impressora.Falha("CancelaCupom", c.codigo, "ErroCMDX", c.circunstancia);
    a.Limpa();
    FalhaComParte<Exception>([&] { a.ecf.CancelaCupom(); }, "Erro: " + std::to_string(c.codigo) + " - ErroCMDX", true, true);
    EXPECT_EQ(SemLeituras(a.Comandos()), (std::vector<std::string>{"CancelaCupom"}));
  }
  // 8086 reverses just as 8000 does.
  AmbienteFiscNET a;
  CupomComVouchers(a, 1);
  a.impressora.Falha("CancelaCupom", 8086, "ErroCMDCDCPendente");
  a.impressora.Tratadores["EstornaCreditoDebito"] = [&a](const SimFiscNET::Pedido&) {
    a.impressora.Vouchers.clear();
    a.impressora.EstadoFiscal = 64;
    return SimFiscNET::Resposta{};
  };
  a.ecf.CancelaCupom();
  EXPECT_TRUE(a.impressora.Vouchers.empty());
}

TEST(FiscNETCancelamento, NumeroDeEstornosLimitado) {
  AmbienteFiscNET a;
  CupomComVouchers(a, 0);
  // A receipt whose own COO lies far below: the bound stops the rounds.
  a.impressora.Inteiros["COO"] = std::to_string(a.Drv()->COOCupomAberto() + 100);
  a.impressora.Falha("CancelaCupom", 8000, "ErroCMDCancelamentoComCDC", "", 1000);
  a.impressora.Tratadores["EstornaCreditoDebito"] = [](const SimFiscNET::Pedido&) { return SimFiscNET::Resposta{}; };
  a.impressora.Tratadores["EncerraDocumento"] = [](const SimFiscNET::Pedido&) { return SimFiscNET::Resposta{}; };
  a.Limpa();
  EXPECT_THROW(a.ecf.CancelaCupom(), Exception);
  const std::vector<std::string> comandos = a.Comandos();
  EXPECT_EQ(std::count(comandos.begin(), comandos.end(), std::string("EstornaCreditoDebito")),
            TVornECFFiscNET::MaximoEstornos);
}

// ---------------------------------------------------------------------------
// Non-fiscal receipt

TEST(FiscNETNaoFiscal, ComprovanteInteiroPeloComponente) {
  AmbienteFiscNET a(true, true);
  a.ecf.LerFormasPagamento();
  a.ecf.LerComprovantesNaoFiscais();
  ApagaArquivo(a.log);
  a.Limpa();
  a.ecf.EmiteComprovanteNaoFiscal("1", 25.50, "-2", "SUPRIMENTO DE CAIXA");
  // Each booking after the figure it is settled by: the COO, the receipt's
  // total, the amount paid.
  EXPECT_EQ(a.Comandos(), (std::vector<std::string>{"LeInteiro", "AbreCupomNaoFiscal", "LeMoeda", "EmiteItemNaoFiscal",
                                                    "LeMoeda", "PagaCupom", "EncerraDocumento"}));
  EXPECT_EQ(a.impressora.Pedidos[0].Valor("NomeInteiro"), "COO");
  EXPECT_EQ(a.Quadros()[1], Quadro(a.impressora.Pedidos[1], "AbreCupomNaoFiscal", ""));
  EXPECT_EQ(a.impressora.Pedidos[2].Valor("NomeDadoMonetario"), "TotalDocLiquido");
  EXPECT_EQ(a.Quadros()[3], Quadro(a.impressora.Pedidos[3], "EmiteItemNaoFiscal", "CodNaoFiscal=1 Valor=25,5"));
  EXPECT_EQ(a.impressora.Pedidos[4].Valor("NomeDadoMonetario"), "TotalDocValorPago");
  EXPECT_EQ(a.Quadros()[5],
            Quadro(a.impressora.Pedidos[5], "PagaCupom", "CodMeioPagamento=-2 Valor=25,5"));
  EXPECT_EQ(a.Quadros()[6],
            Quadro(a.impressora.Pedidos[6], "EncerraDocumento", "TextoPromocional=\"SUPRIMENTO DE CAIXA\""));
  // Each step went through the component: its log names every one.
  std::vector<std::string> operacoes;
  for (const std::string& l : a.LinhasLog())
    if (l.rfind("-- --:--:-- ", 0) == 0 && l.size() > 12) operacoes.push_back(l.substr(12, l.find('(') - 12));
  // (A subtotal of 0 sends nothing, so it has no block.)
  EXPECT_EQ(operacoes, (std::vector<std::string>{"AbreNaoFiscal", "RegistraItemNaoFiscal", "EfetuaPagamentoNaoFiscal",
                                                 "FechaNaoFiscal"}));
  EXPECT_EQ(a.impressora.EstadoFiscal, 1);
  EXPECT_DOUBLE_EQ(a.impressora.Moedas["TotalDiaNaoFiscal[01]"], 25.5);
}

TEST(FiscNETNaoFiscal, FalhasDoComprovante) {
  // A refused closing text: closed once more without it, once the printer's
  // state shows the receipt still open.
  {
    AmbienteFiscNET a;
    a.impressora.Falha("EncerraDocumento", 7, "ErroCMDTexto");
    a.ecf.EmiteComprovanteNaoFiscal("1", 5, "-2", "OBS");
    std::vector<const decltype(a.impressora.Pedidos)::value_type*> fechamentos;
    for (const auto& pedido : a.impressora.Pedidos)
      if (pedido.Comando == "EncerraDocumento") fechamentos.push_back(&pedido);
    ASSERT_EQ(fechamentos.size(), 2u);
    EXPECT_EQ(fechamentos[0]->Valor("TextoPromocional"), "OBS");
    EXPECT_FALSE(fechamentos[1]->Tem("TextoPromocional"));
    EXPECT_EQ(a.impressora.EstadoFiscal, 1);
  }
  // A refused item: the receipt is cancelled and the failure passes on.
  {
    AmbienteFiscNET a;
    a.impressora.Falha("EmiteItemNaoFiscal", 5, "ErroCMDValor");
    a.Limpa();
    EXPECT_THROW(a.ecf.EmiteComprovanteNaoFiscal("1", 5, "-2", ""), EVornECFSemResposta);
    const std::vector<std::string> comandos = a.Comandos();
    EXPECT_NE(std::find(comandos.begin(), comandos.end(), "CancelaCupom"), comandos.end());
    EXPECT_EQ(a.impressora.EstadoFiscal, 1);
  }
  // A refused opening: the printer is asked (another document is open), and
  // nothing is cancelled.
  {
    AmbienteFiscNET a;
    a.impressora.EstadoFiscal = 2;
    a.Limpa();
    EXPECT_THROW(a.ecf.EmiteComprovanteNaoFiscal("1", 5, "-2", ""), EVornECFSemResposta);
    // The opening once, every other command a reading.
    const std::vector<std::string> comandos = a.Comandos();
    EXPECT_EQ(std::count(comandos.begin(), comandos.end(), "AbreCupomNaoFiscal"), 1);
    for (const std::string& c : comandos)
      if (c != "AbreCupomNaoFiscal") {
        EXPECT_EQ(c.rfind("Le", 0), 0u) << c;
      }
  }
}

// ---------------------------------------------------------------------------
// Reports and linked receipts

TEST(FiscNETRelatorio, AberturaDoRelatorioZeroDefineSeFaltar) {
  AmbienteFiscNET a;
  a.Limpa();
  a.ecf.AbreRelatorioGerencial(0);
  // The opening after the COO that settles it.
  EXPECT_EQ(a.Comandos(), (std::vector<std::string>{"LeGerencial", "DefineGerencial", "LeInteiro", "AbreGerencial"}));
  EXPECT_EQ(a.Quadros()[1], Quadro(a.impressora.Pedidos[1], "DefineGerencial",
                                   "CodGerencial=0 DescricaoGerencial=\"Relatorio Gerencial\" "
                                   "NomeGerencial=\"Relatorio Gerencial\""));
  EXPECT_EQ(a.impressora.EstadoFiscal, 32);
  EXPECT_EQ(a.ecf.Estado(), estRelatorio);
  a.ecf.FechaRelatorio();
  a.Limpa();
  a.ecf.AbreRelatorioGerencial(0);
  EXPECT_EQ(a.Comandos(), (std::vector<std::string>{"LeGerencial", "LeInteiro", "AbreGerencial"}));
  a.ecf.FechaRelatorio();
  a.Limpa();
  a.ecf.AbreRelatorioGerencial(1);
  EXPECT_EQ(a.Comandos(), (std::vector<std::string>{"LeInteiro", "AbreGerencial"}));
  EXPECT_EQ(a.Quadros()[1], Quadro(a.impressora.Pedidos[1], "AbreGerencial", "CodGerencial=1"));
}

TEST(FiscNETRelatorio, TextoEmBlocosDeAte492) {
  AmbienteFiscNET a;
  a.ecf.AbreRelatorioGerencial(1);
  // 600 characters in lines of 40 with a line break at position 480: the
  // first block ends at that break.
  std::string texto;
  for (int i = 0; i < 12; ++i) texto += std::string(39, static_cast<char>('A' + i)) + "\n";
  ASSERT_EQ(texto.size(), 480u);
  texto += std::string(120, 'Z');
  a.Limpa();
  a.ecf.LinhaRelatorioGerencial(texto);
  ASSERT_EQ(a.Comandos(), (std::vector<std::string>{"ImprimeTexto", "ImprimeTexto"}));
  const std::string bloco1 = a.impressora.Pedidos[0].Valor("TextoLivre");
  const std::string bloco2 = a.impressora.Pedidos[1].Valor("TextoLivre");
  EXPECT_EQ(bloco1, texto.substr(0, 480));
  EXPECT_EQ(bloco2, std::string(57, 'Z') + "\n" + std::string(57, 'Z') + "\n" + std::string(6, 'Z') + "\n");
}

// The 492-character limit itself: a line break at the 492nd character ends
// the first block there; one at the 493rd does not belong to it.
TEST(FiscNETRelatorio, BlocoTerminaNaQuebraAteOCaractere492) {
  struct Caso {
    int largura, linhas;
    size_t primeiro;
  };
  for (const Caso& c : {Caso{40, 12, 492}, Caso{28, 17, 464}}) {
    SCOPED_TRACE(c.largura);
    AmbienteFiscNET a;
    a.ecf.AbreRelatorioGerencial(1);
    std::string texto;
    for (int i = 0; i < c.linhas; ++i) texto += std::string(static_cast<size_t>(c.largura), static_cast<char>('A' + i)) + "\n";
    texto += std::string(30, 'Z') + "\n";
    a.Limpa();
    a.ecf.LinhaRelatorioGerencial(texto);
    ASSERT_EQ(a.Comandos(), (std::vector<std::string>{"ImprimeTexto", "ImprimeTexto"}));
    EXPECT_EQ(a.impressora.Pedidos[0].Valor("TextoLivre"), texto.substr(0, c.primeiro));
    EXPECT_EQ(a.impressora.Pedidos[1].Valor("TextoLivre"), texto.substr(c.primeiro));
  }
}

TEST(FiscNETRelatorio, EsperaDaImpressaoEmBlocosLongos) {
  struct Caso {
    int linhas;
    bool espera;
  };
  for (const Caso& c : {Caso{15, false}, Caso{16, true}, Caso{3, false}}) {
    SCOPED_TRACE(c.linhas);
    AmbienteFiscNET a;
    a.ecf.AbreRelatorioGerencial(1);
    bool esperou = false;
    a.impressora.Tratadores["ImprimeTexto"] = [&a, &esperou](const SimFiscNET::Pedido&) {
      esperou = a.Drv()->AguardaImpressao();
      return SimFiscNET::Resposta{};
    };
    std::string texto;
    for (int i = 0; i < c.linhas; ++i) texto += "L\n";
    a.ecf.LinhaRelatorioGerencial(texto);
    EXPECT_EQ(esperou, c.espera);
    EXPECT_FALSE(a.Drv()->AguardaImpressao());
  }
}

TEST(FiscNETRelatorio, LinhaDoTamanhoDaColunaNaoImprimeLinhaVazia) {
  AmbienteFiscNET a;
  a.ecf.AbreRelatorioGerencial(1);
  a.Limpa();
  // 800 characters without a break: blocks end at the last break within 492.
  a.ecf.LinhaRelatorioGerencial(std::string(800, 'X'));
  std::string impresso;
  for (const auto& p : a.impressora.Pedidos) impresso += p.Valor("TextoLivre");
  EXPECT_EQ(impresso, QuebraLinhas(std::string(800, 'X'), 57));
}

TEST(FiscNETRelatorio, RelatorioEVinculadoPeloComponente) {
  AmbienteFiscNET a;
  CupomComVouchers(a, 0);
  a.ecf.LerFormasPagamento();
  a.Limpa();
  a.ecf.CupomVinculado("", "0", "", 10.00, {"COMPROVANTE", "CARTAO 1234"}, 1);
  // The voucher after the COO that settles it.
  EXPECT_EQ(a.Quadros()[1], Quadro(a.impressora.Pedidos[1], "AbreCreditoDebito", "CodMeioPagamento=0 COO=0 Valor=10"));
  EXPECT_EQ(a.impressora.Pedidos[2].Valor("TextoLivre"), "COMPROVANTE\nCARTAO 1234\n");
  EXPECT_EQ(a.Comandos().back(), "EncerraDocumento");
  EXPECT_EQ(a.impressora.EstadoFiscal, 1);

  a.Limpa();
  a.ecf.AbreRelatorioGerencial(1);
  a.ecf.RelatorioGerencial({"LINHA 1", "LINHA 2"}, 1, 1);
  EXPECT_EQ(a.impressora.Pedidos[2].Valor("TextoLivre"), "LINHA 1\nLINHA 2\n");
  EXPECT_EQ(a.impressora.EstadoFiscal, 1);

  // A payment method the table does not hold.
  FalhaComParte<Exception>([&] { a.ecf.AbreCupomVinculado("124", "9", "", 1); },
                      "Forma de Pagamento: 9 não foi cadastrada.", false, true);
  a.ecf.AbreCupomVinculado("124", "0", "", 1);
  EXPECT_EQ(a.impressora.Pedidos.back().Valor("COO"), "124");
}

TEST(FiscNETRelatorio, FechaSoComRelatorioAberto) {
  AmbienteFiscNET a;
  a.Limpa();
  a.ecf.FechaRelatorio();
  EXPECT_EQ(a.Comandos(), (std::vector<std::string>{"LeInteiro", "LeInteiro"}));
  a.ecf.SetOperador("ANA");
  a.ecf.AbreRelatorioGerencial(1);
  a.Limpa();
  a.ecf.FechaRelatorio();
  EXPECT_EQ(a.Quadros().back(), Quadro(a.impressora.Pedidos.back(), "EncerraDocumento", "Operador=\"ANA\""));
}

// ---------------------------------------------------------------------------
// Paper, drawer, cheque

TEST(FiscNETPapel, ComandosDePapelGavetaECheque) {
  struct Caso {
    const char* nome;
    std::function<void(TVornECF&)> operacao;
    std::string comando;
    std::string params;
  };
  const std::vector<Caso> casos = {
      {"avanco padrao", [](TVornECF& e) { e.PulaLinhas(0); }, "AvancaPapel", "Avanco=210"},
      {"avanco de 3", [](TVornECF& e) { e.PulaLinhas(3); }, "AvancaPapel", "Avanco=90"},
      {"corte total", [](TVornECF& e) { e.CortaPapel(false); }, "CortaPapel", "TipoCorte=0"},
      {"corte parcial", [](TVornECF& e) { e.CortaPapel(true); }, "CortaPapel", "TipoCorte=1"},
      {"gaveta", [](TVornECF& e) { e.AbreGaveta(); }, "AbreGaveta", ""},
      {"cancela cheque", [](TVornECF& e) { e.CancelaImpressaoCheque(); }, "ChancelaCheque", ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteFiscNET a;
    a.Limpa();
    c.operacao(a.ecf);
    ASSERT_EQ(a.Quadros().size(), 1u);
    EXPECT_EQ(a.Quadros()[0], Quadro(a.impressora.Pedidos[0], c.comando, c.params));
  }
}

TEST(FiscNETPapel, ChequeNaoEhImpresso) {
  AmbienteFiscNET a;
  a.Limpa();
  FalhaComParte<EVornECFCMDInvalido>(
      [&] { a.Drv()->ImprimeCheque("001", 10, "FULANO", "CIDADE", EncodeDate(2026, 12, 14)); },
      std::string("Rotina de Impressão de Cheques não implementada para Impressora ") + ModeloTexto + " MFD ");
  EXPECT_TRUE(a.Quadros().empty());
}

TEST(FiscNETPapel, LeituraCMC7) {
  AmbienteFiscNET a;
  bool esperou = false;
  auto original = a.impressora.Tratadores["LeTexto"];
  a.impressora.Tratadores["LeTexto"] = [&](const SimFiscNET::Pedido& p) {
    esperou = a.Drv()->AguardaImpressao();
    return original(p);
  };
  a.Limpa();
  const int64_t t0 = a.Agora();
  EXPECT_EQ(a.ecf.LeituraCMC7(), "<00100123<0010012345>123456789012:");
  EXPECT_TRUE(esperou);
  EXPECT_GE(a.Agora() - t0, 500);
  EXPECT_EQ(a.impressora.Pedidos[0].Valor("NomeTexto"), "CMC7Documento");
}
