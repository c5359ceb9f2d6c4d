#pragma once
// Plain helper functions every part of the system uses. Positions are 1-based;
// a blank is the space character. None keeps state, none shows anything.
#include <cstdint>
#include <string>

#include "platform/DataHora.h"
#include "platform/Texto.h"

namespace vorn {

// Every message shown to a person or carried by an exception passes through
// here: Windows-1252 in, UTF-8 out.
std::string TextoLocal(const std::string& texto);

// Fixed-width fields: each first cuts the text to its FIRST Largura characters.
std::string CompletaDireita(const std::string& texto, int largura, char caractere = ' ');
std::string CompletaEsquerda(const std::string& texto, int largura, char caractere = ' ');
std::string CompletaCentro(const std::string& texto, int largura, char caractere = ' ');
std::string ZerosEsquerda(const std::string& texto, int largura);
std::string InteiroComZeros(int64_t valor, int digitos);
std::string Brancos(int n);
std::string DistribuiEspacos(const std::string& texto, int largura, char separador = '|', char caractere = ' ');

// Numbers and bits.
double TextoParaReal(const std::string& texto);  // EConvertError
double TextoParaRealPadrao(const std::string& texto, double padrao);
int64_t TruncaSeguro(double valor);
bool BitLigado(int64_t valor, int bit);
std::string InteiroParaBinario(int64_t valor, int digitos);
std::string BcdParaDigitos(const std::string& dados);
std::string HexaParaBytes(const std::string& texto);
std::string BytesParaHexa(const std::string& dados);
int SomaBytes(const std::string& dados);
void AcumulaCRC16(uint8_t b, uint16_t& crc);
uint16_t CalculaCRC16(const std::string& dados);

// Dates.
std::string DataParaAMD(TDateTime data);
std::string DataHoraParaAMD(TDateTime dataHora);
TDateTime AMDParaData(const std::string& texto);
TDateTime TextoParaDataHora(const std::string& texto, const std::string& formato);

// Characters.
bool EhLetra(char c);
bool EhDigito(char c);
bool SoLetras(const std::string& texto);
std::string ApenasDigitos(const std::string& texto);
char LetraSemAcento(char c);
std::string TextoImprimivel(const std::string& texto);

// Search and removal.
int PosicaoAPartir(const std::string& trecho, const std::string& texto, int inicio);
int PosicaoEnesima(const std::string& trecho, const std::string& texto, int n);
int PosicaoUltima(const std::string& trecho, const std::string& texto);
int ContaOcorrencias(const std::string& texto, const std::string& trecho);
std::string ApagaTexto(const std::string& trecho, const std::string& texto);
std::string ApagaTextos(const std::string& texto, const TLinhas& trechos);

// Escape forms.
std::string TextoParaCodigos(const std::string& dados);
std::string CodigosParaTexto(const std::string& texto);
std::string EscapaHexa(const std::string& dados);
std::string DesescapaHexa(const std::string& texto);

// Files, programs and libraries.
bool CopiaArquivo(const std::string& origem, const std::string& destino, bool falhaSeExistir);
// Appends (or writes) one line ended by CR LF. With `sincroniza` the line is
// on disk when the call returns; without it the line is only written (several
// lines that must reach the disk together go through TAnexoArquivo).
void GravaLinhaArquivo(const std::string& arquivo, const std::string& linha, bool anexar, bool sincroniza = true);
// Lines appended to one file over a short span (the lines of one command
// exchange): the file is opened at the first line and stays open, each line is
// written at once (a reader of the file sees it), and Conclui forces them all
// onto the disk with one sync and closes. A line that cannot be written whole
// is taken back and tried once more on a fresh open, as GravaLinhaArquivo does.
class TAnexoArquivo {
 public:
  TAnexoArquivo() = default;
  TAnexoArquivo(const TAnexoArquivo&) = delete;
  TAnexoArquivo& operator=(const TAnexoArquivo&) = delete;
  ~TAnexoArquivo() { Conclui(); }
  void GravaLinha(const std::string& arquivo, const std::string& linha);
  void Conclui();

 private:
  void Fecha();
  std::string arquivo_;
  int fd_ = -1;
  bool regular_ = false;
  bool pendente_ = false;
};
// How many times this process forced a file onto the disk (the tests and the
// bench count the syncs of the command log with it).
uint64_t SincronizacoesDeArquivo();
enum class TModoJanela { Normal, Oculta, Minimizada, Maximizada };
void ExecutaPrograma(const std::string& programa, const std::string& parametros, bool aguardar,
                     TModoJanela modo = TModoJanela::Normal);
// Loads the library by name (never unloaded) and binds the function; ponteiro
// is nullptr and the result false when either fails.
bool CarregaFuncaoDLL(const std::string& biblioteca, const std::string& funcao, void*& ponteiro);

}  // namespace vorn
