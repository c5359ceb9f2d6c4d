#pragma once
// Files, folders, libraries and programs.
#include <string>
#include <vector>

namespace vorn {

// The program's folder: the executable's folder unless set (tests set it to a
// temporary folder). Ends without a separator.
std::string PastaPrograma();
void DefinePastaPrograma(const std::string& pasta);  // empty: back to the executable's

bool ArquivoExiste(const std::string& caminho);
bool ApagaArquivo(const std::string& caminho);
std::string PastaDoArquivo(const std::string& caminho);  // "" when none
std::string NomeDoArquivo(const std::string& caminho);
std::string JuntaCaminho(const std::string& pasta, const std::string& nome);
// Reads a whole file; false when it cannot.
bool LeArquivo(const std::string& caminho, std::string& conteudo);
// Writes a whole file atomically (temporary file in the same folder, flush,
// rename). Raises Exception naming the file on failure.
void GravaArquivoAtomico(const std::string& caminho, const std::string& conteudo);

// Dynamic libraries, never unloaded. nullptr when missing.
void* CarregaBiblioteca(const std::string& nome);
void* ObtemFuncao(void* biblioteca, const std::string& nome);

// Starts a program with an argument vector, never through a shell. With
// aguardar, waits for its end and returns its exit code; otherwise returns 0
// once started. -1 when it cannot start. pasta: working folder ("" = current).
int ExecutaProcesso(const std::string& programa, const std::vector<std::string>& args, bool aguardar,
                    const std::string& pasta);
// Splits a parameter text the way a Windows command line is split (blanks
// separate, double quotes group, \" is a quote), so every item reaches the
// program literally.
std::vector<std::string> SeparaParametros(const std::string& parametros);

}  // namespace vorn
