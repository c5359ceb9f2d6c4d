// The Bematech tables, counters, totals, readings and Z data: crafted replies
// for the layouts, and the simulated printer (receipts, tables, reductions,
// fiscal memory) for the figures that must agree with what was sold, over the
// scripted line in simulated time.
#include <gtest/gtest.h>

#include "apoio/Textos.h"
#include "apoio/Falha.h"
#include "apoio/PastaTemporaria.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/VornECF.h"
#include "core/VornMensagens.h"
#include "core/VornZ.h"
#include "drivers/bematech/VornECFBematech.h"
#include "platform/DataHora.h"
#include "platform/Sistema.h"
#include "platform/Texto.h"
#include "sim/bematech/SimBematech.h"
#include "sim/bematech/SimBematechDocumentos.h"
#include "sim/bematech/SimBematechTabelas.h"
#include "sim/Simulacao.h"

using namespace vorn;
using vorn::sim::SimBematech;
using vorn::sim::SimBematechDocumentos;
using vorn::sim::SimBematechTabelas;

namespace {

using vorn::teste::Bytes;

std::string Zeros(int64_t v, size_t n) {
  std::string s = std::to_string(v);
  if (s.size() < n) s.insert(0, n - s.size(), '0');
  return s;
}

std::string Completa(const std::string& s, size_t n) {
  std::string r = s.substr(0, std::min(s.size(), n));
  r.resize(n, ' ');
  return r;
}

// A reply of fixed length with the given data.
SimBematech::Tratador Responde(const std::string& dados) {
  return [dados](const std::string&) {
    SimBematech::Resposta r;
    r.Dados = dados;
    return r;
  };
}

// A refusal ("Comando não executado").
SimBematech::Tratador Recusa() {
  return [](const std::string&) {
    SimBematech::Resposta r;
    r.SemDados = true;
    r.St2 = 0x01;
    return r;
  };
}

// A printer on COM1 with its documents and tables, and a component set to
// drive it. The bench comes first: the component's device takes its serial
// object from the maker the bench installs.
struct AmbienteTabelas {
  sim::Bancada bancada;
  SimBematech impressora;
  SimBematechDocumentos docs{impressora};
  SimBematechTabelas tabelas{impressora, docs};
  TVornECF ecf;
  std::vector<std::string> perguntas;

  explicit AmbienteTabelas(bool novaGeracao = true) {
    FormatSettings().DecimalSeparator = ',';
    FormatSettings().DateSeparator = '/';
    impressora.ConfiguraGeracao(novaGeracao);
    bancada.Conecta("COM1", &impressora);
    ecf.SetModelo(ecfBematech);
    ecf.SetPorta("COM1");
    ecf.SetReTentar(false);
    ecf.SetTimeOut(3);
    ecf.SetOnMsgRetentar([this](const std::string& m, const std::string& s, bool& r) {
      perguntas.push_back(s + ": " + m);
      r = false;
    });
  }
  void Ativa() { ecf.Ativar(); }
  TVornECFBematech* Bema() { return dynamic_cast<TVornECFBematech*>(ecf.ECF()); }
  int64_t Agora() { return bancada.Relogio().AgoraMs(); }
  // How many accepted frames carried this command (compared whole, or by its
  // beginning when `prefixo`).
  size_t Enviados(const std::string& cmd, bool prefixo = false) const {
    size_t n = 0;
    for (const auto& c : impressora.ComandosRecebidos)
      if (prefixo ? c.compare(0, cmd.size(), cmd) == 0 : c == cmd) ++n;
    return n;
  }
  std::string UltimoComando() const {
    return impressora.ComandosRecebidos.empty() ? std::string() : impressora.ComandosRecebidos.back();
  }
};

// The 0x1A reply: the count byte, then sixteen rates of 4 digits.
std::string RespostaAliquotas(uint8_t primeiro, const std::vector<int>& centesimos) {
  std::string digitos;
  for (size_t i = 0; i < 16; ++i) digitos += Zeros(i < centesimos.size() ? centesimos[i] : 0, 4);
  return std::string(1, static_cast<char>(primeiro)) + SimBematech::BCD(digitos);
}

std::vector<std::string> Indices(TVornECFAliquotas* l) {
  std::vector<std::string> r;
  if (l)
    for (const auto& a : *l) r.push_back(a->Indice + a->Tipo());
  return r;
}

// A record of the last reduction, digit by digit (1-based positions).
struct RegistroZ {
  std::string d = std::string(616, '0');
  void Poe(size_t pos, size_t largura, int64_t v) { d.replace(pos - 1, largura, Zeros(v, largura)); }
  void Texto(size_t pos, const std::string& t) { d.replace(pos - 1, t.size(), t); }
  std::string Bytes() const { return SimBematech::BCD(d); }
};

}  // namespace

// ---------------------------------------------------------------------------
// Tax rates

