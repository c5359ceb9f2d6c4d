// The Bematech reply path under hostile replies: the handshake byte, the read
// loop with its completion test, the reply extraction, the status decoding and
// the decoders of the information variables, driven through the component as
// an application drives it.
//
// The input is split in two streams (FuzzedDataProvider): from its front, the
// bytes the printer answers to each frame the host writes, one piece per write
// (nothing once they run out: the printer falls silent); from its back, the
// choices of the run (settings, the operations and their arguments, the
// answers to the retry question). The line and the clock are simulated, so a
// time-out costs microseconds.
//
// After every operation the rules of the command path must hold: the busy flag
// clear, the time-out and retry settings as they were, the print wait off, the
// expected reply length back to 0; and only the library's own exceptions reach
// the caller (anything else escapes and the fuzzer reports it).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ApoioFuzz.h"
#include "core/VornECF.h"
#include "drivers/bematech/VornECFBematech.h"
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

// The driver with a way in that skips the activation probe, so the getters
// also meet replies that an activation would have refused.
class BematechFuzz : public TVornECFBematech {
public:
  using TVornECFBematech::TVornECFBematech;
  void AbreSemSondar() { TVornECFClass::Ativar(); }
};

// The pure parts of the reply path, on every piece the printer sent.
void VerificaDecodificacao(BematechFuzz& drv, const std::vector<std::string>& pecas) {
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
  FuzzedDataProvider d(data, size);

  DefineFabricaDriver([](TVornECFModelo modelo, TVornECF* owner) -> std::unique_ptr<TVornECFClass> {
    if (modelo == ecfBematech) return std::make_unique<BematechFuzz>(owner);
    return nullptr;
  });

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
    ecf.SetModelo(ecfBematech);
    ecf.SetPorta("COM1");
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

    auto* drv = dynamic_cast<BematechFuzz*>(ecf.ECF());
    fuzz::Exige(drv != nullptr, "driver de teste");

    try {
      if (ativaPeloComponente)
        ecf.Ativar();
      else
        drv->AbreSemSondar();
    } catch (const Exception& e) {
      if (Rastro()) std::fprintf(stderr, "ativação: %s\n", e.what());
    }
    if (Rastro()) std::fprintf(stderr, "ativo: %d\n", drv->Ativo());

    auto regras = [&] {
      fuzz::Exige(!drv->AguardandoResposta(), "flag de ocupado ficou ligada");
      fuzz::Exige(drv->TimeOut() == timeOut, "TimeOut não restaurado");
      fuzz::Exige(drv->ReTentar() == reTentar, "ReTentar não restaurado");
      fuzz::Exige(!drv->AguardaImpressao(), "espera de impressão ficou ligada");
      fuzz::Exige(drv->TamanhoRespostaEsperado() == 0, "tamanho esperado não voltou a 0");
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
            // A raw command with a chosen reply length (-1: ETX-ended).
            const int tamanho = d.ConsumeIntegralInRange<int>(-1, 40);
            drv->SetTamanhoRespostaEsperado(tamanho);
            try {
              drv->EnviaComando(d.ConsumeBool() ? std::string("\x13") : std::string("#\x11"));
            } catch (...) {
              drv->SetTamanhoRespostaEsperado(0);
              throw;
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
    VerificaDecodificacao(*drv, impressora.Enviadas);
  }

  DefineFabricaDriver({});
  return 0;
}
