// The emulation driver's state file, spool and print path, its activation
// with the usage notice, the state it derives from the movement day, its
// identity answers and the snapshot every operation undoes itself with.
#include "drivers/naofiscal/VornECFNaoFiscal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>

#include "core/VornUtil.h"
#include "drivers/naofiscal/VornECFNaoFiscalLayout.h"
#include "platform/AoSair.h"
#include "platform/Relogio.h"
#include "platform/Serial.h"
#include "platform/Sistema.h"

namespace vorn {

using naofiscal::Contador;

namespace {

constexpr const char* kVariaveis = "Variaveis";
constexpr const char* kImpressora = "Impressora";
constexpr const char* kFim = "*FIM*";
// The drawer command of most receipt printers: ESC "v" and the pulse length.
const std::string kGavetaPadrao = std::string("\x1b") + "v" + std::string(1, static_cast<char>(150));
// Sections of one list are numbered from 0 up to the first missing one; the
// bound only keeps a damaged file from running the loop for ever.
constexpr int kMaxSecoes = 100000;

std::string Secao(const std::string& prefixo, int i, int digitos) {
  return prefixo + Contador(i, digitos);
}

// Erases the sections prefixo + n, n+1, ... up to the first that does not exist.
void ApagaSobras(TCustomIniFile& ini, const std::string& prefixo, int de, int digitos) {
  for (int i = de; i < kMaxSecoes; ++i) {
    const std::string s = Secao(prefixo, i, digitos);
    if (!ini.SectionExists(s)) break;
    ini.EraseSection(s);
  }
}

// A command key of section Impressora: the stored code list, or the built-in
// value as it is when the key is missing (the code-list decoding would trim
// the ESC off the front of the drawer command).
std::string LeComando(const TCustomIniFile& ini, const std::string& chave, const std::string& padrao) {
  if (!ini.ValueExists(kImpressora, chave)) return padrao;
  return CodigosParaTexto(ini.ReadString(kImpressora, chave, TextoParaCodigos(padrao)));
}

std::string ErroSistema(int erro) {
  return Utf8ParaCp1252(std::strerror(erro));
}

// Appends text to a file and forces it to the disk before returning, so the
// lines are there before the state file counts their document.
void AnexaArquivoSincronizado(const std::string& caminho, const std::string& texto) {
  const int fd = ::open(caminho.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) throw Exception("Erro ao posicionar em EOF no arquivo: " + caminho);
  AoSair fecha([fd] { ::close(fd); });
  size_t feito = 0;
  while (feito < texto.size()) {
    const ssize_t n = ::write(fd, texto.data() + feito, texto.size() - feito);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Exception("Erro gravando no arquivo: " + caminho + " " + ErroSistema(errno));
    }
    feito += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 && errno != EINVAL)
    throw Exception("Erro gravando no arquivo: " + caminho + " " + ErroSistema(errno));
}

}  // namespace

double TVornECFNaoFiscal::R2(double v) { return RoundTo2(v); }

// ---- construction ----

TVornECFNaoFiscal::TVornECFNaoFiscal(TComponent* AOwner) : TVornECFClass(AOwner) {
  fpModeloStr = "NaoFiscal";
  fpRFDID.clear();
  fpDevice->SetHandShake(hsRTS_CTS);
  fsLinhasCabecalho = {"Nome da Empresa", "Nome da Rua , 1234  -  Bairro", "Cidade  -  UF  -  99999-999",
                       "CNPJ: 01.234.567/0001-22    IE: 012.345.678.90"};
  fsLinhasCabecalhoItem = {"ITEM   CODIGO             DESCRICAO",
                           ".             QTDxUNITARIO   Aliq    VALOR (R$)", StringOfChar('-', fpColunas)};
  fsMascaraItem =
      "III CCCCCCCCCCCCC DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD QQQQQQQQ UUxVVVVVVVVV AAAAAAA TTTTTTTTTTT";
  fsComandoInicializacao = std::string("\x1b") + "@";  // printer reset
  fsComandoAtivarCondensado = "\x0f";                  // SI: condensed print
  fsComandoExpandido = "\x0e";                         // SO: expanded for one line
  fsDados.DiaMovimento = Now();
  GuardaEstado();
}

TVornECFNaoFiscal::~TVornECFNaoFiscal() {
  try {
    Desativar();
  } catch (...) {
  }
}

std::string TVornECFNaoFiscal::ArquivoSpool() const {
  if (fsArquivoEstado.size() >= 4) return fsArquivoEstado.substr(0, fsArquivoEstado.size() - 4) + ".BUF";
  return fsArquivoEstado + ".BUF";
}

int TVornECFNaoFiscal::LarguraExpandido() const {
  return naofiscal::LarguraExpandido(fpColunas, fsComandoExpandido);
}

