/*
 * Finds a maker's library in the program's own folder, loads named functions from it, and gives
 * each export a private temporary folder plus a copy step to deliver the result. Candidatas builds
 * the paths to try: the name as given, then its base name as a shared object with and without a
 * "lib" prefix. BibliotecaNaPastaDoPrograma and BibliotecaExisteNaPastaDoPrograma test those paths
 * in that order. ObtemFuncaoFabricante resolves one function through that path. PastaTrabalho owns
 * a folder made by mkdtemp and deletes it, with its contents, in Remove or the destructor.
 */
#include "drivers/comum/ExportacaoFabricante.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "core/VornUtil.h"
#include "drivers/comum/BibliotecaFabricante.h"
#include "platform/Excecoes.h"
#include "platform/Sistema.h"

namespace vorn {

namespace {

std::vector<std::string> Candidatas(const std::string& biblioteca) {
  const std::string pasta = PastaPrograma();
  std::string base = NomeDoArquivo(biblioteca);
  const size_t ponto = base.rfind('.');
  // The dot must sit past the first character to count as an extension: ".x" keeps its whole name
  // as the base and gives ".x.so", while "abc" with no dot gives "abc", "abc.so" and "libabc.so".
  if (ponto != std::string::npos && ponto > 0) base.erase(ponto);
  return {JuntaCaminho(pasta, NomeDoArquivo(biblioteca)), JuntaCaminho(pasta, base + ".so"),
          JuntaCaminho(pasta, "lib" + base + ".so")};
}

}  // namespace

std::string BibliotecaNaPastaDoPrograma(const std::string& biblioteca) {
  const std::vector<std::string> c = Candidatas(biblioteca);
  for (const std::string& caminho : c)
    if (ArquivoExiste(caminho)) return caminho;
  return c.front();
}

bool BibliotecaExisteNaPastaDoPrograma(const std::string& biblioteca) {
  for (const std::string& caminho : Candidatas(biblioteca))
    if (ArquivoExiste(caminho)) return true;
  return false;
}

void ObtemFuncaoFabricante(const std::string& biblioteca, const std::string& funcao, void*& ponteiro) {
  // A pointer already filled is left as it is, so callers can ask for the same function on every
  // use and only the first call loads it.
  if (ponteiro) return;
  try {
    ObtemFuncaoBiblioteca(BibliotecaNaPastaDoPrograma(biblioteca), funcao, ponteiro);
  } catch (const Exception&) {
    // On failure the pointer is cleared before raising, so the next call tries the load again
    // instead of returning early.
    ponteiro = nullptr;
    throw Exception("Erro ao carregar a função:" + funcao + " de: " + biblioteca);
  }
}

PastaTrabalho::PastaTrabalho() {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  // Without a system temporary folder, "/tmp" is used.
  if (ec) base = "/tmp";
  std::string modelo = (base / "vorn_exporta_XXXXXX").string();
  // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable NUL-terminated buffer
  // and cannot take the string's own storage.
  std::vector<char> nome(modelo.begin(), modelo.end());
  nome.push_back('\0');
  if (!::mkdtemp(nome.data()))
    throw Exception("Não foi possível criar a pasta de trabalho em: " + base.string());
  caminho_ = nome.data();
}

PastaTrabalho::~PastaTrabalho() { Remove(); }

std::string PastaTrabalho::Arquivo(const std::string& nome) const { return JuntaCaminho(caminho_, nome); }

void PastaTrabalho::Remove() {
  // Remove clears the path once done, so calling it again or letting the destructor run afterwards
  // does nothing; removal errors are swallowed through the error_code.
  if (caminho_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(caminho_, ec);
  caminho_.clear();
}

void EntregaArquivo(const std::string& origem, const std::string& destino) {
  if (!CopiaArquivo(origem, destino, false))
    throw Exception("Erro ao copiar: \r\n" + origem + "\r\n" + "para" + "\r\n" + destino);
}

}  // namespace vorn