TEST(BematechAliquotas, QuantidadeInvalidaListaAteDezesseisSemAsZeradas) {
  const std::vector<int> taxas = {1800, 0, 1200, 700, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 250};
  struct Caso {
    const char* nome;
    uint8_t primeiro;
    std::vector<std::string> esperado;
  };
  const std::vector<Caso> casos = {
      {"nibble baixo acima de 9", 0x0A, {"01T", "03T", "04T", "16T"}},
      {"byte 0x3F", 0x3F, {"01T", "03T", "04T", "16T"}},
      // 0xA5 must not read as the count 10.
      {"nibble alto acima de 9", 0xA5, {"01T", "03T", "04T", "16T"}},
      // A valid count lists exactly that many rates, those of 0 included.
      {"tres", 0x03, {"01T", "02T", "03T"}},
      // A count beyond the sixteen rates of the reply names nothing more.
      {"noventa e nove", 0x99, {"01T", "02T", "03T", "04T", "05T", "06T", "07T", "08T", "09T", "10T", "11T", "12T",
                                "13T", "14T", "15T", "16T"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteTabelas a;
    a.Ativa();
    a.impressora.Informacoes[29] = Bytes({0, 0});
    a.impressora.Comandos["\x1A"] = Responde(RespostaAliquotas(c.primeiro, taxas));
    a.Bema()->LerAliquotas();
    EXPECT_EQ(Indices(a.Bema()->Aliquotas()), c.esperado);
  }
  AmbienteTabelas a;
  a.Ativa();
  a.impressora.Informacoes[29] = Bytes({0, 0});
  a.impressora.Comandos["\x1A"] = Responde(RespostaAliquotas(0x0A, taxas));
  TVornECFAliquotas* l = a.Bema()->Aliquotas();
  ASSERT_EQ(l->Count(), 4);
  EXPECT_DOUBLE_EQ(l->Items(0)->Aliquota, 18.0);
  EXPECT_DOUBLE_EQ(l->Items(2)->Aliquota, 7.0);
  EXPECT_DOUBLE_EQ(l->Items(3)->Aliquota, 2.5);
}

TEST(BematechAliquotas, BitsISSDaInformacao29) {
  struct Caso {
    int v1, v2;
    std::vector<int> iss;  // 1-based rates flagged S
  };
  const std::vector<Caso> casos = {
      {0x01, 0x80, {8, 9}},   // rate 8 by bit 0 of the first byte, rate 9 by bit 7 of the second
      {0x80, 0x01, {1, 16}},
      {0x00, 0x00, {}},
      {0xFF, 0xFF, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.v1 * 256 + c.v2);
    AmbienteTabelas a;
    a.Ativa();
    a.impressora.Informacoes[29] = Bytes({c.v1, c.v2});
    a.impressora.Comandos["\x1A"] = Responde(RespostaAliquotas(0x16, std::vector<int>(16, 1000)));
    TVornECFAliquotas* l = a.Bema()->Aliquotas();
    ASSERT_EQ(l->Count(), 16);
    for (int i = 1; i <= 16; ++i) {
      const bool iss = std::find(c.iss.begin(), c.iss.end(), i) != c.iss.end();
      EXPECT_EQ(l->Items(i - 1)->Tipo(), iss ? 'S' : 'T') << "rate " << i;
    }
  }
}

// A rate written to the fiscal memory whose reply is lost: the printer's
// count of rates settles it. Done, the call returns and the log keeps the
// failure; not done, the failure goes on; unreadable, the outcome is
// unknown. The command goes once in every case.
TEST(BematechAliquotas, ProgramacaoSemRespostaApuradaPelaContagem) {
  const struct {
    const char* nome;
    bool executa;  // the printer carries the frame out
    bool mudas;    // nothing answers afterwards
    int resultado;  // 0 returns, 1 the failure itself, 2 outcome unknown
    size_t taxas;   // rates the printer holds afterwards
  } casos[] = {
      {"executada, resposta perdida", true, false, 0, 4},
      {"não executada", false, false, 1, 3},
      {"executada, leituras mudas", true, true, 2, 4},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    sim::PastaTemporaria pasta;
    AmbienteTabelas a;
    a.ecf.SetArqLOG(pasta / "log.txt");
    a.Ativa();
    ASSERT_EQ(a.tabelas.Aliquotas.size(), 3u);
    const SimBematech::Tratador original = a.impressora.Comandos.at("\x07");
    int quadros = 0;
    a.impressora.Comandos["\x07"] = [&](const std::string& cmd) {
      ++quadros;
      SimBematech::Resposta r;
      if (c.executa) r = original(cmd);
      r.Mudo = true;
      if (c.mudas) a.impressora.Silencioso = true;
      return r;
    };
    int resultado = 0;
    try {
      a.ecf.ProgramaAliquota(17.4, 'T');
    } catch (const EVornECFResultadoDesconhecido&) {
      resultado = 2;
    } catch (const EVornECFSemResposta&) {
      resultado = 1;
    }
    a.impressora.Silencioso = false;
    EXPECT_EQ(resultado, c.resultado);
    EXPECT_EQ(quadros, 1);
    EXPECT_EQ(a.tabelas.Aliquotas.size(), c.taxas);
    std::string log;
    LeArquivo(pasta / "log.txt", log);
    if (c.resultado == 0) {
      EXPECT_NE(log.find("executado pela impressora"), std::string::npos) << log;
    }
  }
}

TEST(BematechAliquotas, LidasDoSimuladorEProgramadas) {
  AmbienteTabelas a;
  a.Ativa();
  EXPECT_EQ(Indices(a.Bema()->Aliquotas()), (std::vector<std::string>{"01T", "02T", "03S"}));
  a.ecf.ProgramaAliquota(17.4, 'T');
  EXPECT_EQ(a.Enviados(std::string("\x07") + "17400"), 1u);
  a.ecf.ProgramaAliquota(2.0, 's');
  EXPECT_EQ(a.Enviados(std::string("\x07") + "02001"), 1u);
  TVornECFAliquotas* l = a.Bema()->Aliquotas();
  EXPECT_EQ(Indices(l), (std::vector<std::string>{"01T", "02T", "03S", "04T", "05S"}));
  EXPECT_DOUBLE_EQ(l->Items(3)->Aliquota, 17.4);
  // A rate that does not fit the 4 digits is refused before anything is sent.
  const size_t antes = a.impressora.ComandosRecebidos.size();
  EXPECT_THROW(a.ecf.ProgramaAliquota(100.0, 'T'), EVornECFCMDInvalido);
  EXPECT_THROW(a.ecf.ProgramaAliquota(-1.0, 'T'), EVornECFCMDInvalido);
  EXPECT_EQ(a.impressora.ComandosRecebidos.size(), antes);
}

TEST(BematechAliquotas, AchaAliquota) {
  AmbienteTabelas a;
  a.Ativa();
  struct Caso {
    const char* entrada;
    const char* saida;
    bool achada;
  };
  const std::vector<Caso> casos = {
      {"F", "FF", false}, {" i ", "II", false}, {"n1", "NN", false}, {"s05", "S05", false},
      {"T3", "03", true}, {"t03", "03", true},  {"T1", "01", true},  {"18", "01", true},
      {"18T", "01", true}, {"5", "03", true},   {"5S", "03", true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.entrada);
    std::string texto = c.entrada;
    TVornECFAliquota* r = a.ecf.AchaAliquota(texto);
    EXPECT_EQ(texto, c.saida);
    EXPECT_EQ(r != nullptr, c.achada);
  }
  std::string inexistente = "19";
  EXPECT_FALHA(a.ecf.AchaAliquota(inexistente), EVornECFCMDInvalido, "Aliquota não encontrada: 19");
  std::string indice = "T9";
  EXPECT_THROW(a.ecf.AchaAliquota(indice), EVornECFCMDInvalido);
  EXPECT_EQ(indice, "09");
}

TEST(BematechAliquotas, TotaisPeloIndiceDeCadaAliquota) {
  AmbienteTabelas a;
  a.Ativa();
  a.impressora.Informacoes[29] = Bytes({0, 0});
  // An unreadable count: the rate of 0 at position 2 is left out of the list.
  a.impressora.Comandos["\x1A"] = Responde(RespostaAliquotas(0x0A, {1800, 0, 1200}));
  std::string dump(436, '\0');
  for (int k = 1; k <= 16; ++k) dump.replace(7 * (k - 1), 7, SimBematech::BCD(Zeros(k * 1000 + 1, 14)));
  a.impressora.Comandos["W"] = Responde(dump);
  a.Bema()->LerTotaisAliquota();
  TVornECFAliquotas* l = a.Bema()->Aliquotas();
  ASSERT_EQ(l->Count(), 2);
  EXPECT_EQ(l->Items(1)->Indice, "03");
  EXPECT_DOUBLE_EQ(l->Items(0)->Total, 10.01);
  EXPECT_DOUBLE_EQ(l->Items(1)->Total, 30.01);  // rate 03's own total, not rate 02's
  // The dump is read again on every call.
  a.Bema()->LerTotaisAliquota();
  EXPECT_EQ(a.Enviados("W"), 2u);
}

// ---------------------------------------------------------------------------
// Counters and totals

TEST(BematechTotais, RegistradoresNasPosicoesDoDump) {
  struct Caso {
    const char* nome;
    int posicao;
    double (TVornECFClass::*getter)();
  };
  const std::vector<Caso> casos = {
      {"TotalIsencao", 113, &TVornECFClass::TotalIsencao},
      {"TotalNaoTributado", 120, &TVornECFClass::TotalNaoTributado},
      {"TotalSubstituicaoTributaria", 127, &TVornECFClass::TotalSubstituicaoTributaria},
      {"TotalIsencaoISSQN", 134, &TVornECFClass::TotalIsencaoISSQN},
      {"TotalNaoTributadoISSQN", 141, &TVornECFClass::TotalNaoTributadoISSQN},
      {"TotalSubstituicaoTributariaISSQN", 148, &TVornECFClass::TotalSubstituicaoTributariaISSQN},
      {"TotalDescontosISSQN", 176, &TVornECFClass::TotalDescontosISSQN},
      {"TotalAcrescimosISSQN", 183, &TVornECFClass::TotalAcrescimosISSQN},
      {"TotalCancelamentosISSQN", 190, &TVornECFClass::TotalCancelamentosISSQN},
  };
  for (bool novo : {true, false}) {
    SCOPED_TRACE(novo ? "W" : "0x1B");
    AmbienteTabelas a(novo);
    a.Ativa();
    std::string dump(novo ? 436 : 219, '\0');
    for (const auto& c : casos)
      dump.replace(static_cast<size_t>(c.posicao - 1), 7, SimBematech::BCD(Zeros(c.posicao * 100 + 7, 14)));
    const std::string cmd = novo ? "W" : "\x1B";
    a.impressora.Comandos[cmd] = Responde(dump);
    for (const auto& c : casos) {
      SCOPED_TRACE(c.nome);
      EXPECT_DOUBLE_EQ((a.Bema()->*c.getter)(), c.posicao + 0.07);
    }
    // One dump served every getter.
    EXPECT_EQ(a.Enviados(cmd), 1u);
    EXPECT_EQ(a.Bema()->Registradores(), dump);
  }
}

TEST(BematechTotais, DepoisDeUmCupomConferemComOQueFoiVendido) {
  for (bool novo : {true, false}) {
    SCOPED_TRACE(novo ? "nova geracao" : "geracao antiga");
    AmbienteTabelas a(novo);
    a.docs.GrandeTotal = 1000000;  // 10.000,00 before the day
    a.docs.COO = 41;
    a.tabelas.UltimaReducao.GrandeTotal = 1000000;
    a.tabelas.UltimaReducao.COO = 41;
    a.Ativa();
    auto* b = a.Bema();

    std::string t18 = "18", t12 = "12T";
    a.ecf.AchaAliquota(t18);
    a.ecf.AchaAliquota(t12);
    ASSERT_EQ(t18, "01");
    ASSERT_EQ(t12, "02");

    a.ecf.AbreCupom();
    a.ecf.VendeItem("1", "ARROZ", t18, 2, 10.0);
    a.ecf.VendeItem("2", "FEIJAO", t12, 1, 5.5);
    a.ecf.VendeItem("3", "AGUA", "FF", 3, 1.0);
    EXPECT_EQ(b->NumUltimoItem(), 3);
    EXPECT_DOUBLE_EQ(b->Subtotal(), 28.5);
    a.ecf.SubtotalizaCupom(0);
    a.ecf.EfetuaPagamento("01", 20.0);
    EXPECT_DOUBLE_EQ(b->TotalPago(), 20.0);
    a.ecf.EfetuaPagamento("02", 8.5);
    EXPECT_DOUBLE_EQ(b->TotalPago(), 28.5);
    a.ecf.FechaCupom();

    EXPECT_EQ(b->NumCupom(), "000042");
    EXPECT_EQ(b->NumUltimoItem(), 3);
    EXPECT_DOUBLE_EQ(b->GrandeTotal(), 10028.5);
    EXPECT_DOUBLE_EQ(b->VendaBruta(), 28.5);
    EXPECT_EQ(StrToInt(b->NumCOOInicioDia()), 42);
    EXPECT_DOUBLE_EQ(b->TotalSubstituicaoTributaria(), 3.0);
    EXPECT_DOUBLE_EQ(b->TotalIsencao(), 0.0);
    b->LerTotaisAliquota();
    TVornECFAliquotas* l = b->Aliquotas();
    ASSERT_EQ(l->Count(), 3);
    EXPECT_DOUBLE_EQ(l->Items(0)->Total, 20.0);
    EXPECT_DOUBLE_EQ(l->Items(1)->Total, 5.5);
    EXPECT_DOUBLE_EQ(l->Items(2)->Total, 0.0);
    b->LerTotaisFormaPagamento();
    EXPECT_DOUBLE_EQ(b->AchaFPGIndice("01")->Total, 20.0);
    EXPECT_DOUBLE_EQ(b->AchaFPGIndice("02")->Total, 8.5);
    EXPECT_DOUBLE_EQ(b->TotalDescontos(), 0.0);
    EXPECT_DOUBLE_EQ(b->TotalCancelamentos(), 0.0);
    EXPECT_DOUBLE_EQ(b->TotalAcrescimos(), 0.0);
    // The old generation reads the dump with 0x1B, the new one with "W".
    EXPECT_GE(a.Enviados(novo ? "W" : "\x1B"), 1u);
    EXPECT_EQ(a.Enviados(novo ? "\x1B" : "W"), 0u);
  }
}

// The register dump is "W" (436 bytes, time-out 5 s) on new firmware, with or
// without an electronic journal, and 1Bh (219 bytes, time-out 15 s) on the old.
TEST(BematechTotais, DumpDosRegistradoresPelaGeracao) {
  struct Caso {
    const char* nome;
    bool novaGeracao;
    const char* subModelo;
    std::string comando;
    size_t tamanho;
    int timeOut;
  };
  const std::vector<Caso> casos = {
      {"nova com MFD", true, nullptr, "W", 436, 5},
      {"nova sem MFD", true, "MP-2100 FI", "W", 436, 5},
      {"antiga", false, nullptr, "\x1B", 219, 15},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteTabelas a(c.novaGeracao);
    if (c.subModelo) a.impressora.SubModelo = c.subModelo;
    a.Ativa();
    EXPECT_EQ(a.Bema()->MFD(), c.novaGeracao && !c.subModelo);
    std::vector<std::string> pedidos;
    std::vector<int> timeOuts;
    for (const std::string cmd : {"W", "\x1B"})
      a.impressora.Comandos[cmd] = [&, cmd](const std::string&) {
        pedidos.push_back(cmd);
        timeOuts.push_back(a.ecf.ECF()->TimeOut());
        SimBematech::Resposta r;
        r.Dados = std::string(cmd == "W" ? 436 : 219, '\0');
        return r;
      };
    EXPECT_DOUBLE_EQ(a.Bema()->TotalIsencao(), 0);
    EXPECT_EQ(pedidos, std::vector<std::string>{c.comando});
    EXPECT_EQ(timeOuts, std::vector<int>{c.timeOut});
    EXPECT_EQ(a.Bema()->Registradores().size(), c.tamanho);
    EXPECT_EQ(a.ecf.ECF()->TimeOut(), 3);  // restored
  }
}

// The version probe of activation (information 41) runs with a 1 s time-out,
// the caller's time-out back afterwards.
TEST(BematechAtivacaoBCD, SondaDeVersaoComUmSegundo) {
  AmbienteTabelas a;
  std::vector<int> timeOuts;
  a.impressora.Comandos["#)"] = [&](const std::string&) {
    timeOuts.push_back(a.ecf.ECF()->TimeOut());
    SimBematech::Resposta r;
    r.Dados = SimBematech::BCD("010300");
    return r;
  };
  a.Ativa();
  EXPECT_EQ(timeOuts, std::vector<int>{1});
  EXPECT_EQ(a.ecf.ECF()->TimeOut(), 3);
  EXPECT_EQ(a.Bema()->NumVersao(), "010300");
}

TEST(BematechTotais, CancelamentoEDescontosDoDia) {
  AmbienteTabelas a;
  a.Ativa();
  auto* b = a.Bema();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "01", 1, 10.0);
  a.ecf.CancelaCupom();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "01", 1, 10.0);
  a.ecf.SubtotalizaCupom(-1.5);
  a.ecf.EfetuaPagamento("01", 8.5);
  a.ecf.FechaCupom();
  EXPECT_DOUBLE_EQ(b->TotalCancelamentos(), 10.0);
  EXPECT_DOUBLE_EQ(b->TotalDescontos(), 1.5);
}

