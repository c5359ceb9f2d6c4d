// Crash safety of the RFD writer: a failure at each write step (state file,
// record append, unsigned day file, final rename) leaves nothing truncated,
// nothing recorded twice and the open receipt kept; the next document, build
// or restart finishes the job.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "rfd/AmbienteRFD.h"

using namespace vorn;
using teste::AmbienteRFD;
using teste::Ativo;

namespace {

// Makes the n-th occurrence (0-based) of a write step fail.
void FalhaNo(const std::string& passo, int n, int* vistos = nullptr) {
  auto conta = std::make_shared<int>(0);
  rfd::DefineFalhaInjetada([=](const std::string& p) {
    if (p != passo) return;
    const int i = (*conta)++;
    if (vistos) *vistos = *conta;
    if (i == n) throw Exception("falha injetada em " + passo);
  });
}

void Recibo(AmbienteRFD& a, const std::string& codigo) {
  a.ecf->AbreCupom();
  a.ecf->VendeItem(codigo, "ITEM " + codigo, "01", 1, 2.00);
  a.ecf->VendeItem(codigo + "B", "ITEM B", "02", 2, 1.50);
  a.ecf->SubtotalizaCupom();
  a.ecf->EfetuaPagamento("01", 5.00);
  a.ecf->FechaCupom();
}

const std::map<std::string, size_t> Tamanhos = {{"E00", 297}, {"E01", 166}, {"E02", 272}, {"E12", 101},
                                                {"E13", 72},  {"E14", 191}, {"E15", 267}, {"E16", 90},
                                                {"E21", 106}};

// Every line whole, no record twice; returns the records by type.
std::map<std::string, std::vector<std::string>> ConfereDia(const std::string& texto) {
  std::map<std::string, std::vector<std::string>> r;
  const TLinhas linhas = LinhasDeTexto(texto);
  EXPECT_FALSE(linhas.empty());
  if (linhas.empty()) return r;
  EXPECT_EQ(linhas.front().substr(0, 3), "E00");
  EXPECT_EQ(linhas.back().substr(0, 3), "EAD");
  std::set<std::string> vistos;
  for (const auto& l : linhas) {
    const std::string tipo = l.substr(0, 3);
    if (Tamanhos.count(tipo)) {
      EXPECT_EQ(l.size(), Tamanhos.at(tipo)) << l;
    }
    // The E16 time is when it was logged: a record logged twice differs there.
    const std::string chave = tipo == "E16" ? l.substr(0, l.size() - 14) : l;
    if (tipo != "E13") {
      EXPECT_TRUE(vistos.insert(chave).second) << "registro repetido: " << l;
    }
    r[tipo].push_back(l);
  }
  return r;
}

}  // namespace

TEST(RFDFalhas, EstadoQueNaoGravaDeixaOCupomComoEstava) {
  Ativo a;
  a.ecf->AbreCupom();
  a.ecf->VendeItem("1", "A", "01", 1, 1.00);
  const std::string antes = teste::Le(a.Log("cupom.ini"));
  const std::string diarioAntes = teste::Le(a.Log("cupom.jnl"));
  // An item goes to the receipt's journal: its append fails half-way.
  FalhaNo("registro", 0);
  EXPECT_THROW(a.ecf->VendeItem("2", "B", "01", 1, 1.00), Exception);
  rfd::DefineFalhaInjetada(nullptr);
  EXPECT_EQ(teste::Le(a.Log("cupom.jnl")), diarioAntes);
  EXPECT_EQ(a.rfd->Cupom().ListaItens.size(), 1u);  // memory follows the files
  // The subtotal is announced in the journal before the printer is told:
  // that append fails, so the printer is not told.
  FalhaNo("registro", 0);
  EXPECT_THROW(a.ecf->SubtotalizaCupom(-0.10), Exception);
  rfd::DefineFalhaInjetada(nullptr);
  EXPECT_FALSE(a.docs.Atual.Subtotalizado);
  EXPECT_EQ(teste::Le(a.Log("cupom.jnl")), diarioAntes);
  EXPECT_EQ(a.rfd->Cupom().Desconto, 0);
  // The close rewrites the state file (with the consumer): it fails before
  // the rename.
  a.ecf->SubtotalizaCupom(-0.10);
  a.ecf->EfetuaPagamento("01", 0.90);
  const std::string diarioPago = teste::Le(a.Log("cupom.jnl"));
  a.ecf->AtribuiConsumidor("123.456.789-09", "FULANO");
  FalhaNo("estado", 0);
  EXPECT_THROW(a.ecf->FechaCupom(), Exception);
  rfd::DefineFalhaInjetada(nullptr);
  EXPECT_EQ(teste::Le(a.Log("cupom.ini")), antes);
  EXPECT_EQ(teste::Le(a.Log("cupom.jnl")), diarioPago);
  EXPECT_EQ(a.rfd->Cupom().NomeConsumidor, "");
  EXPECT_EQ(a.rfd->Cupom().Desconto, 0.10);
  a.Reinicia();
  ASSERT_EQ(a.rfd->Cupom().ListaItens.size(), 1u);
  EXPECT_EQ(a.rfd->Cupom().ListaItens[0]->Descricao, "A");
}

