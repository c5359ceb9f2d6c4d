// ICash documents through the component: a fiscal receipt with its exact
// commands and command log, the consumer, closing texts, the non-fiscal
// receipt, reports, the linked receipt, readings and the Z clock field.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "icash/FixtureICash.h"

using namespace vorn;
using namespace vorn::teste;
using V = std::vector<std::string>;

namespace {
std::string Br(int n) { return std::string(static_cast<size_t>(n), ' '); }
std::string Slot(const std::string& linha) { return "0" + linha + Br(48 - static_cast<int>(linha.size())); }
}  // namespace

TEST(ICashCupom, CupomInteiroComandosELog) {
  AmbienteICash a;
  sim::PastaTemporaria pasta;
  const std::string log = pasta / "log.txt";
  std::string t18 = "T01", t07 = "T2";
  a.D()->AchaAliquota(t18);
  a.D()->AchaAliquota(t07);
  a.ecf.FormasPagamento();
  a.ecf.SetArqLOG(log);
  const size_t m = a.Marca();
  const size_t q = a.impressora.Quadros.size();

  a.ecf.AbreCupom();
  a.ecf.VendeItem("7891000100103", "ARROZ TIPO 1 5KG", t18, 2, 21.90);
  a.ecf.VendeItem("789", "FEIJAO", t07, 3, 0.333, 10, "KG", "%", "D");
  a.ecf.VendeItem("123", "AGUA", t18, 1, 2.5, 0.25, "UN", "$", "A");
  a.ecf.SubtotalizaCupom(-1.5);
  a.ecf.EfetuaPagamento("01", 50);
  a.ecf.FechaCupom("OBRIGADO\nVOLTE SEMPRE");

  V proprios;
  for (const std::string& c : a.ComandosDesde(m))
    if (c != "10" && c != "2E" && c.rfind("67", 0) != 0) proprios.push_back(c);
  EXPECT_EQ(proprios, (V{
                          "200",
                          "21" "7891000100103 " "ARROZ TIPO 1 5KG" + Br(12) + "0002000" "   " "00002190" "2" "T18,00%",
                          "21" "789           " "FEIJAO" + Br(22) + "0003000" "KG " "00000333" "3" "T07,00%",
                          "26" "1" "1000" "000000000000" "002",
                          "21" "123           " "AGUA" + Br(24) + "0001000" "UN " "00000250" "2" "T18,00%",
                          "26" "4" "0000" "000000000025" "003",
                          "27" "2" "0000" "000000000150",
                          "22" "01" "0000000005000",
                          "23" + Slot("OBRIGADO") + Slot("VOLTE SEMPRE") + Slot("") + Slot(""),
                          "17",
                      }));
  EXPECT_EQ(a.impressora.Status, '0');
  EXPECT_EQ(a.ecf.Estado(), estLivre);

  // The log: one TX line per frame received, in order.
  EXPECT_EQ(LinhasTX(log), QuadrosComoNoLog(a.impressora.Quadros, q));
}

