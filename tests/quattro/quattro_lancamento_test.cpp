// A booking step of the Quattro printer whose answer was lost: the printer's
// books settle it. Done, the call returns as if the answer had come (once,
// nothing sent again); not done, the failure goes on; unreadable, the
// outcome is reported unknown. An item's discount follows its item, at the
// cent the printer books; a close the printer made is never undone; a
// register that does not answer as itself holds no rate totals.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "apoio/Falha.h"
#include "quattro/AmbienteQuattro.h"

using namespace vorn;
using vorn::teste::AmbienteQuattro;

namespace {

using CmdsLanc = std::vector<std::string>;

void AbreComItem(AmbienteQuattro& a) {
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "T01", 2, 10.25);
}

void PagaTudo(AmbienteQuattro& a) {
  AbreComItem(a);
  a.ecf.SubtotalizaCupom();
  a.ecf.EfetuaPagamento("01", 20.50);
}

void PagaEmParte(AmbienteQuattro& a) {
  AbreComItem(a);
  a.ecf.SubtotalizaCupom();
  a.ecf.EfetuaPagamento("01", 5);
}

struct CasoLanc {
  const char* nome;
  const char* comando;                      // the leading characters of the booking command
  std::function<void(AmbienteQuattro&)> prepara;
  std::function<void(AmbienteQuattro&)> passo;
  std::function<int64_t(const sim::SimQuattro&)> figura;  // what the step moves
  int64_t passoFigura;
};

const std::vector<CasoLanc>& CasosLanc() {
  static const std::vector<CasoLanc> casos = {
      {"AbreCupom", "17", [](AmbienteQuattro&) {}, [](AmbienteQuattro& a) { a.ecf.AbreCupom(); },
       [](const sim::SimQuattro& s) { return static_cast<int64_t>(s.COO); }, 1},
      {"VendeItem", "01", [](AmbienteQuattro& a) { a.ecf.AbreCupom(); },
       [](AmbienteQuattro& a) { a.ecf.VendeItem("1", "ARROZ", "T01", 2, 10.25); },
       [](const sim::SimQuattro& s) { return s.SubtotalCent; }, 2050},
      {"CancelaItemVendido", "04", AbreComItem, [](AmbienteQuattro& a) { a.ecf.CancelaItemVendido(1); },
       [](const sim::SimQuattro& s) { return s.SubtotalCent; }, -2050},
      {"Desconto no subtotal", "03", AbreComItem, [](AmbienteQuattro& a) { a.ecf.SubtotalizaCupom(-1.25); },
       [](const sim::SimQuattro& s) { return s.SubtotalCent; }, -125},
      {"Acréscimo no subtotal", "11", AbreComItem, [](AmbienteQuattro& a) { a.ecf.SubtotalizaCupom(0.75); },
       [](const sim::SimQuattro& s) { return s.SubtotalCent; }, 75},
      {"EfetuaPagamento", "10",
       [](AmbienteQuattro& a) {
         AbreComItem(a);
         a.ecf.SubtotalizaCupom();
       },
       [](AmbienteQuattro& a) { a.ecf.EfetuaPagamento("01", 15); },
       [](const sim::SimQuattro& s) { return s.PagoCent; }, 1500},
      {"FechaCupom", "12", PagaTudo, [](AmbienteQuattro& a) { a.ecf.FechaCupom(""); },
       [](const sim::SimQuattro& s) { return static_cast<int64_t>(s.Doc == sim::SimQuattro::Livre); }, 1},
      // The cancel of a receipt in its payments pays what is left, closes
      // it and cancels it: each step settled by itself.
      {"CancelaCupom, o pagamento", "1001", PagaEmParte, [](AmbienteQuattro& a) { a.ecf.CancelaCupom(); },
       [](const sim::SimQuattro& s) { return static_cast<int64_t>(s.CuponsCancelados); }, 1},
      {"CancelaCupom, o fechamento", "12", PagaEmParte, [](AmbienteQuattro& a) { a.ecf.CancelaCupom(); },
       [](const sim::SimQuattro& s) { return static_cast<int64_t>(s.CuponsCancelados); }, 1},
      // Each document that takes a COO of its own is settled by it.
      {"AbreNaoFiscal", "19", [](AmbienteQuattro&) {}, [](AmbienteQuattro& a) { a.ecf.AbreNaoFiscal(); },
       [](const sim::SimQuattro& s) { return static_cast<int64_t>(s.COO); }, 1},
      {"AbreRelatorioGerencial", "13S", [](AmbienteQuattro&) {},
       [](AmbienteQuattro& a) { a.ecf.AbreRelatorioGerencial(); },
       [](const sim::SimQuattro& s) { return static_cast<int64_t>(s.COO); }, 1},
      {"AbreCupomVinculado", "1900",
       [](AmbienteQuattro& a) {
         PagaTudo(a);
         a.ecf.FechaCupom("");
       },
       [](AmbienteQuattro& a) { a.ecf.AbreCupomVinculado(std::to_string(a.impressora.COO), "01", "", 20.50); },
       [](const sim::SimQuattro& s) { return static_cast<int64_t>(s.COO); }, 1},
      {"ReducaoZ", "14N", [](AmbienteQuattro&) {}, [](AmbienteQuattro& a) { a.ecf.ReducaoZ(0); },
       [](const sim::SimQuattro& s) { return static_cast<int64_t>(s.CRZ); }, 1},
      // Table writes to fiscal memory, read back.
      {"ProgramaFormaPagamento", "37", [](AmbienteQuattro&) {},
       [](AmbienteQuattro& a) {
         std::string d = "PIX";
         a.ecf.ECF()->ProgramaFormaPagamento(d, false, "");
       },
       [](const sim::SimQuattro& s) {
         return static_cast<int64_t>(std::count_if(s.Formas.begin(), s.Formas.end(),
                                                   [](const sim::SimQuattro::Forma& f) { return f.Descricao == "PIX"; }));
       },
       1},
      {"ProgramaComprovanteNaoFiscal", "38N", [](AmbienteQuattro&) {},
       [](AmbienteQuattro& a) {
         std::string d = "TROCO";
         a.ecf.ECF()->ProgramaComprovanteNaoFiscal(d, "+", "");
       },
       [](const sim::SimQuattro& s) {
         return static_cast<int64_t>(std::count_if(s.CNFs.begin(), s.CNFs.end(),
                                                   [](const sim::SimQuattro::CNF& c) { return c.Descricao == "+TROCO"; }));
       },
       1},
  };
  return casos;
}

