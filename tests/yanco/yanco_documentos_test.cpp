// Yanco documents through the component: receipts with the exact commands,
// the command log, the payment flag, reports, the linked receipt, readings.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "apoio/Falha.h"
#include "platform/Ini.h"
#include "yanco/FixtureYanco.h"

using namespace vorn;
using namespace vorn::teste;
using V = std::vector<std::string>;

namespace {
std::string Br(int n) { return std::string(static_cast<size_t>(n), ' '); }

// The reply to the next frame carrying `cmd` is lost (the printer has
// carried it out, or refused it); with `muda` the printer answers nothing
// after it either.
void PerdeRespostaYanco(AmbienteYanco& a, const std::string& cmd, bool muda) {
  sim::LinhaScript* linha = a.Linha();
  linha->AntesDeEnviar = [&a, linha, cmd, muda](const std::string& b) {
    if (b.size() == cmd.size() + 8 && b[0] == '\x02' && b.compare(5, cmd.size(), cmd) == 0) {
      linha->Falha = sim::LinhaScript::TipoFalha::RespostaPerdida;
      linha->FalhaNaOperacao = linha->Respostas + 2;  // its DC4 comes, its reply is lost
      if (!muda) linha->AntesDeEnviar = nullptr;
    } else if (muda && linha->FalhaNaOperacao != 0 && linha->Respostas >= linha->FalhaNaOperacao) {
      a.impressora.Silencioso = true;
    }
  };
}

struct DocumentoComCOOYanco {
  const char* nome;
  std::string cmd;
  std::function<void(AmbienteYanco&)> prepara;
  std::function<void(AmbienteYanco&)> abre;
};

std::vector<DocumentoComCOOYanco> DocumentosComCOOYanco() {
  return {
      {"gerencial", "240" + Br(13), [](AmbienteYanco&) {}, [](AmbienteYanco& a) { a.ecf.AbreRelatorioGerencial(); }},
      {"gerencial com leitura X pendente", "120", [](AmbienteYanco& a) { a.impressora.Dia = '3'; },
       [](AmbienteYanco& a) { a.ecf.AbreRelatorioGerencial(); }},
      // The six-digit COO goes round: 000000 is the number after 999999.
      {"gerencial na volta do COO", "240" + Br(13), [](AmbienteYanco& a) { a.impressora.COO = 999999; },
       [](AmbienteYanco& a) { a.ecf.AbreRelatorioGerencial(); }},
      {"vinculado", "132",
       [](AmbienteYanco& a) {
         a.ecf.AbreCupom();
         a.ecf.VendeItem("1", "A", "01", 1, 10);
         a.ecf.SubtotalizaCupom();
         a.ecf.EfetuaPagamento("03", 10);
         a.ecf.FechaCupom();
       },
       [](AmbienteYanco& a) { a.ecf.AbreCupomVinculado("101", "03", "", 10); }},
  };
}

int VezesYanco(const V& cmds, const std::string& cmd) {
  return static_cast<int>(std::count(cmds.begin(), cmds.end(), cmd));
}
}  // namespace

// A report or a linked receipt takes a COO of its own: the opening whose
// reply is lost is settled by it. Moved: done, the call returns; unmoved (the
// refusal was what got lost): the failure goes on; unreadable: the outcome
// is unknown. The opening is never sent twice.
TEST(YancoRelatorios, AberturaSemRespostaLiquidadaPeloCOO) {
  enum class Fim { Feito, NaoFeito, Desconhecido };
  for (const DocumentoComCOOYanco& d : DocumentosComCOOYanco()) {
    for (const Fim fim : {Fim::Feito, Fim::NaoFeito, Fim::Desconhecido}) {
      SCOPED_TRACE(std::string(d.nome) + " / " + std::to_string(static_cast<int>(fim)));
      AmbienteYanco a;
      d.prepara(a);
      const int coo = a.impressora.COO;
      if (fim == Fim::NaoFeito) a.impressora.Erros[d.cmd] = "43";
      PerdeRespostaYanco(a, d.cmd, fim == Fim::Desconhecido);
      const size_t m = a.Marca();
      if (fim == Fim::Feito) {
        EXPECT_NO_THROW(d.abre(a));
      } else if (fim == Fim::NaoFeito) {
        EXPECT_PASSO_NAO_FEITO(d.abre(a), "");
      } else {
        EXPECT_THROW(d.abre(a), EVornECFResultadoDesconhecido);
      }
      a.Linha()->AntesDeEnviar = nullptr;
      a.Linha()->FalhaNaOperacao = 0;
      EXPECT_EQ(VezesYanco(a.ComandosDesde(m), d.cmd), 1);
      EXPECT_EQ(a.impressora.COO, coo + (fim == Fim::NaoFeito ? 0 : 1));
    }
  }
}

