#pragma once
// Shared pieces of the fuzz targets: a private temporary folder for the
// targets that read files, and the check that stops the run when a rule the
// library promises is broken (the fuzzer then keeps the input that broke it).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace vorn::fuzz {

// Stops the run: a broken promise is a finding like a crash.
[[noreturn]] inline void Falha(const char* regra) {
  std::fprintf(stderr, "\n*** regra violada: %s\n", regra);
  std::fflush(stderr);
  std::abort();
}

inline void Exige(bool condicao, const char* regra) {
  if (!condicao) Falha(regra);
}

// A folder of this process, created on first use and removed at exit.
inline const std::string& PastaTemporaria() {
  static const std::string pasta = [] {
    std::string modelo = (std::filesystem::temp_directory_path() / "vornfuzz-XXXXXX").string();
    if (!::mkdtemp(modelo.data())) Falha("mkdtemp");
    static std::string removida;
    removida = modelo;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(removida, ec);
    });
    return modelo;
  }();
  return pasta;
}

// Writes a file plainly (the targets need no atomic replacement, only speed).
inline void GravaArquivo(const std::string& caminho, const std::string& conteudo) {
  std::ofstream f(caminho, std::ios::binary | std::ios::trunc);
  f.write(conteudo.data(), static_cast<std::streamsize>(conteudo.size()));
  if (!f) Falha("gravando arquivo temporário");
}

}  // namespace vorn::fuzz
