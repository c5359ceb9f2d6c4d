// The driver base: construction contract, neutral values, the not-implemented
// error naming each operation, the refusals, the operations that lead to
// others, the tables read on first use, and activation of the device.
#include <gtest/gtest.h>

#include "apoio/Falha.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/VornECF.h"
#include "core/VornECFClass.h"
#include "core/VornUtil.h"
#include "platform/DataHora.h"
#include "apoio/PastaTemporaria.h"
#include "sim/Simulacao.h"

using namespace vorn;

namespace {

using sim::PastaTemporaria;

// A driver that shows what the base keeps and records what reaches the
// operations that other operations lead to.
class DriverTeste : public TVornECFClass {
public:
  using TVornECFClass::ComparaContador;
  using TVornECFClass::LarguraDesconhecida;
  using TVornECFClass::TApuracao;
  using TVornECFClass::TVornECFClass;

  // Writes the model text and the MFD flag straight into the base's fields, so tests can see how
  // DescricaoModelo and the error texts are built from them.
  void DefineModelo(const std::string& texto, bool mfd) {
    fpModeloStr = texto;
    fpMFD = mfd;
  }
  // Returns the pointer the base keeps, so a test can compare it by address with the owner's font.
  const TFonte* Fonte() const { return fpFormMsgFonte; }
  // Returns the colour value the base stored at construction; a later change on the owner must not
  // show here.
  TCor Cor() const { return fpFormMsgColor; }
  // Reads the raw state field, not the Estado() getter, so the initial value is seen as stored.
  TVornECFEstado EstadoGuardado() const { return fpEstado; }
  // Time of the last paper-low notice; 0 until any notice is given.
  TDateTime UltimoAvisoPoucoPapel() const { return fpUltimoAvisoPoucoPapel; }
  // Tells whether the rate table was ever built, without calling Aliquotas(), which would read it.
  bool TemAliquotas() const { return fpAliquotas != nullptr; }
};

// Overrides only the fiscal steps, to see the non-fiscal ones reach them.
class DriverPassos : public DriverTeste {
public:
  using DriverTeste::DriverTeste;
  // Each call that reaches an overridden fiscal step, in order, with its arguments. Numbers go
  // through FloatToStr/IntToStr and the flag becomes "1" or "0".
  std::vector<std::string> Chamadas;

  void SubtotalizaCupom(double d, const std::string& m) override {
    Chamadas.push_back("SubtotalizaCupom(" + FloatToStr(d) + "," + m + ")");
  }
  void EfetuaPagamento(const std::string& c, double v, const std::string& o, bool i) override {
    Chamadas.push_back("EfetuaPagamento(" + c + "," + FloatToStr(v) + "," + o + "," + (i ? "1" : "0") + ")");
  }
  void FechaCupom(const std::string& o, int c) override {
    Chamadas.push_back("FechaCupom(" + o + "," + IntToStr(c) + ")");
  }
  void CancelaCupom() override { Chamadas.push_back("CancelaCupom"); }
  // The step that Suprimento is expected to lead to, with its four arguments passed unchanged.
  void EmiteComprovanteNaoFiscalDescricao(const std::string& obs, const std::string& cnf, double v,
                                          const std::string& fpg) override {
    Chamadas.push_back("EmiteComprovanteNaoFiscalDescricao(" + obs + "," + cnf + "," + FloatToStr(v) + "," + fpg +
                       ")");
  }
};

// Tables filled as a printer would, with counts of the reads.
class DriverTabelas : public DriverTeste {
public:
  using DriverTeste::DriverTeste;
  // Counters of each reader's calls; the cache tests use them to tell a first read from a reuse.
  int LeiturasAliquotas = 0;
  int LeiturasCNF = 0;
  int LeiturasTotaisCNF = 0;
  // When set, the matching reader throws EVornECFSemResposta, as a printer that stops answering
  // would.
  bool FalhaAliquotas = false;
  bool FalhaCNF = false;

