// An Epson booking step whose reply is lost after the printer acknowledged
// the frame: the printer's books settle it. Every step (opening, item, item
// discount, subtotal discount, payment, close, cancels, the non-fiscal
// receipt's steps, the Z, a rate, a payment method, a report type, a
// non-fiscal type) with its reply lost after the printer did
// it (the call returns, the step booked once), with no reply because the
// printer did not do it (the failure passes on, nothing booked, nothing sent
// again), with the printer unreadable after the loss (the outcome unknown,
// nothing more sent), and with its reply damaged (refused with NAK and sent
// again by the printer).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "epson/EpsonTeste.h"

using namespace vorn;
using vorn::sim::SimEpson;
using vorn::teste::AmbienteEpson;

namespace {

struct PassoEpson {
  const char* nome;
  const char* comando;  // the handler that books it
  const char* chave;    // the command as sent
  std::function<void(AmbienteEpson&)> prepara;
  std::function<void(TVornECF&)> chama;
  std::function<int64_t(const SimEpson&)> figura;  // moves once per booking
};

void CupomAbertoEpson(AmbienteEpson& a) {
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ITEM", "T01", 2, 10.00);
}

void CupomPagoEpson(AmbienteEpson& a) {
  CupomAbertoEpson(a);
  a.ecf.SubtotalizaCupom();
  a.ecf.EfetuaPagamento("1", 20.00);
}

void NaoFiscalComItem(AmbienteEpson& a) {
  a.ecf.AbreNaoFiscal();
  a.ecf.RegistraItemNaoFiscal("1", 7.50);
}

const std::vector<PassoEpson>& PassosEpson() {
  static const std::vector<PassoEpson> passos = {
      {"abertura", "0A01", "0A01/0000", [](AmbienteEpson&) {}, [](TVornECF& e) { e.AbreCupom(); },
       [](const SimEpson& s) { return int64_t{s.COO}; }},
      {"item", "0A02", "0A02/0000", [](AmbienteEpson& a) { a.ecf.AbreCupom(); },
       [](TVornECF& e) { e.VendeItem("2", "OUTRO", "T01", 1, 3.33); },
       [](const SimEpson& s) { return static_cast<int64_t>(s.Itens.size()); }},
      {"desconto do item", "0A04", "0A04/0004", [](AmbienteEpson& a) { a.ecf.AbreCupom(); },
       [](TVornECF& e) { e.VendeItem("2", "OUTRO", "T01", 1, 3.33, 0.33, "UN", "$", "D"); },
       [](const SimEpson& s) { return s.Descontos; }},
      {"desconto do subtotal", "0A04", "0A04/0006", CupomAbertoEpson, [](TVornECF& e) { e.SubtotalizaCupom(-1.25); },
       [](const SimEpson& s) { return s.Descontos; }},
      {"pagamento", "0A05", "0A05/0000", CupomAbertoEpson, [](TVornECF& e) { e.EfetuaPagamento("1", 5.00); },
       [](const SimEpson& s) { return s.PagoCupom; }},
      {"fechamento", "0A06/0001", "0A06/0001", CupomPagoEpson, [](TVornECF& e) { e.FechaCupom(); },
       [](const SimEpson& s) { return int64_t{s.Documento == 0}; }},
      {"cancelamento do aberto", "0A18/0008", "0A18/0008", CupomAbertoEpson, [](TVornECF& e) { e.CancelaCupom(); },
       [](const SimEpson& s) { return s.Cancelamentos; }},
      {"cancelamento do último", "0A18/0008", "0A18/0008",
       [](AmbienteEpson& a) {
         CupomPagoEpson(a);
         a.ecf.FechaCupom();
       },
       [](TVornECF& e) { e.CancelaCupom(); }, [](const SimEpson& s) { return s.Cancelamentos; }},
      {"cancelamento de item", "0A18/0004", "0A18/0004", CupomAbertoEpson,
       [](TVornECF& e) { e.CancelaItemVendido(1); }, [](const SimEpson& s) { return s.Cancelamentos; }},
      {"abertura não fiscal", "0E01/0000", "0E01/0000", [](AmbienteEpson&) {}, [](TVornECF& e) { e.AbreNaoFiscal(); },
       [](const SimEpson& s) { return int64_t{s.GNF}; }},
      {"item não fiscal", "0E15", "0E15/0000", [](AmbienteEpson& a) { a.ecf.AbreNaoFiscal(); },
       [](TVornECF& e) { e.RegistraItemNaoFiscal("1", 7.50); },
       [](const SimEpson& s) { return s.Comprovantes.at(1).Total; }},
      {"pagamento não fiscal", "0E1A", "0E1A/0000", NaoFiscalComItem,
       [](TVornECF& e) { e.EfetuaPagamentoNaoFiscal("1", 7.50); }, [](const SimEpson& s) { return s.PagoCupom; }},
      {"fechamento não fiscal", "0E06/0001", "0E06/0001",
       [](AmbienteEpson& a) {
         NaoFiscalComItem(a);
         a.ecf.EfetuaPagamentoNaoFiscal("1", 7.50);
       },
       [](TVornECF& e) { e.FechaNaoFiscal(); }, [](const SimEpson& s) { return int64_t{s.Documento == 0}; }},
      {"cancelamento não fiscal", "0E18/0008", "0E18/0008", NaoFiscalComItem, [](TVornECF& e) { e.CancelaNaoFiscal(); },
       [](const SimEpson& s) { return int64_t{s.NaoFiscaisCancelados}; }},
      {"redução Z", "0801", "0801/0000", [](AmbienteEpson&) {}, [](TVornECF& e) { e.ReducaoZ(0); },
       [](const SimEpson& s) { return int64_t{s.CRZ}; }},
      {"alíquota", "0540", "0540/0000", [](AmbienteEpson&) {}, [](TVornECF& e) { e.ProgramaAliquota(7, 'T'); },
       [](const SimEpson& s) { return static_cast<int64_t>(s.Aliquotas.size()); }},
      {"forma de pagamento", "050C", "050C/0001", [](AmbienteEpson&) {},
       [](TVornECF& e) {
         std::string d = "VALE";
         e.ECF()->ProgramaFormaPagamento(d, true, "");
       },
       [](const SimEpson& s) { return static_cast<int64_t>(s.FormasPagamento.size()); }},
      {"relatório gerencial", "0570", "0570/0000", [](AmbienteEpson&) {},
       [](TVornECF& e) {
         std::string d = "CAIXA";
         e.ECF()->ProgramaRelatorioGerencial(d, "");
       },
       [](const SimEpson& s) { return static_cast<int64_t>(s.Relatorios.size()); }},
      {"comprovante não fiscal", "0572", "0572/0000", [](AmbienteEpson&) {},
       [](TVornECF& e) {
         std::string d = "CONTA";
         e.ECF()->ProgramaComprovanteNaoFiscal(d, "", "");
       },
       [](const SimEpson& s) { return static_cast<int64_t>(s.Comprovantes.size()); }},
  };
  return passos;
}

enum class DesfechoEpson { Feito, NaoFeito, Ilegivel, Danificado };

const char* NomeDesfecho(DesfechoEpson d) {
  switch (d) {
    case DesfechoEpson::Feito: return "feito, resposta perdida";
    case DesfechoEpson::NaoFeito: return "não feito, sem resposta";
    case DesfechoEpson::Ilegivel: return "impressora ilegível depois da perda";
    case DesfechoEpson::Danificado: return "feito, resposta danificada";
  }
  return "";
}

}  // namespace