int TVornECFNaoFiscal::IndiceFPGLista(const std::string& indice) const {
  for (size_t i = 0; i < fsDados.FormasPagamento.size(); ++i)
    if (fsDados.FormasPagamento[i].Indice == indice) return static_cast<int>(i);
  return -1;
}

int TVornECFNaoFiscal::IndiceCNFLista(const std::string& indice) const {
  for (size_t i = 0; i < fsDados.Comprovantes.size(); ++i)
    if (fsDados.Comprovantes[i].Indice == indice) return static_cast<int>(i);
  return -1;
}

// ---- state file ----

void TVornECFNaoFiscal::LeIniAtual(TMemIniFile& ini) const {
  std::string conteudo;
  if (LeArquivo(fsArquivoEstado, conteudo)) ini.SetStrings(LinhasDeTexto(conteudo));
}

void TVornECFNaoFiscal::GravaIni(const TMemIniFile& ini) {
  GravaArquivoAtomico(fsArquivoEstado, TextoDeLinhas(ini.GetStrings()));
}

void TVornECFNaoFiscal::AlteraEstadoINI(const std::function<void(TCustomIniFile&)>& altera) {
  TMemIniFile ini;
  LeIniAtual(ini);
  altera(ini);
  GravaIni(ini);
}

void TVornECFNaoFiscal::AvisoUsoEmulador() {
  const std::string aviso =
      "Este Emulador destina-se EXCLUSIVAMENTE para auxiliar no desenvolvimento de aplicativos para as "
      "impressoras fiscais. \r\n\r\nUsar o emulador para fins comerciais sem a devida impressão do Cupom "
      "Fiscal ou Nota Fiscal pode caracterizar crime de Sonegação Fiscal.\r\n\r\nContinua com o uso do "
      "Emulador ?";
  const bool sim = OnAvisoUso ? OnAvisoUso(aviso) : Interface().Confirma(aviso);
  if (!sim) throw Exception("Uso indevido do emulador");
}