TEST(YancoCupom, CupomInteiroComandosELog) {
  AmbienteYanco a;
  sim::PastaTemporaria pasta;
  const std::string log = pasta / "log.txt";
  a.ecf.SetArqLOG(log);
  const size_t marca = a.Marca();
  const size_t quadros = a.impressora.Quadros.size();
  const int64_t gtAntes = a.impressora.GrandeTotalMil;

  a.ecf.AbreCupom();
  a.ecf.VendeItem("7891000100103", "ARROZ TIPO 1 5KG", "01", 2, 21.90);
  a.ecf.VendeItem("789", "FEIJAO CARIOCA TIPO 1 PACOTE DE 1KG", "02", 3, 0.333, 10, "KG", "%", "D");
  a.ecf.VendeItem("123", "AGUA", "03", 1, 2.5, 0.25, "UN", "$", "A");
  a.ecf.SubtotalizaCupom(-1.5);
  a.ecf.EfetuaPagamento("01", 50);
  a.ecf.FechaCupom("OBRIGADO\nVOLTE SEMPRE");

  const V esperado = {
      "130",
      "14" "7891000100103" + std::string("001 ARROZ TIPO 1 5KG") + Br(10) + "000021900" "0002000" "000000043800" "01" "0",
      "14" "789          " + std::string("002 FEIJAO CARIOCA TIPO 1 PACO") + "000000333" "0003000" "000000000999" "02" "0",
      "18" "000000000000" "1000" "1",
      "14" "123          " + std::string("003 AGUA") + Br(22) + "000002500" "0001000" "000000002500" "03" "0",
      "18" "000000000250" "0000" "2",
      "1B" "0000000001500" "0000" "0",
      "15" "01" "0000000050000",
      "1600" + std::string("OBRIGADOVOLTE SEMPRE") + Br(148),
  };
  const V comandos = a.ComandosDesde(marca);
  // The component reads the state after some operations; the receipt's own
  // commands come in this order.
  V proprios;
  for (const std::string& c : comandos)
    if (c != "25" && c != "2E" && c.rfind("34", 0) != 0) proprios.push_back(c);
  EXPECT_EQ(proprios, esperado);
  EXPECT_EQ(a.impressora.Recibo, '0');
  // The grand total moved by the gross sale: the items and the surcharge
  // (the discounts do not take it back), each booked in whole cents (the
  // 0.999 of the second item as 0.99).
  EXPECT_EQ(a.impressora.GrandeTotalMil - gtAntes, 43800 + 990 + 2500 + 250);
  EXPECT_DOUBLE_EQ(a.ecf.TotalPago(), 0);

  // The log: one TX line per frame the printer received, in order.
  EXPECT_EQ(LinhasTX(log), QuadrosComoNoLog(a.impressora.Quadros, quadros));
  // The first frames of the receipt, byte for byte: the COO that would
  // settle the opening, then the opening.
  EXPECT_EQ(a.impressora.Quadros[quadros], sim::SimYanco::Quadro(std::stoi(a.impressora.Sequencias[marca]), "34077"));
  EXPECT_EQ(a.impressora.Quadros[quadros + 1],
            sim::SimYanco::Quadro(std::stoi(a.impressora.Sequencias[marca + 1]), "130"));
}