TEST(EpsonLancamentos, CadaPassoTerminaNaRespostaDaImpressora) {
  for (const PassoEpson& p : PassosEpson()) {
    for (DesfechoEpson d :
         {DesfechoEpson::Feito, DesfechoEpson::NaoFeito, DesfechoEpson::Ilegivel, DesfechoEpson::Danificado}) {
      SCOPED_TRACE(std::string(p.nome) + ": " + NomeDesfecho(d));
      AmbienteEpson a;
      FormatSettings().DecimalSeparator = ',';
      a.impressora.OcupadosAntes = 0;
      a.Ativa();
      a.ecf.FormasPagamento();
      a.ecf.ComprovantesNaoFiscais();
      p.prepara(a);
      const int64_t antes = p.figura(a.impressora);
      auto original = a.impressora.Comandos.at(p.comando);
      auto vez = std::make_shared<bool>(false);
      a.impressora.Comandos[p.comando] = [&a, original, d, vez](const SimEpson::Pedido& pedido) {
        if (*vez) return original(pedido);
        *vez = true;
        SimEpson::Resposta r;
        if (d != DesfechoEpson::NaoFeito) r = original(pedido);
        if (d == DesfechoEpson::Danificado) {
          a.impressora.CorrompeProximoCheck = true;
          return r;
        }
        if (d == DesfechoEpson::Ilegivel) a.impressora.Silencioso = true;
        a.impressora.PerdeRespostas = 1;
        return r;
      };
      a.Esquece();
      std::string tipo;
      try {
        p.chama(a.ecf);
        tipo = "ok";
      } catch (const EVornECFResultadoDesconhecido&) {
        tipo = "desconhecido";
      } catch (const std::exception&) {
        tipo = "falha";
      }
      const std::vector<std::string> chaves = a.Chaves();
      const auto envios = std::count(chaves.begin(), chaves.end(), p.chave);
      const int64_t depois = p.figura(a.impressora);
      EXPECT_EQ(a.impressora.Repeticoes, 0);
      // A reply lost after the ACK is never the operator's to send again.
      for (const auto& pergunta : a.perguntas) EXPECT_NE(pergunta.second, "LerACK");
      switch (d) {
        case DesfechoEpson::Feito:
        case DesfechoEpson::Danificado:
          EXPECT_EQ(tipo, "ok");
          EXPECT_NE(depois, antes);
          EXPECT_EQ(envios, 1);
          break;
        case DesfechoEpson::NaoFeito:
          EXPECT_EQ(tipo, "falha");
          EXPECT_EQ(depois, antes);
          EXPECT_EQ(envios, 1);
          break;
        case DesfechoEpson::Ilegivel:
          EXPECT_EQ(tipo, "desconhecido");
          EXPECT_NE(depois, antes);
          EXPECT_EQ(envios, 1);
          break;
      }
    }
  }
}

