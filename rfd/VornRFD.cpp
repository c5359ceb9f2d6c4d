// The RFD writer's settings, folders, activation, day change and the check of
// its configuration.
#include "rfd/VornRFD.h"

#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <system_error>

#include "core/VornECF.h"
#include "core/VornUtil.h"
#include "platform/Ini.h"
#include "platform/Sistema.h"
#include "rfd/VornRFDArquivos.h"

namespace vorn {

namespace {

const char* const MsgMudaComAtivo = "Não é possível mudar VornECF.RFD com o componente ativo";
const char* const VersaoAtoCotepePadrao = "PC5207 01.00.00";
const char* const DataNaoDefinida = "YYYYMMDDhhmmss";

std::string DigitosTrim(const std::string& v) { return Trim(ApenasDigitos(v)); }

std::string DataHoraIni(TDateTime d) { return d == 0 ? std::string(DataNaoDefinida) : DataHoraParaAMD(d); }

// The modification day of a file (today when it cannot be read).
TDateTime DataDoArquivo(const std::string& arquivo) {
  struct stat st {};
  if (::stat(arquivo.c_str(), &st) != 0) return Date();
  struct tm t {};
  const time_t s = st.st_mtime;
  if (!::localtime_r(&s, &t)) return Date();
  TDateTime r = 0;
  if (!TryEncodeDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, r)) return Date();
  return r;
}

}  // namespace

TVornRFD::TVornRFD(TComponent* owner) : TVornComponent(owner) {
  fsCupom = std::make_unique<TVornRFDCupom>(this);
  LimpaEstado();
}

TVornRFD::~TVornRFD() = default;

// ---- the link with TVornECF ----

void TVornRFD::SetECF(TVornComponent* v) {
  if (v == fsECF) return;
  TVornECF* novo = nullptr;
  if (v) {
    novo = dynamic_cast<TVornECF*>(v);
    if (!novo) throw Exception("VornRFD.ECF deve ser do tipo TVornECF");
  }
  TVornECF* antigo = fsECF;
  // An active TVornECF refuses a change of its RFD; find that out before
  // touching either side, so the pair is never left half-linked.
  if (antigo && antigo->RFD() == this && antigo->Ativo()) throw Exception(MsgMudaComAtivo);
  if (novo && novo->RFD() != this && novo->Ativo()) throw Exception(MsgMudaComAtivo);

  if (antigo) RemoveFreeNotification(antigo);
  fsECF = novo;
  if (antigo && antigo->RFD() == this) antigo->SetRFD(nullptr);
  if (novo) {
    FreeNotification(novo);
    novo->SetRFD(this);  // its setter links back and stops once both sides agree
  }
}

void TVornRFD::Notification(TComponent* c, TOperation op) {
  TVornComponent::Notification(c, op);
  if (op == TOperation::opRemove && fsECF && c == static_cast<TComponent*>(fsECF)) fsECF = nullptr;
}

// ---- settings ----

std::string TVornRFD::DirRFD() const {
  if (!fsDirRFD.empty()) return fsDirRFD;
  return JuntaCaminho(PastaPrograma(), "RFD");
}

void TVornRFD::SetDirRFD(const std::string& v) {
  std::string d = Trim(v);
  if (d.size() > 1 && (d.back() == '/' || d.back() == '\\')) d.pop_back();
  if (d == fsDirRFD) return;
  if (fsAtivo) throw Exception("DirRFD não pode ser modificado com o VornRFD Ativo");
  fsDirRFD = d;
}

void TVornRFD::SetSH_CNPJ(const std::string& v) { fsSH_CNPJ = DigitosTrim(v); }
void TVornRFD::SetSH_IE(const std::string& v) { fsSH_IE = DigitosTrim(v); }
void TVornRFD::SetSH_IM(const std::string& v) { fsSH_IM = DigitosTrim(v); }
void TVornRFD::SetSH_RazaoSocial(const std::string& v) { fsSH_RazaoSocial = Copy(v, 1, 40); }
void TVornRFD::SetSH_NomeAplicativo(const std::string& v) { fsSH_NomeAplicativo = Copy(v, 1, 40); }
void TVornRFD::SetSH_NumeroAplicativo(const std::string& v) { fsSH_NumeroAplicativo = Copy(v, 1, 2); }
void TVornRFD::SetSH_VersaoAplicativo(const std::string& v) { fsSH_VersaoAplicativo = Copy(v, 1, 10); }
void TVornRFD::SetSH_COO(const std::string& v) { fsSH_COO = DigitosTrim(v); }
void TVornRFD::SetSH_Linha1(const std::string& v) { fsSH_Linha1 = Copy(v, 1, 42); }
void TVornRFD::SetSH_Linha2(const std::string& v) { fsSH_Linha2 = Copy(v, 1, 42); }

