// Bematech: a command that books or undoes something is never sent twice on a
// guess. When its exchange fails with the outcome unknown (the handshake or
// the reply lost, cut or damaged), the driver reads the printer's books and
// compares them with what it read before the frame went: carried out, the
// call returns normally; not carried out, the frame goes again only after a
// lost handshake and the operator's yes; unreadable, the caller is told the
// state is unknown and nothing goes again. Each case runs the command against
// the simulated printer of both generations and checks the printer's books
// against a run where nothing failed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/VornECF.h"
#include "core/VornMensagens.h"
#include "core/VornUtil.h"
#include "drivers/bematech/VornECFBematech.h"
#include "platform/Sistema.h"
#include "sim/Simulacao.h"
#include "sim/bematech/SimBematech.h"
#include "sim/bematech/SimBematechDocumentos.h"
#include "sim/bematech/SimBematechTabelas.h"

using namespace vorn;
using vorn::sim::Livros;
using vorn::sim::SimBematech;

namespace {

// A printer on COM1 and an active component, the operator answering the
// retry questions from a list (then No).
struct AmbienteReenvio {
  sim::Bancada bancada;
  SimBematech impressora;
  sim::SimBematechDocumentos docs{impressora};
  sim::SimBematechTabelas tabelas{impressora, docs};
  TVornECF ecf;
  std::vector<bool> respostas;
  std::vector<std::string> perguntas;