void TVornECFNaoFiscal::LeEstadoINI() {
  if (!ArquivoExiste(fsArquivoEstado)) {
    // First use of this printer number: a new serial number and the tables
    // every emulated printer starts with.
    AvisoUsoEmulador();
    fsNumSerie = "VORN01NF" + FormatDateTime("ddmmyyhhnnss", Now()) + " ";
    // A new printer number starts from nothing, not from the counters of the
    // number this driver served before.
    fsDados = Dados{};
    fsDados.DiaMovimento = Now();
    fsDados.Aliquotas.clear();
    for (const char* d : {"FF", "NN", "II"}) fsDados.Aliquotas.push_back({0, false, 0, d});
    fsDados.FormasPagamento.clear();
    fsDados.FormasPagamento.push_back({"DINHEIRO", 0, "01"});
    fpAliquotas.reset();
    fpFormasPagamento.reset();
    fpComprovantesNaoFiscais.reset();
    GravaEstadoINI();
    return;
  }

  TMemIniFile ini;
  LeIniAtual(ini);
  if (ini.ReadString(kVariaveis, "Aviso_Legal", "SIM") == "SIM") AvisoUsoEmulador();

  Dados& d = fsDados;
  const auto inteiro = [&](const char* chave, int padrao) {
    const int64_t v = ini.ReadInteger(kVariaveis, chave, padrao);
    return (v < 0 || v > 2000000000) ? padrao : static_cast<int>(v);
  };
  const auto real = [&](const std::string& secao, const char* chave, double padrao) {
    const double v = ini.ReadFloat(secao, chave, padrao);
    return std::isfinite(v) ? v : padrao;
  };
  const int64_t estado = ini.ReadInteger(kVariaveis, "Estado", fpEstado);
  if (estado >= estNaoInicializada && estado <= estNaoFiscal) fpEstado = static_cast<TVornECFEstado>(estado);
  if (fsNumECF.empty()) fsNumECF = ini.ReadString(kVariaveis, "NumECF", fsNumECF);
  fsIE = ini.ReadString(kVariaveis, "IE", fsIE);
  fsCNPJ = ini.ReadString(kVariaveis, "CNPJ", fsCNPJ);
  fsPAF = ini.ReadString(kVariaveis, "PAF", fsPAF);
  fsIM = ini.ReadString(kVariaveis, "IM", fsIM);
  fsNumSerie = ini.ReadString(kVariaveis, "NumSerie", fsNumSerie);
  fsCRO = inteiro("CRO", fsCRO);
  d.NumCupom = inteiro("NumCupom", d.NumCupom);
  d.NumGNF = inteiro("NumGNF", d.NumGNF);
  d.NumGRG = inteiro("NumGRG", d.NumGRG);
  d.NumCDC = inteiro("NumCDC", d.NumCDC);
  d.NumCER = inteiro("NumCER", d.NumCER);
  d.GrandeTotal = real(kVariaveis, "GrandeTotal", d.GrandeTotal);
  d.VendaBruta = real(kVariaveis, "VendaBruta", d.VendaBruta);
  d.NumCCF = inteiro("NumCCF", d.NumCCF);
  try {
    const std::string dia = ini.ReadString(kVariaveis, "DiaMovimento", "");
    if (!dia.empty()) d.DiaMovimento = StrToDateTimeFmt(dia, "");
  } catch (const EConvertError&) {
    // An unreadable day keeps the one held.
  }
  d.HorarioVerao = ini.ReadBool(kVariaveis, "HorarioVerao", d.HorarioVerao);
  d.ReducoesZ = inteiro("ReducoesZ", d.ReducoesZ);
  d.LeiturasX = inteiro("LeiturasX", d.LeiturasX);
  d.COOInicial = inteiro("COOInicial", d.COOInicial);
  d.COOFinal = inteiro("COOFinal", d.COOFinal);
  d.SubTotal = real(kVariaveis, "SubTotal", d.SubTotal);
  d.TotalPago = real(kVariaveis, "TotalPago", d.TotalPago);
  d.CuponsCancelados = inteiro("CuponsCancelados", d.CuponsCancelados);
  d.EstadoAposRelatorio =
      inteiro("EstadoAposRelatorio", estLivre) == estBloqueada ? estBloqueada : estLivre;
  fpOperador = ini.ReadString(kVariaveis, "Operador", fpOperador);

  const auto leLinhas = [&](const char* secao, TLinhas& linhas) {
    linhas.clear();
    for (int i = 0; i < kMaxSecoes; ++i) {
      const std::string chave = "LIN" + Contador(i, 3);
      if (!ini.ValueExists(secao, chave)) break;
      linhas.push_back(ini.ReadString(secao, chave, ""));
    }
  };
  leLinhas("Cabecalho", fsLinhasCabecalho);
  leLinhas("Cabecalho_Item", fsLinhasCabecalhoItem);
  fsMascaraItem = ini.ReadString("Cabecalho_Item", "MascaraItem", fsMascaraItem);
  // A width of nothing would leave no room for any line: it reads as unset.
  const int64_t colunas = ini.ReadInteger(kImpressora, "Colunas", fpColunas);
  if (colunas > 0 && colunas <= 1000) fpColunas = static_cast<int>(colunas);
  if (fsComandoAbrirGaveta.empty()) fsComandoAbrirGaveta = LeComando(ini, "Comando_Abrir_Gaveta", kGavetaPadrao);
  fsComandoInicializacao = LeComando(ini, "Comando_Incializacao", fsComandoInicializacao);
  fsComandoAtivarCondensado = LeComando(ini, "Comando_Ativar_Condensado", fsComandoAtivarCondensado);
  fsComandoExpandido = LeComando(ini, "Comando_Expandido_uma_Linha", fsComandoExpandido);
  fsComandoFimExpandido = LeComando(ini, "Comando_Fim_Expandido", fsComandoFimExpandido);

  d.Itens.clear();
  for (int i = 0; i < kMaxSecoes; ++i) {
    const std::string s = Secao("Item_Cupom", i, 3);
    TVornECFNaoFiscalItemCupom item;
    item.Descricao = ini.ReadString(s, "Descricao", kFim);
    if (item.Descricao == kFim) break;
    item.Codigo = ini.ReadString(s, "Codigo", "");
    item.Qtd = real(s, "Qtd", 0);
    item.ValorUnit = real(s, "ValorUnit", 0);
    item.PosAliq = static_cast<int>(ini.ReadInteger(s, "PosAliq", 0));
    item.BaseICMS = real(s, "BaseICMS", 0);
    item.Desconto = real(s, "Desconto", 0);
    d.Itens.push_back(item);
  }
  fsItensGravados = static_cast<int>(d.Itens.size());
  d.Pagamentos.clear();
  for (int i = 0; i < kMaxSecoes; ++i) {
    const std::string s = Secao("Pagamento_Cupom", i, 2);
    TVornECFNaoFiscalPagamentoCupom p;
    p.PosFPG = static_cast<int>(ini.ReadInteger(s, "PosFPG", -1));
    if (p.PosFPG == -1) break;
    p.ValorPago = real(s, "ValorPago", 0);
    d.Pagamentos.push_back(p);
  }
  d.CNFs.clear();
  for (int i = 0; i < kMaxSecoes; ++i) {
    const std::string s = Secao("CNF_Cupom", i, 2);
    TVornECFNaoFiscalCNFCupom c;
    c.PosCNF = static_cast<int>(ini.ReadInteger(s, "PosCNF", -1));
    if (c.PosCNF == -1) break;
    c.Valor = real(s, "Valor", 0);
    d.CNFs.push_back(c);
  }
  d.Aliquotas.clear();
  for (int i = 0; i < kMaxSecoes; ++i) {
    const std::string s = Secao("Aliquota", i, 2);
    TVornECFNaoFiscalAliquota a;
    a.Descricao = ini.ReadString(s, "Descricao", kFim);
    if (a.Descricao == kFim) break;
    a.Aliquota = real(s, "Aliquota", 0);
    a.ISS = ini.ReadBool(s, "ISS", false);
    a.TotalDia = real(s, "TotalDia", 0);
    d.Aliquotas.push_back(a);
  }
  const auto leTabela = [&](const char* prefixo, auto& lista) {
    lista.clear();
    for (int i = 0; i < kMaxSecoes; ++i) {
      const std::string s = Secao(prefixo, i, 2);
      typename std::decay_t<decltype(lista)>::value_type e;
      e.Descricao = ini.ReadString(s, "Descricao", kFim);
      if (e.Descricao == kFim) break;
      e.Indice = ini.ReadString(s, "Indice", "");
      e.TotalDia = real(s, "TotalDia", 0);
      lista.push_back(e);
    }
  };
  leTabela("Forma_Pagamento", d.FormasPagamento);
  leTabela("Comprovante_nao_Fiscal", d.Comprovantes);
  fpAliquotas.reset();
  fpFormasPagamento.reset();
  fpComprovantesNaoFiscais.reset();
}

