// Bematech: what a clean receipt costs on the line, and the readings that
// must not guess. A booking is settled by a reading only after a failure: the
// figure it is compared with comes from the last step the printer answered,
// so a clean receipt costs about one frame per command. A reading that fails
// is read again; the serial number and the state are never answered from a
// reading that failed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "apoio/Falha.h"
#include "core/VornECF.h"
#include "core/VornMensagens.h"
#include "core/VornUtil.h"
#include "drivers/bematech/VornECFBematech.h"
#include "platform/Sistema.h"
#include "rfd/AmbienteRFD.h"
#include "sim/Simulacao.h"
#include "sim/bematech/SimBematech.h"
#include "sim/bematech/SimBematechDocumentos.h"
#include "sim/bematech/SimBematechTabelas.h"

using namespace vorn;
using vorn::sim::SimBematech;

namespace {

struct AmbienteCusto {
  sim::Bancada bancada;
  SimBematech impressora;
  sim::SimBematechDocumentos docs{impressora};
  sim::SimBematechTabelas tabelas{impressora, docs};
  TVornECF ecf;

  explicit AmbienteCusto(bool novaGeracao) {
    FormatSettings().DecimalSeparator = ',';
    impressora.ConfiguraGeracao(novaGeracao);
    bancada.Conecta("COM1", &impressora);
    ecf.SetModelo(ecfBematech);
    ecf.SetPorta("COM1");
    ecf.SetTimeOut(3);
    ecf.SetReTentar(false);
    ecf.SetOnMsgPoucoPapel([](void*) {});
    ecf.Ativar();
  }
  TVornECFBematech* Bema() { return dynamic_cast<TVornECFBematech*>(ecf.ECF()); }

  // Information `n` answered by `trata` (the printer's own answer given).
  void TrocaInformacao(int n, std::function<SimBematech::Resposta(SimBematech::Resposta)> trata) {
    const SimBematech::Tratador original = impressora.Comandos.at("#");
    impressora.Comandos["#"] = [original, n, trata](const std::string& cmd) {
      SimBematech::Resposta r = original(cmd);
      if (cmd.size() >= 2 && static_cast<uint8_t>(cmd[1]) == n) return trata(r);
      return r;
    };
  }
};

void ReciboDeCusto(TVornECFBematech& e, int itens) {
  e.AbreCupom();
  for (int i = 1; i <= itens; ++i) e.VendeItem(IntToStr(7891000 + i), "PRODUTO " + IntToStr(i), "01", 1, 1.00 + i / 100.0);
  e.SubtotalizaCupom(0);
  e.EfetuaPagamento("01", 100.00);
  e.FechaCupom("");
}

}  // namespace

// A clean receipt sends its commands and, at most, a reading before the first
// item and the first payment: the figures that settle a failed step come from
// the steps the printer answered.
TEST(BematechCusto, ReciboLimpoCustaUmQuadroPorComando) {
  for (const bool nova : {true, false}) {
    SCOPED_TRACE(nova ? "nova geração" : "geração antiga");
    AmbienteCusto a(nova);
    ReciboDeCusto(*a.Bema(), 3);  // the tables and the rounding are read once here
    constexpr int Itens = 30;
    const size_t antes = a.impressora.ComandosRecebidos.size();
    ReciboDeCusto(*a.Bema(), Itens);
    // The status polls that wait for the end of printing belong to the
    // printing commands; every other frame is counted.
    size_t quadros = 0;
    for (size_t i = antes; i < a.impressora.ComandosRecebidos.size(); ++i)
      if (a.impressora.ComandosRecebidos[i] != "\x13") ++quadros;
    const size_t comandos = Itens + 4;  // open, items, subtotal, payment, close
    EXPECT_GE(quadros, comandos);
    EXPECT_LE(quadros, comandos + 2);
    EXPECT_EQ(a.docs.Cupons.size(), 2u);
  }
}

