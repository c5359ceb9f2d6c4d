// The printer's error texts: every group and code the printer names gives its
// text exactly (Windows-1252 bytes), groups 1 to 6 whatever the code, every
// other pair an empty text; and the message an error frame raises.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "AmbienteNCR.h"
#include "drivers/ncr/NCRProtocolo.h"

using namespace vorn;
using namespace vorn::teste;

namespace {

// Group and code are held as int and cast to uint8_t at each call. All listed values stay within 0
// to 255.
struct Caso {
  int grupo, codigo;
  const char* texto;
};

// Groups 1 to 6 are listed with codes 0, 1, 128 and 255: the code plays no part.
const std::vector<Caso>& Casos() {
  // The static vector is built once on the first call and shared by the three tests that use it.
  static const std::vector<Caso> casos = {
      {1, 0, "Tamanho do parâmetro menor que o mínimo permitido."},
      {1, 1, "Tamanho do parâmetro menor que o mínimo permitido."},
      {1, 128, "Tamanho do parâmetro menor que o mínimo permitido."},
      {1, 255, "Tamanho do parâmetro menor que o mínimo permitido."},
      {2, 0, "Tamanho do parâmetro maior que o máximo permitido."},
      {2, 1, "Tamanho do parâmetro maior que o máximo permitido."},
      {2, 128, "Tamanho do parâmetro maior que o máximo permitido."},
      {2, 255, "Tamanho do parâmetro maior que o máximo permitido."},
      {3, 0, "Conteúdo do parâmetro inválido."},
      {3, 1, "Conteúdo do parâmetro inválido."},
      {3, 128, "Conteúdo do parâmetro inválido."},
      {3, 255, "Conteúdo do parâmetro inválido."},
      {4, 0, "Falta parâmetro."},
      {4, 1, "Falta parâmetro."},
      {4, 128, "Falta parâmetro."},
      {4, 255, "Falta parâmetro."},
      {5, 0, "Excesso de parâmetros."},
      {5, 1, "Excesso de parâmetros."},
      {5, 128, "Excesso de parâmetros."},
      {5, 255, "Excesso de parâmetros."},
      {6, 0, "Caractere inválido no parâmetro."},
      {6, 1, "Caractere inválido no parâmetro."},
      {6, 128, "Caractere inválido no parâmetro."},
      {6, 255, "Caractere inválido no parâmetro."},
      {7, 1, "Ocorreu erro no envio do pacote de comando."},
      {7, 2, "Ocorreu timeout na recepção da resposta do protocolo confirmando a recepção do pacote de comando."},
      {7, 3, "O pacote de comando recebido pelo ECF contém erro de protocolo ou checksum."},
      {7, 4, "Foi recebido um caractere de controle diferente de ACK, WAK e NAK como resposta a um pacote de comando enviado."},
      {7, 5, "Ocorreu erro no envio de uma solicitação de status."},
      {7, 6, "Ocorreu timeout na recepção da resposta de uma solicitação de status."},
      {7, 7, "Foi recebido um caractere de controle diferente de CAN, SOH e WAK como resposta a uma solicitação de status."},
      {7, 9, "Ocorreu erro no envio do pacote de sincronismo."},
      {7, 10, "Ocorreu timeout na recepção da resposta de um pedido de sincronismo."},
      {7, 11, "Foi recebido um caractere de controle diferente de SYN e WAK como resposta a um pedido de sincronismo."},
      {7, 12, "A porta serial não foi iniciada."},
      {8, 1, "A área destinada a armazenar as linhas para impressão da 2a via do Comprovante de Crédito ou Débito esgotou-se. O Comprovante de Crédito ou Débito deverá ser encerrado."},
      {9, 0, "O comando de Início do Dia não pode ser executado sem que o último dia de movimento seja reduzido."},
      {9, 1, "Sem a realização do comando Início do Dia, é permitida apenas a emissão de Leitura X e Leitura da Memória Fiscal."},
      {9, 2, "Esgotada a quantidade máxima de Reduções Z suportada pelo ECF."},
      {9, 3, "Esgotada a área da Memória Fiscal destinada a gravação de Reduções Z."},
      {9, 253, "Já passam de 2:00 hs da manhã do dia seguinte ao dia do movimento corrente. O início de um novo Cupom Fiscal, Comprovante Não Fiscal e Relatório Gerencial somente será permitido após a abertura de uma nova data de movimento."},
      {9, 254, "O horário do ECF é anterior ao horário mínimo programado para a emissão de Reduções Z."},
      {9, 255, "Já foi realizada uma Redução Z na data corrente."},
      {10, 0, "Comando inválido recebido pelo firmware."},
      {10, 1, "Não é possível a impressão de texto genérico na seção corrente do documento."},
      {10, 3, "Excedida a quantidade de avanços de linha na seção corrente do documento."},
      {11, 0, "É mandatório realizar o acerto do relógio interno do ECF."},
      {11, 1, "É mandatória a definição do número de série do ECF."},
      {11, 2, "É mandatória a programação de um usuário."},
      {11, 3, "É mandatória a programação de pelo menos uma linha do tipo Nome no clichê."},
      {11, 4, "É mandatória a programação de pelo menos uma linha do tipo Endereço no clichê."},
      {11, 5, "É mandatória a definição do Número de Seqüência no Estabelecimento."},
      {11, 6, "É mandatória a definição dos Parâmetros de Configuração do ECF."},
      {11, 7, "É mandatória a definição do Símbolo da Moeda."},
      {11, 8, "É mandatória a definição da Criptografia do GT."},
      {11, 16, "Excedida a quantidade de autenticações permitida na seção corrente do documento."},
      {11, 32, "Comando somente poderá ser enviado com a utilização do cabo do fisco pela porta serial do fisco."},
      {11, 48, "Mecanismo incompatível com o modelo do número de série."},
      {11, 49, "Marca incompatível com o número de série."},
      {11, 50, "Sigla da marca do número de série inválida."},
      {11, 51, "Tipo do ECF inválido."},
      {11, 53, "Mecanismo inválido."},
      {11, 64, "O símbolo da moeda já se encontra programado com o conteúdo passado como parâmetro."},
      {11, 65, "Ainda não foi realizada nenhuma programação de símbolo de moeda no EC."},
      {11, 66, "O seqüencial da programação de símbolo de moeda ainda não foi utilizado."},
      {11, 67, "Ainda não foi realizada nenhuma programação de criptografia do GT no ECF."},
      {11, 68, "O seqüencial da programação de criptografia do GT ainda não foi utilizado."},
      {11, 69, "A criptografia do GT já se encontra programada com o conteúdo passado como parâmetro."},
      {11, 80, "O primeiro boot do ECF somente pode ser realizado em Intervenção."},
      {11, 157, "O ECF detectou uma Memória de Fita Detalhe gravada por outro ECF. Apenas os comandos de leitura estão habilitados."},
      {11, 158, "O valor do CFD solicitado ainda não foi utilizado."},
      {11, 159, "Ainda não foi realizada nenhuma reimpressão de Memória de Fita Detalhe."},
      {11, 179, "Inscrição Estadual diferente da Inscrição Estadual cadastrada no usuário."},
      {11, 180, "Inscrição Municipal diferente da Inscrição Municipal cadastrada no usuário."},
      {11, 181, "CNPJ diferente do CNPJ cadastrado no usuário."},
      {11, 182, "A programação de um novo usuário no ECF somente poderá ocorrer se não houver nenhum documento emitido na data da programação."},
      {11, 183, "A senha informada para a programação do usuário não confere."},
      {11, 184, "A senha deve, obrigatoriamente, ser informada na programação do usuário."},
      {11, 186, "Existem caracteres repetidos na string de criptografia do GT."},
      {11, 187, "Já existe um usuário definido no ECF."},
      {11, 188, "É obrigatória a informação de pelo menos uma inscrição (Estadual ou Municipal) para o usuário."},
      {11, 189, "A quantidade máxima de usuários permitida no ECF foi atingida."},
      {11, 190, "O seqüencial de usuário solicitado ainda não foi utilizado."},
      {11, 191, "Os dados informados na programação do usuário coincidem com o usuário corrente do ECF."},
      {11, 204, "É mandatório que a NVRAM seja zerada para efetivar a troca da versão."},
      {11, 205, "É mandatório que o ECF esteja em Modo de Intervenção Técnica para efetivar a troca da versão."},
      {11, 206, "O seqüencial de troca de versão do firmware solicitado ainda não foi utilizado."},
      {11, 207, "Ainda não foi realizada nenhuma troca de versão do firmware no ECF."},
      {11, 222, "O valor do CRO solicitado ainda não foi utilizado."},
      {11, 238, "O valor do CRZ solicitado ainda não foi utilizado."},
      {11, 246, "Excedido o limite de Intervenções Técnicas  ."},
      {11, 247, "Limite de reimpressões de MFD esgotado."},
      {11, 248, "Período não encontrado."},
      {11, 249, "O COO inicial é maior do que o COO final."},
      {11, 251, "O CRZ inicial é maior do que o CRZ final."},
      {11, 252, "A data inicial do intervalo é maior do que data final."},
      {11, 253, "O comando enviado somente pode ser submetido ao ECF em Modo de Operação Fiscal."},
      {11, 254, "O comando enviado somente pode ser submetido ao ECF em Modo de Intervenção Técnica."},
      {11, 255, "O número de série do ECF já foi definido."},
      {12, 4, "O comando enviado não pode ser executado pois existe um Cupom Fiscal aberto."},
      {12, 7, "O comando enviado não pode ser executado pois existe um Comprovante Não Fiscal aberto."},
      {12, 9, "O comando enviado não pode ser executado pois existe um Comprovante de Crédito ou Débito aberto."},
      {12, 13, "O comando enviado não pode ser executado pois existe um Estorno de Comprovante de Crédito ou Débito aberto."},
      {12, 14, "O comando enviado não pode ser executado pois existe um Relatório Gerencial aberto."},
      {12, 15, "O comando enviado não pode ser executado pois o ECF está em repouso."},
      {12, 227, "A quantidade máxima de itens em um Cupom Fiscal ou registros em um Comprovante Não Fiscal foi excedida."},
      {12, 228, "O tipo de leitura solicitada não é compatível com o documento em emissão."},
      {12, 229, "A segunda via do CCD já foi emitida."},
      {12, 230, "O tipo de documento solicitado é diferente de Cupom Fiscal e Comprovante Não Fiscal."},
      {12, 231, "A emissão de segunda via do CCD não é possível pois o conteúdo do comprovante não foi salvo."},
      {12, 233, "O CCD especificado já foi impresso."},
      {12, 234, "O CCD especificado já foi reimpresso."},
      {12, 235, "O CCD especificado não foi impresso."},
      {12, 238, "O cancelamento de um Cupom Fiscal ou Comprovante Não Fiscal somente será permitido após o estorno de todos os CCDs emitidos."},
      {12, 239, "O limite máximo de CCDs por cupom foi excedido."},
      {12, 240, "A quantidade de parcelas somente pode ser especificada para os pagamentos que envolvam meios que aceitem a emissão de CCD."},
      {12, 243, "A leitura de dados dos meios de pagamento não foi possível pois o documento corrente ou anterior não permitem meios de pagamento."},
      {12, 245, "O Cupom Adicional somente pode ser emitido uma única vez."},
      {12, 246, "O documento anterior não permite estorno de meios de pagamento."},
      {12, 247, "O Comprovante de Crédito ou Débito solicitado já foi emitido."},
      {12, 248, "O documento anterior não permite a emissão de Cupom Adicional."},
      {12, 249, "O comando não pode ser aceito pois o documento anterior está cancelado."},
      {12, 250, "O limite máximo de 30 pagamentos por documento já foi atingido."},
      {12, 251, "O Comprovante de Crédito ou Débito informado nos parâmetros não existe."},
      {12, 252, "O documento anterior não permite a utilização de Comprovante de Crédito ou Débito."},
      {12, 253, "O documento anterior não permite cancelamento."},
      {12, 254, "O documento anterior já foi cancelado."},
      {12, 255, "O documento atual não permite cancelamento."},
      {13, 0, "Comando não pode ser executado antes da impressão do clichê."},
      {13, 1, "Comando não pode ser executado após a impressão do clichê."},
      {13, 2, "Comando não pode ser executado em documento com registros efetuados."},
      {13, 3, "Comando não pode ser executado após desconto ou acréscimo em subtotal."},
      {13, 4, "Comando não pode ser executado em documento sem pagamentos."},
      {13, 5, "Comando não pode ser executado em documentos ainda não totalmente pagos."},
      {13, 6, "Comando não pode ser executado em documentos totalmente pagos."},
      {13, 7, "Comando não pode ser executado após a impressão do consumidor."},
      {13, 8, "Comando não pode ser executado dentro de Relatórios Gerenciais."},
      {13, 9, "Comando não pode ser executado dentro de Comprovantes de Crédito ou Débito."},
      {13, 10, "Comando não pode ser executado antes do término do documento."},
      {13, 11, "Comando não pode ser executado durante a emissão do clichê."},
      {16, 0, "O avanço do relógio interno do ECF não pode ser superior a 31 dias."},
      {16, 1, "O relógio interno do ECF não pode ser atrasado para um horário anterior a última gravação realizada na Memória Fiscal."},
      {16, 2, "O relógio interno do ECF não encontra-se no horário de verão."},
      {16, 3, "O relógio interno do ECF encontra-se no horário de verão."},
      {16, 4, "A saída do horário de verão somente pode ocorrer entre 01:00hs e 23:59hs."},
      {16, 5, "A entrada no horário de verão somente pode ocorrer entre 00:00hs e 22:59hs."},
      {16, 8, "O relógio interno do ECF não pode ser atrasado para um horário anterior a última gravação realizada na Memória de Fita Detalhe."},
      {16, 9, "A alteração do horário de verão somente é permitida imediatamente após a Redução Z."},
      {16, 10, "O relógio interno do ECF não pode ser atrasado para um horário anterior ao impresso no rodapé do último documento emitido."},
      {17, 0, "Registrador parcial já existente."},
      {17, 1, "A quantidade máxima de parciais foi excedida."},
      {17, 2, "Registrador parcial não existente."},
      {17, 3, "Final da lista de registradores parciais."},
      {17, 4, "Registrador parcial não fiscal já existente."},
      {17, 6, "Registrador parcial não fiscal não existente."},
      {17, 7, "Final da lista de registradores parciais não fiscais."},
      {17, 8, "Registrador de meio de pagamento já existente."},
      {17, 10, "Registrador de meio de pagamento não existente."},
      {17, 11, "Final da lista de registradores de meio de pagamento."},
      {17, 13, "Registrador de unidade de medida não existente."},
      {17, 14, "Registrador de unidade de medida já existente."},
      {17, 15, "Descrição de unidade de medida já existente."},
      {17, 16, "Não é possível criar registradores parciais sujeitos a tributação do ISSQN para usuários sem Inscrição Municipal."},
      {17, 17, "Não é possível criar registradores parciais sujeitos a tributação do ICMS para usuários sem Inscrição Estadual."},
      {17, 18, "Registrador de Relatório Gerencial não existente."},
      {17, 19, "Registrador de Relatório Gerencial já existente."},
      {17, 20, "Final da lista de registradores de Relatório Gerencial."},
      {17, 21, "Final da lista de registradores de unidade de medida."},
      {18, 0, "Registrador fiscal parcial não programado."},
      {18, 1, "Seqüencial do item de Cupom Fiscal ou registro de Comprovante Não Fiscal inexistente."},
      {18, 2, "Desconto maior ou igual a venda líquida."},
      {18, 3, "Desconto igual a zeros."},
      {18, 5, "Documento com total igual a zeros."},
      {18, 6, "O seqüencial do registro informado no parâmetro já foi excluído do buffer e portanto não pode mais ser referenciado."},
      {18, 7, "O registro referente ao seqüencial informado já foi cancelado."},
      {18, 8, "O valor do desconto no subtotal deve ser menor do que o total."},
      {18, 9, "Não foi concedido desconto no subtota."},
      {18, 10, "O seqüencial do pagamento informado não existe."},
      {18, 11, "O código do item é obrigatório para produtos sujeitos ao ICMS."},
      {18, 12, "O registrador parcial não fiscal não foi programado."},
      {18, 13, "O registrador do meio de pagamento que está substituindo o meio de pagamento estornado, não foi programado."},
      {18, 17, "O desconto em registros sujeitos a tributação do ISS não está habilitado."},
      {18, 18, "O valor do desconto no subtotal é maior que a soma dos valores líquidos dos registros sujeitos ao ICMS e o desconto em registros sujeitos a tributação do ISS não está habilitado."},
      {18, 19, "Acréscimo maior ou igual a venda líquida."},
      {18, 20, "Acréscimo igual a zeros."},
      {18, 21, "O valor do acréscimo no subtotal deve ser menor do que o total."},
      {18, 22, "Não foi concedido acréscimo no subtotal."},
      {18, 23, "Não é possível conceder outro desconto no item."},
      {18, 24, "Não é possível conceder outro acréscimo no item."},
      {18, 25, "Não é possível conceder outro desconto no subtotal."},
      {18, 26, "Não é possível conceder outro acréscimo no subtotal."},
      {18, 27, "O valor total do registro deve ser igual ao produto da quantidade pelo preço unitário."},
      {19, 1, "A NVRAM somente poderá ser zerada quando o ECF estiver em Modo de Intervenção Técnica."},
      {20, 4, "As leituras manuais não podem ser executadas pois existe um Cupom Fiscal aberto."},
      {20, 7, "As leituras manuais não podem ser executadas pois existe um Comprovante Não Fiscal aberto."},
      {20, 9, "As leituras manuais não podem ser executadas pois existe um Comprovante de Crédito ou Débito aberto."},
      {20, 13, "As leituras manuais não podem ser executadas pois existe um Estorno de Comprovante de Crédito ou Débito aberto."},
      {20, 14, "As leituras manuais não podem ser executadas pois existe um Relatório Gerencial aberto."},
      {20, 255, "As leituras manuais não podem ser executadas com a iniciação do ECF incompleta."},
      {21, 18, "Excedido o limite superior da área de índices da Memória Fiscal em uma operação de SEEK."},
      {21, 19, "Excedido o limite inferior da área de índices da Memória Fiscal em uma operação de SEEK."},
      {21, 20, "Excedido o limite superior da área de dados da Memória Fiscal em uma operação de SEEK."},
      {21, 21, "Excedido o limite inferior da área de dados da Memória Fiscal em uma operação de SEEK."},
      {21, 27, "Erro na leitura de dados após a gravação na Memória Fiscal."},
      {21, 28, "Erro checando a gravação na Memória Fiscal."},
      {21, 29, "Erro de gravação na Memória Fisca."},
      {21, 30, "Término do espaço disponível para gravação de registros na área de índice da Memória Fiscal em função de erros ocorridos anteriormente."},
      {21, 31, "Tentativa de leitura além do limite superior da área de índice da Memória Fiscal."},
      {21, 34, "Tentativa de leitura além do limite superior da área de dados da Memória Fiscal."},
      {21, 35, "Término do espaço disponível para gravação de registros na área de dados da Memória Fiscal em função de erros ocorridos anteriormente."},
      {21, 36, "Erro de checksum em uma leitura de registro gravado na Memória Fiscal."},
      {21, 37, "Tentativa de endereçar além do limite superior da Memória Fiscal."},
      {21, 39, "Memória Fiscal não está limpa."},
      {21, 40, "Memória Fiscal foi desconectada. É necessário realizar intervenção técnica."},
      {21, 41, "Erro de leitura na Memória Fiscal."},
      {21, 42, "Memória fiscal inconsistente."},
      {21, 43, "Erro na verificação da data de registro na Memória Fiscal."},
      {21, 44, "Erro na verificação do buffer do registro na Memória Fiscal."},
      {21, 47, "Erro na verificação da quantidade de registros gravados na Memória Fiscal."},
      {21, 64, "Fim de bobina."},
      {21, 65, "Bobina acabando."},
      {21, 80, "Aguardando a inserção de cheque."},
      {21, 81, "Cheque presente."},
      {21, 82, "Cheque ausente."},
      {21, 95, "Timeout aguardando a inserção do cheque para impressão."},
      {21, 96, "Aguardando a inserção de documento para autenticação."},
      {21, 97, "Documento para autenticação presente."},
      {21, 98, "Documento para autenticação ausente."},
      {21, 111, "Timeout aguardando a inserção do documento para autenticação."},
      {21, 131, "Tampa aberta."},
      {21, 132, "Modelo de ECF não realiza autenticação de documentos."},
      {21, 133, "Modelo de ECF não realiza a impressão de cheques."},
      {21, 136, "Mecanismo impressor desconhecido."},
      {21, 137, "Erro de timeout no mecanismo impressor."},
      {21, 138, "Tecla de FEED do mecanismo impressor pressionada."},
      {21, 144, "Modelo de ECF não possui leitor de CMC-7."},
      {21, 145, "Erro na leitura do CMC-7."},
      {21, 146, "Erro de timeout aguardando a inserção de cheque para a leitura de CMC-7."},
      {21, 161, "Memória de fita detalhe não está limpa."},
      {21, 162, "MFD desconectada."},
      {21, 163, "A MFD foi desconectada em uma execução anterior."},
      {21, 164, "Erro de gravação na MFD."},
      {22, 0, "Overflow na parte inteira durante a conversão de um número representado por uma string para BCD."},
      {22, 1, "Overflow na parte decimal durante a conversão de um número representado por uma string para BCD."},
      {22, 3, "Overflow em registrador de situação tributária."},
      {22, 4, "Overflow em registrador parcial de acréscimos."},
      {22, 5, "Overflow em registrador parcial de descontos."},
      {22, 6, "Overflow em registrador não fiscal."},
      {22, 7, "Overflow em registrador de meio de pagamento."},
      {22, 8, "Overflow em registrador de troco."},
      {22, 9, "Overflow em registrador de cancelamento."},
      {23, 0, "Caractere de controle inválido recebido no ECF."},
      {23, 1, "Checksum inválido no pacote recebido no ECF."},
      {23, 2, "ECF encontra-se em erro fatal."},
      {23, 17, "Checksum da NVRAM inválido."},
      {23, 33, "Memória de Fita detalhe esgotada."},
      {24, 1, "A Memória Fiscal não está presente."},
      {24, 3, "Erro de gravação na Memória Fiscal."},
      {24, 8, "Tentativa de regravação na Memória Fiscal."},
      {24, 9, "Erro de verificação da gravação na Memória Fiscal."},
      {24, 17, "Data e hora do relógio interno do ECF inválidas."},
      {24, 18, "Falha no relógio interno do ECF."},
      {24, 64, "Falha na abertura da porta serial de comandos."},
      {24, 65, "Falha na abertura da porta serial do fisco."},
      {24, 66, "Falha na configuração do buffer da porta serial de comandos."},
      {24, 67, "Falha na configuração do buffer da porta serial do fisco."},
      {24, 70, "Falha na configuração dos parâmetros de comunicação da porta serial de comandos e do fisco."},
      {24, 86, "Falha na configuração do buffer da porta serial do mecanismo impressor."},
      {24, 87, "Falha na operação de flush da porta serial do mecanismo impressor."},
      {24, 88, "Falha na configuração dos parâmetros de comunicação do mecanismo impressor."},
      {24, 160, "Configuração inválida na DIP SWITCH."},
      {24, 181, "Erro de leitura na Memória de Fita Detalhe."},
      {25, 145, "Overflow na quantidade máxima de campos em um template."},
      {25, 146, "Overflow no buffer do template."},
      {25, 149, "Erro na recuperação de registros da Memória de Fita Detalhe."},
      {25, 150, "Reimpressão de documentos da Memória de Fita Detalhe interrompida."},
      {25, 151, "Término da área disponível para gravação na memória de fita-detalhe."},
      {25, 152, "Final dos registros na área de dados."},
      {25, 153, "Overflow no buffer de template da Memória de Fita Detalhe."},
      {25, 154, "Overflow no buffer de bloco da Memória de Fita Detalhe."},
      {25, 155, "Overflow no buffer de comando da Memória de Fita Detalhe."},
      {25, 156, "Início dos registros na área de dados."},
      {26, 1, "O relógio interno do ECF com horário anterior ao do último comando enviado."},
      {26, 2, "O relógio interno do ECF encontra-se adiantado em 30 dias ou mais em relação ao último comando enviado."},
      {26, 16, "Não foi localizado o registro de número de série na Memória Fiscal."},
      {26, 17, "Número de série do ECF incompatível no registro da Memória Fiscal."},
      {26, 18, "Marca do ECF incompatível no registro da Memória Fiscal."},
      {26, 19, "Tipo do ECF incompatível no registro da Memória Fiscal."},
      {26, 20, "Modelo do ECF incompatível no registro da Memória Fiscal."},
      {26, 21, "Número de série da Memória de Fita Detalhe incompatível no registro da Memória Fiscal."},
      {26, 22, "Logotipo da NCR do ECF incompatível no registro da Memória Fiscal."},
      {26, 23, "Não foi localizado o registro de usuário na Memória Fiscal."},
      {26, 24, "CNPJ incompatível no registro da Memória Fiscal."},
      {26, 25, "Inscrição Estadual incompatível no registro da Memória Fiscal."},
      {26, 26, "Inscrição Municipal incompatível no registro da Memória Fiscal."},
      {26, 27, "Criptografia do GT incompatível no registro da Memória Fiscal."},
      {26, 28, "Logotipo BR incompatível no registro da Memória Fiscal."},
      {26, 29, "Mecanismo impressor incompatível no registro da Memória Fiscal."},
      {26, 31, "Não foi localizado o registro de símbolo da moeda na Memória Fiscal."},
      {26, 32, "Símbolo da moeda incompatível no registro da Memória Fiscal."},
      {26, 33, "Não foi localizado o registro de criptografia do GT na Memória Fiscal."},
      {26, 34, "Não foi localizado o registro de troca de versão na Memória Fiscal."},
      {26, 35, "Erro de integridade no MD5."},
      {27, 1, "Configuração das DIP switches inválida."},
      {29, 1, "Configuração de baudrate inválida para o mecanismo impressor."},
      {29, 2, "Erro mecânico no mecanismo impressor."},
      {29, 3, "Erro irrecuperável no mecanismo impressor."},
      {29, 4, "Erro no autocutter do mecanismo impressor."},
      {29, 5, "Erro auto recuperável no mecanismo impressor."},
      {31, 1, "O tamanho do texto do valor por extenso é maior do que o espaço disponível para impressão."},
      {31, 2, "O tamanho do texto do favorecido é maior do que o espaço disponível para impressão."},
      {31, 3, "O tamanho do texto do local é maior do que o espaço disponível para impressão."},
      {31, 4, "Posição inicial para impressão do dia da data do cheque inválida."},
      {31, 5, "O tamanho do texto do dia da data do cheque é maior do que o espaço disponível para impressão."},
      {31, 6, "Posição inicial para impressão do mês da data do cheque inválida."},
      {31, 7, "O tamanho do texto do mês da data do cheque é maior do que o espaço disponível para impressão."},
      {31, 8, "O tamanho do texto do ano da data do cheque é maior do que o espaço disponível para impressão."},
      {31, 9, "Posição inicial para impressão da linha adicional do cheque inválida."},
      {31, 10, "Altura da primeira linha de extenso inválida."},
      {31, 11, "Altura da segunda linha de extenso inválida."},
      {31, 12, "Altura da linha do favorecido inválida."},
      {31, 13, "Altura da linha do local e data inválida."},
      {31, 14, "Altura da linha adicional inválida."},
      {31, 15, "Altura da linha do valor inválida."},
      {31, 16, "Posição inicial para impressão da primeira linha do extenso do cheque inválida."},
      {31, 17, "Posição inicial para impressão do local inválida."},
      {31, 18, "Tamanho da linha adicional inválido."},
      {32, 1, "Velocidade da porta serial inválida."},
  };
  // A reference is returned, so the tests share the single list without copying it.
  return casos;
}

}  // namespace