  // Calls the base reader first, which replaces the list with a fresh empty one, then adds one
  // rate, "01" at 18. The failure is raised only after that rate is in the list, so the test can
  // see that a half-filled table is not kept.
  void LerAliquotas() override {
    ++LeiturasAliquotas;
    TVornECFClass::LerAliquotas();
    auto a = std::make_unique<TVornECFAliquota>();
    a->Indice = "01";
    a->Aliquota = 18;
    fpAliquotas->Add(std::move(a));
    if (FalhaAliquotas) throw EVornECFSemResposta("Impressora Teste não está respondendo");
  }
  // Fails before adding anything when FalhaCNF is set; otherwise the list holds two receipts,
  // SANGRIA then SUPRIMENTO.
  void LerComprovantesNaoFiscais() override {
    ++LeiturasCNF;
    TVornECFClass::LerComprovantesNaoFiscais();
    if (FalhaCNF) throw EVornECFSemResposta("falhou");
    for (const char* d : {"SANGRIA", "SUPRIMENTO"}) {
      auto c = std::make_unique<TVornECFComprovanteNaoFiscal>();
      c->Descricao = d;
      fpComprovantesNaoFiscais->Add(std::move(c));
    }
  }
  // Reaches the list through ComprovantesNaoFiscais(), which reads it on first use, and writes
  // totals 1.5 and 2.25 into its two items. TotalNaoFiscal is expected to add them to 3.75.
  void LerTotaisComprovanteNaoFiscal() override {
    ++LeiturasTotaisCNF;
    auto* lista = ComprovantesNaoFiscais();
    lista->Items(0)->Total = 1.5;
    lista->Items(1)->Total = 2.25;
  }
};

// Builds the expected not-implemented text: the operation name and the model description joined by
// CRLF breaks, then the forum address. The address is read from EnderecoForum when this is called,
// so it follows any DefineEnderecoForum made before.
std::string MsgNaoImplementado(const std::string& nome, const std::string& modelo) {
  return "Procedure: " + nome + " \r\n não implementada para a Impressora: " + modelo +
         "\r\n\r\nAjude no desenvolvimento do VornECF. \r\nAcesse nosso Forum em: " + EnderecoForum();
}

// The members are built in order. The bench exists before ecf and is destroyed after it, so the
// component and its device run on the simulated clock and ports for their whole life.
class DriverBaseTest : public ::testing::Test {
protected:
  sim::Bancada bancada;  // simulated clock and ports, before the component
  PastaTemporaria pasta;
  // Every driver in these tests must be created with ecf as its owner; any other owner is refused
  // at construction.
  TVornECF ecf;
};

// ---- construction ----

TEST_F(DriverBaseTest, SoPodeSerCriadoPorTVornECF) {
  // Both a foreign component and a null owner must be refused with the same message.
  TComponent outro;
  for (TComponent* dono : {&outro, static_cast<TComponent*>(nullptr)}) {
    try {
      // Construction must throw; reaching the next line means the contract was not enforced.
      DriverTeste d(dono);
      ADD_FAILURE() << "criado sem TVornECF";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Essa Classe deve ser instanciada por TVornECF");
    }
  }
}

// Every line setting is first moved away from its default, so the driver's constructor can be seen
// to reset them.
TEST_F(DriverBaseTest, CriarRestauraALinhaDoDevice) {
  ecf.Device()->SetBaud(115200);
  ecf.Device()->SetData(7);
  ecf.Device()->SetParity(pEven);
  ecf.Device()->SetStop(s2);
  ecf.Device()->SetHandShake(hsRTS_CTS);
  ecf.Device()->SetTimeOut(9);
  DriverTeste d(&ecf);
  // After construction the line reads 9600 baud, 8 data bits, no parity, 1 stop bit and no
  // handshake, with hardware flow off.
  EXPECT_EQ(ecf.Device()->Baud(), 9600);
  EXPECT_EQ(ecf.Device()->Data(), 8);
  EXPECT_EQ(ecf.Device()->Parity(), pNone);
  EXPECT_EQ(ecf.Device()->Stop(), s1);
  EXPECT_EQ(ecf.Device()->HandShake(), hsNenhum);
  EXPECT_FALSE(ecf.Device()->HardFlow());
  EXPECT_EQ(ecf.Device()->TimeOut(), 9);  // not a line setting
  // The driver does not hold a device of its own; it uses the owner's, the same pointer.
  EXPECT_EQ(d.Device(), ecf.Device());
  EXPECT_EQ(d.Owner(), &ecf);
}

// The font is shared with the owner by pointer, while the colour is copied once. After the owner
// turns black, the driver still reads 0x123456.
TEST_F(DriverBaseTest, FonteEhADoDonoECorEhCopia) {
  ecf.SetFormMsgColor(0x123456);
  DriverTeste d(&ecf);
  EXPECT_EQ(d.Fonte(), &ecf.FormMsgFonte());
  ecf.SetFormMsgColor(clBlack);
  EXPECT_EQ(d.Cor(), 0x123456u);
}

TEST_F(DriverBaseTest, ValoresIniciais) {
  DriverTeste d(&ecf);
  EXPECT_TRUE(d.ReTentar());
  EXPECT_TRUE(d.BloqueiaMouseTeclado());
  EXPECT_TRUE(d.ExibeMensagem());
  EXPECT_EQ(d.TempoInicioMsg(), 3);
  EXPECT_EQ(d.IntervaloAposComando(), 100);
  EXPECT_EQ(d.MsgAguarde(), "Aguardando a resposta da Impressora: %d segundos");
  EXPECT_EQ(d.MsgTrabalhando(), "Impressora está trabalhando");
  EXPECT_EQ(d.MsgRelatorio(), "Imprimindo %s  %dª Via ");
  EXPECT_EQ(d.PausaRelatorio(), 5);
  EXPECT_EQ(d.LinhasEntreCupons(), 7);
  // Zero here is the stored default of MaxLinhasBuffer, not a count taken from a printer.
  EXPECT_EQ(d.MaxLinhasBuffer(), 0);
  EXPECT_EQ(d.MsgPausaRelatorio(), "Destaque a %dª via, <ENTER> proxima, %d seg.");
  EXPECT_EQ(d.MsgPoucoPapel(), 30);
  EXPECT_FALSE(d.DescricaoGrande());
  EXPECT_EQ(d.Operador(), "");
  EXPECT_FALSE(d.ArredondaPorQtd());
  EXPECT_EQ(d.DecimaisPreco(), 3);
  EXPECT_EQ(d.DecimaisQtd(), 3);
  EXPECT_EQ(d.ArqLOG(), "");
  EXPECT_FALSE(d.OnMsgAguarde);
  EXPECT_FALSE(d.OnAguardandoRespostaChange);
  EXPECT_FALSE(d.OnMsgPoucoPapel);
  EXPECT_FALSE(d.OnMsgRetentar);

  // These values belong to the driver's runtime state rather than its configuration: inactive, not
  // initialised, 48 columns, and the default model text.
  EXPECT_FALSE(d.Ativo());
  EXPECT_EQ(d.EstadoGuardado(), estNaoInicializada);
  EXPECT_EQ(d.Colunas(), 48);
  EXPECT_EQ(d.ModeloStr(), "Não Definido");
  EXPECT_EQ(d.RFDID(), "");
  EXPECT_FALSE(d.MFD());
  EXPECT_FALSE(d.ImpressoraTermica());
  EXPECT_FALSE(d.AguardaImpressao());
  EXPECT_FALSE(d.AguardandoResposta());
  EXPECT_EQ(d.ComandoEnviado(), "");
  EXPECT_EQ(d.RespostaComando(), "");
  EXPECT_EQ(d.OperacaoLog(), "");
  EXPECT_EQ(d.UltimoAvisoPoucoPapel(), 0);
  EXPECT_FALSE(d.TemAliquotas());
  // The customer and bar-code objects exist from construction on, but start empty.
  ASSERT_NE(d.Consumidor(), nullptr);
  EXPECT_FALSE(d.Consumidor()->ConsumidorAtribuido());
  ASSERT_NE(d.CodBarras(), nullptr);
  EXPECT_FALSE(d.CodBarras()->TemCodigo());
  EXPECT_FALSE(d.FormMsgExiste());
}

// The driver keeps no time-out of its own; it writes and reads the device's value in both
// directions. Setting 0 reads back as 1.
TEST_F(DriverBaseTest, TimeOutEhODoDevice) {
  DriverTeste d(&ecf);
  d.SetTimeOut(8);
  EXPECT_EQ(ecf.Device()->TimeOut(), 8);
  ecf.Device()->SetTimeOut(4);
  EXPECT_EQ(d.TimeOut(), 4);
  d.SetTimeOut(0);
  EXPECT_EQ(d.TimeOut(), 1);
}

// ---- neutral values ----

TEST_F(DriverBaseTest, ValoresNeutros) {
  // The plain base class with no overrides, so each getter gives the neutral value the base
  // returns without asking a printer.
  TVornECFClass d(&ecf);
  // Pairs of expected text and getter. NumECF, NumLoja and NumCRO give "001", NumCRZ gives five
  // zeros, and the rest are empty or the undefined-model text.
  const std::vector<std::pair<std::string, std::function<std::string()>>> textos = {
      {"", [&] { return d.NumCupom(); }},       {"001", [&] { return d.NumECF(); }},
      {"001", [&] { return d.NumLoja(); }},     {"", [&] { return d.NumSerie(); }},
      {"", [&] { return d.NumVersao(); }},      {"", [&] { return d.CNPJ(); }},
      {"", [&] { return d.IE(); }},             {"", [&] { return d.IM(); }},
      {"", [&] { return d.Cliche(); }},         {"", [&] { return d.NumUsuario(); }},
      {"", [&] { return d.SubModeloECF(); }},   {"", [&] { return d.PAF(); }},
      {"001", [&] { return d.NumCRO(); }},      {"", [&] { return d.NumCCF(); }},
      {"", [&] { return d.NumGNF(); }},         {"", [&] { return d.NumGRG(); }},
      {"", [&] { return d.NumCDC(); }},         {"00000", [&] { return d.NumCRZ(); }},
      {"", [&] { return d.NumCOOInicioDia(); }}, {"Não Definido", [&] { return d.DescricaoModelo(); }},
  };
  // The index in the message identifies which pair differed.
  for (size_t i = 0; i < textos.size(); ++i) EXPECT_EQ(textos[i].second(), textos[i].first) << "texto " << i;

  // Every numeric getter of the base gives 0. NumUltimoItem is cast to double so it fits the same
  // list.
  const std::vector<std::function<double()>> zeros = {
      [&] { return d.Subtotal(); },
      [&] { return d.TotalPago(); },
      [&] { return d.GrandeTotal(); },
      [&] { return d.VendaBruta(); },
      [&] { return d.TotalAcrescimos(); },
      [&] { return d.TotalCancelamentos(); },
      [&] { return d.TotalDescontos(); },
      [&] { return d.TotalSubstituicaoTributaria(); },
      [&] { return d.TotalNaoTributado(); },
      [&] { return d.TotalIsencao(); },
      [&] { return d.TotalNaoFiscal(); },  // its reader is not implemented: 0
      [&] { return d.TotalAcrescimosISSQN(); },
      [&] { return d.TotalCancelamentosISSQN(); },
      [&] { return d.TotalDescontosISSQN(); },
      [&] { return d.TotalIsencaoISSQN(); },
      [&] { return d.TotalNaoTributadoISSQN(); },
      [&] { return d.TotalSubstituicaoTributariaISSQN(); },
      [&] { return static_cast<double>(d.NumUltimoItem()); },
  };
  for (size_t i = 0; i < zeros.size(); ++i) EXPECT_EQ(zeros[i](), 0.0) << "valor " << i;

  EXPECT_FALSE(d.SensorGaveta());
  EXPECT_FALSE(d.SensorPoucoPapel());
  EXPECT_FALSE(d.HorarioVerao());
  EXPECT_FALSE(d.Arredonda());
  // Of the sensors and flags, only SensorCheque is true in the base.
  EXPECT_TRUE(d.SensorCheque());
  EXPECT_EQ(d.Estado(), estNaoInicializada);

  const TDateTime agora = Now();  // simulated: does not move by itself
  // With no printer to ask, all three dates fall back to the current (simulated) time.
  EXPECT_EQ(d.DataHora(), agora);
  EXPECT_EQ(d.DataHoraSwBasico(), agora);
  EXPECT_EQ(d.DataMovimento(), agora);

  // IdentificaOperador does nothing in the base instead of raising the not-implemented error.
  EXPECT_NO_THROW(d.IdentificaOperador("Maria"));
}

// DescricaoModelo appends " MFD" to the model text when the MFD flag is set. The not-implemented
// message carries that full description.
TEST_F(DriverBaseTest, ModeloComMFD) {
  DriverTeste d(&ecf);
  d.DefineModelo("Bematech", false);
  EXPECT_EQ(d.DescricaoModelo(), "Bematech");
  d.DefineModelo("Bematech", true);
  EXPECT_EQ(d.DescricaoModelo(), "Bematech MFD");
  EXPECT_FALHA(d.AbreCupom(), EVornECFCMDInvalido, MsgNaoImplementado("AbreCupom", "Bematech MFD"));
}

// ---- not implemented ----

TEST_F(DriverBaseTest, NaoImplementadoNomeiaOperacaoEModelo) {
  // With no model set, the message names the default "Não Definido".
  TVornECFClass d(&ecf);
  EXPECT_FALHA(d.AbreCupom(), EVornECFCMDInvalido, MsgNaoImplementado("AbreCupom", "Não Definido"));
}

TEST_F(DriverBaseTest, EnderecoDoForumEhUmaConfiguracao) {
  // The forum address is a process-wide setting. It is saved here and put back at the end so other
  // tests keep the original text.
  const std::string antes = EnderecoForum();
  DefineEnderecoForum("http://exemplo.invalid/forum");
  TVornECFClass d(&ecf);
  EXPECT_FALHA(d.LeituraX(), EVornECFCMDInvalido, "Procedure: LeituraX \r\n não implementada para a Impressora: Não Definido\r\n\r\n"
                           "Ajude no desenvolvimento do VornECF. \r\nAcesse nosso Forum em: "
                           "http://exemplo.invalid/forum");
  DefineEnderecoForum(antes);
}

// Each unimplemented base operation raises EVornECFCMDInvalido naming itself. The names are those
// used in the message, not always the method name: ProgramaRelatorioGerencial reports
// "ProgramaRelatóriosGerenciais", the bool overload of MudaHorarioVerao carries its parameter
// list, and the date and number overloads share one name.
TEST_F(DriverBaseTest, CadaOperacaoNaoImplementadaSeNomeia) {
  TVornECFClass d(&ecf);
  TLinhas linhas;
  std::string texto = "x";
  TDateTime t = 46000;
  const std::vector<std::pair<std::string, std::function<void()>>> casos = {
      {"DadosUltimaReducaoZ", [&] { d.DadosUltimaReducaoZ(); }},
      {"EnviaComando_ECF", [&] { d.EnviaComando_ECF("A"); }},
      {"LerTotaisAliquota", [&] { d.LerTotaisAliquota(); }},
      {"ProgramaAliquota", [&] { d.ProgramaAliquota(18, 'T', ""); }},
      {"LerTotaisFormaPagamento", [&] { d.LerTotaisFormaPagamento(); }},
      {"ProgramaFormaPagamento", [&] { d.ProgramaFormaPagamento(texto, true, ""); }},
      {"ProgramaRelatóriosGerenciais", [&] { d.ProgramaRelatorioGerencial(texto, ""); }},
      {"LerTotaisComprovanteNaoFiscal", [&] { d.LerTotaisComprovanteNaoFiscal(); }},
      {"ProgramaComprovanteNaoFiscal", [&] { d.ProgramaComprovanteNaoFiscal(texto, "", ""); }},
      {"ProgramaUnidadeMedida", [&] { d.ProgramaUnidadeMedida(texto); }},
      {"AbreCupom", [&] { d.AbreCupom(); }},
      {"LegendaInmetroProximoItem", [&] { d.LegendaInmetroProximoItem(); }},
      {"VendeItem", [&] { d.VendeItem("1", "X", "FF", 1, 1); }},
      {"DescontoAcrescimoItemAnterior", [&] { d.DescontoAcrescimoItemAnterior(1); }},
      {"SubtotalizaCupom", [&] { d.SubtotalizaCupom(); }},
      {"CancelaDescontoAcrescimoSubTotal", [&] { d.CancelaDescontoAcrescimoSubTotal('D'); }},
      {"EfetuaPagamento", [&] { d.EfetuaPagamento("01", 1); }},
      {"EstornaPagamento", [&] { d.EstornaPagamento("01", "02", 1); }},
      {"FechaCupom", [&] { d.FechaCupom(); }},
      {"CancelaCupom", [&] { d.CancelaCupom(); }},
      {"CancelaItemVendido", [&] { d.CancelaItemVendido(1); }},
      {"CancelaItemVendidoParcial", [&] { d.CancelaItemVendidoParcial(1, 0.5); }},
      {"CancelaDescontoAcrescimoItem", [&] { d.CancelaDescontoAcrescimoItem(1); }},
      {"AbreNaoFiscal", [&] { d.AbreNaoFiscal(); }},
      {"RegistraItemNaoFiscal", [&] { d.RegistraItemNaoFiscal("01", 1); }},
      // The non-fiscal steps lead to the fiscal ones, which name themselves.
      {"SubtotalizaCupom", [&] { d.SubtotalizaNaoFiscal(); }},
      {"EfetuaPagamento", [&] { d.EfetuaPagamentoNaoFiscal("01", 1); }},
      {"FechaCupom", [&] { d.FechaNaoFiscal(); }},
      {"CancelaCupom", [&] { d.CancelaNaoFiscal(); }},
      {"LeituraX", [&] { d.LeituraX(); }},
      {"LeituraXSerial", [&] { d.LeituraXSerial(linhas); }},
      {"ReducaoZ", [&] { d.ReducaoZ(); }},
      {"AbreRelatorioGerencial", [&] { d.AbreRelatorioGerencial(); }},
      {"LinhaRelatorioGerencial", [&] { d.LinhaRelatorioGerencial("x"); }},
      {"AbreCupomVinculado", [&] { d.AbreCupomVinculado("1", "01", "", 1); }},
      {"LinhaCupomVinculado", [&] { d.LinhaCupomVinculado("x"); }},
      {"FechaRelatorio", [&] { d.FechaRelatorio(); }},
      {"CancelaImpressaoCheque", [&] { d.CancelaImpressaoCheque(); }},
      {"MudaHorarioVerao", [&] { d.MudaHorarioVerao(); }},
      {"MudaHorarioVerao(EHorarioVerao: Boolean)", [&] { d.MudaHorarioVerao(true); }},
      {"MudaArredondamento", [&] { d.MudaArredondamento(true); }},
      {"LeituraMemoriaFiscal", [&] { d.LeituraMemoriaFiscal(t, t); }},
      {"LeituraMemoriaFiscal", [&] { d.LeituraMemoriaFiscal(1, 2); }},
      {"LeituraMemoriaFiscalSerial", [&] { d.LeituraMemoriaFiscalSerial(t, t, linhas); }},
      {"LeituraMemoriaFiscalSerial", [&] { d.LeituraMemoriaFiscalSerial(1, 2, linhas); }},
      {"LeituraMFDSerial", [&] { d.LeituraMFDSerial(t, t, linhas); }},
      {"LeituraMFDSerial", [&] { d.LeituraMFDSerial(1, 2, linhas); }},
      {"EspelhoMFD_DLL", [&] { d.EspelhoMFD_DLL(t, t, "a.txt"); }},
      {"EspelhoMFD_DLL", [&] { d.EspelhoMFD_DLL(1, 2, "a.txt"); }},
      {"ArquivoMFD_DLL", [&] { d.ArquivoMFD_DLL(t, t, "a.txt"); }},
      {"ArquivoMFD_DLL", [&] { d.ArquivoMFD_DLL(1, 2, "a.txt"); }},
      {"IdentificaPAF", [&] { d.IdentificaPAF("a", "b"); }},
      {"RetornaInfoECF", [&] { d.RetornaInfoECF("1"); }},
      {"DecodificaTexto", [&] {
         // DecodificaTexto takes its output by reference, so a local string is needed for the
         // call.
         std::string r;
         d.DecodificaTexto('0', "x", r);
       }},
  };
  // A case that throws any other exception type is not caught here and fails the whole test.
  for (size_t i = 0; i < casos.size(); ++i) {
    const auto& [nome, chama] = casos[i];
    try {
      chama();
      ADD_FAILURE() << "caso " << i << " (" << TextoLocal(nome) << ") não levantou";
    } catch (const EVornECFCMDInvalido& e) {
      EXPECT_EQ(e.Message(), MsgNaoImplementado(nome, "Não Definido")) << "caso " << i;
    }
  }
}

// These operations refuse with messages of their own that name the model, rather than the generic
// not-implemented text. The two cheque messages end in a space.
TEST_F(DriverBaseTest, Recusas) {
  DriverTeste d(&ecf);
  d.DefineModelo("Teste", false);
  const std::vector<std::pair<std::string, std::function<void()>>> casos = {
      {"A Impressora Teste não manipula Gavetas", [&] { d.AbreGaveta(); }},
      {"Rotina de Impressão de Cheques não implementada para Impressora Teste ",
       [&] { d.ImprimeCheque("001", 10, "Fulano", "Cidade", 46000); }},
      {"Rotina de Leitura de CMC7 de Cheques não implementada para Impressora Teste ", [&] { d.LeituraCMC7(); }},
      {"A Impressora Teste não permite ajustar o Impacto das Agulhas", [&] { d.ImpactoAgulhas(); }},
  };
  // Each refusal must be an EVornECFCMDInvalido carrying exactly its message.
  for (const auto& [msg, chama] : casos) {
    try {
      chama();
      ADD_FAILURE() << TextoLocal(msg);
    } catch (const EVornECFCMDInvalido& e) {
      EXPECT_EQ(e.Message(), msg);
    }
  }
}

// DoErro raises the exception it is given, keeping both its type and its message.
TEST_F(DriverBaseTest, DoErroLevantaOErroDado) {
  TVornECFClass d(&ecf);
  EXPECT_FALHA(d.DoErro(EVornECFCMDInvalido("recusado")), EVornECFCMDInvalido, "recusado");
}

// Unlike the other unimplemented operations, this one is not checked as EVornECFCMDInvalido. Its
// "Erro Function" message names the full model description, " MFD" included, and ends in a space.
TEST_F(DriverBaseTest, VerificaFimLeituraEhExcecaoComum) {
  DriverTeste d(&ecf);
  d.DefineModelo("Teste", true);
  std::string r;
  TDateTime limite = 0;
  EXPECT_FALHA_SIMPLES(d.VerificaFimLeitura(r, limite), "Erro Function VerificaFimLeitura não implementada em Teste MFD ");
}

// ---- operations that lead to others ----

TEST_F(DriverBaseTest, NaoFiscalUsaOsPassosDoCupomDoDriver) {
  // Each non-fiscal step must reach the matching fiscal step with its arguments unchanged.
  // Suprimento reaches EmiteComprovanteNaoFiscalDescricao.
  DriverPassos d(&ecf);
  d.SubtotalizaNaoFiscal(-1.5, "obrigado");
  d.EfetuaPagamentoNaoFiscal("02", 10.25, "troco", true);
  d.FechaNaoFiscal("fim", 7);
  d.CancelaNaoFiscal();
  d.Suprimento("obs", "SUPRIMENTO", 50, "DINHEIRO");
  // FloatToStr writes a comma as the decimal separator here: -1.5 gives "-1,5", 10.25 gives
  // "10,25", and 50 gives "50".
  const std::vector<std::string> esperado = {
      "SubtotalizaCupom(-1,5,obrigado)",
      "EfetuaPagamento(02,10,25,troco,1)",
      "FechaCupom(fim,7)",
      "CancelaCupom",
      "EmiteComprovanteNaoFiscalDescricao(obs,SUPRIMENTO,50,DINHEIRO)",
  };
  EXPECT_EQ(d.Chamadas, esperado);
}

// ---- tables ----

TEST_F(DriverBaseTest, TabelasLidasNoPrimeiroUso) {
  // The first Aliquotas() call reads the table (one read, one rate). A second call returns the
  // same list without reading again.
  DriverTabelas d(&ecf);
  auto* a = d.Aliquotas();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Count(), 1);
  EXPECT_EQ(d.Aliquotas(), a);
  EXPECT_EQ(d.LeiturasAliquotas, 1);

