#pragma once
// Files, folders, libraries and programs.
#include <functional>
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

// Test seam: a function told after each step of a file write has reached the
// disk, with the step and the file: "temporario" (the temporary copy of an
// atomic write, flushed, before its rename), "renomeado" (that rename),
// "apagado" (a file removed), "anexado" (an append flushed). Tests of a stop
// at any step end the process there. Unset (the default) nothing is called.
using AposPassoDeArquivo = std::function<void(const std::string& passo, const std::string& arquivo)>;
void DefineAposPassoDeArquivo(AposPassoDeArquivo f);
void AvisaPassoDeArquivo(const std::string& passo, const std::string& arquivo);

// Opens a file or device path for writing and returns its descriptor, or -1
// with errno set. The open never blocks: a FIFO without a reader, or a device
// that would make the caller wait, fails at once (ENXIO, EAGAIN...). A path
// under /dev/ is never created: a missing device is an error, not a new plain
// file. Other paths, those under /dev/shm/ (a memory folder of plain files)
// included, are created when missing; anexar appends, otherwise a regular
// file is emptied. Writes then block as usual.
int AbreParaEscrita(const std::string& caminho, bool anexar);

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