TEST(ICashCupom, ConsumidorTextosLongosECancelamentos) {
  AmbienteICash a;
  a.ecf.ECF()->Consumidor()->AtribuiConsumidor("123.456.789-01", "FULANO", "RUA A, 1");
  size_t m = a.Marca();
  a.D()->AbreCupom();
  V c = a.ComandosDesde(m);
  // The COO before the opening: the one reading that settles it if its
  // reply is lost.
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0], "67002");
  EXPECT_EQ(c[2], "2C" "FULANO" + Br(24) + "RUA A, 1" + Br(71) + Br(18) + "123.456.789-01");
  // Sent once: closing does not send it again.
  std::string t = "T1";
  a.D()->AchaAliquota(t);
  a.D()->VendeItem("1", "A", t, 1, 10);
  a.D()->EfetuaPagamento("01", 10);
  m = a.Marca();
  std::string texto;
  for (int i = 1; i <= 6; ++i) texto += "LINHA " + std::to_string(i) + "\n";
  a.D()->FechaCupom(texto);
  c = a.ComandosDesde(m);
  EXPECT_EQ(c, (V{"23" + Slot("LINHA 1") + Slot("LINHA 2") + Slot("LINHA 3") + Slot("LINHA 4"),
                  "23" + Slot("LINHA 5") + Slot("LINHA 6") + Slot("") + Slot(""), "17"}));
  // A CNPJ.
  a.ecf.ECF()->Consumidor()->AtribuiConsumidor("12345678000199", "", "");
  m = a.Marca();
  a.D()->AbreCupom();
  EXPECT_EQ(a.ComandosDesde(m)[2].substr(111), "12.345.678/0001-99" + Br(14));
  // Cancelling: the open receipt with "29", the last one with "2A" (the
  // day's cancellations read before it, what settles it); the receipt just
  // cancelled is not there to cancel again, and the printer refuses it.
  m = a.Marca();
  a.D()->CancelaCupom();
  EXPECT_THROW(a.D()->CancelaCupom(), EVornECFSemResposta);
  EXPECT_EQ(a.ComandosDesde(m), (V{"10", "29", "10", "67011", "2A"}));
  a.impressora.Status = '2';
  a.impressora.Itens.resize(2);
  m = a.Marca();
  // The subtotal unknown since the cancel: read before the item cancel.
  a.D()->CancelaItemVendido(2);
  EXPECT_EQ(a.ComandosDesde(m), (V{"2E", "25002"}));
}

TEST(ICashCupom, CamposQueNaoCabemNaoSaem) {
  AmbienteICash a;
  a.ecf.AbreCupom();
  const size_t m = a.Marca();
  FalhaCom<EVornECFCMDInvalido>([&] { a.D()->VendeItem("1", "A", "T18,00%", 10000, 1); },
                                "Quantidade deve ser inferior a 9999.");
  EXPECT_THROW(a.D()->VendeItem("123456789012345", "A", "T18,00%", 1, 1), EVornECFCMDInvalido);
  EXPECT_THROW(a.D()->VendeItem("1", "A", "01", 1, 1), EVornECFCMDInvalido);
  EXPECT_THROW(a.D()->VendeItem("1", "A", "T18,00%", 1, 1, 0, "KGS2"), EVornECFCMDInvalido);
  EXPECT_THROW(a.D()->VendeItem("1", "A", "T18,00%", 1, 1000000), EVornECFCMDInvalido);
  EXPECT_THROW(a.D()->EfetuaPagamento("001", 1), EVornECFCMDInvalido);
  EXPECT_THROW(a.D()->CancelaItemVendido(-1), EVornECFCMDInvalido);
  EXPECT_THROW(a.D()->LeituraMemoriaFiscal(1, 10000), EVornECFCMDInvalido);
  EXPECT_EQ(a.Marca(), m);
}

TEST(ICashNaoFiscal, ComprovanteNaoFiscalESuprimento) {
  AmbienteICash a;
  size_t m = a.Marca();
  a.D()->AbreNaoFiscal();
  a.D()->RegistraItemNaoFiscal("01", 12.5);
  a.D()->SubtotalizaNaoFiscal(1);
  a.D()->EfetuaPagamentoNaoFiscal("01", 13.5);
  a.D()->FechaNaoFiscal("");
  // After the close, the receipt's COO: the receipt a cancel of the last one
  // may reach.
  EXPECT_EQ(a.ComandosDesde(m), (V{"67002", "30", "31" "000000001250" "01", "37" "4" "0000" "000000000100",
                                   "32" "01" "0000000001350", "18", "67002"}));
  m = a.Marca();
  a.D()->Suprimento("TROCO\nDO DIA", "suprimento ", 100, "DINHEIRO");
  V c = a.ComandosDesde(m);
  ASSERT_GE(c.size(), 2u);
  EXPECT_EQ(c[c.size() - 2], "41" "01" "01" "0000000010000" + Slot("TROCO") + Slot("DO DIA") + Slot("") + Slot(""));
  EXPECT_EQ(c.back(), "67002");
  FalhaCom<Exception>([&] { a.D()->EmiteComprovanteNaoFiscalDescricao("", "XX", 1, "DINHEIRO"); },
                      "Não existe nenhum Comprovante Não Fiscal cadastrado como: \"XX\"");
  FalhaCom<Exception>([&] { a.D()->EmiteComprovanteNaoFiscalDescricao("", "SANGRIA", 1, "PIX"); },
                      "Não existe nenhuma Forma de Pagamento cadastrada como: \"PIX\"");
  a.impressora.Status = '7';
  m = a.Marca();
  a.D()->CancelaNaoFiscal();
  // The open receipt was cancelled: the one finished before it is no
  // longer the last document, and a second cancel sends nothing.
  EXPECT_THROW(a.D()->CancelaNaoFiscal(), EVornECFSemResposta);
  EXPECT_EQ(a.ComandosDesde(m), (V{"10", "38", "10"}));
}

