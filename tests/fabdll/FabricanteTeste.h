#pragma once
// What the stand-ins for the makers' export libraries (Daruma, Sweda, Epson,
// FiscNET) share. Each is built as a shared object under the maker's base
// name and records every call as one line in the file named by VORN_FAB_LOG:
//   <function>(<arg>|<arg>|...)
// then calls the observer a test may install (VornFabTeste_Observador). What
// a call answers is set by the environment:
//   VORN_FAB_<KEY>          its result (default: the library's success value)
//   VORN_FAB_<KEY>_ARQUIVO  "0": the call writes no output file
// Header-only: the stand-ins link nothing of the library under test.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#define FABDLL_EXPORTA extern "C" __attribute__((visibility("default")))

namespace fabteste {

inline void (*&Observador())(const char*) {
  static void (*f)(const char*) = nullptr;
  return f;
}

inline std::string Arg(const char* s) { return s ? std::string(s) : std::string("<nulo>"); }

inline std::string Junta(std::initializer_list<std::string> l) {
  std::string r;
  bool primeiro = true;
  for (const std::string& s : l) {
    if (!primeiro) r += "|";
    r += s;
    primeiro = false;
  }
  return r;
}

inline void Registra(const char* funcao, const std::string& argumentos) {
  if (const char* log = std::getenv("VORN_FAB_LOG")) {
    if (FILE* f = std::fopen(log, "ab")) {
      const std::string linha = std::string(funcao) + "(" + argumentos + ")\n";
      std::fwrite(linha.data(), 1, linha.size(), f);
      std::fclose(f);
    }
  }
  if (Observador()) Observador()(funcao);
}

inline int Resultado(const char* chave, int padrao) {
  const std::string nome = std::string("VORN_FAB_") + chave;
  const char* v = std::getenv(nome.c_str());
  if (!v || !*v) return padrao;
  return std::atoi(v);
}

inline bool GravaSaida(const char* chave) {
  const std::string nome = std::string("VORN_FAB_") + chave + "_ARQUIVO";
  const char* v = std::getenv(nome.c_str());
  return !(v && std::strcmp(v, "0") == 0);
}

inline void Grava(const std::string& caminho, const std::string& conteudo) {
  if (FILE* f = std::fopen(caminho.c_str(), "wb")) {
    std::fwrite(conteudo.data(), 1, conteudo.size(), f);
    std::fclose(f);
  }
}

}  // namespace fabteste

FABDLL_EXPORTA void VornFabTeste_Observador(void (*f)(const char* funcao)) { fabteste::Observador() = f; }
