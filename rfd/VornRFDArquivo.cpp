// The RFD writer's day file: its name, the makers and models table, the Z
// data of the day, the records and the signature (EAD).
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <system_error>

#include "core/VornECF.h"
#include "core/VornUtil.h"
#include "platform/AoSair.h"
#include "platform/Ini.h"
#include "platform/Sistema.h"
#include "rfd/VornRFD.h"
#include "rfd/VornRFDArquivos.h"
#include "rfd/VornRFDCupomComum.h"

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

namespace {

// The figures of the Z data file the day file's E01, E02, E12 and E13 carry.
struct ChaveRZ {
  const char* secao;
  const char* chave;
};
const ChaveRZ ChavesRZ[] = {
    {"ECF", "NumCRZ"},
    {"ECF", "NumCOO"},
    {"ECF", "NumCRO"},
    {"Totalizadores", "GrandeTotal"},
    {"Totalizadores", "VendaBruta"},
    {"Totalizadores", "TotalDescontos"},
    {"Totalizadores", "TotalCancelamentos"},
    {"Totalizadores", "TotalAcrescimos"},
    {"Totalizadores", "TotalNaoFiscal"},
    {"OutrasICMS", "TotalSubstituicaoTributaria"},
    {"OutrasICMS", "TotalIsencao"},
    {"OutrasICMS", "TotalNaoTributado"},
};
// The writer's own section of the Z data file: CRZAntes and COOAntes (the
// counters just before the reduction, for printers without a record of it),
// and NaoLidos (figures that could not be read, such as the rate totals).
const char* const SecaoRFD = "VornRFD";
const char* const FaltaDado = "\x01";

// The items of a comma-separated list, trimmed, empty ones left out.
std::vector<std::string> SeparaLista(const std::string& texto) {
  std::vector<std::string> r;
  std::string item;
  for (size_t i = 0; i <= texto.size(); ++i) {
    if (i == texto.size() || texto[i] == ',') {
      if (!Trim(item).empty()) r.push_back(Trim(item));
      item.clear();
    } else {
      item += texto[i];
    }
  }
  return r;
}

bool ExistePasta(const std::string& pasta) {
  std::error_code ec;
  return std::filesystem::is_directory(pasta, ec);
}

std::string DiaCurto(TDateTime dia) { return FormatDateTime("dd/mm/yy", dia); }
std::string DiaLongo(TDateTime dia) { return FormatDateTime("dd/mm/yyyy", dia); }

int64_t Inteiro(const std::string& texto) { return StrToIntDef(Trim(texto), 0); }

// Whether a log of other documents holds the record (E16 "RZ") of the
// reduction of counter `crz` (six digits).
bool TemRegistroRZ(const std::string& arquivo, const std::string& crz) {
  std::string texto;
  if (!LeArquivo(arquivo, texto)) return false;
  for (const std::string& l : LinhasDeTexto(texto))
    if (l.size() >= 30 && l.compare(28, 2, "RZ") == 0 && l.compare(22, 6, crz) == 0) return true;
  return false;
}

// The day of a "dd/mm/yy" text (any date separator); 0 when it is none.
TDateTime DiaDeTextoCurto(const std::string& texto) {
  std::string d;
  for (char c : texto)
    if (c >= '0' && c <= '9') d += c;
  TDateTime r = 0;
  if (d.size() != 6 || !TryEncodeDate(2000 + std::stoi(d.substr(4, 2)), std::stoi(d.substr(2, 2)),
                                      std::stoi(d.substr(0, 2)), r))
    return 0;
  return r;
}

// A message kept as one INI value.
std::string TextoUmaLinha(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  return Trim(r);
}

// The counter as the printer gave it, 0 when it gives none; a failed read
// raises.
int64_t LeContador(const std::function<std::string()>& leitura) { return Inteiro(leitura()); }

// The reduction's counter `chave` in its Z data is 0 because the reduction
// took it round from its last number: the one read just before it
// (`chaveAntes`) was all nines at the width the Z data show.
bool VoltouNaReducao(const TCustomIniFile& rz, const char* chave, const char* chaveAntes) {
  const int64_t antes = Inteiro(rz.ReadString(SecaoRFD, chaveAntes, ""));
  const std::string v = rz.ReadString("ECF", chave, "");
  return antes > 0 && Inteiro(v) == 0 && rfd::SeguinteNoContador(antes, v);
}

}  // namespace

