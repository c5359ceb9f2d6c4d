// FiscNET readings against the simulated printer: X and Z with their
// time-outs and the Z retry without time, fiscal-memory and journal readings
// printed and captured, the journal mirror to a file, the bound on a capture
// that never ends, and the Z-report data text byte for byte.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fiscnet/FiscNETTeste.h"
#include "core/VornZ.h"
#include "platform/DataHora.h"

using namespace vorn;
using vorn::sim::SimFiscNET;
using vorn::teste::AmbienteFiscNET;
using vorn::teste::FalhaComParte;

namespace {

// What the printer saw of each command: its parameters and the driver's
// time-out when it arrived.
struct Registro {
  std::vector<int> timeOuts;
  std::vector<int64_t> instantes;
};

void RegistraTempos(AmbienteFiscNET& a, Registro& r, const std::string& comando) {
  auto original = a.impressora.Tratadores[comando];
  a.impressora.Tratadores[comando] = [&a, &r, original](const SimFiscNET::Pedido& p) {
    r.timeOuts.push_back(a.ecf.TimeOut());
    r.instantes.push_back(a.Agora());
    return original(p);
  };
}

std::string Parametros(const SimFiscNET::Pedido& p) {
  std::string t;
  for (const auto& [n, v] : p.Params) t += (t.empty() ? "" : " ") + n + "=" + v;
  return t;
}

// A text of `n` zeros with fields put at 1-based positions.
struct RegistroZTeste {
  std::string r = std::string(620, '0');
  void Coloca(int posicao, const std::string& campo) { r.replace(static_cast<size_t>(posicao - 1), campo.size(), campo); }
  void Centavos(int posicao, int digitos, int64_t centavos) { Coloca(posicao, InteiroComZeros(centavos, digitos)); }
};

}  // namespace

// ---------------------------------------------------------------------------
// X and Z

TEST(FiscNETLeituras, LeituraXImpressa) {
  AmbienteFiscNET a;
  a.ecf.SetOperador("JOAO");
  Registro reg;
  RegistraTempos(a, reg, "EmiteLeituraX");
  a.Limpa();
  a.ecf.LeituraX();
  ASSERT_EQ(a.Quadros().size(), 1u);
  EXPECT_EQ(a.Quadros()[0], "{6;EmiteLeituraX;Destino=\"I\" Operador=\"JOAO\";44}");
  EXPECT_EQ(reg.timeOuts, (std::vector<int>{30}));
  EXPECT_EQ(a.ecf.TimeOut(), 3);
}

TEST(FiscNETLeituras, LeituraXSerialCapturada) {
  AmbienteFiscNET a;
  const std::string esc = "\x1B";
  const std::string tracos(48, '-');
  a.impressora.TextoLeitura = esc + "E1LEITURA X" + esc + "E0\n" + tracos + "\n" + esc + "W1" + std::string(50, 'V') +
                              esc + "W0\nFIM\n";
  a.impressora.PedacoImpressao = 30;
  Registro leitura, pedacos;
  RegistraTempos(a, leitura, "EmiteLeituraX");
  RegistraTempos(a, pedacos, "LeImpressao");
  a.Limpa();
  TLinhas linhas = {"antes"};
  a.ecf.LeituraXSerial(linhas);
  EXPECT_EQ(linhas, (TLinhas{"LEITURA X", tracos, std::string(48, 'V'), "VV", "FIM"}));
  EXPECT_EQ(Parametros(a.impressora.Pedidos[0]), "Destino=S");
  EXPECT_EQ(leitura.timeOuts, (std::vector<int>{10}));
  // Five pieces and the empty one that ends the capture; the first asked
  // 500 ms after the reading, each next one 100 ms after the one before.
  ASSERT_EQ(pedacos.instantes.size(), 6u);
  EXPECT_GE(pedacos.instantes[0] - leitura.instantes[0], 500);
  for (size_t i = 1; i < pedacos.instantes.size(); ++i) EXPECT_GE(pedacos.instantes[i] - pedacos.instantes[i - 1], 100);
  EXPECT_EQ(a.Quadros()[1], "{7;LeImpressao;;15}");
}

TEST(FiscNETLeituras, CapturaSemFimTemLimite) {
  AmbienteFiscNET a;
  a.impressora.ImpressaoSemFim = true;
  a.Limpa();
  TLinhas linhas;
  FalhaComParte<EVornECFSemResposta>([&] { a.ecf.LeituraXSerial(linhas); },
                                "Impressora FiscNET: DATAREGIS - EP375 não terminou o texto da leitura após 20000 "
                                "pedaços");
  EXPECT_EQ(a.impressora.Pedidos.size(), 1u + TVornECFFiscNET::MaximoPedacosImpressao);
}