void TVornECFNaoFiscal::GravaItem(TCustomIniFile& ini, int i) const {
  const TVornECFNaoFiscalItemCupom& item = fsDados.Itens[static_cast<size_t>(i)];
  const std::string s = Secao("Item_Cupom", i, 3);
  ini.WriteString(s, "Descricao", item.Descricao);
  ini.WriteString(s, "Codigo", item.Codigo);
  ini.WriteFloat(s, "Qtd", item.Qtd);
  ini.WriteFloat(s, "ValorUnit", item.ValorUnit);
  ini.WriteInteger(s, "PosAliq", item.PosAliq);
  ini.WriteFloat(s, "BaseICMS", item.BaseICMS);
  ini.WriteFloat(s, "Desconto", item.Desconto);
}

void TVornECFNaoFiscal::GravaAliquota(TCustomIniFile& ini, int i) const {
  const TVornECFNaoFiscalAliquota& a = fsDados.Aliquotas[static_cast<size_t>(i)];
  const std::string s = Secao("Aliquota", i, 2);
  ini.WriteString(s, "Descricao", a.Descricao);
  ini.WriteFloat(s, "Aliquota", a.Aliquota);
  ini.WriteBool(s, "ISS", a.ISS);
  ini.WriteFloat(s, "TotalDia", a.TotalDia);
}

