// A receipt is recorded under the COO, CCF and date the printer gave it, or
// not at all: a counter read lost once the printer opened the receipt never
// leaves a record under zeros, under the previous receipt, or merged with it.
#include <gtest/gtest.h>

#include <string>

#include "rfd/AmbienteRFD.h"

using namespace vorn;
using teste::AmbienteRFD;
using teste::Ativo;

namespace {

// Information `n` of the Bematech gets no answer from the moment the printer
// opens a fiscal receipt until Volta.
struct IdMudoAposAbertura {
  sim::SimBematech& imp;
  sim::SimBematechDocumentos& docs;
  sim::SimBematech::Tratador info;
  int n;
  bool mudo = false;
  IdMudoAposAbertura(AmbienteRFD& a, int informacao)
      : imp(a.impressora), docs(a.docs), info(a.impressora.Comandos["#"]), n(informacao) {
    docs.AoExecutar = [this](const std::string& cmd) {
      if (!cmd.empty() && cmd[0] == '\0') mudo = true;
    };
    imp.Comandos["#"] = [this](const std::string& cmd) {
      if (mudo && cmd.size() > 1 && static_cast<unsigned char>(cmd[1]) == n) {
        sim::SimBematech::Resposta r;
        r.Mudo = true;
        return r;
      }
      return info(cmd);
    };
  }
  void Volta() {
    imp.Comandos["#"] = info;
    docs.AoExecutar = nullptr;
    mudo = false;
  }
  ~IdMudoAposAbertura() { Volta(); }
};

// The writer's failure never stops the sale: what the caller does next does
// not depend on it.
void IdTenta(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception&) {
  }
}

void IdVenda(TVornECF& ecf, const std::string& codigo, double preco) {
  ecf.AbreCupom();
  ecf.VendeItem(codigo, "ITEM " + codigo, "01", 1, preco);
  ecf.SubtotalizaCupom();
  ecf.EfetuaPagamento("01", preco);
  ecf.FechaCupom();
}

std::string Id6(int64_t n) { return InteiroComZeros(n, 6); }

}  // namespace

// Information 55 (the CCF) lost right after the printer opened the receipt:
// the sale goes on and is recorded under the printer's counters and date.
TEST(RFDIdentidade, ContadorPerdidoNaAberturaEhLidoDeNovo) {
  {
    const int info = 55;
    Ativo a;
    IdVenda(*a.ecf, "1", 10.00);
    {
      IdMudoAposAbertura mudo(a, info);
      IdTenta([&] { a.ecf->AbreCupom(); });
    }
    a.ecf->VendeItem("2", "FEIJAO", "01", 2, 3.50);
    a.ecf->SubtotalizaCupom();
    a.ecf->EfetuaPagamento("01", 7.00);
    a.ecf->FechaCupom();
    const int coo = a.docs.COO, ccf = a.docs.CCF;
    a.rfd->Documento("CN");  // the next document finishes the receipt
    const auto e14 = teste::Log(a, "e14.txt");
    ASSERT_EQ(e14.size(), 2u);
    EXPECT_EQ(e14[0].substr(6, 6), Id6(coo - 1));
    EXPECT_EQ(e14[0].substr(62, 14), "00000000001000");
    EXPECT_EQ(e14[1].substr(0, 20), Id6(ccf) + Id6(coo) + "20261214");
    EXPECT_EQ(e14[1].substr(62, 14), "00000000000700");
    const auto e15 = teste::Log(a, "e15.txt");
    ASSERT_EQ(e15.size(), 2u);
    EXPECT_EQ(e15[1].substr(0, 12), Id6(coo) + Id6(ccf));
    const auto e21 = teste::Log(a, "e21.txt");
    ASSERT_EQ(e21.size(), 2u);
    EXPECT_EQ(e21[1].substr(0, 12), Id6(coo) + Id6(ccf));
    EXPECT_EQ(a.rfd->Pendencia(), "");
  }
}