// "39" cancels the last receipt the printer finished: it goes only while
// that is the non-fiscal receipt just closed.
TEST(ICashNaoFiscal, CancelaOEncerradoSoEnquantoForOUltimoDocumento) {
  const std::string recusa =
      "Nenhum Comprovante Não Fiscal a cancelar na Impressora ICash: o último documento não é um comprovante "
      "não fiscal encerrado.";
  {
    // Just closed: cancelled, once.
    AmbienteICash a;
    a.D()->EmiteComprovanteNaoFiscalDescricao("", "SANGRIA", 10, "DINHEIRO");
    const sim::Livros antes = a.impressora.LivrosDaImpressora();
    size_t m = a.Marca();
    a.D()->CancelaNaoFiscal();
    // The types' totals are read first: they settle a cancel whose reply is lost.
    V esperados{"10", "67002"};
    for (int n = 45; n <= 64; ++n) esperados.push_back("670" + std::to_string(n));
    esperados.push_back("39");
    EXPECT_EQ(a.ComandosDesde(m), esperados);
    EXPECT_EQ(a.impressora.LivrosDaImpressora().NaoFiscaisCancelados, antes.NaoFiscaisCancelados + 1);
    m = a.Marca();
    EXPECT_FALHA(a.D()->CancelaNaoFiscal(), EVornECFSemResposta, recusa);
    EXPECT_EQ(a.ComandosDesde(m), (V{"10"}));
  }
  {
    // A fiscal receipt after it: the cancel would reach the sale.
    AmbienteICash a;
    a.D()->EmiteComprovanteNaoFiscalDescricao("", "SANGRIA", 10, "DINHEIRO");
    a.ecf.AbreCupom();
    a.ecf.VendeItem("1", "ARROZ", "T18,00%", 1, 10.00);
    a.ecf.SubtotalizaCupom();
    a.ecf.EfetuaPagamento("01", 10.00);
    a.ecf.FechaCupom();
    const sim::Livros antes = a.impressora.LivrosDaImpressora();
    const size_t m = a.Marca();
    EXPECT_FALHA(a.D()->CancelaNaoFiscal(), EVornECFSemResposta, recusa);
    EXPECT_EQ(a.ComandosDesde(m), (V{"10", "67002"}));
    const sim::Livros depois = a.impressora.LivrosDaImpressora();
    EXPECT_EQ(depois.CuponsCancelados, antes.CuponsCancelados);
    EXPECT_EQ(depois.NaoFiscaisCancelados, antes.NaoFiscaisCancelados);
    EXPECT_EQ(depois.CancelamentosCent, antes.CancelamentosCent);
  }
}

