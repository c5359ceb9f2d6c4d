// A day closed once: the reduction told twice (by the component, then by the
// application) leaves the day file as the first one built, and the
// application's Z data read before the printer reduced is refused; a day file
// is never built while the user's data is missing (the reduction is still
// reported done), and is built once it is complete; a receipt never holds
// more items than its records can number.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "rfd/AmbienteRFD.h"

using namespace vorn;
using teste::AmbienteRFD;

namespace {

// One receipt of two items paid in two methods, and a non-fiscal receipt.
void UmDia(TVornECF& ecf, bool naoFiscal = true) {
  ecf.AbreCupom();
  ecf.VendeItem("1", "ARROZ", "01", 2, 10.50);
  ecf.VendeItem("2", "FEIJAO", "02", 1, 7.99);
  ecf.SubtotalizaCupom();
  ecf.EfetuaPagamento("01", 20.00);
  ecf.EfetuaPagamento("02", 8.99);
  ecf.FechaCupom();
  if (!naoFiscal) return;
  ecf.AbreNaoFiscal();
  ecf.RegistraItemNaoFiscal("01", 5.00);
  ecf.SubtotalizaNaoFiscal();
  ecf.EfetuaPagamentoNaoFiscal("01", 5.00);
  ecf.FechaNaoFiscal();
}

int Conta(const std::string& texto, const std::string& tipo) {
  int n = 0;
  for (const auto& l : LinhasDeTexto(texto))
    if (l.rfind(tipo, 0) == 0) ++n;
  return n;
}

void DiaCompleto(const std::string& arquivo, bool naoFiscal = true) {
  const std::string texto = teste::Le(arquivo);
  EXPECT_EQ(Conta(texto, "E12"), 1);
  EXPECT_EQ(Conta(texto, "E14"), 1);
  EXPECT_EQ(Conta(texto, "E15"), 2);
  EXPECT_EQ(Conta(texto, "E21"), naoFiscal ? 3 : 2);
  EXPECT_EQ(Conta(texto, "E16"), naoFiscal ? 2 : 1);  // CN, RZ
}

}  // namespace

TEST(RFDReducao, SegundaReducaoDoMesmoDiaEIgnorada) {
  for (const bool aplicacaoAntes : {false, true}) {
    SCOPED_TRACE(aplicacaoAntes ? "TVornRFD::ReducaoZ before the printer's reduction, refused"
                                : "TVornECF::ReducaoZ, then TVornRFD::ReducaoZ");
    teste::Ativo a;
    UmDia(*a.ecf);
    // The application reads the Z data before the reduction.
    const std::string antes = a.ecf->DadosUltimaReducaoZ();
    // Before the printer reduced, the text is the record of another
    // reduction: refused, nothing recorded.
    if (aplicacaoAntes) {
      EXPECT_THROW(a.rfd->ReducaoZ(antes), Exception);
    }
    EXPECT_FALSE(teste::Existe(a.rfd->ArquivoRZ()));
    a.ecf->ReducaoZ();
    const std::string primeiro = teste::Le(a.rfd->ArquivoRFD());
    ASSERT_FALSE(primeiro.empty());
    a.rfd->ReducaoZ(antes);
    a.rfd->ReducaoZ(a.ecf->DadosUltimaReducaoZ());
    EXPECT_EQ(teste::Le(a.rfd->ArquivoRFD()), primeiro);
    DiaCompleto(a.rfd->ArquivoRFD());
    // Nothing went back into the logs: the next day file holds no record of
    // this day.
    for (const char* log : {"e14.txt", "e15.txt", "e16.txt", "e21.txt"})
      EXPECT_FALSE(teste::Existe(a.Log(log))) << log;
  }
}

TEST(RFDReducao, OutraReducaoParaUmDiaFechadoERecusada) {
  teste::Ativo a;
  UmDia(*a.ecf);
  a.ecf->ReducaoZ();
  const std::string arquivo = a.rfd->ArquivoRFD();
  const std::string dia = teste::Le(arquivo);
  const std::string rz = teste::Le(a.rfd->ArquivoRZ());
  const std::string crz = Trim(TMemIniFile(LinhasDeTexto(rz)).ReadString("ECF", "NumCRZ", ""));
  ASSERT_FALSE(crz.empty());
  const std::string outra = IntToStr(StrToInt(crz) + 5);
  teste::FalhaCom<Exception>([&] { a.rfd->ReducaoZ("[ECF]\r\nNumCRZ = " + outra + "\r\n", true); },
                             "Redução Z " + outra + " recusada: o dia 14/12/2026 já foi fechado pela Redução Z " +
                                 IntToStr(StrToInt(crz)) + " (" + arquivo + ")");
  teste::FalhaCom<Exception>([&] { a.rfd->GeraArquivoRFD(); },
                             "O arquivo do dia 14/12/2026 já foi gerado: " + arquivo);
  EXPECT_EQ(teste::Le(arquivo), dia);
  EXPECT_EQ(teste::Le(a.rfd->ArquivoRZ()), rz);
  EXPECT_FALSE(teste::Existe(a.Log("e16.txt")));
}