int Vezes(const CmdsLanc& cmds, const std::string& prefixo) {
  return static_cast<int>(
      std::count_if(cmds.begin(), cmds.end(), [&](const std::string& c) { return c.rfind(prefixo, 0) == 0; }));
}

// The printer carried the step out and only its answer was lost: the call
// returns normally, the step went once, and the log keeps the failure and
// the reading that settled it.
TEST(QuattroLancamento, RespostaPerdidaDeUmPassoFeito) {
  for (const CasoLanc& c : CasosLanc()) {
    SCOPED_TRACE(c.nome);
    AmbienteQuattro a;
    const std::string log = ::testing::TempDir() + "quattro_lancamento.log";
    ApagaArquivo(log);
    a.ecf.SetArqLOG(log);
    a.Ativa();
    c.prepara(a);
    const int64_t antes = c.figura(a.impressora);
    a.impressora.RespostasPerdidas[c.comando] = 1;
    a.Marca();
    EXPECT_NO_THROW(c.passo(a));
    EXPECT_EQ(Vezes(a.Desde(), c.comando), 1);
    EXPECT_EQ(c.figura(a.impressora), antes + c.passoFigura);
    std::string texto;
    LeArquivo(log, texto);
    EXPECT_NE(texto.find("executado pela impressora"), std::string::npos) << c.nome;
    EXPECT_NE(texto.find("apenas a resposta se perdeu"), std::string::npos) << c.nome;
  }
}

// The COO and the Z counter are four digits: the step that moves one past
// 9999 leaves it at 0000, the next number. A lost reply to that step is
// settled as done, and the log keeps the reading.
TEST(QuattroLancamento, RespostaPerdidaNaVoltaDoContador) {
  for (const std::string nome : {"AbreCupom", "AbreNaoFiscal", "AbreRelatorioGerencial", "ReducaoZ"}) {
    const auto caso =
        std::find_if(CasosLanc().begin(), CasosLanc().end(), [&](const CasoLanc& c) { return c.nome == nome; });
    ASSERT_NE(caso, CasosLanc().end()) << nome;
    SCOPED_TRACE(nome);
    AmbienteQuattro a;
    const std::string log = ::testing::TempDir() + "quattro_volta.log";
    ApagaArquivo(log);
    a.ecf.SetArqLOG(log);
    a.Ativa();
    a.impressora.COO = 9999;
    a.impressora.CRZ = 9999;
    caso->prepara(a);
    a.impressora.RespostasPerdidas[caso->comando] = 1;
    a.Marca();
    EXPECT_NO_THROW(caso->passo(a));
    EXPECT_EQ(Vezes(a.Desde(), caso->comando), 1);
    EXPECT_EQ(a.impressora.LeContador(nome == "ReducaoZ" ? "01" : "09").substr(4, 4), "0000");
    std::string texto;
    LeArquivo(log, texto);
    EXPECT_NE(texto.find((nome == "ReducaoZ" ? "CRZ" : "COO") + std::string(" 9999 -> 0)")), std::string::npos);
    EXPECT_NE(texto.find("apenas a resposta se perdeu"), std::string::npos);
  }
}