TEST(BematechTotais, ContadoresDasInformacoes) {
  AmbienteTabelas a;
  a.docs.CCF = 12;
  a.docs.GRG = 3;
  a.docs.CDC = 2;
  a.docs.GNF = 7;
  a.tabelas.CRZ = 15;
  a.tabelas.CRO = 2;
  a.Ativa();
  auto* b = a.Bema();
  EXPECT_EQ(b->NumCCF(), "000012");
  EXPECT_EQ(b->NumGRG(), "000003");
  EXPECT_EQ(b->NumCDC(), "0002");
  EXPECT_EQ(b->NumGNF(), "000007");
  EXPECT_EQ(b->NumCRZ(), "0015");
  EXPECT_EQ(b->NumCRO(), "0002");
  // The restart counter is read once per activation.
  a.tabelas.CRO = 3;
  EXPECT_EQ(b->NumCRO(), "0002");
  EXPECT_EQ(a.Enviados(std::string("#\x0A")), 1u);
  // A failing read of the journal counters is passed on, never an empty
  // counter (signed as 000000).
  for (int n : {55, 54, 52}) a.impressora.InformacoesInexistentes.insert(n);
  EXPECT_THROW(b->NumCCF(), EVornECFSemResposta);
  EXPECT_THROW(b->NumGRG(), EVornECFSemResposta);
  EXPECT_THROW(b->NumCDC(), EVornECFSemResposta);
}

TEST(BematechTotais, ContadoresDeDiarioSemMFDNaoLeemNada) {
  AmbienteTabelas a(false);
  a.Ativa();
  const size_t antes = a.impressora.ComandosRecebidos.size();
  EXPECT_EQ(a.Bema()->NumCCF(), "");
  EXPECT_EQ(a.Bema()->NumGRG(), "");
  EXPECT_EQ(a.Bema()->NumCDC(), "");
  EXPECT_EQ(a.impressora.ComandosRecebidos.size(), antes);
}

TEST(BematechTotais, COOInicioDoDia) {
  {
    SCOPED_TRACE("MFD: informacao 72");
    AmbienteTabelas a;
    a.docs.COO = 80;
    a.tabelas.UltimaReducao.COO = 76;
    a.Ativa();
    EXPECT_EQ(a.Bema()->NumCOOInicioDia(), "000077");
    EXPECT_EQ(a.Enviados(">7"), 0u);
  }
  {
    SCOPED_TRACE("MFD com a informacao 72 recusada: pelo registro da reducao");
    AmbienteTabelas a;
    a.impressora.InformacoesInexistentes.insert(72);
    a.tabelas.UltimaReducao.COO = 120;
    a.Ativa();
    EXPECT_EQ(a.Bema()->NumCOOInicioDia(), "121");
  }
  {
    SCOPED_TRACE("sem MFD: uma vez pelo registro da reducao");
    AmbienteTabelas a(false);
    a.tabelas.UltimaReducao.COO = 9;
    a.Ativa();
    EXPECT_EQ(a.Bema()->NumCOOInicioDia(), "10");
    EXPECT_EQ(a.Bema()->NumCOOInicioDia(), "10");
    EXPECT_EQ(a.Enviados(">7"), 1u);
  }
  for (const bool mfd : {true, false}) {
    // The COO goes round after 999999: the day after a reduction made at
    // 999999 begins at 0, not at a seventh digit.
    SCOPED_TRACE(mfd ? "MFD sem a informacao 72, reducao no COO 999999" : "sem MFD, reducao no COO 999999");
    AmbienteTabelas a(mfd);
    a.impressora.InformacoesInexistentes.insert(72);
    a.tabelas.UltimaReducao.COO = 999999;
    a.Ativa();
    EXPECT_EQ(a.Bema()->NumCOOInicioDia(), "0");
  }
}

TEST(BematechTotais, VendaBrutaSemORegistroDaReducaoFalha) {
  AmbienteTabelas a;
  a.docs.GrandeTotal = 5000000;
  a.Ativa();
  a.impressora.Comandos[">7"] = Recusa();
  // The whole grand total is not the day's sales: the failure is passed on.
  EXPECT_THROW(a.Bema()->VendaBruta(), EVornECFSemResposta);
}

TEST(BematechTotais, BCDInvalidoNumTotalELevantado) {
  AmbienteTabelas a;
  a.Ativa();
  a.impressora.Informacoes[3] = std::string(8, '\0') + "\x1F";
  EXPECT_FALHA_TRECHO(a.Bema()->GrandeTotal(), EVornECFSemResposta, "GrandeTotal");
}