TEST(ICashRelatorios, GerencialVinculadoEFechamento) {
  AmbienteICash a;
  size_t m = a.Marca();
  a.ecf.AbreRelatorioGerencial();
  a.ecf.LinhaRelatorioGerencial("UM\nDOIS\x01");
  a.ecf.FechaRelatorio();
  V c;
  // The COO is read before each opening: it settles a reply lost.
  for (const std::string& s : a.ComandosDesde(m))
    if (s != "10" && s != "67002") c.push_back(s);
  EXPECT_EQ(c, (V{"5601", "570UM" + Br(46), "570DOIS " + Br(43), "58"}));
  m = a.Marca();
  a.D()->AbreCupomVinculado("123", "02", "", 10);
  a.D()->LinhaCupomVinculado("VIA CLIENTE");
  a.D()->FechaRelatorio();
  a.D()->FechaRelatorio();  // nothing open: nothing sent but the state
  EXPECT_EQ(a.ComandosDesde(m),
            (V{"67002", "47" "02" "01" "0000000001000" "123", "420VIA CLIENTE" + Br(37), "10", "43", "10"}));
}

TEST(ICashRelatorios, LeiturasEReducaoZ) {
  AmbienteICash a;
  TLinhas linhas = {"velha"};
  a.impressora.TextoLeitura = std::string("LEITURA X\r\nTOTAL\0 0,00\r\nFIM", 27);
  a.D()->LeituraXSerial(linhas);
  EXPECT_EQ(linhas, (V{"LEITURA X", "TOTAL  0,00", "FIM"}));
  EXPECT_FALSE(a.ICash()->ModoRelatorio());
  a.D()->LeituraMemoriaFiscalSerial(1, 5, linhas);
  EXPECT_EQ(linhas.front(), "LEITURA X");
  // A report reply may come in pieces.
  a.impressora.TamanhoPedaco = 5;
  a.D()->LeituraMemoriaFiscalSerial(EncodeDate(2026, 1, 1), EncodeDate(2026, 2, 1), linhas);
  EXPECT_EQ(linhas.back(), "FIM");
  a.impressora.TamanhoPedaco = 0;

  size_t m = a.Marca();
  a.D()->LeituraX();
  a.D()->LeituraMemoriaFiscal(EncodeDate(2026, 12, 1), EncodeDate(2026, 12, 14), true);
  a.D()->LeituraMemoriaFiscal(3, 12);
  a.D()->PulaLinhas(150);
  a.D()->AbreGaveta();
  EXPECT_EQ(a.ComandosDesde(m), (V{"510", "55" "01122026" "14122026" "1", "54" "0003" "0012" "0", "4499", "45"}));

  // The clock field of the Z: behind, ahead, none.
  const TDateTime relogio = EncodeDate(2026, 12, 14) + EncodeTime(10, 0, 0, 0);
  struct Caso {
    TDateTime dataHora;
    std::string campo;
  };
  for (const Caso& c : std::vector<Caso>{{IncSecond(relogio, -3), "13"}, {IncSecond(relogio, 10), "05"}, {0, "00"},
                                         {relogio, "00"}}) {
    a.impressora.Status = '0';
    m = a.Marca();
    a.D()->ReducaoZ(c.dataHora);
    EXPECT_EQ(a.ComandosDesde(m).back(), "72" + c.campo);
  }
}

TEST(ICashOperacoes, OperadorEVerao) {
  AmbienteICash a;
  a.impressora.Operador = "CAIXA     ";
  size_t m = a.Marca();
  a.D()->IdentificaOperador("caixa");
  a.D()->IdentificaOperador("MARIA");
  a.D()->MudaHorarioVerao(false);
  a.D()->MudaHorarioVerao(true);
  EXPECT_EQ(a.ComandosDesde(m), (V{"67090", "67090", "70MARIA     ", "67082", "67082", "71"}));
  EXPECT_TRUE(a.impressora.Verao);
}

