// The emulated printer's tables, which it programs itself: rates, payment
// methods and non-fiscal receipt types, the lookups that add a new entry on
// first use, and the daylight-saving flag.
#include <gtest/gtest.h>

#include <filesystem>

#include "NaoFiscalAmbiente.h"

using namespace vorn;
using namespace vorn::teste;

namespace {

class NaoFiscalTabelas : public ::testing::Test {
protected:
  // Every test starts from an activated printer, whose tables hold three initial rates and one
  // payment method.
  void SetUp() override { a.ecf->Ativar(); }
  TVornECFNaoFiscal& D() { return *a.Driver(); }
  AmbienteNaoFiscal a;
};

TEST_F(NaoFiscalTabelas, AliquotasIniciaisEProgramadas) {
  a.ecf->ProgramaAliquota(18, 'T');
  // Programming the same rate and type twice adds it only once, while 5% T and 5% S are distinct
  // entries, so three new rates are added to the three initial ones.
  a.ecf->ProgramaAliquota(18, 'T');
  a.ecf->ProgramaAliquota(5, 'T');
  a.ecf->ProgramaAliquota(5, 'S');
  ASSERT_EQ(D().TabelaAliquotas().size(), 6u);
  a.ecf->LerAliquotas();
  TVornECFAliquotas* lista = a.ecf->ECF()->Aliquotas();
  ASSERT_EQ(lista->Count(), 6);
  EXPECT_EQ(lista->Items(0)->Indice, "01");
  EXPECT_EQ(lista->Items(3)->Indice, "04");
  EXPECT_DOUBLE_EQ(lista->Items(3)->Aliquota, 18);
  EXPECT_EQ(lista->Items(4)->Tipo(), 'T');
  EXPECT_EQ(lista->Items(5)->Tipo(), 'S');
  EXPECT_EQ(lista->Items(5)->Indice, "06");
  const TMemIniFile ini = a.Estado();
  // State-file sections are numbered from zero by list position, so Aliquota05 is the sixth rate
  // (5% S, ISS = 1), and no Aliquota06 exists.
  EXPECT_EQ(ini.ReadString("Aliquota05", "Descricao", ""), "5");
  EXPECT_EQ(ini.ReadString("Aliquota05", "ISS", ""), "1");
  EXPECT_FALSE(ini.SectionExists("Aliquota06"));
}

TEST_F(NaoFiscalTabelas, AliquotaProgramadaComATabelaJaLidaEntraNaLista) {
  TVornECFAliquotas* lista = a.ecf->ECF()->Aliquotas();
  ASSERT_EQ(lista->Count(), 3);
  // The list already read before this call gets the new rate appended without a new LerAliquotas.
  a.ecf->ProgramaAliquota(12, 'S');
  ASSERT_EQ(a.ecf->ECF()->Aliquotas()->Count(), 4);
  EXPECT_EQ(a.ecf->ECF()->Aliquotas()->Items(3)->Indice, "04");
  EXPECT_EQ(a.ecf->ECF()->Aliquotas()->Items(3)->Tipo(), 'S');
}

TEST_F(NaoFiscalTabelas, AchaAliquotaPelosCodigos) {
  for (double v : {7.0, 12.0, 17.0, 25.0}) a.ecf->ProgramaAliquota(v, 'T');
  // The four programmed rates take indices 04 to 07. "T7" is taken as index 07 (the 25% rate), not
  // as a 7% value.
  std::string codigo = "T7";
  TVornECFAliquota* achada = D().AchaAliquota(codigo);
  ASSERT_NE(achada, nullptr);
  EXPECT_DOUBLE_EQ(achada->Aliquota, 25);
  EXPECT_EQ(achada->Indice, "07");
  struct Caso {
    const char* codigo;
    const char* vira;
  };
  for (const Caso c : {Caso{"FF", "01"}, Caso{"f", "01"}, Caso{"NN", "02"}, Caso{"II", "03"}}) {
    std::string s = c.codigo;
    // The codes for the initial rates (FF, lowercase f, NN, II) find nothing, but the code is
    // rewritten in place to its index 01, 02 or 03.
    EXPECT_EQ(D().AchaAliquota(s), nullptr) << c.codigo;
    EXPECT_EQ(s, c.vira) << c.codigo;
  }
  // A bare value is matched against the rate itself: 12% is index 05.
  std::string valor = "12";
  achada = D().AchaAliquota(valor);
  ASSERT_NE(achada, nullptr);
  EXPECT_EQ(achada->Indice, "05");
}

TEST_F(NaoFiscalTabelas, FormaDePagamentoNovaEAcrescentadaNoPrimeiroUso) {
  TVornECFFormaPagamento* fpg = a.ecf->AchaFPGDescricao("CHEQUE", true);
  ASSERT_NE(fpg, nullptr);
  EXPECT_EQ(fpg->Indice, "02");
  EXPECT_EQ(fpg->Descricao, "CHEQUE              ");
  // The state section is numbered by position (01, the second entry) while the printer index is
  // 02.
  EXPECT_EQ(a.Estado().ReadString("Forma_Pagamento01", "Descricao", ""), "CHEQUE");
  EXPECT_EQ(a.Estado().ReadString("Forma_Pagamento01", "Indice", ""), "02");
  // Found again, not added twice; an empty description adds nothing.
  EXPECT_EQ(a.ecf->AchaFPGDescricao("cheque", true)->Indice, "02");
  EXPECT_EQ(a.ecf->AchaFPGDescricao("", true), nullptr);
  EXPECT_EQ(D().TabelaFormasPagamento().size(), 2u);
  // The index lookup matches the two-digit text exactly, so "2" is not found.
  EXPECT_EQ(D().IndiceFPGLista("02"), 1);
  EXPECT_EQ(D().IndiceFPGLista("2"), -1);
}

TEST_F(NaoFiscalTabelas, ComprovanteNaoFiscalNovoEAcrescentadoNoPrimeiroUso) {
  TVornECFComprovanteNaoFiscal* cnf = a.ecf->AchaCNFDescricao("SANGRIA", true);
  ASSERT_NE(cnf, nullptr);
  EXPECT_EQ(cnf->Indice, "01");
  EXPECT_EQ(cnf->Descricao, "SANGRIA             ");
  // A type added on first use allows linked receipts.
  EXPECT_TRUE(cnf->PermiteVinculado);
  std::string desc = "SUPRIMENTO";
  a.ecf->ProgramaComprovanteNaoFiscal(desc, "+");
  // The description is padded in place to 20 columns.
  EXPECT_EQ(desc, "SUPRIMENTO          ");
  a.ecf->LerComprovantesNaoFiscais();
  EXPECT_EQ(a.ecf->ECF()->ComprovantesNaoFiscais()->Count(), 2);
  EXPECT_EQ(D().IndiceCNFLista("02"), 1);
}

TEST_F(NaoFiscalTabelas, TotaisLidosDaMemoriaDoEmulador) {
  a.ecf->AbreCupom();
  a.ecf->VendeItem("1", "A", "02", 1, 4);
  a.ecf->VendeItem("2", "B", "03", 1, 6);
  a.ecf->SubtotalizaCupom();
  a.ecf->EfetuaPagamento("01", 10);
  a.ecf->FechaCupom();
  a.ecf->LerTotaisAliquota();
  // Position 1 is rate 02 (NN), which got the 4,00 item. The 6,00 on 03 is reported as exemption
  // and the 10,00 as a DINHEIRO total.
  EXPECT_DOUBLE_EQ(a.ecf->ECF()->Aliquotas()->Items(1)->Total, 4);
  a.ecf->LerTotaisFormaPagamento();
  EXPECT_DOUBLE_EQ(a.ecf->ECF()->FormasPagamento()->Items(0)->Total, 10);
  EXPECT_DOUBLE_EQ(a.ecf->TotalNaoTributado(), 4);
  EXPECT_DOUBLE_EQ(a.ecf->TotalIsencao(), 6);
  EXPECT_DOUBLE_EQ(a.ecf->TotalSubstituicaoTributaria(), 0);
}

TEST_F(NaoFiscalTabelas, ProgramacaoQueNaoPodeSerGravadaEDesfeitaEInformada) {
  std::filesystem::remove(a.ArquivoEstado());
  // Replacing the state file with a directory makes every write fail, so each programming call
  // must throw.
  std::filesystem::create_directories(a.ArquivoEstado() + "/bloqueio");
  EXPECT_THROW(a.ecf->ProgramaAliquota(18, 'T'), Exception);
  std::string desc = "PIX";
  EXPECT_THROW(a.ecf->ProgramaFormaPagamento(desc), Exception);
  // The failed programming leaves the tables as before: three rates and one payment method.
  EXPECT_EQ(D().TabelaAliquotas().size(), 3u);
  EXPECT_EQ(D().TabelaFormasPagamento().size(), 1u);
  EXPECT_THROW(a.ecf->MudaHorarioVerao(), Exception);
  // The daylight-saving flag also stays off when its write fails.
  EXPECT_FALSE(a.ecf->HorarioVerao());
}

TEST_F(NaoFiscalTabelas, IdentidadeDoEmulador) {
  EXPECT_EQ(a.ecf->NumVersao(), "0.8.9b");
  EXPECT_EQ(a.ecf->SubModeloECF(), "BETA");
  EXPECT_EQ(a.ecf->NumCRO(), "001");
  EXPECT_EQ(a.ecf->NumLoja(), "001");
  EXPECT_EQ(a.ecf->IE(), "012.345.678.90");
  EXPECT_EQ(a.ecf->CNPJ(), "01.234.567/0001-22");
  EXPECT_EQ(a.ecf->ECF()->NumUsuario(), "0001");
  EXPECT_EQ(a.ecf->ECF()->PAF(), "VornMonitor");
  EXPECT_EQ(a.ecf->ECF()->IM(), "1234-0");
  EXPECT_EQ(a.ecf->ECF()->DataHoraSwBasico(), EncodeDate(2004, 7, 19) + EncodeTime(8, 7, 0, 0));
  EXPECT_TRUE(a.ecf->ECF()->Arredonda());
  EXPECT_EQ(a.ecf->ECF()->ModeloStr(), "NaoFiscal");
}

TEST_F(NaoFiscalTabelas, HorarioDeVeraoMarcaAHoraDosDocumentos) {
  a.ecf->MudaHorarioVerao(true);
  EXPECT_TRUE(a.ecf->HorarioVerao());
  // The flag is kept in the state file as "1".
  EXPECT_EQ(a.Variavel("HorarioVerao"), "1");
  a.ecf->MudaHorarioVerao(true);
  EXPECT_TRUE(a.ecf->HorarioVerao());
  const size_t inicio = a.Saida().size();
  a.ecf->AbreRelatorioGerencial();
  // With daylight saving on, a "V" follows the time in the document header.
  EXPECT_NE(a.SaidaDesde(inicio).find("14/12/2026 10:00:00V                  COO:000001"), std::string::npos);
  a.ecf->FechaRelatorio();
  // Called without an argument, it turns the flag off again here.
  a.ecf->MudaHorarioVerao();
  EXPECT_FALSE(a.ecf->HorarioVerao());
}

}  // namespace
