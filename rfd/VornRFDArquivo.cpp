// The RFD writer's day file: its name, the makers and models table, the Z
// data of the day, the records and the signature (EAD).
#include <algorithm>
#include <cmath>

#include "core/VornECF.h"
#include "core/VornUtil.h"
#include "platform/AoSair.h"
#include "platform/Ini.h"
#include "platform/Sistema.h"
#include "rfd/VornRFD.h"
#include "rfd/VornRFDArquivos.h"

namespace vorn {

namespace {

// The makers and models table written to "rfdid.ini" when it is missing.
// One entry per line, exactly as the file holds it.
const char* const TabelaRFDID[] = {
    "[Marcas]",
    "AO=AOKI",
    "AS=ASTICK",
    "BE=BEMATECH",
    "BT=BETHA",
    "CH=CHRONOS",
    "CO=CORISCO",
    "DR=DARUMA AUTOMACAO",
    "DT=DATAREGIS",
    "DA=DIGIARTE",
    "DS=DIGISAT",
    "DI=DISMAC",
    "EA=EAGLE",
    "EL=ELGIN",
    "EP=EPSON",
    "GE=GENERAL",
    "IB=IBM",
    "IC=ICASH",
    "IO=IONICS",
    "IP=ITAUTEC",
    "ME=MECAF",
    "NC=NCR",
    "PE=PERTO",
    "PR=PROCOMP",
    "QL=QUALID",
    "QT=QUATRO",
    "RB=ROBOMARKET",
    "RR=ROR",
    "SC=SCHALTER",
    "SD=SID",
    "SG=SIGTRON",
    "SI=SONDA",
    "SW=SWEDA",
    "TP=TERMOPRINTER",
    "TR=TRENDS",
    "UG=UNIGRAPH",
    "UN=UNISYS",
    "UR=URANO",
    "YA=YANCO",
    "ZT=ZANTHUS",
    "ZP=ZPM",
    "",
    "[Modelos]",
    "AO1=AOKI 1E",
    "AS1=ASTICK 100",
    "AS2=ASTICK L",
    "BE1=ECF-IF MP-20 FI",
    "BE2=ECF-IF MP-20 FI R",
    "BE3=ECF-IF MP-40 FI",
    "BE4=KIT ECF-IF MP-30 FI",
    "BE5=MP-20 FI DUAL ECF-IF",
    "BE6=MP-20 FI II ECF-IF",
    "BE7=MP-20 FI II R ECF-IF",
    "BE8=MP-40 FI II ECF-IF",
    "BE9=MP-40 FI II R ECF-IF",
    "BEA=MP/20 FI II ECF-IF",
    "BEB=MP-25 FI",
    "BEC=MP-50 FI",
    "BED=MP-2000 TH FI",
    "BEE=MP-2100 TH FI",
    "BEF=MP-3000 TH FI",
    "BEG=MP-6000 TH FI",
    "BEH=MP-6100 TH FI",
    "BT1=BETHA 2E",
    "CH1=CHRONOS-250 1E",
    "CH2=CHRONOS-270 2E",
    "CH3=MULTI-50110",
    "CO1=ECF-IF CT7000-V1",
    "CO2=ECF-IF CT7000V3",
    "DR1=ECF-IF FS 500",
    "DR2=ECF-IF FS2000",
    "DR3=FS-318",
    "DR4=FS-345",
    "DR5=PRINT PLUS FS-335",
    "DT1=1Q",
    "DT2=300-EP",
    "DT3=375-EP",
    "DT4=950-EP",
    "DT5=DT-4000",
    "DT6=IF/1",
    "DT7=IF/1N",
    "DT8=IF/2",
    "DA1=DIGIARTE 1",
    "DA2=DIGIARTE 1E",
    "DS1=1E",
    "DI1=2001-II",
    "EA1=PRINTER 2000 ECF-IF",
    "EA2=PRINTER 2000 II ECF-IF",
    "EA3=PRINTER 2000 II R ECF-IF",
    "EA4=PRINTER 2001 ECF-IF",
    "EA5=PRINTER 2002 II",
    "EA6=PRINTER 2002 II ECF-IF",
    "EL1=ECF IF 400 2E",
    "EL2=ECF IF 500 1E",
    "GE1=ECF-IF GP-2000",
    "IB1=4679 3BM",
    "IB2=4679 3BS",
    "IB3=ECF-IF 4679-3FB",
    "IB4=IB 20 FI II ECF-IF",
    "IB5=IB 40 FI II ECF-IF",
    "IB6=IB-20 FI II R ECF-IF",
    "IC1=IF - II",
    "IO1=IONICS 1E",
    "IP1=KIT ECF-IF/1E",
    "IP2=KIT POS 4000 ECF-IF/1E",
    "IP3=KIT POS 4000 ECF-IF/3E",
    "IP4=POS 4000 1E",
    "IP5=POS 4000 3E",
    "IP6=POS 4000 ECF-IF/1E",
    "IP7=POS 4000 ECF-IF/1E BR",
    "IP8=POS 4000 ECF-IF/3E",
    "IP9=POS 4000 ECF-IF/3E BR",
    "IPA=POS ECF IF/2E M",
    "IPB=POS4000 ECF-IF/1E II",
    "IPC=POS4000 ECF-IF/3E II",
    "ME1=ECF 1E-3001",
    "ME2=ECF-4002",
    "ME3=MECAF COMPACT FCR",
    "NC1=ECF-IF 72EPS-01",
    "NC2=ECF-IF 72EPS-02",
    "NC3=ECF-IF-02-01",
    "NC4=ECF-IF-03-02",
    "NC5=ECF-IF-7141",
    "NC6=ECF-IF-7424E2i",
    "PR1=ECF 2001",
    "PR2=ECF 2002",
    "PR3=ECF 2011",
    "PR4=ECF 2023",
    "QL1=CASH TOP ECF-IF",
    "QT1=EASY APF",
    "QT2=EASY IIF",
    "QT3=ECF-IF EASY APF",
    "RB1=RM 1",
    "RR1=IF ROR 1E",
    "SC1=D PRINT",
    "SC2=D PRINT ECF",
    "SC3=ECF IF SCFI 1E",
    "SC4=S PRINT",
    "SC5=T PRINT",
    "SC6=T PRINT-ECF",
    "SD1=6417",
    "SD2=SID 6459",
    "SD3=SID 6460",
    "SG1=FS-318",
    "SG2=FS-345",
    "SG3=FS367",
    "SG4=PRINT PLUS- FS 210",
    "SG5=PRINT PLUS-FS 100",
    "SG6=PRINT PLUS-FS 200",
    "SG7=PRINT PLUS-FS 200 G",
    "SG8=PRINT PLUS-FS 215",
    "SG9=PRINT PLUS-FS 220",
    "SGA=PRINT PLUS-FS 300",
    "SGB=PRINT PLUS-FS 315",
    "SGC=PRINT PLUS-FS 320",
    "SGD=PRINT PLUS-FS 335",
    "SGE=PRINT PLUS-FS 350",
    "SGF=PRINT PLUS-FS 365",
    "SGG=PRINT PLUS-FS 370",
    "SGH=PRINT PLUS-FS 395",
    "SW1=IF S-7000 III",
    "SW2=IF S-7000I",
    "SW3=IF S-7000IE",
    "SW4=IF S-7000II",
    "SW5=IF S-9000I",
    "SW6=IF S-9000IE",
    "SW7=IF S-9000II",
    "SW8=IF S-9000IIE",
    "SW9=IF S-9000IIIE",
    "TR1=TRENDS 1.0 E",
    "UG1=UN-FI",
    "UG2=UN-FI 2E",
    "UN1=BR 1002-ECF",
    "UN2=BR-20 IF2 ECF-IF",
    "UN3=BR-40 IF2 ECF-IF",
    "UN4=BR400-IF ECF-IF",
    "UN5=BRB 375 ECF-IF",
    "UN6=ECF-IF BR401-IF",
    "UR1=ECF-IF URANO/1EFREST",
    "UR2=ECF-IF URANO/2EFCR",
    "UR3=KIT URANO/2EFC",
    "UR4=URANO/1EFC",
    "UR5=URANO/2EFC",
    "UR6=URANO/2EFE",
    "UR7=ZPM/1EF",
    "YA1=ECF-IF YANCO 8000",
    "YA2=ECF-IF YANCO8500",
    "ZT1=1e",
    "ZT2=2E-ECF",
    "ZT3=ECF-IF QZ1000",
    "ZT4=IZ 11-ECF",
    "ZT5=IZ 21-ECF",
    "ZT6=IZ10-ECF",
    "ZT7=IZ20-ECF",
    "ZT8=IZ22",
    "ZT9=IZ41-ECF",
    "ZTA=IZ51",
    "ZTB=QZ 1001",
    "ZTC=QZ1000",
    "ZTD=QZ2000",
    "ZP1=ZPM/1EF",
    "ZP2=ZPM/2EFC",
};

const char* const ArquivosLog[] = {"e14.txt", "e15.txt", "e16.txt", "e21.txt"};
const char* const TiposLog[] = {"E14", "E15", "E16", "E21"};
// Notes which log bytes went into a day file until those logs are trimmed.
const char* const MarcaDiaGerado = "gerado.ini";
const char* const ErroEAD = "Erro ao calcular registro EAD usando o \"openssl\"";

// A text field of a record: a control byte (a line end in a software-house
// line, say) would split the record line, so it goes as a blank.
std::string Campo(const std::string& s, int largura) {
  std::string r = CompletaDireita(s, largura);
  for (char& c : r)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  return r;
}

std::string Dinheiro(double valor, int largura, const std::string& campo) {
  return rfd::NumeroCampo(rfd::Centavos(valor), largura, campo);
}

TMemIniFile LeIni(const std::string& arquivo) {
  std::string conteudo;
  TMemIniFile ini;
  if (!arquivo.empty() && LeArquivo(arquivo, conteudo)) ini.SetStrings(LinhasDeTexto(conteudo));
  return ini;
}

bool SoHexa(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

}  // namespace

// ---- names ----

char TVornRFD::DigitoBase36(int n) {
  if (n < 0) n = 0;
  if (n <= 9) return static_cast<char>('0' + n);
  if (n <= 35) return static_cast<char>(55 + n);
  return 'Z';
}

std::string TVornRFD::NomeArquivoRFD(TDateTime dia) const {
  int ano, mes, d;
  DecodeDate(dia, ano, mes, d);
  const std::string serie = rfd::SoLetrasDigitos(fsNumSerie);
  const std::string nome = CompletaDireita(fsRFDID, 3, '1') +
                           ZerosEsquerda(serie.size() > 5 ? serie.substr(serie.size() - 5) : serie, 5) + "." +
                           DigitoBase36(d) + DigitoBase36(mes) + DigitoBase36(ano % 100);
  return JuntaCaminho(JuntaCaminho(fsDirECF, FormatDateTime("yyyymm", dia)), nome);
}

// ---- makers and models ----

void TVornRFD::CriaArquivoRFDID() {
  const std::string arq = ArqRFDID();
  if (arq.empty() || ArquivoExiste(arq)) return;
  TLinhas linhas(std::begin(TabelaRFDID), std::end(TabelaRFDID));
  rfd::GravaEstado(arq, TextoDeLinhas(linhas));
}

std::string TVornRFD::DescricaoRFDID(const std::string& codigo) {
  const std::string c = Trim(codigo);
  const std::string arq = ArqRFDID();
  if (arq.empty() || c.size() < 2) return {};
  CriaArquivoRFDID();
  const TMemIniFile ini = LeIni(arq);
  std::string r = ini.ReadString("Marcas", c.substr(0, 2), "");
  if (c.size() > 2) {
    const std::string modelo = ini.ReadString("Modelos", c.substr(0, 3), "");
    if (!modelo.empty()) r += " | " + modelo;
  }
  return r;
}

// ---- the Z data ----

void TVornRFD::CapturaDadosRZ() {
  ExigePastas();
  ExigeECF();
  std::string dados;
  try {
    dados = fsECF->DadosUltimaReducaoZ();
  } catch (const std::exception&) {
    dados.clear();
  }
  if (Trim(dados).empty()) return;
  TMemIniFile ini(LinhasDeTexto(dados));
  if (Trim(ini.ReadString("ECF", "DataMovimento", "")) != FormatDateTime("dd/mm/yy", fsDiaMov)) return;
  ini.WriteString("ECF", "DataHoraEmissao", DataHoraParaAMD(Now()));
  CriaPasta(fsDirMes);
  rfd::GravaEstado(fsArquivoRZ, TextoDeLinhas(ini.GetStrings()));
}

void TVornRFD::ReducaoZ(const std::string& dadosRZ, bool lidosAposReducao) {
  ExigePastas();
  ExigeECF();
  const bool semDados = lidosAposReducao && Trim(dadosRZ).empty();
  const int64_t passo = lidosAposReducao ? 0 : 1;
  TMemIniFile ini(LinhasDeTexto(dadosRZ));
  const int64_t crzLido = StrToIntDef(Trim(ini.ReadString("ECF", "NumCRZ", "")), 0);

  // The reduction of a day is recorded once. TVornECF::ReducaoZ tells the
  // writer itself, and an application may tell it again with the Z data it
  // read: a second notice of the same reduction is ignored once the day file
  // exists (rebuilding it now would leave out every record it already took
  // from the logs), and only retries the day file when an earlier build
  // failed. Another reduction for a day already reduced is refused.
  const bool diaGerado = ArquivoExiste(fsArquivoRFD);
  if (diaGerado || ArquivoExiste(fsArquivoRZ)) {
    const int64_t crzDia = StrToIntDef(Trim(LeIni(fsArquivoRZ).ReadString("ECF", "NumCRZ", "")), 0);
    const int64_t crzNova =
        (!semDados && crzLido != 0) ? crzLido + passo : StrToIntDef(Trim(fsECF->NumCRZ()), 0);
    if (crzDia != 0 && crzNova != 0 && crzDia != crzNova)
      throw Exception("Redução Z " + IntToStr(crzNova) + " recusada: o dia " + FormatDateTime("dd/mm/yyyy", fsDiaMov) +
                      " já foi fechado pela Redução Z " + IntToStr(crzDia) + " (" +
                      (diaGerado ? fsArquivoRFD : fsArquivoRZ) + ")");
    if (!diaGerado) GeraArquivoRFD();
    return;
  }

  // The reduction closes the day being recorded: its record goes into that
  // day's logs even when the calendar has moved on since.
  RegistraDocumento("RZ", false);
  if (!semDados) {
    const int64_t coo = StrToIntDef(Trim(ini.ReadString("ECF", "NumCOO", "")), 0);
    ini.WriteString("ECF", "NumCRZ",
                    crzLido != 0 ? IntToStr(crzLido + passo) : IntToStr(StrToIntDef(Trim(fsECF->NumCRZ()), 0)));
    ini.WriteString("ECF", "NumCOO",
                    coo != 0 ? IntToStr(coo + passo) : IntToStr(StrToIntDef(Trim(fsECF->NumCupom()), 0)));
    ini.WriteString("ECF", "DataHoraEmissao", DataHoraParaAMD(Now()));
    CriaPasta(fsDirMes);
    rfd::GravaEstado(fsArquivoRZ, TextoDeLinhas(ini.GetStrings()));
  }
  GeraArquivoRFD();
}

// ---- the day file ----

void TVornRFD::GeraArquivoRFD() {
  ExigePastas();
  // A day file is built once: what its logs held is gone from them, so a
  // second build would replace it with a smaller one.
  if (ArquivoExiste(fsArquivoRFD))
    throw Exception("O arquivo do dia " + FormatDateTime("dd/mm/yyyy", fsDiaMov) + " já foi gerado: " + fsArquivoRFD);
  fsCupom->FinalizaCupom();
  ExigeECF();

  bool haLogs = ArquivoExiste(JuntaCaminho(fsDirLog, "cupom.ini"));
  for (const char* a : ArquivosLog) haLogs = haLogs || ArquivoExiste(JuntaCaminho(fsDirLog, a));
  const bool haRZ = !fsArquivoRZ.empty() && ArquivoExiste(fsArquivoRZ);
  if (!haLogs && !haRZ) return;
  // A signed file never carries a placeholder for the user's or the software
  // house's data: the build waits, logs and Z data kept, until they are
  // complete.
  VerificaDadosRegistro();

  // Common fields.
  const TMemIniFile rz = LeIni(haRZ ? fsArquivoRZ : std::string());
  const std::string serie = Campo(fsNumSerie, 20);
  const char ultima = fsNumSerie.empty() ? ' ' : fsNumSerie.back();
  const std::string letra(1, ((ultima >= 'A' && ultima <= 'Z') || (ultima >= 'a' && ultima <= 'z')) ? ultima : ' ');
  std::string marca, modelo;
  {
    const std::string descricao = DescricaoRFDID(fsRFDID);
    const int p = Pos("|", descricao);
    if (p == 0) {
      marca = Trim(descricao);
    } else {
      marca = Trim(Copy(descricao, 1, p - 1));
      modelo = Trim(CopyDe(descricao, p + 1));
    }
  }
  marca = Campo(marca, 20);
  modelo = Campo(modelo, 20);
  const std::string usuario = InteiroComZeros(fsNumUsuario, 2);
  const std::string crz = rfd::NumeroCampo(StrToIntDef(Trim(rz.ReadString("ECF", "NumCRZ", "0")), 0), 6, "CRZ");
  const std::string dia = DataParaAMD(fsDiaMov);
  const std::string tipo = "ECF-IF ";
  const std::string dataSw = fsDataHoraSwBasico == 0 ? Brancos(14) : DataHoraParaAMD(fsDataHoraSwBasico);
  const std::string prefixo = serie + letra + modelo + usuario;
  const std::string prefixoFalho = serie + letra + StringReplaceAll(modelo, " ", "?") + usuario;

  TLinhas linhas;
  linhas.push_back("E00" + serie + letra + usuario + tipo + marca + modelo + ZerosEsquerda(fsSH_COO, 6) +
                   ZerosEsquerda(fsSH_NumeroAplicativo, 2) + ZerosEsquerda(fsSH_CNPJ, 14) +
                   ZerosEsquerda(fsSH_IE, 14) + ZerosEsquerda(fsSH_IM, 14) + Campo(fsSH_RazaoSocial, 40) +
                   Campo(fsSH_NomeAplicativo, 40) + Campo(fsSH_VersaoAplicativo, 10) + Campo(fsSH_Linha1, 42) +
                   Campo(fsSH_Linha2, 42));
  int64_t numECF = 0;
  if (!TryStrToInt(Trim(fsECF->NumECF()), numECF) || numECF < 0) numECF = 1;
  linhas.push_back("E01" + serie + letra + tipo + marca + modelo + Campo(fsECF->NumVersao(), 10) + dataSw +
                   rfd::NumeroCampo(numECF, 3, "NumECF") + ZerosEsquerda(fsCNPJ, 14) + "ALT" + crz + crz + dia +
                   dia + "01.00.00" + Campo(fsVersaoAtoCotepe, 15));
  linhas.push_back("E02" + serie + letra + modelo + ZerosEsquerda(fsCNPJ, 14) + Campo(fsIE, 14) + Campo(fsNome, 40) +
                   Campo(fsEndereco, 120) + DataHoraParaAMD(fsDataHoraCadastro) +
                   InteiroComZeros(fsCROCadastro, 6) +
                   Dinheiro(rz.ReadFloat("Totalizadores", "GrandeTotal", 0), 18, "GrandeTotal"));
  linhas.back() += usuario;

  if (haRZ) {
    linhas.push_back("E12" + prefixo + crz +
                     rfd::NumeroCampo(StrToIntDef(Trim(rz.ReadString("ECF", "NumCOO", "0")), 0), 6, "NumCOO") +
                     rfd::NumeroCampo(StrToIntDef(Trim(rz.ReadString("ECF", "NumCRO", "0")), 0), 6, "NumCRO") + dia +
                     Campo(rz.ReadString("ECF", "DataHoraEmissao", DataHoraParaAMD(Now())), 14) +
                     Dinheiro(rz.ReadFloat("Totalizadores", "VendaBruta", 0), 14, "VendaBruta") + "N");
    TLinhas totais;
    auto total = [&](const std::string& codigo, double valor) {
      totais.push_back(Campo(codigo, 7) + Dinheiro(valor, 13, codigo));
    };
    total("F1", rz.ReadFloat("OutrasICMS", "TotalSubstituicaoTributaria", 0));
    total("I1", rz.ReadFloat("OutrasICMS", "TotalIsencao", 0));
    total("N1", rz.ReadFloat("OutrasICMS", "TotalNaoTributado", 0));
    total("AT", rz.ReadFloat("Totalizadores", "TotalAcrescimos", 0));
    total("DT", rz.ReadFloat("Totalizadores", "TotalDescontos", 0));
    total("Can-T", rz.ReadFloat("Totalizadores", "TotalCancelamentos", 0));
    const TLinhas aliquotas = rz.ReadSectionValues("Aliquotas");
    for (size_t i = 0; i < aliquotas.size(); ++i) {
      const std::string& l = aliquotas[i];
      const int eq = Pos("=", l);
      const double valor = StrToFloatDef(Trim(CopyDe(l, eq + 1)), 0);
      total(InteiroComZeros(static_cast<int64_t>(i + 1), 2) + Campo(Copy(l, 3, 5), 5), valor);
    }
    total("OPNF", rz.ReadFloat("Totalizadores", "TotalNaoFiscal", 0));
    std::sort(totais.begin(), totais.end(),
              [](const std::string& a, const std::string& b) { return AnsiUpperCase(a) < AnsiUpperCase(b); });
    for (const std::string& t : totais) linhas.push_back("E13" + prefixo + crz + t);
  }

  // The logged records, and how much of each log went in.
  long long tamanhos[4] = {0, 0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    std::string conteudo;
    if (!LeArquivo(JuntaCaminho(fsDirLog, ArquivosLog[k]), conteudo)) continue;
    tamanhos[k] = static_cast<long long>(conteudo.size());
    for (std::string l : LinhasDeTexto(conteudo)) {
      if (l.empty()) continue;
      const bool confere = ConfereHashLinha(l);
      linhas.push_back(TiposLog[k] + (confere ? prefixo : prefixoFalho) + l);
    }
  }

  // Signed as a whole file, every line but the EAD one.
  const std::string tmp = JuntaCaminho(fsDirLog, "rfd.tmp");
  const std::string texto = TextoDeLinhas(linhas);
  rfd::PassoGravacao("temporario");
  GravaArquivoAtomico(tmp, texto);
  const std::string ead = Assina(tmp);
  CriaPasta(fsDirMes);

  // The day file counts as done only once whole in place; the logs it holds
  // are trimmed after that (and at the next activation, should the program
  // stop in between), so none of their records goes into a second file.
  const std::string marca_ = JuntaCaminho(fsDirLog, MarcaDiaGerado);
  TMemIniFile m;
  m.WriteString("Gerado", "Arquivo", fsArquivoRFD);
  for (int k = 0; k < 4; ++k) m.WriteInteger("Gerado", ArquivosLog[k], tamanhos[k]);
  rfd::GravaEstado(marca_, TextoDeLinhas(m.GetStrings()));
  try {
    rfd::PassoGravacao("final");
    GravaArquivoAtomico(fsArquivoRFD, texto + "EAD" + ead + "\r\n");
  } catch (...) {
    ApagaArquivo(marca_);
    throw;
  }
  ConcluiDiaGerado();
}

void TVornRFD::ConcluiDiaGerado() {
  const std::string marca = JuntaCaminho(fsDirLog, MarcaDiaGerado);
  if (fsDirLog.empty() || !ArquivoExiste(marca)) return;
  const TMemIniFile m = LeIni(marca);
  if (ArquivoExiste(m.ReadString("Gerado", "Arquivo", ""))) {
    for (const char* a : ArquivosLog) {
      const std::string arq = JuntaCaminho(fsDirLog, a);
      const long long usado = m.ReadInteger("Gerado", a, 0);
      std::string conteudo;
      if (!LeArquivo(arq, conteudo)) continue;
      // What was logged after the day file was built stays for the next one.
      if (static_cast<long long>(conteudo.size()) <= usado)
        ApagaArquivo(arq);
      else
        GravaArquivoAtomico(arq, conteudo.substr(static_cast<size_t>(usado)));
    }
    ApagaArquivo(JuntaCaminho(fsDirLog, "rfd.tmp"));
  }
  ApagaArquivo(marca);
}

// ---- the signature ----

std::string TVornRFD::Assina(const std::string& arqTmp) {
  if (OnCalcEAD) {
    std::string ead;
    OnCalcEAD(arqTmp, ead);
    if (!ead.empty()) return ead;
  }
  std::string chave;
  if (OnGetKeyRSA) OnGetKeyRSA(chave);
  if (chave.empty()) chave = fsChavePrivadaRSA;
  const std::string erro = ErroEAD;
  if (Trim(chave).empty()) throw Exception(erro + "\r\nChave privada RSA não informada");

  // The key reaches the disk only inside a folder of this user alone, in a
  // file only this user can read, and goes away on every path.
  const std::string pasta = rfd::CriaPastaPrivada(fsDirLog);
  AoSair remove([&] { rfd::RemovePasta(pasta); });
  const std::string arqChave = JuntaCaminho(pasta, "id.rsa");
  const std::string arqEAD = JuntaCaminho(pasta, "ead.txt");
  rfd::GravaArquivoPrivado(arqChave, chave);

  const int rc = rfd::ExecutaComLimite(
      "openssl", {"dgst", "-md5", "-sign", arqChave, "-out", arqEAD, "-hex", NomeDoArquivo(arqTmp)},
      PastaDoArquivo(arqTmp), rfd::LimiteAssinaturaMs());
  if (rc == -1) throw Exception(erro + "\r\nO programa não pôde ser executado");
  if (rc == -2)
    throw Exception(erro + "\r\nO programa não terminou em " + IntToStr(rfd::LimiteAssinaturaMs()) + " ms");
  if (rc != 0) throw Exception(erro + "\r\nO programa terminou com o código " + IntToStr(rc));
  std::string texto;
  if (!LeArquivo(arqEAD, texto)) throw Exception(erro + "\r\nO programa não gravou a assinatura");
  const int p = Pos("=", texto);
  const std::string assinatura = UpperCase(Trim(CopyDe(texto, p + 1)));
  if (p == 0 || !SoHexa(assinatura)) throw Exception(erro + "\r\nAssinatura vazia ou inválida");
  return assinatura;
}

}  // namespace vorn
