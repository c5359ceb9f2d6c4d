// The DataRegis frame, the answers and their data, the status letters and
// their texts, the state letters and the built-in cheque layouts, without a
// line.
#include <gtest/gtest.h>

#include "FixtureDataRegis.h"
#include "core/VornUtil.h"
#include "drivers/dataregis/DataRegisProtocolo.h"

namespace vorn::teste {
namespace {

using namespace vorn::dataregis;

TEST(DataRegisProtocolo, QuadroDosComandos) {
  EXPECT_EQ(MontaQuadro(1, "R"), Bytes({0xFE, 0x01, 0x52, 0x00, 0x52}));
  EXPECT_EQ(MontaQuadro(7, "PS"), Bytes({0xFE, 0x07, 0x50, 0x01, 0x53, 0xA4}));
  // The check byte covers letter, count and parameters only.
  EXPECT_EQ(MontaQuadro(250, "Z011800"), Bytes({0xFE, 250, 'Z', 6, '0', '1', '1', '8', '0', '0',
                                                 ('Z' + 6 + '0' + '1' + '1' + '8' + '0' + '0') & 0xFF}));
  EXPECT_EQ(MontaQuadro(3, ""), "");
}

TEST(DataRegisProtocolo, SequenciaVoltaAUmDepoisDe250) {
  EXPECT_EQ(ProximaSequencia(0), 1);
  EXPECT_EQ(ProximaSequencia(249), 250);
  EXPECT_EQ(ProximaSequencia(250), 1);
  AmbienteDataRegis amb("03", false);
  TVornECFDataRegis& dr = *amb.DR();
  EXPECT_EQ(CharEm(dr.MontaPacote("R"), 2), 1);
  dr.SetSequencia(250);
  EXPECT_EQ(CharEm(dr.MontaPacote("R"), 2), 1);
  EXPECT_EQ(dr.MontaPacote(""), "");
  EXPECT_EQ(dr.Sequencia(), 1);
}

TEST(DataRegisProtocolo, ComandoLongoDemaisEhRecusado) {
  EXPECT_EQ(MontaQuadro(1, std::string(256, 'A')).size(), 260u);
  EXPECT_THROW(MontaQuadro(1, std::string(257, 'A')), EVornECFCMDInvalido);
}

TEST(DataRegisProtocolo, DadosDeCadaBlocoConcatenados) {
  const std::string b1 = Bytes({0xFE, 1, 'd', 3}) + "abc" + Bytes({0x33, 0x0D});
  const std::string b2 = Bytes({0xFE, 1, 'd', 2}) + "de" + Bytes({0x44, 0x1A, 0x0D});
  EXPECT_EQ(ExtraiResposta(Bytes({0x08, 0x0D}) + b1 + b2), "abcde");
  EXPECT_EQ(ExtraiResposta("sem bloco"), "");
  // A block without CR: the end of the text stands for the CR.
  EXPECT_EQ(ExtraiResposta(Bytes({0xFE, 1, 'd', 3}) + "xyzC"), "xy");
  EXPECT_EQ(ExtraiResposta(Bytes({0xFE, 1})), "");
}

TEST(DataRegisProtocolo, QuandoALeituraTermina) {
  struct Caso {
    std::string retorno;
    Leitura esperado;
  } casos[] = {
      {"", Leitura::Incompleta},
      {Bytes({0x04}), Leitura::Incompleta},
      {Bytes({0x04, 0x0D}), Leitura::Completa},
      {Bytes({0x06, 0x0D}), Leitura::PedeStatus},
      {Bytes({0x08, 0x0D}), Leitura::Incompleta},
      {Bytes({0x15, 0x0D}), Leitura::Completa},
      {Bytes({0x06, 0x0D, 0xFE, 1, 'R', 1, 'L', 0x20, 0x0D}), Leitura::IncompletaEOT},
      {Bytes({0x06, 0x0D, 0xFE, 1, 'R', 1, 'L', 0x20, 0x1A, 0x0D}), Leitura::CompletaEOT},
      {Bytes({0x06, 0x0D, 0xFE, 1, 'R', 1, 'L'}), Leitura::Incompleta},
  };
  for (const Caso& c : casos) EXPECT_EQ(AvaliaLeitura(c.retorno), c.esperado) << EscapaHexa(c.retorno);
}

TEST(DataRegisProtocolo, DecodificacaoDasRespostas) {
  const std::string status = Bytes({0x06, 0x0D, 0xFE, 2, 'R', 6}) + "LS N I" + Bytes({0x20, 0x1A, 0x0D});
  EXPECT_EQ(DecodificaResposta(status, 'A').Status, 'I');
  EXPECT_EQ(DecodificaResposta(status, 'A').Dados, "LS N I");
  EXPECT_EQ(DecodificaResposta(Bytes({0x06, 0x0D, 0xFE, 2, 'R', 3}) + "LSN" + Bytes({0x20, 0x1A, 0x0D}), 'A').Status,
            '2');
  const std::string dados = Bytes({0x08, 0x0D, 0xFE, 2, 'C', 3}) + "S12" + Bytes({0x20, 0x1A, 0x0D});
  EXPECT_EQ(DecodificaResposta(dados, 'C').Status, 'K');
  EXPECT_EQ(DecodificaResposta(dados, 'C').Dados, "S12");
  EXPECT_EQ(DecodificaResposta(dados, 'd').Status, '1');
  EXPECT_EQ(DecodificaResposta(Bytes({0x04, 0x0D}), 'N').Status, 'K');
  EXPECT_EQ(DecodificaResposta(Bytes({0x04, 0x0D}), 'N').Dados, "");
  // An answer no rule knows is no success.
  EXPECT_EQ(DecodificaResposta(Bytes({0x15, 0x0D}), 'N').Status, '1');
  EXPECT_EQ(DecodificaResposta(Bytes({0x0D}), 'N').Status, 'K');
}

TEST(DataRegisProtocolo, TextoDeCadaStatus) {
  const std::pair<char, const char*> casos[] = {
      {'1', "Resposta do ECF inválida"},
      {'2', "Não foi possivel detectar o Erro"},
      {'A', "Memoria Fiscal Trocada"},
      {'B', "Buffer de impressão Cheia"},
      {'C', "Comando Não Executado"},
      {'D', "Desconto Acima do Permitido"},
      {'E', "EPROM Fiscal Desconectada"},
      {'F', "ERRO FISCAL"},
      {'G', "Sem CNPJ;IE/CCM"},
      {'H', "Quantidade ou´Número de Relatórios Gerenciais Inválido"},
      {'I', "COMANDO INVÁLIDO"},
      {'J', "Venda Sujeita ao ICMS sem Inscrição Estadual programada"},
      {'K', ""},
      {'M', "Memória Fiscal sem Logotipo"},
      {'N', "ESTADO INVÁLIDO"},
      {'P', "FIM DE PAPEL"},
      {'R', "Redução Z Obrigatória"},
      {'S', "Venda Sujeita ao ISSQN sem Inscrição Municipal Programada"},
      {'T', "Indice do Tributo Inválido"},
      {'U', "Unidade de Medida Inválida"},
      {'V', "Valor Total do Item Acima do Permitido"},
      {'W', "Falta Senha para Permitir Gravação da Senha do Primeiro Usuário"},
      {'X', "Leitura X Obrigatória para abertura do Caixa"},
      {'Y', "Tentativa de Redução Z com Data/Hora anterior a última redução Gravada"},
      {'Z', "Redução Z Realizada"},
      {'a', "Sem Número de Fabricação"},
      {'b', "Item de Cancelamento não encontrado"},
      {'c', "Cancelamento Acima do Limite"},
      {'d', "Data Inválida"},
      {'e', "Versão Incorreta do Software Básico"},
      {'f', "Sem Cliche"},
      {'g', "Quantidade ou Número de Comprovante Inválido"},
      {'h', "Esgotado Número de Vias para o Vinculado"},
      {'i', "DADOS DO COMANDO INVÁLIDO"},
      {'n', "Número de Finalizadora Inválido"},
      {'p', "Falha na Impressora"},
      {'s', "Desconto em Subtotal com Venda Sujeita ao ICMS/ISSQN não Permitido"},
      {'t', "Palavra TOTAL e/ou suas variantes encontrada"},
      {'v', "Cancelamento do Cupom Totalizado em Zero"},
      {'y', "Tentativa de Ajusta Relógio com Data/Hora anterior a última redução Gravada"},
      {'z', "Esgotamento da Capacidade de Gravação de dados na MF"},
      {'L', "Erro Código (L)"},
      {'k', "Erro Código (k)"},
  };
  for (const auto& [letra, texto] : casos) EXPECT_EQ(DescricaoErro(letra), texto) << letra;
  // Windows-1252 bytes, as the printer's texts travel inside the system.
  EXPECT_EQ(DescricaoErro('I'), "COMANDO INV\xC1LIDO");
  EXPECT_EQ(DescricaoErro('H'), "Quantidade ou\xB4N\xFAmero de Relat\xF3rios Gerenciais Inv\xE1lido");
}

TEST(DataRegisProtocolo, EstadoDeCadaLetra) {
  const std::pair<char, TVornECFEstado> casos[] = {
      {'A', estRequerX}, {'F', estPagamento}, {'I', estNaoFiscal}, {'L', estLivre},         {'O', estRequerZ},
      {'R', estRelatorio}, {'V', estVenda},  {'X', estBloqueada}, {'l', estDesconhecido}, {'?', estDesconhecido},
  };
  for (const auto& [letra, estado] : casos) EXPECT_EQ(EstadoDaLetra(letra), estado) << letra;
}

TEST(DataRegisProtocolo, ModelosDeChequeEmbutidos) {
  const auto& m = ModelosChequePadrao();
  ASSERT_EQ(m.size(), 82u);
  for (const std::string& l : m) EXPECT_EQ(l.size(), 47u) << l;
  EXPECT_EQ(m.front(), "001BANCO DO BRASIL S/A     02750412070010001325");
  EXPECT_EQ(m[41], "341BANCO ITAU S/A          02800512070010001334");
  EXPECT_EQ(m.back(), "356BANCO REAL              02670512080511051445");
}

}  // namespace
}  // namespace vorn::teste