// The printer refused the step and the refusal was lost: nothing moved, the
// failure reaches the caller as it was (not "unknown").
TEST(QuattroLancamento, RecusaPerdidaNaoFeita) {
  for (const CasoLanc& c : CasosLanc()) {
    SCOPED_TRACE(c.nome);
    AmbienteQuattro a;
    a.Ativa();
    c.prepara(a);
    const int64_t antes = c.figura(a.impressora);
    a.impressora.Recusas[c.comando] = {19, 1};
    a.impressora.RespostasPerdidas[c.comando] = 1;
    EXPECT_PASSO_NAO_FEITO(c.passo(a), "");
    EXPECT_EQ(c.figura(a.impressora), antes);
  }
}

// The printer carried the step out and then answers nothing: the outcome is
// unknown, and nothing goes again.
TEST(QuattroLancamento, ImpressoraMudaResultadoDesconhecido) {
  for (const CasoLanc& c : CasosLanc()) {
    SCOPED_TRACE(c.nome);
    AmbienteQuattro a;
    a.Ativa();
    c.prepara(a);
    const std::string cmd = c.comando;
    a.Linha()->AntesDeEnviar = [&a, cmd](const std::string& bytes) {
      if (bytes.find("." + cmd) != std::string::npos) a.impressora.Silencioso = true;
    };
    a.Marca();
    EXPECT_THROW(c.passo(a), EVornECFResultadoDesconhecido);
    EXPECT_EQ(Vezes(a.Desde(), c.comando), 1);
  }
}

// The cancel carried out and answered, then the printer answers nothing
// while the report it may have left open is looked for: the cancel stands,
// the call returns, and the log keeps the failure of what followed it. The
// cancel is never sent again.
TEST(QuattroLancamento, CancelamentoFeitoComFechamentoSeguinteFalhoVolta) {
  const struct {
    const char* nome;
    std::function<void(AmbienteQuattro&)> prepara;
    int envios;  // of the cancel: in payment, the printer refuses the first
  } casos[] = {
      {"cupom aberto", AbreComItem, 1},
      {"cupom em pagamento", PagaEmParte, 2},
      {"o último cupom",
       [](AmbienteQuattro& a) {
         PagaTudo(a);
         a.ecf.FechaCupom("");
       },
       1},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteQuattro a;
    const std::string log = ::testing::TempDir() + "quattro_cancelamento.log";
    ApagaArquivo(log);
    a.ecf.SetArqLOG(log);
    a.Ativa();
    c.prepara(a);
    const int cancelados = a.impressora.CuponsCancelados;
    bool cancelou = false;
    // Mute from the first read of the report counter after the cancel.
    a.Linha()->AntesDeEnviar = [&a, &cancelou](const std::string& bytes) {
      if (bytes.find(".05") != std::string::npos) cancelou = true;
      if (cancelou && bytes.find(".5605") != std::string::npos) a.impressora.Silencioso = true;
    };
    a.Marca();
    EXPECT_NO_THROW(a.ecf.CancelaCupom());
    a.Linha()->AntesDeEnviar = nullptr;
    EXPECT_TRUE(a.impressora.Silencioso);
    EXPECT_EQ(a.impressora.CuponsCancelados, cancelados + 1);
    EXPECT_EQ(a.impressora.Doc, sim::SimQuattro::Livre);
    EXPECT_EQ(Vezes(a.Desde(), "05"), c.envios);
    std::string texto;
    LeArquivo(log, texto);
    EXPECT_NE(texto.find("Quattro: cupom cancelado; FechaRelatorio falhou: "), std::string::npos);
    ApagaArquivo(log);
  }
}

// A "before" reading the line spoils is read again before the sale goes on.
TEST(QuattroLancamento, LeituraAnteriorLidaDeNovo) {
  AmbienteQuattro a;
  a.Ativa();
  a.impressora.RespostasPerdidas["5609"] = 1;
  EXPECT_NO_THROW(a.ecf.AbreCupom());
  EXPECT_EQ(a.impressora.Doc, sim::SimQuattro::Venda);
}