std::string TVornRFD::ArquivoRZDe(TDateTime dia) const {
  return JuntaCaminho(PastaDoArquivo(NomeArquivoRFD(dia)), "rz" + FormatDateTime("yymmdd", dia) + ".ini");
}

std::string TVornRFD::PastaDiasPendentes() const { return JuntaCaminho(fsDirLog, "dias"); }

std::string TVornRFD::PastaDiaPendente(TDateTime dia) const {
  return JuntaCaminho(PastaDiasPendentes(), DataParaAMD(dia));
}

std::string TVornRFD::ArquivoAntesReducaoZ() const { return JuntaCaminho(fsDirLog, "reducaoz.ini"); }

std::vector<std::string> TVornRFD::FaltasRZ(const std::string& arquivoRZ) const {
  const TMemIniFile rz = LeIni(arquivoRZ);
  std::vector<std::string> faltas;
  // Every figure the day file signs is waited for, also one the printer
  // family never gives (the day's non-fiscal total on a printer without
  // that reading): a 0 or a partial sum in its place would be signed as the
  // printer's.
  for (const auto& c : ChavesRZ) {
    const std::string v = Trim(rz.ReadString(c.secao, c.chave, FaltaDado));
    double n = 0;
    bool lido = v != FaltaDado && TryStrToFloat(v, n);
    // A reduction always advances its counters past 0, or takes them round
    // to 0 from their last number.
    if (lido && std::string(c.secao) == "ECF" && std::string(c.chave) != "NumCRO")
      lido = n > 0 || (std::string(c.chave) == "NumCRZ" && VoltouNaReducao(rz, "NumCRZ", "CRZAntes")) ||
             (std::string(c.chave) == "NumCOO" && VoltouNaReducao(rz, "NumCOO", "COOAntes"));
    if (!lido) faltas.push_back(c.chave);
  }
  // The reduction's counters follow those read just before it.
  const int64_t crzAntes = Inteiro(rz.ReadString(SecaoRFD, "CRZAntes", ""));
  const int64_t cooAntes = Inteiro(rz.ReadString(SecaoRFD, "COOAntes", ""));
  auto marca = [&](const char* chave) {
    if (std::find(faltas.begin(), faltas.end(), chave) == faltas.end()) faltas.push_back(chave);
  };
  if (crzAntes > 0 && !rfd::SeguinteNoContador(crzAntes, rz.ReadString("ECF", "NumCRZ", ""))) marca("NumCRZ");
  if (cooAntes > 0 && Inteiro(rz.ReadString("ECF", "NumCOO", "")) <= cooAntes &&
      !VoltouNaReducao(rz, "NumCOO", "COOAntes"))
    marca("NumCOO");
  for (const std::string& s : SeparaLista(rz.ReadString(SecaoRFD, "NaoLidos", ""))) faltas.push_back(s);
  return faltas;
}