TEST(FiscNETLeituras, ReducaoZComHoraEErro8092) {
  struct Caso {
    const char* nome;
    TDateTime dataHora;
    int erros8092;
    std::vector<std::string> parametros;  // of each EmiteReducaoZ sent
    bool falha;
  };
  const TDateTime quando = EncodeDate(2026, 12, 14) + EncodeTime(23, 30, 15, 0);
  const std::vector<Caso> casos = {
      {"com hora", quando, 0, {"Hora=23:30:15 Operador=ANA"}, false},
      {"sem hora", 0, 0, {"Operador=ANA"}, false},
      {"8092 com hora: de novo sem ela", quando, 1, {"Hora=23:30:15 Operador=ANA", "Operador=ANA"}, false},
      {"8092 sem hora passa", 0, 1, {"Operador=ANA"}, true},
      {"8092 duas vezes passa", quando, 2, {"Hora=23:30:15 Operador=ANA", "Operador=ANA"}, true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteFiscNET a;
    a.ecf.SetOperador("ANA");
    if (c.erros8092) a.impressora.Falha("EmiteReducaoZ", 8092, "ErroCMDHora", "", c.erros8092);
    Registro reg;
    RegistraTempos(a, reg, "EmiteReducaoZ");
    a.Limpa();
    if (c.falha)
      FalhaComParte<EVornECFSemResposta>([&] { a.ecf.ReducaoZ(c.dataHora); }, "Erro: 8092 - ErroCMDHora", true);
    else
      a.ecf.ReducaoZ(c.dataHora);
    std::vector<std::string> enviados;
    for (const auto& p : a.impressora.Pedidos)
      if (p.Comando == "EmiteReducaoZ") enviados.push_back(Parametros(p));
    EXPECT_EQ(enviados, c.parametros);
    for (int t : reg.timeOuts) EXPECT_EQ(t, 900);
  }
  // The frame of the time parameter.
  AmbienteFiscNET a;
  a.Limpa();
  a.ecf.ReducaoZ(quando);
  // Right after the CRZ it settles a lost reply by (after the non-fiscal
  // totals its Z data take).
  const std::vector<std::string>& q = a.Quadros();
  ASSERT_GE(q.size(), 2u);
  EXPECT_EQ(q[q.size() - 2], "{28;LeInteiro;NomeInteiro=\"CRZ\";31}");
  EXPECT_EQ(q.back(), "{29;EmiteReducaoZ;Hora=#23:30:15#;33}");
}

// ---------------------------------------------------------------------------
// Fiscal memory and journal

TEST(FiscNETLeituras, MemoriaFiscalEFitaDetalhe) {
  const TDateTime ini = EncodeDate(2026, 12, 1);
  const TDateTime fim = EncodeDate(2026, 12, 11);
  struct Caso {
    const char* nome;
    std::function<void(TVornECF&, TLinhas&)> leitura;
    std::string comando;
    std::string parametros;
    int timeOut;
    bool capturada;
  };
  const std::vector<Caso> casos = {
      {"MF por reducoes", [](TVornECF& e, TLinhas&) { e.LeituraMemoriaFiscal(10, 20, true); }, "EmiteLeituraMF",
       "Destino=I LeituraSimplificada=t Operador=OP ReducaoFinal=20 ReducaoInicial=10", 40, false},
      {"MF por datas", [=](TVornECF& e, TLinhas&) { e.LeituraMemoriaFiscal(ini, fim, false); }, "EmiteLeituraMF",
       "DataFinal=11/12/2026 DataInicial=01/12/2026 Destino=I LeituraSimplificada=f Operador=OP", 40, false},
      {"MF serial por reducoes", [](TVornECF& e, TLinhas& l) { e.LeituraMemoriaFiscalSerial(1, 50, l); },
       "EmiteLeituraMF", "Destino=S LeituraSimplificada=f Operador=OP ReducaoFinal=50 ReducaoInicial=1", 79, true},
      {"MF serial por datas", [=](TVornECF& e, TLinhas& l) { e.LeituraMemoriaFiscalSerial(ini, fim, l, true); },
       "EmiteLeituraMF", "DataFinal=11/12/2026 DataInicial=01/12/2026 Destino=S LeituraSimplificada=t Operador=OP",
       40, true},
      {"fita detalhe por datas e tipos",
       [=](TVornECF& e, TLinhas& l) { e.LeituraMFDSerial(ini, fim, l, {tdDoc01, tdDoc00, tdDoc11}); },
       "EmiteLeituraFitaDetalhe", "DataFinal=11/12/2026 DataInicial=01/12/2026 Destino=S TipoDocumento=1,2,4,5,6", 15,
       true},
      {"fita detalhe de todos os documentos", [=](TVornECF& e, TLinhas& l) { e.LeituraMFDSerial(ini, fim, l); },
       "EmiteLeituraFitaDetalhe", "DataFinal=11/12/2026 DataInicial=01/12/2026 Destino=S", 15, true},
      {"fita detalhe por COO",
       [](TVornECF& e, TLinhas& l) { e.LeituraMFDSerial(100, 120, l, {tdDoc17}); }, "EmiteLeituraFitaDetalhe",
       "COOFinal=120 COOInicial=100 Destino=S TipoDocumento=11", 25, true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteFiscNET a;
    a.ecf.SetOperador("OP");
    a.impressora.TextoLeitura = "LINHA 1\nLINHA 2\n";
    Registro reg;
    RegistraTempos(a, reg, c.comando);
    a.Limpa();
    TLinhas linhas;
    c.leitura(a.ecf, linhas);
    ASSERT_FALSE(a.impressora.Pedidos.empty());
    EXPECT_EQ(a.impressora.Pedidos[0].Comando, c.comando);
    EXPECT_EQ(Parametros(a.impressora.Pedidos[0]), c.parametros);
    EXPECT_EQ(reg.timeOuts, (std::vector<int>{c.timeOut}));
    if (c.capturada) {
      EXPECT_EQ(linhas, (TLinhas{"LINHA 1", "LINHA 2"}));
      EXPECT_EQ(a.Comandos().back(), "LeImpressao");
    } else {
      EXPECT_EQ(a.impressora.Pedidos.size(), 1u);
    }
  }
}

TEST(FiscNETLeituras, DatasDaLeituraSaoConferidas) {
  AmbienteFiscNET a;
  a.Limpa();
  TLinhas linhas;
  FalhaComParte<EVornECFCMDInvalido>([&] { a.ecf.LeituraMFDSerial(TDateTime(-1000), EncodeDate(2026, 1, 1), linhas); },
                                "Valor inválido para o campo DataInicial", true);
  EXPECT_TRUE(a.Quadros().empty());
}

TEST(FiscNETLeituras, EspelhoDaFitaDetalheEmArquivo) {
  AmbienteFiscNET a;
  a.impressora.TextoLeitura = std::string(25, 'A') + std::string(25, 'B') + "C";
  a.impressora.PedacoImpressao = 25;
  const std::string arquivo = a.pasta / "espelho.txt";
  a.Limpa();
  a.ecf.EspelhoMFD_DLL(EncodeDate(2026, 12, 1), EncodeDate(2026, 12, 3), arquivo, {tdDoc01});
  EXPECT_EQ(Parametros(a.impressora.Pedidos[0]), "DataFinal=03/12/2026 DataInicial=01/12/2026 Destino=S");
  std::string conteudo;
  LeArquivo(arquivo, conteudo);
  EXPECT_EQ(LinhasDeTexto(conteudo), (TLinhas{std::string(25, 'A'), std::string(25, 'B'), "C"}));

  // A failed piece leaves what was read in the file.
  AmbienteFiscNET b;
  b.impressora.TextoLeitura = "PRIMEIRO";
  b.impressora.PedacoImpressao = 100;
  auto le = b.impressora.Tratadores["LeImpressao"];
  int lidos = 0;
  b.impressora.Tratadores["LeImpressao"] = [&lidos, le](const SimFiscNET::Pedido& p) {
    if (++lidos == 2) {
      SimFiscNET::Resposta r;
      r.Codigo = 5;
      r.NomeErro = "ErroX";
      return r;
    }
    return le(p);
  };
  const std::string arq2 = b.pasta / "espelho2.txt";
  EXPECT_THROW(b.ecf.EspelhoMFD_DLL(EncodeDate(2026, 12, 1), EncodeDate(2026, 12, 1), arq2), EVornECFSemResposta);
  LeArquivo(arq2, conteudo);
  EXPECT_EQ(LinhasDeTexto(conteudo), (TLinhas{"PRIMEIRO"}));

  // The COO form is not there.
  FalhaComParte<EVornECFCMDInvalido>([&] { b.ecf.EspelhoMFD_DLL(1, 2, arq2); }, "EspelhoMFD_DLL", true);
}

// ---------------------------------------------------------------------------
// Z-report data

TEST(FiscNETReducaoZ, TextoByteAByte) {
  AmbienteFiscNET a;
  for (int k = 3; k < 12; ++k) a.impressora.NaoFiscais[k] = "Tipo " + std::to_string(k);
  RegistroZTeste z;
  z.Centavos(3, 18, 12345678);   // grand total
  z.Centavos(21, 14, 150);       // cancellations
  z.Centavos(35, 14, 200);       // discounts
  z.Centavos(113, 14, 10050);    // rate 0
  z.Centavos(127, 14, 2000);     // rate 1
  z.Centavos(141, 14, 325);      // rate 2
  z.Centavos(155, 14, 99999);    // a fourth slot: no rate in the list
  z.Centavos(337, 14, 900);      // exempt
  z.Centavos(351, 14, 800);      // non-taxed
  z.Centavos(365, 14, 700);      // substitution
  for (int k = 0; k < 9; ++k) z.Centavos(379 + 14 * k, 14, 100 * (k + 1));
  z.Coloca(569, "000456");
  z.Coloca(583, "131226");
  z.Centavos(589, 14, 75);
  a.impressora.Textos["DadosUltimaReducaoZ"] = z.r;

  const std::string texto = a.ecf.DadosUltimaReducaoZ();
  std::string esperado =
      "[ECF]\r\n"
      "DataMovimento = 13/12/26\r\n"
      "NumSerie = DR0307BR000000012345\r\n"
      "NumLoja = 012\r\n"
      "NumECF = 0007\r\n"
      "NumCOO = 000456\r\n"
      "NumCRZ = 000030\r\n"
      "NumCRO = 000002\r\n"
      "\r\n[Aliquotas]\r\n"
      "0 T1800 = 100,5\r\n"
      "1 T1200 = 20\r\n"
      "2 S0500 = 3,25\r\n"
      "\r\n[OutrasICMS]\r\n"
      "TotalSubstituicaoTributaria = 7\r\n"
      "TotalNaoTributado = 8\r\n"
      "TotalIsencao = 9\r\n"
      "\r\n[NaoFiscais]\r\n"
      "0 _Sangria = 1\r\n"
      "1 _Suprimento = 2\r\n"
      "2 _Recebimento = 3\r\n";
  // Types 9 to 11 have no field in the record: left out, and so is the
  // day's non-fiscal total, which would be short of them.
  for (int k = 3; k < 9; ++k)
    esperado += std::to_string(k) + " _Tipo " + std::to_string(k) + " = " + std::to_string(k + 1) + "\r\n";
  esperado +=
      "\r\n[Totalizadores]\r\n"
      "TotalDescontos = 2\r\n"
      "TotalCancelamentos = 1,5\r\n"
      "TotalAcrescimos = 0,75\r\n"
      "VendaBruta = 151,25\r\n"
      "GrandeTotal = 123456,78\r\n";
  EXPECT_EQ(texto, esperado);
}

TEST(FiscNETReducaoZ, TotaisNoCampoDoProprioCodigo) {
  // Rates loaded on codes 0, 3 and 7 only, and one programmed afterwards on
  // code 9; non-fiscal types on codes 0, 2 and 5. The record keeps one field
  // per code: each entry takes the field of its own code, never the one of
  // its place in the list.
  AmbienteFiscNET a;
  a.impressora.Aliquotas = {{0, {18.0, true}}, {3, {12.0, true}}, {7, {5.0, false}}};
  a.impressora.NaoFiscais = {{0, "Sangria"}, {2, "Recebimento"}, {5, "Conta"}};
  a.ecf.LerAliquotas();
  a.ecf.ProgramaAliquota(7.0, 'T', "9");
  RegistroZTeste z;
  for (int d = 0; d < 16; ++d) z.Centavos(113 + 14 * d, 14, 123400 + 100 * (d + 1));
  for (int d = 0; d < 9; ++d) z.Centavos(379 + 14 * d, 14, 56700 + d + 1);
  a.impressora.Textos["DadosUltimaReducaoZ"] = z.r;
  const std::string texto = a.ecf.DadosUltimaReducaoZ();
  EXPECT_NE(texto.find("\r\n[Aliquotas]\r\n"
                       "0 T1800 = 1235\r\n"
                       "3 T1200 = 1238\r\n"
                       "7 S0500 = 1242\r\n"
                       "9 T0700 = 1244\r\n"
                       "\r\n[OutrasICMS]\r\n"),
            std::string::npos)
      << texto;
  EXPECT_NE(texto.find("\r\n[NaoFiscais]\r\n"
                       "0 _Sangria = 567,01\r\n"
                       "2 _Recebimento = 567,03\r\n"
                       "5 _Conta = 567,06\r\n"
                       "\r\n[Totalizadores]\r\n"),
            std::string::npos)
      << texto;
}

TEST(FiscNETReducaoZ, RegistroCurtoOuDanificadoFalhaOsDados) {
  // A field the text takes that is not all digits (spoiled on the line, or
  // cut short) fails the text, after the record is read again: a day file
  // with a total left out, or a figure read as 0, would not be the printer's.
  struct Caso {
    const char* nome;
    int posicao;
    std::string campo;
    size_t tamanho;
  };
  for (const Caso& c : {Caso{"cancelamentos", 21, "00000000000X50", 620}, Caso{"alíquota 1", 127, "0000000000000?", 620},
                        Caso{"grande total", 3, "?", 620}, Caso{"COO", 569, "00?", 620},
                        Caso{"data", 583, "1?", 620}, Caso{"não fiscal 9", 491, "A", 620},
                        Caso{"acréscimos cortados", 1, "00", 590}}) {
    SCOPED_TRACE(c.nome);
    AmbienteFiscNET a;
    RegistroZTeste z;
    z.Coloca(c.posicao, c.campo);
    a.impressora.Textos["DadosUltimaReducaoZ"] = z.r.substr(0, c.tamanho);
    a.Limpa();
    FalhaComParte<EVornECFSemResposta>([&] { a.ecf.DadosUltimaReducaoZ(); }, "DadosUltimaReducaoZ", true);
    EXPECT_EQ(a.Comandos(), (std::vector<std::string>{"LeTexto", "LeTexto", "LeTexto"}));
  }
  // A movement day of digits that is no date is left out (no record of a Z
  // yet); the figures stand.
  AmbienteFiscNET a;
  RegistroZTeste z;
  z.Coloca(583, "311326");
  a.impressora.Textos["DadosUltimaReducaoZ"] = z.r;
  const std::string texto = a.ecf.DadosUltimaReducaoZ();
  EXPECT_EQ(texto.find("DataMovimento"), std::string::npos);
  EXPECT_NE(texto.find("GrandeTotal = 0\r\n"), std::string::npos);
  EXPECT_NE(texto.find("NumCOO = 000000\r\n"), std::string::npos);

  // No record at all: the request's failure passes on.
  a.impressora.RegistradoresInexistentes.insert("DadosUltimaReducaoZ");
  EXPECT_THROW(a.ecf.DadosUltimaReducaoZ(), EVornECFSemResposta);
}

TEST(FiscNETReducaoZ, ReducaoDoSimuladorLidaDeVolta) {
  // A day of sales, reduced, and its data read back through the text.
  AmbienteFiscNET a;
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ITEM", "0", 2, 10.00);
  a.ecf.SubtotalizaCupom();
  a.ecf.EfetuaPagamento("-2", 20.00);
  a.ecf.FechaCupom();
  a.ecf.ReducaoZ(0);
  const TVornReducaoZLida z = LeTextoReducaoZ(a.ecf.DadosUltimaReducaoZ());
  EXPECT_EQ(z.NumCOO, "000125");
  EXPECT_EQ(z.DataMovimento, "14/12/26");
  ASSERT_EQ(z.Aliquotas.size(), 3u);
  EXPECT_DOUBLE_EQ(z.Aliquotas[0].Valor, 20);
  EXPECT_DOUBLE_EQ(z.VendaBruta, 20);
  EXPECT_DOUBLE_EQ(z.GrandeTotal, 123476.78);
}

TEST(FiscNETReducaoZ, TabelaIlegivelFalhaOsDados) {
  // A table that cannot be read fails the text: a day file without its rates
  // or non-fiscal totals would carry figures the printer never gave.
  for (const char* comando : {"LeAliquota", "LeNaoFiscal"}) {
    SCOPED_TRACE(comando);
    AmbienteFiscNET a;
    a.impressora.Textos["DadosUltimaReducaoZ"] = RegistroZTeste{}.r;
    a.impressora.Falha(comando, 5, "ErroProtFalha");
    EXPECT_THROW(a.ecf.DadosUltimaReducaoZ(), EVornECFSemResposta);
  }
}