// An item whose answer was lost, with its discount: the item is settled,
// then its discount goes as asked. The discount is the printer's: a
// percentage of the truncated total (0.333 x 10.99 = 3.65; 25 % = 0.91, not
// the 0.92 of the rounded 3.66), and the driver says so.
TEST(QuattroLancamento, DescontoDoItemSegueOItemSettled) {
  struct Caso {
    const char* perdida;
    double qtd, preco, desconto;
    const char* tipo;
    int64_t total, descontoCent;
  };
  const Caso casos[] = {{"01", 0.333, 10.99, 25, "%", 365, 91},
                        {"02", 0.333, 10.99, 25, "%", 365, 91},
                        {"01", 2, 10.25, 1.23, "$", 2050, 123}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.perdida) + " " + c.tipo);
    AmbienteQuattro a;
    a.Ativa();
    a.ecf.AbreCupom();
    a.impressora.RespostasPerdidas[c.perdida] = 1;
    a.Marca();
    EXPECT_NO_THROW(a.ecf.VendeItem("1", "ITEM", "T01", c.qtd, c.preco, c.desconto, "UN", c.tipo, "D"));
    EXPECT_EQ(Vezes(a.Desde(), "01"), 1);
    EXPECT_EQ(Vezes(a.Desde(), "02"), 1);
    EXPECT_EQ(a.impressora.SubtotalCent, c.total - c.descontoCent);
    const TVornECFItemEnviado& e = a.ecf.ECF()->ItemEnviado();
    ASSERT_TRUE(e.Valido);
    EXPECT_EQ(e.TotalCent, c.total);
    EXPECT_TRUE(e.TemDescontoAcrescimo);
    EXPECT_EQ(e.DescontoAcrescimoCent, -c.descontoCent);
  }
}

// The close's answer lost and the printer silent while it is read: the
// outcome is unknown. Back on the line, the free printer is free: the sale
// it finished is not cancelled by the recovery.
TEST(QuattroLancamento, RestauraEstadoLivreConfiaNaImpressora) {
  AmbienteQuattro a;
  a.Ativa();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "T01", 1, 10);
  a.ecf.SubtotalizaCupom();
  a.ecf.EfetuaPagamento("01", 10);
  // The close runs and its answer is lost; the printer then answers nothing.
  a.impressora.RespostasPerdidas["12"] = 1;
  bool fechou = false;
  a.Linha()->AntesDeEnviar = [&a, &fechou](const std::string& bytes) {
    if (bytes.find(".12") != std::string::npos) fechou = true;
    else if (fechou) a.impressora.Silencioso = true;
  };
  EXPECT_THROW(a.ecf.FechaCupom(""), EVornECFResultadoDesconhecido);
  a.Linha()->AntesDeEnviar = nullptr;
  a.impressora.Silencioso = false;
  ASSERT_EQ(a.impressora.Doc, sim::SimQuattro::Livre);
  const int coo = a.impressora.COO;
  a.Marca();
  a.ecf.RestauraEstadoLivre();
  EXPECT_EQ(Vezes(a.Desde(), "05"), 0);
  EXPECT_EQ(a.impressora.CuponsCancelados, 0);
  EXPECT_EQ(a.impressora.COO, coo);
  EXPECT_EQ(a.ecf.Estado(), estLivre);
}

// A register of the rate totals that does not answer as itself ends the
// reading: no zero is made up for the rates it holds.
TEST(QuattroLancamento, TotaisDeAliquotaComRegistradorDanificado) {
  for (const char* reg : {"272", "273", "274", "275"}) {
    SCOPED_TRACE(reg);
    AmbienteQuattro a;
    a.Ativa();
    a.ecf.LerAliquotas();
    a.impressora.RespostasFixas[reg] = ".+T0001}";
    EXPECT_THROW(a.ecf.LerTotaisAliquota(), EVornECFSemResposta);
  }
}

// A rate written whose answer was lost is read back from the table.
TEST(QuattroLancamento, ProgramaAliquotaSemResposta) {
  AmbienteQuattro a;
  a.Ativa();
  a.impressora.RespostasPerdidas["33"] = 1;
  a.Marca();
  EXPECT_NO_THROW(a.ecf.ProgramaAliquota(7, 'T', ""));
  EXPECT_EQ(Vezes(a.Desde(), "33"), 1);
  int com700 = 0;
  for (const auto& al : a.impressora.Aliquotas) com700 += al.Centesimos == 700;
  EXPECT_EQ(com700, 1);
}

}  // namespace