void TVornECFNaoFiscal::GravaEstadoINI() {
  // The whole state goes to the disk as one replacement of the file: a crash
  // leaves either the old state or the new one, never a mix of both.
  const bool existia = ArquivoExiste(fsArquivoEstado);
  TMemIniFile ini;
  LeIniAtual(ini);
  const Dados& d = fsDados;
  const std::string aviso = ini.ReadString(kVariaveis, "Aviso_Legal", "SIM");
  const auto num = [&](const char* chave, int64_t v) { ini.WriteInteger(kVariaveis, chave, v); };
  num("Estado", fpEstado);
  ini.WriteString(kVariaveis, "Aviso_Legal", aviso);
  ini.WriteString(kVariaveis, "NumECF", fsNumECF);
  ini.WriteString(kVariaveis, "IE", fsIE);
  ini.WriteString(kVariaveis, "CNPJ", fsCNPJ);
  ini.WriteString(kVariaveis, "PAF", fsPAF);
  ini.WriteString(kVariaveis, "IM", fsIM);
  ini.WriteString(kVariaveis, "NumSerie", fsNumSerie);
  num("CRO", fsCRO);
  num("NumCupom", d.NumCupom);
  num("NumGNF", d.NumGNF);
  num("NumGRG", d.NumGRG);
  num("NumCDC", d.NumCDC);
  num("NumCER", d.NumCER);
  ini.WriteFloat(kVariaveis, "GrandeTotal", d.GrandeTotal);
  ini.WriteFloat(kVariaveis, "VendaBruta", d.VendaBruta);
  num("NumCCF", d.NumCCF);
  ini.WriteString(kVariaveis, "DiaMovimento", DateToStr(d.DiaMovimento));
  ini.WriteBool(kVariaveis, "HorarioVerao", d.HorarioVerao);
  num("ReducoesZ", d.ReducoesZ);
  num("LeiturasX", d.LeiturasX);
  num("COOInicial", d.COOInicial);
  num("COOFinal", d.COOFinal);
  ini.WriteFloat(kVariaveis, "SubTotal", R2(d.SubTotal));
  ini.WriteFloat(kVariaveis, "TotalPago", R2(d.TotalPago));
  num("CuponsCancelados", d.CuponsCancelados);
  ini.WriteString(kVariaveis, "Operador", fpOperador);
  // Only a report opened after a reduction has somewhere else to return to.
  if (d.EstadoAposRelatorio != estLivre)
    num("EstadoAposRelatorio", d.EstadoAposRelatorio);
  else
    ini.DeleteKey(kVariaveis, "EstadoAposRelatorio");

  // The setup sections are written once, at creation; afterwards the user
  // may edit them in the file and they are only read.
  if (!existia) {
    const auto linhas = [&](const char* secao, const TLinhas& lista) {
      ini.EraseSection(secao);
      for (size_t i = 0; i < lista.size(); ++i)
        ini.WriteString(secao, "LIN" + Contador(static_cast<int64_t>(i), 3), lista[i]);
    };
    linhas("Cabecalho", fsLinhasCabecalho);
    linhas("Cabecalho_Item", fsLinhasCabecalhoItem);
    ini.WriteString("Cabecalho_Item", "MascaraItem", fsMascaraItem);
    ini.EraseSection(kImpressora);
    ini.WriteInteger(kImpressora, "Colunas", fpColunas);
    ini.WriteString(kImpressora, "Comando_Abrir_Gaveta", TextoParaCodigos(fsComandoAbrirGaveta));
    ini.WriteString(kImpressora, "Comando_Incializacao", TextoParaCodigos(fsComandoInicializacao));
    ini.WriteString(kImpressora, "Comando_Ativar_Condensado", TextoParaCodigos(fsComandoAtivarCondensado));
    ini.WriteString(kImpressora, "Comando_Expandido_uma_Linha", TextoParaCodigos(fsComandoExpandido));
    ini.WriteString(kImpressora, "Comando_Fim_Expandido", TextoParaCodigos(fsComandoFimExpandido));
  }

  const int itens = static_cast<int>(d.Itens.size());
  const bool gravaItens = itens != fsItensGravados;
  if (gravaItens) {
    for (int i = 0; i < itens; ++i) GravaItem(ini, i);
    ApagaSobras(ini, "Item_Cupom", itens, 3);
  }
  for (size_t i = 0; i < d.Pagamentos.size(); ++i) {
    const std::string s = Secao("Pagamento_Cupom", static_cast<int>(i), 2);
    ini.WriteInteger(s, "PosFPG", d.Pagamentos[i].PosFPG);
    ini.WriteFloat(s, "ValorPago", d.Pagamentos[i].ValorPago);
  }
  ApagaSobras(ini, "Pagamento_Cupom", static_cast<int>(d.Pagamentos.size()), 2);
  for (size_t i = 0; i < d.CNFs.size(); ++i) {
    const std::string s = Secao("CNF_Cupom", static_cast<int>(i), 2);
    ini.WriteInteger(s, "PosCNF", d.CNFs[i].PosCNF);
    ini.WriteFloat(s, "Valor", d.CNFs[i].Valor);
  }
  ApagaSobras(ini, "CNF_Cupom", static_cast<int>(d.CNFs.size()), 2);
  const auto tabela = [&](const char* prefixo, const auto& lista) {
    for (size_t i = 0; i < lista.size(); ++i) {
      const std::string s = Secao(prefixo, static_cast<int>(i), 2);
      ini.WriteString(s, "Indice", lista[i].Indice);
      ini.WriteString(s, "Descricao", lista[i].Descricao);
      ini.WriteFloat(s, "TotalDia", lista[i].TotalDia);
    }
    ApagaSobras(ini, prefixo, static_cast<int>(lista.size()), 2);
  };
  tabela("Forma_Pagamento", d.FormasPagamento);
  tabela("Comprovante_nao_Fiscal", d.Comprovantes);
  for (size_t i = 0; i < d.Aliquotas.size(); ++i) GravaAliquota(ini, static_cast<int>(i));
  ApagaSobras(ini, "Aliquota", static_cast<int>(d.Aliquotas.size()), 2);

  GravaIni(ini);
  if (gravaItens) fsItensGravados = itens;
}

// ---- print path ----

