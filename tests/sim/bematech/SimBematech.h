#pragma once
// A simulated Bematech fiscal printer: the printer's side of the framed
// protocol (STX, NBL, NBH, ESC + command, CSL, CSH), the handshake byte, the
// fixed-length replies (data, then ST1 ST2) and the variable-length ones
// (ST1 ST2, then data ended by ETX), the information variables ("#" + n), the
// status command 0x13 with the end-of-printing handshake, and the sensors.
//
// Commands are dispatched by their leading bytes through `Comandos`: a handler
// registered under two bytes (">0") wins over one registered under the first
// byte alone ('#'). Other printer features (receipts, tables, readings) add
// their handlers there and keep their state in plain members of a subclass or
// of this class.
//
// Bematech replies carry no check bytes of their own: the byte the host checks
// is the handshake, so CorrompeProximoCheck corrupts the next handshake byte
// (the frame is then not executed).
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sim/Simulacao.h"

namespace vorn::sim {

class SimBematech : public SimImpressora {
public:
  // What a command handler answers.
  struct Resposta {
    std::string Dados;        // data bytes (already encoded: raw or packed BCD)
    bool Variavel = false;    // status pair first, then Dados and ETX
    uint8_t St1 = 0;          // status bits of this command, OR-ed with the printer's
    uint8_t St2 = 0;
    bool SemDados = false;    // status pair only (a refused command)
    int AtrasoMs = 0;         // processing time before the reply
    bool Mudo = false;        // ignores the frame: not even the handshake byte
    bool SoHandshake = false; // the handshake byte and nothing after it
    bool SoPrimeiroStatus = false;  // the handshake and ST1, the pair cut short
    // The handshake byte arrives garbled (ACK with its top bit set); the rest
    // of the reply follows after AtrasoMs, as it does on a live line.
    bool HandshakeEstragado = false;
  };
  // `cmd` holds the command bytes after ESC.
  using Tratador = std::function<Resposta(const std::string& cmd)>;

  // Bits of information 17 (fiscal flags) and of information 65 ("#A").
  static constexpr uint8_t F17Venda = 0x01;
  static constexpr uint8_t F17Pagamento = 0x02;
  static constexpr uint8_t F17HorarioVerao = 0x04;
  static constexpr uint8_t F17Bloqueada = 0x08;
  static constexpr uint8_t F17CancelamentoPermitido = 0x20;
  static constexpr uint8_t F65NaoFiscal = 0x01;
  static constexpr uint8_t F65Relatorio = 0x02;
  static constexpr uint8_t F65Vinculado = 0x04;

  SimBematech();

  // Identity presets.
  // New generation (information 41 and up), thermal head with electronic journal.
  void ConfiguraNovaGeracaoTermica();
  // Old generation: no information from 40 on, version in information 1.
  void ConfiguraGeracaoAntiga();
  // The new generation (thermal) or the old one.
  void ConfiguraGeracao(bool nova) {
    if (nova)
      ConfiguraNovaGeracaoTermica();
    else
      ConfiguraGeracaoAntiga();
  }

  void Recebe(const std::string& bytes) override;
  // The books come from the documents and tables units (SimBematechTabelas
  // sets FonteLivros); a bare protocol simulator keeps none.
  Livros LivrosDaImpressora() const override { return FonteLivros ? FonteLivros() : Livros{}; }
  std::function<Livros()> FonteLivros;

  // Packed BCD of a text of decimal digits (an odd count gets a leading 0).
  static std::string BCD(const std::string& digitos);
  // The frame of a command, as the host must send it.
  static std::string Quadro(const std::string& cmd);
  // Expected data length and form of information n (the printer's table).
  static int TamanhoInformacao(int n);
  static bool InformacaoBCD(int n);

  // ---- identity ----
  bool NovaGeracao = true;
  std::string Versao = "010300";          // information 41 (new) or 1 (old), digits
  std::string NumSerie = "4708100200000123456";  // information 40 (new) or 0 (old)
  std::string Fabricante = "BEMATECH";    // characters 1-15 of information 60
  std::string SubModelo = "MP-4000 TH FI";  // characters 16-35 of information 60
  std::string VersaoMFD = "0103000";      // characters 36-42 of information 60
  std::string NumECF = "0001";            // information 14 (digits)
  std::string NumLoja = "0001";           // information 15
  std::string NumUsuario = "0001";        // information 11
  std::string CNPJ = "12.345.678/0001-95";  // information 42 / characters 1-18 of 2
  std::string IE = "123.456.789.110";     // information 43 / characters 19-33 of 2
  std::string IM = "9876543";             // information 44
  std::string Cliche = "LOJA DE TESTE LTDA";  // information 13
  std::string DataHora = "141226100000";  // information 23, ddmmyyhhnnss
  std::string DataMovimento = "000000";   // information 27, ddmmyy
  uint8_t FlagsFiscais = 0;               // information 17
  // The date ("ddmmyy") of the Z that blocked the printer: the block lasts
  // until the printer's calendar leaves that day.
  std::string DiaDoBloqueio;
  uint8_t FlagsDocumento = 0;             // information 65 ("#A")
  uint8_t Arredonda = 0;                  // information 28
  uint8_t Gaveta = 0;                     // 0x17: 0 closed
  uint8_t SensorCheque = 0;               // ">0": bit 5 set = no cheque
  std::string TextoPAF;                   // the 84 characters of the last ">@"
  // Other information variables, as the bytes the printer sends (raw or BCD);
  // an absent one answers zeros of its length.
  std::map<int, std::string> Informacoes;
  // Information numbers this printer does not know (answered with "Comando
  // inexistente" and no data); the old generation adds 40 and up.
  std::set<int> InformacoesInexistentes;

  // ---- status ----
  bool PoucoPapel = false;
  bool FimPapel = false;
  uint8_t St1Extra = 0;  // OR-ed into every status pair
  uint8_t St2Extra = 0;
  // Printing ends at this moment (host clock, ms). While it prints, the status
  // command is acknowledged but gets no status pair.
  int64_t ImprimindoAteMs = 0;
  void Imprime(int ms);

  // ---- what the printer saw ----
  std::vector<std::string> ComandosRecebidos;  // command bytes after ESC, of accepted frames
  std::vector<int64_t> InstantesQuadros;       // host clock (ms) when each frame of Quadros arrived
  std::vector<std::string> Respostas;          // what followed the handshake, per accepted frame

  // Drops or raises CTS on the host side.
  void DefineCTS(bool nivel);

  std::map<std::string, Tratador> Comandos;

  // The status pair the printer adds to every reply.
  uint8_t St1Base() const;
  uint8_t St2Base() const { return St2Extra; }

protected:
  virtual void Executa(const std::string& cmd);
  Resposta Informacao(int n);
  // Bytes of information n from the printer's state (false: unknown here).
  virtual bool InformacaoEstado(int n, std::string& dados);

private:
  std::string entrada_;
};

}  // namespace vorn::sim
