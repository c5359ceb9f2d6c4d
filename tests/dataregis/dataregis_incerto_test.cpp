// A step whose reply is lost on the line is settled by asking the printer
// what it holds, never by sending it again on a guess: the cancellation
// (the payment in full, then "F") and the one-call non-fiscal receipt (the
// item that opens it, the payment that ends it). A step the printer carried
// out is kept and the call ends normally; one it never got is sent once
// more only where nothing else can end what this call opened (the "F" of a
// receipt the call paid off to cancel it); a state that cannot be read
// leaves the document as it is and says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/VornMensagens.h"
#include "dataregis/FixtureDataRegis.h"

namespace vorn::teste {
namespace {

const char* const VariantesIncerto[] = {"03", "04", "05", "06"};

// Whether the bytes the host writes are the frame of a command that begins
// with `prefixo` (the polls "R" never match a longer prefix).
bool QuadroDoComando(const std::string& bytes, const std::string& prefixo) {
  if (bytes.size() < 5 || static_cast<uint8_t>(bytes[0]) != 0xFE) return false;
  const std::string cmd = bytes.substr(2, 1) + bytes.substr(4, bytes.size() - 5);
  return cmd.compare(0, prefixo.size(), prefixo) == 0;
}

enum class Perda {
  Resposta,  // the printer carries the command out; its reply is lost whole
  Comando,   // the printer does not take it (it answers what is no answer):
             // it is not among the commands the printer saw
};

// The next command beginning with `prefixo` meets the fault; `depois` runs
// then too (a printer whose status answers go bad from there on).
void FalhaNoComando(AmbienteDataRegis& amb, const std::string& prefixo, Perda perda,
                    std::function<void()> depois = {}) {
  sim::LinhaScript* linha = amb.Linha();
  sim::SimDataRegis* ecf = &amb.impressora;
  auto feito = std::make_shared<bool>(false);
  linha->AntesDeEnviar = [=](const std::string& bytes) {
    if (*feito || !QuadroDoComando(bytes, prefixo)) return;
    *feito = true;
    if (perda == Perda::Resposta) {
      linha->Falha = sim::LinhaScript::TipoFalha::RespostaPerdida;
      linha->FalhaNaOperacao = linha->Respostas + 1;
    } else {
      ecf->NakProximos = 1;
    }
    if (depois) depois();
  };
}

size_t Conta(const std::vector<std::string>& cmds, const std::string& prefixo) {
  return static_cast<size_t>(std::count_if(cmds.begin(), cmds.end(), [&](const std::string& c) {
    return c.compare(0, prefixo.size(), prefixo) == 0;
  }));
}

// The payment command of a value in cents: the observation field goes on
// 03/04 only.
std::string Pagamento(const std::string& variante, const std::string& forma, const std::string& centavos14) {
  const bool v0304 = variante == "03" || variante == "04";
  return "D" + forma + (v0304 ? std::string(18, ' ') : std::string()) + centavos14;
}

// ---- the cancellation ----

// The payment reached the printer, which closed the receipt; only its reply
// was lost. Asked, the printer is free: the payment is not sent again, and
// "F" cancels the receipt (its COO read before the payment); the call ends
// normally.
TEST(DataRegisIncerto, CancelamentoComRespostaDoPagamentoPerdidaSegueParaOF) {
  for (const char* v : VariantesIncerto) {
    SCOPED_TRACE(v);
    AmbienteDataRegis amb(v);
    amb.ecf().VendeItem("1", "X", "01", 1, 3.00);
    const int cancelados = amb.impressora.CuponsCancelados;
    const int coo = amb.impressora.COO;
    const size_t c0 = amb.impressora.Comandos.size();
    FalhaNoComando(amb, "D", Perda::Resposta);
    EXPECT_NO_THROW(amb.ecf().CancelaCupom());
    EXPECT_EQ(amb.ComandosDesde(c0), (std::vector<std::string>{"C", "d", "C", Pagamento(v, "00", "00000000000300"),
                                                               "C", "F"}));
    EXPECT_EQ(amb.impressora.CuponsCancelados, cancelados + 1);
    EXPECT_EQ(amb.impressora.COO, coo + 1);
    EXPECT_EQ(amb.impressora.EstadoLetra, 'L');
    EXPECT_EQ(amb.ecf().NumUltimoItem(), 0);
    EXPECT_DOUBLE_EQ(amb.DR()->TotalPagoAcumulado(), 0);
  }
}

// "F" reached the printer and the cancellation printed; its reply was lost.
// A new COO on a free printer says so: no second "F" (it would reach the
// receipt before), and the call ends normally.
TEST(DataRegisIncerto, CancelamentoComRespostaDoFPerdidaNaoMandaOutroF) {
  for (const char* v : VariantesIncerto) {
    SCOPED_TRACE(v);
    AmbienteDataRegis amb(v);
    amb.ecf().VendeItem("1", "X", "01", 1, 3.00);
    const int cancelados = amb.impressora.CuponsCancelados;
    const size_t c0 = amb.impressora.Comandos.size();
    FalhaNoComando(amb, "F", Perda::Resposta);
    EXPECT_NO_THROW(amb.ecf().CancelaCupom());
    EXPECT_EQ(amb.ComandosDesde(c0),
              (std::vector<std::string>{"C", "d", "C", Pagamento(v, "00", "00000000000300"), "F", "d"}));
    EXPECT_EQ(amb.impressora.CuponsCancelados, cancelados + 1);
    EXPECT_EQ(amb.ecf().NumUltimoItem(), 0);
  }
}

// The payment is not sent again when the printer did not take it: the
// failure reaches the caller, and a new call ends the cancellation where
// the last one stopped.
TEST(DataRegisIncerto, CancelamentoComPagamentoNaoRecebidoFalhaSemRepetir) {
  for (const char* v : VariantesIncerto) {
    SCOPED_TRACE(v);
    // The payment never taken: the receipt stays open and unpaid, no "F".
    AmbienteDataRegis amb(v);
    amb.ecf().VendeItem("1", "X", "01", 1, 3.00);
    const size_t c0 = amb.impressora.Comandos.size();
    FalhaNoComando(amb, "D", Perda::Comando);
    EXPECT_THROW(amb.ecf().CancelaCupom(), EVornECFSemResposta);
    const auto cmds = amb.ComandosDesde(c0);
    EXPECT_EQ(Conta(cmds, "D"), 0u);
    EXPECT_EQ(Conta(cmds, "F"), 0u);
    EXPECT_EQ(amb.impressora.EstadoLetra, 'V');
    EXPECT_EQ(amb.ecf().NumUltimoItem(), 1);
    amb.ecf().CancelaCupom();
    EXPECT_EQ(amb.impressora.EstadoLetra, 'L');
    EXPECT_EQ(amb.impressora.CuponsCancelados, 1);
  }
}

// "F" never taken, after the payment that closed the receipt: the printer
// shows it (free, its COO as before "F"), so "F" goes once more and cancels
// the receipt this call paid off; the payment made only for the cancel
// leaves the payment method's total, and the call ends normally. A printer
// that keeps refusing it: the failure reaches the caller after the last
// try, the receipt paid and not cancelled, and a new call cancels it with no
// second payment.
TEST(DataRegisIncerto, CancelamentoComFNaoRecebidoMandaOFDeNovo) {
  for (const char* v : VariantesIncerto) {
    SCOPED_TRACE(v);
    {
      AmbienteDataRegis amb(v);
      const int64_t dinheiro = amb.impressora.Formas[0].TotalCent;
      amb.ecf().VendeItem("1", "X", "01", 1, 3.00);
      const size_t c0 = amb.impressora.Comandos.size();
      FalhaNoComando(amb, "F", Perda::Comando);
      EXPECT_NO_THROW(amb.ecf().CancelaCupom());
      const auto cmds = amb.ComandosDesde(c0);
      EXPECT_EQ(Conta(cmds, "D"), 1u);
      EXPECT_EQ(Conta(cmds, "F"), 1u);
      EXPECT_EQ(amb.impressora.CuponsCancelados, 1);
      EXPECT_EQ(amb.impressora.EstadoLetra, 'L');
      EXPECT_EQ(amb.impressora.Formas[0].TotalCent, dinheiro);
      EXPECT_DOUBLE_EQ(amb.DR()->TotalPagoAcumulado(), 0);
    }
    {
      AmbienteDataRegis amb(v);
      amb.ecf().VendeItem("1", "X", "01", 1, 3.00);
      const size_t c0 = amb.impressora.Comandos.size();
      sim::LinhaScript* linha = amb.Linha();
      sim::SimDataRegis* ecf = &amb.impressora;
      linha->AntesDeEnviar = [=](const std::string& bytes) {
        if (QuadroDoComando(bytes, "F")) ecf->NakProximos = 1;
      };
      EXPECT_THROW(amb.ecf().CancelaCupom(), EVornECFSemResposta);
      EXPECT_EQ(Conta(amb.ComandosDesde(c0), "F"), 0u);
      EXPECT_EQ(amb.impressora.CuponsCancelados, 0);
      EXPECT_EQ(amb.impressora.EstadoLetra, 'L');
      linha->AntesDeEnviar = nullptr;
      amb.ecf().CancelaCupom();
      const auto cmds = amb.ComandosDesde(c0);
      EXPECT_EQ(Conta(cmds, "D"), 1u);
      EXPECT_EQ(Conta(cmds, "F"), 1u);
      EXPECT_EQ(amb.impressora.CuponsCancelados, 1);
    }
  }
}

// The state cannot be read after the lost reply: nothing more is sent, and
// the caller is told the document's state is unknown.
TEST(DataRegisIncerto, CancelamentoComEstadoIlegivelNaoMandaF) {
  AmbienteDataRegis amb("04");
  amb.ecf().VendeItem("1", "X", "01", 1, 3.00);
  const size_t c0 = amb.impressora.Comandos.size();
  FalhaNoComando(amb, "D", Perda::Resposta, [&] { amb.impressora.StatusDefeituosos = 100; });
  try {
    amb.ecf().CancelaCupom();
    ADD_FAILURE() << "the cancellation returned";
  } catch (const EVornECFSemResposta& e) {
    EXPECT_NE(e.Message().find(MsgEstadoDocumentoDesconhecido), std::string::npos) << e.Message();
  }
  EXPECT_EQ(Conta(amb.ComandosDesde(c0), "F"), 0u);
  EXPECT_EQ(amb.impressora.CuponsCancelados, 0);
}

// ---- the sale's payment ----

// A payment whose exchange failed is settled by the printer's state and
// balance ("R", "C"), read against the balance read before it: taken (the
// receipt ended, or its balance down by the payment), the call ends
// normally and the payment counts once; not taken, the failure passes on
// and nothing goes again; unreadable, the caller is told the outcome is
// unknown.
TEST(DataRegisIncerto, PagamentoComTrocaFalhaApuradoPeloSaldo) {
  struct Caso {
    const char* nome;
    const char* variante;
    int64_t centavos;  // of a 3.00 sale
    Perda perda;
    bool estadoIlegivel;
    char estadoFinal;  // the printer's state letter after the call
    int64_t pagoNaForma;  // what the method's total took
    bool falha;           // the call fails
    bool desconhecido;    // ... saying the outcome is unknown
  };
  const Caso casos[] = {
      {"quitado, resposta perdida", "03", 300, Perda::Resposta, false, 'L', 300, false, false},
      {"parcial, resposta perdida", "05", 100, Perda::Resposta, false, 'F', 100, false, false},
      {"com troco, resposta perdida", "06", 500, Perda::Resposta, false, 'L', 500, false, false},
      {"não recebido", "04", 300, Perda::Comando, false, 'V', 0, true, false},
      {"estado ilegível", "05", 300, Perda::Resposta, true, 'L', 300, true, true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteDataRegis amb(c.variante);
    amb.ecf().VendeItem("1", "X", "01", 1, 3.00);
    amb.ecf().SubtotalizaCupom();
    const int64_t forma = amb.impressora.Formas.at(1).TotalCent;
    const size_t c0 = amb.impressora.Comandos.size();
    FalhaNoComando(amb, "D", c.perda, [&] {
      if (c.estadoIlegivel) amb.impressora.StatusDefeituosos = 100;
    });
    const double valor = static_cast<double>(c.centavos) / 100.0;
    bool falhou = false, desconhecido = false;
    try {
      amb.ecf().EfetuaPagamento("01", valor);
    } catch (const EVornECFResultadoDesconhecido&) {
      falhou = desconhecido = true;
    } catch (const EVornECFSemResposta&) {
      falhou = true;
    }
    EXPECT_EQ(falhou, c.falha);
    EXPECT_EQ(desconhecido, c.desconhecido);
    // Never sent twice.
    EXPECT_LE(Conta(amb.ComandosDesde(c0), "D"), 1u);
    EXPECT_EQ(amb.impressora.EstadoLetra, c.estadoFinal);
    EXPECT_EQ(amb.impressora.Formas.at(1).TotalCent, forma + c.pagoNaForma);
    // The driver's figures follow the printer's only when it settled the
    // payment as taken.
    EXPECT_DOUBLE_EQ(amb.DR()->TotalPagoAcumulado(), c.falha ? 0 : valor);
  }
}

// ---- the item cancel ----

// An item cancel whose reply is lost is settled by the subtotal read before
// it: lower, the cancel was booked and the call ends normally; unmoved, the
// failure passes on; nothing is sent twice.
TEST(DataRegisIncerto, CancelamentoDeItemComTrocaFalhaApuradoPeloSubtotal) {
  for (const Perda perda : {Perda::Resposta, Perda::Comando}) {
    const bool recebe = perda == Perda::Resposta;
    SCOPED_TRACE(recebe ? "resposta perdida" : "não recebido");
    AmbienteDataRegis amb("05");
    amb.ecf().VendeItem("1", "X", "01", 1, 3.00);
    amb.ecf().VendeItem("2", "Y", "01", 1, 4.00);
    const size_t c0 = amb.impressora.Comandos.size();
    FalhaNoComando(amb, "b", perda);
    bool falhou = false;
    try {
      amb.ecf().CancelaItemVendido(1);
    } catch (const EVornECFSemResposta&) {
      falhou = true;
    }
    EXPECT_EQ(falhou, !recebe);
    EXPECT_EQ(amb.impressora.Itens.at(0).Cancelado, recebe);
    EXPECT_LE(Conta(amb.ComandosDesde(c0), "b"), 1u);
    EXPECT_DOUBLE_EQ(amb.DR()->TotalAcumulado(), recebe ? 4.00 : 7.00);
  }
}

// ---- the reduction ----

// A Z whose reply is lost is settled by the reduction counter read before
// it: moved by one, the call ends normally and no second Z goes (it would
// close the next day); unmoved, the failure passes on. A counter at its last
// number (six digits on 03/04, four on 05/06) goes round to zero, the next.
TEST(DataRegisIncerto, ReducaoZComTrocaFalhaApuradaPeloCRZ) {
  struct Caso {
    const char* variante;
    Perda perda;
    int crzMais;  // what the printer's counter moved
    bool falha;
    int crzInicial;  // 0: the simulator's own
  };
  for (const Caso& c : {Caso{"03", Perda::Resposta, 1, false, 0}, Caso{"06", Perda::Resposta, 1, false, 0},
                        Caso{"04", Perda::Comando, 0, true, 0}, Caso{"04", Perda::Resposta, 1, false, 999999},
                        Caso{"06", Perda::Resposta, 1, false, 9999}}) {
    SCOPED_TRACE(std::string(c.variante) + " " + std::to_string(c.crzInicial));
    AmbienteDataRegis amb(c.variante);
    if (c.crzInicial) amb.impressora.CRZ = c.crzInicial;
    const int crz = amb.impressora.CRZ;
    const size_t c0 = amb.impressora.Comandos.size();
    FalhaNoComando(amb, "H", c.perda);
    bool falhou = false;
    try {
      amb.ecf().ReducaoZ();
    } catch (const EVornECFSemResposta& e) {
      falhou = true;
      EXPECT_EQ(dynamic_cast<const EVornECFResultadoDesconhecido*>(&e), nullptr) << e.Message();
    }
    EXPECT_EQ(falhou, c.falha);
    EXPECT_EQ(amb.impressora.CRZ, crz + c.crzMais);
    EXPECT_LE(Conta(amb.ComandosDesde(c0), "H"), 1u);
  }
}

// A rate written to the fiscal memory: the printer's table settles a lost
// reply (one more entry of that rate: done, the call returns) and a command
// the printer never took (the failure goes on). Never written twice.
TEST(DataRegisIncerto, ProgramaAliquotaComTrocaFalhaApuradaPelaTabela) {
  struct Caso {
    const char* variante;
    Perda perda;
    size_t novas;  // entries the printer's table gained
    bool falha;
  };
  for (const Caso& c : {Caso{"03", Perda::Resposta, 1, false}, Caso{"06", Perda::Resposta, 1, false},
                        Caso{"04", Perda::Comando, 0, true}}) {
    SCOPED_TRACE(c.variante);
    AmbienteDataRegis amb(c.variante);
    amb.ecf().LerAliquotas();
    const size_t aliquotas = amb.impressora.Aliquotas.size();
    const size_t c0 = amb.impressora.Comandos.size();
    FalhaNoComando(amb, "Z01", c.perda);
    bool falhou = false;
    try {
      amb.ecf().ProgramaAliquota(7.00, 'T');
    } catch (const EVornECFSemResposta& e) {
      falhou = true;
      EXPECT_EQ(dynamic_cast<const EVornECFResultadoDesconhecido*>(&e), nullptr) << e.Message();
    }
    EXPECT_EQ(falhou, c.falha);
    EXPECT_EQ(amb.impressora.Aliquotas.size(), aliquotas + c.novas);
    EXPECT_EQ(Conta(amb.ComandosDesde(c0), "Z01T0700"), c.novas);
  }
}

// A payment method, a non-fiscal type or a unit of measure written to the
// printer's tables: the table read back settles a lost reply (one more
// entry: done, the call returns and the driver's list holds it once) and a
// command the printer never took (the failure goes on). A printer that
// answers nothing after it, or a form that gives no reading of the types,
// leaves the outcome unknown. Never written twice.
TEST(DataRegisIncerto, ProgramacaoComTrocaFalhaApuradaPelaTabela) {
  enum Desfecho { Feito, NaoFeito, Desconhecido };
  enum Tabela { Forma, Tipo, Unidade };
  struct Caso {
    const char* nome;
    const char* variante;
    std::string cmd;
    Tabela tabela;
    Perda perda;
    bool mudas;  // no reply reaches the host after the command
    Desfecho desfecho;
  };
  const Caso casos[] = {
      {"05 forma, resposta perdida", "05", "t01NPIX", Forma, Perda::Resposta, false, Feito},
      {"04 forma, resposta perdida", "04", "t01PIX", Forma, Perda::Resposta, false, Feito},
      {"05 forma, não recebida", "05", "t01NPIX", Forma, Perda::Comando, false, NaoFeito},
      {"05 forma, leituras mudas", "05", "t01NPIX", Forma, Perda::Resposta, true, Desconhecido},
      {"06 tipo, resposta perdida", "06", "e01TROCO", Tipo, Perda::Resposta, false, Feito},
      {"06 tipo, não recebido", "06", "e01TROCO", Tipo, Perda::Comando, false, NaoFeito},
      {"06 tipo, leituras mudas", "06", "e01TROCO", Tipo, Perda::Resposta, true, Desconhecido},
      {"03 tipo, sem leitura dos tipos", "03", "e01TROCO", Tipo, Perda::Resposta, false, Desconhecido},
      {"05 unidade, resposta perdida", "05", "s01LI", Unidade, Perda::Resposta, false, Feito},
      {"06 unidade, não recebida", "06", "s01LI", Unidade, Perda::Comando, false, NaoFeito},
      {"06 unidade, leituras mudas", "06", "s01LI", Unidade, Perda::Resposta, true, Desconhecido},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteDataRegis amb(c.variante);
    const size_t formas = amb.impressora.Formas.size(), tipos = amb.impressora.CNFsQ.size(),
                 unidades = amb.impressora.Unidades.size();
    const size_t c0 = amb.impressora.Comandos.size();
    if (c.mudas) {
      // From the command on, every reply is lost: the printer carries what
      // it gets out and the host never hears of it.
      sim::LinhaScript* linha = amb.Linha();
      auto visto = std::make_shared<bool>(false);
      linha->AntesDeEnviar = [=](const std::string& bytes) {
        if (!*visto && !QuadroDoComando(bytes, c.cmd)) return;
        *visto = true;
        linha->Falha = sim::LinhaScript::TipoFalha::RespostaPerdida;
        linha->FalhaNaOperacao = linha->Respostas + 1;
      };
    } else {
      FalhaNoComando(amb, c.cmd, c.perda);
    }
    Desfecho d = Feito;
    try {
      std::string descricao = c.tabela == Forma ? "PIX" : c.tabela == Tipo ? "TROCO" : "LI";
      if (c.tabela == Forma)
        amb.DR()->ProgramaFormaPagamento(descricao, false, "");
      else if (c.tabela == Tipo)
        amb.DR()->ProgramaComprovanteNaoFiscal(descricao, "", "");
      else
        amb.DR()->ProgramaUnidadeMedida(descricao);
    } catch (const EVornECFResultadoDesconhecido&) {
      d = Desconhecido;
    } catch (const EVornECFSemResposta&) {
      d = NaoFeito;
    }
    amb.Linha()->AntesDeEnviar = nullptr;
    amb.Linha()->FalhaNaOperacao = 0;
    EXPECT_EQ(d, c.desfecho);
    const size_t novas = c.perda == Perda::Resposta ? 1 : 0;
    EXPECT_EQ(Conta(amb.ComandosDesde(c0), c.cmd), novas);
    EXPECT_EQ(amb.impressora.Formas.size(), formas + (c.tabela == Forma ? novas : 0));
    EXPECT_EQ(amb.impressora.CNFsQ.size(), tipos + (c.tabela == Tipo ? novas : 0));
    EXPECT_EQ(amb.impressora.Unidades.size(), unidades + (c.tabela == Unidade ? novas : 0));
    if (d == Feito) {
      int listados = 0;
      if (c.tabela == Forma) {
        for (const auto& f : *amb.ecf().FormasPagamento())
          if (Trim(f->Descricao) == "PIX") ++listados;
      } else if (c.tabela == Tipo) {
        for (const auto& t : *amb.ecf().ComprovantesNaoFiscais())
          if (t->Descricao == "TROCO") ++listados;
      } else {
        for (const auto& u : *amb.ecf().UnidadesMedida())
          if (u->Descricao == "LI") ++listados;
      }
      EXPECT_EQ(listados, 1);
    }
  }
}

// A report (its COO) and a linked receipt (the printer found holding it)
// opened whose reply is lost: done, the call returns and the command went
// once; a printer that answers nothing after it leaves the outcome unknown.
TEST(DataRegisIncerto, AberturaDeRelatorioComTrocaFalhaApuradaPelaImpressora) {
  struct Caso {
    const char* nome;
    const char* variante;
    std::string cmd;
    bool vinculado;
    bool mudas;
  };
  const Caso casos[] = {
      {"03 relatório", "03", "j ", false, false},       {"05 relatório", "05", "j00 ", false, false},
      {"05 relatório, leituras mudas", "05", "j00 ", false, true},
      {"05 vinculado", "05", "J91", true, false},        {"05 vinculado, leituras mudas", "05", "J91", true, true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteDataRegis amb(c.variante);
    amb.ecf().LerFormasPagamento();
    const int64_t coo = amb.impressora.COO;
    const size_t c0 = amb.impressora.Comandos.size();
    sim::LinhaScript* linha = amb.Linha();
    auto visto = std::make_shared<bool>(false);
    const bool mudas = c.mudas;
    linha->AntesDeEnviar = [=](const std::string& bytes) {
      if (*visto ? !mudas : !QuadroDoComando(bytes, c.cmd)) return;
      *visto = true;
      linha->Falha = sim::LinhaScript::TipoFalha::RespostaPerdida;
      linha->FalhaNaOperacao = linha->Respostas + 1;
    };
    bool desconhecido = false;
    try {
      if (c.vinculado)
        amb.ecf().AbreCupomVinculado("", "01", "91", 1);
      else
        amb.ecf().AbreRelatorioGerencial();
    } catch (const EVornECFResultadoDesconhecido&) {
      desconhecido = true;
    }
    linha->AntesDeEnviar = nullptr;
    linha->FalhaNaOperacao = 0;
    EXPECT_EQ(desconhecido, c.mudas);
    EXPECT_EQ(Conta(amb.ComandosDesde(c0), c.cmd), 1u);
    EXPECT_EQ(amb.impressora.EstadoLetra, 'R');
    EXPECT_EQ(amb.impressora.COO, coo + (c.vinculado ? 0 : 1));
  }
}

// ---- the one-call non-fiscal receipt ----

// The tables the component reads on their first use (the non-fiscal types,
// the payment methods), read before the receipt's commands are counted.
void CarregaTabelas(AmbienteDataRegis& amb) {
  amb.ecf().LerComprovantesNaoFiscais();
  amb.ecf().LerFormasPagamento();
}

const std::string ItemNaoFiscal = "A" + std::string(36, '_') + "91" + "001000" + "000001234" + "000000";

// The item's reply was lost after the printer booked it: the printer holds
// the receipt open with its value, so the item is not sent again and the
// payment ends the receipt; the call ends normally.
TEST(DataRegisIncerto, NaoFiscalComRespostaDoItemPerdidaSegueParaOPagamento) {
  for (const char* v : VariantesIncerto) {
    SCOPED_TRACE(v);
    AmbienteDataRegis amb(v);
    CarregaTabelas(amb);
    const int64_t dia = amb.impressora.NaoFiscalDiaCent;
    const size_t c0 = amb.impressora.Comandos.size();
    FalhaNoComando(amb, "A", Perda::Resposta);
    EXPECT_NO_THROW(amb.ecf().EmiteComprovanteNaoFiscal("91", 12.34, "01", "", 0));
    EXPECT_EQ(amb.ComandosDesde(c0),
              (std::vector<std::string>{ItemNaoFiscal, "d", "C", Pagamento(v, "01", "00000000001234")}));
    EXPECT_EQ(amb.impressora.NaoFiscalDiaCent, dia + 1234);
    EXPECT_EQ(amb.impressora.EstadoLetra, 'L');
  }
}

// The payment's reply was lost after the printer took it: the printer is
// free, and the call ends normally with one payment.
TEST(DataRegisIncerto, NaoFiscalComRespostaDoPagamentoPerdidaTerminaNormalmente) {
  for (const char* v : VariantesIncerto) {
    SCOPED_TRACE(v);
    AmbienteDataRegis amb(v);
    CarregaTabelas(amb);
    const int64_t forma = amb.impressora.Formas.at(1).TotalCent;
    const size_t c0 = amb.impressora.Comandos.size();
    FalhaNoComando(amb, "D", Perda::Resposta);
    EXPECT_NO_THROW(amb.ecf().EmiteComprovanteNaoFiscal("91", 12.34, "01", "", 0));
    EXPECT_EQ(amb.ComandosDesde(c0), (std::vector<std::string>{ItemNaoFiscal, Pagamento(v, "01", "00000000001234"),
                                                               "d"}));
    EXPECT_EQ(amb.impressora.Formas.at(1).TotalCent, forma + 1234);
    EXPECT_EQ(amb.impressora.EstadoLetra, 'L');
  }
}

// The payment never reached the printer: the receipt this call opened is
// still open with nothing paid, and this printer has no cancel for it. The
// payment, which it never got, is sent once more and ends it.
TEST(DataRegisIncerto, NaoFiscalComPagamentoNaoRecebidoPagaUmaVezENaoDeixaAberto) {
  for (const char* v : VariantesIncerto) {
    SCOPED_TRACE(v);
    AmbienteDataRegis amb(v);
    CarregaTabelas(amb);
    const int64_t forma = amb.impressora.Formas.at(1).TotalCent;
    const size_t c0 = amb.impressora.Comandos.size();
    FalhaNoComando(amb, "D", Perda::Comando);
    EXPECT_NO_THROW(amb.ecf().EmiteComprovanteNaoFiscal("91", 12.34, "01", "", 0));
    const std::string d = Pagamento(v, "01", "00000000001234");
    // Asked twice: once for the receipt (still open), once for its balance
    // (nothing paid).
    EXPECT_EQ(amb.ComandosDesde(c0), (std::vector<std::string>{ItemNaoFiscal, "d", "C", "d", "C", d}));
    EXPECT_EQ(amb.impressora.Formas.at(1).TotalCent, forma + 1234);
    EXPECT_EQ(amb.impressora.EstadoLetra, 'L');
  }
}

// The item never reached the printer: nothing of this call is open, the
// failure reaches the caller, and no payment goes.
TEST(DataRegisIncerto, NaoFiscalComItemNaoRecebidoFalhaSemPagar) {
  AmbienteDataRegis amb("05");
  CarregaTabelas(amb);
  const size_t c0 = amb.impressora.Comandos.size();
  FalhaNoComando(amb, "A", Perda::Comando);
  EXPECT_THROW(amb.ecf().EmiteComprovanteNaoFiscal("91", 12.34, "01", "", 0), EVornECFSemResposta);
  const auto cmds = amb.ComandosDesde(c0);
  EXPECT_EQ(Conta(cmds, "A"), 0u);
  EXPECT_EQ(Conta(cmds, "D"), 0u);
  EXPECT_EQ(amb.impressora.EstadoLetra, 'L');
}

// After a lost reply the state cannot be read: the receipt is left as it is
// (no payment sent on a guess), and the caller is told its state is unknown.
TEST(DataRegisIncerto, NaoFiscalComEstadoIlegivelNaoPagaNoEscuro) {
  AmbienteDataRegis amb("06");
  CarregaTabelas(amb);
  const size_t c0 = amb.impressora.Comandos.size();
  FalhaNoComando(amb, "A", Perda::Resposta, [&] { amb.impressora.StatusDefeituosos = 100; });
  try {
    amb.ecf().EmiteComprovanteNaoFiscal("91", 12.34, "01", "", 0);
    ADD_FAILURE() << "the receipt returned";
  } catch (const EVornECFSemResposta& e) {
    EXPECT_NE(e.Message().find(MsgEstadoDocumentoDesconhecido), std::string::npos) << e.Message();
  }
  EXPECT_EQ(amb.ComandosDesde(c0), (std::vector<std::string>{ItemNaoFiscal}));
}

// ---- the report ----

// The reply to "k" was lost after the printer closed the report: it is
// asked (its state and COO), and no "K" follows (the call ends normally). A
// "k" the printer never got goes on to "K" once the printer is found still
// holding the report.
TEST(DataRegisIncerto, FechaRelatorioComRespostaPerdidaNaoFechaDuasVezes) {
  for (const char* v : VariantesIncerto) {
    SCOPED_TRACE(v);
    AmbienteDataRegis amb(v);
    amb.ecf().AbreRelatorioGerencial();
    size_t c0 = amb.impressora.Comandos.size();
    FalhaNoComando(amb, "k", Perda::Resposta);
    EXPECT_NO_THROW(amb.ecf().FechaRelatorio());
    EXPECT_EQ(amb.ComandosDesde(c0), (std::vector<std::string>{"k", "d"}));
    EXPECT_EQ(amb.impressora.EstadoLetra, 'L');

    amb.ecf().AbreRelatorioGerencial();
    c0 = amb.impressora.Comandos.size();
    FalhaNoComando(amb, "k", Perda::Comando);
    EXPECT_NO_THROW(amb.ecf().FechaRelatorio());
    EXPECT_EQ(amb.ComandosDesde(c0), (std::vector<std::string>{"d", "K"}));
    EXPECT_EQ(amb.impressora.EstadoLetra, 'L');
  }
}

}  // namespace
}  // namespace vorn::teste