void TVornECFNaoFiscal::EnviaTextoImpressora(const std::string& texto) {
  try {
    EnviaTextoDispositivo(texto);
  } catch (const std::exception& e) {
    // The driver's own documents go to the printer outside any exchange: the
    // log keeps what the caller is told.
    RegistraErroLog(MensagemDe(e));
    throw;
  }
}

void TVornECFNaoFiscal::EnviaTextoDispositivo(const std::string& texto) {
  const bool ocupado = fpAguardandoResposta;
  SetAguardandoResposta(true);
  AoSair volta([this, ocupado] { SetAguardandoResposta(ocupado); });
  try {
    fpDevice->EnviaTexto(texto);
    // A printer that never gets ready again must not hold the program: after
    // the device's time-out the text counts as not printed.
    const TDateTime limite = IncSecond(Now(), std::max(TimeOut(), 1));
    for (;;) {
      Sleep(std::max(fpIntervaloAposComando, 0));
      if (fpDevice->AguardaPronto(1)) break;
      if (Now() >= limite) throw EVornECFSemResposta("Impressora: " + fpModeloStr + " não está pronta.");
    }
  } catch (const ESerialErro& e) {
    throw EVornECFSemResposta(MensagemErroComunicacao(e.Message()));
  }
}

void TVornECFNaoFiscal::VerificaPronta() {
  try {
    try {
      if (!EmLinha(1)) throw Exception("Impressora: " + fpModeloStr + " não está pronta.");
    } catch (const ESerialErro& e) {
      throw EVornECFSemResposta(MensagemErroComunicacao(e.Message()));
    }
  } catch (const std::exception& e) {
    RegistraErroLog(MensagemDe(e));
    throw;
  }
}

void TVornECFNaoFiscal::ImprimeLista(const TLinhas& linhas) {
  const bool ocupado = fpAguardandoResposta;
  SetAguardandoResposta(true);
  AoSair volta([this, ocupado] { SetAguardandoResposta(ocupado); });
  for (const std::string& linha : linhas) EnviaTextoImpressora(linha + "\r\n");
}

std::string TVornECFNaoFiscal::EnviaComando_ECF(const std::string& cmd) {
  const std::string texto = QuebraLinhas(cmd, fpColunas);
  fpComandoEnviado = texto;
  // Inside the command engine's exchange, which logs a failure itself.
  EnviaTextoDispositivo(texto);
  return texto;
}

// ---- spool ----

void TVornECFNaoFiscal::AbreSpool() {
  const std::string caminho = ArquivoSpool();
  fsLinhasPendentes.clear();
  fsSpoolPendente = false;
  if (ArquivoExiste(caminho)) {
    std::string conteudo;
    if (!LeArquivo(caminho, conteudo)) throw Exception("Erro ao posicionar em EOF no arquivo: " + caminho);
    fsLinhasPendentes = LinhasDeTexto(conteudo);
    fsSpoolPendente = !fsLinhasPendentes.empty();
  } else {
    GravaArquivoAtomico(caminho, "");
  }
}

void TVornECFNaoFiscal::AnexaSpool() {
  std::string texto;
  for (const std::string& linha : fsLinhasPendentes) texto += linha + "\r\n";
  AnexaArquivoSincronizado(ArquivoSpool(), texto);
}

void TVornECFNaoFiscal::LimpaSpool() {
  GravaArquivoAtomico(ArquivoSpool(), "");
  fsLinhasPendentes.clear();
  fsSpoolPendente = false;
}

void TVornECFNaoFiscal::DescarregaSpool() {
  size_t impressas = 0;
  try {
    for (const std::string& linha : fsLinhasPendentes) {
      EnviaTextoImpressora(linha + "\r\n");
      ++impressas;
    }
  } catch (...) {
    // The document is counted: what was not printed stays in the spool, to
    // be printed before the next document or at the next activation.
    fsLinhasPendentes.erase(fsLinhasPendentes.begin(),
                            fsLinhasPendentes.begin() + static_cast<std::ptrdiff_t>(impressas));
    fsSpoolPendente = true;
    try {
      GravaArquivoAtomico(ArquivoSpool(), TextoDeLinhas(fsLinhasPendentes));
    } catch (...) {
      // The spool keeps all the lines: printed twice rather than lost.
    }
    throw;
  }
  try {
    LimpaSpool();
  } catch (...) {
    // Printed and counted: the document is complete. A spool that cannot be
    // emptied now is emptied at the start of the next step, which fails
    // before changing anything while it still cannot be.
    fsLinhasPendentes.clear();
    fsSpoolPendente = false;
  }
}

void TVornECFNaoFiscal::IniciaLinhas() {
  if (fsSpoolPendente) DescarregaSpool();
  LimpaSpool();
}

// ---- document start and booked steps ----

