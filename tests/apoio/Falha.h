#pragma once
// "This call fails with this exception and this message", in one line:
//
//   EXPECT_FALHA(ecf.NumCupom(), EVornECFSemResposta, "Resposta inválida ...");
//   EXPECT_FALHA_TRECHO(ecf.Ativar(), Exception, "não responde");
//   EXPECT_FALHA_SIMPLES(ecf.AbreRelatorioGerencial(5), "Relatório ...");
//   EXPECT_PASSO_NAO_FEITO(ecf.EfetuaPagamento("01", 10), "");
//
// The first compares the whole message (Message(), Windows-1252 as the
// library raises it), the second looks for a piece of it, the third wants the
// plain Exception of a refusal, not a printer error (EVornECFErro), the
// fourth a step the printer shows not done: its failure (EVornECFSemResposta,
// with the piece of message given) goes on, never "outcome unknown". Each
// fails the test when the call returns, or raises another kind of exception.
#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <typeinfo>
#include <utility>

namespace vorn::teste {

struct Nenhuma {
  const char* what() const { return ""; }
};

// Fails unless chamada() raises an E that is not an Excluida, with the
// message (or a message holding the piece) given.
template <class E, class Excluida = Nenhuma, class F>
::testing::AssertionResult Falha(F&& chamada, const char* tipo, const std::string& esperada, bool trecho) {
  try {
    chamada();
  } catch (const Excluida& e) {
    return ::testing::AssertionFailure() << "expected " << tipo << ", got " << typeid(e).name() << ": " << e.what();
  } catch (const E& e) {
    const std::string m = e.Message();
    if (trecho ? m.find(esperada) != std::string::npos : m == esperada) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << tipo << " raised with the message\n  \"" << m << "\"\n"
                                         << (trecho ? "which does not contain" : "instead of") << "\n  \"" << esperada
                                         << "\"";
  } catch (const std::exception& e) {
    return ::testing::AssertionFailure() << "expected " << tipo << ", got another exception (" << typeid(e).name()
                                         << "): " << e.what();
  } catch (...) {
    return ::testing::AssertionFailure() << "expected " << tipo << ", got an exception of no known type";
  }
  return ::testing::AssertionFailure() << "expected " << tipo << " (\"" << esperada << "\"), nothing raised";
}

// The same for a call written as a lambda, whole message:
//   FalhaCom<EVornECFSemResposta>([&] { ecf.NumCupom(); }, "Resposta inválida ...");
template <class E, class F>
void FalhaCom(F&& chamada, const std::string& mensagem) {
  EXPECT_TRUE(Falha<E>(std::forward<F>(chamada), typeid(E).name(), mensagem, false));
}

}  // namespace vorn::teste

#define EXPECT_FALHA(chamada, Tipo, mensagem) \
  EXPECT_TRUE(::vorn::teste::Falha<Tipo>([&] { chamada; }, #Tipo, (mensagem), false))
#define EXPECT_FALHA_TRECHO(chamada, Tipo, trecho) \
  EXPECT_TRUE(::vorn::teste::Falha<Tipo>([&] { chamada; }, #Tipo, (trecho), true))
#define EXPECT_FALHA_SIMPLES(chamada, mensagem)                                                             \
  EXPECT_TRUE((::vorn::teste::Falha<::vorn::Exception, ::vorn::EVornECFErro>([&] { chamada; }, "Exception", \
                                                                             (mensagem), false)))
#define EXPECT_PASSO_NAO_FEITO(chamada, trecho)                                                                 \
  EXPECT_TRUE((::vorn::teste::Falha<::vorn::EVornECFSemResposta, ::vorn::EVornECFResultadoDesconhecido>(       \
      [&] { chamada; }, "EVornECFSemResposta", (trecho), true)))