void TVornRFD::CompletaRZ(TDateTime dia, const std::string& arquivoRZ) {
  if (FaltasRZ(arquivoRZ).empty() || !fsECF) return;
  TMemIniFile rz = LeIni(arquivoRZ);
  {
    // A printer that keeps no CRO (it answers none, without failing): the
    // CRO the user keeps in VornRFD.ini, as every record of it carries.
    const std::vector<std::string> faltas = FaltasRZ(arquivoRZ);
    const bool faltaCRO = std::find(faltas.begin(), faltas.end(), "NumCRO") != faltas.end() && fsCROAtual > 0;
    bool semCRO = false;
    try {
      semCRO = faltaCRO && Trim(fsECF->NumCRO()).empty();
    } catch (const EVornECFCMDInvalido&) {
      // A driver without a CRO reading refuses it outright (no exchange
      // failed): the printer keeps none to give.
      semCRO = faltaCRO;
    } catch (const std::exception&) {
    }
    if (semCRO) {
      rz.WriteString("ECF", "NumCRO", IntToStr(fsCROAtual));
      rfd::GravaEstado(arquivoRZ, TextoDeLinhas(rz.GetStrings()));
      if (FaltasRZ(arquivoRZ).empty()) return;
    }
  }
  try {
    if (FigurasDoECF(*fsECF->ECF()).DadosReducaoZ) {
      // The printer's record of its last reduction, while it is still the
      // record of this day's.
      TMemIniFile lido(LinhasDeTexto(fsECF->DadosUltimaReducaoZ()));
      if (Trim(lido.ReadString("ECF", "DataMovimento", "")) != DiaCurto(dia)) return;
      lido.WriteString("ECF", "DataHoraEmissao", rz.ReadString("ECF", "DataHoraEmissao", DataHoraParaAMD(Now())));
      // The writer's own marks (the reduction's E16 still to write) stay;
      // what was not read is what this reading could not give.
      for (const std::string& chave : rz.ReadSection(SecaoRFD))
        if (!SameText(chave, "NaoLidos")) lido.WriteString(SecaoRFD, chave, rz.ReadString(SecaoRFD, chave, ""));
      const std::string tmp = arquivoRZ + ".novo";
      rfd::GravaEstado(tmp, TextoDeLinhas(lido.GetStrings()));
      const std::vector<std::string> faltavam = FaltasRZ(arquivoRZ);
      const std::vector<std::string> faltam = FaltasRZ(tmp);
      ApagaArquivo(tmp);
      // Taken only when it gives more than the file holds and leaves out
      // nothing the file has: a record that gives every figure but one (a
      // printer whose record lacks part of a total) still spares the user
      // the others, and the day waits for that one alone.
      bool melhor = faltam.size() < faltavam.size();
      for (const std::string& f : faltam)
        if (std::find(faltavam.begin(), faltavam.end(), f) == faltavam.end()) melhor = false;
      if (!melhor) return;
      rfd::GravaEstado(arquivoRZ, TextoDeLinhas(lido.GetStrings()));
      return;
    }
    // No record to read: the counters the reduction set are read only while
    // the printer still shows the state right after it (no reduction and no
    // document since); later they are the user's to fill in from the printed
    // reduction.
    const int64_t crzAntes = Inteiro(rz.ReadString(SecaoRFD, "CRZAntes", ""));
    const int64_t cooAntes = Inteiro(rz.ReadString(SecaoRFD, "COOAntes", ""));
    if (crzAntes <= 0 || cooAntes <= 0) return;
    // As the printer shows them: a counter the reduction took round is 0
    // at the width it shows.
    const std::string crz = Trim(fsECF->NumCRZ());
    const std::string coo = Trim(fsECF->NumCupom());
    if (!rfd::SeguinteNoContador(crzAntes, crz) || !rfd::SeguinteNoContador(cooAntes, coo)) return;
    const std::vector<std::string> faltas = FaltasRZ(arquivoRZ);
    auto falta = [&](const char* chave) { return std::find(faltas.begin(), faltas.end(), chave) != faltas.end(); };
    if (falta("NumCRZ")) rz.WriteString("ECF", "NumCRZ", crz);
    if (falta("NumCOO")) rz.WriteString("ECF", "NumCOO", coo);
    if (falta("NumCRO")) {
      try {
        rz.WriteString("ECF", "NumCRO", Trim(fsECF->NumCRO()));
      } catch (const EVornECFCMDInvalido&) {
        // No CRO reading on this printer: the others are still taken.
      }
    }
    if (falta("GrandeTotal")) rz.WriteString("Totalizadores", "GrandeTotal", FloatToStr(fsECF->GrandeTotal()));
    rfd::GravaEstado(arquivoRZ, TextoDeLinhas(rz.GetStrings()));
  } catch (const std::exception&) {
    // The printer cannot tell now: the day goes on waiting.
  }
}

std::string TVornRFD::CompletaRegistroRZ(const std::string& arquivoRZ, const std::string& pastaLogs) {
  TMemIniFile rz = LeIni(arquivoRZ);
  const std::string momento = Trim(rz.ReadString(SecaoRFD, "RegistroRZ", ""));
  if (momento.empty()) return {};
  const int64_t crz = Inteiro(rz.ReadString("ECF", "NumCRZ", ""));
  const int64_t coo = Inteiro(rz.ReadString("ECF", "NumCOO", ""));
  std::string motivo = "registro da Redução Z (E16) aguardando os contadores do ECF logo após a redução (COO, GNF, CRZ)";
  const std::string erro = Trim(rz.ReadString(SecaoRFD, "RegistroRZMotivo", ""));
  if (!erro.empty()) motivo += ": " + erro;
  const bool crzLido = crz > 0 || VoltouNaReducao(rz, "NumCRZ", "CRZAntes");
  const bool cooLido = coo > 0 || VoltouNaReducao(rz, "NumCOO", "COOAntes");
  if (!crzLido || !cooLido || !fsECF) return motivo;
  std::string corpo;
  try {
    // Only while the printer still shows the state the reduction left: its
    // counters are then the reduction's.
    if (LeContador([&] { return fsECF->NumCRZ(); }) != crz || LeContador([&] { return fsECF->NumCupom(); }) != coo)
      return motivo + "; o ECF já não mostra o estado da Redução Z " + IntToStr(crz);
    corpo = CorpoDocumento("RZ", momento);
  } catch (const std::exception& e) {
    return motivo + ": " + TextoUmaLinha(e.what());
  }
  // Written once: a stop after the line and before the Z data file loses
  // its mark finds the line already there.
  const std::string e16 = JuntaCaminho(pastaLogs, "e16.txt");
  std::string atual;
  LeArquivo(e16, atual);
  if (atual.find(corpo) == std::string::npos) {
    const std::string hash = CalculaHashLinha(corpo);
    rfd::AnexaRegistro(e16, corpo + (hash.empty() ? std::string() : "|$|" + hash) + "\r\n");
  }
  rz.DeleteKey(SecaoRFD, "RegistroRZ");
  rz.DeleteKey(SecaoRFD, "RegistroRZMotivo");
  rfd::GravaEstado(arquivoRZ, TextoDeLinhas(rz.GetStrings()));
  return {};
}