  explicit AmbienteReenvio(bool novaGeracao) {
    FormatSettings().DecimalSeparator = ',';
    impressora.ConfiguraGeracao(novaGeracao);
    bancada.Conecta("COM1", &impressora);
    ecf.SetModelo(ecfBematech);
    ecf.SetPorta("COM1");
    ecf.SetTimeOut(3);
    ecf.SetReTentar(true);
    ecf.SetOnMsgRetentar([this](const std::string&, const std::string& situacao, bool& r) {
      perguntas.push_back(situacao);
      r = !respostas.empty() && respostas.front();
      if (!respostas.empty()) respostas.erase(respostas.begin());
    });
    ecf.SetOnMsgPoucoPapel([](void*) {});
    ecf.Ativar();
  }
  TVornECFBematech* Bema() { return dynamic_cast<TVornECFBematech*>(ecf.ECF()); }
};

// What a booking command can move, as the printer keeps it.
std::string Resumo(const Livros& l) {
  std::string s;
  auto campo = [&s](const char* nome, int64_t v) { s += std::string(nome) + "=" + std::to_string(v) + " "; };
  campo("COO", l.COO);
  campo("GNF", l.GNF);
  campo("CRZ", l.CRZ);
  campo("Aberto", l.Aberto);
  campo("Itens", l.Itens);
  campo("ItensCancelados", l.ItensCancelados);
  campo("Subtotal", l.SubtotalCent);
  campo("Pago", l.PagoCent);
  campo("GT", l.GrandeTotalCent);
  campo("Descontos", l.DescontosCent);
  campo("Cancelamentos", l.CancelamentosCent);
  campo("NaoFiscal", l.NaoFiscalCent);
  campo("CuponsCancelados", l.CuponsCancelados);
  campo("NaoFiscaisCancelados", l.NaoFiscaisCancelados);
  return s;
}

// A booking command: the sim command key its frame starts with, what runs
// before it, and the command itself.
struct Lancamento {
  const char* nome;
  bool soNovaGeracao;
  std::string chaveNova, chaveAntiga;
  std::function<void(TVornECFBematech&)> prepara;
  std::function<void(TVornECFBematech&)> executa;
  // No reading tells whether the printer took it (a payment on newer
  // firmware or of a non-fiscal receipt, an item or a subtotal adjustment of
  // a non-fiscal receipt), so any doubt ends as "state unknown"; on newer
  // firmware only, or on both generations.
  bool semLeituraNova = false;
  bool semLeitura = false;
};

void Abre(TVornECFBematech& e) { e.AbreCupom(); }
void Item(TVornECFBematech& e) { e.VendeItem("7891", "ARROZ", "01", 1, 8.70); }
void Subtotal(TVornECFBematech& e) { e.SubtotalizaCupom(0); }
void Paga(TVornECFBematech& e) { e.EfetuaPagamento("01", 8.70); }

const std::vector<Lancamento>& Lancamentos() {
  static const std::vector<Lancamento> todos = {
      {"AbreCupom", false, std::string(1, '\0'), std::string(1, '\0'), [](TVornECFBematech&) {}, Abre},
      {"VendeItem", false, "?", "\x09", Abre, Item},
      {"SubtotalizaCupom com desconto", false, " ", " ",
       [](TVornECFBematech& e) { Abre(e), Item(e); }, [](TVornECFBematech& e) { e.SubtotalizaCupom(-1.00); }},
      {"EfetuaPagamento", false, "H", "H", [](TVornECFBematech& e) { Abre(e), Item(e), Subtotal(e); },
       [](TVornECFBematech& e) { e.EfetuaPagamento("01", 5.00); }, true},
      {"FechaCupom", false, "\"", "\"", [](TVornECFBematech& e) { Abre(e), Item(e), Subtotal(e), Paga(e); },
       [](TVornECFBematech& e) { e.FechaCupom("OBRIGADO"); }},
      {"CancelaItemVendido", false, "\x1F", "\x1F", [](TVornECFBematech& e) { Abre(e), Item(e), Item(e); },
       [](TVornECFBematech& e) { e.CancelaItemVendido(1); }},
      {"CancelaCupom aberto", false, "\x0E", "\x0E", [](TVornECFBematech& e) { Abre(e), Item(e); },
       [](TVornECFBematech& e) { e.CancelaCupom(); }},
      {"CancelaCupom do último", false, "\x0E", "\x0E",
       [](TVornECFBematech& e) { Abre(e), Item(e), Subtotal(e), Paga(e), e.FechaCupom(""); },
       [](TVornECFBematech& e) { e.CancelaCupom(); }},
      {"ReducaoZ", false, "\x05", "\x05", [](TVornECFBematech& e) { Abre(e), Item(e), Subtotal(e), Paga(e), e.FechaCupom(""); },
       [](TVornECFBematech& e) { e.ReducaoZ(); }},
      {"AbreNaoFiscal", true, "M", "", [](TVornECFBematech&) {}, [](TVornECFBematech& e) { e.AbreNaoFiscal(""); }},
      {"RegistraItemNaoFiscal", true, "N", "", [](TVornECFBematech& e) { e.AbreNaoFiscal(""); },
       [](TVornECFBematech& e) { e.RegistraItemNaoFiscal("01", 10.00); }, true},
      {"SubtotalizaNaoFiscal com desconto", true, "O", "",
       [](TVornECFBematech& e) { e.AbreNaoFiscal(""), e.RegistraItemNaoFiscal("01", 10.00); },
       [](TVornECFBematech& e) { e.SubtotalizaNaoFiscal(-1.00); }, true},
      {"EfetuaPagamentoNaoFiscal", true, "H", "",
       [](TVornECFBematech& e) { e.AbreNaoFiscal(""), e.RegistraItemNaoFiscal("01", 10.00), e.SubtotalizaNaoFiscal(0); },
       [](TVornECFBematech& e) { e.EfetuaPagamentoNaoFiscal("01", 10.00); }, true, true},
      {"CancelaNaoFiscal", true, "Q", "",
       [](TVornECFBematech& e) { e.AbreNaoFiscal(""), e.RegistraItemNaoFiscal("01", 10.00); },
       [](TVornECFBematech& e) { e.CancelaNaoFiscal(); }},
      {"AbreRelatorioGerencial", false, "\x14", "\x14", [](TVornECFBematech&) {},
       [](TVornECFBematech& e) { e.AbreRelatorioGerencial(0); }},
  };
  return todos;
}

// How the first frame of the command goes astray.
enum class Perda {
  RespostaPerdida,     // carried out; nothing comes back, not even the handshake
  RespostaCortada,     // carried out; the handshake comes, the status pair never
  StatusEstragado,     // carried out; the status pair arrives damaged
  HandshakeEstragado,  // carried out; the handshake byte garbled, the status late
  AckPerdido,          // not carried out; nothing comes back
  Recusado,            // not carried out; the printer says so in its status
  LeiturasMudas,       // carried out; nothing answers afterwards
};

struct Caso {
  const char* nome;
  Perda perda;
  bool executa;          // the printer carries the first frame out
  bool simUmaVez;        // the operator answers Yes once, then No
  // What the caller gets: 0 normal return, 1 the failure itself, 2 "state unknown".
  int resultado;
  bool feito;            // the books hold the command (once)
  int quadros;           // frames of the command the printer received
};

const std::vector<Caso>& Casos() {
  static const std::vector<Caso> todos = {
      {"resposta perdida", Perda::RespostaPerdida, true, false, 0, true, 1},
      {"resposta perdida, sim", Perda::RespostaPerdida, true, true, 0, true, 1},
      {"resposta cortada, sim", Perda::RespostaCortada, true, true, 0, true, 1},
      {"status estragado", Perda::StatusEstragado, true, false, 0, true, 1},
      {"handshake estragado, status atrasado, sim", Perda::HandshakeEstragado, true, true, 0, true, 1},
      {"ack perdido sem execução, sim", Perda::AckPerdido, false, true, 0, true, 2},
      {"ack perdido sem execução, não", Perda::AckPerdido, false, false, 1, false, 1},
      {"recusado, sim", Perda::Recusado, false, true, 1, false, 1},
      {"leituras mudas, sim", Perda::LeiturasMudas, true, true, 2, true, 1},
  };
  return todos;
}

}  // namespace