void TVornECFNaoFiscal::IniciaNovoDocumento(bool novoDia) {
  Dados& d = fsDados;
  if (Now() < d.DiaMovimento)
    throw Exception("Erro ! A Data da Impressora: " + DateToStr(d.DiaMovimento) +
                    "é maior do que a Data atual: " + DateToStr(Date()));
  VerificaPronta();
  ++d.NumCupom;
  d.COOFinal = d.NumCupom;
  if (novoDia) {
    d.DiaMovimento = Now();
    d.COOInicial = d.NumCupom;
  }
  // The header goes into the spool with the document's lines, so the
  // document's number is printed only once the state file counts it.
  TLinhas linhas = MontaCabecalhoDocumento();
  linhas.insert(linhas.end(), fsLinhasPendentes.begin(), fsLinhasPendentes.end());
  fsLinhasPendentes = std::move(linhas);
}

void TVornECFNaoFiscal::ExecutaPasso(const std::function<void()>& altera,
                                     const std::function<void(TCustomIniFile&)>& grava) {
  GuardaEstado();
  const int itensGravados = fsItensGravados;
  const auto descartaLinhas = [this] {
    try {
      LimpaSpool();
    } catch (...) {
      // Nothing of this step is counted; lines left in the spool would
      // only be printed once more at the next activation.
      fsLinhasPendentes.clear();
      fsSpoolPendente = false;
    }
  };
  try {
    altera();
    AnexaSpool();
    if (grava)
      AlteraEstadoINI(grava);
    else
      GravaEstadoINI();
  } catch (...) {
    RecuperaEstado();
    fsItensGravados = itensGravados;
    descartaLinhas();
    throw;
  }
  // Saved: the state file, the emulated printer's books, counts the step, as
  // a printer that has taken a command. A print that fails now leaves the
  // lines not yet printed in the spool, printed before the next step or at
  // the next activation; undoing the step here would cancel in the books a
  // document already counted (a finished receipt, a cancellation). The books
  // settle it: the step is done, and the call ends as done (the log keeps
  // the failure), since a caller told it failed would run it again and book
  // it twice. The next step prints the rest first, and fails, before it
  // changes anything, while the printer still cannot take it.
  try {
    DescarregaSpool();
  } catch (const std::exception&) {
    GravaLog(fpModeloStr + ": passo registrado no arquivo de estado; o que não foi impresso aguarda no spool");
  }
}

void TVornECFNaoFiscal::GravaComSnapshot(const std::function<void()>& altera) {
  GuardaEstado();
  try {
    altera();
    GravaEstadoINI();
  } catch (...) {
    RecuperaEstado();
    throw;
  }
}

std::string TVornECFNaoFiscal::LeComandoGaveta() const {
  TMemIniFile ini;
  LeIniAtual(ini);
  return LeComando(ini, "Comando_Abrir_Gaveta", kGavetaPadrao);
}

// ---- snapshot ----

void TVornECFNaoFiscal::GuardaEstado() {
  fsCopia = fsDados;
  fsCopia.Estado = fpEstado;
}

void TVornECFNaoFiscal::RecuperaEstado() {
  fsDados = fsCopia;
  fpEstado = fsCopia.Estado;
  // The base's loaded copies of the tables follow the emulated tables.
  fpAliquotas.reset();
  fpFormasPagamento.reset();
  fpComprovantesNaoFiscais.reset();
}

// ---- activation ----

void TVornECFNaoFiscal::Ativar() {
  if (fpAtivo) return;
  TVornECFClass::Ativar();
  try {
    fsNumSerie.clear();
    fsNumECF.clear();
    fsCRO = 1;
    fsNumECF = Contador(std::max(fpDevice->Tag(), 1), 3);
    fsArquivoEstado = JuntaCaminho(PastaPrograma(), "VornECF" + fsNumECF + ".INI");
    fsItensGravados = -1;
    LeEstadoINI();
    GuardaEstado();
    if (fpDevice->PortaSerial()) {
      try {
        fpDevice->Serial().LimpaBuffers();
      } catch (const ESerialErro& e) {
        const std::string mensagem = MensagemErroComunicacao(e.Message());
        RegistraErroLog(mensagem);
        throw EVornECFSemResposta(mensagem);
      }
    }
    VerificaPronta();
    AbreSpool();
    EnviaTextoImpressora(fsComandoInicializacao + fsComandoAtivarCondensado);
    // A document whose printing was interrupted is printed now.
    if (!fsLinhasPendentes.empty()) DescarregaSpool();
  } catch (...) {
    Desativar();
    throw;
  }
}

void TVornECFNaoFiscal::Desativar() {
  // The spool is not held open between steps: nothing to close.
  TVornECFClass::Desativar();
}

// ---- state ----

