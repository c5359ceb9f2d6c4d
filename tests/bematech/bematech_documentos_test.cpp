// Bematech documents: the fiscal receipt in both command forms, cancellations,
// the non-fiscal receipt on both firmware generations, management reports and
// linked receipts (line by line and in thermal pieces), cheques, drawer, cut,
// recovery and needle impact, against the simulated printer over the scripted
// line in simulated time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apoio/Falha.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/VornECF.h"
#include "core/VornMensagens.h"
#include "core/VornUtil.h"
#include "drivers/bematech/VornECFBematech.h"
#include "apoio/LogComandos.h"
#include "platform/DataHora.h"
#include "platform/Sistema.h"
#include "sim/bematech/SimBematech.h"
#include "sim/bematech/SimBematechDocumentos.h"
#include "sim/bematech/SimBematechTabelas.h"
#include "sim/Simulacao.h"

using namespace vorn;
using sim::SimBematech;
using sim::SimBematechDocumentos;
using ::testing::HasSubstr;

namespace {

enum class Geracao {
  NovaTermica,   // new protocol, thermal head with electronic journal
  NovaImpacto,   // new protocol, impact head, no journal
  Antiga310,     // old protocol, firmware 3.10 (full linked receipt, needle impact)
  Antiga300,     // old protocol, firmware 3.00 (unit and long description)
  Antiga250,     // old protocol, firmware 2.50
};

const char* NomeGeracao(Geracao g) {
  switch (g) {
    case Geracao::NovaTermica: return "nova termica";
    case Geracao::NovaImpacto: return "nova impacto";
    case Geracao::Antiga310: return "antiga 310";
    case Geracao::Antiga300: return "antiga 300";
    case Geracao::Antiga250: return "antiga 250";
  }
  return "";
}


std::string Nul() { return std::string(1, '\0'); }

// A printer with documents on COM1 of a simulated bench, and an active
// component driving it.
struct AmbienteDocumentos {
  sim::Bancada bancada;
  SimBematech impressora;
  SimBematechDocumentos docs{impressora};
  // The counters (the COO the old firmware's whole non-fiscal receipt is
  // settled by after a lost reply).
  sim::SimBematechTabelas tabelas{impressora, docs};
  TVornECF ecf;
  // Document commands the printer executed (after ESC), in order.
  std::vector<std::string> comandos;
  // Time-out and print wait the driver had set when each of them arrived.
  std::vector<int> timeOuts;
  std::vector<bool> esperas;

  explicit AmbienteDocumentos(Geracao g) {
    switch (g) {
      case Geracao::NovaTermica:
        impressora.ConfiguraNovaGeracaoTermica();
        break;
      case Geracao::NovaImpacto:
        impressora.ConfiguraNovaGeracaoTermica();
        impressora.SubModelo = "MP-2100 FI";
        break;
      case Geracao::Antiga310:
        impressora.ConfiguraGeracaoAntiga();
        break;
      case Geracao::Antiga300:
        impressora.ConfiguraGeracaoAntiga();
        impressora.Versao = "0300";
        break;
      case Geracao::Antiga250:
        impressora.ConfiguraGeracaoAntiga();
        impressora.Versao = "0250";
        break;
    }
    bancada.Conecta("COM1", &impressora);
    ecf.SetModelo(ecfBematech);
    ecf.SetPorta("COM1");
    ecf.SetReTentar(false);
    ecf.SetTimeOut(3);
    docs.AoExecutar = [this](const std::string& cmd) {
      comandos.push_back(cmd);
      timeOuts.push_back(ecf.ECF()->TimeOut());
      esperas.push_back(ecf.ECF()->AguardaImpressao());
    };
    ecf.Ativar();
    PreparaTabelas();
    Limpa();
  }

  TVornECFBematech* Bema() { return dynamic_cast<TVornECFBematech*>(ecf.ECF()); }

  // The driver's tables as the printer holds them.
  void PreparaTabelas() {
    TVornECFFormasPagamento* fpg = Bema()->FormasPagamento();
    ASSERT_NE(fpg, nullptr);
    fpg->Clear();
    for (const auto& f : docs.FormasPagamento) {
      auto e = std::make_unique<TVornECFFormaPagamento>();
      e->Indice = f.Codigo;
      e->Descricao = f.Descricao;
      e->PermiteVinculado = f.PermiteVinculado;
      fpg->Add(std::move(e));
    }
    TVornECFComprovantesNaoFiscais* cnf = Bema()->ComprovantesNaoFiscais();
    ASSERT_NE(cnf, nullptr);
    cnf->Clear();
    for (const auto& [codigo, descricao] : docs.ComprovantesNaoFiscais) {
      auto e = std::make_unique<TVornECFComprovanteNaoFiscal>();
      e->Indice = codigo == "29" ? "SA" : codigo == "30" ? "SU" : codigo;
      e->Descricao = descricao;
      cnf->Add(std::move(e));
    }
    TVornECFRelatoriosGerenciais* rg = Bema()->RelatoriosGerenciais();
    if (rg) {
      rg->Clear();
      for (const auto& [indice, descricao] : docs.RelatoriosGerenciais) {
        auto e = std::make_unique<TVornECFRelatorioGerencial>();
        e->Indice = indice;
        e->Descricao = descricao;
        rg->Add(std::move(e));
      }
    }
  }

  // Forgets the commands recorded so far.
  void Limpa() {
    comandos.clear();
    timeOuts.clear();
    esperas.clear();
  }

  int64_t Agora() { return bancada.Relogio().AgoraMs(); }
  size_t Quadros() const { return impressora.Quadros.size(); }
};

// A receipt open with one item of 10.00.
void AbreComUmItem(AmbienteDocumentos& a) {
  a.Bema()->AbreCupom();
  a.Bema()->VendeItem("1", "ITEM", "01", 1, 10.00);
}

}  // namespace

// ---------------------------------------------------------------------------
// Items: golden commands of both forms