bool TVornRFD::TemRegistroRZNoLog() const {
  std::string texto;
  if (fsDirLog.empty() || !LeArquivo(JuntaCaminho(fsDirLog, "e16.txt"), texto)) return false;
  for (const std::string& l : LinhasDeTexto(texto))
    if (l.size() >= 30 && l.compare(28, 2, "RZ") == 0) return true;
  return false;
}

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
  if (Trim(ini.ReadString("ECF", "DataMovimento", "")) != DiaCurto(fsDiaMov)) return;
  const std::string momento = DataHoraParaAMD(Now());
  ini.WriteString("ECF", "DataHoraEmissao", momento);
  CriaPasta(fsDirMes);
  rfd::GravaEstado(fsArquivoRZ, TextoDeLinhas(ini.GetStrings()));
  // A reduction whose own record (E16 "RZ") never reached the log (the
  // program stopped before it): written now while the printer still shows
  // the state the reduction left, so its counters are the reduction's;
  // otherwise the day goes without it rather than with other counters.
  const int64_t crz = Inteiro(ini.ReadString("ECF", "NumCRZ", ""));
  const int64_t coo = Inteiro(ini.ReadString("ECF", "NumCOO", ""));
  const std::string e16 = JuntaCaminho(fsDirLog, "e16.txt");
  try {
    if (crz > 0 && coo > 0 && !TemRegistroRZ(e16, rfd::NumeroCampo(crz, 6, "CRZ")) &&
        LeContador([&] { return fsECF->NumCRZ(); }) == crz && LeContador([&] { return fsECF->NumCupom(); }) == coo)
      GravaLinhaLog("e16.txt", CorpoDocumento("RZ", momento));
  } catch (const std::exception&) {
  }
}

void TVornRFD::PreparaReducaoZ(const std::string& dadosAntes) {
  ExigePastas();
  // An earlier reduction whose record was never completed is settled first:
  // its figures must not be replaced by the next day's.
  RetomaReducaoInterrompida();
  rfd::GravaEstado(ArquivoAntesReducaoZ(), dadosAntes);
}

void TVornRFD::RetomaReducaoInterrompida() {
  const std::string arq = ArquivoAntesReducaoZ();
  if (fsDirLog.empty() || !ArquivoExiste(arq) || !fsECF) return;
  const TMemIniFile antes = LeIni(arq);
  const int64_t crzAntes = Inteiro(antes.ReadString(SecaoRFD, "CRZAntes", ""));
  if (Trim(antes.ReadString("ECF", "DataMovimento", "")) != DiaCurto(fsDiaMov) || crzAntes <= 0) {
    // Figures of no day being recorded, or that cannot tell whether their
    // reduction was made: kept for the user, out of the way.
    rfd::GravaEstado(arq + ".antigo", TextoDeLinhas(antes.GetStrings()));
    ApagaArquivo(arq);
    return;
  }
  std::string crz;
  try {
    crz = Trim(fsECF->NumCRZ());
  } catch (const std::exception&) {
    return;  // asked again at the next chance
  }
  if (Inteiro(crz) == crzAntes) {
    ApagaArquivo(arq);  // the printer did not reduce
    return;
  }
  // Moved by one, or round to 0 from its last number.
  if (!rfd::SeguinteNoContador(crzAntes, crz)) return;
  // The printer made that reduction and its record stopped half-way: the
  // counters it set are read now if the printer still shows them.
  TMemIniFile z = LeIni(arq);
  z.WriteString("ECF", "NumCRZ", crz);
  try {
    const std::string coo = Trim(fsECF->NumCupom());
    if (rfd::SeguinteNoContador(Inteiro(antes.ReadString(SecaoRFD, "COOAntes", "")), coo))
      z.WriteString("ECF", "NumCOO", coo);
  } catch (const std::exception&) {
  }
  ReducaoZ(TextoDeLinhas(z.GetStrings()), true);
}