void TVornRFD::DefineRFDID(const std::string& v) {
  // Part of the day-file name: letters and digits only.
  fsRFDID = Copy(UpperCase(rfd::SoLetrasDigitos(v)), 1, 3);
}

std::string TVornRFD::ArqINI() const { return fsDirECF.empty() ? std::string() : JuntaCaminho(fsDirECF, "VornRFD.ini"); }

std::string TVornRFD::ArqRFDID() const { return JuntaCaminho(DirRFD(), "rfdid.ini"); }

void TVornRFD::CriaPasta(const std::string& pasta) const {
  std::error_code ec;
  if (std::filesystem::is_directory(pasta, ec)) return;
  std::filesystem::create_directories(pasta, ec);
  if (ec || !std::filesystem::is_directory(pasta, ec)) throw EVornRFDDirInvalido("Erro ao criar o diretório: " + pasta);
}

void TVornRFD::ExigeECF() const {
  if (!fsECF) throw Exception("VornRFD não está associado a VornECF");
}

void TVornRFD::ExigePastas() const {
  if (fsDirLog.empty() || fsDirMes.empty()) throw Exception("VornRFD não está Ativo");
}

// ---- state ----

void TVornRFD::LimpaEstado() {
  fsAtivo = false;
  fsDirECF.clear();
  fsDirLog.clear();
  fsArquivoRFD.clear();
  fsDirMes.clear();
  fsArquivoRZ.clear();
  fsRFDID.clear();
  fsNumSerie.clear();
  fsNome.clear();
  fsCNPJ.clear();
  fsIE.clear();
  fsEndereco.clear();
  fsDiaMov = 0;
  fsCROAtual = 0;
  fsDataHoraSwBasico = 0;
  fsDataHoraCadastro = 0;
  fsVersaoAtoCotepe = VersaoAtoCotepePadrao;
  fsNumUsuario = -1;
  fsCROCadastro = -1;
  fsGTCadastro = -1.0;
}

void TVornRFD::DefineDiaMovimento(TDateTime dia) {
  fsDiaMov = DateOf(dia);
  fsArquivoRFD = NomeArquivoRFD(fsDiaMov);
  fsDirMes = PastaDoArquivo(fsArquivoRFD);
  fsArquivoRZ = JuntaCaminho(fsDirMes, "rz" + FormatDateTime("yymmdd", fsDiaMov) + ".ini");
}

// The printer's folder: the last 11 characters of its serial number, as a
// short file name of 8 + 3 when longer than 8.
static std::string NomePastaSerie(const std::string& numSerie) {
  std::string s = rfd::SoLetrasDigitos(Trim(numSerie));
  if (s.size() > 11) s = s.substr(s.size() - 11);
  if (s.size() > 8) s = s.substr(0, 8) + "." + s.substr(8);
  return s;
}