// The reply to an item carries the number the printer gave it in a frame:
// read in pieces, the status and error bytes alone are not the whole reply,
// and the discount still names the right item. A number that cannot be read
// fails as the printer's error naming it, after the item was sold.
TEST(ICashCupom, DescontoDoItemPeloNumeroDaResposta) {
  AmbienteICash a;
  a.ecf.AbreCupom();
  a.impressora.TamanhoPedaco = 2;
  a.impressora.PausaPedacoMs = 300;
  size_t m = a.Marca();
  const int acks = a.impressora.AcksRecebidos;
  a.D()->VendeItem("1", "A", "T18,00%", 1, 10, 1, "UN", "$", "D");
  EXPECT_EQ(a.ComandosDesde(m).back(), "26" "2" "0000" "000000000100" "001");
  EXPECT_EQ(a.impressora.AcksRecebidos, acks + 1);  // the item's frame was taken and acknowledged
  a.impressora.TamanhoPedaco = 0;

  a.impressora.DadosProximoItem = "X2ITEM";
  m = a.Marca();
  FalhaCom<EVornECFSemResposta>([&] { a.D()->VendeItem("2", "B", "T18,00%", 1, 10, 1, "UN", "$", "D"); },
                                "Erro retornado pela Impressora: ICash\r\n\r\nNúmero do item ilegível na resposta: X2I");
  EXPECT_EQ(a.ComandosDesde(m).size(), 1u);  // the item went, no discount on a guessed item
  EXPECT_EQ(a.impressora.Itens.size(), 2u);
}

namespace {
// Arms a fault on the line when the frame of `cmd` is written: the printer
// does not take it and the handshake comes garbled (NaoChega), or carries it out and its reply is lost
// (Perdida), or that and then the printer falls silent (Perdida, Muda).
enum class FalhaNoCancelamento { NaoChega, Perdida, PerdidaEMuda };
// With `soOInicio`, `cmd` is the beginning of the command (a command too long
// to be told whole).
void ArmaFalhaNoQuadro(AmbienteICash& a, const std::string& cmd, FalhaNoCancelamento f, bool soOInicio = false) {
  sim::LinhaScript* linha = a.bancada.Linha("COM1");
  ASSERT_NE(linha, nullptr);
  const std::string inicio = std::string(1, '\x02') + cmd + (soOInicio ? "" : "\x03");
  // The host may write a frame in pieces: the frame is told by what was
  // written up to its ETX, and the fault lasts until the next frame begins.
  linha->AntesDeEnviar = [&a, linha, inicio, f, escrito = std::string(), visto = false](const std::string& b) mutable {
    if (visto) {
      if (b.find('\x02') != std::string::npos) a.impressora.Silencioso = f == FalhaNoCancelamento::PerdidaEMuda;
      return;
    }
    const bool achou = (escrito + b).find(inicio) != std::string::npos;
    escrito = (escrito + b).substr(escrito.size() + b.size() > 16 ? escrito.size() + b.size() - 16 : 0);
    if (!achou) return;
    visto = true;
    if (f == FalhaNoCancelamento::NaoChega) {
      // Its handshake garbled: the printer did not take the frame.
      a.impressora.HandshakeDe = 0x33;
      a.impressora.FalhasHandshake = 1;
      return;
    }
    linha->Respostas = 0;
    linha->FalhaNaOperacao = 2;  // the reply after the handshake
    linha->Falha = sim::LinhaScript::TipoFalha::RespostaPerdida;
  };
}
}  // namespace