void TVornRFD::ReducaoZ(const std::string& dadosRZ, bool lidosAposReducao) {
  ExigePastas();
  ExigeECF();
  TMemIniFile ini(LinhasDeTexto(dadosRZ));
  const int64_t crzLido = Inteiro(ini.ReadString("ECF", "NumCRZ", ""));
  const std::string recusa = "Dados da Redução Z recusados: ";
  const std::string oQueFazer =
      ". Faça a redução por TVornECF.ReducaoZ, que já a registra com os dados dela, ou chame TVornRFD.ReducaoZ "
      "depois da redução, com os dados lidos depois dela (DadosUltimaReducaoZ).";

  // The reduction of a day is recorded once. TVornECF::ReducaoZ tells the
  // writer itself, and an application may tell it again: a second notice of
  // the same reduction is ignored, and only retries a day file that waits.
  // Another reduction for a day already reduced is refused.
  const std::string dataTexto = Trim(ini.ReadString("ECF", "DataMovimento", ""));
  const bool diaGerado = ArquivoExiste(fsArquivoRFD);
  if (diaGerado || ArquivoExiste(fsArquivoRZ)) {
    const int64_t crzDia = Inteiro(LeIni(fsArquivoRZ).ReadString("ECF", "NumCRZ", ""));
    int64_t crzNova = 0;
    // The application's text may have been read before the reduction (its
    // counter is then the one before): the printer tells which reduction it
    // made last.
    if (lidosAposReducao && crzLido != 0) {
      crzNova = crzLido;
    } else {
      try {
        crzNova = LeContador([&] { return fsECF->NumCRZ(); });
      } catch (const std::exception&) {
      }
    }
    if (crzDia != 0 && crzNova != 0 && crzDia != crzNova) {
      const std::string recusada = "Redução Z " + IntToStr(crzNova) + " recusada: o dia " + DiaLongo(fsDiaMov) +
                                   " já foi fechado pela Redução Z " + IntToStr(crzDia) + " (" +
                                   (diaGerado ? fsArquivoRFD : fsArquivoRZ) + ")";
      // Told by the component, the printer made this reduction (its counter
      // shows it): it closes a later day, never refused. A text whose
      // reduction the printer does not show is refused as before.
      int64_t crzECF = crzNova;
      if (lidosAposReducao) {
        try {
          crzECF = LeContador([&] { return fsECF->NumCRZ(); });
        } catch (const std::exception&) {
        }
      }
      if (!lidosAposReducao || crzECF != crzNova) throw Exception(recusada);
      const TDateTime diaZ = DiaDeTextoCurto(dataTexto);
      if (diaZ > fsDiaMov) {
        // Its own record names the day it closed: the day recorded moves
        // there (the day already closed keeps its file), and the reduction
        // is recorded for it.
        if (!diaGerado) FechaDia(fsDiaMov);
        DefineDiaMovimento(diaZ);
        GravaIniRFD();
        CriaPasta(fsDirMes);
        ReducaoZ(dadosRZ, lidosAposReducao);
        return;
      }
      // The printer names no later day for it: its figures are kept for the
      // user and the day says why it waits; the reduction stands.
      const std::string guardado = JuntaCaminho(fsDirLog, "reducaoz" + IntToStr(crzNova) + ".ini");
      rfd::GravaEstado(guardado, dadosRZ);
      ApagaArquivo(ArquivoAntesReducaoZ());
      fsPendencias[fsDiaMov] = "Redução Z " + IntToStr(crzNova) + " sem dia a registrar: o dia " +
                               DiaLongo(fsDiaMov) + " já foi fechado pela Redução Z " + IntToStr(crzDia) +
                               "; dados guardados em " + guardado;
      return;
    }
    if (!diaGerado) FechaDia(fsDiaMov);
    TentaDiasPendentes();
    return;
  }

  if (!lidosAposReducao) {
    // Only the record of this day's reduction, read after it, holds the
    // day's figures: one read before it is the record of the previous
    // reduction (another day's totals).
    if (dataTexto != DiaCurto(fsDiaMov))
      throw Exception(recusa + "são da Redução Z " + (dataTexto.empty() ? std::string("sem data") : "de " + dataTexto) +
                      ", não do dia " + DiaLongo(fsDiaMov) + oQueFazer);
    int64_t crzECF = 0;
    try {
      crzECF = LeContador([&] { return fsECF->NumCRZ(); });
    } catch (const std::exception& e) {
      throw Exception(recusa + "o CRZ do ECF não pôde ser lido (" + e.what() + ")" + oQueFazer);
    }
    if (crzLido == 0 || crzECF != crzLido)
      throw Exception(recusa + "o CRZ dos dados (" + IntToStr(crzLido) + ") não é o da última Redução Z do ECF (" +
                      IntToStr(crzECF) + ")" + oQueFazer);
  }
  // A record that could not be read leaves the day waiting for it: no figure
  // is written that was not read. (The component reads the record right after
  // its own reduction: whatever movement day it names, it is that
  // reduction's.)
  TMemIniFile rz;
  if (Trim(dadosRZ).empty() || dataTexto.empty()) {
    rz.WriteString("ECF", "DataMovimento", DiaCurto(fsDiaMov));
    rz.WriteString(SecaoRFD, "NaoLidos", "DadosUltimaReducaoZ");
  } else {
    rz.SetStrings(ini.GetStrings());
  }
  // The reduction closes the day being recorded: its record goes into that
  // day's logs even when the calendar has moved on since. The printer made
  // the reduction: counters that cannot be read now never make it reported
  // failed; the record waits for them (and the day file with it).
  const std::string momento = DataHoraParaAMD(Now());
  std::string corpo16;
  try {
    // The last receipt's records first (they read the printer too): one
    // that cannot be finished now stays in its state file, to be finished
    // into this day's logs when the printer answers.
    fsCupom->FinalizaCupom();
    corpo16 = CorpoDocumento("RZ", momento);
  } catch (const std::exception& e) {
    rz.WriteString(SecaoRFD, "RegistroRZ", momento);
    rz.WriteString(SecaoRFD, "RegistroRZMotivo", TextoUmaLinha(e.what()));
  }
  // A reduction resumed after a stop may find its record already appended
  // (the stop came before the Z data file was written): it goes in once.
  if (!corpo16.empty() && !TemRegistroRZ(JuntaCaminho(fsDirLog, "e16.txt"), corpo16.substr(22, 6)))
    GravaLinhaLog("e16.txt", corpo16);
  rz.WriteString("ECF", "DataHoraEmissao", momento);
  CriaPasta(fsDirMes);
  rfd::GravaEstado(fsArquivoRZ, TextoDeLinhas(rz.GetStrings()));
  ApagaArquivo(ArquivoAntesReducaoZ());
  try {
    FechaDia(fsDiaMov);
  } catch (const std::exception& e) {
    // The day's records could not be set apart (the last receipt could not
    // be finished): they stay in the logs, and the day waits; the next
    // activation or day change closes it.
    fsPendencias[fsDiaMov] = std::string("registros do dia aguardando o ECF: ") + TextoUmaLinha(e.what());
  }
}