void TVornRFD::AtivaRFD() {
  if (fsAtivo) return;
  LimpaEstado();
  try {
    CriaPasta(DirRFD());
    CriaArquivoRFDID();
    ExigeECF();
    if (!fsECF->Ativo()) throw Exception("VornECF associado a VornRFD não está Ativo");
    // A printer whose driver cannot read its movement day (it answers 0, or
    // today) is refused before anything is written for it: no stand-in
    // date may name a day file or mark a day change.
    if (fsECF->ECF() && !FigurasDoECF(*fsECF->ECF()).DataMovimento) RecusaSemDiaMovimento();
    // A printer that keeps no restart counter (it answers none, rather than
    // failing to answer) is recorded with the CRO the user keeps in
    // VornRFD.ini (CROAtual), which only a CRO the printer gives replaces;
    // until it is set there the configuration check names it and the day
    // files wait. Its sales are never refused for it.
    fsNumSerie = Trim(fsECF->NumSerie());
    const std::string pastaSerie = NomePastaSerie(fsNumSerie);
    if (pastaSerie.empty())
      throw EVornRFDDirInvalido("Número de série do ECF sem letras ou dígitos: \"" + fsNumSerie + "\"");
    fsDirECF = JuntaCaminho(DirRFD(), pastaSerie);
    CriaPasta(fsDirECF);
    fsDirLog = JuntaCaminho(fsDirECF, "log");
    CriaPasta(fsDirLog);
    // A day file whose logs were not yet removed (the program stopped right
    // after writing it) is finished first, so those records go into no other.
    ConcluiDiaGerado();
    rfd::RemovePastasPrivadas(fsDirLog);

    fsCupom->SetArquivoCupom(JuntaCaminho(fsDirLog, "cupom.ini"));

    // A figure the printer cannot give now is left out (0 or empty: not
    // set), never taken as read; the configuration check names it.
    auto le = [](auto&& leitura) {
      try {
        return leitura();
      } catch (const std::exception&) {
        return decltype(leitura())();
      }
    };
    const int cro = le([&] { return static_cast<int>(StrToIntDef(Trim(fsECF->NumCRO()), 0)); });
    const std::string rfdid = fsECF->RFDID();

    if (ArquivoExiste(ArqINI())) {
      LeIniRFD();
      if (cro != 0) fsCROAtual = cro;
    } else {
      // The contributor's registration numbers start the settings file of a
      // new printer (the user's to complete where the printer gives none).
      std::string cnpj, ie;
      if (fsECF->Modelo() != ecfSchalter) {
        cnpj = le([&] { return fsECF->CNPJ(); });
        ie = le([&] { return fsECF->IE(); });
      }
      const TDateTime dia = DateOf(fsECF->DataMovimento());
      if (dia <= 0) RecusaSemDiaMovimento();
      fsCNPJ = Copy(DigitosTrim(cnpj), 1, 14);
      fsIE = Copy(DigitosTrim(ie), 1, 14);
      fsCROAtual = cro;
      DefineRFDID(rfdid);
      fsVersaoAtoCotepe = VersaoAtoCotepePadrao;
      DefineDiaMovimento(dia);
      GravaIniRFD();
    }
    // A reduction whose record stopped half-way belongs to the day recorded
    // so far: it is settled before the day may move on.
    RetomaReducaoInterrompida();
    // A reduction whose record reached the log but whose Z data file was
    // never written (the program stopped in between): the printer's record
    // of it, while it is still this day's, completes it.
    if (!ArquivoExiste(fsArquivoRFD) && !ArquivoExiste(fsArquivoRZ) && TemRegistroRZNoLog()) CapturaDadosRZ();
    VerificaMudancaDia();
    // A day reduced whose record stopped before its file was built or set
    // apart; then every day that waits is tried again (the user may have
    // completed VornRFD.ini since).
    if (!ArquivoExiste(fsArquivoRFD) && ArquivoExiste(fsArquivoRZ)) FechaDia(fsDiaMov);
    TentaDiasPendentes();
    RetomaCupomAberto();
    fsAtivo = true;
  } catch (...) {
    fsAtivo = false;
    throw;
  }
}

void TVornRFD::RetomaCupomAberto() {
  // The program may have stopped after the printer opened a receipt and
  // before that receipt was recorded here. A receipt the printer holds open
  // that the registry does not (or one of another COO: the registry's is an
  // older one still to be finished) is taken up now, so that what the
  // application does with it next is recorded on it.
  // A change announced before the printer was told, when the program
  // stopped before its end was noted, is settled against the printer first.
  if (fsCupom->Pendente()) fsCupom->ResolvePendente(true);
  fsCupom->LeAvulso();
  if (fsCupom->AvulsoPendente()) ResolveAvulso(true);
  TVornECFEstado estado = estDesconhecido;
  try {
    estado = fsECF->Estado();
  } catch (const std::exception&) {
    return;  // the printer cannot tell: nothing is guessed
  }
  if (estado != estVenda && estado != estPagamento) return;
  // One open here whose identity was never read is the printer's open one:
  // its counters are read now.
  if (fsCupom->Aberto() && !fsCupom->SemIdentidade.empty()) {
    IdentificaCupom();
    return;
  }
  if (fsCupom->Aberto() && fsCupom->COO == static_cast<int>(StrToIntDef(Trim(fsECF->NumCupom()), 0))) return;
  AbreCupom();
}

