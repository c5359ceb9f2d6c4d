// SwedaSTX documents: the fiscal receipt, the X and Z readings and the
// drawer. Commands are a two-digit number and fields separated by "|": a
// "|" or a frame byte inside a text would move every field after it, so texts
// are cleaned and numbers and codes checked before anything is sent.
#include <cmath>

#include "core/VornUtil.h"
#include "platform/AoSair.h"
#include "drivers/comum/Campos.h"
#include "drivers/swedastx/SwedaSTXProtocolo.h"
#include "drivers/swedastx/VornECFSwedaSTX.h"

namespace vorn {

namespace {

// A text for one field: no control byte (an ETX would end the frame) and no
// "|" (it would start the next field).
std::string TextoSTX(const std::string& texto) {
  std::string r = TextoCampo(texto);
  for (char& c : r)
    if (c == '|') c = ' ';
  return r;
}

// A closing or payment message keeps its line breaks; every other control
// byte and the field separator go as blanks.
std::string MensagemSTX(const std::string& texto) {
  std::string r = texto;
  for (char& c : r) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (c == '|' || ((b < 32 || b == 127) && c != '\r' && c != '\n')) c = ' ';
  }
  return r;
}

// A number written with `decimais` decimals: finite, not negative and within
// the 12 integer digits the printer's fields hold.
std::string Valor(int decimais, double valor, const std::string& campo) {
  const int casas = std::max(0, std::min(decimais, 6));
  ValorCampo(valor, std::pow(10.0, casas), 12 + casas, campo);
  return swedastx::FormataValor(casas, valor);
}

// A code for a "|" field: printable, without the separator.
const std::string& Codigo(const std::string& codigo, int larguraMax, const std::string& campo) {
  CampoCodigo(codigo, 1, larguraMax, TipoCodigo::Imprimivel, campo);
  if (codigo.find('|') != std::string::npos) RecusaCampo(campo, codigo, "o ECF não aceita \"|\"");
  return codigo;
}

}  // namespace

std::string TVornECFSwedaSTX::EnviaImpressao(const std::string& cmd) {
  // A call refused because a command still waits must not touch the flag
  // that command runs with; otherwise the flag holds for this command only,
  // also when it fails before its read loop begins.
  if (AguardandoResposta()) return EnviaComando(cmd);
  AoSair restaura([this] { fpAguardaImpressao = false; });
  fpAguardaImpressao = true;
  return EnviaComando(cmd);
}

void TVornECFSwedaSTX::AbreCupom() {
  TVornECFConsumidor* c = Consumidor();
  if (c && !Trim(c->Documento).empty()) {
    EnviaComando("12|" + Copy(TextoSTX(Trim(c->Documento)), 1, 20) + "|" + Copy(TextoSTX(c->Nome), 1, 30) + "|" +
                 Copy(TextoSTX(c->Endereco), 1, 79) + "|0");
    c->Enviado = true;
  }
  // A paper-low condition of the new receipt is announced at once.
  fpUltimoAvisoPoucoPapel = 0;
  EnviaImpressao("01");
}