TEST(BematechReenvio, LancamentoSoEReenviadoQuandoOsLivrosMostramQueNaoFoiFeito) {
  for (const bool nova : {true, false}) {
    for (const Lancamento& l : Lancamentos()) {
      if (l.soNovaGeracao && !nova) continue;
      const std::string chave = nova ? l.chaveNova : l.chaveAntiga;

      // The books before the command and after it, when nothing fails.
      std::string antes, depois;
      {
        AmbienteReenvio ref(nova);
        l.prepara(*ref.Bema());
        antes = Resumo(ref.impressora.LivrosDaImpressora());
        l.executa(*ref.Bema());
        depois = Resumo(ref.impressora.LivrosDaImpressora());
        ASSERT_NE(antes, depois) << l.nome;
      }

      for (const Caso& c : Casos()) {
        SCOPED_TRACE(std::string(nova ? "nova geração" : "geração antiga") + ", " + l.nome + ": " + c.nome);
        AmbienteReenvio a(nova);
        l.prepara(*a.Bema());
        ASSERT_EQ(Resumo(a.impressora.LivrosDaImpressora()), antes);
        if (c.simUmaVez) a.respostas = {true};

        const SimBematech::Tratador original = a.impressora.Comandos.at(chave);
        int quadros = 0;
        a.impressora.Comandos[chave] = [&](const std::string& cmd) {
          ++quadros;
          if (quadros > 1) return original(cmd);
          SimBematech::Resposta r;
          if (c.executa) r = original(cmd);
          switch (c.perda) {
            case Perda::RespostaPerdida:
            case Perda::AckPerdido: r.Mudo = true; break;
            case Perda::RespostaCortada: r.SoHandshake = true; break;
            case Perda::StatusEstragado: r.St1 = 0x10; break;
            case Perda::HandshakeEstragado:
              r.HandshakeEstragado = true;
              r.AtrasoMs = 40;
              break;
            case Perda::Recusado:
              r = SimBematech::Resposta{};
              r.SemDados = true;
              r.St2 = 0x01;
              break;
            case Perda::LeiturasMudas:
              r.Mudo = true;
              a.impressora.Silencioso = true;
              break;
          }
          return r;
        };

        int resultado = 0;
        std::string mensagem;
        try {
          l.executa(*a.Bema());
        } catch (const EVornECFSemResposta& e) {
          mensagem = MensagemDe(e);
          resultado = mensagem.find(MsgEstadoDocumentoDesconhecido) != std::string::npos ? 2 : 1;
        }
        a.impressora.Silencioso = false;
        int esperado = c.resultado;
        // Without a reading, a step of unknown outcome stays unknown.
        const bool semLeitura = l.semLeitura || (nova && l.semLeituraNova);
        if (semLeitura) esperado = 2;
        const bool feito = semLeitura && c.perda == Perda::AckPerdido ? false : c.feito;
        const int quadrosEsperados = semLeitura && c.perda == Perda::AckPerdido ? 1 : c.quadros;
        EXPECT_EQ(resultado, esperado) << TextoLocal(mensagem);
        EXPECT_EQ(quadros, quadrosEsperados);
        EXPECT_EQ(Resumo(a.impressora.LivrosDaImpressora()), feito ? depois : antes);
        // The line is clean again: the next reading goes through.
        EXPECT_NO_THROW(a.Bema()->NumCupom());
      }
    }
  }
}

// A garbled handshake whose status pair arrives late: the late bytes are
// read off the line, so the reading right after it (and every one after)
// gets its own handshake.
TEST(BematechReenvio, HandshakeEstragadoDescartaOsBytesAtrasados) {
  AmbienteReenvio a(true);
  const std::string coo = a.Bema()->NumCupom();
  a.impressora.Informacoes[14] = SimBematech::BCD("0007");
  bool primeira = true;
  const SimBematech::Tratador info = a.impressora.Comandos.at("#");
  a.impressora.Comandos["#"] = [&](const std::string& cmd) {
    SimBematech::Resposta r = info(cmd);
    if (primeira) {
      primeira = false;
      r.HandshakeEstragado = true;
      r.AtrasoMs = 60;
    }
    return r;
  };
  a.respostas = {true};
  // A reading may be asked again: the operator's yes sends it once more.
  EXPECT_EQ(a.Bema()->NumECF(), "0007");
  ASSERT_EQ(a.perguntas.size(), 1u);
  EXPECT_EQ(a.perguntas[0], "LerACK");
  for (int k = 0; k < 8; ++k) EXPECT_EQ(a.Bema()->NumCupom(), coo);
  EXPECT_TRUE(a.perguntas.size() == 1u);
}