TEST(YancoCupom, NumeracaoDosItensESubtotalSoUmaVez) {
  AmbienteYanco a;
  // Without AbreCupom, and with no receipt open, items number from 001.
  a.impressora.Recibo = '2';
  size_t m = a.Marca();
  a.ecf.ECF()->VendeItem("1", "A", "01", 1, 1);
  a.ecf.ECF()->VendeItem("1", "B", "01", 1, 1);
  // The receipt's subtotal unknown to the driver: read before the first item.
  V c = a.ComandosDesde(m);
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0], "34072");
  EXPECT_EQ(c[1].substr(15, 5), "001 A");
  EXPECT_EQ(c[2].substr(15, 5), "002 B");
  // A refused item leaves the number as it was.
  a.impressora.Erros["14"] = "34";
  EXPECT_THROW(a.ecf.ECF()->VendeItem("1", "C", "01", 1, 1), EVornECFSemResposta);
  m = a.Marca();
  a.ecf.ECF()->VendeItem("1", "D", "01", 1, 1);
  EXPECT_EQ(a.ComandosDesde(m)[0].substr(15, 5), "003 D");
  // A second subtotal in the same receipt sends nothing.
  a.ecf.ECF()->SubtotalizaCupom(-0.5);
  m = a.Marca();
  a.ecf.ECF()->SubtotalizaCupom(-0.5);
  EXPECT_EQ(a.Marca(), m);
  EXPECT_EQ(a.ecf.ECF()->Estado(), estPagamento);
}

// An item whose total, rounded to thousandths as sent, carries into the
// cents (0.333 x 10.99 = 3.65967, sent as 3.660) is booked at 3.66: the item
// as foreseen before the sale and as told after it carry the printer's
// figure, and so does its discount (a percentage of the booked cents, or an
// amount without its third decimal).
TEST(YancoCupom, ItemPrevistoEAnunciadoComoOECFLanca) {
  struct DescontoPrevistoYanco {
    double valor;
    const char* tipo;
    int64_t centavos;
  };
  for (const DescontoPrevistoYanco& d : {DescontoPrevistoYanco{10, "%", -36}, DescontoPrevistoYanco{1.235, "$", -123}}) {
    SCOPED_TRACE(d.tipo);
    AmbienteYanco a;
    a.ecf.AbreCupom();
    TVornECFItemEnviado previsto;
    ASSERT_TRUE(a.Yanco()->PreveItemEnviado(0.333, 10.99, previsto));
    EXPECT_EQ(previsto.TotalCent, 366);
    int64_t centavos = 0;
    ASSERT_TRUE(a.Yanco()->PreveDescontoAcrescimoEnviado(previsto, 0.333, 10.99, d.valor, d.tipo, "D", centavos));
    EXPECT_EQ(centavos, d.centavos);
    a.ecf.ECF()->VendeItem("9", "QUEIJO", "01", 0.333, 10.99, d.valor, "", d.tipo, "D");
    EXPECT_EQ(a.ecf.ECF()->ItemEnviado().TotalCent, 366);
    EXPECT_EQ(a.ecf.ECF()->ItemEnviado().DescontoAcrescimoCent, d.centavos);
    EXPECT_EQ(a.impressora.SubtotalMil, (366 + d.centavos) * 10);
  }
}