// The CCF stays silent for the whole receipt: it is never recorded under
// zeros; the day waits, saying why.
TEST(RFDIdentidade, CupomQueNaoSeIdentificaDeixaODiaAguardando) {
  Ativo a;
  IdVenda(*a.ecf, "1", 10.00);
  {
    IdMudoAposAbertura mudo(a, 55);
    IdTenta([&] { a.ecf->AbreCupom(); });
    IdTenta([&] { a.ecf->VendeItem("2", "FEIJAO", "01", 1, 7.00); });
    IdTenta([&] { a.ecf->SubtotalizaCupom(); });
    IdTenta([&] { a.ecf->EfetuaPagamento("01", 7.00); });
    IdTenta([&] { a.ecf->FechaCupom(); });
  }
  EXPECT_EQ(a.docs.COO, 2);
  IdTenta([&] { a.rfd->Documento("CN"); });
  for (const std::string& l : teste::Log(a, "e14.txt")) EXPECT_NE(l.substr(0, 12), "000000000000") << l;
  for (const std::string& l : teste::Log(a, "e15.txt")) EXPECT_NE(l.substr(0, 12), "000000000000") << l;
  for (const std::string& l : teste::Log(a, "e21.txt")) EXPECT_NE(l.substr(0, 12), "000000000000") << l;
  EXPECT_EQ(teste::Log(a, "e14.txt").size(), 1u);
  IdTenta([&] { a.ecf->ReducaoZ(); });
  EXPECT_FALSE(teste::Existe(a.rfd->NomeArquivoRFD(EncodeDate(2026, 12, 14))));
  EXPECT_NE(a.rfd->Pendencia().find("sem CCF lido(s) do ECF"), std::string::npos) << a.rfd->Pendencia();
}

// The application cancels the receipt whose opening the writer could not
// identify: the receipt the printer cancelled is the one marked.
TEST(RFDIdentidade, CancelamentoMarcaOCupomQueOECFCancelou) {
  Ativo a;
  IdVenda(*a.ecf, "1", 10.00);
  {
    IdMudoAposAbertura mudo(a, 55);
    IdTenta([&] { a.ecf->AbreCupom(); });
  }
  a.ecf->VendeItem("2", "FEIJAO", "01", 1, 7.00);
  a.ecf->CancelaCupom();
  EXPECT_EQ(a.docs.COO, 2);
  IdTenta([&] { a.rfd->Documento("CN"); });
  const auto e14 = teste::Log(a, "e14.txt");
  ASSERT_EQ(e14.size(), 2u);
  EXPECT_EQ(e14[0].substr(6, 6), "000001");
  EXPECT_EQ(e14[0][76], 'N');  // the sale stays sold
  EXPECT_EQ(e14[1].substr(6, 6), "000002");
  EXPECT_EQ(e14[1][76], 'S');
}

// The cancel of the last receipt marks the receipt of that COO, not the last
// line of the log.
TEST(RFDIdentidade, CancelamentoDoUltimoCupomComparaOCOO) {
  Ativo a;
  IdVenda(*a.ecf, "1", 10.00);
  IdVenda(*a.ecf, "2", 7.00);
  a.rfd->Cupom().FinalizaCupom();
  // The writer is told of a cancel of receipt 1 (an application that keeps
  // its own COO): receipt 2 stays sold.
  a.rfd->CancelaCupom(1);
  const auto e14 = teste::Log(a, "e14.txt");
  ASSERT_EQ(e14.size(), 2u);
  EXPECT_EQ(e14[0][76], 'S');
  EXPECT_EQ(e14[1][76], 'N');
  // A COO the log does not hold marks nothing.
  EXPECT_THROW(a.rfd->CancelaCupom(9), Exception);
  EXPECT_EQ(teste::Log(a, "e14.txt"), e14);
}

// The previous receipt cannot be finished when the next one opens (its GNF
// read is lost): the two receipts are never recorded as one.
TEST(RFDIdentidade, CupomAnteriorQueNaoTerminaNaoSeJuntaAoSeguinte) {
  Ativo a;
  IdVenda(*a.ecf, "1", 10.00);
  {
    IdMudoAposAbertura mudo(a, 7);
    IdTenta([&] { a.ecf->AbreCupom(); });
  }
  a.ecf->VendeItem("2", "FEIJAO", "01", 1, 7.00);
  a.ecf->SubtotalizaCupom();
  a.ecf->EfetuaPagamento("01", 7.00);
  a.ecf->FechaCupom();
  a.rfd->Documento("CN");
  const auto e14 = teste::Log(a, "e14.txt");
  ASSERT_EQ(e14.size(), 2u);
  EXPECT_EQ(e14[0].substr(6, 6), "000001");
  EXPECT_EQ(e14[0].substr(62, 14), "00000000001000");
  EXPECT_EQ(e14[1].substr(6, 6), "000002");
  EXPECT_EQ(e14[1].substr(62, 14), "00000000000700");
  EXPECT_EQ(teste::Log(a, "e15.txt").size(), 2u);
  EXPECT_EQ(teste::Log(a, "e21.txt").size(), 2u);
}
