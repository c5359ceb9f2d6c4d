// The emulation driver for the whole-day run. Its "printer" is its own state
// file, so the day starts from a state file written here: the tables the day
// needs (the FF, NN and II totals, then 18 % at position 04; cash 01 and the
// card 02; the non-fiscal types of a withdrawal, a supply and a receipt) and
// books already moved by a day's sales.
//
// The component never activates the RFD writer for this model (activation
// skips it for the emulation driver), so the run has no day file to compare:
// only the emulator's own books are checked. The emulator keeps no day totals
// of discounts, surcharges or cancellations, so those are not compared.
#include <memory>

#include "drivers/naofiscal/VornECFNaoFiscal.h"
#include "platform/Ini.h"
#include "platform/Sistema.h"
#include "sim/DiaInteiro.h"
#include "sim/naofiscal/SimNaoFiscal.h"

namespace vorn::sim {

namespace {

void EscreveEstadoDia(const std::string& arquivo) {
  TIniFile ini(arquivo);
  const std::string v = "Variaveis";
  ini.WriteInteger(v, "Estado", estLivre);
  ini.WriteString(v, "Aviso_Legal", "SIM");
  ini.WriteString(v, "NumECF", "001");
  ini.WriteString(v, "NumSerie", "VORN01NF150320261000 ");
  ini.WriteInteger(v, "CRO", 2);
  ini.WriteInteger(v, "NumCupom", 123);
  ini.WriteInteger(v, "NumGNF", 12);
  ini.WriteInteger(v, "NumGRG", 3);
  ini.WriteInteger(v, "NumCDC", 1);
  ini.WriteInteger(v, "NumCCF", 45);
  ini.WriteInteger(v, "ReducoesZ", 31);
  ini.WriteInteger(v, "COOInicial", 101);
  ini.WriteInteger(v, "COOFinal", 123);
  // The rates' totals make the day's gross sale so far.
  const struct {
    const char* descricao;
    double aliquota;
    double total;
  } aliquotas[] = {{"FF", 0, 3.41}, {"NN", 0, 2.67}, {"II", 0, 1.53}, {"T18", 18, 150.17}};
  double bruta = 0;
  for (int i = 0; i < 4; ++i) {
    const std::string s = i < 10 ? "Aliquota0" + std::to_string(i) : "Aliquota" + std::to_string(i);
    ini.WriteString(s, "Descricao", aliquotas[i].descricao);
    ini.WriteFloat(s, "Aliquota", aliquotas[i].aliquota);
    ini.WriteBool(s, "ISS", false);
    ini.WriteFloat(s, "TotalDia", aliquotas[i].total);
    bruta += aliquotas[i].total;
  }
  ini.WriteFloat(v, "VendaBruta", bruta);
  ini.WriteFloat(v, "GrandeTotal", 12345.67);
  ini.WriteString("Forma_Pagamento00", "Indice", "01");
  ini.WriteString("Forma_Pagamento00", "Descricao", "DINHEIRO");
  ini.WriteFloat("Forma_Pagamento00", "TotalDia", 97.21);
  ini.WriteString("Forma_Pagamento01", "Indice", "02");
  ini.WriteString("Forma_Pagamento01", "Descricao", "CARTAO");
  ini.WriteFloat("Forma_Pagamento01", "TotalDia", 121.01);
  ini.WriteString("Comprovante_nao_Fiscal00", "Indice", "01");
  ini.WriteString("Comprovante_nao_Fiscal00", "Descricao", "SANGRIA");
  ini.WriteFloat("Comprovante_nao_Fiscal00", "TotalDia", 11.13);
  ini.WriteString("Comprovante_nao_Fiscal01", "Indice", "02");
  ini.WriteString("Comprovante_nao_Fiscal01", "Descricao", "SUPRIMENTO");
  ini.WriteFloat("Comprovante_nao_Fiscal01", "TotalDia", 5.31);
  ini.WriteString("Comprovante_nao_Fiscal02", "Indice", "03");
  ini.WriteString("Comprovante_nao_Fiscal02", "Descricao", "RECEBIMENTO");
  ini.WriteFloat("Comprovante_nao_Fiscal02", "TotalDia", 2.17);
}

ConjuntoDia DiaNaoFiscal() {
  ConjuntoDia c;
  c.Familia = "naofiscal";
  c.Modelo = ecfNaoFiscal;
  c.CriaImpressora = [] { return std::unique_ptr<SimImpressora>(std::make_unique<SimNaoFiscal>()); };
  c.Prepara = [](TVornECF& ecf) {
    const std::string pasta = NovaPastaEstadoNaoFiscal();
    DefinePastaPrograma(pasta);
    EscreveEstadoDia(JuntaCaminho(pasta, "VornECF001.INI"));
    if (auto* driver = dynamic_cast<TVornECFNaoFiscal*>(ecf.ECF()))
      driver->OnAvisoUso = [](const std::string&) { return true; };
  };
  c.SemRFD = "o componente não ativa o RFD com o driver de emulação";
  c.Aliquota = "04";
  c.TipoNaoFiscal = "03";
  c.Pagamento1 = "01";
  c.Pagamento2 = "02";
  return c;
}

}  // namespace

REGISTRA_CONJUNTO_DIA(DiaNaoFiscal());

}  // namespace vorn::sim