  // A new read replaces the list by a fresh one.
  d.LerAliquotas();
  EXPECT_EQ(d.LeiturasAliquotas, 2);
  EXPECT_EQ(d.Aliquotas()->Count(), 1);

  // The base readers leave empty lists, never null, and raise nothing. Both passes see the same
  // empty tables.
  TVornECFClass base(&ecf);
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(base.Aliquotas(), nullptr);
    ASSERT_NE(base.FormasPagamento(), nullptr);
    ASSERT_NE(base.ComprovantesNaoFiscais(), nullptr);
    ASSERT_NE(base.RelatoriosGerenciais(), nullptr);
    ASSERT_NE(base.UnidadesMedida(), nullptr);
    EXPECT_EQ(base.Aliquotas()->Count(), 0);
    EXPECT_EQ(base.FormasPagamento()->Count(), 0);
    EXPECT_EQ(base.ComprovantesNaoFiscais()->Count(), 0);
    EXPECT_EQ(base.RelatoriosGerenciais()->Count(), 0);
    EXPECT_EQ(base.UnidadesMedida()->Count(), 0);
  }
}

// The override added a rate before throwing, yet no table is kept afterwards. The next Aliquotas()
// reads again, which makes two reads in all.
TEST_F(DriverBaseTest, LeituraQueFalhaNaoDeixaTabelaPelaMetade) {
  DriverTabelas d(&ecf);
  d.FalhaAliquotas = true;
  EXPECT_THROW(d.Aliquotas(), EVornECFSemResposta);
  EXPECT_FALSE(d.TemAliquotas());
  d.FalhaAliquotas = false;
  EXPECT_EQ(d.Aliquotas()->Count(), 1);
  EXPECT_EQ(d.LeiturasAliquotas, 2);
}

