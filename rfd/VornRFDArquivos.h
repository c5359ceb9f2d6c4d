#pragma once
// The RFD writer's file steps, each one whole or not at all, and the external
// signer. Only the writer (and its tests) include this.
#include <functional>
#include <string>
#include <vector>

namespace vorn::rfd {

// The write steps a test may make fail: "estado" (a state or settings file),
// "registro" (a log append, failing half-way through its bytes), "temporario"
// (the unsigned day file), "final" (the rename of the finished day file). The
// hook raises to make the step fail; nullptr removes it.
using FalhaInjetada = std::function<void(const std::string& passo)>;
void DefineFalhaInjetada(FalhaInjetada f);
// Called at each step (raises when a test asks it to).
void PassoGravacao(const std::string& passo);

// Replaces a whole state file (temporary file, flush, rename).
void GravaEstado(const std::string& arquivo, const std::string& conteudo);
// Appends text to a log and flushes it; a failure takes back whatever part
// was written and raises naming the file.
void AnexaRegistro(const std::string& arquivo, const std::string& texto);
// Whether a file is missing, empty or ends with a line end.
bool TerminaEmLinha(const std::string& arquivo);
// The size of a file, 0 when missing.
long long TamanhoArquivo(const std::string& arquivo);
// Writes a new file that only the owner can read (it must not exist).
void GravaArquivoPrivado(const std::string& arquivo, const std::string& conteudo);
// A new folder only the owner can enter, under `pai`; raises on failure.
std::string CriaPastaPrivada(const std::string& pai);
// Removes a folder and everything in it (no error when missing).
void RemovePasta(const std::string& pasta);
// Removes the private folders of signatures that never ended (the program
// stopped while signing), key files and all.
void RemovePastasPrivadas(const std::string& pai);
// How long the external signer may run (real time); tests shorten it.
int LimiteAssinaturaMs();
void DefineLimiteAssinaturaMs(int ms);

// Runs a program found through PATH with an argument vector (no shell), in
// the folder `pasta`, with standard input on /dev/null, and waits at most
// limiteMs of real time (then it is killed). Returns its exit code; -1 when it
// could not start, -2 when it ran out of time.
int ExecutaComLimite(const std::string& programa, const std::vector<std::string>& args, const std::string& pasta,
                     int limiteMs);

}  // namespace vorn::rfd

namespace vorn::rfd {

// Only the ASCII letters and digits of a text: what may become part of a path
// (a serial number or a maker code from a printer or a settings file can then
// never name another folder).
std::string SoLetrasDigitos(const std::string& texto);
// A whole number zero-filled to a record field; a value that is negative or
// does not fit raises naming the field (it is never cut to another number).
std::string NumeroCampo(long long valor, int largura, const std::string& campo);
// Money in whole cents (halves to the even neighbour).
long long Centavos(double valor);
// A date text, yyyymmdd or yyyymmddhhnnss; 0 when it is no date.
double DataDeTexto(const std::string& texto);

}  // namespace vorn::rfd
