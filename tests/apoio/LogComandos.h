#pragma once
// How the command log writes the bytes of a frame, written out independently
// of the library so tests can compare a log with the frames a simulator saw.
#include <string>
#include <vector>

#include "platform/Sistema.h"
#include "platform/Texto.h"

namespace vorn::sim {

inline std::string TraduzLog(const std::string& dados) {
  std::string r;
  for (unsigned char c : dados) {
    switch (c) {
      case 2: r += "[STX]"; break;
      case 3: r += "[ETX]"; break;
      case 6: r += "[ACK]"; break;
      case 10: r += "[LF]"; break;
      case 13: r += "[CR]"; break;
      case 27: r += "[ESC]"; break;
      case 255: r += "[FF]"; break;
      default:
        if (c >= 32 && c <= 127)
          r += static_cast<char>(c);
        else
          r += "[" + std::to_string(c) + "]";
    }
  }
  return r;
}

}  // namespace vorn::sim

namespace vorn::teste {

// The TX lines of a command log file (the frames as the log writes them).
inline std::vector<std::string> LinhasTX(const std::string& arquivo) {
  std::string conteudo;
  std::vector<std::string> tx;
  if (!LeArquivo(arquivo, conteudo)) return tx;
  for (const std::string& linha : LinhasDeTexto(conteudo))
    if (linha.rfind("            TX -> ", 0) == 0) tx.push_back(linha.substr(18));
  return tx;
}

// The frames a simulator received from the `desde`-th on, as the log writes
// them: what LinhasTX of the same exchanges must give.
inline std::vector<std::string> QuadrosComoNoLog(const std::vector<std::string>& quadros, size_t desde = 0) {
  std::vector<std::string> r;
  for (size_t i = desde; i < quadros.size(); ++i) r.push_back(sim::TraduzLog(quadros[i]));
  return r;
}

}  // namespace vorn::teste