// TotalNaoFiscal reads the receipt list, then their totals once, and adds 1.5 + 2.25 = 3.75.
TEST_F(DriverBaseTest, TotalNaoFiscalSomaOsComprovantes) {
  DriverTabelas d(&ecf);
  EXPECT_DOUBLE_EQ(d.TotalNaoFiscal(), 3.75);
  EXPECT_EQ(d.LeiturasTotaisCNF, 1);

  // A read that fails is no day without non-fiscal receipts.
  DriverTabelas falha(&ecf);
  // A failed list read propagates as the exception instead of yielding a total of 0.
  falha.FalhaCNF = true;
  EXPECT_THROW(falha.TotalNaoFiscal(), EVornECFSemResposta);
}

// ---- activation ----

TEST_F(DriverBaseTest, AtivarAbreODeviceUmaVez) {
  // The port is a file path in the temporary folder, so the device writes to that file.
  const std::string arq = pasta / "cupom.txt";
  ecf.SetPorta(arq);
  DriverTeste d(&ecf);
  d.Ativar();
  EXPECT_TRUE(d.Ativo());
  EXPECT_TRUE(ecf.Device()->Ativo());
  // Activation moves the state from not-initialised to unknown; deactivation sets it back.
  EXPECT_EQ(d.Estado(), estDesconhecido);

  // If SetAtivo(true) reopened the device, the file would be emptied and this line would be lost.
  ecf.Device()->EnviaTexto("guardado");
  d.SetAtivo(true);  // active: nothing, the file is not emptied again
  std::ifstream f(arq);
  std::string conteudo;
  std::getline(f, conteudo);
  EXPECT_EQ(conteudo, "guardado");

  d.SetAtivo(false);
  EXPECT_FALSE(d.Ativo());
  EXPECT_FALSE(ecf.Device()->Ativo());
  EXPECT_EQ(d.Estado(), estNaoInicializada);
  d.Desativar();  // inactive: nothing
  EXPECT_FALSE(d.Ativo());
}