// A command the driver does not follow (a report prints with a COO of its
// own) makes it read the COO again before the next opening, so a lost reply
// to that opening is still settled right.
TEST(BematechCusto, ComandoNaoSeguidoFazLerDeNovoAntesDoPasso) {
  AmbienteCusto a(true);
  ReciboDeCusto(*a.Bema(), 1);
  a.Bema()->AbreRelatorioGerencial(0);
  a.Bema()->FechaRelatorio();
  const int cooAntes = a.docs.COO;
  // The opening carried out, its reply lost.
  const SimBematech::Tratador abre = a.impressora.Comandos.at(std::string(1, '\0'));
  int aberturas = 0;
  a.impressora.Comandos[std::string(1, '\0')] = [&](const std::string& cmd) {
    SimBematech::Resposta r = abre(cmd);
    if (++aberturas == 1) r.SoHandshake = true;
    return r;
  };
  EXPECT_NO_THROW(a.Bema()->AbreCupom());
  EXPECT_EQ(aberturas, 1);
  EXPECT_EQ(a.docs.COO, cooAntes + 1);
}

// The reading taken before a step, when it fails (its reply cut, lost or
// damaged), is read again: one bad reply does not cost the sale.
TEST(BematechCusto, LeituraAntesDoPassoQueFalhaELidaDeNovo) {
  struct Caso {
    const char* nome;
    std::function<void(SimBematech::Resposta&)> estraga;
  };
  const std::vector<Caso> casos = {
      {"resposta cortada", [](SimBematech::Resposta& r) { r.SoPrimeiroStatus = true; }},
      {"resposta perdida", [](SimBematech::Resposta& r) { r.Mudo = true; }},
      {"dígitos estragados", [](SimBematech::Resposta& r) { r.Dados = std::string(r.Dados.size(), '\xFF'); }},
  };
  for (const bool nova : {true, false}) {
    for (const Caso& c : casos) {
      SCOPED_TRACE(std::string(nova ? "nova geração, " : "geração antiga, ") + c.nome);
      AmbienteCusto a(nova);
      a.Bema()->AbreCupom();
      int leituras = 0;
      a.TrocaInformacao(12, [&](SimBematech::Resposta r) {
        if (++leituras == 1) c.estraga(r);
        return r;
      });
      EXPECT_NO_THROW(a.Bema()->VendeItem("7891", "ARROZ", "01", 1, 8.70));
      EXPECT_EQ(leituras, 2);
      EXPECT_EQ(a.docs.Atual.Itens.size(), 1u);
    }
  }
}