TVornECFEstado TVornECFNaoFiscal::Estado() {
  if (!fpAtivo) return fpEstado;
  TVornECFEstado e = fpEstado;
  if (e > estDesconhecido) {
    const bool diaSeguinte = DateOf(Now()) > DateOf(fsDados.DiaMovimento);
    // A report opened after the day's reduction belongs to no day left to
    // reduce: it stays open until it is closed.
    const bool relatorioDiaReduzido = e == estRelatorio && fsDados.EstadoAposRelatorio == estBloqueada;
    if (diaSeguinte && e != estBloqueada && e != estRequerX && !relatorioDiaReduzido) e = estRequerZ;
    if (e == estBloqueada && diaSeguinte) e = estRequerX;
  }
  if (e < estLivre) e = estLivre;
  if (e != fpEstado) {
    const TVornECFEstado antes = fpEstado;
    fpEstado = e;
    try {
      GravaEstadoINI();
    } catch (...) {
      fpEstado = antes;
      throw;
    }
  }
  return fpEstado;
}

// ---- identity ----

std::string TVornECFNaoFiscal::NumCupom() { return Contador(fsDados.NumCupom, 6); }
std::string TVornECFNaoFiscal::NumCCF() { return Contador(fsDados.NumCCF, 6); }
std::string TVornECFNaoFiscal::NumGNF() { return Contador(fsDados.NumGNF, 6); }
std::string TVornECFNaoFiscal::NumGRG() { return Contador(fsDados.NumGRG, 6); }
std::string TVornECFNaoFiscal::NumCDC() { return Contador(fsDados.NumCDC, 6); }
std::string TVornECFNaoFiscal::NumCRO() { return Contador(fsCRO, 3); }
std::string TVornECFNaoFiscal::NumCRZ() { return Contador(fsDados.ReducoesZ, 4); }
std::string TVornECFNaoFiscal::NumECF() { return fsNumECF; }
std::string TVornECFNaoFiscal::NumSerie() { return fsNumSerie; }
std::string TVornECFNaoFiscal::IE() { return fsIE; }
std::string TVornECFNaoFiscal::CNPJ() { return fsCNPJ; }
std::string TVornECFNaoFiscal::IM() { return fsIM; }
std::string TVornECFNaoFiscal::PAF() { return fsPAF; }
std::string TVornECFNaoFiscal::NumUsuario() { return "0001"; }
std::string TVornECFNaoFiscal::NumVersao() { return Versao; }
std::string TVornECFNaoFiscal::SubModeloECF() { return "BETA"; }
TDateTime TVornECFNaoFiscal::DataHoraSwBasico() { return EncodeDate(2004, 7, 19) + EncodeTime(8, 7, 0, 0); }

std::string TVornECFNaoFiscal::Cliche() {
  std::string r;
  for (const std::string& linha : fsLinhasCabecalho) r += CompletaCentro(linha, fpColunas) + "\r\n";
  return r;
}

TDateTime TVornECFNaoFiscal::DataMovimento() { return fsDados.DiaMovimento; }
double TVornECFNaoFiscal::GrandeTotal() { return R2(fsDados.GrandeTotal); }
double TVornECFNaoFiscal::VendaBruta() { return R2(fsDados.VendaBruta); }
double TVornECFNaoFiscal::Subtotal() { return R2(fsDados.SubTotal); }
double TVornECFNaoFiscal::TotalPago() { return R2(fsDados.TotalPago); }

double TVornECFNaoFiscal::TotalSubstituicaoTributaria() {
  return fsDados.Aliquotas.size() > 0 ? R2(fsDados.Aliquotas[0].TotalDia) : 0;
}
double TVornECFNaoFiscal::TotalNaoTributado() {
  return fsDados.Aliquotas.size() > 1 ? R2(fsDados.Aliquotas[1].TotalDia) : 0;
}
double TVornECFNaoFiscal::TotalIsencao() {
  return fsDados.Aliquotas.size() > 2 ? R2(fsDados.Aliquotas[2].TotalDia) : 0;
}

bool TVornECFNaoFiscal::Arredonda() { return true; }
bool TVornECFNaoFiscal::HorarioVerao() { return fsDados.HorarioVerao; }

void TVornECFNaoFiscal::MudaHorarioVerao() {
  fsDados.HorarioVerao = !fsDados.HorarioVerao;
  try {
    GravaEstadoINI();
  } catch (...) {
    fsDados.HorarioVerao = !fsDados.HorarioVerao;
    throw;
  }
}

void TVornECFNaoFiscal::MudaHorarioVerao(bool eHorarioVerao) {
  if (eHorarioVerao != fsDados.HorarioVerao) MudaHorarioVerao();
}

}  // namespace vorn