// ---- days that wait ----

std::string TVornRFD::Pendencia() const {
  std::string r;
  for (const auto& [dia, motivo] : fsPendencias)
    r += "Arquivo do dia " + DiaLongo(dia) + " aguardando: " + motivo + "\r\n";
  return r;
}

void TVornRFD::FechaDia(TDateTime dia) {
  if (ArquivoExiste(NomeArquivoRFD(dia))) return;
  std::string motivo;
  if (ExistePasta(PastaDiaPendente(dia))) {
    // Its records were kept apart already; what the logs hold now is later.
    TentaDiasPendentes();
    return;
  }
  try {
    motivo = GeraDia(dia, fsDirLog);
  } catch (const std::exception& e) {
    motivo = e.what();
  }
  if (motivo.empty()) {
    fsPendencias.erase(dia);
    return;
  }
  SeparaDia(dia);
  fsPendencias[dia] = motivo;
}

void TVornRFD::SeparaDia(TDateTime dia) {
  // The receipt last finished belongs to the day closed.
  fsCupom->FinalizaCupom();
  const std::string pasta = PastaDiaPendente(dia);
  CriaPasta(pasta);
  for (const char* a : ArquivosLog) {
    const std::string origem = JuntaCaminho(fsDirLog, a);
    if (!ArquivoExiste(origem)) continue;
    const std::string destino = JuntaCaminho(pasta, a);
    if (ArquivoExiste(destino)) {
      std::string conteudo;
      if (!LeArquivo(origem, conteudo)) throw Exception("Erro ao ler o arquivo: " + origem);
      rfd::AnexaRegistro(destino, conteudo);
      ApagaArquivo(origem);
    } else {
      std::error_code ec;
      std::filesystem::rename(origem, destino, ec);
      if (ec) throw Exception("Erro ao mover o arquivo: " + origem + " (" + ec.message() + ")");
    }
  }
}