// With an empty port, activation fails with "Porta não definida" and leaves the driver inactive
// and not initialised.
TEST_F(DriverBaseTest, AtivarSemPortaFicaInativo) {
  ecf.SetPorta("");
  DriverTeste d(&ecf);
  EXPECT_FALHA(d.Ativar(), Exception, "Porta não definida");
  EXPECT_FALSE(d.Ativo());
  EXPECT_EQ(d.Estado(), estNaoInicializada);
}

// Destroying an active driver must deactivate the device it shares with the owner.
TEST_F(DriverBaseTest, DestruirDesativa) {
  ecf.SetPorta(pasta / "cupom.txt");
  auto d = std::make_unique<DriverTeste>(&ecf);
  d->Ativar();
  ASSERT_TRUE(ecf.Device()->Ativo());
  d.reset();
  EXPECT_FALSE(ecf.Device()->Ativo());
}

TEST_F(DriverBaseTest, EmLinhaPerguntaAoDevice) {
  // A simulated printer that ignores everything it receives; only the CTS signal of its line
  // matters here.
  struct Mudo : sim::SimImpressora {
    void Recebe(const std::string&) override {}
  } mudo;
  bancada.Conecta("COM2", &mudo);
  ecf.SetPorta("COM2");
  DriverTeste d(&ecf);
  // The handshake is set after the driver exists because its constructor resets the line settings
  // to no handshake.
  ecf.Device()->SetHandShake(hsRTS_CTS);
  d.Ativar();
  auto* linha = bancada.Linha("COM2");
  ASSERT_NE(linha, nullptr);

  // With CTS up, EmLinha returns true at once and no simulated time passes.
  int64_t t0 = bancada.Relogio().AgoraMs();
  EXPECT_TRUE(d.EmLinha(2));
  EXPECT_EQ(bancada.Relogio().AgoraMs(), t0);

  // With CTS dropped, EmLinha waits out the whole 2 seconds before giving false.
  linha->DefineCTS(false);
  t0 = bancada.Relogio().AgoraMs();
  EXPECT_FALSE(d.EmLinha(2));
  EXPECT_GE(bancada.Relogio().AgoraMs() - t0, 2000);

  // The end of printing is, by default, the printer being on line again (1 s).
  TDateTime limite = 0;
  // The default end-of-printing check waits about 1 second, between 1000 and 2000 ms here, for the
  // printer to come back on line.
  t0 = bancada.Relogio().AgoraMs();
  EXPECT_FALSE(d.VerificaFimImpressao(limite));
  EXPECT_GE(bancada.Relogio().AgoraMs() - t0, 1000);
  EXPECT_LT(bancada.Relogio().AgoraMs() - t0, 2000);

  d.Desativar();
  // After deactivation the port is a file, and EmLinha returns true without waiting.
  ecf.SetPorta(pasta / "x.txt");
  EXPECT_TRUE(d.EmLinha(5));  // a file is always ready
}

