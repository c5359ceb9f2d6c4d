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

// A block as the printer sends it, with its true check byte.
std::string Bloco(char letra, const std::string& dados, bool ultimo) {
  std::string b = Bytes({0xFE, 1});
  b += letra;
  b += static_cast<char>(dados.size());
  b += dados;
  b += static_cast<char>(sim::SimDataRegis::CheckBloco(letra, dados));
  if (ultimo) b += '\x1A';
  return b + '\r';
}

// Data whose block check byte is `alvo`: the prefix and one byte that sets it.
std::string ComCheckConferido(char letra, const std::string& prefixo, uint8_t alvo) {
  const std::string d = prefixo + sim::SimDataRegis::AcertaCheck(letra, prefixo, alvo);
  EXPECT_EQ(sim::SimDataRegis::CheckBloco(letra, d), alvo);
  return d;
}

// The letter that gives these data the check byte `alvo`.
char LetraComCheck(const std::string& dados, uint8_t alvo) {
  for (int l = 0; l < 256; ++l)
    if (sim::SimDataRegis::CheckBloco(static_cast<char>(l), dados) == alvo) return static_cast<char>(l);
  return 0;
}

TEST(DataRegisProtocolo, DadosDeCadaBlocoConcatenados) {
  const std::string b1 = Bloco('d', "abc", false);
  const std::string b2 = Bloco('d', "de", true);
  EXPECT_EQ(ExtraiResposta(Bytes({0x08, 0x0D}) + b1 + b2), "abcde");
  EXPECT_EQ(ExtraiResposta("sem bloco"), "");
  EXPECT_EQ(ExtraiResposta(Bytes({0xFE, 1})), "");
  // Bytes between blocks are skipped; a CR or a 0xFE inside the data is data.
  EXPECT_EQ(ExtraiResposta(b1 + Bytes({0x08, 0x0D}) + Bloco('d', "x\r\xFEy", true)), "abcx\r\xFEy");
}

// A check byte is any byte: CR or SUB in its place ends neither the block
// nor the reply, and the host takes a block with EOT only when it is whole.
TEST(DataRegisProtocolo, CheckQueParecemTerminadores) {
  constexpr uint8_t CR = 0x0D, SUB = 0x1A;
  // "12345" and "67890", the first block's check byte CR.
  const char letra = LetraComCheck("12345", CR);
  const std::string cr1 = Bloco(letra, "12345", false);
  ASSERT_EQ(cr1.substr(cr1.size() - 2), "\r\r");
  EXPECT_EQ(ExtraiResposta(Bytes({0x08, 0x0D}) + cr1 + Bloco(letra, "67890", true)), "1234567890");

  const std::string comSub = Bloco('g', ComCheckConferido('g', "LINHA 1", SUB), false);
  const std::string comCr = Bloco('g', ComCheckConferido('g', "LINHA 2", CR), false);
  const std::string fimCr = Bloco('g', ComCheckConferido('g', "FIM", CR), true);
  const std::string fimSub = Bloco('g', ComCheckConferido('g', "FIM", SUB), true);
  const std::string bs = Bytes({0x08, 0x0D});
  struct Caso {
    std::string retorno;
    Leitura esperado;
  } casos[] = {
      // A non-final block whose check byte is SUB: taken, the reply goes on.
      {bs + comSub, Leitura::IncompletaEOT},
      // The check byte CR has arrived, the block's own CR has not: no EOT.
      {bs + comCr.substr(0, comCr.size() - 1), Leitura::Incompleta},
      {bs + comCr, Leitura::IncompletaEOT},
      {bs + comSub + comCr, Leitura::IncompletaEOT},
      // The last block: check byte CR or SUB before its SUB CR.
      {bs + comSub + fimCr.substr(0, fimCr.size() - 2), Leitura::Incompleta},
      {bs + comSub + fimCr.substr(0, fimCr.size() - 1), Leitura::Incompleta},
      {bs + comSub + fimCr, Leitura::CompletaEOT},
      {bs + fimSub.substr(0, fimSub.size() - 1), Leitura::Incompleta},
      {bs + fimSub, Leitura::CompletaEOT},
      // The next block has begun: the one before was taken already.
      {bs + comCr + fimSub.substr(0, 7), Leitura::Incompleta},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(AvaliaLeitura(c.retorno), c.esperado) << EscapaHexa(c.retorno);
    EXPECT_EQ(AvaliaLeitura(c.retorno, true), c.esperado) << EscapaHexa(c.retorno);
  }
  EXPECT_EQ(ExtraiResposta(bs + comSub + comCr + fimCr),
            ComCheckConferido('g', "LINHA 1", SUB) + ComCheckConferido('g', "LINHA 2", CR) + ComCheckConferido('g', "FIM", CR));
  const Resposta r = DecodificaResposta(bs + comSub + fimSub, 'g');
  EXPECT_EQ(r.Status, 'K');
  EXPECT_EQ(r.Dados, ComCheckConferido('g', "LINHA 1", SUB) + ComCheckConferido('g', "FIM", SUB));

}