void TVornRFD::TentaDiasPendentes() {
  std::error_code ec;
  const std::string raiz = PastaDiasPendentes();
  if (!std::filesystem::is_directory(raiz, ec)) return;
  std::vector<std::string> pastas;
  for (const auto& e : std::filesystem::directory_iterator(raiz, ec))
    if (e.is_directory(ec)) pastas.push_back(e.path().filename().string());
  std::sort(pastas.begin(), pastas.end());
  for (const std::string& nome : pastas) {
    const TDateTime dia = rfd::DataDeTexto(nome);
    if (dia == 0 || nome.size() != 8) continue;
    const std::string pasta = JuntaCaminho(raiz, nome);
    std::string motivo;
    try {
      ConcluiDiaGerado(pasta);
      if (!ArquivoExiste(NomeArquivoRFD(dia))) motivo = GeraDia(dia, pasta);
    } catch (const std::exception& e) {
      motivo = e.what();
    }
    if (motivo.empty()) {
      fsPendencias.erase(dia);
      rfd::RemovePasta(pasta);
    } else {
      fsPendencias[dia] = motivo;
    }
  }
}

// ---- the day file ----

void TVornRFD::GeraArquivoRFD() {
  ExigePastas();
  // A day file is built once: what its logs held is gone from them, so a
  // second build would replace it with a smaller one.
  if (ArquivoExiste(fsArquivoRFD))
    throw Exception("O arquivo do dia " + DiaLongo(fsDiaMov) + " já foi gerado: " + fsArquivoRFD);
  ExigeECF();
  // Asked for by the application: what keeps the file from being built is
  // raised.
  VerificaDadosRegistro();
  const std::string pendente = PastaDiaPendente(fsDiaMov);
  const bool separado = ExistePasta(pendente);
  const std::string motivo = GeraDia(fsDiaMov, separado ? pendente : fsDirLog);
  if (!motivo.empty()) throw Exception("Arquivo do dia " + DiaLongo(fsDiaMov) + " aguardando: " + motivo);
  fsPendencias.erase(fsDiaMov);
  if (separado) rfd::RemovePasta(pendente);
}