// The serial number names the printer's folder: a reading of the long number
// that fails is asked again, and a line that keeps failing fails the call;
// only a printer that answers it has no long number gets the short one.
TEST(BematechNumSerie, NuncaTomaONumeroCurtoPorUmaLeituraQueFalhou) {
  struct Caso {
    const char* nome;
    int falhas;  // replies to information 40 lost before it answers (-1: refused)
    const char* esperado;  // empty: the call fails
  };
  const Caso casos[] = {
      {"uma resposta perdida", 1, "4708100200000123456"},
      {"duas respostas perdidas", 2, "4708100200000123456"},
      {"a linha não responde", 99, ""},
      {"impressora sem a informação 40", -1, "470810020000012"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteCusto a(true);
    int leituras = 0;
    a.TrocaInformacao(40, [&](SimBematech::Resposta r) {
      ++leituras;
      if (c.falhas < 0) {
        r = SimBematech::Resposta{};
        r.SemDados = true;
        r.St1 = 0x04;  // "Comando inexistente"
      } else if (leituras <= c.falhas) {
        r.Mudo = true;
      }
      return r;
    });
    if (*c.esperado) {
      EXPECT_EQ(a.Bema()->NumSerie(), c.esperado);
    } else {
      EXPECT_THROW(a.Bema()->NumSerie(), EVornECFSemResposta);
    }
  }
}

// A thermal printer shows an open non-fiscal receipt or report only in its
// document flags: a reading of them that fails leaves the state unread, never
// "free"; a printer that refuses the reading shows its state in the fiscal
// flags alone.
TEST(BematechEstado, FlagsDeDocumentoIlegiveisNaoPassamPorLivre) {
  struct Caso {
    const char* nome;
    bool recusa;  // the printer answers that it has no such reading
  };
  for (const Caso& c : {Caso{"resposta perdida", false}, Caso{"recusada", true}}) {
    SCOPED_TRACE(c.nome);
    AmbienteCusto a(true);
    a.Bema()->AbreNaoFiscal("");
    ASSERT_EQ(a.Bema()->Estado(), estNaoFiscal);
    // The document flags are information 65 ("#A").
    a.TrocaInformacao(65, [&](SimBematech::Resposta r) {
      if (c.recusa) {
        r = SimBematech::Resposta{};
        r.SemDados = true;
        r.St1 = 0x04;
      } else {
        r.Mudo = true;
      }
      return r;
    });
    if (c.recusa) {
      EXPECT_EQ(a.Bema()->Estado(), estLivre);
    } else {
      EXPECT_THROW(a.Bema()->Estado(), EVornECFSemResposta);
      EXPECT_THROW(a.ecf.AbreCupom(), EVornECFSemResposta);
      EXPECT_EQ(a.docs.Cupons.size(), 0u);
    }
  }
}

// The old firmware's whole non-fiscal receipt still goes step by step through
// the component, called at once or step by step by the application: the day
// file holds the receipt (E16 "CN") and its payment (E21) once each, under
// the COO and GNF the printer's books gave the receipt, not the fiscal
// receipt's before it, as on newer firmware. A receipt cancelled before its
// payment never reached the old printer: nothing of it is recorded.
TEST(BematechNaoFiscalRFD, FirmwareAntigoRegistraDocumentoEPagamento) {
  for (const bool nova : {true, false})
  for (const bool passos : {false, true}) {
    SCOPED_TRACE(std::string(nova ? "nova geração" : "geração antiga") + (passos ? ", passo a passo" : ", de uma vez"));
    teste::AmbienteRFD a;
    a.impressora.ConfiguraGeracao(nova);
    // The same folder on both generations (the old one answers 15 characters).
    if (!nova) a.impressora.NumSerie = "470800000123456";
    a.ConfiguraIni();
    a.Ativa();
    // A fiscal receipt before it, so that its COO is not the receipt's.
    a.ecf->AbreCupom();
    a.ecf->VendeItem("1", "ARROZ", "01", 1, 2.50);
    a.ecf->SubtotalizaCupom();
    a.ecf->EfetuaPagamento("01", 2.50);
    a.ecf->FechaCupom();
    const int cooFiscal = a.docs.COO;
    if (passos) {
      if (!nova) {
        // One cancelled before its payment (the old printer never saw it),
        // then the one issued.
        a.ecf->AbreNaoFiscal();
        a.ecf->RegistraItemNaoFiscal("01", 3.00);
        a.ecf->CancelaNaoFiscal();
      }
      a.ecf->AbreNaoFiscal();
      a.ecf->RegistraItemNaoFiscal("01", 7.50);
      a.ecf->SubtotalizaNaoFiscal();
      a.ecf->EfetuaPagamentoNaoFiscal("01", 7.50);
      a.ecf->FechaNaoFiscal();
    } else {
      a.ecf->EmiteComprovanteNaoFiscal("01", 7.50, "01");
    }
    ASSERT_EQ(a.docs.GNF, 1);
    ASSERT_EQ(a.docs.TotalNaoFiscal, 750);
    const int cooNaoFiscal = a.docs.COO;
    ASSERT_GT(cooNaoFiscal, cooFiscal);
    // The logs, and on the old generation the day file they make at the Z.
    std::vector<std::string> e16, e21;
    if (nova) {
      for (const std::string& l : teste::Log(a, "e16.txt")) e16.push_back(l);
      e21 = teste::Log(a, "e21.txt");
    } else {
      a.ecf->ReducaoZ();
      ASSERT_TRUE(teste::Existe(a.rfd->ArquivoRFD())) << a.rfd->Pendencia();
      for (const std::string& l : LinhasDeTexto(teste::Le(a.rfd->ArquivoRFD()))) {
        if (l.compare(0, 3, "E16") == 0 && teste::CampoTxt(l, 29, 2) != "RZ") e16.push_back(teste::CampoTxt(l, 1, 44));
        if (l.compare(0, 3, "E21") == 0) e21.push_back(teste::CampoTxt(l, 1, 60));
      }
    }
    // Both records under the receipt's own COO and GNF.
    const std::string coo = InteiroComZeros(cooNaoFiscal, 6);
    ASSERT_EQ(e16.size(), 1u);
    EXPECT_EQ(Copy(e16[0], 1, 12), coo + "000001") << e16[0];
    EXPECT_EQ(Copy(e16[0], 29, 2), "CN") << e16[0];
    ASSERT_EQ(e21.size(), 2u);
    EXPECT_EQ(Copy(e21[1], 1, 6), coo) << e21[1];
    EXPECT_EQ(Copy(e21[1], 13, 6), "000001") << e21[1];
    EXPECT_EQ(Copy(e21[1], 34, 13), "0000000000750") << e21[1];
  }
}

// A flag byte has nothing that shows a byte the line spoiled: the state is
// taken from two readings that agree, and three that differ fail it, never
// answering a state (free above all) the printer is not in.
TEST(BematechEstado, FlagsFiscaisEstragadosNaoDaoOutroEstado) {
  struct Caso {
    const char* nome;
    std::vector<int> estragos;  // the value given to each reading (-1: the printer's)
    bool levanta;
  };
  const Caso casos[] = {
      {"primeira leitura estragada", {0xFF}, false},
      {"segunda leitura estragada", {-1, 0xFF}, false},
      {"três leituras diferentes", {0x01, 0x02, 0x08}, true},
  };
  for (const bool nova : {true, false}) {
    for (const Caso& c : casos) {
      SCOPED_TRACE(std::string(nova ? "nova geração, " : "geração antiga, ") + c.nome);
      AmbienteCusto a(nova);
      size_t leitura = 0;
      a.TrocaInformacao(17, [&](SimBematech::Resposta r) {
        if (leitura < c.estragos.size() && c.estragos[leitura] >= 0)
          r.Dados = std::string(1, static_cast<char>(c.estragos[leitura]));
        ++leitura;
        return r;
      });
      if (c.levanta) {
        EXPECT_THROW(a.Bema()->Estado(), EVornECFSemResposta);
      } else {
        EXPECT_EQ(a.Bema()->Estado(), estLivre);
      }
    }
  }
}

// The record of the last Z with a byte that is not packed BCD is read again:
// one the line spoiled gives way to the next reading, the same bytes twice
// are the printer's own (the field is left out), a record the line keeps
// spoiling fails the Z data.
TEST(BematechRegistroZ, RegistroEstragadoLidoDeNovo) {
  struct Caso {
    const char* nome;
    int estragadas;   // readings spoiled, each differently
    bool doECF;       // the printer's own record holds the spoiled byte
  };
  const Caso casos[] = {{"uma leitura estragada", 1, false},
                        {"três leituras estragadas", 3, false},
                        {"byte do próprio registro", 0, true}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteCusto a(true);
    a.ecf.ReducaoZ(0);
    const std::string limpo = a.ecf.DadosUltimaReducaoZ();
    ASSERT_NE(limpo.find("GrandeTotal = "), std::string::npos) << limpo;
    const SimBematech::Tratador original = a.impressora.Comandos.at(">7");
    int leituras = 0;
    a.impressora.Comandos[">7"] = [&](const std::string& cmd) {
      SimBematech::Resposta r = original(cmd);
      ++leituras;
      // Byte 2 holds digits 3-4, the start of the grand total.
      if (c.doECF)
        r.Dados[1] = '\xFF';
      else if (leituras <= c.estragadas)
        r.Dados[1] = static_cast<char>(0xF0 + leituras);
      return r;
    };
    if (c.estragadas >= 3) {
      EXPECT_THROW(a.ecf.DadosUltimaReducaoZ(), EVornECFSemResposta);
      EXPECT_EQ(leituras, 3);
    } else if (c.doECF) {
      const std::string z = a.ecf.DadosUltimaReducaoZ();
      EXPECT_EQ(z.find("GrandeTotal"), std::string::npos) << z;
      EXPECT_EQ(leituras, 2);
    } else {
      EXPECT_EQ(a.ecf.DadosUltimaReducaoZ(), limpo);
    }
  }
}