TEST(RFDFalhas, RegistroQueFalhaAMeioNaoDeixaPedacoNemRepete) {
  // The finishing of a receipt appends to e14, e15 and e21: fail each in turn.
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    Ativo a;
    Recibo(a, "1");
    FalhaNo("registro", n);
    const long long e15Antes = rfd::TamanhoArquivo(a.Log("e15.txt"));
    // The next document finishes the receipt: the failure reaches the caller
    // and the receipt stays in its state file.
    EXPECT_THROW(a.rfd->Documento("CN"), Exception);
    rfd::DefineFalhaInjetada(nullptr);
    EXPECT_TRUE(teste::Existe(a.Log("cupom.ini")));
    if (n == 1) {
      EXPECT_EQ(rfd::TamanhoArquivo(a.Log("e15.txt")), e15Antes);
    }
    for (const char* log : {"e14.txt", "e15.txt", "e21.txt"}) {
      const std::string t = teste::Le(a.Log(log));
      EXPECT_TRUE(t.empty() || t.substr(t.size() - 2) == "\r\n") << log;
    }
    // After a restart the next document ends the job.
    a.Reinicia();
    a.rfd->Documento("CN");
    EXPECT_FALSE(teste::Existe(a.Log("cupom.ini")));
    a.rfd->GeraArquivoRFD();
    const auto dia = ConfereDia(teste::Le(a.rfd->ArquivoRFD()));
    EXPECT_EQ(dia.at("E14").size(), 1u);
    EXPECT_EQ(dia.at("E15").size(), 2u);
    EXPECT_EQ(dia.at("E21").size(), 1u);
    EXPECT_EQ(dia.at("E16").size(), 1u);
  }
}

TEST(RFDFalhas, ArquivoDoDiaQueFalhaNaoApagaOsLogs) {
  for (const char* passo : {"temporario", "final"}) {
    SCOPED_TRACE(passo);
    Ativo a;
    Recibo(a, "1");
    a.rfd->Documento("CN");
    const std::string e14 = teste::Le(a.Log("e14.txt"));
    const std::string e16 = teste::Le(a.Log("e16.txt"));
    FalhaNo(passo, 0);
    EXPECT_THROW(a.rfd->GeraArquivoRFD(), Exception);
    rfd::DefineFalhaInjetada(nullptr);
    EXPECT_FALSE(teste::Existe(a.rfd->ArquivoRFD()));
    EXPECT_EQ(teste::Le(a.Log("e14.txt")), e14);
    EXPECT_EQ(teste::Le(a.Log("e16.txt")), e16);
    EXPECT_FALSE(teste::Existe(a.Log("gerado.ini")));
    a.rfd->GeraArquivoRFD();
    const auto dia = ConfereDia(teste::Le(a.rfd->ArquivoRFD()));
    EXPECT_EQ(dia.at("E14").size(), 1u);
    EXPECT_EQ(dia.at("E16").size(), 1u);
    EXPECT_FALSE(teste::Existe(a.Log("e14.txt")));
  }
}

