// Every family's reply path under hostile replies: the handshake, the read
// loop with its completion test, the reply extraction, the status decoding and
// the decoders of counters and tables, driven through the component as an
// application drives it.
//
// The first byte of the input picks the model: the model of the table whose
// TVornECFModelo value it is, otherwise entry (byte modulo the table's size).
// The rest is split in two streams (FuzzedDataProvider): from its front, the
// bytes the printer answers to each frame the host writes, one piece per write
// (nothing once they run out: the printer falls silent); from its back, the
// choices of the run (settings, the operations and their arguments, the
// answers to the retry question). The line and the clock are simulated, so a
// time-out costs microseconds.
//
// Seeds live in fuzz/corpus/familias/, each named after its family
// ("bematech_...") and starting with its model's byte: a family joins with its
// seed files and nothing else.
//
// After every operation the rules of the command path must hold: the busy flag
// clear, the time-out and retry settings as they were, the print wait off;
// and only the library's own exceptions reach the caller (anything else
// escapes and the fuzzer reports it). A family may have rules of its own
// (Bematech: the expected reply length back to 0, the pure decoders).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ApoioFuzz.h"
#include "core/VornECF.h"
#include "drivers/VornECFModelos.h"
#include "drivers/bematech/VornECFBematech.h"
#include "sim/Familias.h"
#include "sim/Simulacao.h"