// A counter read after a failed step: moved by the step (also round past its
// last number, given its width or, not given, from all nines to 0), unchanged,
// or anything else. A money figure never goes round.
TEST(DriverBaseContador, VoltaDoContadorSoPelaLargura) {
  using A = DriverTeste::TApuracao;
  // The width passed when a counter's digit count is not known.
  constexpr int nao = DriverTeste::LarguraDesconhecida;
  struct Caso {
    int64_t antes, depois, passo;
    int digitos;
    A esperado;
  };
  // Worked cases: with no width, 9999→0, 999999→0 and 999→0 count as Feito, but 99→0 is
  // Desconhecido, so a roll from nines needs at least three of them. 9999→9999 is NaoFeito, and
  // 9998→0 or 9999→1 are Desconhecido. With width 4, 9999→0 is Feito and 9999→10000 is not; width
  // 6 reverses that; width 0 makes 9999→0 Desconhecido.
  const std::vector<Caso> tabela = {
      {9999, 0, 1, nao, A::Feito},      {999999, 0, 1, nao, A::Feito},      {999, 0, 1, nao, A::Feito},
      {999, 1000, 1, nao, A::Feito},    {1234, 1235, 1, nao, A::Feito},     {9999, 9999, 1, nao, A::NaoFeito},
      {99, 0, 1, nao, A::Desconhecido}, {9998, 0, 1, nao, A::Desconhecido}, {9999, 1, 1, nao, A::Desconhecido},
      {9999, 0, 1, 0, A::Desconhecido}, {9999, 0, 1, 4, A::Feito},          {9999, 10000, 1, 4, A::Desconhecido},
      {9999, 0, 1, 6, A::Desconhecido}, {9999, 10000, 1, 6, A::Feito},
  };
  for (const Caso& c : tabela) {
    SCOPED_TRACE(IntToStr(c.antes) + " -> " + IntToStr(c.depois) + " em " + IntToStr(c.digitos));
    EXPECT_EQ(DriverTeste::ComparaContador("COO", c.antes, c.depois, c.passo, c.digitos).Resultado, c.esperado);
  }
  // Leitura records the counter name and the before and after values, as "COO 9999 -> 0".
  EXPECT_EQ(DriverTeste::ComparaContador("COO", 9999, 0, 1, nao).Leitura, "COO 9999 -> 0");
}

}  // namespace

