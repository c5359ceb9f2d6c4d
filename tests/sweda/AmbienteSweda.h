#pragma once
// What the Sweda tests share: a simulated printer on COM1 of a bench in
// simulated time with the component set up to drive it, the commands the
// printer saw since a mark, and "this call fails with this exception and this
// message".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/VornECF.h"
#include "drivers/sweda/VornECFSweda.h"
#include "platform/Texto.h"
#include "sim/Simulacao.h"
#include "sim/sweda/SimSweda.h"

namespace vorn::teste {

struct AmbienteSweda {
  sim::Bancada bancada;
  sim::SimSweda impressora;
  TVornECF ecf;
  size_t marca = 0;

  explicit AmbienteSweda(char letra = 'H', const std::string& versao = "1.2") {
    FormatSettings().DecimalSeparator = ',';
    impressora.Configura(letra, versao);
    bancada.Conecta("COM1", &impressora);
    ecf.SetModelo(ecfSweda);
    ecf.SetPorta("COM1");
    ecf.SetReTentar(false);
    ecf.SetTimeOut(3);
  }
  void Ativa() { ecf.Ativar(); }
  TVornECFSweda& Drv() { return *static_cast<TVornECFSweda*>(ecf.ECF()); }
  sim::LinhaScript* Linha() { return bancada.Linha("COM1"); }
  int64_t AgoraMs() { return bancada.Relogio().AgoraMs(); }
  // Commands the printer receives from now on.
  void Marca() { marca = impressora.Comandos.size(); }
  std::vector<std::string> Desde() const {
    return std::vector<std::string>(impressora.Comandos.begin() + static_cast<long>(marca), impressora.Comandos.end());
  }
  // The commands since the mark that are not state or register reads.
  std::vector<std::string> AcoesDesde() const {
    std::vector<std::string> r;
    for (const std::string& c : Desde())
      if (!(c == "28" || c == "23" || (c.size() == 3 && (c.rfind("27", 0) == 0 || c.rfind("29", 0) == 0))))
        r.push_back(c);
    return r;
  }
};

// The message (Windows-1252) of the exception E that `f` raises; a failure
// of the test when it raises nothing or something else.
template <class E, class F>
std::string Falha(F&& f) {
  try {
    f();
  } catch (const E& e) {
    return e.Message();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "outra exceção: " << e.what();
    return std::string();
  }
  ADD_FAILURE() << "nenhuma exceção";
  return std::string();
}

// `s` cut or blank-filled to `n` characters, as a field of a command.
inline std::string P(const std::string& s, size_t n) {
  std::string r = s.substr(0, std::min(n, s.size()));
  r.resize(n, ' ');
  return r;
}

}  // namespace vorn::teste