void TVornECFSwedaSTX::VendeItem(const std::string& codigo, const std::string& descricao,
                                 const std::string& aliquotaICMS, double qtd, double valorUnitario,
                                 double valorDescontoAcrescimo, const std::string& unidade,
                                 const std::string& tipoDescontoAcrescimo, const std::string& descontoAcrescimo) {
  if (qtd > 9999) throw EVornECFCMDInvalido("Quantidade deve ser inferior a 9999.");
  // Every field checked before the first command goes.
  const int casasQtd = std::max(0, std::min(fpDecimaisQtd, 6));
  if (ValorCampo(qtd, std::pow(10.0, casasQtd), 4 + casasQtd, "Quantidade") == 0)
    RecusaCampo("Quantidade", FloatToStr(qtd), "deve ser maior que zero");
  std::string cmd = "02|" + Valor(fpDecimaisQtd, qtd, "Quantidade") + "|" + Trim(Copy(TextoSTX(codigo), 1, 14)) +
                    "|" + Valor(fpDecimaisPreco, valorUnitario, "Preço Unitário") + "|" +
                    Trim(Copy(TextoSTX(unidade), 1, 2)) + "|" + Codigo(aliquotaICMS, 5, "Alíquota") + "|" +
                    Trim(Copy(TextoSTX(descricao), 1, 33));
  if (fsLetraFirmware > "D") cmd += "|A";
  std::string descAcr;
  if (valorDescontoAcrescimo > 0) {
    descAcr = std::string(AcrescimoNoItem(valorDescontoAcrescimo, descontoAcrescimo) ? "03" : "04") + "|" +
              Valor(2, valorDescontoAcrescimo, "Desconto/Acréscimo do Item") + (tipoDescontoAcrescimo == "%" ? "%" : "");
  } else if (!std::isfinite(valorDescontoAcrescimo)) {
    RecusaCampo("Desconto/Acréscimo do Item", "não numérico", "um número");
  }
  EnviaComando(cmd);
  // The item as the printer took it: the quantity and the price with the
  // decimals its fields hold (a two-decimal price field takes 2.675 as
  // 2,68), the total by its rounding.
  const int casasPreco = std::max(0, std::min(fpDecimaisPreco, 6));
  int64_t qtdEnviada = 0, precoEnviado = 0;
  const bool enviados = EscalaDecimal(qtd, casasQtd, qtdEnviada) && EscalaDecimal(valorUnitario, casasPreco, precoEnviado);
  if (enviados) RegistraItemEnviado(qtdEnviada, casasQtd, precoEnviado, casasPreco, Arredonda());
  if (!descAcr.empty()) {
    EnviaComando(descAcr);
    int64_t valor = 0;
    if (enviados && EscalaDecimal(valorDescontoAcrescimo, 2, valor)) {
      // A percentage is of the item total, to the nearest cent.
      const int64_t cent = tipoDescontoAcrescimo == "%" ? (ItemEnviado().TotalCent * valor + 5000) / 10000 : valor;
      RegistraDescontoAcrescimoEnviado(AcrescimoNoItem(valorDescontoAcrescimo, descontoAcrescimo) ? cent : -cent);
    }
  }
}

void TVornECFSwedaSTX::SubtotalizaCupom(double descontoAcrescimo, const std::string& /*mensagemRodape*/) {
  if (!std::isfinite(descontoAcrescimo)) RecusaCampo("Desconto/Acréscimo do Subtotal", "não numérico", "um número");
  if (descontoAcrescimo < 0)
    EnviaComando("55|" + Valor(2, std::fabs(descontoAcrescimo), "Desconto do Subtotal"));
  else if (descontoAcrescimo > 0)
    EnviaComando("54|" + Valor(2, descontoAcrescimo, "Acréscimo do Subtotal"));
  EnviaComando("64");
}

void TVornECFSwedaSTX::EfetuaPagamento(const std::string& codFormaPagto, double valor, const std::string& observacao,
                                       bool /*imprimeVinculado*/) {
  EnviaComando("06|" + Codigo(codFormaPagto, 2, "Forma de Pagamento") + "|" +
               Valor(2, valor, "Valor do Pagamento") + "|" + Copy(MensagemSTX(observacao), 1, 84));
}

void TVornECFSwedaSTX::FechaCupom(const std::string& observacao, int /*codigoExtra*/) {
  EnviaImpressao("07|" + Copy(MensagemSTX(observacao), 1, 800));
}

void TVornECFSwedaSTX::CancelaCupom() {
  EnviaComando("08");
  try {
    FechaRelatorio();
  } catch (const std::exception&) {
  }
}

void TVornECFSwedaSTX::CancelaItemVendido(int numItem) {
  EnviaComando("05|" + IntToStr(ValorCampo(numItem, 1, 4, "Número do Item")));
}

void TVornECFSwedaSTX::AbreGaveta() { EnviaComando("11"); }

void TVornECFSwedaSTX::LeituraX() {
  EnviaImpressao("15");
}

void TVornECFSwedaSTX::LeituraXSerial(TLinhas& linhas) {
  const std::string r = EnviaComando("15|TXT|CPWIN");
  linhas = LinhasDeTexto(swedastx::ExtraiDadosBlocos(r));
}

void TVornECFSwedaSTX::ReducaoZ(TDateTime dataHora) {
  std::string cmd = "16";
  if (dataHora != 0) {
    CampoData(dataHora, "Data/Hora da Redução Z", 1900, 9999);
    cmd += "|" + FormatDateTime("dd/mm/yyyy", dataHora) + "|" + FormatDateTime("hh:nn:ss", dataHora);
  }
  EnviaImpressao(cmd);
}

// The printer changes daylight saving time by itself: nothing to send.
void TVornECFSwedaSTX::MudaHorarioVerao() {}

void TVornECFSwedaSTX::MudaHorarioVerao(bool eHorarioVerao) {
  if (eHorarioVerao != HorarioVerao()) MudaHorarioVerao();
}

}  // namespace vorn