namespace vorn::teste {
namespace {

// Any bytes a line can bring: the completion test, the extraction and the
// decoding neither crash nor read outside the reply.
TEST(DataRegisProtocolo, RespostasArbitrariasNaoQuebramALeitura) {
  uint32_t semente = 12345;
  auto proximo = [&semente] {
    semente = semente * 1103515245u + 12345u;
    return static_cast<uint8_t>(semente >> 16);
  };
  const char favoritos[] = {0x04, 0x06, 0x08, 0x0D, 0x1A, static_cast<char>(0xFE), 'K', 'R'};
  for (int i = 0; i < 20000; ++i) {
    std::string r;
    const int n = proximo() % 24;
    for (int k = 0; k < n; ++k) {
      const uint8_t b = proximo();
      r += (b & 1) ? favoritos[b % sizeof(favoritos)] : static_cast<char>(proximo());
    }
    const dataregis::Leitura l = dataregis::AvaliaLeitura(r);
    const dataregis::Resposta d = dataregis::DecodificaResposta(r, 'A');
    EXPECT_LE(d.Dados.size(), r.size());
    if (l == dataregis::Leitura::Incompleta) continue;
    EXPECT_FALSE(dataregis::DescricaoErro(d.Status).empty() && d.Status != 'K');
  }
}

}  // namespace
}  // namespace vorn::teste