// The counters read as packed BCD are checked too: a damaged COO read as
// another number would tie a payment or a cancellation to the wrong receipt.
TEST(BematechTotais, ContadorBCDDanificadoELevantadoNaoOutroNumero) {
  struct Caso {
    const char* nome;
    std::function<void(AmbienteTabelas&)> prepara;
    std::function<std::string(TVornECFBematech*)> le;
    const char* mensagem;
  };
  const std::vector<Caso> casos = {
      // The lenient reading of 00 1A 23 is "00" "10" "23" (a different COO).
      {"NumCupom", [](AmbienteTabelas& a) { a.impressora.Comandos["\x1E"] = Responde(Bytes({0x00, 0x1A, 0x23})); },
       [](TVornECFBematech* b) { return b->NumCupom(); },
       "Resposta inválida da Impressora Bematech: NumCupom não é um número (001?23)"},
      {"NumCupom alto", [](AmbienteTabelas& a) { a.impressora.Comandos["\x1E"] = Responde(Bytes({0x00, 0xA1, 0x23})); },
       [](TVornECFBematech* b) { return b->NumCupom(); },
       "Resposta inválida da Impressora Bematech: NumCupom não é um número (00?123)"},
      {"RetornaInfoECF", [](AmbienteTabelas& a) { a.impressora.Informacoes[9] = Bytes({0x00, 0x1F}); },
       [](TVornECFBematech* b) { return b->RetornaInfoECF("9"); },
       "Resposta inválida da Impressora Bematech: Informação 9 não é um número (001?)"},
      {"NumCRZ", [](AmbienteTabelas& a) { a.impressora.Informacoes[9] = Bytes({0xFF, 0xFF}); },
       [](TVornECFBematech* b) { return b->NumCRZ(); },
       "Resposta inválida da Impressora Bematech: NumCRZ não é um número (?\?\?\?)"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteTabelas a;
    a.Ativa();
    c.prepara(a);
    EXPECT_FALHA(c.le(a.Bema()), EVornECFSemResposta, c.mensagem);
  }
  {
    SCOPED_TRACE("informacao 72 danificada: o COO do dia vem do registro da reducao");
    AmbienteTabelas a;
    a.tabelas.UltimaReducao.COO = 76;
    a.Ativa();
    a.impressora.Informacoes[72] = Bytes({0x00, 0x0B, 0x77, 0, 0, 0});
    EXPECT_EQ(a.Bema()->NumCOOInicioDia(), "77");
  }
  {
    SCOPED_TRACE("registro da reducao com o COO danificado: o COO do dia fica desconhecido");
    AmbienteTabelas a(false);
    a.tabelas.UltimaReducao.COO = 9;
    a.Ativa();
    RegistroZ z;
    z.Poe(3, 18, 100);
    z.Texto(569, "000190");
    std::string bytes = z.Bytes();
    // Digit 573 (the high half of byte 287) damaged.
    bytes[286] = static_cast<char>((static_cast<uint8_t>(bytes[286]) & 0x0F) | 0xC0);
    a.impressora.Comandos[">7"] = Responde(bytes);
    EXPECT_EQ(a.Bema()->NumCOOInicioDia(), "");
  }
}

// A damaged version is refused; it is not taken for an old-generation
// printer (information 41 answered is the new generation).
TEST(BematechAtivacaoBCD, VersaoDanificadaNaoAtiva) {
  AmbienteTabelas a;
  a.impressora.Informacoes[41] = Bytes({0x01, 0x0C, 0x00});
  EXPECT_FALHA(a.ecf.Ativar(), EVornECFSemResposta,
               "Resposta inválida da Impressora Bematech: NumVersao não é um número (010?00)");
  EXPECT_FALSE(a.ecf.Ativo());
  EXPECT_EQ(a.Enviados(std::string("#\x01")), 0u);
}

// A byte whose high half is above 9 decodes to three characters, all digits
// ("100" for 0xA0): such a total must be refused, not read as another figure.
TEST(BematechTotais, BCDComNibbleAltoInvalidoELevantado) {
  struct Caso {
    const char* campo;
    std::function<void(AmbienteTabelas&)> prepara;
    std::function<double(TVornECFBematech*)> le;
  };
  const std::string dano = std::string(5, '\0') + "\xA0" + std::string(1, '\0');
  const std::vector<Caso> casos = {
      {"GrandeTotal", [&](AmbienteTabelas& a) { a.impressora.Informacoes[3] = std::string(8, '\0') + "\xA0"; },
       [](TVornECFBematech* b) { return b->GrandeTotal(); }},
      {"TotalAcrescimos", [&](AmbienteTabelas& a) { a.impressora.Informacoes[30] = dano; },
       [](TVornECFBematech* b) { return b->TotalAcrescimos(); }},
      {"TotalCancelamentos", [&](AmbienteTabelas& a) { a.impressora.Informacoes[4] = dano; },
       [](TVornECFBematech* b) { return b->TotalCancelamentos(); }},
      {"TotalDescontos", [&](AmbienteTabelas& a) { a.impressora.Informacoes[5] = dano; },
       [](TVornECFBematech* b) { return b->TotalDescontos(); }},
      {"Subtotal", [&](AmbienteTabelas& a) { a.impressora.Comandos["\x1D"] = Responde(dano); },
       [](TVornECFBematech* b) { return b->Subtotal(); }},
      {"TotalIsencao",
       [&](AmbienteTabelas& a) {
         std::string dump(436, '\0');
         dump.replace(113 - 1, 7, dano);
         a.impressora.Comandos["W"] = Responde(dump);
       },
       [](TVornECFBematech* b) { return b->TotalIsencao(); }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.campo);
    AmbienteTabelas a;
    a.Ativa();
    c.prepara(a);
    try {
      const double v = c.le(a.Bema());
      ADD_FAILURE() << "read as " << v;
    } catch (const EVornECFSemResposta& e) {
      EXPECT_NE(e.Message().find(c.campo), std::string::npos) << e.what();
    }
  }
}

// A register dump refused for a damaged field is read again on the next call,
// not refused from the same kept bytes until the next sale.
TEST(BematechTotais, DumpComCampoDanificadoELidoDeNovo) {
  struct Caso {
    const char* campo;
    std::function<void(TVornECFBematech*)> falha;
  };
  const std::vector<Caso> casos = {
      {"TotalIsencao", [](TVornECFBematech* b) { b->TotalIsencao(); }},
      {"Total da Alíquota 01", [](TVornECFBematech* b) { b->LerTotaisAliquota(); }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.campo);
    AmbienteTabelas a;
    a.Ativa();
    a.impressora.Comandos["\x1A"] = Responde(RespostaAliquotas(0x01, {1800}));
    a.Bema()->LerAliquotas();
    // Rate 1 at byte 1 and the exempt total at byte 113: both 12.34 when
    // whole, both with a damaged half-byte in the first reply.
    const std::string bom = std::string(5, '\0') + "\x12\x34";
    const std::string dano = std::string(5, '\0') + "\xA2\x34";
    int leituras = 0;
    a.impressora.Comandos["W"] = [&](const std::string&) {
      std::string dump(436, '\0');
      dump.replace(0, 7, leituras == 0 ? dano : bom);
      dump.replace(113 - 1, 7, leituras == 0 ? dano : bom);
      ++leituras;
      SimBematech::Resposta r;
      r.Dados = dump;
      return r;
    };
    EXPECT_FALHA_TRECHO(c.falha(a.Bema()), EVornECFSemResposta, c.campo);
    EXPECT_DOUBLE_EQ(a.Bema()->TotalIsencao(), 12.34);
    EXPECT_EQ(leituras, 2);
  }
}

// ---------------------------------------------------------------------------
// Payment methods

TEST(BematechFormasPagamento, PosicoesUmETresComPermiteVinculado) {
  AmbienteTabelas a;
  a.Ativa();
  std::string r(1925, '\0');
  r.replace(1, 800, std::string(800, ' '));
  r.replace(16 * 1 - 15, 16, Completa("DINHEIRO", 16));
  r.replace(16 * 3 - 15, 16, Completa("CHEQUE", 16));
  r.replace(10 * 1 + 823, 10, SimBematech::BCD(Zeros(12345678, 20)));
  r.replace(10 * 3 + 823, 10, SimBematech::BCD(Zeros(5000000, 20)));
  a.impressora.Informacoes[32] = r;
  TVornECFFormasPagamento* l = a.Bema()->FormasPagamento();
  ASSERT_EQ(l->Count(), 2);
  EXPECT_EQ(l->Items(0)->Indice, "01");
  EXPECT_EQ(l->Items(0)->Descricao, "DINHEIRO");
  EXPECT_FALSE(l->Items(0)->PermiteVinculado);
  EXPECT_DOUBLE_EQ(l->Items(0)->Total, 1234.5678);
  EXPECT_EQ(l->Items(1)->Indice, "03");
  EXPECT_EQ(l->Items(1)->Descricao, "CHEQUE");
  EXPECT_TRUE(l->Items(1)->PermiteVinculado);
  EXPECT_DOUBLE_EQ(l->Items(1)->Total, 500.0);
}

TEST(BematechFormasPagamento, ProgramacaoNovaGeracao) {
  AmbienteTabelas a;
  a.Ativa();
  a.Bema()->FormasPagamento();
  std::string d = "Vale Refeicao";
  a.ecf.ProgramaFormaPagamento(d, false);
  EXPECT_EQ(a.UltimoComando(), "G" + Completa("Vale Refeicao", 16) + "2");
  EXPECT_EQ(d, "Vale Refeicao");
  TVornECFFormaPagamento* f = a.Bema()->AchaFPGIndice("04");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Descricao, "Vale Refeicao");
  EXPECT_FALSE(f->PermiteVinculado);
  // An existing method answers its own index; the list keeps one entry.
  std::string cartao = "Cartao";
  a.ecf.ProgramaFormaPagamento(cartao, true);
  EXPECT_EQ(a.UltimoComando(), "G" + Completa("Cartao", 16) + "1");
  EXPECT_EQ(cartao, "Cartao");
  EXPECT_EQ(a.Bema()->FormasPagamento()->Count(), 4);
  // The index is made of the second and fourth digits of the reply.
  a.impressora.Comandos["G"] = Responde(Bytes({0x01, 0x02}));
  std::string doze = "Doze";
  a.ecf.ProgramaFormaPagamento(doze, true);
  ASSERT_NE(a.Bema()->AchaFPGIndice("12"), nullptr);
  // On the new generation AchaFPGDescricao programs nothing.
  const size_t antes = a.Enviados("G", true);
  EXPECT_NE(a.ecf.AchaFPGDescricao("DIN"), nullptr);
  EXPECT_EQ(a.Enviados("G", true), antes);
}

TEST(BematechFormasPagamento, GeracaoAntigaRegistraAoProcurar) {
  AmbienteTabelas a(false);
  a.Ativa();
  std::string d = "Ticket";
  a.ecf.ProgramaFormaPagamento(d, false);
  EXPECT_EQ(a.UltimoComando(), "G" + Completa("Ticket", 16));
  // Without the new protocol the method always allows a linked receipt.
  EXPECT_TRUE(a.docs.FormasPagamento.back().PermiteVinculado);
  TVornECFFormaPagamento* f = a.ecf.AchaFPGDescricao("Convenio", true);
  EXPECT_EQ(a.Enviados("G" + Completa("Convenio", 16)), 1u);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Descricao, "Convenio");
  EXPECT_TRUE(f->PermiteVinculado);
}

// ---------------------------------------------------------------------------
// Management report types

TEST(BematechRelatorios, LidosDoRegistroComContador) {
  AmbienteTabelas a;
  a.docs.RelatoriosGerenciais = {{"01", "Geral"}, {"05", "Fechamento"}};
  a.tabelas.ContadoresRelatorio["05"] = 12;
  a.Ativa();
  TVornECFRelatoriosGerenciais* l = a.Bema()->RelatoriosGerenciais();
  ASSERT_EQ(l->Count(), 2);
  EXPECT_EQ(l->Items(1)->Indice, "05");
  EXPECT_EQ(l->Items(1)->Descricao, "Fechamento");
  EXPECT_EQ(l->Items(1)->Contador, 12);
}

TEST(BematechRelatorios, LeituraFalhaDeixaAListaAusente) {
  AmbienteTabelas a;
  a.Ativa();
  a.impressora.InformacoesInexistentes.insert(51);
  EXPECT_THROW(a.Bema()->LerRelatoriosGerenciais(), EVornECFSemResposta);
  EXPECT_THROW(a.Bema()->RelatoriosGerenciais(), EVornECFSemResposta);
  EXPECT_EQ(a.Enviados("#3"), 2u);
  a.impressora.InformacoesInexistentes.erase(51);
  TVornECFRelatoriosGerenciais* l = a.Bema()->RelatoriosGerenciais();
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->Count(), 1);
  EXPECT_EQ(a.Enviados("#3"), 3u);
  // Once read, the list is kept.
  a.Bema()->RelatoriosGerenciais();
  EXPECT_EQ(a.Enviados("#3"), 3u);
}