TEST(RFDReducao, DadosDoUsuarioIncompletosNaoAssinamArquivoEOsLogsFicam) {
  AmbienteRFD a;
  a.Ativa();  // first activation: VornRFD.ini with the user's data to fill in
  // (a non-fiscal receipt is refused until then)
  UmDia(*a.ecf, false);
  std::string esperado;
  try {
    a.rfd->VerificaConfiguracao();
  } catch (const EVornRFDINIIncompleto& e) {
    esperado = e.Message();
  }
  ASSERT_FALSE(esperado.empty());
  // The printer made the reduction and it is reported done; the day file
  // waits for the data, and says why.
  a.ecf->ReducaoZ();
  EXPECT_EQ(a.rfd->Pendencia(), "Arquivo do dia 14/12/2026 aguardando: " + esperado + "\r\n");
  EXPECT_FALSE(teste::Existe(a.rfd->ArquivoRFD()));
  EXPECT_TRUE(teste::Existe(a.rfd->ArquivoRZ()));
  const std::string separado = a.DirLog() + "/dias/20261214/";
  for (const char* log : {"e14.txt", "e15.txt", "e16.txt", "e21.txt"})
    EXPECT_TRUE(teste::Existe(separado + log)) << log;
  // Told again, it still waits, and records the reduction no second time.
  a.rfd->ReducaoZ("");
  EXPECT_EQ(teste::Corpos(teste::Le(separado + "e16.txt")).size(), 1u);
  // Asked for the file directly, the writer says what it lacks.
  teste::FalhaCom<EVornRFDINIIncompleto>([&] { a.rfd->GeraArquivoRFD(); }, esperado);

  // The user completes VornRFD.ini; the next activation builds the day.
  a.ecf->Desativar();
  a.ConfiguraIni();
  a.CriaComponentes();
  a.Ativa();
  const std::string arquivo = a.rfd->ArquivoRFD();
  ASSERT_TRUE(teste::Existe(arquivo));
  DiaCompleto(arquivo, false);
  const std::string texto = teste::Le(arquivo);
  EXPECT_EQ(texto.find("-1"), std::string::npos);
  EXPECT_EQ(texto.find("YYYYMMDD"), std::string::npos);
  for (const char* log : {"e14.txt", "e15.txt", "e16.txt", "e21.txt"})
    EXPECT_FALSE(teste::Existe(a.Log(log))) << log;
  EXPECT_FALSE(teste::Existe(separado));
  EXPECT_EQ(a.rfd->Pendencia(), "");
}

TEST(RFDReducao, ItemQueORegistroNaoNumeraNaoChegaAImpressora) {
  teste::Ativo a;
  a.ecf->AbreCupom();
  // A receipt already holding the most items a record can number.
  TVornRFDCupom& cupom = a.rfd->Cupom();
  for (int i = 0; i < TVornRFDCupom::MaxItens; ++i) {
    auto it = std::make_unique<TVornRFDItemCupom>();
    it->Descricao = "ITEM";
    it->Qtd = 1;
    it->ValorUnit = 1;
    cupom.ListaItens.push_back(std::move(it));
  }
  cupom.GravaCupomIni();
  const size_t vendidos = a.docs.Atual.Itens.size();
  const std::string msg = "O registro (RFD) do cupom aceita no máximo 999 itens: o item 1000 não pode ser registrado";
  teste::FalhaCom<Exception>([&] { a.ecf->VendeItem("1", "ARROZ", "01", 1, 1.00); }, msg);
  teste::FalhaCom<Exception>([&] { a.rfd->VendeItem("1", "ARROZ", 1, 1.00, "", 0, "01"); }, msg);
  EXPECT_EQ(a.docs.Atual.Itens.size(), vendidos);
  a.rfd->Cupom().LeCupomIni();
  EXPECT_EQ(a.rfd->Cupom().ListaItens.size(), 999u);
}