// The one reading of an item's DescontoAcrescimo text that the component, the
// registry notice and every driver share.
TEST(SinalDescontoAcrescimo, LetraEmQualquerCaixaEntreBrancos) {
  struct Caso {
    double valor;
    const char* texto;
    bool acrescimo;
  } casos[] = {
      {0.30, "A", true},  {0.30, "a", true},   {0.30, " A ", true}, {0.30, "\tA", true},
      {0.30, "D", false}, {0.30, "d", false},  {0.30, " d ", false}, {0.30, "", false},
      {0.30, "  ", false},
      // Without a value the text is not read.
      {0, "A", false},    {0, "X", false},     {-1, "A", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string("\"") + c.texto + "\" " + std::to_string(c.valor));
    // With a positive value, "A" or "a", with spaces or tabs around it, means an increase. "D",
    // "d", empty or blank text means a discount. With a value of 0 or below, the text is not read,
    // so even "X" gives false without an error.
    EXPECT_EQ(AcrescimoNoItem(c.valor, c.texto), c.acrescimo);
  }
  // The text alone, for a command that names the sign without a value.
  EXPECT_TRUE(TextoDeAcrescimo(" a "));
  // TextoDeAcrescimo applies the same letter rule without a value; any other text, empty included,
  // gives false.
  EXPECT_FALSE(TextoDeAcrescimo("X"));
  EXPECT_FALSE(TextoDeAcrescimo(""));
  // With a positive value, any other text, a whole word included, raises EVornECFCMDInvalido
  // naming the text as given.
  EXPECT_FALHA(AcrescimoNoItem(0.30, "X"), EVornECFCMDInvalido,
               "Valor inválido para o campo DescontoAcrescimo: X (\"D\" para desconto ou \"A\" para acréscimo)");
  EXPECT_FALHA(AcrescimoNoItem(0.30, "Acréscimo"), EVornECFCMDInvalido,
               "Valor inválido para o campo DescontoAcrescimo: Acréscimo (\"D\" para desconto ou \"A\" para acréscimo)");
  // The literal is split after \x01 so the D is not taken into the hex escape. The message shows
  // the control character escaped as \x01.
  EXPECT_FALHA(AcrescimoNoItem(0.30, "A\x01" "D"), EVornECFCMDInvalido,
               "Valor inválido para o campo DescontoAcrescimo: A\\x01D (\"D\" para desconto ou \"A\" para acréscimo)");
}