TEST(BematechRelatorios, Programacao) {
  {
    SCOPED_TRACE("posicao 1 usa a primeira livre a partir de 2");
    AmbienteTabelas a;
    a.docs.RelatoriosGerenciais = {{"01", "Geral"}, {"02", "Sangrias"}};
    a.Ativa();
    std::string d = "  Fechamento de caixa ";
    a.ecf.ProgramaRelatorioGerencial(d, "1");
    EXPECT_EQ(d, "Fechamento de caixa");
    EXPECT_EQ(a.Enviados("R03" + Completa("Fechamento de caixa", 17)), 1u);
    EXPECT_NE(a.Bema()->AchaRGIndice("03"), nullptr);
    std::string e = "Outro";
    a.ecf.ProgramaRelatorioGerencial(e, "12");
    EXPECT_EQ(a.Enviados("R12" + Completa("Outro", 17)), 1u);
  }
  {
    SCOPED_TRACE("ja existe");
    AmbienteTabelas a;
    a.Ativa();
    std::string d = "GERAL";
    EXPECT_FALHA(a.ecf.ProgramaRelatorioGerencial(d, ""), Exception, "Relatório Gerencial (GERAL) já existe.");
  }
  {
    SCOPED_TRACE("sem espaco");
    AmbienteTabelas a;
    for (int i = 1; i <= 30; ++i) a.docs.RelatoriosGerenciais[Zeros(i, 2)] = "RG " + std::to_string(i);
    a.Ativa();
    std::string d = "Novo";
    EXPECT_FALHA(a.ecf.ProgramaRelatorioGerencial(d, ""), Exception, "Não há espaço para programar novos RGs");
    EXPECT_EQ(a.Enviados("R", true), 0u);
  }
  {
    SCOPED_TRACE("sem MFD");
    AmbienteTabelas a(false);
    a.Ativa();
    std::string d = "Novo";
    EXPECT_FALHA(a.ecf.ProgramaRelatorioGerencial(d, ""), Exception, "Impressoras sem MFD não suportam Programação de Relatórios Gerenciais");
  }
}

// ---------------------------------------------------------------------------
// Non-fiscal receipt types

TEST(BematechNaoFiscais, SangriaESuprimentoPrimeiroMesmoSemTipos) {
  AmbienteTabelas a;
  a.docs.ComprovantesNaoFiscais.clear();
  a.Ativa();
  TVornECFComprovantesNaoFiscais* l = a.Bema()->ComprovantesNaoFiscais();
  ASSERT_EQ(l->Count(), 2);
  EXPECT_EQ(l->Items(0)->Indice, "SA");
  EXPECT_EQ(l->Items(0)->Descricao, "Sangria");
  EXPECT_EQ(l->Items(1)->Indice, "SU");
  EXPECT_EQ(l->Items(1)->Descricao, "Suprimento");
}

TEST(BematechNaoFiscais, TiposComTotaisEContadores) {
  AmbienteTabelas a;
  a.docs.ComprovantesNaoFiscais = {{"01", "Recebimento"}, {"04", "Vale"}};
  a.Ativa();
  a.ecf.AbreNaoFiscal();
  a.ecf.RegistraItemNaoFiscal("04", 12.34);
  a.ecf.SubtotalizaNaoFiscal(0);
  a.ecf.EfetuaPagamentoNaoFiscal("01", 12.34);
  a.ecf.FechaNaoFiscal();
  // TotalNaoFiscal reads the totals again.
  EXPECT_DOUBLE_EQ(a.ecf.TotalNaoFiscal(), 12.34);
  TVornECFComprovantesNaoFiscais* l = a.Bema()->ComprovantesNaoFiscais();
  std::vector<std::string> indices;
  for (const auto& c : *l) indices.push_back(c->Indice);
  EXPECT_EQ(indices, (std::vector<std::string>{"SA", "SU", "01", "04"}));
  EXPECT_DOUBLE_EQ(a.Bema()->AchaCNFIndice("04")->Total, 12.34);
  EXPECT_EQ(a.Bema()->AchaCNFIndice("04")->Contador, 1);
}

// The "#!" layout from reply bytes written by hand: 31-byte slots of counter
// (2 BCD bytes), total (10 BCD bytes, ten-thousandths) and description (19).
// An unused slot is skipped whatever fills it (blanks or FFh); a used slot
// with damaged digits is refused.
std::string SlotNaoFiscal(const std::string& contador, const std::string& total, const std::string& descricao) {
  return contador + total + descricao;
}

TEST(BematechNaoFiscais, LayoutDoRegistroEscritoAMao) {
  const std::string ff(31, '\xFF');
  const std::string usado = SlotNaoFiscal(Bytes({0x00, 0x03}), Bytes({0, 0, 0, 0, 0, 0, 0x12, 0x34, 0x50, 0x00}),
                                          Completa("RECEBIMENTO", 19));
  const std::string vazioComFF =
      SlotNaoFiscal(std::string(2, '\xFF'), std::string(10, '\xFF'), std::string(19, ' '));
  std::string r = usado + ff + vazioComFF + SlotNaoFiscal(Bytes({0x00, 0x01}), std::string(10, '\0'),
                                                         Completa("VALE", 19));
  r += std::string(1550 - r.size(), '\xFF');
  {
    AmbienteTabelas a;
    a.Ativa();
    a.impressora.Comandos["#!"] = Responde(r);
    a.Bema()->LerComprovantesNaoFiscais();
    TVornECFComprovantesNaoFiscais* l = a.Bema()->ComprovantesNaoFiscais();
    ASSERT_NE(l, nullptr);
    std::vector<std::string> indices;
    for (const auto& c : *l) indices.push_back(c->Indice + ":" + c->Descricao);
    EXPECT_EQ(indices, (std::vector<std::string>{"SA:Sangria", "SU:Suprimento", "01:RECEBIMENTO", "04:VALE"}));
    EXPECT_DOUBLE_EQ(a.Bema()->AchaCNFIndice("01")->Total, 1234.5);
    EXPECT_EQ(a.Bema()->AchaCNFIndice("01")->Contador, 3);
    EXPECT_EQ(a.Bema()->AchaCNFIndice("04")->Contador, 1);
  }
  {
    SCOPED_TRACE("um tipo usado com o contador danificado");
    std::string danificado = r;
    danificado[31 * 3 + 1] = '\x0F';
    AmbienteTabelas a;
    a.Ativa();
    a.impressora.Comandos["#!"] = Responde(danificado);
    EXPECT_FALHA_TRECHO(a.Bema()->LerComprovantesNaoFiscais(), EVornECFSemResposta,
                        "Contador do Comprovante não Fiscal 04 não é um número (000?)");
  }
}

// The "#3" layout from reply bytes written by hand: thirty 19-byte records of
// counter (2 BCD bytes) and description (17); an unused record is blank or
// has FFh as its description's second byte.
TEST(BematechRelatorios, LayoutDoRegistroEscritoAMao) {
  std::string r = Bytes({0x00, 0x07}) + Completa("FECHAMENTO", 17);
  r += std::string(19, '\xFF');
  r += Bytes({0x00, 0x00}) + std::string(17, ' ');
  r += Bytes({0x01, 0x23}) + Completa("SANGRIAS DO DIA", 17);
  r += std::string(570 - r.size(), '\xFF');
  AmbienteTabelas a;
  a.Ativa();
  a.impressora.Comandos["#3"] = Responde(r);
  a.Bema()->LerRelatoriosGerenciais();
  std::vector<std::string> lidos;
  for (const auto& rg : *a.Bema()->RelatoriosGerenciais())
    lidos.push_back(rg->Indice + ":" + rg->Descricao + ":" + std::to_string(rg->Contador));
  EXPECT_EQ(lidos, (std::vector<std::string>{"01:FECHAMENTO:7", "04:SANGRIAS DO DIA:123"}));
}