// SCOPED_TRACE names the failing pair as group/code, since the texts alone repeat across groups 1
// to 6.
TEST(NCRErros, CadaParDaTabelaDaSeuTexto) {
  for (const Caso& c : Casos()) {
    SCOPED_TRACE(std::to_string(c.grupo) + "/" + std::to_string(c.codigo));
    // EXPECT_EQ on std::string compares every byte, so a lost accent or an extra space fails the
    // pair.
    EXPECT_EQ(TextoErroNCR(static_cast<uint8_t>(c.grupo), static_cast<uint8_t>(c.codigo)), c.texto);
  }
}

// The table behind the texts is checked as a whole: its size, that no group/code pair repeats, and
// the exact set of groups.
TEST(NCRErros, TrezentosEDezTextosEmVinteEOitoGrupos) {
  const auto& tabela = TabelaErrosNCR();
  // 310 is the 304 pairs listed outside groups 1 to 6 (the count checked in
  // ParesForaDaTabelaNaoTemTexto) plus six more, as many as groups 1 to 6.
  EXPECT_EQ(tabela.size(), 310u);
  std::set<int> grupos;
  std::set<std::pair<int, int>> pares;
  for (const ErroNCR& e : tabela) {
    grupos.insert(e.Grupo);
    // set::insert returns false in .second when the pair is already present, so a duplicate fails
    // here and is named. The cast prints the group as a number.
    EXPECT_TRUE(pares.insert({e.Grupo, e.Codigo}).second) << int(e.Grupo) << "/" << e.Codigo;
  }
  // The 28 groups are 1 to 13, 16 to 27, 29, 31 and 32, so 14, 15, 28 and 30 are absent between
  // them.
  EXPECT_EQ(grupos, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                                   26, 27, 29, 31, 32}));
}