void TVornRFD::VerificaMudancaDia() {
  ExigePastas();
  TDateTime dia;
  try {
    ExigeECF();
    dia = fsECF->ECF() && !FigurasDoECF(*fsECF->ECF()).DataMovimento ? 0 : DateOf(fsECF->DataMovimento());
  } catch (const std::exception&) {
    dia = fsDiaMov;
  }
  if (dia <= 0) {
    // A printer that cannot tell its movement day is refused at activation.
    // One whose day held here was closed by its Z and that tells none now
    // (between that Z and the reading that opens the next day) has no new
    // day yet: the day held stays, and the next one comes when the printer
    // tells it. A day that once reads 0 later is taken as unknown, never as
    // a new day.
    std::error_code ec;
    const bool reduzido = fsDiaMov > 0 && (ArquivoExiste(fsArquivoRFD) || ArquivoExiste(fsArquivoRZ) ||
                                           std::filesystem::is_directory(PastaDiaPendente(fsDiaMov), ec));
    if (!fsAtivo && !reduzido) RecusaSemDiaMovimento();
    dia = fsDiaMov;
  }
  if (dia != fsDiaMov) {
    // A reduction of the old day whose record stopped half-way is settled
    // before the day closes.
    RetomaReducaoInterrompida();
    // The day closes: its file is built, or its records are set apart until
    // it can be, so the new day's records never go into it. A day already
    // set apart at its reduction has nothing more in the logs.
    if (!ArquivoExiste(fsArquivoRFD)) {
      if (!ArquivoExiste(fsArquivoRZ)) CapturaDadosRZ();
      FechaDia(fsDiaMov);
    }
    DefineDiaMovimento(dia);
    GravaIniRFD();
  }
  CriaPasta(fsDirMes);
}

void TVornRFD::RecusaSemDiaMovimento() {
  // Every record, file name and day change rests on the printer's movement
  // day: a printer that gives none would put every day into one file dated
  // 30/12/1899 and see a new day at every activation.
  throw Exception("VornRFD não pode registrar este ECF (" + fsECF->DescricaoModelo() +
                  "): ele não informa a data do movimento. Desligue o VornRFD (TVornECF.RFD) para este modelo");
}

TVornRFDFiguras FigurasDoECF(TVornECFClass& drv) {
  TVornRFDFiguras f;
  f.DataMovimento = drv.TemDataMovimento();
  f.DadosReducaoZ = drv.TemDadosReducaoZ();
  f.NumUltimoItem = drv.TemNumUltimoItem();
  return f;
}

bool TVornRFD::DiaSemReducao() const {
  if (fsDirLog.empty() || ArquivoExiste(fsArquivoRFD) || ArquivoExiste(fsArquivoRZ)) return false;
  if (ArquivoExiste(JuntaCaminho(fsDirLog, "cupom.ini"))) return true;
  for (const char* a : {"e14.txt", "e15.txt", "e16.txt", "e21.txt"})
    if (ArquivoExiste(JuntaCaminho(fsDirLog, a))) return true;
  return false;
}

void TVornRFD::VerificaDiaSeNecessario() {
  if (Date() > fsDiaMov) VerificaMudancaDia();
}

// ---- VornRFD.ini ----

void TVornRFD::LeIniRFD() {
  const std::string arq = ArqINI();
  std::string conteudo;
  if (arq.empty() || !ArquivoExiste(arq) || !LeArquivo(arq, conteudo))
    throw Exception("Arquivo: " + arq + " não encontrado.");
  TMemIniFile ini(LinhasDeTexto(conteudo));

  fsCROAtual = static_cast<int>(ini.ReadInteger("ECF", "CROAtual", 0));
  DefineRFDID(Trim(ini.ReadString("ECF", "RFDID", "")));
  fsDataHoraSwBasico = rfd::DataDeTexto(ini.ReadString("ECF", "DataHoraSwBasico", ""));
  TDateTime dia = rfd::DataDeTexto(ini.ReadString("ECF", "DiaMov", ""));
  if (dia == 0) dia = DataDoArquivo(arq);
  DefineDiaMovimento(dia);
  fsVersaoAtoCotepe = Copy(ini.ReadString("ECF", "VersaoAtoCotepe", VersaoAtoCotepePadrao), 1, 15);

  fsNome = Copy(ini.ReadString("CONTRIBUINTE", "Nome", ""), 1, 40);
  fsCNPJ = Copy(DigitosTrim(ini.ReadString("CONTRIBUINTE", "CNPJ", "")), 1, 14);
  fsIE = Copy(DigitosTrim(ini.ReadString("CONTRIBUINTE", "IE", "")), 1, 14);
  fsEndereco = Copy(ini.ReadString("CONTRIBUINTE", "Endereco", ""), 1, 120);
  fsNumUsuario = static_cast<int>(ini.ReadInteger("CONTRIBUINTE", "NumUsuario", -1));
  fsDataHoraCadastro = rfd::DataDeTexto(ini.ReadString("CONTRIBUINTE", "DataHoraCadastro", ""));
  fsCROCadastro = static_cast<int>(ini.ReadInteger("CONTRIBUINTE", "CROCadastro", -1));
  fsGTCadastro = ini.ReadFloat("CONTRIBUINTE", "GTCadastro", -1);
}