TEST(BematechNaoFiscais, ProgramacaoDasPosicoes) {
  // Without a position the first slot no type holds is taken: counting the
  // list (with its two fixed entries) would reach a slot in use and the
  // printer would replace that type.
  struct Caso {
    const char* nome;
    std::vector<int> ocupados;
    std::string esperado;
  };
  const std::vector<Caso> casos = {
      {"tres tipos do 01", {1, 2, 3}, "04"},
      {"tipos de 05 a 11", {5, 6, 7, 8, 9, 10, 11}, "01"},
      {"buraco no 02", {1, 3, 29, 30}, "02"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteTabelas a;
    a.docs.ComprovantesNaoFiscais.clear();
    for (int k : c.ocupados) a.docs.ComprovantesNaoFiscais[Zeros(k, 2)] = "TIPO" + Zeros(k, 2);
    a.Ativa();
    std::string d = "Vale";
    a.ecf.ProgramaComprovanteNaoFiscal(d, "", "");
    EXPECT_EQ(d, Completa("Vale", 19));
    EXPECT_EQ(a.UltimoComando(), "(" + c.esperado + Completa("Vale", 19));
    ASSERT_NE(a.Bema()->AchaCNFIndice(c.esperado), nullptr);
    EXPECT_EQ(a.Bema()->AchaCNFIndice(c.esperado)->Descricao, "Vale");
    // Every type the printer held keeps its description.
    for (int k : c.ocupados) EXPECT_EQ(a.docs.ComprovantesNaoFiscais[Zeros(k, 2)], "TIPO" + Zeros(k, 2));
  }
  {
    SCOPED_TRACE("posicao dada, ou fora da faixa");
    AmbienteTabelas a;
    a.docs.ComprovantesNaoFiscais = {{"01", "A"}, {"02", "B"}, {"03", "C"}};
    a.Ativa();
    std::string e = "Taxa";
    a.ecf.ProgramaComprovanteNaoFiscal(e, "", "12");
    EXPECT_EQ(a.UltimoComando(), "(12" + Completa("Taxa", 19));
    std::string f = "Outra";
    a.ecf.ProgramaComprovanteNaoFiscal(f, "", "51");  // out of range: the first free slot
    EXPECT_EQ(a.UltimoComando(), "(04" + Completa("Outra", 19));
  }
  {
    SCOPED_TRACE("cheio");
    AmbienteTabelas a;
    a.docs.ComprovantesNaoFiscais.clear();
    for (int i = 1; i <= 50; ++i) a.docs.ComprovantesNaoFiscais[Zeros(i, 2)] = "T" + std::to_string(i);
    a.Ativa();
    std::string d = "Mais";
    EXPECT_FALHA(a.ecf.ProgramaComprovanteNaoFiscal(d, "", ""), Exception, "Não há espaço para programar novos Comprovantes não Fiscais");
    EXPECT_EQ(a.Enviados("(", true), 0u);
    // A position named explicitly is still programmed.
    a.ecf.ProgramaComprovanteNaoFiscal(d, "", "50");
    EXPECT_EQ(a.UltimoComando(), "(50" + Completa("Mais", 19));
  }
}

// ---------------------------------------------------------------------------
// Z data

TEST(BematechDadosZ, TextoDeUmRegistroMontado) {
  AmbienteTabelas a;
  a.docs.ComprovantesNaoFiscais = {{"01", "Recebimento"}, {"03", "Vale"}};
  a.tabelas.CRZ = 7;
  a.Ativa();
  a.impressora.Informacoes[29] = Bytes({0x40, 0x00});  // rate 2 is ISS
  a.impressora.Comandos["\x1A"] = Responde(RespostaAliquotas(0x02, {1740, 700}));

  RegistroZ z;
  z.Poe(3, 18, 123456789);   // grand total 1.234.567,89
  z.Poe(21, 14, 1050);       // cancellations
  z.Poe(35, 14, 200);        // discounts
  z.Poe(113, 14, 123456);    // rate 1
  z.Poe(127, 14, 1000);      // rate 2
  z.Poe(141, 14, 999999);    // rate 3: not in the list, not written
  z.Poe(337, 14, 11);        // exempt
  z.Poe(351, 14, 2200);      // not taxed
  z.Poe(365, 14, 330);       // substitution
  z.Poe(379, 14, 5000);      // non-fiscal type 1
  z.Poe(393, 14, 9999);      // type 2 (not programmed)
  z.Poe(407, 14, 750);       // type 3
  z.Texto(569, "000123");
  z.Texto(583, "131226");
  z.Poe(589, 14, 40);        // surcharges
  a.impressora.Comandos[">7"] = Responde(z.Bytes());

  const std::string esperado =
      "[ECF]\r\n"
      "DataMovimento = 13/12/26\r\n"
      "NumSerie = 4708100200000123456\r\n"
      "NumLoja = 0001\r\n"
      "NumECF = 0001\r\n"
      "NumCOO = 000123\r\n"
      "NumCRZ = 0007\r\n"
      "NumCRO = 0001\r\n"
      "\r\n[Aliquotas]\r\n"
      "01T1740 = 1234,56\r\n"
      "02S0700 = 10\r\n"
      "\r\n[OutrasICMS]\r\n"
      "TotalSubstituicaoTributaria = 3,3\r\n"
      "TotalNaoTributado = 22\r\n"
      "TotalIsencao = 0,11\r\n"
      // A record of a Z this driver did not make: withdrawal and supply
      // have no total in it, so they are not written, nor is the day's
      // non-fiscal total (the day waits for it).
      "\r\n[NaoFiscais]\r\n"
      "01_Recebimento = 50\r\n"
      "03_Vale = 7,5\r\n"
      "\r\n[Totalizadores]\r\n"
      "TotalDescontos = 2\r\n"
      "TotalCancelamentos = 10,5\r\n"
      "TotalAcrescimos = 0,4\r\n"
      "VendaBruta = 1282,47\r\n"
      "GrandeTotal = 1234567,89\r\n";
  EXPECT_EQ(a.ecf.DadosUltimaReducaoZ(), esperado);
}

// Without the record there are no Z data: the failure reaches the caller (an
// empty text would sign a day file without E12 and E13, CRZ 000000).
TEST(BematechDadosZ, RegistroIlegivelLevanta) {
  AmbienteTabelas a;
  a.Ativa();
  a.impressora.Comandos[">7"] = Recusa();
  EXPECT_THROW(a.ecf.DadosUltimaReducaoZ(), EVornECFSemResposta);
}

TEST(BematechDadosZ, CampoIlegivelFicaDeFora) {
  AmbienteTabelas a;
  a.docs.ComprovantesNaoFiscais.clear();
  a.Ativa();
  RegistroZ z;
  z.Texto(583, "999999");  // not a date
  z.Texto(569, "000010");
  std::string bytes = z.Bytes();
  bytes[(589 - 1) / 2] = '\xAA';  // the surcharges field is damaged
  a.impressora.Comandos[">7"] = Responde(bytes);
  a.impressora.InformacoesInexistentes.insert(14);  // NumECF cannot be read
  const std::string t = a.ecf.DadosUltimaReducaoZ();
  EXPECT_EQ(t.find("DataMovimento"), std::string::npos);
  EXPECT_EQ(t.find("NumECF"), std::string::npos);
  EXPECT_EQ(t.find("TotalAcrescimos"), std::string::npos);
  EXPECT_NE(t.find("NumCOO = 000010\r\n"), std::string::npos);
  // Withdrawal and supply have no total in the record of a Z this driver
  // did not make: not written, nor the day's non-fiscal total.
  EXPECT_NE(t.find("\r\n[NaoFiscais]\r\n\r\n[Totalizadores]"), std::string::npos);
  EXPECT_EQ(t.find("TotalNaoFiscal"), std::string::npos);
  EXPECT_NE(t.find("GrandeTotal = 0\r\n"), std::string::npos);
}

// A damaged byte spoils only its own field: the fields after it keep their
// places in the record.
TEST(BematechDadosZ, ByteDanificadoNaoDeslocaOsCamposSeguintes) {
  AmbienteTabelas a;
  a.docs.ComprovantesNaoFiscais.clear();
  a.Ativa();
  a.impressora.Informacoes[29] = Bytes({0x00, 0x00});
  a.impressora.Comandos["\x1A"] = Responde(RespostaAliquotas(0x02, {1800, 700}));
  RegistroZ z;
  z.Poe(3, 18, 500000);
  z.Poe(113, 14, 1000);   // rate 1, damaged below
  z.Poe(127, 14, 2500);   // rate 2
  z.Poe(351, 14, 300);    // not taxed
  z.Texto(569, "000077");
  z.Texto(583, "131226");
  z.Poe(589, 14, 40);     // surcharges
  std::string bytes = z.Bytes();
  bytes[(113 - 1) / 2] = '\xA0';  // high half above 9 in the rate 1 total
  a.impressora.Comandos[">7"] = Responde(bytes);
  const std::string t = a.ecf.DadosUltimaReducaoZ();
  EXPECT_EQ(t.find("01T1800"), std::string::npos) << t;
  EXPECT_NE(t.find("\r\n02T0700 = 25\r\n"), std::string::npos) << t;
  EXPECT_NE(t.find("TotalNaoTributado = 3\r\n"), std::string::npos) << t;
  EXPECT_NE(t.find("NumCOO = 000077\r\n"), std::string::npos) << t;
  EXPECT_NE(t.find("DataMovimento = 13/12/26\r\n"), std::string::npos) << t;
  EXPECT_NE(t.find("TotalAcrescimos = 0,4\r\n"), std::string::npos) << t;
  EXPECT_NE(t.find("GrandeTotal = 5000\r\n"), std::string::npos) << t;
  // Gross sales built without the rate that could not be read would be a
  // wrong figure: the sum is left out with it.
  EXPECT_EQ(t.find("VendaBruta"), std::string::npos) << t;

  // A damaged COO is left out, not written as another number.
  bytes = z.Bytes();
  bytes[(569 - 1) / 2] = '\xB0';
  a.impressora.Comandos[">7"] = Responde(bytes);
  const std::string t2 = a.ecf.DadosUltimaReducaoZ();
  EXPECT_EQ(t2.find("NumCOO"), std::string::npos) << t2;
  EXPECT_NE(t2.find("DataMovimento = 13/12/26\r\n"), std::string::npos) << t2;
}

TEST(BematechDadosZ, DoSimuladorDepoisDeUmaReducao) {
  AmbienteTabelas a;
  a.docs.GrandeTotal = 100000;
  a.tabelas.UltimaReducao.GrandeTotal = 100000;
  a.impressora.DataMovimento = "141226";
  a.Ativa();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "01", 1, 10.0);
  a.ecf.VendeItem("2", "SAL", "NN", 1, 2.0);
  a.ecf.SubtotalizaCupom(0);
  a.ecf.EfetuaPagamento("01", 12.0);
  a.ecf.FechaCupom();
  a.ecf.ReducaoZ();
  const TVornReducaoZLida z = LeTextoReducaoZ(a.ecf.DadosUltimaReducaoZ());
  EXPECT_EQ(z.DataMovimento, "14/12/26");
  EXPECT_EQ(z.NumCRZ, "0001");
  ASSERT_EQ(z.Aliquotas.size(), 3u);
  EXPECT_EQ(z.Aliquotas[0].TipoAliquota, "T1800");
  EXPECT_DOUBLE_EQ(z.Aliquotas[0].Valor, 10.0);
  EXPECT_DOUBLE_EQ(z.TotalNaoTributado, 2.0);
  EXPECT_DOUBLE_EQ(z.VendaBruta, 12.0);
  EXPECT_DOUBLE_EQ(z.GrandeTotal, 1012.0);
}

// ---------------------------------------------------------------------------
// Readings

TEST(BematechLeituras, ReducaoZComESemData) {
  {
    AmbienteTabelas a;
    a.Ativa();
    a.ecf.ReducaoZ(0);
    ASSERT_EQ(a.tabelas.Leituras.size(), 1u);
    EXPECT_EQ(a.tabelas.Leituras[0], "\x05");
    // The frame of the single byte 0x05.
    bool achou = false;
    for (const auto& q : a.impressora.Quadros) achou = achou || q == TVornECFBematech::MontaPacote("\x05");
    EXPECT_TRUE(achou);
  }
  {
    AmbienteTabelas a;
    a.Ativa();
    a.ecf.ReducaoZ(EncodeDate(2026, 12, 14) + EncodeTime(23, 59, 30, 0));
    ASSERT_EQ(a.tabelas.Leituras.size(), 1u);
    EXPECT_EQ(a.tabelas.Leituras[0], std::string("\x05") + "141226235930");
  }
}