// All 65536 byte pairs are tried. Groups 1 to 6 and the listed pairs are skipped, and every other
// pair must give an empty text.
TEST(NCRErros, ParesForaDaTabelaNaoTemTexto) {
  std::set<std::pair<int, int>> listados;
  for (const Caso& c : Casos()) listados.insert({c.grupo, c.codigo});
  int vazios = 0;
  for (int g = 0; g < 256; ++g)
    for (int c = 0; c < 256; ++c) {
      // Any code in groups 1 to 6 has a text, so those 6 × 256 pairs are left out of the loop.
      const bool qualquer = g >= 1 && g <= 6;
      if (qualquer || listados.count({g, c})) continue;
      EXPECT_EQ(TextoErroNCR(static_cast<uint8_t>(g), static_cast<uint8_t>(c)), "") << g << "/" << c;
      ++vazios;
    }
  // Worked example: 250 groups remain, 250 × 256 = 64000 pairs. Taking away the 304 listed pairs
  // leaves 63696 that must be empty, which proves the loop skipped exactly the listed pairs.
  EXPECT_EQ(vazios, 256 * 250 - 304);
  // Code 4 falls in a gap inside group 9, between listed codes 3 and 253, so a known group still
  // gives nothing for an unlisted code.
  EXPECT_EQ(TextoErroNCR(9, 4), "");
  // These group numbers are absent from the table, and several sit between listed groups. Each is
  // checked with code 0, which groups 1 to 6 would answer.
  for (int g : {0, 14, 15, 28, 30, 33, 200, 255}) EXPECT_EQ(TextoErroNCR(static_cast<uint8_t>(g), 0), "");
}