std::string TVornRFD::GeraDia(TDateTime dia, const std::string& pastaLogs) {
  ExigeECF();
  const bool atual = pastaLogs == fsDirLog;
  const std::string arquivoRFD = NomeArquivoRFD(dia);
  const std::string dirMes = PastaDoArquivo(arquivoRFD);
  const std::string arquivoRZ = ArquivoRZDe(dia);

  bool haLogs = atual && ArquivoExiste(JuntaCaminho(fsDirLog, "cupom.ini"));
  for (const char* a : ArquivosLog) haLogs = haLogs || ArquivoExiste(JuntaCaminho(pastaLogs, a));
  const bool haRZ = ArquivoExiste(arquivoRZ);
  if (!haLogs && !haRZ) return {};

  // A signed file never carries a placeholder for the user's or the software
  // house's data, nor a figure of the reduction that was not read: the build
  // waits, touching nothing, until they are complete.
  try {
    VerificaDadosRegistro();
  } catch (const EVornRFDINIIncompleto& e) {
    return e.Message();
  } catch (const EVornRFDSH_Invalido& e) {
    return e.Message();
  }
  if (haRZ) {
    CompletaRZ(dia, arquivoRZ);
    const std::vector<std::string> faltas = FaltasRZ(arquivoRZ);
    if (!faltas.empty()) {
      std::string lista;
      for (const std::string& f : faltas) lista += (lista.empty() ? "" : ", ") + f;
      return "dados da Redução Z incompletos em " + arquivoRZ + " (faltam: " + lista +
             "); são lidos do ECF quando ele os mostrar, ou podem ser completados a partir da Redução Z impressa "
             "(retirando-os de [VornRFD] NaoLidos)";
    }
  }
  if (haRZ) {
    const std::string motivo16 = CompletaRegistroRZ(arquivoRZ, pastaLogs);
    if (!motivo16.empty()) return motivo16;
  }
  if (atual) fsCupom->FinalizaCupom();
  // A receipt of the day set apart (its records not written yet, or its
  // identity never read) keeps the day waiting: signed without it, the
  // file would lack a receipt the printer booked.
  {
    const std::string cupons = MotivoCuponsPendentes(dia);
    if (!cupons.empty()) return cupons;
  }
  // A payment outside a fiscal receipt whose outcome the printer has not
  // shown yet keeps the day waiting too: signed without it, the file could
  // lack a payment the printer booked.
  {
    const std::string avulso = MotivoPagamentoPendente(dia, atual);
    if (!avulso.empty()) return avulso;
  }

  // Common fields.
  const TMemIniFile rz = LeIni(haRZ ? arquivoRZ : std::string());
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
  const std::string diaAMD = DataParaAMD(dia);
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
                   rfd::NumeroCampo(numECF, 3, "NumECF") + ZerosEsquerda(fsCNPJ, 14) + "ALT" + crz + crz + diaAMD +
                   diaAMD + "01.00.00" + Campo(fsVersaoAtoCotepe, 15));
  linhas.push_back("E02" + serie + letra + modelo + ZerosEsquerda(fsCNPJ, 14) + Campo(fsIE, 14) + Campo(fsNome, 40) +
                   Campo(fsEndereco, 120) + DataHoraParaAMD(fsDataHoraCadastro) +
                   InteiroComZeros(fsCROCadastro, 6) +
                   Dinheiro(rz.ReadFloat("Totalizadores", "GrandeTotal", 0), 18, "GrandeTotal"));
  linhas.back() += usuario;

  if (haRZ) {
    linhas.push_back("E12" + prefixo + crz +
                     rfd::NumeroCampo(StrToIntDef(Trim(rz.ReadString("ECF", "NumCOO", "0")), 0), 6, "NumCOO") +
                     rfd::NumeroCampo(StrToIntDef(Trim(rz.ReadString("ECF", "NumCRO", "0")), 0), 6, "NumCRO") +
                     diaAMD + Campo(rz.ReadString("ECF", "DataHoraEmissao", DataHoraParaAMD(Now())), 14) +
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
    if (!LeArquivo(JuntaCaminho(pastaLogs, ArquivosLog[k]), conteudo)) continue;
    tamanhos[k] = static_cast<long long>(conteudo.size());
    // A last line without its line end is the piece of a record whose append
    // the program stopped half-way: no record (it goes with the logs).
    if (!conteudo.empty() && conteudo.back() != '\n') conteudo.erase(conteudo.rfind('\n') == std::string::npos ? 0 : conteudo.rfind('\n') + 1);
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
  CriaPasta(dirMes);

  // The day file counts as done only once whole in place; the logs it holds
  // are trimmed after that (and at the next activation, should the program
  // stop in between), so none of their records goes into a second file.
  const std::string marca_ = JuntaCaminho(pastaLogs, MarcaDiaGerado);
  TMemIniFile m;
  m.WriteString("Gerado", "Arquivo", arquivoRFD);
  for (int k = 0; k < 4; ++k) m.WriteInteger("Gerado", ArquivosLog[k], tamanhos[k]);
  rfd::GravaEstado(marca_, TextoDeLinhas(m.GetStrings()));
  try {
    rfd::PassoGravacao("final");
    GravaArquivoAtomico(arquivoRFD, texto + "EAD" + ead + "\r\n");
  } catch (...) {
    ApagaArquivo(marca_);
    throw;
  }
  ConcluiDiaGerado(pastaLogs);
  return {};
}

void TVornRFD::ConcluiDiaGerado() { ConcluiDiaGerado(fsDirLog); }

void TVornRFD::ConcluiDiaGerado(const std::string& pastaLogs) {
  const std::string marca = JuntaCaminho(pastaLogs, MarcaDiaGerado);
  if (pastaLogs.empty() || !ArquivoExiste(marca)) return;
  const TMemIniFile m = LeIni(marca);
  if (ArquivoExiste(m.ReadString("Gerado", "Arquivo", ""))) {
    for (const char* a : ArquivosLog) {
      const std::string arq = JuntaCaminho(pastaLogs, a);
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