// The cancel of the last non-fiscal receipt whose exchange failed is settled
// by the types' totals: lower, the cancel stands and is not sent again;
// unchanged, it was not made and the failure goes on; unreadable, the outcome
// is unknown and nothing goes again.
TEST(ICashNaoFiscal, CancelamentoDoEncerradoSemRespostaSeLiquidaPelosTotais) {
  const struct {
    const char* nome;
    FalhaNoCancelamento falha;
    int cancelados;
  } casos[] = {
      {"resposta perdida, cancelado", FalhaNoCancelamento::Perdida, 1},
      {"handshake estragado, nao cancelado", FalhaNoCancelamento::NaoChega, 0},
      {"resposta perdida e impressora muda", FalhaNoCancelamento::PerdidaEMuda, 1},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteICash a;
    a.D()->EmiteComprovanteNaoFiscalDescricao("", "SANGRIA", 10, "DINHEIRO");
    const sim::Livros antes = a.impressora.LivrosDaImpressora();
    ArmaFalhaNoQuadro(a, "39", c.falha);
    const size_t m = a.Marca();
    switch (c.falha) {
      case FalhaNoCancelamento::Perdida: EXPECT_NO_THROW(a.D()->CancelaNaoFiscal()); break;
      case FalhaNoCancelamento::NaoChega:
        EXPECT_TRUE((Falha<EVornECFSemResposta, EVornECFResultadoDesconhecido>(
            [&] { a.D()->CancelaNaoFiscal(); }, "EVornECFSemResposta", "(ACK = 51)", true)));
        break;
      case FalhaNoCancelamento::PerdidaEMuda:
        EXPECT_THROW(a.D()->CancelaNaoFiscal(), EVornECFResultadoDesconhecido);
        break;
    }
    a.bancada.Linha("COM1")->AntesDeEnviar = nullptr;
    a.impressora.Silencioso = false;
    const V cmds = a.ComandosDesde(m);
    EXPECT_EQ(std::count(cmds.begin(), cmds.end(), "39"), c.cancelados);
    const sim::Livros depois = a.impressora.LivrosDaImpressora();
    EXPECT_EQ(depois.NaoFiscaisCancelados, antes.NaoFiscaisCancelados + c.cancelados);
    EXPECT_EQ(depois.NaoFiscalCent, antes.NaoFiscalCent - 1000 * c.cancelados);
  }
}

// A report or a linked receipt opened whose reply is lost: the COO settles
// it. Done, the call returns; not taken, the failure goes on; unreadable,
// the outcome is unknown. The opening goes once at most.
TEST(ICashRelatorios, AberturaSemRespostaSeLiquidaPeloCOO) {
  const struct {
    const char* nome;
    std::string cmd;
    std::function<void(TVornECFClass*)> abre;
  } aberturas[] = {
      {"gerencial", "5601", [](TVornECFClass* d) { d->AbreRelatorioGerencial(0); }},
      {"vinculado", "47" "02" "01" "0000000001000" "123",
       [](TVornECFClass* d) { d->AbreCupomVinculado("123", "02", "", 10); }},
  };
  const struct {
    FalhaNoCancelamento falha;
    int resultado;  // 0 returns, 1 the failure, 2 outcome unknown
    int coo;        // what the COO moved
  } casos[] = {
      {FalhaNoCancelamento::Perdida, 0, 1},
      {FalhaNoCancelamento::NaoChega, 1, 0},
      {FalhaNoCancelamento::PerdidaEMuda, 2, 1},
  };
  for (const auto& ab : aberturas) {
    for (const auto& c : casos) {
      SCOPED_TRACE(std::string(ab.nome) + " " + std::to_string(static_cast<int>(c.falha)));
      AmbienteICash a;
      const int coo = a.impressora.COO;
      // The linked receipt's frame is told by its start.
      ArmaFalhaNoQuadro(a, ab.cmd.substr(0, 6), c.falha, ab.cmd.size() > 6);
      const size_t m = a.Marca();
      int resultado = 0;
      try {
        ab.abre(a.D());
      } catch (const EVornECFResultadoDesconhecido&) {
        resultado = 2;
      } catch (const EVornECFSemResposta&) {
        resultado = 1;
      }
      a.bancada.Linha("COM1")->AntesDeEnviar = nullptr;
      a.impressora.Silencioso = false;
      EXPECT_EQ(resultado, c.resultado);
      EXPECT_EQ(a.impressora.COO, coo + c.coo);
      const V cmds = a.ComandosDesde(m);
      EXPECT_EQ(std::count(cmds.begin(), cmds.end(), ab.cmd), c.coo);
    }
  }
}
