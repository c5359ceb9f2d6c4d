// Component notices and the headless user interface.
#include <gtest/gtest.h>

#include "platform/Componente.h"
#include "platform/Interface.h"
#include "platform/Relogio.h"

using namespace vorn;

namespace {

// Records each component reported with opRemove, in the order the notices arrive, so a test can
// count how many removal notices reached it.
class Vigia : public TComponent {
public:
  using TComponent::TComponent;
  // Each opRemove notice adds one entry, repeats included, so a size of 1 proves a single notice.
  std::vector<TComponent*> removidos;

protected:
  void Notification(TComponent* c, TOperation op) override {
    if (op == TOperation::opRemove) removidos.push_back(c);
  }
};

// Counts ProcessaMensagens calls, which shows whether the free ProcessaMensagens function reaches
// this object.
class InterfaceContada : public InterfaceSemJanela {
public:
  void ProcessaMensagens() override { ++processadas; }
  int processadas = 0;
};

}  // namespace

TEST(PlataformaComponente, AvisoDeLiberacaoNosDoisSentidos) {
  Vigia a;
  a.SetName("vorn");
  EXPECT_EQ(a.Name(), "vorn");
  EXPECT_EQ(a.Owner(), nullptr);
  Vigia dono;
  Vigia filho(&dono);
  EXPECT_EQ(filho.Owner(), &dono);
  {
    auto b = std::make_unique<Vigia>();
    // The same component is registered twice here; the size check after the block requires one
    // notice, not two.
    a.FreeNotification(b.get());
    a.FreeNotification(b.get());  // twice: told once
    b.reset();
  }
  ASSERT_EQ(a.removidos.size(), 1u);
  // The other way round: the watcher goes first and nobody calls it afterwards.
  auto memo = std::make_unique<TMemo>();
  {
    Vigia curto;
    curto.FreeNotification(memo.get());
  }
  memo.reset();  // would touch the freed watcher if it were still listed
  // Removed notices are not sent.
  auto c = std::make_unique<Vigia>();
  a.FreeNotification(c.get());
  // Freeing c after unregistering must add nothing, so the count stays at the 1 left by b.
  a.RemoveFreeNotification(c.get());
  c.reset();
  EXPECT_EQ(a.removidos.size(), 1u);
  // Registering null or the component itself is only required not to crash; nothing is checked
  // afterwards.
  a.FreeNotification(nullptr);
  a.FreeNotification(&a);
}

TEST(PlataformaInterface, SemJanelaPorPadrao) {
  InterfaceUsuario& ui = Interface();
  EXPECT_FALSE(ui.JanelaPrincipalVisivel());
  EXPECT_FALSE(ui.Confirma("Deseja tentar novamente ?"));  // headless answers No
  EXPECT_FALSE(ui.BloqueioEntradaDisponivel());
  EXPECT_NO_THROW(ui.Erro("Erro ação"));
  EXPECT_NO_THROW(ui.Informa("Informação"));
  EXPECT_NO_THROW(ui.BloqueiaEntrada(true));
}

TEST(PlataformaInterface, JanelaDeEsperaSemTela) {
  auto j = Interface().CriaJanelaEspera();
  ASSERT_NE(j, nullptr);
  TFonte f;
  f.Altura = -20;
  // A negative font height is accepted without a screen; Configura must simply not fail.
  j->Configura(clHighlight, f);
  EXPECT_FALSE(j->Visivel());
  bool rodou = false;
  // While the procedure runs the window counts as visible, and afterwards it is hidden again.
  j->ExecutaModal([&] {
    rodou = true;
    EXPECT_TRUE(j->Visivel());
  });
  EXPECT_TRUE(rodou);
  EXPECT_FALSE(j->Visivel());
  // Closing asks the guard.
  j->Mostra();
  bool pode = false;
  int perguntas = 0;
  // The guard is asked on every Fecha call; a false answer keeps the window visible, which is why
  // two calls give two questions.
  j->OnPodeFechar = [&] {
    ++perguntas;
    return pode;
  };
  j->Fecha();
  EXPECT_TRUE(j->Visivel());
  pode = true;
  j->Fecha();
  EXPECT_FALSE(j->Visivel());
  EXPECT_EQ(perguntas, 2);
  // The modal run ends even when the procedure fails.
  EXPECT_THROW(j->ExecutaModal([] { throw Exception("falhou"); }), Exception);
  EXPECT_FALSE(j->Visivel());
  int l = 0, a = 0;
  j->MedeTexto("Aguarde 5 segundos", l, a);
  EXPECT_GT(l, 0);
  EXPECT_GT(a, 0);
  // The size is taken from the measured text plus margins, and the getters must return exactly
  // what was set.
  j->Redimensiona(l + 20, a + 10);
  EXPECT_EQ(j->Largura(), l + 20);
  EXPECT_EQ(j->Altura(), a + 10);
  EXPECT_NO_THROW(j->Pinta("texto"));
}

TEST(PlataformaInterface, InterfaceInstaladaRecebeOsEventosPendentes) {
  InterfaceContada ui;
  DefineInterface(&ui);
  ProcessaMensagens();
  ProcessaMensagens();
  EXPECT_EQ(ui.processadas, 2);
  EXPECT_EQ(&Interface(), &ui);
  // After uninstalling, ProcessaMensagens no longer reaches ui and Interface() returns another
  // object.
  DefineInterface(nullptr);
  ProcessaMensagens();
  EXPECT_EQ(ui.processadas, 2);
  EXPECT_NE(&Interface(), &ui);
}
