#pragma once
// The printer's side of the classic Sweda text protocol, shared by the
// simulators of the printers that speak it (SimSweda, and SimQuattro, whose
// printer uses the same frame): the frames ESC "." command "}" taken from the
// bytes the host writes, the replies ".+" + counter + data + "}", the replies
// fixed in advance and the refusals a test sets, the time a print takes, and
// the block transfer of reports ("++" until ".]}"). What each printer does
// with a command is its own (Executa).
//
// Misbehaviours of the framework: Silencioso, AtrasoMs, TamanhoPedaco,
// PausaPedacoMs and Baud as everywhere; NakProximos answers the link fault
// "command not sent" (".-P002}"); CorrompeProximoCheck spoils the first byte
// of the next reply (the protocol has no check byte of its own).
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/Simulacao.h"

namespace vorn::sim {

// Fields of the replies, as the printers lay them out.
namespace campos_sweda {
// `v` zero-filled to `digitos` (its last digits when longer; 0 when negative).
std::string Num(int64_t v, int digitos);
// `s` cut or padded with blanks to `n`.
std::string Pad(const std::string& s, size_t n);
// Writes `texto` at the 1-based position, growing the reply with blanks.
void Poe(std::string& r, size_t pos, const std::string& texto);
bool Comeca(const std::string& s, const std::string& p);
}  // namespace campos_sweda

// The books the printers of this protocol keep alike: the open receipt's
// items (each with Cancelado), subtotal and amount paid, and the day's
// figures and rate totals, the rates numbered in the order the driver lists
// them (by position), as the day file numbers them.
template <class S, class Itens>
void LivrosDoCupomEDoDia(const S& s, const Itens& itens, int64_t subtotal, int64_t pago, Livros& l) {
  ContaItensDosLivros(l, itens);
  l.SubtotalCent = subtotal;
  l.PagoCent = pago;
  l.GrandeTotalCent = s.GrandeTotalCent;
  l.VendaBrutaCent = s.VendaBrutaCent;
  l.DescontosCent = s.DescontosCent;
  l.AcrescimosCent = s.AcrescimosCent;
  l.CancelamentosCent = s.CancelamentosCent[0] + s.CancelamentosCent[1];
  l.NaoFiscalCent = s.NaoFiscalDiaCent;
  l.CuponsCancelados = s.CuponsCancelados;
  l.NaoFiscaisCancelados = s.NaoFiscaisCancelados;
  auto ordem = s.Aliquotas;
  std::stable_sort(ordem.begin(), ordem.end(), [](const auto& a, const auto& b) { return a.Posicao < b.Posicao; });
  for (size_t i = 0; i < ordem.size(); ++i)
    l.Totalizadores[campos_sweda::Num(static_cast<int64_t>(i + 1), 2) + ordem[i].Tipo +
                    campos_sweda::Num(ordem[i].Centesimos, 4)] = ordem[i].TotalCent;
  l.Totalizadores["F1"] = s.SubstituicaoCent;
  l.Totalizadores["I1"] = s.IsencaoCent;
  l.Totalizadores["N1"] = s.NaoTributadoCent;
  l.Totalizadores["DT"] = s.DescontosCent;
  l.Totalizadores["AT"] = s.AcrescimosCent;
  l.Totalizadores["Can-T"] = l.CancelamentosCent;
}

class SimProtocoloSweda : public SimImpressora {
public:
  void Recebe(const std::string& bytes) override;
  void MudouDTR(bool nivel) override { DTR = nivel; }

  // The frame of a command, as the host must send it.
  static std::string Quadro(const std::string& cmd);

  int Contador = 1;  // the command counter of the replies

  // Printing ends at this moment (host clock, ms).
  int64_t ImprimindoAteMs = 0;
  int TempoImpressaoMs = 300;

  // A reply sent instead of the printer's own, once, for the next command
  // starting with the key.
  std::map<std::string, std::string> RespostasFixas;
  // Commands carried out whose reply is lost, once each: the next command
  // starting with the key runs and its answer never reaches the host.
  std::map<std::string, int> RespostasPerdidas;

  // ---- reports over the line ----
  std::vector<std::string> TextoRelatorio;
  int LinhasPorBloco = 2;
  bool RelatorioSemFim = false;  // never sends ".]}"

  // ---- what the printer saw ----
  std::vector<std::string> Comandos;   // command texts of every frame, in order
  std::vector<std::string> Respostas;  // what the printer answered to each (empty: nothing)
  std::vector<std::string> Impressos;  // lines printed in reports ("080")
  bool DTR = true;

protected:
  // What the printer does with a command of a frame it took.
  virtual void Executa(const std::string& cmd) = 0;
  // A frame was taken (its command is the last of Comandos).
  virtual void QuadroRecebido() {}

  // Sends a reply (spoiled first when CorrompeProximoCheck says so) and
  // notes it as the answer to the last command.
  void Envia(std::string resposta);
  // Sends the reply fixed for this command, if any (used once).
  bool EnviaRespostaFixa(const std::string& cmd);
  // The refusal of `recusas` (a map from leading characters to a record with
  // `Vezes`) that fits the command, the longest key winning: its reply is
  // sent and it is used up when Vezes reaches 0 (Vezes 0: always).
  template <class Mapa, class Texto>
  bool EnviaRecusa(Mapa& recusas, const std::string& cmd, Texto resposta) {
    auto achada = recusas.end();
    for (auto it = recusas.begin(); it != recusas.end(); ++it)
      if (campos_sweda::Comeca(cmd, it->first) && (achada == recusas.end() || it->first.size() > achada->first.size()))
        achada = it;
    if (achada == recusas.end()) return false;
    const std::string r = resposta(achada->second);
    if (achada->second.Vezes > 0 && --achada->second.Vezes == 0) recusas.erase(achada);
    Envia(r);
    return true;
  }

  std::string Contador4() const { return campos_sweda::Num(Contador, 4); }
  std::string Sucesso(const std::string& dados = "") const { return ".+" + Contador4() + dados + "}"; }

  void Imprime();
  bool Imprimindo() const;

  // A report begins: its first line (empty when none) goes with the reply
  // to the report command, the others block by block.
  std::string IniciaCaptura();
  bool Capturando() const { return capturando_; }
  void EncerraCaptura() { capturando_ = false; }
  // The reply to "++" while a report is being sent: the next lines, the
  // first after ".+" and the counter, each ending in "}", and ".]}" after the
  // last (then the transfer ends when `encerraNoFim`); "MAIS" for ever when
  // RelatorioSemFim.
  std::string BlocoRelatorio(bool encerraNoFim);

private:
  std::string entrada_;
  bool perdeResposta_ = false;
  std::vector<std::string> captura_;
  size_t capturaPos_ = 0;
  bool capturando_ = false;
};

}  // namespace vorn::sim