TEST(YancoCupom, CancelamentoEAberturaLimpamAFlagDePagamento) {
  AmbienteYanco a;
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "A", "01", 1, 10);
  a.ecf.SubtotalizaCupom();
  a.ecf.EfetuaPagamento("01", 4);
  ASSERT_TRUE(a.Yanco()->EmPagamento());
  size_t m = a.Marca();
  a.ecf.CancelaCupom();
  EXPECT_EQ(a.ComandosDesde(m)[1], "1D");
  EXPECT_FALSE(a.Yanco()->EmPagamento());
  EXPECT_DOUBLE_EQ(a.ecf.TotalPago(), 0);
  // The next receipt's subtotal discount reaches the printer.
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "A", "01", 1, 10);
  m = a.Marca();
  a.ecf.SubtotalizaCupom(-1);
  EXPECT_EQ(a.ComandosDesde(m)[0], "1B" "0000000001000" "0000" "0");

  // A flag left by a receipt that ended behind the driver's back: cleared by
  // the next opening.
  a.ecf.EfetuaPagamento("01", 9);
  a.impressora.Recibo = '0';
  ASSERT_TRUE(a.Yanco()->EmPagamento());
  a.ecf.AbreCupom();
  EXPECT_FALSE(a.Yanco()->EmPagamento());
  EXPECT_DOUBLE_EQ(a.ecf.TotalPago(), 0);
  a.ecf.VendeItem("1", "A", "01", 1, 10);
  m = a.Marca();
  a.ecf.SubtotalizaCupom(2);
  EXPECT_EQ(a.ComandosDesde(m)[0], "1B" "0000000002000" "0000" "2");
}

TEST(YancoCupom, CancelaUltimoCupomEItem) {
  AmbienteYanco a;
  a.impressora.Recibo = '1';
  size_t m = a.Marca();
  a.ecf.CancelaCupom();
  // The status, the COO that settles the cancel, the cancel.
  EXPECT_EQ(a.ComandosDesde(m), (V{"25", "34077", "1E", "25", "34072"}));
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "A", "01", 1, 10);
  m = a.Marca();
  a.ecf.CancelaItemVendido(1);
  EXPECT_EQ(a.ComandosDesde(m)[0], "35001" + Br(20));
}

TEST(YancoRelatorios, GerencialComBlocoDeVariasLinhas) {
  AmbienteYanco a;
  a.ecf.SetOperador("MARIA");
  size_t m = a.Marca();
  a.ecf.AbreRelatorioGerencial();
  a.ecf.LinhaRelatorioGerencial("LINHA UM\nLINHA DOIS\n" + std::string(50, 'X'));
  a.ecf.FechaRelatorio();
  V c = a.ComandosDesde(m);
  V proprios;
  for (const std::string& s : c)
    if (s != "25" && s != "34077") proprios.push_back(s);
  EXPECT_EQ(proprios, (V{"240" + Br(13), "2A0LINHA UM" + Br(38), "2A0LINHA DOIS" + Br(36),
                         "2A0" + std::string(46, 'X'), "2A0XXXX" + Br(42), "2C"}));
  EXPECT_EQ(a.impressora.Linhas.size(), 4u);
  // With an X reading required, the report opens with "120".
  a.impressora.Dia = '3';
  m = a.Marca();
  a.ecf.ECF()->AbreRelatorioGerencial();
  EXPECT_EQ(a.ComandosDesde(m), (V{"25", "34077", "120"}));
}

TEST(YancoRelatorios, LeiturasXEZ) {
  AmbienteYanco a;
  a.ecf.SetOperador("JOAO DA SILVA SAURO");
  size_t m = a.Marca();
  a.ecf.ECF()->LeituraX();
  EXPECT_EQ(a.ComandosDesde(m), (V{"25", "241JOAO DA SILVA"}));
  a.impressora.Dia = '3';
  m = a.Marca();
  a.ecf.ECF()->LeituraX();
  EXPECT_EQ(a.ComandosDesde(m), (V{"25", "121"}));
  EXPECT_EQ(a.ecf.NumCRZ(), "0007");
  m = a.Marca();
  a.ecf.ECF()->ReducaoZ(Now());
  // The reduction counter before it: what settles a lost reply.
  EXPECT_EQ(a.ComandosDesde(m), (V{"2E", "221JOAO DA SILVA"}));
  EXPECT_EQ(a.impressora.CRZ, 8);
  EXPECT_EQ(a.ecf.NumCRZ(), "0008");  // the count after the reduction, not the one read before it
  EXPECT_EQ(a.ecf.ECF()->Estado(), estBloqueada);
  EXPECT_THROW(a.ecf.DadosUltimaReducaoZ(), EVornECFCMDInvalido);
}