// A block whose check byte or end does not hold is not believed: it keeps the
// reply open while bytes may still come, and once the line falls quiet the
// reply is over and invalid.
TEST(DataRegisProtocolo, BlocoDefeituosoEhJulgadoComALinhaQuieta) {
  const std::string bs = Bytes({0x08, 0x0D});
  std::string errado = Bloco('d', "abc", true);
  errado[7] = static_cast<char>(errado[7] ^ 0x55);
  std::string semCR = Bloco('d', "abc", true);
  semCR.back() = 'x';
  std::string fimErrado = Bloco('d', "abc", false);
  fimErrado.back() = 'x';
  for (const std::string& ruim : {errado, semCR, fimErrado}) {
    EXPECT_EQ(AvaliaLeitura(bs + ruim), Leitura::Incompleta) << EscapaHexa(ruim);
    EXPECT_EQ(AvaliaLeitura(bs + ruim, true), Leitura::Invalida) << EscapaHexa(ruim);
    EXPECT_EQ(DecodificaResposta(bs + ruim, 'd').Status, '1') << EscapaHexa(ruim);
    EXPECT_EQ(DecodificaResposta(Bytes({0x06, 0x0D}) + bs + ruim, 'd').Status, '1') << EscapaHexa(ruim);
    // The sound blocks before it are read; nothing from it on.
    EXPECT_EQ(ExtraiResposta(bs + Bloco('d', "xy", false) + ruim), "xy");
    EXPECT_TRUE(LeBlocos(bs + ruim).Defeituoso);
  }
  // Still arriving: not yet damaged.
  EXPECT_EQ(AvaliaLeitura(bs + Bloco('d', "abc", true).substr(0, 6), true), Leitura::Incompleta);
}

TEST(DataRegisProtocolo, QuandoALeituraTermina) {
  const std::string status = Bloco('R', "L", false);
  const std::string fim = Bloco('R', "L", true);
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
      // The poll's answer announced, its block not yet here.
      {Bytes({0x06, 0x0D, 0x08, 0x0D}), Leitura::Incompleta},
      {Bytes({0x06, 0x0D}) + status, Leitura::IncompletaEOT},
      {Bytes({0x06, 0x0D}) + fim, Leitura::CompletaEOT},
      {Bytes({0x06, 0x0D, 0xFE, 1, 'R', 1, 'L'}), Leitura::Incompleta},
  };
  for (const Caso& c : casos) EXPECT_EQ(AvaliaLeitura(c.retorno), c.esperado) << EscapaHexa(c.retorno);
}

TEST(DataRegisProtocolo, DecodificacaoDasRespostas) {
  const std::string status = Bytes({0x06, 0x0D}) + Bloco('R', "LS N I", true);
  EXPECT_EQ(DecodificaResposta(status, 'A').Status, 'I');
  EXPECT_EQ(DecodificaResposta(status, 'A').Dados, "LS N I");
  EXPECT_EQ(DecodificaResposta(Bytes({0x06, 0x0D}) + Bloco('R', "LSN", true), 'A').Status, '2');
  const std::string dados = Bytes({0x08, 0x0D}) + Bloco('C', "S12", true);
  EXPECT_EQ(DecodificaResposta(dados, 'C').Status, 'K');
  EXPECT_EQ(DecodificaResposta(dados, 'C').Dados, "S12");
  EXPECT_EQ(DecodificaResposta(dados, 'd').Status, '1');
  // The last block never came (lost on the way): the blocks that did hold
  // the figures of other positions, so the answer is none.
  const std::string semUltimo = Bytes({0x08, 0x0D}) + Bloco('C', "S12", false);
  EXPECT_EQ(DecodificaResposta(semUltimo, 'C').Status, '1');
  EXPECT_EQ(DecodificaResposta(Bytes({0x06, 0x0D}) + Bloco('R', "LS N I", false), 'A').Status, '1');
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
    // A quiet line changes one verdict only: a damaged block ends the reply.
    const dataregis::Leitura q = dataregis::AvaliaLeitura(r, true);
    EXPECT_TRUE(q == l || (l == dataregis::Leitura::Incompleta && q == dataregis::Leitura::Invalida)) << EscapaHexa(r);
    const dataregis::Resposta d = dataregis::DecodificaResposta(r, 'A');
    EXPECT_LE(d.Dados.size(), r.size());
    if (l == dataregis::Leitura::Incompleta) continue;
    EXPECT_FALSE(dataregis::DescricaoErro(d.Status).empty() && d.Status != 'K');
  }
}

}  // namespace
}  // namespace vorn::teste