void TVornRFD::GravaIniRFD() {
  const std::string arq = ArqINI();
  if (arq.empty()) throw Exception("VornRFD não está Ativo");
  // Keys and sections the file holds besides these are kept; the file is
  // replaced whole, once.
  std::string conteudo;
  TMemIniFile ini;
  if (LeArquivo(arq, conteudo)) ini.SetStrings(LinhasDeTexto(conteudo));
  ini.WriteString("ECF", "DiaMov", DataParaAMD(fsDiaMov));
  ini.WriteInteger("ECF", "CROAtual", fsCROAtual);
  ini.WriteString("ECF", "RFDID", fsRFDID);
  ini.WriteString("ECF", "VersaoAtoCotepe", fsVersaoAtoCotepe);
  ini.WriteString("ECF", "DataHoraSwBasico", DataHoraIni(fsDataHoraSwBasico));
  ini.WriteString("CONTRIBUINTE", "Nome", fsNome);
  ini.WriteString("CONTRIBUINTE", "CNPJ", fsCNPJ);
  ini.WriteString("CONTRIBUINTE", "IE", fsIE);
  ini.WriteString("CONTRIBUINTE", "Endereco", fsEndereco);
  ini.WriteInteger("CONTRIBUINTE", "NumUsuario", fsNumUsuario);
  ini.WriteString("CONTRIBUINTE", "DataHoraCadastro", DataHoraIni(fsDataHoraCadastro));
  ini.WriteInteger("CONTRIBUINTE", "CROCadastro", fsCROCadastro);
  ini.WriteFloat("CONTRIBUINTE", "GTCadastro", fsGTCadastro);
  rfd::GravaEstado(arq, TextoDeLinhas(ini.GetStrings()));
}

// ---- configuration check ----

void TVornRFD::VerificaConfiguracao() {
  if (!fsAtivo) throw Exception("VornRFD não está Ativo");
  ExigeECF();
  if (!fsECF->Ativo()) throw Exception("VornECF não está Ativo");
  if (fsIgnoraEcfMfd && fsECF->MFD()) throw Exception("ECFs com MFD devem gerar arquivo conforme CAT 17/04");
  VerificaDadosRegistro();
}

void TVornRFD::VerificaDadosRegistro() {
  if (fsSH_CNPJ.empty() || fsSH_NomeAplicativo.empty() || fsSH_RazaoSocial.empty() || fsSH_VersaoAplicativo.empty())
    throw EVornRFDSH_Invalido(
        "Dados da Software House incompletos. \r\n\r\nFavor informar ao VornRFD os campos: \r\n"
        "SH_RazaoSocial, SH_CNPJ, \r\nSH_NomeAplicativo, SH_VersaoAplicativo");

  std::string a;
  const std::string descricao = DescricaoRFDID(fsRFDID);
  if (descricao.empty())
    a += "RFDID (" + fsRFDID + ") não encontrado." + "\r\n";
  else if (Pos("|", descricao) == 0)
    a += "RFDID (" + fsRFDID + ") não especifica o modelo." + "\r\n";
  if (!a.empty()) a += std::string("Consulte o arquivo:") + "\r\n" + ArqRFDID() + "\r\n";
  if (fsCROAtual == 0) a += std::string("CRO Atual do ECF, não definido ") + "\r\n";
  if (!a.empty()) a += "\r\n";

  std::string b;
  if (fsNome.empty()) b += "Razão Social, ";
  if (fsCNPJ.empty()) b += "CNPJ, ";
  if (fsEndereco.empty()) b += "Endereço, ";
  if (!b.empty())
    b += std::string("\r\n") + "do Contribuinte, não definido(s)." + "\r\n" +
         "(Obtenha esses dados no Cabeçalho da Leitura X)" + "\r\n" + "\r\n";

  std::string c;
  if (fsNumUsuario < 1) c += std::string("Numero de Usuário, ") + "\r\n";
  if (fsDataHoraCadastro == 0) c += std::string("Data/Hora do Cadastro, ") + "\r\n";
  if (fsCROCadastro < 0) c += std::string("CRO no momento do Cadastro, ") + "\r\n";
  if (!c.empty())
    c += std::string("do Usuário atual do ECF, não definido(s).") + "\r\n" +
         "(Obtenha esses dados a partir de uma Leitura da Memória Fiscal)";

  const std::string faltam = Trim(a + b + c);
  if (!faltam.empty())
    throw EVornRFDINIIncompleto("Arquivo \"VornRFD.ini\" não configurado corretamente\r\n" + ArqINI() + "\r\n" +
                                "\r\n" + faltam);
}

}  // namespace vorn