TEST(YancoRelatorios, CupomVinculado) {
  AmbienteYanco a;
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "A", "01", 1, 10);
  a.ecf.SubtotalizaCupom();
  a.ecf.EfetuaPagamento("03", 10);
  a.ecf.FechaCupom();
  FalhaCom<Exception>([&] { a.ecf.ECF()->AbreCupomVinculado("101", "09", "", 10); },
                      "Forma de Pagamento: 09 não foi cadastrada.");
  size_t m = a.Marca();
  a.ecf.ECF()->AbreCupomVinculado("101", "03", "", 10);
  a.ecf.ECF()->LinhaCupomVinculado("VIA DO CLIENTE\nVALOR 10,00");
  a.ecf.ECF()->FechaRelatorio();
  EXPECT_EQ(a.ComandosDesde(m),
            (V{"34077", "132", "2B0VIA DO CLIENTE" + Br(32), "2B0VALOR 10,00" + Br(35), "25", "2C"}));
}

TEST(YancoRelatorios, FechaRelatorioComCupomEmVendaFechaOCupom) {
  AmbienteYanco a;
  a.impressora.Recibo = '2';
  const size_t m = a.Marca();
  a.ecf.ECF()->FechaRelatorio();
  EXPECT_EQ(a.ComandosDesde(m), (V{"25", "1600" + Br(168)}));
}

// The close of a receipt in sale whose reply is lost: the printer's status
// settles it. Closed: the call returns; still in sale (its refusal was what
// got lost): the failure goes on; unreadable: the outcome is unknown. Sent
// once.
TEST(YancoRelatorios, FechaRelatorioSemRespostaLiquidadoPeloStatus) {
  const std::string fecha = "1600" + Br(168);
  for (const int caso : {0, 1, 2}) {
    SCOPED_TRACE(caso);
    AmbienteYanco a;
    a.ecf.AbreCupom();
    a.ecf.VendeItem("1", "A", "01", 1, 10);
    if (caso == 1) a.impressora.Erros[fecha] = "43";
    PerdeRespostaYanco(a, fecha, caso == 2);
    const size_t m = a.Marca();
    if (caso == 0) {
      EXPECT_NO_THROW(a.ecf.FechaRelatorio());
    } else if (caso == 1) {
      EXPECT_PASSO_NAO_FEITO(a.ecf.FechaRelatorio(), "");
    } else {
      EXPECT_THROW(a.ecf.FechaRelatorio(), EVornECFResultadoDesconhecido);
    }
    a.Linha()->AntesDeEnviar = nullptr;
    a.Linha()->FalhaNaOperacao = 0;
    EXPECT_EQ(VezesYanco(a.ComandosDesde(m), fecha), 1);
    EXPECT_EQ(a.impressora.Recibo, caso == 1 ? '2' : '0');
  }
}

TEST(YancoOperacoes, GavetaVeraoOperadorEMemoriaFiscal) {
  AmbienteYanco a;
  size_t m = a.Marca();
  a.ecf.ECF()->AbreGaveta();
  a.ecf.ECF()->MudaHorarioVerao();
  a.ecf.ECF()->MudaHorarioVerao(true);   // already on: nothing
  a.ecf.ECF()->MudaHorarioVerao(false);
  a.ecf.ECF()->IdentificaOperador("ANA\x01");
  a.ecf.ECF()->LeituraMemoriaFiscal(EncodeDate(2026, 12, 1), EncodeDate(2026, 12, 14));
  a.ecf.ECF()->LeituraMemoriaFiscal(3, 12);
  a.ecf.ECF()->CancelaImpressaoCheque();
  EXPECT_EQ(a.ComandosDesde(m), (V{"26", "34070", "081", "34070", "34070", "34070", "080", "11ANA" + Br(10),
                                   "28011226141226" "00000000" "0", "28000000000000" "0003" "0012" "1"}));
  TLinhas linhas = {"velha"};
  a.ecf.ECF()->LeituraMemoriaFiscalSerial(1, 2, linhas);
  EXPECT_EQ(linhas, (V{"LEITURA DA MEMORIA FISCAL", "REDUCAO 0001", "FIM"}));
}
