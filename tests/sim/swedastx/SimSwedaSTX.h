#pragma once
// A simulated SwedaSTX printer: frames STX, sequence, command, ETX, byte sum;
// the handshake byte; reply blocks ("+" done, "-" refused, ">" data, "!"
// unsolicited status) each waiting for the host's ACK (a NAK has it sent
// again); the information registers of command "34|id"; the status poll
// "34"; and a fiscal receipt with its counters.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sim/ItensVendidos.h"
#include "sim/Simulacao.h"

namespace vorn::sim {

class SimSwedaSTX : public SimImpressora {
public:
  SimSwedaSTX();
  void Recebe(const std::string& bytes) override;

  // The frame of a command as the host must send it.
  static std::string Quadro(uint8_t seq, const std::string& cmd);
  // A reply block.
  static std::string Bloco(uint8_t seq, const std::string& tarefa, char tipo, const std::string& codigoOuNada,
                           const std::string& dados);

  // ---- identity ----
  std::string NumSerie = "SW031300000000001234";
  std::string Versao = "01.00.05";
  char LetraFirmware = 'E';
  std::string Loja = "00001";
  std::string ECF = "0001";
  bool DuasCasasPreco = true;   // "S" at H2 10
  bool CasaExtraPreco = false;  // "S" at H2 11
  std::string DecimaisQtd = "3";  // U2 1
  std::string DataHora = "14/12/2026 10:00:00";
  bool Verao = false;

  // ---- state ----
  char Grupo = 'A';
  char EstadoLetra = 'A';
  bool Gaveta = false;
  bool PoucoPapel = false;
  int CRO = 1, CCF = 0, COO = 100, CRZ = 0;
  int64_t SubtotalCent = 0, PagoCent = 0;
  bool EmPagamento = false;
  struct Item {
    std::string Codigo, Descricao, Aliquota;
    int64_t TotalCent = 0;
    int64_t DescontoCent = 0;  // discount (positive) or surcharge (negative) on the item
    bool Cancelado = false;
  };
  // The printer rounds the item total on firmware letters after "D", else
  // truncates it.
  bool ArredondaItem() const { return LetraFirmware > 'D'; }

  // ---- the day's books (the printer keeps them; the driver cannot read
  // them: its registers give no totals) ----
  int64_t GrandeTotalCent = 3456789;
  int64_t VendaBrutaCent = 0, DescontosCent = 0, AcrescimosCent = 0, CancelamentosCent = 0;
  std::map<std::string, int64_t> TotaisAliquota;  // by the rate code as sent
  std::map<std::string, int64_t> TotaisPagamento; // by the payment code as sent
  int CuponsCancelados = 0;
  std::vector<Livros> Reducoes;  // the Z records made, from the day's books
  Livros LivrosDaImpressora() const override;
  std::vector<Item> Itens;
  // Every item sold, as decoded from its command.
  std::vector<ItemRegistrado> ItensVendidos;
  std::string Consumidor;  // the last "12" command's fields
  std::set<std::string> AliquotasInexistentes;
  int ImpressaoMs = 300;       // printing time after a printing command
  int64_t ImprimindoAteMs = 0;
  std::vector<std::string> LinhasLeituraX = {"LEITURA X", "GRANDE TOTAL: 0,00", "FIM"};

  // ---- misbehaviour ----
  std::string RuidoAntes;        // bytes sent before the next reply
  bool StatusAntes = false;      // an unsolicited "!" block before the next reply
  bool SequenciaErradaAntes = false;  // a block with another sequence before the next reply
  std::map<std::string, int> Erros;   // command number -> return code of its next reply
  int AckDoHandshake = 0x06;     // the byte that acknowledges frames
  int FalhasHandshake = 0;       // answer the next n frames with AckDoHandshake, then ACK
  int CorrompeBlocos = 0;        // corrupt the check byte of the next n blocks sent
  bool SoReconhece = false;      // acknowledge every frame, then send no block

  // ---- what the printer saw ----
  std::vector<std::string> Comandos;  // command texts of accepted frames
  std::vector<uint8_t> Sequencias;
  int AcksRecebidos = 0, NaksRecebidos = 0;

private:
  void Executa(uint8_t seq, const std::string& cmd);
  void EnviaProximo();
  std::string Registro(const std::string& id) const;
  std::string StatusDados() const;
  bool Imprimindo() const;
  void Imprime();
  std::string entrada_;
  void Rateia(int64_t centavos);
  std::map<std::string, int64_t> aliquotasCupom_;
  std::map<std::string, int64_t> pagamentosCupom_;
  int64_t subtotalFechadoCent_ = 0, pagoFechadoCent_ = 0;
  bool aberto_ = false;
  std::vector<std::string> pendentes_;  // blocks waiting to go, the first one sent and awaiting ACK
};

}  // namespace vorn::sim
