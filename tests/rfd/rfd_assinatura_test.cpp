// The day file's signature: the real openssl program signs with a key made
// here and verifies it; a missing or unusable key, or a signer that fails or
// writes nothing, raises, writes no day file and keeps the logs; the key
// never stays on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "rfd/AmbienteRFD.h"

using namespace vorn;
using teste::AmbienteRFD;

namespace {

const std::string ErroEAD = "Erro ao calcular registro EAD usando o \"openssl\"";

struct AtivoAssinado : AmbienteRFD {
  AtivoAssinado() {
    ConfiguraIni();
    Ativa();
    OnCalcEADLivre();
  }
  void OnCalcEADLivre() { rfd->OnCalcEAD = nullptr; }
  // A logged document, so that there is a day to build.
  void Documento() { rfd->Documento("CN"); }
  // Nothing of the signing step is left in the log folder.
  void ConfereSemResto() {
    for (const auto& e : std::filesystem::directory_iterator(DirLog()))
      EXPECT_EQ(e.path().filename().string().find(".assinatura"), std::string::npos) << e.path();
  }
};

int OpenSSL(const std::vector<std::string>& args, const std::string& pasta) {
  return rfd::ExecutaComLimite("openssl", args, pasta, 60000);
}

// A key pair made for the test.
struct Chaves {
  sim::PastaTemporaria pasta;
  std::string privada, publica;
  Chaves() {
    EXPECT_EQ(OpenSSL({"genrsa", "-out", "id.pem", "2048"}, pasta / ""), 0);
    EXPECT_EQ(OpenSSL({"rsa", "-in", "id.pem", "-pubout", "-out", "pub.pem"}, pasta / ""), 0);
    privada = teste::Le(pasta / "id.pem");
    publica = pasta / "pub.pem";
  }
};

// A program named openssl, first in PATH while it lives.
struct OpenSSLFalso {
  sim::PastaTemporaria pasta;
  std::string pathAntes;
  explicit OpenSSLFalso(const std::string& script) {
    const std::string arq = pasta / "openssl";
    GravaArquivoAtomico(arq, "#!/bin/sh\n" + script + "\n");
    ::chmod(arq.c_str(), 0755);
    pathAntes = ::getenv("PATH") ? ::getenv("PATH") : "";
    ::setenv("PATH", (pasta / "" + ":" + pathAntes).c_str(), 1);
  }
  ~OpenSSLFalso() { ::setenv("PATH", pathAntes.c_str(), 1); }
};

}  // namespace

TEST(RFDAssinatura, OpenSSLAssinaEODgstVerifyAceita) {
  Chaves chaves;
  AtivoAssinado a;
  a.rfd->SetChavePrivadaRSA(chaves.privada);
  a.Documento();
  a.rfd->GeraArquivoRFD();
  const std::string dia = teste::Le(a.rfd->ArquivoRFD());
  // The last line (its hexadecimal may hold the letters E, A, D too).
  const size_t fimAntes = dia.rfind("\r\nEAD");
  ASSERT_NE(fimAntes, std::string::npos);
  const size_t ead = fimAntes + 2;
  const std::string assinado = dia.substr(0, ead);
  std::string hexa = dia.substr(ead + 3);
  ASSERT_GE(hexa.size(), 2u);
  ASSERT_EQ(hexa.substr(hexa.size() - 2), "\r\n");
  hexa.resize(hexa.size() - 2);
  EXPECT_EQ(hexa.size(), 512u);  // 2048 bits, in upper-case hexadecimal
  EXPECT_EQ(hexa, UpperCase(hexa));

  sim::PastaTemporaria v;
  GravaArquivoAtomico(v / "dados", assinado);
  GravaArquivoAtomico(v / "assinatura", HexaParaBytes(hexa));
  EXPECT_EQ(OpenSSL({"dgst", "-md5", "-verify", chaves.publica, "-signature", "assinatura", "dados"}, v / ""), 0);
  // And it signs exactly those bytes.
  GravaArquivoAtomico(v / "dados", assinado + "E16x\r\n");
  EXPECT_NE(OpenSSL({"dgst", "-md5", "-verify", chaves.publica, "-signature", "assinatura", "dados"}, v / ""), 0);
  a.ConfereSemResto();
}

TEST(RFDAssinatura, ChaveDoEventoVemAntesDaPropriedade) {
  Chaves chaves;
  AtivoAssinado a;
  a.rfd->SetChavePrivadaRSA("inutil");
  a.rfd->OnGetKeyRSA = [&](std::string& chave) { chave = chaves.privada; };
  a.Documento();
  a.rfd->GeraArquivoRFD();
  EXPECT_TRUE(teste::Existe(a.rfd->ArquivoRFD()));
}