namespace {

using namespace vorn;

// VORN_FUZZ_RASTRO=1 prints each step of a run (to look at what an input does).
bool Rastro() {
  static const bool ligado = std::getenv("VORN_FUZZ_RASTRO") != nullptr;
  return ligado;
}

// The printer: answers every write with the next piece of the input.
class ImpressoraFuzz : public sim::SimImpressora {
public:
  explicit ImpressoraFuzz(FuzzedDataProvider& dados) : dados_(dados) {}
  void Recebe(const std::string&) override {
    if (dados_.remaining_bytes() == 0) return;
    std::string resposta = dados_.ConsumeRandomLengthString(4096);
    if (Rastro()) std::fprintf(stderr, "  quadro %zu: resposta de %zu bytes\n", Enviadas.size() + 1, resposta.size());
    Enviadas.push_back(resposta);
    Responde(resposta);
  }
  std::vector<std::string> Enviadas;

private:
  FuzzedDataProvider& dados_;
};

// The model the first byte picks.
TVornECFModelo ModeloEscolhido(uint8_t b) {
  const auto& tabela = TabelaModelos();
  for (const ModeloDriver& m : tabela)
    if (static_cast<int>(m.Modelo) == b) return m.Modelo;
  return tabela[b % tabela.size()].Modelo;
}

// The pure parts of the reply path, on every piece the printer sent.
void VerificaDecodificacaoBematech(TVornECFBematech& drv, const std::vector<std::string>& pecas) {
  static const int tamanhos[] = {-1, 0, 1, 2, 3, 6, 15, 20, 42, 186, 1925};
  for (const std::string& peca : pecas) {
    for (int t : tamanhos) {
      drv.SetTamanhoRespostaEsperado(t);
      std::string buffer = peca;
      TDateTime limite = 0;
      const bool completo = drv.VerificaFimLeitura(buffer, limite);
      // A fixed length is complete exactly when data and status pair are in.
      if (t >= 0) fuzz::Exige(completo == (buffer.size() >= static_cast<size_t>(t) + 2), "fim de leitura fixo");
      fuzz::Exige(buffer == peca, "VerificaFimLeitura mudou o buffer");
    }
    drv.SetTamanhoRespostaEsperado(0);
    const int st1 = peca.size() > 0 ? static_cast<uint8_t>(peca[0]) : 0;
    const int st2 = peca.size() > 1 ? static_cast<uint8_t>(peca[1]) : 0;
    for (bool status : {false, true}) {
      const std::string texto = TVornECFBematech::DescricaoErro(st1, st2, status);
      // The status command leaves out "Cupom aberto" and "Pouco papel".
      const int relatados = status ? (st1 & ~0x42) : st1;
      fuzz::Exige((relatados == 0 && st2 == 0) == texto.empty(), "DescricaoErro sem texto para um bit ligado");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const TVornECFModelo modelo = ModeloEscolhido(data[0]);
  FuzzedDataProvider d(data + 1, size - 1);

  {
    sim::Bancada bancada;
    ImpressoraFuzz impressora(d);
    bancada.Conecta("COM1", &impressora);

    const uint8_t flags = d.ConsumeIntegral<uint8_t>();
    const bool ativaPeloComponente = flags & 1;
    const bool reTentar = flags & 2;
    const bool comLog = flags & 4;
    const int timeOut = d.ConsumeIntegralInRange<int>(1, 3);
    impressora.AtrasoMs = d.ConsumeIntegral<uint8_t>() * 20;
    impressora.TamanhoPedaco = d.ConsumeIntegral<uint8_t>() % 8;
    impressora.PausaPedacoMs = d.ConsumeIntegral<uint8_t>() * 10;

    TVornECF ecf;
    ecf.SetModelo(modelo);
    ecf.SetPorta("COM1");
    // Settings the family's printer needs beyond model and port.
    if (const sim::FamiliaSimulada* familia = sim::FamiliaDoModelo(modelo); familia && familia->Prepara)
      familia->Prepara(ecf);
    ecf.SetIntervaloAposComando(0);
    if (comLog) ecf.SetArqLOG("/dev/null");
    ecf.SetReTentar(reTentar);
    ecf.SetTimeOut(timeOut);
    ecf.SetOnMsgPoucoPapel([](void*) {});
    // The person at the retry question: answers from the input, so a run that
    // keeps saying yes still ends with the input.
    ecf.SetOnMsgRetentar([&d](const std::string&, const std::string&, bool& resultado) {
      resultado = d.remaining_bytes() > 0 && d.ConsumeBool();
    });

    TVornECFClass* drv = ecf.ECF();
    fuzz::Exige(drv != nullptr, "driver do modelo");
    auto* bema = dynamic_cast<TVornECFBematech*>(drv);

    try {
      if (ativaPeloComponente)
        ecf.Ativar();
      else
        // The base's activation only opens the port: the getters then also
        // meet replies that the family's activation would have refused.
        drv->TVornECFClass::Ativar();
    } catch (const Exception& e) {
      if (Rastro()) std::fprintf(stderr, "ativação: %s\n", e.what());
    }
    if (Rastro()) std::fprintf(stderr, "modelo %d ativo: %d\n", static_cast<int>(modelo), drv->Ativo());

    auto regras = [&] {
      fuzz::Exige(!drv->AguardandoResposta(), "flag de ocupado ficou ligada");
      fuzz::Exige(drv->TimeOut() == timeOut, "TimeOut não restaurado");
      fuzz::Exige(drv->ReTentar() == reTentar, "ReTentar não restaurado");
      fuzz::Exige(!drv->AguardaImpressao(), "espera de impressão ficou ligada");
      if (bema) fuzz::Exige(bema->TamanhoRespostaEsperado() == 0, "tamanho esperado não voltou a 0");
    };
    regras();

    for (int passo = 0; passo < 12 && d.remaining_bytes() > 0; ++passo) {
      const int op = d.ConsumeIntegral<uint8_t>() % 48;
      if (Rastro()) std::fprintf(stderr, "op %d\n", op);
      try {
        switch (op) {
          case 0: ecf.NumSerie(); break;
          case 1: ecf.NumVersao(); break;
          case 2: ecf.SubModeloECF(); break;
          case 3: ecf.CNPJ(); break;
          case 4: ecf.IE(); break;
          case 5: ecf.IM(); break;
          case 6: ecf.Estado(); break;
          case 7: ecf.DataHora(); break;
          case 8: ecf.DataMovimento(); break;
          case 9: ecf.Arredonda(); break;
          case 10: ecf.SensorGaveta(); break;
          case 11: ecf.SensorCheque(); break;
          case 12: ecf.HorarioVerao(); break;
          case 13: ecf.Cliche(); break;
          case 14: ecf.NumUsuario(); break;
          case 15: ecf.NumECF(); break;
          case 16: ecf.NumLoja(); break;
          case 17: ecf.RetornaInfoECF(IntToStr(d.ConsumeIntegral<uint8_t>())); break;
          case 18: ecf.MudaHorarioVerao(d.ConsumeBool()); break;
          case 19: ecf.MudaArredondamento(d.ConsumeBool()); break;
          case 20: ecf.SensorPoucoPapel(); break;
          case 21: ecf.AbreCupom(); break;  // waits for the end of printing
          case 22: ecf.AbreGaveta(); break;
          case 23: {
            if (bema) {
              // A raw command with a chosen reply length (-1: ETX-ended).
              const int tamanho = d.ConsumeIntegralInRange<int>(-1, 40);
              bema->SetTamanhoRespostaEsperado(tamanho);
              try {
                bema->EnviaComando(d.ConsumeBool() ? std::string("\x13") : std::string("#\x11"));
              } catch (...) {
                bema->SetTamanhoRespostaEsperado(0);
                throw;
              }
            } else {
              // A raw command of a few printable bytes.
              std::string cmd = d.ConsumeRandomLengthString(8);
              for (char& c : cmd) c = static_cast<char>(0x20 + static_cast<uint8_t>(c) % 0x5F);
              if (cmd.empty()) cmd = "0";
              drv->EnviaComando(cmd);
            }
            break;
          }
          case 24:  // the printer drops or raises CTS
            if (impressora.Canal()) impressora.Canal()->DefineCTS(d.ConsumeBool());
            break;
          case 25: {
            const double qtd = d.ConsumeIntegralInRange<uint32_t>(0, 20000000) / 1000.0;
            const double preco = d.ConsumeIntegralInRange<uint32_t>(0, 2000000000) / 100.0;
            ecf.VendeItem("7891234567890", "ITEM DE TESTE", "01", qtd, preco);
            break;
          }
          case 26: ecf.LinhaRelatorioGerencial("LINHA DE RELATORIO\r\nSEGUNDA LINHA"); break;
          case 27: ecf.Desativar(); break;
          // Counters, totals and tables: packed BCD, register dumps, table texts.
          case 28: ecf.NumCupom(); break;
          case 29: ecf.Subtotal(); break;
          case 30: ecf.GrandeTotal(); break;
          case 31: ecf.TotalPago(); break;
          case 32: ecf.NumCRZ(); break;
          case 33: ecf.NumCCF(); break;
          case 34: ecf.VendaBruta(); break;
          case 35: ecf.TotalSubstituicaoTributaria(); break;
          case 36: ecf.LerAliquotas(); break;
          case 37: ecf.LerFormasPagamento(); break;
          case 38: ecf.LerComprovantesNaoFiscais(); break;
          case 39: ecf.LerRelatoriosGerenciais(); break;
          case 40: ecf.DadosUltimaReducaoZ(); break;
          case 41: {
            TLinhas linhas;
            ecf.LeituraXSerial(linhas);
            break;
          }
          case 42: ecf.NumUltimoItem(); break;
          case 43: ecf.NumCOOInicioDia(); break;
          case 44: ecf.DataHoraSwBasico(); break;
          case 45: {
            TLinhas linhas;
            ecf.LeituraMFDSerial(1, 2, linhas);
            break;
          }
          case 46: ecf.LerTotaisAliquota(); break;
          case 47: ecf.EfetuaPagamento("01", d.ConsumeIntegralInRange<uint32_t>(0, 100000000) / 100.0); break;
        }
      } catch (const Exception& e) {
        // The library's failures and refusals: what a caller must handle.
        if (Rastro()) std::fprintf(stderr, "  -> %s\n", e.what());
      }
      regras();
    }

    try {
      ecf.Desativar();
    } catch (const Exception&) {
    }
    if (bema) VerificaDecodificacaoBematech(*bema, impressora.Enviadas);
  }
  return 0;
}
