#pragma once
// A simulated DataRegis printer: frames 0xFE, sequence, letter, count,
// parameters, check byte; the answers ACK CR (command taken: the host polls
// with "R" for its status), BS CR followed by data blocks (each taken by the
// host's EOT, the last one ended SUB CR) and EOT CR; the three firmware
// command sets ("03", "04", "05"/"06"); a fiscal receipt opened by its first
// item, payments, readings, reports, tables and cheques.
//
// A block is 0xFE, sequence, letter, number of data bytes, data, check byte
// (the sum of letter, count and data), CR or SUB CR. Its check byte can be
// any byte: by default the printer shapes its blocks, wherever it has a free
// choice, so that check bytes come out as CR and SUB, the bytes that end a
// block and a reply, and a host that ends a block at the first CR or SUB
// misreads them.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/ItensVendidos.h"
#include "sim/Simulacao.h"

namespace vorn {
class TVornECF;
}

namespace vorn::sim {

class SimDataRegis : public SimImpressora {
public:
  explicit SimDataRegis(const std::string& variante = "03");
  void Recebe(const std::string& bytes) override;

  // The frame of a command as the host must send it.
  static std::string Quadro(int seq, const std::string& cmd);
  // A data block as the printer sends it (ultimo: ended SUB CR).
  std::string Bloco(int seq, char letra, const std::string& dados, bool ultimo);
  // The check byte of a block of this letter and data.
  static uint8_t CheckBloco(char letra, const std::string& dados);
  // The byte that, appended to the data, gives the block this check byte.
  static char AcertaCheck(char letra, const std::string& dados, uint8_t alvo);

  // ---- identity ----
  std::string Variante;                  // "03", "04", "05", "06"
  std::string Versao() const { return "01." + Variante; }
  std::string NumECF = "007";
  std::string NumSerie03 = "123456";     // 6 characters (03/04)
  std::string NumSerieL = "DR12345";     // 7 characters (other)
  std::string CNPJ = "12345678000190";
  std::string IE = "123456789012";
  std::string Data = "14/12/26";
  int Hora = 10, Minuto = 0;
  bool Verao = false;

  // ---- state ----
  char EstadoLetra = 'L';
  bool PoucoPapel = false;
  bool GavetaAberta = false;
  int COO = 100, CRZ = 5, CRO = 2, CCF = 40, COOInicioDia = 90;
  // The day's books start at distinct values whose first and last digits
  // are not zero, so a field read one character off shows.
  int64_t GTCent = 3456789, VendaBrutaCent = 123451, CancCent = 2345, DescCent = 3451, AcrescCent = 4512;
  int64_t NaoFiscalDiaCent = 0;
  int CuponsCancelados = 0;
  std::vector<Livros> Reducoes;  // the Z records made, from the day's books
  Livros LivrosDaImpressora() const override;
  // The day's totals at zero, as after a Z (counters and the grand total
  // stay as they are).
  void NovoDia();
  struct Item {
    std::string Registro;
    int64_t TotalCent = 0;   // net of the item's own discount or increase
    bool Cancelado = false;
    int Aliquota = -1;       // index in Aliquotas (-1: a non-fiscal item)
  };
  std::vector<Item> Itens;
  // Every item sold, as decoded from its command.
  std::vector<ItemRegistrado> ItensVendidos;
  int64_t PagoCent = 0;
  bool DescontoAplicado = false;
  int64_t AjusteCent = 0;  // subtotal increase (+) or discount (-)
  bool UltimoCancelavel = false;
  struct Aliquota {
    char Letra;
    int Centesimos;
    int64_t TotalCent = 0;
  };
  std::vector<Aliquota> Aliquotas;
  struct Forma {
    std::string Descricao;
    bool Vinculado = true;
    int64_t TotalCent = 0;
  };
  std::vector<Forma> Formas;
  std::vector<std::string> CNFsQ;  // "q" types
  struct CNF {
    std::string Descricao;
    int64_t TotalCent = 0;
  };
  std::vector<CNF> CNFsW;  // "W" types, codes 90...
  std::vector<std::pair<int, std::string>> Unidades;  // (index, 2-char description)
  int ImpressaoMs = 300;
  int64_t ImprimindoAteMs = 0;
  int TamanhoBloco = 100;  // data bytes per block (at most)
  // Blocks shaped so that their check bytes are CR or SUB where the printer
  // has a free choice: where a long answer is cut into blocks, and the filler
  // (5th) character of the status answer, whose check bytes alternate
  // between CR and SUB.
  bool ChecksTerminadores = true;
  // The check byte of the next status answer, through its filler character
  // (-1: as ChecksTerminadores says).
  int ProximoCheckStatus = -1;
  // The check byte of the status answer after this many more is damaged
  // (-1: none).
  int CorrompeStatusDepoisDe = -1;
  // The next this many status answers are damaged.
  int StatusDefeituosos = 0;
  // After a Z the printer stays blocked (state letter 'X') until the next day.
  bool BloqueiaAposZ = false;

  // ---- misbehaviour ----
  std::map<std::string, char> Erros;  // command letters (prefix) -> status letter of its next answer
  bool EsperaAntes = false;           // an extra BS CR before data answers
  std::map<std::string, std::string> Respostas;  // command -> the data of its next answer, as sent
  // command -> the data of each block of its next answer, as sent
  std::map<std::string, std::vector<std::string>> RespostasEmBlocos;

  // ---- what the printer saw ----
  std::vector<std::string> Comandos;  // command texts of valid frames
  std::vector<int> Sequencias;
  int EOTs = 0;
  int Polls = 0;

private:
  void Executa(int seq, const std::string& cmd);
  bool ExecutaAcao(const std::string& cmd, char& erro);
  bool Dados(const std::string& cmd, std::string& dados);
  std::string Status();
  // The data of a long answer cut into the data of its blocks.
  std::vector<std::string> Cortes(char letra, const std::string& dados) const;
  bool Imprimindo() const;
  void Imprime();
  void FechaSeQuitado();
  // Moves the rates of the open receipt by a subtotal discount (negative) or
  // increase, in proportion, the rest on the last.
  void Rateia(int64_t centavos);
  void ReduzZ();
  std::vector<int64_t> aliquotasCupom_;  // net per rate of the open receipt
  std::vector<int64_t> aliquotasUltimo_; // the same for the last receipt closed
  // The payments (method, cents) of the open and of the last receipt: a
  // cancel takes them back off their methods' totals.
  std::vector<std::pair<size_t, int64_t>> pagamentosCupom_, pagamentosUltimo_;
  int64_t totalUltimoCent_ = 0;
  int64_t subtotalFechadoCent_ = 0, pagoFechadoCent_ = 0;
  int itensFechados_ = 0, cancFechados_ = 0;
  Livros::Documento ultimoDoc_ = Livros::Nenhum;
  int64_t TotalCupom() const;
  std::string entrada_;
  std::vector<std::string> pendentes_;  // blocks not yet sent (each waits for an EOT)
  char statusPendente_ = 'K';
  int statusEnviados_ = 0;
};

// The harnesses' preparation of a DataRegis component: the driver keeps its
// state file in the program's folder, and a folder the test did not choose
// (the executable's own) becomes a temporary folder of this process. A folder
// the test set stays.
void PreparaPastaDataRegis(TVornECF& ecf);

}  // namespace vorn::sim