TEST(BematechLeituras, ReducaoZEsqueceODumpEOCOODoDia) {
  AmbienteTabelas a(false);
  a.Ativa();
  auto* b = a.Bema();
  b->TotalIsencao();
  b->NumCOOInicioDia();
  EXPECT_EQ(a.Enviados("\x1B"), 1u);
  EXPECT_EQ(a.Enviados(">7"), 1u);
  a.ecf.ReducaoZ();
  b->TotalIsencao();
  EXPECT_EQ(b->NumCOOInicioDia(), std::to_string(a.tabelas.UltimaReducao.COO + 1));
  EXPECT_EQ(a.Enviados("\x1B"), 2u);
  EXPECT_EQ(a.Enviados(">7"), 2u);
}

// The printed readings wait for their reply as long as their computed time-out
// (longer without the electronic journal), or TimeOut when that is longer; the
// printer works for just under, or just over, that time before it answers.
TEST(BematechLeituras, TempoLimiteDasLeiturasImpressas) {
  struct Caso {
    const char* nome;
    bool novaGeracao;
    int timeOut;
    std::function<void(TVornECF&)> leitura;
    int limiteSegundos;
    bool reducao = false;  // a Z books the day: a lost reply is settled by the printer's counter
  };
  const TDateTime dia = EncodeDate(2026, 12, 1);
  const std::vector<Caso> casos = {
      {"memoria fiscal de 10 dias", true, 3, [dia](TVornECF& e) { e.LeituraMemoriaFiscal(dia, dia + 10, true); }, 90},
      {"memoria fiscal das reducoes 5 a 30", true, 3, [](TVornECF& e) { e.LeituraMemoriaFiscal(5, 30); }, 105},
      {"leitura X com MFD", true, 3, [](TVornECF& e) { e.LeituraX(); }, 20},
      {"reducao Z com MFD", true, 3, [](TVornECF& e) { e.ReducaoZ(); }, 30, true},
      {"leitura X sem MFD", false, 3, [](TVornECF& e) { e.LeituraX(); }, 40},
      {"reducao Z sem MFD", false, 3, [](TVornECF& e) { e.ReducaoZ(); }, 40, true},
      {"memoria fiscal de 10 dias com TimeOut de 120", true, 120,
       [dia](TVornECF& e) { e.LeituraMemoriaFiscal(dia, dia + 10, true); }, 120},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string mensagem =
        c.novaGeracao ? "Impressora Bematech MFD não está respondendo" : "Impressora Bematech não está respondendo";
    for (bool atrasa : {false, true}) {
      AmbienteTabelas a(c.novaGeracao);
      a.ecf.SetTimeOut(c.timeOut);
      a.Ativa();
      a.tabelas.AtrasoLeituraMs = c.limiteSegundos * 1000 + (atrasa ? 5000 : -1000);
      const int64_t t0 = a.Agora();
      if (!atrasa) {
        EXPECT_NO_THROW(c.leitura(a.ecf));
      } else if (c.reducao) {
        // A reduction whose reply never came may have been made: the
        // reduction counter is read, asked again while the printer, still
        // busy, leaves its handshake out, and it shows the reduction made:
        // the call returns normally, the reduction sent once.
        const int crz = a.tabelas.CRZ;
        EXPECT_NO_THROW(c.leitura(a.ecf));
        EXPECT_EQ(a.tabelas.CRZ, crz + 1);
        EXPECT_EQ(a.Enviados("\x05", true), 1u);
      } else {
        try {
          c.leitura(a.ecf);
          ADD_FAILURE() << "no error raised";
        } catch (const EVornECFSemResposta& e) {
          const int64_t passou = a.Agora() - t0;
          EXPECT_EQ(e.Message(), mensagem);
          EXPECT_GE(passou, c.limiteSegundos * 1000);
          EXPECT_LT(passou, c.limiteSegundos * 1000 + 500);
        }
      }
      EXPECT_EQ(a.ecf.TimeOut(), c.timeOut);
      EXPECT_FALSE(a.Bema()->AguardaImpressao());
    }
  }
}

// Each reading to text waits for its reply as long as its own time-out.
TEST(BematechLeituras, TempoLimiteDasLeiturasSeriais) {
  struct Caso {
    const char* nome;
    const char* comando;  // the handler's key
    std::function<void(TVornECF&, TLinhas&)> leitura;
    int limiteSegundos;
  };
  const TDateTime dia = EncodeDate(2026, 12, 1);
  const std::vector<Caso> casos = {
      {"leitura X", "E", [](TVornECF& e, TLinhas& l) { e.LeituraXSerial(l); }, 10},
      // Trunc(10 / 2 + 30)
      {"memoria fiscal de 10 dias", "\x08",
       [dia](TVornECF& e, TLinhas& l) { e.LeituraMemoriaFiscalSerial(dia, dia + 10, l); }, 35},
      // Trunc(19 / 2 + 30)
      {"memoria fiscal das reducoes 1 a 20", "\x08",
       [](TVornECF& e, TLinhas& l) { e.LeituraMemoriaFiscalSerial(1, 20, l); }, 39},
      {"MFD de 10 dias", ">E", [dia](TVornECF& e, TLinhas& l) { e.LeituraMFDSerial(dia, dia + 10, l); }, 35},
      // 2 x (10 - 1) + 30
      {"MFD dos COOs 1 a 10", ">E", [](TVornECF& e, TLinhas& l) { e.LeituraMFDSerial(1, 10, l); }, 48},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    for (bool atrasa : {false, true}) {
      AmbienteTabelas a;
      a.Ativa();
      const int atraso = c.limiteSegundos * 1000 + (atrasa ? 5000 : -1000);
      a.impressora.Comandos[c.comando] = [atraso](const std::string&) {
        SimBematech::Resposta r;
        r.Variavel = true;
        r.Dados = "LINHA 1\r\nLINHA 2\r\n";
        r.AtrasoMs = atraso;
        return r;
      };
      TLinhas linhas = {"antiga"};
      const int64_t t0 = a.Agora();
      if (!atrasa) {
        c.leitura(a.ecf, linhas);
        EXPECT_EQ(linhas, (TLinhas{"LINHA 1", "LINHA 2"}));
      } else {
        try {
          c.leitura(a.ecf, linhas);
          ADD_FAILURE() << "no error raised";
        } catch (const EVornECFSemResposta& e) {
          EXPECT_EQ(e.Message(), "Impressora Bematech MFD não está respondendo");
          const int64_t passou = a.Agora() - t0;
          EXPECT_GE(passou, c.limiteSegundos * 1000);
          EXPECT_LT(passou, c.limiteSegundos * 1000 + 500);
        }
        EXPECT_TRUE(linhas.empty());
      }
      EXPECT_EQ(a.ecf.TimeOut(), 3);
    }
  }
}

TEST(BematechLeituras, ComandosDasLeiturasDeMemoria) {
  AmbienteTabelas a;
  a.Ativa();
  a.ecf.LeituraMemoriaFiscal(EncodeDate(2026, 12, 1), EncodeDate(2026, 12, 11), false);
  a.ecf.LeituraMemoriaFiscal(1, 25, true);
  ASSERT_EQ(a.tabelas.Leituras.size(), 2u);
  EXPECT_EQ(a.tabelas.Leituras[0], std::string("\x08") + "011226111226I");
  EXPECT_EQ(a.tabelas.Leituras[1], std::string("\x08") + "000001000025i");
  // Counters that do not fit their 6 digits are refused before anything is sent.
  const size_t antes = a.impressora.ComandosRecebidos.size();
  EXPECT_THROW(a.ecf.LeituraMemoriaFiscal(-1, 5), EVornECFCMDInvalido);
  EXPECT_THROW(a.ecf.LeituraMemoriaFiscal(1, 1000000), EVornECFCMDInvalido);
  TLinhas linhas = {"antiga"};
  EXPECT_THROW(a.ecf.LeituraMFDSerial(0, 1000000, linhas), EVornECFCMDInvalido);
  EXPECT_TRUE(linhas.empty());
  EXPECT_EQ(a.impressora.ComandosRecebidos.size(), antes);
}

TEST(BematechLeituras, LeiturasSeriais) {
  AmbienteTabelas a;
  a.tabelas.AcrescentaReducoes(3);
  a.Ativa();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "01", 1, 10.0);
  a.ecf.SubtotalizaCupom(0);
  a.ecf.EfetuaPagamento("01", 10.0);
  a.ecf.FechaCupom();

  TLinhas linhas = {"antiga"};
  a.ecf.LeituraXSerial(linhas);
  EXPECT_EQ(a.tabelas.Leituras.back(), "E");
  EXPECT_EQ(linhas, LinhasDeTexto(a.tabelas.TextoLeituraX()));

  a.ecf.LeituraMemoriaFiscalSerial(2, 3, linhas, true);
  EXPECT_EQ(a.tabelas.Leituras.back(), std::string("\x08") + "000002000003r");
  EXPECT_EQ(linhas, LinhasDeTexto(a.tabelas.TextoMemoriaFiscal(a.tabelas.ReducoesPorCRZ(2, 3), true)));

  a.ecf.LeituraMemoriaFiscalSerial(EncodeDate(2026, 1, 2), EncodeDate(2026, 1, 3), linhas, false);
  EXPECT_EQ(a.tabelas.Leituras.back(), std::string("\x08") + "020126030126R");
  EXPECT_EQ(linhas, LinhasDeTexto(a.tabelas.TextoMemoriaFiscal(a.tabelas.ReducoesPorCRZ(1, 2), false)));

  a.ecf.LeituraMFDSerial(4, 4, linhas);
  EXPECT_EQ(a.tabelas.Leituras.back(), ">EC000004000004" + a.impressora.NumUsuario);
  EXPECT_EQ(linhas, LinhasDeTexto(a.tabelas.TextoMFD(4, 4)));
  ASSERT_GE(linhas.size(), 3u);
  EXPECT_EQ(linhas[2], "COO: 000004  CUPOM FISCAL");

  a.ecf.LeituraMFDSerial(EncodeDate(2026, 12, 14), EncodeDate(2026, 12, 14), linhas);
  EXPECT_EQ(a.tabelas.Leituras.back(), ">ED141226141226");
}