TEST(RFDAssinatura, FalhasNaoGravamOArquivoEGuardamOsLogs) {
  struct Caso {
    std::string nome, chave, script, detalhe;
  } casos[] = {
      {"sem chave", "", "", "Chave privada RSA não informada"},
      {"chave inútil", "-----BEGIN RSA PRIVATE KEY-----\nAAAA\n-----END RSA PRIVATE KEY-----\n", "",
       "O programa terminou com o código 1"},
      {"termina sem gravar", "CHAVE", "exit 0", "O programa não gravou a assinatura"},
      {"grava vazio", "CHAVE",
       "while [ $# -gt 0 ]; do if [ \"$1\" = -out ]; then : > \"$2\"; fi; shift; done; exit 0",
       "Assinatura vazia ou inválida"},
      {"grava sem assinatura", "CHAVE",
       "while [ $# -gt 0 ]; do if [ \"$1\" = -out ]; then echo 'MD5(rfd.tmp)= ' > \"$2\"; fi; shift; done",
       "Assinatura vazia ou inválida"},
      // Waiting on input finds none: the program ends instead of hanging.
      {"pede senha", "CHAVE", "read senha; exit 3", "O programa terminou com o código 3"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    std::unique_ptr<OpenSSLFalso> falso;
    if (!c.script.empty()) falso = std::make_unique<OpenSSLFalso>(c.script);
    AtivoAssinado a;
    a.rfd->SetChavePrivadaRSA(c.chave);
    a.Documento();
    const std::string log = teste::Le(a.Log("e16.txt"));
    teste::FalhaCom<Exception>([&] { a.rfd->GeraArquivoRFD(); }, ErroEAD + "\r\n" + c.detalhe);
    EXPECT_FALSE(teste::Existe(a.rfd->ArquivoRFD()));
    EXPECT_EQ(teste::Le(a.Log("e16.txt")), log);
    a.ConfereSemResto();
  }
}

TEST(RFDAssinatura, ChaveGravadaSoParaODonoESempreApagada) {
  // The signer sees its key file: only the owner may read it, in a folder
  // only the owner may enter.
  OpenSSLFalso falso(
      "while [ $# -gt 0 ]; do case \"$1\" in -sign) k=\"$2\";; -out) o=\"$2\";; esac; shift; done\n"
      "stat -c %a \"$k\" > \"$o.modo\"; stat -c %a \"$(dirname \"$k\")\" >> \"$o.modo\"\n"
      "cp \"$o.modo\" \"$OLDPWD_TESTE/modo\"; echo 'RSA-MD5(rfd.tmp)= ab12' > \"$o\"");
  sim::PastaTemporaria saida;
  ::setenv("OLDPWD_TESTE", (saida / "").c_str(), 1);
  AtivoAssinado a;
  a.rfd->SetChavePrivadaRSA("CHAVE SECRETA");
  a.Documento();
  a.rfd->GeraArquivoRFD();
  ::unsetenv("OLDPWD_TESTE");
  EXPECT_EQ(teste::Le(saida / "modo"), "600\n700\n");
  const TLinhas linhas = LinhasDeTexto(teste::Le(a.rfd->ArquivoRFD()));
  EXPECT_EQ(linhas.back(), "EADAB12");
  a.ConfereSemResto();
  // The key is in no file the writer keeps.
  for (const auto& e : std::filesystem::recursive_directory_iterator(a.pasta / "RFD"))
    if (e.is_regular_file()) {
      EXPECT_EQ(teste::Le(e.path().string()).find("CHAVE SECRETA"), std::string::npos);
    }
}

TEST(RFDAssinatura, EventoDeAssinaturaDispensaOProgramaEAChave) {
  // A signer that would leave a mark if it ran.
  sim::PastaTemporaria marca;
  OpenSSLFalso falso("touch " + marca / "rodou");
  AtivoAssinado a;
  bool pediuChave = false;
  std::string recebido;
  a.rfd->OnGetKeyRSA = [&](std::string&) { pediuChave = true; };
  a.rfd->OnCalcEAD = [&](const std::string& arquivo, std::string& ead) {
    recebido = teste::Le(arquivo);
    ead = "FEITO";
  };
  a.Documento();
  a.rfd->GeraArquivoRFD();
  EXPECT_FALSE(pediuChave);
  EXPECT_FALSE(teste::Existe(marca / "rodou"));
  const std::string dia = teste::Le(a.rfd->ArquivoRFD());
  EXPECT_EQ(dia, recebido + "EADFEITO\r\n");
}

TEST(RFDAssinatura, EventoDeChaveQueFalhaPassaAoChamador) {
  AtivoAssinado a;
  a.rfd->OnGetKeyRSA = [](std::string&) { throw Exception("sem acesso ao cofre"); };
  a.Documento();
  teste::FalhaCom<Exception>([&] { a.rfd->GeraArquivoRFD(); }, "sem acesso ao cofre");
  EXPECT_TRUE(teste::Existe(a.Log("e16.txt")));
  a.ConfereSemResto();
}

TEST(RFDAssinatura, SignatarioQueNaoTerminaEInterrompido) {
  OpenSSLFalso falso("sleep 30");
  struct Restaura {
    int antes = rfd::LimiteAssinaturaMs();
    ~Restaura() { rfd::DefineLimiteAssinaturaMs(antes); }
  } restaura;
  rfd::DefineLimiteAssinaturaMs(300);
  AtivoAssinado a;
  a.rfd->SetChavePrivadaRSA("CHAVE");
  a.Documento();
  teste::FalhaCom<Exception>([&] { a.rfd->GeraArquivoRFD(); }, ErroEAD + "\r\nO programa não terminou em 300 ms");
  EXPECT_FALSE(teste::Existe(a.rfd->ArquivoRFD()));
  EXPECT_TRUE(teste::Existe(a.Log("e16.txt")));
  a.ConfereSemResto();
}

TEST(RFDAssinatura, ChaveDeAssinaturaInterrompidaSomeNaAtivacao) {
  AtivoAssinado a;
  // What a signature left when the program stopped in the middle of it.
  const std::string resto = a.DirLog() + "/.assinaturaABC123";
  std::filesystem::create_directories(resto);
  GravaArquivoAtomico(resto + "/id.rsa", "CHAVE");
  a.Reinicia();
  EXPECT_FALSE(teste::Existe(resto));
}
