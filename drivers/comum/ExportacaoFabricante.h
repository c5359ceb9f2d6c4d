#pragma once
// What the journal exports through a maker's library share beyond the port
// hand-over (BibliotecaFabricante.h): the library is loaded from the program's
// own folder by its full path, and the files it writes land in a private
// working folder of the export, from which the result is copied onto the name
// the caller asked for. Used by Daruma, Sweda, Epson and FiscNET.
#include <string>

namespace vorn {

// The full path of a maker's library in the program's folder: the name as
// given ("Daruma32.dll"), else a shared object of its base name
// ("Daruma32.so", "libDaruma32.so"). When none is there, the first of those
// paths, so that loading fails instead of taking a library of the same name
// from wherever the system's search finds one first.
std::string BibliotecaNaPastaDoPrograma(const std::string& biblioteca);

// True when the program's folder holds the library in one of those forms.
bool BibliotecaExisteNaPastaDoPrograma(const std::string& biblioteca);

// ObtemFuncaoBiblioteca on the library of the program's folder; the error
// names the function and the library as the caller names it:
// "Erro ao carregar a função:<funcao> de: <biblioteca>".
void ObtemFuncaoFabricante(const std::string& biblioteca, const std::string& funcao, void*& ponteiro);

// A folder of one export's own, made with a unique name in the system's
// temporary folder: a library writing its fixed-name files there can neither
// take a user's file of the same name for its output nor overwrite or delete
// it. Removed with everything in it when the object ends.
class PastaTrabalho {
public:
  // Raises a plain Exception when the folder cannot be made.
  PastaTrabalho();
  ~PastaTrabalho();
  // The folder, without a trailing separator.
  const std::string& Caminho() const { return caminho_; }
  std::string Arquivo(const std::string& nome) const;
  // Removes the folder now (the destructor then does nothing).
  void Remove();
  PastaTrabalho(const PastaTrabalho&) = delete;
  PastaTrabalho& operator=(const PastaTrabalho&) = delete;

private:
  std::string caminho_;
};

// Copies a finished export onto the requested name as a whole (a failure
// half-way leaves the requested file as it was); the source stays as it is.
// Raises "Erro ao copiar: \r\n<origem>\r\npara\r\n<destino>".
void EntregaArquivo(const std::string& origem, const std::string& destino);

}  // namespace vorn