// The COO (six digits) and the reduction counter (four) go round to zero
// after their last number. A step the driver settles by one of them, sent
// when it moves the counter past its last number and with its reply lost,
// returns normally: 0 is the number after 999999 (or 9999), and the books
// hold the step once, as when nothing failed.
TEST(BematechReenvio, RespostaPerdidaNaVoltaDoContador) {
  struct Volta {
    const char* nome;
    bool soNovaGeracao, soGeracaoAntiga;
    std::string chave;  // the sim command the step's frame starts with
    bool crz;           // the reduction counter, else the COO
    int inicial;        // the counter before anything runs
    std::function<void(TVornECFBematech&)> prepara;
    std::function<void(TVornECFBematech&)> executa;
    int contador;       // the counter once the step is done
  };
  const auto nada = [](TVornECFBematech&) {};
  const auto cupomPago = [](const char* fpg) {
    return [fpg](TVornECFBematech& e) { Abre(e), Item(e), Subtotal(e), e.EfetuaPagamento(fpg, 8.70), e.FechaCupom(""); };
  };
  const std::vector<Volta> voltas = {
      {"abertura do cupom", false, false, std::string(1, '\0'), false, 999999, nada, Abre, 0},
      // The driver knows the COO from the receipt it opened at the wrap:
      // the report opened next is settled from 0.
      {"relatório seguinte ao cupom da volta", false, false, "\x14", false, 999999, cupomPago("01"),
       [](TVornECFBematech& e) { e.AbreRelatorioGerencial(0); }, 1},
      {"abertura do não fiscal", true, false, "M", false, 999999, nada, [](TVornECFBematech& e) { e.AbreNaoFiscal(""); },
       0},
      {"não fiscal de um comando", false, true, "\x19", false, 999999, nada,
       [](TVornECFBematech& e) { e.EmiteComprovanteNaoFiscal("01", 10.00, "01", "", 0); }, 0},
      {"relatório gerencial", false, false, "\x14", false, 999999, nada,
       [](TVornECFBematech& e) { e.AbreRelatorioGerencial(0); }, 0},
      {"cupom vinculado", false, false, "B", false, 999998, cupomPago("02"),
       [](TVornECFBematech& e) { e.AbreCupomVinculado("", "02", "", 0); }, 0},
      {"cancelamento do último cupom", false, false, "\x0E", false, 999998, cupomPago("01"),
       [](TVornECFBematech& e) { e.CancelaCupom(); }, 0},
      {"redução Z", false, false, "\x05", true, 9999, nada, [](TVornECFBematech& e) { e.ReducaoZ(); }, 0},
  };
  for (const bool nova : {true, false}) {
    for (const Volta& v : voltas) {
      if ((v.soNovaGeracao && !nova) || (v.soGeracaoAntiga && nova)) continue;
      SCOPED_TRACE(TextoLocal(std::string(nova ? "nova geração" : "geração antiga") + ", " + v.nome));
      const auto contador = [&v](AmbienteReenvio& a) -> int& { return v.crz ? a.tabelas.CRZ : a.docs.COO; };
      // The books after the step when nothing fails.
      std::string depois;
      {
        AmbienteReenvio ref(nova);
        contador(ref) = v.inicial;
        v.prepara(*ref.Bema());
        v.executa(*ref.Bema());
        depois = Resumo(ref.impressora.LivrosDaImpressora());
      }
      AmbienteReenvio a(nova);
      contador(a) = v.inicial;
      v.prepara(*a.Bema());
      const SimBematech::Tratador original = a.impressora.Comandos.at(v.chave);
      int quadros = 0;
      a.impressora.Comandos[v.chave] = [&](const std::string& cmd) {
        SimBematech::Resposta r = original(cmd);
        if (++quadros == 1) r.Mudo = true;
        return r;
      };
      std::string mensagem;
      try {
        v.executa(*a.Bema());
      } catch (const std::exception& e) {
        mensagem = MensagemDe(e);
      }
      EXPECT_EQ(TextoLocal(mensagem), "");
      EXPECT_EQ(quadros, 1);
      EXPECT_EQ(Resumo(a.impressora.LivrosDaImpressora()), depois);
      EXPECT_EQ(contador(a), v.contador);
    }
  }
}