TEST(BematechVendeItem, ComandosDeReferencia) {
  const std::string zeros22(22, '0');
  struct Caso {
    const char* nome;
    Geracao geracao;
    bool descricaoGrande;
    std::function<void(TVornECFBematech*)> venda;
    std::vector<std::string> esperados;
  };
  const std::string desc40 = "DESCRICAO LONGA DE QUARENTA CARACTERES!!";
  ASSERT_EQ(desc40.size(), 40u);
  const std::vector<Caso> casos = {
      {"2,5 x 1,999 na forma antiga: 0x38, milesimos", Geracao::Antiga310, false,
       [](TVornECFBematech* b) { b->VendeItem("123", "PRODUTO", "01", 2.5, 1.999, 0, "", "$", "D"); },
       {"8" + CompletaDireita("123", 13) + CompletaDireita("PRODUTO", 29) + "01" + "0002500" + "00001999" +
        "00000000"}},
      {"3 x 1,50 na forma antiga: 0x09, centavos", Geracao::Antiga310, false,
       [](TVornECFBematech* b) { b->VendeItem("123", "PRODUTO", "01", 3, 1.50); },
       {"\x09" + CompletaDireita("123", 13) + CompletaDireita("PRODUTO", 29) + "01" + "0003" + "00000150" + "0000"}},
      {"acrescimo leva a forma antiga ao ?", Geracao::Antiga310, false,
       [](TVornECFBematech* b) { b->VendeItem("7", "ITEM", "01", 1, 10.00, 1.5, "UN", "$", "A"); },
       {"?01" "000010000" "0001000" "0000000000" "0000000150" + zeros22 + "UN" + "7" + Nul() + "ITEM" + Nul()}},
      {"10% de desconto em 2 x 25,00 na forma nova", Geracao::NovaTermica, false,
       [](TVornECFBematech* b) { b->VendeItem(" 1 ", "  X  ", "01", 2, 25.00, 10, "", "%", "D"); },
       {"?01" "000025000" "0002000" "0000000500" "0000000000" + zeros22 + "  " + "1" + Nul() + "X" + Nul()}},
      {"desconto em valor na forma antiga: 8 digitos de centavos", Geracao::Antiga310, false,
       [](TVornECFBematech* b) { b->VendeItem("9", "ITEM", "FF", 2, 5.00, 0.75, "", "$", "D"); },
       {"\x09" + CompletaDireita("9", 13) + CompletaDireita("ITEM", 29) + "FF" + "0002" + "00000500" + "00000075"}},
      {"unidade e descricao longa acima de 299", Geracao::Antiga300, true,
       [desc40](TVornECFBematech* b) { b->VendeItem("5", desc40, "01", 1, 2.00, 0, "KG"); },
       {">3KG", ">4" + desc40,
        "\x09" + CompletaDireita("5", 13) + desc40.substr(0, 29) + "01" + "0001" + "00000200" + "0000"}},
      {"descricao longa sem DescricaoGrande", Geracao::Antiga300, false,
       [desc40](TVornECFBematech* b) { b->VendeItem("5", desc40, "01", 1, 2.00, 0, "KG"); },
       {">3KG", "\x09" + CompletaDireita("5", 13) + desc40.substr(0, 29) + "01" + "0001" + "00000200" + "0000"}},
      {"firmware 250 sem unidade nem descricao longa", Geracao::Antiga250, true,
       [desc40](TVornECFBematech* b) { b->VendeItem("5", desc40, "01", 1, 2.00, 0, "KG"); },
       {"\x09" + CompletaDireita("5", 13) + desc40.substr(0, 29) + "01" + "0001" + "00000200" + "0000"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteDocumentos a(c.geracao);
    a.Bema()->SetDescricaoGrande(c.descricaoGrande);
    a.Bema()->AbreCupom();
    a.Limpa();
    c.venda(a.Bema());
    EXPECT_EQ(a.comandos, c.esperados);
    // The frame of the last command, byte for byte.
    EXPECT_EQ(a.Bema()->ComandoEnviado(), SimBematech::Quadro(c.esperados.back()));
    ASSERT_EQ(a.docs.Atual.Itens.size(), 1u);
  }
}

TEST(BematechVendeItem, ValoresQueNaoCabemSaoRecusadosSemEnviarNada) {
  struct Caso {
    const char* nome;
    Geracao geracao;
    std::function<void(TVornECFBematech*)> operacao;
    const char* campo;
  };
  const std::vector<Caso> casos = {
      {"100% num campo de percentual de 4 digitos", Geracao::Antiga310,
       [](TVornECFBematech* b) { b->VendeItem("1", "X", "01", 1, 10.00, 100, "", "%", "D"); }, "Desconto do Item (%)"},
      {"preco acima de 8 digitos de centavos", Geracao::Antiga310,
       [](TVornECFBematech* b) { b->VendeItem("1", "X", "01", 1, 1000000.00); }, "Preço Unitário"},
      {"preco acima de 8 digitos de milesimos", Geracao::Antiga310,
       [](TVornECFBematech* b) { b->VendeItem("1", "X", "01", 1, 100000.001); }, "Preço Unitário"},
      {"preco acima de 9 digitos de milesimos", Geracao::NovaTermica,
       [](TVornECFBematech* b) { b->VendeItem("1", "X", "01", 1, 1000000.00); }, "Preço Unitário"},
      {"quantidade negativa na forma nova", Geracao::NovaTermica,
       [](TVornECFBematech* b) { b->VendeItem("1", "X", "01", -1, 1.00); }, "Quantidade"},
      {"quantidade negativa na forma antiga", Geracao::Antiga310,
       [](TVornECFBematech* b) { b->VendeItem("1", "X", "01", -2.5, 1.00); }, "Quantidade"},
      {"desconto negativo", Geracao::NovaTermica,
       [](TVornECFBematech* b) { b->VendeItem("1", "X", "01", 1, 1.00, -1, "", "$", "D"); }, "Desconto do Item"},
      {"desconto em valor acima de 8 digitos", Geracao::Antiga310,
       [](TVornECFBematech* b) { b->VendeItem("1", "X", "01", 1, 1.00, 1000000.00, "", "$", "D"); },
       "Desconto do Item"},
      {"preco nao numerico", Geracao::NovaTermica,
       [](TVornECFBematech* b) { b->VendeItem("1", "X", "01", 1, std::nan("")); }, "Preço Unitário"},
      {"subtotal acima de 14 digitos", Geracao::NovaTermica,
       [](TVornECFBematech* b) { b->SubtotalizaCupom(-1e13); }, "Desconto/Acréscimo do Subtotal"},
      {"pagamento negativo", Geracao::NovaTermica,
       [](TVornECFBematech* b) { b->EfetuaPagamento("01", -5.00); }, "Valor do Pagamento"},
      {"item cancelado acima de 4 digitos", Geracao::NovaTermica,
       [](TVornECFBematech* b) { b->CancelaItemVendido(10000); }, "Número do Item"},
      {"item cancelado negativo", Geracao::NovaTermica,
       [](TVornECFBematech* b) { b->CancelaItemVendido(-1); }, "Número do Item"},
      {"indice de relatorio acima de 2 digitos", Geracao::NovaTermica,
       [](TVornECFBematech* b) { b->AbreRelatorioGerencial(100); }, "Índice do Relatório Gerencial"},
      // Codes of the wrong width or kind would move every field after them.
      {"aliquota de 3 digitos", Geracao::NovaTermica,
       [](TVornECFBematech* b) { b->VendeItem("789", "PRODUTO", "123", 1, 1.00); }, "Alíquota"},
      {"aliquota de 3 digitos na forma antiga", Geracao::Antiga310,
       [](TVornECFBematech* b) { b->VendeItem("123", "PRODUTO", "123", 2.5, 1.00); }, "Alíquota"},
      {"aliquota de 1 digito", Geracao::NovaTermica,
       [](TVornECFBematech* b) { b->VendeItem("1", "X", "1", 1, 1.00); }, "Alíquota"},
      {"aliquota vazia", Geracao::Antiga310, [](TVornECFBematech* b) { b->VendeItem("1", "X", "", 1, 1.00); },
       "Alíquota"},
      {"aliquota 99 fora da tabela", Geracao::NovaTermica,
       [](TVornECFBematech* b) { b->VendeItem("1", "X", "99", 1, 1.00); }, "Alíquota"},
      {"aliquota 18 (um percentual, nao um indice)", Geracao::NovaTermica,
       [](TVornECFBematech* b) { b->VendeItem("1", "X", "18", 1, 1.00); }, "Alíquota"},
      {"aliquota ZZ", Geracao::NovaTermica, [](TVornECFBematech* b) { b->VendeItem("1", "X", "ZZ", 1, 1.00); },
       "Alíquota"},
      {"aliquota de dois NUL", Geracao::NovaTermica,
       [](TVornECFBematech* b) { b->VendeItem("1", "X", std::string(2, '\0'), 1, 1.00); }, "Alíquota"},
      {"quantidade zero", Geracao::NovaTermica, [](TVornECFBematech* b) { b->VendeItem("1", "X", "01", 0, 1.00); },
       "Quantidade"},
      {"quantidade zero na forma antiga", Geracao::Antiga310,
       [](TVornECFBematech* b) { b->VendeItem("1", "X", "01", 0, 1.00); }, "Quantidade"},
      {"quantidade que arredonda a zero", Geracao::NovaTermica,
       [](TVornECFBematech* b) { b->VendeItem("1", "X", "01", 1e-9, 1.00); }, "Quantidade"},
      {"quantidade que arredonda a zero na forma antiga", Geracao::Antiga310,
       [](TVornECFBematech* b) { b->VendeItem("1", "X", "01", 1e-9, 1.00); }, "Quantidade"},
      {"forma de pagamento de 1 digito", Geracao::NovaTermica,
       [](TVornECFBematech* b) { b->EfetuaPagamento("1", 5.00); }, "Forma de Pagamento"},
      {"forma de pagamento com letra", Geracao::NovaTermica,
       [](TVornECFBematech* b) { b->EfetuaPagamento("A1", 5.00); }, "Forma de Pagamento"},
      {"COO nao numerico", Geracao::NovaTermica,
       [](TVornECFBematech* b) { b->AbreCupomVinculado("abc", "01", "", 10.00); }, "COO"},
      {"registrador nao numerico", Geracao::NovaTermica, [](TVornECFBematech* b) { b->RetornaInfoECF("abc"); },
       "Registrador"},
      // Dates that are no dates would go out as 30/12/1899 or with a '-' in a
      // digit field.
      {"reducao Z em NaN", Geracao::NovaTermica, [](TVornECFBematech* b) { b->ReducaoZ(std::nan("")); },
       "Data/Hora da Redução Z"},
      {"reducao Z em +infinito", Geracao::NovaTermica, [](TVornECFBematech* b) { b->ReducaoZ(INFINITY); },
       "Data/Hora da Redução Z"},
      {"reducao Z em -infinito", Geracao::NovaTermica, [](TVornECFBematech* b) { b->ReducaoZ(-INFINITY); },
       "Data/Hora da Redução Z"},
      {"reducao Z em 1e300", Geracao::NovaTermica, [](TVornECFBematech* b) { b->ReducaoZ(1e300); },
       "Data/Hora da Redução Z"},
      {"reducao Z em -1e9", Geracao::NovaTermica, [](TVornECFBematech* b) { b->ReducaoZ(-1e9); },
       "Data/Hora da Redução Z"},
      {"reducao Z em -1e6 (ano negativo)", Geracao::NovaTermica, [](TVornECFBematech* b) { b->ReducaoZ(-1e6); },
       "Data/Hora da Redução Z"},
      {"leitura da memoria fiscal de NaN", Geracao::NovaTermica,
       [](TVornECFBematech* b) { b->LeituraMemoriaFiscal(std::nan(""), 46000.0, false); }, "Data Inicial"},
      {"leitura da memoria fiscal ate o ano 9999", Geracao::NovaTermica,
       [](TVornECFBematech* b) { b->LeituraMemoriaFiscal(46000.0, 2958465.0, false); }, "Data Final"},
      {"leitura serial da memoria fiscal de -1e6", Geracao::NovaTermica,
       [](TVornECFBematech* b) {
         TLinhas l;
         b->LeituraMemoriaFiscalSerial(-1e6, 46000.0, l, false);
       },
       "Data Inicial"},
      {"cheque datado em NaN", Geracao::NovaTermica,
       [](TVornECFBematech* b) { b->ImprimeCheque("001", 10.00, "FULANO", "CIDADE", std::nan(""), ""); },
       "Data do Cheque"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteDocumentos a(c.geracao);
    a.Bema()->AbreCupom();
    const size_t antes = a.Quadros();
    try {
      c.operacao(a.Bema());
      ADD_FAILURE() << "nothing refused";
    } catch (const EVornECFCMDInvalido& e) {
      EXPECT_THAT(e.Message(), HasSubstr(std::string("campo ") + c.campo + ":"));
    }
    EXPECT_EQ(a.Quadros(), antes);
  }
}

TEST(BematechVendeItem, CodigosDeAliquotaValidosPassam) {
  for (const char* aliquota : {"01", "16", "FF", "II", "NN", "SF", "SI", "SN"}) {
    SCOPED_TRACE(aliquota);
    AmbienteDocumentos a(Geracao::NovaTermica);
    a.Bema()->AbreCupom();
    a.Bema()->Arredonda();  // the item's rounding, read once per session
    const size_t antes = a.Quadros();
    try {
      a.Bema()->VendeItem("1", "X", aliquota, 1, 1.00);
    } catch (const EVornECFSemResposta&) {
      // The simulated printer has not programmed every rate: what matters is
      // that the frame went out as given.
    }
    // The item count read first (it settles a lost reply), then the item,
    // once; after a refusal the count is read again, and nothing else goes.
    const size_t comandos = a.impressora.ComandosRecebidos.size();
    ASSERT_GE(a.Quadros(), antes + 2);
    const size_t novos = a.Quadros() - antes;
    ASSERT_LE(novos, 3u);
    ASSERT_GE(comandos, novos);
    const std::vector<std::string> depois(a.impressora.ComandosRecebidos.end() - static_cast<long>(novos),
                                          a.impressora.ComandosRecebidos.end());
    EXPECT_EQ(depois[0], "#\x0C");
    EXPECT_EQ(depois[1].substr(0, 3), std::string("?") + aliquota);
    if (novos == 3) {
      EXPECT_EQ(depois[2], "#\x0C");
    }
  }
}

// A control byte in a text field would end it early (a NUL ends the code of
// the new item form) or shift the fields after it: each one goes as a blank,
// and nothing else of the text changes.
TEST(BematechVendeItem, BytesDeControleNosTextosViramBrancos) {
  AmbienteDocumentos a(Geracao::NovaTermica);
  a.Bema()->AbreCupom();
  a.Limpa();
  a.Bema()->VendeItem(std::string("78\x00" "9", 4), std::string("P\x01RODUTO\x1BÃ", 10), "01", 1, 1.00,
                      0, std::string("K\x00", 2));
  ASSERT_EQ(a.comandos.size(), 1u);
  const std::string cmd = a.comandos[0];
  const std::string cauda = "K " + std::string("78 9") + Nul() + "P RODUTO Ã" + Nul();
  EXPECT_EQ(cmd.substr(cmd.size() - cauda.size()), cauda);

  AmbienteDocumentos b(Geracao::Antiga310);
  b.Bema()->AbreCupom();
  b.Limpa();
  b.Bema()->VendeItem(std::string("1\r2", 3), std::string("A\nB", 3), "01", 1, 1.00);
  ASSERT_EQ(b.comandos.size(), 1u);
  EXPECT_EQ(b.comandos[0].substr(1, 13 + 29), CompletaDireita("1 2", 13) + CompletaDireita("A B", 29));
}


// Old firmware takes a surcharge on the item only in the new form: a
// surcharge ("A") of value 0 is no surcharge and keeps the old form; a
// discount ("D") always goes in the old one.
TEST(BematechVendeItem, AcrescimoZeroNaGeracaoAntigaFicaNaFormaAntiga) {
  struct Caso {
    const char* nome;
    double valor;
    const char* descontoAcrescimo;
    char comando;
  };
  const std::vector<Caso> casos = {
      {"acrescimo 0", 0, "A", '\x09'},
      {"acrescimo de um centavo", 0.01, "A", '?'},
      {"desconto 0", 0, "D", '\x09'},
      {"desconto", 0.50, "D", '\x09'},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteDocumentos a(Geracao::Antiga310);
    a.Bema()->AbreCupom();
    a.Limpa();
    a.Bema()->VendeItem("789", "ARROZ", "01", 1, 10.00, c.valor, "", "$", c.descontoAcrescimo);
    ASSERT_EQ(a.comandos.size(), 1u);
    EXPECT_EQ(a.comandos[0][0], c.comando);
  }
}

TEST(BematechVendeItem, QuantidadeAcimaDe9999TemAMensagemPropria) {
  for (Geracao g : {Geracao::NovaTermica, Geracao::Antiga310}) {
    SCOPED_TRACE(NomeGeracao(g));
    AmbienteDocumentos a(g);
    a.Bema()->AbreCupom();
    const size_t antes = a.Quadros();
    EXPECT_FALHA(a.Bema()->VendeItem("1", "X", "01", 9999.5, 1.00), EVornECFCMDInvalido, "Quantidade deve ser inferior a 9999.");
    EXPECT_EQ(a.Quadros(), antes);
    // 9999 itself is sold.
    a.Bema()->VendeItem("1", "X", "01", 9999, 0.01);
    EXPECT_EQ(a.docs.Atual.Itens.size(), 1u);
  }
}

TEST(BematechVendeItem, ItemRecusadoPelaImpressoraLevantaEMantemOCupom) {
  AmbienteDocumentos a(Geracao::NovaTermica);
  a.Bema()->AbreCupom();
  // A tax code the printer lacks.
  EXPECT_FALHA_TRECHO(a.Bema()->VendeItem("1", "X", "07", 1, 1.00), EVornECFSemResposta, "Alíquota não programada");
  EXPECT_TRUE(a.docs.Atual.Itens.empty());
  EXPECT_EQ(a.docs.Aberto, SimBematechDocumentos::Documento::CupomFiscal);
}

// ---------------------------------------------------------------------------
// A whole receipt on each generation

class BematechCupomInteiro : public ::testing::TestWithParam<Geracao> {};

TEST_P(BematechCupomInteiro, ConsumidorItensDescontoDoisPagamentosEObservacao) {
  AmbienteDocumentos a(GetParam());
  const bool nova = GetParam() == Geracao::NovaTermica;
  const std::string log = (std::filesystem::temp_directory_path() /
                           ("bemadocs_" + std::to_string(::getpid()) + "_" + NomeGeracao(GetParam()) + ".txt"))
                              .string();
  std::remove(log.c_str());
  a.ecf.SetArqLOG(log);
  const size_t quadroInicial = a.Quadros();
  const size_t comandoInicial = a.impressora.ComandosRecebidos.size();

  a.Bema()->Consumidor()->AtribuiConsumidor("123.456.789-09", "FULANO DE TAL", "RUA DAS FLORES, 10");
  a.Bema()->AbreCupom();
  EXPECT_TRUE(a.Bema()->Consumidor()->Enviado);
  const std::string consumidor = nova ? CompletaDireita("123.456.789-09", 29) + CompletaDireita("FULANO DE TAL", 30) +
                                            CompletaDireita("RUA DAS FLORES, 10", 80)
                                      : CompletaDireita("123.456.789-09", 29);
  EXPECT_EQ(a.docs.Atual.Consumidor, consumidor);

  a.Bema()->VendeItem("1", "ARROZ", "01", 2, 10.00);
  a.Bema()->VendeItem("2", "FEIJAO", "02", 1.5, 7.99);
  a.Bema()->VendeItem("3", "CAFE", "FF", 1, 12.50, 1.25, "", "$", "D");
  a.Bema()->SubtotalizaCupom(-2.00);
  EXPECT_DOUBLE_EQ(a.Bema()->TotalPagoAcumulado(), 0);

  // 20.00 + 11.98 (1.5 x 7.99, truncated) + 11.25 - 2.00 = 41.23
  ASSERT_EQ(a.docs.Atual.Itens.size(), 3u);
  EXPECT_EQ(a.docs.Atual.Itens[0].Total, 2000);
  EXPECT_EQ(a.docs.Atual.Itens[1].Total, 1198);
  EXPECT_EQ(a.docs.Atual.Itens[2].Total, 1125);
  EXPECT_EQ(a.docs.Atual.Total(), 4123);

  a.ecf.EfetuaPagamento("01", 20.00, "");
  EXPECT_DOUBLE_EQ(a.Bema()->TotalPagoAcumulado(), 20.00);
  a.ecf.EfetuaPagamento("02", 21.23, "VISA 1234");
  EXPECT_DOUBLE_EQ(a.Bema()->TotalPagoAcumulado(), 41.23);
  EXPECT_EQ(a.docs.Atual.TotalPago(), 4123);
  // What the printer reports as paid (information 22) agrees, and so does
  // TotalPago (the driver's sum on new firmware, that information on old).
  EXPECT_EQ(a.impressora.Informacoes[22], SimBematech::BCD("00000000004123"));
  EXPECT_DOUBLE_EQ(a.ecf.TotalPago(), 41.23);

  a.ecf.FechaCupom("Volte sempre");
  EXPECT_DOUBLE_EQ(a.Bema()->TotalPagoAcumulado(), 0);

  ASSERT_EQ(a.docs.Cupons.size(), 1u);
  const auto& cupom = a.docs.Cupons.back();
  EXPECT_TRUE(cupom.Fechado);
  EXPECT_EQ(cupom.Observacao, "Volte sempre\n");
  ASSERT_EQ(cupom.Pagamentos.size(), 2u);
  EXPECT_EQ(cupom.Pagamentos[0].Codigo, "01");
  EXPECT_EQ(cupom.Pagamentos[0].Valor, 2000);
  EXPECT_EQ(cupom.Pagamentos[1].Codigo, "02");
  EXPECT_EQ(cupom.Pagamentos[1].Valor, 2123);
  EXPECT_EQ(cupom.Pagamentos[1].Observacao, "VISA 1234");
  EXPECT_EQ(cupom.DescontoAcrescimo, -200);
  // The grand total moves by the gross sale: the discounts do not lower it.
  EXPECT_EQ(a.docs.GrandeTotal, 4123 + 200 + 125);
  EXPECT_EQ(a.docs.Aberto, SimBematechDocumentos::Documento::Nenhum);

  // The commands of the receipt, in order.
  ASSERT_EQ(a.comandos.size(), 8u);
  EXPECT_EQ(a.comandos[0], std::string(1, '\0') + consumidor);
  if (nova) {
    EXPECT_EQ(a.comandos[2].substr(0, 19), "?02" "000007990" "0001500");
  } else {
    EXPECT_EQ(a.comandos[1], "\x09" + CompletaDireita("1", 13) + CompletaDireita("ARROZ", 29) + "01" + "0002" +
                                 "00001000" + "0000");
    EXPECT_EQ(a.comandos[2], "\x09" + CompletaDireita("2", 13) + CompletaDireita("FEIJAO", 29) + "02" + "0001500" +
                                 "00000799" + "0000");
    EXPECT_EQ(a.comandos[3], "\x09" + CompletaDireita("3", 13) + CompletaDireita("CAFE", 29) + "FF" + "0001" +
                                 "00001250" + "00000125");
  }
  EXPECT_EQ(a.comandos[4], " d00000000000200");
  EXPECT_EQ(a.comandos[5], "H0100000000002000");
  EXPECT_EQ(a.comandos[6], "H0200000000002123VISA 1234");
  EXPECT_EQ(a.comandos[7], "\"Volte sempre\n");

  // The command log holds one TX line per frame the printer received, in the
  // same order (the end-of-printing polls go around the log).
  std::string texto;
  ASSERT_TRUE(LeArquivo(log, texto));
  std::vector<std::string> tx;
  for (const std::string& linha : LinhasDeTexto(texto)) {
    const std::string marca = "            TX -> ";
    if (linha.rfind(marca, 0) == 0) tx.push_back(linha.substr(marca.size()));
  }
  std::vector<std::string> recebidos;
  const std::string poll = SimBematech::Quadro("\x13");
  for (size_t i = quadroInicial; i < a.impressora.Quadros.size(); ++i)
    if (a.impressora.Quadros[i] != poll) recebidos.push_back(sim::TraduzLog(a.impressora.Quadros[i]));
  EXPECT_EQ(tx, recebidos);
  // The printer's rounding is read once before the first item; old firmware
  // reads TotalPago from the printer. What settles a lost reply is known from
  // the steps the printer answered, and read only where it is not: the COO
  // before the first opening, the item count before the first item, and on
  // old firmware the amount paid before the first payment.
  EXPECT_EQ(tx.size(), nova ? 11u : 13u);
  std::vector<std::string> leiturasAntes;
  const std::vector<std::string> leituras = {"\x1E", "#\x0C", "#\x11", "#\x16"};
  for (size_t i = comandoInicial; i < a.impressora.ComandosRecebidos.size(); ++i)
    for (const std::string& l : leituras)
      if (a.impressora.ComandosRecebidos[i] == l) leiturasAntes.push_back(l);
  std::vector<std::string> esperadas = {"\x1E", "#\x0C"};
  // (old firmware: the amount paid before the first payment, and the
  // TotalPago asked above)
  if (!nova) esperadas.insert(esperadas.end(), {"#\x16", "#\x16"});
  EXPECT_EQ(leiturasAntes, esperadas);
  EXPECT_THAT(texto, HasSubstr("EfetuaPagamento( 02 "));
  EXPECT_THAT(texto, HasSubstr("FechaCupom( Volte sempre )"));
  std::remove(log.c_str());
}

INSTANTIATE_TEST_SUITE_P(Geracoes, BematechCupomInteiro, ::testing::Values(Geracao::NovaTermica, Geracao::Antiga310),
                         [](const auto& info) { return info.param == Geracao::NovaTermica ? "Nova" : "Antiga"; });

TEST(BematechCupom, AbreCupomSemConsumidorEVazio) {
  AmbienteDocumentos a(Geracao::NovaTermica);
  a.Bema()->Consumidor()->Zera();
  a.Bema()->AbreCupom();
  EXPECT_EQ(a.comandos, std::vector<std::string>{std::string(1, '\0')});
  EXPECT_FALSE(a.Bema()->Consumidor()->Enviado);
  EXPECT_EQ(a.timeOuts[0], 10);
  EXPECT_TRUE(a.esperas[0]);
  // The print wait is over after the command.
  EXPECT_FALSE(a.Bema()->AguardaImpressao());
}

TEST(BematechCupom, AbreCupomAnunciaPoucoPapelDeNovo) {
  AmbienteDocumentos a(Geracao::NovaTermica);
  int avisos = 0;
  a.ecf.SetOnMsgPoucoPapel([&avisos](void*) { ++avisos; });
  a.impressora.PoucoPapel = true;
  a.Bema()->RetornaInfoECF("14");
  EXPECT_EQ(avisos, 1);
  a.Bema()->RetornaInfoECF("14");
  EXPECT_EQ(avisos, 1);  // within MsgPoucoPapel seconds
  a.Bema()->AbreCupom();
  EXPECT_EQ(avisos, 2);  // a new receipt announces it at once
  a.Bema()->VendeItem("1", "X", "01", 1, 1.00);
  EXPECT_EQ(avisos, 2);
}

TEST(BematechCupom, ChamadaDuranteUmComandoERecusadaSemMexerNele) {
  AmbienteDocumentos a(Geracao::NovaTermica);
  bool ocupado = false;
  a.docs.AoExecutar = [&](const std::string& cmd) {
    if (cmd.empty() || cmd[0] != '\0') return;
    // An event handler trying another document while the opening is on its way.
    try {
      a.Bema()->AbreGaveta();
    } catch (const EVornECFOcupado&) {
      ocupado = true;
    }
  };
  const size_t antes = a.Quadros();
  a.impressora.Imprime(0);
  a.docs.MsImpressaoDocumento = 1000;
  a.Bema()->AbreCupom();
  EXPECT_TRUE(ocupado);
  EXPECT_EQ(a.docs.AberturasGaveta, 0);
  EXPECT_EQ(a.docs.Aberto, SimBematechDocumentos::Documento::CupomFiscal);
  // The opening kept its end-of-printing wait: status polls followed it.
  int polls = 0;
  for (size_t i = antes; i < a.impressora.Quadros.size(); ++i)
    if (a.impressora.Quadros[i] == SimBematech::Quadro("\x13")) ++polls;
  EXPECT_GE(polls, 1);
  EXPECT_FALSE(a.Bema()->AguardaImpressao());
}

TEST(BematechCupom, ConsumidorComNomeSemEnderecoNaFormaNova) {
  AmbienteDocumentos a(Geracao::NovaTermica);
  a.Bema()->Consumidor()->AtribuiConsumidor("1", "ANA", "");
  a.Bema()->AbreCupom();
  EXPECT_EQ(a.docs.Atual.Consumidor, CompletaDireita("1", 29) + CompletaDireita("ANA", 30));
}

TEST(BematechCupom, FechaCupomComObservacaoVaziaEnviaUmLF) {
  for (Geracao g : {Geracao::NovaTermica, Geracao::Antiga310}) {
    SCOPED_TRACE(NomeGeracao(g));
    AmbienteDocumentos a(g);
    AbreComUmItem(a);
    a.Bema()->SubtotalizaCupom(0);
    a.Bema()->EfetuaPagamento("01", 10.00);
    a.Limpa();
    a.Bema()->FechaCupom("");
    EXPECT_EQ(a.comandos, std::vector<std::string>{"\"\n"});
    EXPECT_EQ(a.Bema()->ComandoEnviado(), SimBematech::Quadro("\"\n"));
    EXPECT_EQ(a.timeOuts[0], 15);
    EXPECT_TRUE(a.esperas[0]);
  }
}

// Only trailing blanks are trimmed from the closing message: its own line
// feeds stay, and one LF is added only when it does not end with one.
TEST(BematechCupom, FechaCupomTiraSoOsBrancosFinais) {
  struct Caso {
    std::string observacao, enviado;
  };
  const std::vector<Caso> casos = {
      {"Volte sempre", "\"Volte sempre\n"},
      {"Volte sempre   ", "\"Volte sempre\n"},
      {"Volte sempre\n", "\"Volte sempre\n"},
      {"Linha 1\nLinha 2\n\n", "\"Linha 1\nLinha 2\n\n"},
      {"Obrigado\r\n  ", "\"Obrigado\r\n"},
      {"Obrigado\t", "\"Obrigado\t\n"},
      {"   ", "\"\n"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.observacao);
    AmbienteDocumentos a(Geracao::NovaTermica);
    AbreComUmItem(a);
    a.Bema()->SubtotalizaCupom(0);
    a.Bema()->EfetuaPagamento("01", 10.00);
    a.Limpa();
    a.Bema()->FechaCupom(c.observacao);
    EXPECT_EQ(a.comandos, std::vector<std::string>{c.enviado});
  }
}

TEST(BematechCupom, ObservacaoSemBrancosFinaisECortadaEm492) {
  AmbienteDocumentos a(Geracao::NovaTermica);
  AbreComUmItem(a);
  a.Bema()->SubtotalizaCupom(0);
  a.Bema()->EfetuaPagamento("01", 10.00);
  a.Limpa();
  const std::string longa(600, 'x');
  a.Bema()->FechaCupom(longa + "   \n  ");
  ASSERT_EQ(a.comandos.size(), 1u);
  EXPECT_EQ(a.comandos[0], "\"" + std::string(492, 'x'));
}

TEST(BematechCupom, SubtotalComAcrescimoEPagamentoComObservacaoLonga) {
  AmbienteDocumentos a(Geracao::NovaTermica);
  AbreComUmItem(a);
  a.Bema()->SubtotalizaCupom(1.5);
  a.Bema()->EfetuaPagamento("03", 11.50, std::string(100, 'o'));
  EXPECT_EQ(a.comandos[2], " a00000000000150");
  EXPECT_EQ(a.comandos[3], "H0300000000001150" + std::string(80, 'o'));
}

TEST(BematechCupom, ErroDaImpressoraNoMeioDoCupomMantemOTotalPago) {
  AmbienteDocumentos a(Geracao::NovaTermica);
  AbreComUmItem(a);
  a.Bema()->SubtotalizaCupom(0);
  a.Bema()->EfetuaPagamento("01", 4.00);
  EXPECT_DOUBLE_EQ(a.Bema()->TotalPagoAcumulado(), 4.00);

  // A payment method the printer does not have.
  EXPECT_THROW(a.Bema()->EfetuaPagamento("07", 6.00), EVornECFSemResposta);
  EXPECT_DOUBLE_EQ(a.Bema()->TotalPagoAcumulado(), 4.00);
  // Closing before the receipt is paid.
  EXPECT_THROW(a.Bema()->FechaCupom("x"), EVornECFSemResposta);
  EXPECT_DOUBLE_EQ(a.Bema()->TotalPagoAcumulado(), 4.00);
  // A value refused before sending.
  EXPECT_THROW(a.Bema()->EfetuaPagamento("01", 1e15), EVornECFCMDInvalido);
  EXPECT_DOUBLE_EQ(a.Bema()->TotalPagoAcumulado(), 4.00);
  // The printer going silent.
  a.impressora.Silencioso = true;
  EXPECT_THROW(a.Bema()->EfetuaPagamento("01", 6.00), EVornECFSemResposta);
  EXPECT_DOUBLE_EQ(a.Bema()->TotalPagoAcumulado(), 4.00);
  a.impressora.Silencioso = false;

  a.Bema()->EfetuaPagamento("01", 6.00);
  EXPECT_DOUBLE_EQ(a.Bema()->TotalPagoAcumulado(), 10.00);
  EXPECT_EQ(a.docs.Atual.TotalPago(), 1000);
  a.Bema()->FechaCupom("");
  EXPECT_EQ(a.docs.Cupons.size(), 1u);
}

// ---------------------------------------------------------------------------
// Cancellations

TEST(BematechCancelamento, CancelaDuranteOPagamento) {
  for (Geracao g : {Geracao::NovaTermica, Geracao::Antiga310}) {
    SCOPED_TRACE(NomeGeracao(g));
    AmbienteDocumentos a(g);
    AbreComUmItem(a);
    a.Bema()->VendeItem("2", "OUTRO", "02", 1, 5.00);
    a.Bema()->SubtotalizaCupom(0);
    a.Bema()->EfetuaPagamento("01", 5.00);
    EXPECT_EQ(a.ecf.ECF()->Estado(), estPagamento);
    a.Limpa();

    a.Bema()->CancelaCupom();

    EXPECT_DOUBLE_EQ(a.Bema()->TotalPagoAcumulado(), 0);
    ASSERT_EQ(a.docs.Cupons.size(), 1u);
    EXPECT_TRUE(a.docs.Cupons[0].Cancelado);
    EXPECT_EQ(a.docs.TotalCancelado, 1500);
    EXPECT_EQ(a.docs.Aberto, SimBematechDocumentos::Documento::Nenhum);
    ASSERT_FALSE(a.comandos.empty());
    EXPECT_EQ(a.comandos[0], "\x0E");
    EXPECT_EQ(a.timeOuts[0], 15);
    EXPECT_TRUE(a.esperas[0]);
    if (g == Geracao::Antiga310) {
      // Without a journal the report close is tried too; its refusal is ignored.
      EXPECT_EQ(a.comandos, (std::vector<std::string>{"\x0E", "\x15"}));
    } else {
      EXPECT_EQ(a.comandos, std::vector<std::string>{"\x0E"});
    }
    EXPECT_EQ(a.ecf.ECF()->Estado(), estLivre);
  }
}

TEST(BematechCancelamento, FirmwareAntigoVendeUmItemAntesDeCancelarCupomVazio) {
  AmbienteDocumentos a(Geracao::Antiga310);
  a.Bema()->AbreCupom();
  a.Limpa();
  a.Bema()->CancelaCupom();
  const std::string item = "\x09" + CompletaDireita("00000", 13) + CompletaDireita("CUPOM SERA CANCELADO", 29) + "NN" +
                           "0001" + "00000001" + "0000";
  EXPECT_EQ(a.comandos, (std::vector<std::string>{item, "\x0E", "\x15"}));
  ASSERT_EQ(a.docs.Cupons.size(), 1u);
  EXPECT_TRUE(a.docs.Cupons[0].Cancelado);
}

TEST(BematechCancelamento, FirmwareNovoEncerraOPassoPendenteComF) {
  AmbienteDocumentos a(Geracao::NovaTermica);
  a.Bema()->AbreCupom();
  a.docs.ExigeF = true;
  a.docs.AtualizaFlags();
  a.Limpa();
  a.Bema()->CancelaCupom();
  EXPECT_EQ(a.comandos, (std::vector<std::string>{"f", "\x0E"}));
  EXPECT_EQ(a.timeOuts[0], 5);
  EXPECT_TRUE(a.esperas[0]);
  EXPECT_TRUE(a.docs.Cupons.back().Cancelado);
}

TEST(BematechCancelamento, CancelaOUltimoCupomFechado) {
  AmbienteDocumentos a(Geracao::NovaTermica);
  AbreComUmItem(a);
  a.Bema()->SubtotalizaCupom(0);
  a.Bema()->EfetuaPagamento("01", 10.00);
  a.Bema()->FechaCupom("");
  a.Limpa();
  a.Bema()->CancelaCupom();
  EXPECT_EQ(a.comandos, std::vector<std::string>{"\x0E"});
  EXPECT_TRUE(a.docs.Cupons.back().Cancelado);
  // A second cancel is refused by the printer.
  EXPECT_THROW(a.Bema()->CancelaCupom(), EVornECFSemResposta);
}

TEST(BematechCancelamento, ItemCancelado) {
  AmbienteDocumentos a(Geracao::NovaTermica);
  AbreComUmItem(a);
  a.Bema()->VendeItem("2", "B", "01", 1, 3.00);
  a.Bema()->VendeItem("3", "C", "01", 1, 4.00);
  a.Limpa();
  a.Bema()->CancelaItemVendido(2);
  EXPECT_EQ(a.comandos, std::vector<std::string>{"\x1F" "0002"});
  EXPECT_TRUE(a.docs.Atual.Itens[1].Cancelado);
  EXPECT_EQ(a.docs.Atual.Subtotal(), 1400);
  // The same item twice is refused by the printer.
  EXPECT_FALHA_TRECHO(a.Bema()->CancelaItemVendido(2), EVornECFSemResposta, "Cancelamento não permitido");
}

TEST(BematechCancelamento, CupomQueMudaTotaisDescartaOsRegistradoresLidos) {
  AmbienteDocumentos a(Geracao::NovaTermica);
  int leituras = 0;
  a.impressora.Comandos["W"] = [&leituras](const std::string&) {
    ++leituras;
    SimBematech::Resposta r;
    r.Dados = std::string(436, '\0');
    return r;
  };
  AbreComUmItem(a);
  a.Bema()->VendeItem("2", "ISENTO", "II", 1, 3.00);
  a.Bema()->TotalIsencao();
  a.Bema()->TotalIsencao();
  EXPECT_EQ(leituras, 1);  // read once, then kept
  const std::vector<std::pair<const char*, std::function<void()>>> passos = {
      {"item vendido", [&a] { a.Bema()->VendeItem("3", "OUTRO", "01", 1, 1.00); }},
      {"item cancelado", [&a] { a.Bema()->CancelaItemVendido(2); }},
      {"subtotal com desconto", [&a] { a.Bema()->SubtotalizaCupom(-1.00); }},
      {"fechamento", [&a] {
         a.Bema()->EfetuaPagamento("01", 10.00);
         a.Bema()->FechaCupom("");
       }},
      {"cancelamento do cupom fechado", [&a] { a.Bema()->CancelaCupom(); }},
  };
  for (const auto& [nome, passo] : passos) {
    SCOPED_TRACE(nome);
    const int antes = leituras;
    passo();
    a.Bema()->TotalIsencao();
    EXPECT_EQ(leituras, antes + 1);
  }
}

// ---------------------------------------------------------------------------
// Non-fiscal receipt

TEST(BematechNaoFiscal, FirmwareNovoUsaOsComandosDaImpressora) {
  AmbienteDocumentos a(Geracao::NovaTermica);
  a.Bema()->AbreNaoFiscal("123.456.789-09   ");
  a.Bema()->RegistraItemNaoFiscal("SU", 50.00);
  a.Bema()->SubtotalizaNaoFiscal(-5.00);
  a.Bema()->EfetuaPagamentoNaoFiscal("01", 45.00);
  EXPECT_DOUBLE_EQ(a.Bema()->TotalPagoAcumulado(), 45.00);
  a.Bema()->FechaNaoFiscal("");
  EXPECT_EQ(a.comandos, (std::vector<std::string>{"M" + CompletaDireita("123.456.789-09", 28), "N3000000000005000",
                                                  "Od00000000000500", "H0100000000004500", "\"\n"}));
  EXPECT_EQ(a.timeOuts[0], 5);
  EXPECT_TRUE(a.esperas[0]);
  ASSERT_EQ(a.docs.Cupons.size(), 1u);
  EXPECT_TRUE(a.docs.Cupons[0].NaoFiscal);
  EXPECT_TRUE(a.docs.Cupons[0].Fechado);
  EXPECT_EQ(a.docs.TotalNaoFiscal, 4500);
  EXPECT_EQ(a.docs.GNF, 1);
}

TEST(BematechNaoFiscal, FirmwareNovoCancela) {
  AmbienteDocumentos a(Geracao::NovaTermica);
  a.Bema()->AbreNaoFiscal("");
  a.Bema()->RegistraItemNaoFiscal("SA", 10.00);
  a.Bema()->CancelaNaoFiscal();
  EXPECT_EQ(a.comandos, (std::vector<std::string>{"M", "N2900000000001000", "Q"}));
  EXPECT_TRUE(a.docs.Cupons.back().Cancelado);
}

TEST(BematechNaoFiscal, FirmwareNovoPagamentosDeUmComprovanteCanceladoNaoPassamAoSeguinte) {
  AmbienteDocumentos a(Geracao::NovaTermica);
  a.Bema()->AbreNaoFiscal("");
  a.Bema()->RegistraItemNaoFiscal("01", 10.00);
  a.Bema()->SubtotalizaNaoFiscal(0);
  a.Bema()->EfetuaPagamentoNaoFiscal("01", 4.00);
  EXPECT_DOUBLE_EQ(a.Bema()->TotalPagoAcumulado(), 4.00);
  a.Bema()->CancelaNaoFiscal();
  EXPECT_DOUBLE_EQ(a.Bema()->TotalPagoAcumulado(), 0);

  // Even when the cancel did not go through the driver (printer reset), the
  // next receipt starts from zero.
  a.Bema()->AbreNaoFiscal("");
  a.Bema()->RegistraItemNaoFiscal("01", 10.00);
  a.Bema()->SubtotalizaNaoFiscal(0);
  a.Bema()->EfetuaPagamentoNaoFiscal("01", 4.00);
  a.docs.Aberto = SimBematechDocumentos::Documento::Nenhum;  // the printer was reset
  a.docs.Atual = SimBematechDocumentos::Cupom{};
  a.docs.AtualizaFlags();
  a.Bema()->AbreNaoFiscal("");
  EXPECT_DOUBLE_EQ(a.Bema()->TotalPagoAcumulado(), 0);
  a.Bema()->RegistraItemNaoFiscal("01", 5.00);
  a.Bema()->SubtotalizaNaoFiscal(0);
  a.Bema()->EfetuaPagamentoNaoFiscal("01", 5.00);
  EXPECT_DOUBLE_EQ(a.Bema()->TotalPagoAcumulado(), 5.00);
}

TEST(BematechNaoFiscal, FirmwareNovoEmiteNaSequenciaDaBase) {
  AmbienteDocumentos a(Geracao::NovaTermica);
  a.Bema()->EmiteComprovanteNaoFiscal("01", 12.34, "02", "", 0);
  EXPECT_EQ(a.comandos, (std::vector<std::string>{"M", "N0100000000001234", "Oa00000000000000", "H0200000000001234",
                                                  "\"\n"}));
  EXPECT_TRUE(a.docs.Cupons.back().Fechado);
}

TEST(BematechNaoFiscal, FirmwareAntigoJuntaUmItemNumSoComando) {
  AmbienteDocumentos a(Geracao::Antiga310);
  a.Bema()->AbreNaoFiscal("");
  a.Bema()->RegistraItemNaoFiscal("01", 10.00);
  EXPECT_TRUE(a.comandos.empty());
  EXPECT_EQ(a.Bema()->CNFPendente(), "01");
  EXPECT_FALHA_SIMPLES(a.Bema()->RegistraItemNaoFiscal("01", 5.00), "Essa versão de ECF apenas permite o registro de 1 Item não Fiscal");
  a.Bema()->SubtotalizaNaoFiscal(-2.00);
  EXPECT_DOUBLE_EQ(a.Bema()->ValorCNFPendente(), 8.00);
  // The payment names the method: the receipt is printed now, whole, so
  // that the payment's record follows the printer's COO for it.
  a.Bema()->EfetuaPagamentoNaoFiscal("01", 8.00);
  EXPECT_EQ(a.comandos, std::vector<std::string>{"\x19" "01" "00000000000800" "Dinheiro        "});
  EXPECT_EQ(a.timeOuts[0], 13);
  EXPECT_TRUE(a.esperas[0]);
  EXPECT_EQ(a.docs.GNF, 1);
  EXPECT_EQ(a.docs.TotalNaoFiscal, 800);
  EXPECT_TRUE(a.Bema()->CNFPendente().empty());
  EXPECT_TRUE(a.Bema()->FPGPendente().empty());
  // Printed, it is booked: a cancel is refused rather than recorded for a
  // receipt the printer keeps.
  EXPECT_FALHA_SIMPLES(a.Bema()->CancelaNaoFiscal(),
                       "Comprovante Não Fiscal já impresso pela Impressora Bematech: não pode ser cancelado e "
                       "permanece registrado.");

  // The close, and a second one, do not print (and book) the item again.
  a.Bema()->FechaNaoFiscal("");
  a.Bema()->FechaNaoFiscal("");
  EXPECT_EQ(a.comandos.size(), 1u);
  EXPECT_EQ(a.docs.GNF, 1);
  // Cancelling with nothing printed sends nothing.
  a.Bema()->CancelaNaoFiscal();
  EXPECT_EQ(a.comandos.size(), 1u);
}

// Old firmware prints withdrawal and supply with the whole-receipt command
// and the type codes the type list gives them ("SA", "SU"), as a withdrawal
// or supply by description reaches it.
TEST(BematechNaoFiscal, FirmwareAntigoSangriaESuprimentoPelosCodigosDaLista) {
  struct Caso {
    const char* descricao;
    const char* codigo;
  };
  for (const Caso& c : {Caso{"Sangria", "SA"}, Caso{"Suprimento", "SU"}}) {
    SCOPED_TRACE(c.descricao);
    AmbienteDocumentos a(Geracao::Antiga310);
    a.Bema()->EmiteComprovanteNaoFiscal(c.codigo, 5.00, "01", "", 0);
    ASSERT_FALSE(a.comandos.empty());
    EXPECT_EQ(a.comandos.back(), std::string("\x19") + c.codigo + "00000000000500" + "Dinheiro        ");
    EXPECT_EQ(a.docs.GNF, 1);
    EXPECT_EQ(a.docs.TotalNaoFiscal, 500);
  }
  // Any other code that is not two digits is still refused before sending.
  AmbienteDocumentos a(Geracao::Antiga310);
  EXPECT_FALHA_TRECHO(a.Bema()->EmiteComprovanteNaoFiscal("S1", 5.00, "01", "", 0), EVornECFCMDInvalido,
                      "Comprovante Não Fiscal");
  EXPECT_TRUE(a.comandos.empty());
}

TEST(BematechNaoFiscal, FirmwareAntigoDescontoMaiorQueOItemNaoImprime) {
  AmbienteDocumentos a(Geracao::Antiga310);
  a.Bema()->AbreNaoFiscal("");
  a.Bema()->RegistraItemNaoFiscal("01", 10.00);
  a.Bema()->SubtotalizaNaoFiscal(-15.00);
  EXPECT_DOUBLE_EQ(a.Bema()->ValorCNFPendente(), 0);
  a.Bema()->EfetuaPagamentoNaoFiscal("01", 0);
  a.Bema()->FechaNaoFiscal("");
  EXPECT_TRUE(a.comandos.empty());
  // The next receipt starts afresh.
  a.Bema()->AbreNaoFiscal("");
  EXPECT_TRUE(a.Bema()->CNFPendente().empty());
  a.Bema()->RegistraItemNaoFiscal("01", 3.00);
  EXPECT_EQ(a.Bema()->CNFPendente(), "01");
}

TEST(BematechNaoFiscal, FirmwareAntigoFormaDePagamentoDesconhecida) {
  AmbienteDocumentos a(Geracao::Antiga310);
  EXPECT_FALHA_SIMPLES(a.Bema()->EmiteComprovanteNaoFiscal("01", 5.00, "09", "", 0), "Forma de pagamento: 09 não encontrada");
  EXPECT_TRUE(a.comandos.empty());
}

TEST(BematechNaoFiscal, FirmwareAntigoImpressoraRecusaMantemOItemPendente) {
  AmbienteDocumentos a(Geracao::Antiga310);
  a.Bema()->AbreNaoFiscal("");
  a.Bema()->RegistraItemNaoFiscal("07", 10.00);  // a type the printer lacks
  EXPECT_THROW(a.Bema()->EfetuaPagamentoNaoFiscal("01", 10.00), EVornECFSemResposta);
  EXPECT_EQ(a.Bema()->CNFPendente(), "07");
  EXPECT_EQ(a.docs.GNF, 0);
}

// The old firmware's whole non-fiscal receipt is one frame that books the
// receipt: after a lost handshake or reply the COO read before it tells
// whether the printer printed it. Printed: the call returns normally and the
// frame is not sent again. Not printed: it goes again only on the operator's
// yes to a lost handshake. The COO unreadable: the failure says the
// document's state is unknown, and nothing is sent again.
TEST(BematechNaoFiscal, FirmwareAntigoRespostaPerdidaSeResolvePeloCOO) {
  enum class Perda { Handshake, Resposta, StatusEstragado };
  struct Caso {
    const char* nome;
    bool executa;        // the printer books the receipt before the reply goes astray
    Perda perda;
    bool operadorTenta;  // the operator's answer to the retry question
    bool cooLegivel;
    bool falha;          // the call raises
    bool desconhecido;   // ... saying the state is unknown
    int emitidos;        // receipts the printer booked
    int quadros19;       // frames 0x19 the printer received
  };
  const Caso casos[] = {
      {"impresso, handshake perdido", true, Perda::Handshake, true, true, false, false, 1, 1},
      {"impresso, resposta perdida", true, Perda::Resposta, true, true, false, false, 1, 1},
      {"impresso, status estragado", true, Perda::StatusEstragado, true, true, false, false, 1, 1},
      {"não impresso, operador tenta", false, Perda::Handshake, true, true, false, false, 1, 2},
      {"não impresso, operador desiste", false, Perda::Handshake, false, true, true, false, 0, 1},
      {"não impresso, resposta perdida", false, Perda::Resposta, true, true, true, false, 0, 1},
      {"impresso, COO ilegível", true, Perda::Handshake, true, false, true, true, 1, 1},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteDocumentos a(Geracao::Antiga310);
    const int cooAntes = a.docs.COO;
    int perguntas = 0;
    a.ecf.SetOnMsgRetentar([&](const std::string&, const std::string& situacao, bool& r) {
      ++perguntas;
      r = c.operadorTenta && situacao == "LerACK" && perguntas == 1;
    });
    // The first 0x19 goes astray as the case says; the COO reads after it
    // fail when the case says so.
    const SimBematech::Tratador original = a.impressora.Comandos.at("\x19");
    int quadros19 = 0;
    a.impressora.Comandos["\x19"] = [&](const std::string& cmd) {
      ++quadros19;
      SimBematech::Resposta r;
      if (quadros19 > 1 || c.executa) r = original(cmd);
      if (quadros19 == 1) {
        if (!c.cooLegivel) {
          a.impressora.Comandos["\x1E"] = [](const std::string&) {
            SimBematech::Resposta mudo;
            mudo.Mudo = true;
            return mudo;
          };
        }
        switch (c.perda) {
          case Perda::Handshake: r.Mudo = true; break;
          case Perda::Resposta: r.SoHandshake = true; break;
          case Perda::StatusEstragado: r.St1 = 0x10; break;
        }
      }
      return r;
    };
    bool falhou = false;
    std::string mensagem;
    try {
      a.Bema()->EmiteComprovanteNaoFiscal("01", 7.50, "01", "", 0);
    } catch (const EVornECFSemResposta& e) {
      falhou = true;
      mensagem = MensagemDe(e);
    }
    EXPECT_EQ(falhou, c.falha) << TextoLocal(mensagem);
    EXPECT_EQ(mensagem.find(MsgEstadoDocumentoDesconhecido) != std::string::npos, c.desconhecido)
        << TextoLocal(mensagem);
    EXPECT_EQ(quadros19, c.quadros19);
    EXPECT_EQ(a.docs.GNF, c.emitidos);
    EXPECT_EQ(a.docs.COO, cooAntes + c.emitidos);
    EXPECT_EQ(a.docs.TotalNaoFiscal, 750 * c.emitidos);
    // What the printer received after the lost frame: the COO read, and the
    // frame again only where the operator asked for it.
    std::vector<std::string> depois;
    bool viu19 = false;
    for (const std::string& cmd : a.impressora.ComandosRecebidos) {
      if (cmd.empty() || (cmd[0] != '\x19' && cmd[0] != '\x1E')) continue;
      if (cmd[0] == '\x19') viu19 = true;
      if (viu19) depois.push_back(cmd.substr(0, 1));
    }
    if (c.quadros19 == 2) {
      EXPECT_EQ(depois, (std::vector<std::string>{"\x19", "\x1E", "\x19"}));
    } else if (c.cooLegivel && c.falha) {
      // The receipt runs step by step through the component, which reads
      // the state and the COO once more after a failed step, to cancel
      // nothing but a receipt it left open.
      EXPECT_EQ(depois, (std::vector<std::string>{"\x19", "\x1E", "\x1E"}));
    } else if (c.cooLegivel) {
      EXPECT_EQ(depois, (std::vector<std::string>{"\x19", "\x1E"}));
    }
  }
}

// A payment whose receipt may or may not have been printed (the COO
// unreadable after a lost handshake) leaves nothing pending: the close sends
// nothing, rather than print the receipt again on a guess.
TEST(BematechNaoFiscal, FirmwareAntigoFechamentoDeEstadoDesconhecidoNaoReenviaNoSegundo) {
  AmbienteDocumentos a(Geracao::Antiga310);
  a.Bema()->AbreNaoFiscal("");
  a.Bema()->RegistraItemNaoFiscal("01", 10.00);
  const SimBematech::Tratador original = a.impressora.Comandos.at("\x19");
  a.impressora.Comandos["\x19"] = [&](const std::string& cmd) {
    SimBematech::Resposta r = original(cmd);
    r.Mudo = true;
    a.impressora.Comandos["\x1E"] = [](const std::string&) {
      SimBematech::Resposta mudo;
      mudo.Mudo = true;
      return mudo;
    };
    return r;
  };
  EXPECT_FALHA_TRECHO(a.Bema()->EfetuaPagamentoNaoFiscal("01", 10.00), EVornECFSemResposta,
                      MsgEstadoDocumentoDesconhecido);
  EXPECT_EQ(a.comandos.size(), 1u);
  EXPECT_TRUE(a.Bema()->CNFPendente().empty());
  a.Bema()->FechaNaoFiscal("");
  EXPECT_EQ(a.comandos.size(), 1u);
  EXPECT_EQ(a.docs.GNF, 1);
}

// ---------------------------------------------------------------------------
// Management reports and linked receipts

TEST(BematechRelatorio, CinquentaLinhasCheiasNaTermicaEmPedacos) {
  AmbienteDocumentos a(Geracao::NovaTermica);
  a.ecf.SetTimeOut(2);
  a.Bema()->AbreRelatorioGerencial(0);
  EXPECT_EQ(a.comandos, std::vector<std::string>{"\x14"});
  EXPECT_EQ(a.timeOuts[0], 30);
  EXPECT_TRUE(a.esperas[0]);
  a.Limpa();

  std::string texto;
  for (int i = 1; i <= 50; ++i) texto += CompletaDireita("Linha " + IntToStr(i), 48, '.') + "\n";
  a.ecf.LinhaRelatorioGerencial(texto);

  // 50 lines of 48 characters and LF: pieces of 12 lines (588 characters, the
  // last LF within 620), then 2 lines.
  ASSERT_EQ(a.comandos.size(), 5u);
  std::string juntado;
  for (size_t i = 0; i < a.comandos.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(a.comandos[i][0], '\x14');
    const std::string pedaco = a.comandos[i].substr(1);
    EXPECT_EQ(pedaco.size(), i < 4 ? 588u : 98u);
    EXPECT_EQ(pedaco.back(), '\n');
    // 12 lines give a time-out of 3 s (above the 2 s set), without print wait.
    EXPECT_EQ(a.timeOuts[i], i < 4 ? 3 : 2);
    EXPECT_FALSE(a.esperas[i]);
    juntado += pedaco;
  }
  EXPECT_EQ(juntado, texto);
  EXPECT_EQ(a.docs.TextoRelatorio, texto);
  EXPECT_EQ(a.ecf.ECF()->TimeOut(), 2);

  a.ecf.FechaRelatorio();
  EXPECT_EQ(a.comandos.back(), "\x15");
  EXPECT_EQ(a.docs.Relatorios.back(), texto);
}

// A thermal piece holds at most 620 characters and ends at the last LF within
// them: an LF at the 620th character closes the first piece there, one a
// character later does not fit.
TEST(BematechRelatorio, PedacoTermicoDe620NoLimite) {
  std::string doze;
  for (int i = 1; i <= 12; ++i) doze += CompletaDireita("Linha " + IntToStr(i), 48, '.') + "\n";  // 588
  const std::string resto = CompletaDireita("fim", 40, '.') + "\n";
  struct Caso {
    const char* nome;
    std::string texto;
    std::vector<size_t> pedacos;
  };
  const std::vector<Caso> casos = {
      {"619 caracteres", doze + std::string(30, 'a') + "\n", {619}},
      {"620 caracteres", doze + std::string(31, 'a') + "\n", {620}},
      {"621 caracteres", doze + std::string(32, 'a') + "\n", {588, 33}},
      {"LF no 620o e mais texto", doze + std::string(31, 'a') + "\n" + resto, {620, 41}},
      {"LF no 621o e mais texto", doze + std::string(32, 'a') + "\n" + resto, {588, 33 + 41}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteDocumentos a(Geracao::NovaTermica);
    a.Bema()->AbreRelatorioGerencial(0);
    a.Limpa();
    a.ecf.LinhaRelatorioGerencial(c.texto);
    std::vector<size_t> tamanhos;
    std::string juntado;
    for (const std::string& cmd : a.comandos) {
      ASSERT_EQ(cmd[0], '\x14');
      tamanhos.push_back(cmd.size() - 1);
      juntado += cmd.substr(1);
    }
    EXPECT_EQ(tamanhos, c.pedacos);
    EXPECT_EQ(juntado, c.texto);
  }
}

TEST(BematechRelatorio, CinquentaLinhasCurtasNumPedacoComEsperaEPrazoCalculado) {
  AmbienteDocumentos a(Geracao::NovaTermica);
  a.ecf.SetTimeOut(2);
  a.Bema()->AbreRelatorioGerencial(0);
  a.Limpa();

  std::string texto;
  for (int i = 1; i <= 50; ++i) texto += "Linha " + IntToStr(i) + "\n";
  // The printer takes 200 ms a line: 10 s for the piece, within its 12 s.
  a.docs.MsPorLinha = 200;
  const int64_t inicio = a.Agora();
  a.ecf.LinhaRelatorioGerencial(texto);
  ASSERT_EQ(a.comandos.size(), 1u);
  EXPECT_EQ(a.comandos[0], "\x14" + texto);
  EXPECT_EQ(a.timeOuts[0], 12);  // 50 LFs div 4
  EXPECT_TRUE(a.esperas[0]);     // above 3 s: the end of printing is awaited
  EXPECT_GE(a.Agora() - inicio, 10000);
  EXPECT_EQ(a.ecf.ECF()->TimeOut(), 2);
  EXPECT_FALSE(a.Bema()->AguardaImpressao());

  // A piece that takes longer than its time-out fails.
  a.docs.MsPorLinha = 300;  // 15 s
  EXPECT_THROW(a.ecf.LinhaRelatorioGerencial(texto), EVornECFSemResposta);
  EXPECT_EQ(a.ecf.ECF()->TimeOut(), 2);
}

TEST(BematechRelatorio, ImpressoraDeImpactoImprimeLinhaALinha) {
  AmbienteDocumentos a(Geracao::Antiga310);
  a.Bema()->AbreRelatorioGerencial(3);  // no journal: 0x14 alone whatever the index
  a.ecf.LinhaRelatorioGerencial("PRIMEIRA\nSEGUNDA\n" + std::string(60, 'x'));
  const std::vector<std::string> esperados = {"\x14", "\x14" + CompletaDireita("PRIMEIRA", 48),
                                              "\x14" + CompletaDireita("SEGUNDA", 48), "\x14" + std::string(48, 'x'),
                                              "\x14" + CompletaDireita(std::string(12, 'x'), 48)};
  EXPECT_EQ(a.comandos, esperados);
}

TEST(BematechRelatorio, RelatorioComIndiceNaImpressoraComDiario) {
  AmbienteDocumentos a(Geracao::NovaTermica);
  a.Bema()->AbreRelatorioGerencial(1);
  EXPECT_EQ(a.comandos, std::vector<std::string>{"S01"});
  EXPECT_EQ(a.timeOuts[0], 10);
  EXPECT_TRUE(a.esperas[0]);
  a.Bema()->FechaRelatorio();
  EXPECT_EQ(a.timeOuts.back(), 10);

  a.Limpa();
  EXPECT_FALHA_SIMPLES(a.Bema()->AbreRelatorioGerencial(5), "Relatório Gerencial: 05 não foi cadastrado.");
  EXPECT_TRUE(a.comandos.empty());
}

namespace {

// A closed receipt of 50.00 paid by card (method 02); returns its COO.
int CupomPagoComCartao(AmbienteDocumentos& a) {
  a.Bema()->AbreCupom();
  a.Bema()->VendeItem("1", "ITEM", "01", 1, 50.00);
  a.Bema()->SubtotalizaCupom(0);
  a.Bema()->EfetuaPagamento("02", 50.00);
  a.Bema()->FechaCupom("");
  a.Limpa();
  return a.docs.Cupons.back().COO;
}

}  // namespace

TEST(BematechVinculado, DepoisDeUmPagamentoComCartao) {
  for (Geracao g : {Geracao::NovaTermica, Geracao::Antiga310}) {
    SCOPED_TRACE(NomeGeracao(g));
    AmbienteDocumentos a(g);
    const int coo = CupomPagoComCartao(a);
    a.ecf.AbreCupomVinculado(IntToStr(coo), "02", "", 50.00);
    a.ecf.LinhaCupomVinculado("COMPROVANTE DO CARTAO\nAUT 123456");
    a.ecf.FechaRelatorio();

    ASSERT_GE(a.comandos.size(), 2u);
    EXPECT_EQ(a.comandos[0], "BCartao          00000000005000" + InteiroComZeros(coo, 6));
    EXPECT_EQ(a.timeOuts[0], 10);
    EXPECT_TRUE(a.esperas[0]);
    EXPECT_EQ(a.comandos.back(), "\x15");
    ASSERT_EQ(a.docs.Vinculados.size(), 1u);
    EXPECT_TRUE(a.docs.Vinculados[0].Completo);
    EXPECT_EQ(a.docs.Vinculados[0].COOCupom, coo);
    EXPECT_EQ(a.docs.Vinculados[0].Valor, 5000);
    if (g == Geracao::NovaTermica) {
      EXPECT_EQ(a.comandos[1], "CCOMPROVANTE DO CARTAO\nAUT 123456\n");
    } else {
      EXPECT_EQ(a.comandos[1], "C" + CompletaDireita("COMPROVANTE DO CARTAO", 48));
      EXPECT_EQ(a.comandos[2], "C" + CompletaDireita("AUT 123456", 48));
    }
    EXPECT_EQ(a.docs.Relatorios.back().substr(0, 21), "COMPROVANTE DO CARTAO");
  }
}

TEST(BematechVinculado, FormaCurta) {
  struct Caso {
    const char* nome;
    Geracao geracao;
    double valor;
    bool firmwareAceitaCompleto;
    size_t comandos;  // full form tried first, then the short one
  };
  const std::vector<Caso> casos = {
      {"valor zero", Geracao::NovaTermica, 0, true, 1},
      {"firmware 300", Geracao::Antiga300, 50.00, true, 1},
      {"forma completa recusada", Geracao::NovaTermica, 50.00, false, 2},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteDocumentos a(c.geracao);
    a.docs.AceitaVinculadoCompleto = c.firmwareAceitaCompleto;
    const int coo = CupomPagoComCartao(a);
    a.Bema()->AbreCupomVinculado(IntToStr(coo), "02", "", c.valor);
    ASSERT_EQ(a.comandos.size(), c.comandos);
    EXPECT_EQ(a.comandos.back(), "BCartao          ");
    EXPECT_EQ(a.docs.Aberto, SimBematechDocumentos::Documento::Vinculado);
    EXPECT_FALSE(a.docs.Vinculados.back().Completo);
  }
}

// The full form's reply is lost after the printer opened the linked
// receipt: the COO settles it, and the short form does not open it again.
// A printer that answers nothing afterwards leaves the outcome unknown, and
// the short form does not go either.
TEST(BematechVinculado, RespostaDaFormaCompletaPerdidaNaoAbreDeNovo) {
  for (const bool mudas : {false, true}) {
    SCOPED_TRACE(mudas ? "leituras mudas" : "resposta cortada");
    AmbienteDocumentos a(Geracao::NovaTermica);
    const int coo = CupomPagoComCartao(a);
    SimBematech::Tratador abre = a.impressora.Comandos["B"];
    a.impressora.Comandos["B"] = [&a, abre, mudas](const std::string& cmd) {
      SimBematech::Resposta r = abre(cmd);
      r.SoHandshake = true;  // carried out; the status pair never comes
      if (mudas) a.impressora.Silencioso = true;
      return r;
    };
    if (mudas)
      EXPECT_THROW(a.Bema()->AbreCupomVinculado(IntToStr(coo), "02", "", 50.00), EVornECFResultadoDesconhecido);
    else
      EXPECT_NO_THROW(a.Bema()->AbreCupomVinculado(IntToStr(coo), "02", "", 50.00));
    a.impressora.Silencioso = false;
    EXPECT_EQ(a.comandos, std::vector<std::string>{"BCartao          00000000005000" + InteiroComZeros(coo, 6)});
    EXPECT_EQ(a.docs.Aberto, SimBematechDocumentos::Documento::Vinculado);
    EXPECT_EQ(a.docs.Vinculados.size(), 1u);
    EXPECT_EQ(a.docs.COO, coo + 1);
  }
}

TEST(BematechVinculado, RecusasAntesDeEnviar) {
  AmbienteDocumentos a(Geracao::NovaTermica);
  const int coo = CupomPagoComCartao(a);
  EXPECT_FALHA_SIMPLES(a.Bema()->AbreCupomVinculado(IntToStr(coo), "09", "", 50.00), "Forma de Pagamento: 09 não foi cadastrada.");
  // A COO of seven digits is not cut to a different receipt.
  EXPECT_THROW(a.Bema()->AbreCupomVinculado("1234567", "02", "", 50.00), EVornECFCMDInvalido);
  EXPECT_TRUE(a.comandos.empty());
}

// ---------------------------------------------------------------------------
// Cheque

TEST(BematechCheque, CamposNosSeusDeslocamentos) {
  const std::string pasta = (std::filesystem::temp_directory_path() / ("bemadocs_chq_" + std::to_string(::getpid())))
                                .string();
  std::filesystem::create_directories(pasta);
  DefinePastaPrograma(pasta);  // no BemaFi32.ini: the built-in layouts
  struct Restaura {
    std::string pasta;
    ~Restaura() {
      DefinePastaPrograma("");
      std::error_code ec;
      std::filesystem::remove_all(pasta, ec);
    }
  } restaura{pasta};

  AmbienteDocumentos a(Geracao::Antiga310);
  const std::string obs(130, 'o');
  a.Bema()->ImprimeCheque("1", -1234.56, "JOSE DA SILVA", "  SAO PAULO ", EncodeDate(2026, 12, 14), obs);
  ASSERT_EQ(a.comandos.size(), 1u);
  const std::string& c = a.comandos[0];
  ASSERT_EQ(c.size(), 108u + 120u);
  EXPECT_EQ(c.substr(0, 1), "9");
  EXPECT_EQ(c.substr(1, 14), "00000000123456");
  EXPECT_EQ(c.substr(15, 45), CompletaDireita("JOSE DA SILVA", 45));
  EXPECT_EQ(c.substr(60, 27), std::string(18, ' ') + "SAO PAULO");
  EXPECT_EQ(c.substr(87, 8), "14122026");
  const int banco001[13] = {51, 10, 1, 6, 18, 50, 54, 71, 2, 5, 8, 10, 12};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(static_cast<uint8_t>(c[95 + i]), banco001[i]) << i;
  EXPECT_EQ(c.substr(108), std::string(120, 'o'));
  EXPECT_FALSE(a.esperas[0]);
  EXPECT_EQ(a.timeOuts[0], 3);

  // A bank the list lacks prints with the layout of bank 000.
  a.Limpa();
  a.Bema()->ImprimeCheque("999", 1.00, "X", "Y", EncodeDate(2026, 1, 2), "");
  const int banco000[13] = {51, 4, 1, 5, 6, 60, 65, 81, 1, 6, 8, 11, 14};
  ASSERT_EQ(a.comandos.size(), 1u);
  ASSERT_EQ(a.comandos[0].size(), 108u);
  for (int i = 0; i < 13; ++i) EXPECT_EQ(static_cast<uint8_t>(a.comandos[0][95 + i]), banco000[i]) << i;

  EXPECT_THROW(a.Bema()->ImprimeCheque("abc", 1.00, "X", "Y", EncodeDate(2026, 1, 2), ""), EConvertError);

  a.Limpa();
  a.Bema()->CancelaImpressaoCheque();
  EXPECT_EQ(a.comandos, std::vector<std::string>{">1"});

  // A layout file without the bank and without the fallback row.
  GravaArquivoAtomico(JuntaCaminho(pasta, "BemaFi32.ini"), "[Formato]\r\n001=51,10,01,06,18,50,54,71,02,05,08,10,12\r\n");
  a.Bema()->ModelosCheque()->CarregaModelosCheque();
  a.Limpa();
  EXPECT_FALHA_SIMPLES(a.Bema()->ImprimeCheque("341", 1.00, "X", "Y", EncodeDate(2026, 1, 2), ""), "Modelo de cheque do Banco: 341 não encontrado");
  EXPECT_TRUE(a.comandos.empty());
}

// ---------------------------------------------------------------------------
// Drawer, cut, recovery, needle impact

TEST(BematechOutros, AbreGaveta) {
  AmbienteDocumentos a(Geracao::NovaTermica);
  EXPECT_FALSE(a.Bema()->SensorGaveta());
  const int64_t inicio = a.Agora();
  a.Bema()->AbreGaveta();
  EXPECT_EQ(a.comandos, std::vector<std::string>{"\x16" "d"});
  EXPECT_GE(a.Agora() - inicio, 100);
  EXPECT_TRUE(a.Bema()->SensorGaveta());
}

TEST(BematechOutros, ImpactoDasAgulhas) {
  AmbienteDocumentos a(Geracao::Antiga310);
  a.Bema()->ImpactoAgulhas(5);
  a.Bema()->ImpactoAgulhas(0);
  a.Bema()->ImpactoAgulhas(2);
  EXPECT_EQ(a.comandos, (std::vector<std::string>{"|3", "|1", "|2"}));
  EXPECT_EQ(a.Bema()->ComandoEnviado(), SimBematech::Quadro("|2"));

  for (Geracao g : {Geracao::NovaTermica, Geracao::Antiga300}) {
    SCOPED_TRACE(NomeGeracao(g));
    AmbienteDocumentos b(g);
    EXPECT_FALHA_SIMPLES(b.Bema()->ImpactoAgulhas(2), "Comando para aumentar o impacto das agulhas não disponível neste modelo de ECF.");
    EXPECT_TRUE(b.comandos.empty());
  }
}

TEST(BematechOutros, CortaPapel) {
  // Journal printer in a report: the cutter command as a report line.
  {
    AmbienteDocumentos a(Geracao::NovaTermica);
    a.Bema()->AbreRelatorioGerencial(0);
    a.Limpa();
    a.Bema()->CortaPapel(true);
    a.Bema()->CortaPapel(false);
    EXPECT_EQ(a.comandos, (std::vector<std::string>{"\x14\x1Bm\n", "\x14\x1Bw\n"}));
  }
  // A printer without the cutter feeds three lines instead.
  {
    AmbienteDocumentos a(Geracao::NovaTermica);
    a.docs.SemGuilhotina = true;
    a.Bema()->AbreRelatorioGerencial(0);
    a.Limpa();
    a.Bema()->CortaPapel(true);
    EXPECT_EQ(a.comandos, (std::vector<std::string>{"\x14\x1Bm\n", "\x14\n\n\n"}));
  }
  // Journal printer outside a report: nothing.
  {
    AmbienteDocumentos a(Geracao::NovaTermica);
    a.Bema()->CortaPapel(false);
    EXPECT_TRUE(a.comandos.empty());
  }
  // Other errors of the cut reach the caller.
  {
    AmbienteDocumentos a(Geracao::NovaTermica);
    a.Bema()->AbreRelatorioGerencial(0);
    a.docs.AoExecutar = [&a](const std::string& cmd) {
      a.comandos.push_back(cmd);
      if (cmd.find('\x1B') != std::string::npos) a.impressora.St2Extra = 0x01;
    };
    a.comandos.clear();
    EXPECT_FALHA_TRECHO(a.Bema()->CortaPapel(true), EVornECFSemResposta, "Comando não executado");
    EXPECT_EQ(a.comandos, std::vector<std::string>{"\x14\x1Bm\n"});
  }
  // Without a journal: three line feeds through the report lines.
  {
    AmbienteDocumentos a(Geracao::Antiga310);
    a.Bema()->CortaPapel(true);
    ASSERT_EQ(a.comandos.size(), 3u);
    for (const auto& c : a.comandos) EXPECT_EQ(c[0], '\x14');
  }
}

TEST(BematechOutros, RestauraEstadoLivreCancelaOCupomAberto) {
  AmbienteDocumentos a(Geracao::NovaTermica);
  AbreComUmItem(a);
  a.Limpa();
  a.Bema()->RestauraEstadoLivre(false);
  ASSERT_FALSE(a.comandos.empty());
  EXPECT_EQ(a.comandos[0], "F");
  EXPECT_EQ(a.docs.ComandosF, 1);
  EXPECT_TRUE(a.docs.Cupons.back().Cancelado);
  EXPECT_EQ(a.ecf.ECF()->Estado(), estLivre);
  EXPECT_DOUBLE_EQ(a.Bema()->TotalPagoAcumulado(), 0);
}

TEST(BematechOutros, RestauraEstadoLivreFechaORelatorio) {
  AmbienteDocumentos a(Geracao::NovaTermica);
  a.Bema()->AbreRelatorioGerencial(0);
  a.Limpa();
  a.Bema()->RestauraEstadoLivre(false);
  EXPECT_EQ(a.comandos.front(), "F");
  EXPECT_EQ(a.docs.Aberto, SimBematechDocumentos::Documento::Nenhum);
  EXPECT_EQ(a.ecf.ECF()->Estado(), estLivre);
}