TEST(BematechLeituras, LeituraLongaEmPedacosLidaInteira) {
  AmbienteTabelas a;
  a.tabelas.AcrescentaReducoes(120);
  a.Ativa();
  const std::string texto = a.tabelas.TextoMemoriaFiscal(a.tabelas.ReducoesPorCRZ(1, 120), false);
  ASSERT_GT(texto.size(), 8000u);
  // Pieces of 1000 bytes 20 s apart: under the reading's time-out of
  // Trunc(119 / 2 + 30) = 89 s, far above TimeOut.
  a.impressora.TamanhoPedaco = 1000;
  a.impressora.PausaPedacoMs = 20000;
  TLinhas linhas;
  a.ecf.LeituraMemoriaFiscalSerial(1, 120, linhas);
  EXPECT_EQ(linhas, LinhasDeTexto(texto));
  EXPECT_EQ(a.ecf.TimeOut(), 3);
}

TEST(BematechLeituras, LeituraQueParaNoMeioFalhaNoTempoLimite) {
  AmbienteTabelas a;
  a.tabelas.AcrescentaReducoes(120);
  a.Ativa();
  a.impressora.TamanhoPedaco = 1000;
  a.impressora.PausaPedacoMs = 20000;
  a.tabelas.CortaLeituraEm = 4500;
  TLinhas linhas = {"antiga"};
  EXPECT_FALHA(a.ecf.LeituraMemoriaFiscalSerial(1, 120, linhas), EVornECFSemResposta, "Impressora Bematech MFD não está respondendo");
  // ACK, the status pair, 4500 bytes of text and the trailing pair: five
  // pieces, the last one 80 s after the frame; the failure comes the
  // reading's 89 s after it.
  const int64_t ultimoByte = a.impressora.InstantesQuadros.back() + 4 * 20000;
  EXPECT_GE(a.Agora() - ultimoByte, 89000);
  EXPECT_LT(a.Agora() - ultimoByte, 89500);
  EXPECT_TRUE(linhas.empty());
  EXPECT_EQ(a.ecf.TimeOut(), 3);
}

// ---------------------------------------------------------------------------
// Basic software date

TEST(BematechSoftwareBasico, DataDaUltimaVersao) {
  AmbienteTabelas a;
  a.tabelas.CRZ = 4;
  a.Ativa();
  EXPECT_DOUBLE_EQ(a.ecf.DataHoraSwBasico(), EncodeDate(2026, 11, 14) + EncodeTime(16, 45, 10, 0));
  EXPECT_EQ(a.tabelas.Leituras.back(), std::string("\x08") + "000004000004R");

  a.tabelas.SoftwareBasico = {{"01.00.00", "02/03/2025 07:08:09"}};
  EXPECT_DOUBLE_EQ(a.Bema()->DataHoraSwBasico(), EncodeDate(2025, 3, 2) + EncodeTime(7, 8, 9, 0));
}

TEST(BematechSoftwareBasico, SemSecaoOuSemFimDaZero) {
  AmbienteTabelas a;
  a.Ativa();
  auto reading = [&a](const std::string& texto) {
    a.impressora.Comandos["\x08"] = [texto](const std::string&) {
      SimBematech::Resposta r;
      r.Variavel = true;
      r.Dados = texto;
      return r;
    };
  };
  reading("LEITURA DA MEMORIA FISCAL\r\nNADA AQUI\r\n");
  EXPECT_DOUBLE_EQ(a.Bema()->DataHoraSwBasico(), 0.0);
  // The list of versions runs to the end: no line ends the scan.
  reading("SOFTWARE BASICO:\r\n01.00.00  02/03/2025 07:08:09\r\n");
  EXPECT_DOUBLE_EQ(a.Bema()->DataHoraSwBasico(), 0.0);
  // A version line without a date.
  reading("SOFTWARE BASICO:\r\n01.00.00  sem data\r\n--------\r\n");
  EXPECT_THROW(a.Bema()->DataHoraSwBasico(), EVornECFSemResposta);
}

// ---------------------------------------------------------------------------
// End to end

TEST(BematechTabelasFimAFim, LeituraLongaEmPedacosPorPseudoTerminal) {
  SimBematech impressora;
  impressora.ConfiguraNovaGeracaoTermica();
  SimBematechDocumentos docs(impressora);
  SimBematechTabelas tabelas(impressora, docs);
  tabelas.AcrescentaReducoes(40);
  const std::string texto = tabelas.TextoMemoriaFiscal(tabelas.ReducoesPorCRZ(1, 40), false);
  ASSERT_GT(texto.size(), 8000u);
  // Pieces of 2 KB with pauses far below TimeOut, in real time.
  impressora.TamanhoPedaco = 2048;
  impressora.PausaPedacoMs = 300;
  auto pty = std::make_unique<sim::SimPty>(&impressora);
  pty->MapeiaCOM(9);

  TLinhas linhas;
  std::string z;
  {
    TVornECF ecf;
    ecf.SetModelo(ecfBematech);
    ecf.SetPorta("COM9");
    ecf.SetTimeOut(3);
    ecf.SetReTentar(false);
    ecf.Ativar();
    ecf.LeituraMemoriaFiscalSerial(1, 40, linhas);
    z = ecf.DadosUltimaReducaoZ();
    ecf.Desativar();
  }
  pty.reset();  // the printer's thread ends here

  EXPECT_EQ(linhas, LinhasDeTexto(texto));
  const TVornReducaoZLida lida = LeTextoReducaoZ(z);
  EXPECT_EQ(lida.NumCRZ, "0040");
  EXPECT_DOUBLE_EQ(lida.VendaBruta, tabelas.UltimaReducao.VendaBruta() / 100.0);
  EXPECT_DOUBLE_EQ(lida.GrandeTotal, tabelas.UltimaReducao.GrandeTotal / 100.0);
}

// A payment method, a management report or a non-fiscal type written to the
// fiscal memory whose reply is lost: the table read back settles it. Done,
// the call returns, the log keeps the failure and the driver's list holds the
// entry once; not done, the failure goes on; unreadable, the outcome is
// unknown. The command goes once in every case.
TEST(BematechTabelas, ProgramacaoSemRespostaApuradaPelaTabela) {
  const struct {
    const char* nome;
    std::string chave;  // the command's first byte
    std::string quadro;  // the frame the printer gets
    std::function<void(TVornECF&)> programa;
    std::function<bool(const AmbienteTabelas&)> gravado;  // in the printer's books
    std::function<int(TVornECFBematech&)> listados;  // entries of it in the driver's list
  } comandos[] = {
      {"forma de pagamento", "G", "G" + Completa("Vale", 16) + "2",
       [](TVornECF& e) {
         std::string d = "Vale";
         e.ProgramaFormaPagamento(d, false);
       },
       [](const AmbienteTabelas& a) {
         return std::any_of(a.docs.FormasPagamento.begin(), a.docs.FormasPagamento.end(),
                            [](const auto& f) { return f.Descricao == "Vale" && f.Codigo == "04"; });
       },
       [](TVornECFBematech& b) {
         int n = 0;
         for (const auto& f : *b.FormasPagamento())
           if (f->Descricao == "Vale" && f->Indice == "04") ++n;
         return n;
       }},
      {"relatório gerencial", "R", "R03" + Completa("Fechamento", 17),
       [](TVornECF& e) {
         std::string d = "Fechamento";
         e.ProgramaRelatorioGerencial(d, "3");
       },
       [](const AmbienteTabelas& a) {
         const auto i = a.docs.RelatoriosGerenciais.find("03");
         return i != a.docs.RelatoriosGerenciais.end() && i->second == "Fechamento";
       },
       [](TVornECFBematech& b) {
         const TVornECFRelatorioGerencial* rg = b.AchaRGIndice("03");
         return rg && rg->Descricao == "Fechamento" ? 1 : 0;
       }},
      {"comprovante não fiscal", "(", "(12" + Completa("Taxa", 19),
       [](TVornECF& e) {
         std::string d = "Taxa";
         e.ProgramaComprovanteNaoFiscal(d, "", "12");
       },
       [](const AmbienteTabelas& a) {
         const auto i = a.docs.ComprovantesNaoFiscais.find("12");
         return i != a.docs.ComprovantesNaoFiscais.end() && i->second == "Taxa";
       },
       [](TVornECFBematech& b) {
         int n = 0;
         for (const auto& c : *b.ComprovantesNaoFiscais())
           if (c->Descricao == "Taxa" && c->Indice == "12") ++n;
         return n;
       }},
  };
  const struct {
    const char* nome;
    bool executa;   // the printer carries the frame out
    bool mudas;     // nothing answers afterwards
    int resultado;  // 0 returns, 1 the failure itself, 2 outcome unknown
  } desfechos[] = {
      {"executado, resposta perdida", true, false, 0},
      {"não executado", false, false, 1},
      {"executado, leituras mudas", true, true, 2},
  };
  for (const auto& c : comandos)
    for (const auto& d : desfechos) {
      SCOPED_TRACE(std::string(c.nome) + ": " + d.nome);
      sim::PastaTemporaria pasta;
      AmbienteTabelas a;
      a.ecf.SetArqLOG(pasta / "log.txt");
      a.Ativa();
      const SimBematech::Tratador original = a.impressora.Comandos.at(c.chave);
      int quadros = 0;
      a.impressora.Comandos[c.chave] = [&](const std::string& cmd) {
        if (cmd == c.quadro) ++quadros;
        SimBematech::Resposta r;
        if (d.executa) r = original(cmd);
        r.Mudo = true;
        if (d.mudas) a.impressora.Silencioso = true;
        return r;
      };
      int resultado = 0;
      try {
        c.programa(a.ecf);
      } catch (const EVornECFResultadoDesconhecido&) {
        resultado = 2;
      } catch (const EVornECFSemResposta&) {
        resultado = 1;
      }
      a.impressora.Silencioso = false;
      EXPECT_EQ(resultado, d.resultado);
      EXPECT_EQ(quadros, 1);
      EXPECT_EQ(c.gravado(a), d.executa);
      if (d.resultado == 0) {
        EXPECT_EQ(c.listados(*a.Bema()), 1);
        std::string log;
        LeArquivo(pasta / "log.txt", log);
        EXPECT_NE(log.find("executado pela impressora"), std::string::npos) << log;
      }
    }
}