TEST(NCRErros, BytesWindows1252) {
  // "não" and "está": a-tilde E3h, a-acute E1h.
  const std::string texto = TextoErroNCR(12, 15);
  EXPECT_EQ(texto, "O comando enviado n\xE3o pode ser executado pois o ECF est\xE1 em repouso.");
  // The first four bytes of "Seqüencial" are checked, so the diaeresis must be the single byte
  // FCh.
  EXPECT_EQ(TextoErroNCR(18, 1).substr(0, 4), "Seq\xFC");  // u-diaeresis FCh
  // The message is "Erro: ", the group and code padded to three digits and joined by '/', then " -
  // " and the text.
  EXPECT_EQ(MensagemErroNCR(12, 15), "Erro: 012/015 - " + texto);
  // A pair with no text still gets the full prefix and ends in "- " with its trailing space.
  EXPECT_EQ(MensagemErroNCR(0, 7), "Erro: 000/007 - ");
}

TEST(NCRErros, QuadroDeErroDaImpressoraLevantaAMensagemInteira) {
  AmbienteNCR a;
  a.Ativa();
  // The first entry, 11/246 and 32/1 are raised as whole frames. The text of 11/246 has two spaces
  // before its period, so the message must carry the text unaltered.
  for (const Caso& c : {Casos()[0], Caso{11, 246, "Excedido o limite de Intervenções Técnicas  ."}, Caso{32, 1, "Velocidade da porta serial inválida."}}) {
    // RespostaEnq makes the simulator answer with this error frame, so the read behind NumCupom
    // fails with this pair.
    a.impressora.RespostaEnq = sim::SimNCR::QuadroErro(static_cast<uint8_t>(c.grupo), static_cast<uint8_t>(c.codigo));
    char numero[16];
    // %03d gives the same three-digit padding as the message. The 16-byte buffer holds the longest
    // form, 255/255, with its terminator.
    std::snprintf(numero, sizeof numero, "%03d/%03d", c.grupo, c.codigo);
    // The raised message is the fixed printer prefix, a blank line, then the same text
    // MensagemErroNCR builds for the pair.
    FalhaCom<EVornECFSemResposta>([&] { a.ecf.NumCupom(); },
                                  std::string("Erro retornado pela Impressora: NCR 7167/7197\n\nErro: ") + numero + " - " + c.texto);
  }
}