TEST(RFDFalhas, ParadaEntreOArquivoDoDiaEALimpezaDosLogs) {
  Ativo a;
  a.rfd->Documento("CN");
  a.rfd->Documento("NC");
  const std::string e16 = teste::Le(a.Log("e16.txt"));
  a.rfd->GeraArquivoRFD();
  ASSERT_TRUE(teste::Existe(a.rfd->ArquivoRFD()));
  // As if the program had stopped right after the day file was in place:
  // the logs it holds are still there, the note of what went in too, and a
  // document came after.
  GravaArquivoAtomico(a.Log("e16.txt"), e16);
  TMemIniFile nota;
  nota.WriteString("Gerado", "Arquivo", a.rfd->ArquivoRFD());
  nota.WriteInteger("Gerado", "e16.txt", static_cast<int64_t>(e16.size()));
  GravaArquivoAtomico(a.Log("gerado.ini"), TextoDeLinhas(nota.GetStrings()));
  a.rfd->Documento("RG");
  a.Reinicia();
  // The restart trims what the day file holds and keeps the newer record.
  const TLinhas linhas = LinhasDeTexto(teste::Le(a.Log("e16.txt")));
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_EQ(linhas[0].substr(28, 2), "RG");
  EXPECT_FALSE(teste::Existe(a.Log("gerado.ini")));
}

// Every write step of a whole day made to fail once, at every occurrence:
// the day file still comes out whole, with no record twice.
TEST(RFDFalhas, VarreduraDeFalhasEmCadaPasso) {
  for (const char* passo : {"estado", "registro", "temporario", "final"}) {
    for (int n = 0;; ++n) {
      SCOPED_TRACE(std::string(passo) + " " + std::to_string(n));
      Ativo a;
      int vistos = 0;
      FalhaNo(passo, n, &vistos);
      bool falhou = false;
      // One call of the application per step, as it would go on after an error.
      std::vector<std::function<void()>> passos;
      for (const std::string codigo : {"1", "2"}) {
        passos.push_back([&] { a.ecf->AbreCupom(); });
        passos.push_back([&, codigo] { a.ecf->VendeItem(codigo, "ITEM " + codigo, "01", 1, 2.00); });
        passos.push_back([&] { a.ecf->VendeItem("3", "ITEM B", "02", 2, 1.50); });
        passos.push_back([&] { a.ecf->SubtotalizaCupom(); });
        passos.push_back([&] { a.ecf->EfetuaPagamento("01", 5.00); });
        passos.push_back([&] { a.ecf->FechaCupom(); });
        passos.push_back([&] { a.ecf->AbreNaoFiscal(); });
        passos.push_back([&] { a.ecf->CancelaNaoFiscal(); });
      }
      int64_t naoFiscalDoDia = 0;
      passos.push_back([&] {
        naoFiscalDoDia = a.impressora.LivrosDaImpressora().NaoFiscalCent;
        a.ecf->ReducaoZ();
      });
      for (const auto& p : passos) {
        try {
          p();
        } catch (const Exception&) {
          falhou = true;
          rfd::DefineFalhaInjetada(nullptr);
          // The printer went on; the program restarts and goes on too.
          a.Reinicia();
        }
      }
      rfd::DefineFalhaInjetada(nullptr);
      if (!teste::Existe(a.rfd->ArquivoRFD()) && teste::Existe(a.rfd->ArquivoRZ()) &&
          teste::Le(a.rfd->ArquivoRZ()).find("TotalNaoFiscal") == std::string::npos) {
        // The Z's data were not kept before the restart: the record read
        // afterwards lacks supply and withdrawal, so the day waits for its
        // non-fiscal total, which the user takes from the printed Z.
        EXPECT_NE(a.rfd->Pendencia().find("(faltam: TotalNaoFiscal)"), std::string::npos) << a.rfd->Pendencia();
        TIniFile(a.rfd->ArquivoRZ()).WriteString("Totalizadores", "TotalNaoFiscal",
                                                 FloatToStr(static_cast<double>(naoFiscalDoDia) / 100));
      }
      if (!teste::Existe(a.rfd->ArquivoRFD())) a.rfd->GeraArquivoRFD();
      const auto dia = ConfereDia(teste::Le(a.rfd->ArquivoRFD()));
      if (!falhou) {
        // Past the last occurrence: the run without failures.
        EXPECT_EQ(dia.at("E14").size(), 2u);
        EXPECT_EQ(dia.at("E15").size(), 4u);
        EXPECT_EQ(dia.at("E21").size(), 2u);
        EXPECT_EQ(dia.at("E16").size(), 5u);
        break;
      }
      ASSERT_LT(n, 200);
    }
  }
}