// The COO (six digits), the CRZ and a non-fiscal type's counter (four) go
// round: the step that moves one past its last number leaves it at zero, the
// next number. A lost reply to that step is settled as done, the step went
// once, and the log keeps the reading.
TEST(EpsonLancamentos, RespostaPerdidaNaVoltaDoContador) {
  struct Caso {
    const char* nome;
    const char* comando;  // the handler that books it
    std::function<void(AmbienteEpson&)> prepara;
    std::function<void(TVornECF&)> chama;
    std::function<int&(SimEpson&)> contador;
    int ultimo;  // the counter's last number
    const char* leitura;
  };
  const auto coo = [](SimEpson& s) -> int& { return s.COO; };
  const std::vector<Caso> casos = {
      {"abertura", "0A01", [](AmbienteEpson&) {}, [](TVornECF& e) { e.AbreCupom(); }, coo, 999999, "COO 999999 -> 0)"},
      {"cancelamento do último", "0A18/0008",
       [](AmbienteEpson& a) {
         CupomPagoEpson(a);
         a.ecf.FechaCupom();
       },
       [](TVornECF& e) { e.CancelaCupom(); }, coo, 999999, "COO 999999 -> 0)"},
      {"abertura não fiscal", "0E01/0000", [](AmbienteEpson&) {}, [](TVornECF& e) { e.AbreNaoFiscal(); }, coo, 999999,
       "COO 999999 -> 0)"},
      {"item não fiscal", "0E15", [](AmbienteEpson& a) { a.ecf.AbreNaoFiscal(); },
       [](TVornECF& e) { e.RegistraItemNaoFiscal("1", 7.50); },
       [](SimEpson& s) -> int& { return s.Comprovantes.at(1).Contador; }, 9999,
       "Contador do comprovante não fiscal 1 9999 -> 0)"},
      {"relatório gerencial", "0E01/0004", [](AmbienteEpson&) {}, [](TVornECF& e) { e.AbreRelatorioGerencial(); }, coo,
       999999, "COO 999999 -> 0)"},
      {"cupom vinculado", "0E30", [](AmbienteEpson&) {}, [](TVornECF& e) { e.AbreCupomVinculado("", "2", "", 5.00); },
       coo, 999999, "COO 999999 -> 0)"},
      {"redução Z", "0801", [](AmbienteEpson&) {}, [](TVornECF& e) { e.ReducaoZ(0); },
       [](SimEpson& s) -> int& { return s.CRZ; }, 9999, "CRZ 9999 -> 0)"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteEpson a;
    FormatSettings().DecimalSeparator = ',';
    a.impressora.OcupadosAntes = 0;
    const std::string log = a.Log();
    a.Ativa();
    a.ecf.FormasPagamento();
    a.ecf.ComprovantesNaoFiscais();
    c.prepara(a);
    int& contador = c.contador(a.impressora);
    contador = c.ultimo;
    auto original = a.impressora.Comandos.at(c.comando);
    auto vez = std::make_shared<bool>(false);
    a.impressora.Comandos[c.comando] = [&a, original, vez](const SimEpson::Pedido& pedido) {
      if (*vez) return original(pedido);
      *vez = true;
      a.impressora.PerdeRespostas = 1;
      return original(pedido);
    };
    a.Esquece();
    EXPECT_NO_THROW(c.chama(a.ecf));
    const std::string comando = c.comando;
    EXPECT_EQ(std::count_if(a.impressora.Pedidos.begin(), a.impressora.Pedidos.end(),
                            [&comando](const SimEpson::Pedido& p) { return p.Chave().rfind(comando, 0) == 0; }),
              1);
    EXPECT_EQ(contador, 0);
    std::string texto;
    LeArquivo(log, texto);
    EXPECT_NE(texto.find(c.leitura), std::string::npos) << texto;
    EXPECT_NE(texto.find("apenas a resposta se perdeu"), std::string::npos);
  }
}

// What the driver tells before an item goes is what the printer books: the
// item's total taken down to cents, the discount or surcharge a percentage
// of it (to the cent) or the cents sent.
TEST(EpsonLancamentos, ItemEDescontoPrevistosComoAImpressoraRegistra) {
  struct Caso {
    double qtd, preco, desconto;
    const char* tipo;
    const char* sinal;
  };
  for (const Caso& c : {Caso{0.333, 4.35, 7, "%", "D"}, Caso{2, 2.675, 12.5, "%", "A"}, Caso{3, 1.015, 0.5, "$", "A"},
                        Caso{1.5, 2.99, 0.33, "$", "D"}}) {
    SCOPED_TRACE(std::to_string(c.qtd) + " x " + std::to_string(c.preco));
    AmbienteEpson a;
    a.impressora.OcupadosAntes = 0;
    a.Ativa();
    a.ecf.AbreCupom();
    TVornECFItemEnviado previsto;
    ASSERT_TRUE(a.Epson().PreveItemEnviado(c.qtd, c.preco, previsto));
    int64_t ajuste = 0;
    ASSERT_TRUE(a.Epson().PreveDescontoAcrescimoEnviado(previsto, c.qtd, c.preco, c.desconto, c.tipo, c.sinal, ajuste));
    a.ecf.VendeItem("1", "ITEM", "T01", c.qtd, c.preco, c.desconto, "UN", c.tipo, c.sinal);
    ASSERT_EQ(a.impressora.Itens.size(), 1u);
    EXPECT_EQ(previsto.TotalCent, a.impressora.Itens[0]);
    EXPECT_EQ(ajuste, a.impressora.ItensAjuste[0]);
    EXPECT_EQ(a.Epson().ItemEnviado().DescontoAcrescimoCent, ajuste);
  }
}

// A reader whose reply arrives with one digit spoiled: the frame's check
// digits no longer match, the driver refuses it (NAK) and the printer sends
// it again, so the reader answers what the printer holds, or raises; never
// the spoiled figure.
TEST(EpsonLeitores, DigitoDanificadoNuncaViraOutraFigura) {
  struct Leitor {
    const char* nome;
    std::function<std::string(TVornECF&)> le;
  };
  auto valor = [](double v) { return FloatToStr(v); };
  const std::vector<Leitor> leitores = {
      {"CNPJ", [](TVornECF& e) { return e.CNPJ(); }},
      {"NumSerie", [](TVornECF& e) { return e.NumSerie(); }},
      {"NumGNF", [](TVornECF& e) { return e.NumGNF(); }},
      {"NumCupom", [](TVornECF& e) { return e.NumCupom(); }},
      {"NumUltimoItem", [](TVornECF& e) { return IntToStr(e.NumUltimoItem()); }},
      {"Subtotal", [valor](TVornECF& e) { return valor(e.Subtotal()); }},
      {"TotalPago", [valor](TVornECF& e) { return valor(e.TotalPago()); }},
      {"GrandeTotal", [valor](TVornECF& e) { return valor(e.GrandeTotal()); }},
      {"VendaBruta", [valor](TVornECF& e) { return valor(e.VendaBruta()); }},
      {"DataMovimento", [](TVornECF& e) { return FormatDateTime("dd/mm/yyyy", e.DataMovimento()); }},
      {"LerTotaisAliquota",
       [valor](TVornECF& e) {
         e.LerTotaisAliquota();
         std::string r;
         for (int i = 0; i < e.ECF()->Aliquotas()->Count(); ++i) r += valor(e.ECF()->Aliquotas()->Items(i)->Total) + ";";
         return r;
       }},
  };
  for (const Leitor& l : leitores) {
    AmbienteEpson a;
    a.impressora.OcupadosAntes = 0;
    a.impressora.DiaComMovimento();
    a.Ativa();
    CupomPagoEpson(a);
    const std::string limpo = l.le(a.ecf);
    int danificados = 0;
    for (int digito = 1; digito <= 60; ++digito) {
      SCOPED_TRACE(std::string(l.nome) + ", dígito " + std::to_string(digito));
      // The register caches are emptied by a new activation.
      a.ecf.Desativar();
      a.ecf.Ativar();
      sim::LinhaScript& linha = a.Linha();
      // The printer's ACK comes first, then its reply.
      linha.DanificaNaResposta = linha.Respostas + 2;
      linha.DanificaDigito = digito;
      linha.Danificou = false;
      std::string obtido;
      bool levantou = false;
      try {
        obtido = l.le(a.ecf);
      } catch (const EVornECFErro&) {
        levantou = true;
      }
      linha.DanificaNaResposta = 0;
      if (!linha.Danificou) break;
      ++danificados;
      if (!levantou) {
        EXPECT_EQ(obtido, limpo);
      }
    }
    EXPECT_GT(danificados, 0) << l.nome;
  }
}
