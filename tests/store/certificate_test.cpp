// The signing certificate as keytool -exportcert writes it, DER and PEM (-rfc), and every
// certificate file the build refuses.
#include "generator/certificate.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/cipher/cipher_test_support.h"

namespace tallyvane {
namespace {

// Checks that a certificate in DER or PEM form comes out as the same DER bytes and digest, and
// that other content is refused with a message telling what it is. The accepting tests read
// fixtures from this directory; the refusals pass content straight to decodeCertificate, one
// parameter per case. The constants of this file are initialised in the order they stand, so this
// path must come before those that load fixtures through it.
const std::string certificates = TALLYVANE_STORE_TEST_CERTIFICATES;
// sha256sum certificates/vendor.der, in capitals
constexpr char vendorDigest[] = "62838BB8774457B0981C31654A3DDAEAA923C2D2DBB395BB5F5B906F6615BCA2";

// The pointer carries no length, so it must lead to sha256DigestSize bytes.
std::string hex(const std::uint8_t* digest) { return cipher_test::toHex(digest, sha256DigestSize); }

// Binary mode keeps line ends and zero bytes as they are in the file, which the byte-for-byte
// comparison with the DER needs.
std::string contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream out;
  out << file.rdbuf();
  return out.str();
}

TEST(Certificate, DerAndPemGiveTheDigestOfTheDer) {
  for (const char* name : {"vendor.der", "vendor.pem"}) {
    std::uint8_t digest[sha256DigestSize];
    std::string error;
    // ASSERT rather than EXPECT, so that the digest is not compared after a failed read.
    ASSERT_TRUE(readCertificateDigest(certificates + "/" + name, digest, error)) << name << ": " << error;
    EXPECT_EQ(hex(digest), vendorDigest) << name;
  }
}

TEST(Certificate, PemWithCrLfAndTextAroundIt) {
  std::string pem = contents(certificates + "/vendor.pem");
  std::string crlf;
  for (char c : pem) {
    // Puts a carriage return before each line feed, so "MII\n" becomes "MII\r\n".
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  std::string der;
  std::string error;
  // The line before BEGIN and the blank line after END must both be skipped, and the result must
  // still equal the DER file exactly.
  ASSERT_TRUE(decodeCertificate("Alias name: vendor\r\n" + crlf + "\r\n", der, error)) << error;
  EXPECT_EQ(der, contents(certificates + "/vendor.der"));
}

// The content is a std::string because some cases hold zero bytes; the message is only a part that
// the error must contain.
struct Refusal {
  const char* name;
  std::string content;
  const char* message;
};
// GoogleTest calls this to show a parameter, so a failure prints the case name and not the binary
// content. It finds the function by its argument's type, so it must stay in the namespace of
// Refusal.
void PrintTo(const Refusal& r, std::ostream* out) { *out << r.name; }

class CertificateRefused : public testing::TestWithParam<Refusal> {};

TEST_P(CertificateRefused, SaysWhy) {
  std::string der;
  std::string error;
  EXPECT_FALSE(decodeCertificate(GetParam().content, der, error));
  EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
}

const std::string pem = contents(certificates + "/vendor.pem");
const std::string der = contents(certificates + "/vendor.der");
// Both marker lines end in a line feed, so a body placed between them starts on its own line and
// must bring its own line end.
const std::string begin = "-----BEGIN CERTIFICATE-----\n";
const std::string end = "-----END CERTIFICATE-----\n";

// The two cut or extended DER cases differ from the accepted file by one byte, so they hold the
// decoder to the exact length. The JKS content is given with its length of 8, since a plain C
// string would stop at the first zero byte, after 4. The longer messages also pin the advice that
// follows the reason.
INSTANTIATE_TEST_SUITE_P(
    Cases, CertificateRefused,
    testing::Values(
        Refusal{"empty", "", "not a certificate"},
        Refusal{"text", "hello\n", "not a certificate"},
        Refusal{"derCutShort", der.substr(0, der.size() - 1), "not a certificate"},
        Refusal{"derWithTrailingBytes", der + "x", "not a certificate"},
        Refusal{"pemWithoutEnd", pem.substr(0, pem.find("-----END")), "without its END"},
        Refusal{"twoCertificates", pem + pem, "more than one certificate"},
        Refusal{"bodyNotBase64", begin + "MII*\n" + end, "not base64"},
        Refusal{"bodyNotACertificate", begin + "aGVsbG8=\n" + end, "not a certificate"},
        // What a vendor may hand the build by mistake, each told by what it holds.
        Refusal{"emptyFile", contents(certificates + "/empty.pem"), "an empty file, not a certificate"},
        Refusal{"pkcs12Keystore", contents(certificates + "/keystore.p12"),
                "a PKCS#12 keystore, not a certificate: export the signing certificate from it with keytool -exportcert"},
        Refusal{"jksKeystore", std::string("\xFE\xED\xFE\xED\0\0\0\2", 8), "a JKS keystore, not a certificate"},
        Refusal{"privateKeyPem", contents(certificates + "/key.pem"), "a private key, not a certificate"},
        Refusal{"ecPrivateKeyDer", contents(certificates + "/key.der"), "an EC private key, not a certificate"},
        Refusal{"certificateAndKey", contents(certificates + "/certificate-and-key.pem"),
                "a private key, not a certificate: give the signing certificate alone"},
        Refusal{"requestPem", contents(certificates + "/request.pem"), "a certificate request, not a certificate"},
        Refusal{"requestDer", contents(certificates + "/request.der"),
                "a certificate request (PKCS#10), not a certificate"},
        Refusal{"otherDerSequence", std::string("\x30\x03\x02\x01\x05", 5), "DER data that is not an X.509 certificate"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST(Certificate, MissingFileIsNamed) {
  std::uint8_t digest[sha256DigestSize];
  std::string error;
  EXPECT_FALSE(readCertificateDigest(certificates + "/absent.der", digest, error));
  // The error must carry the full path as it was passed in, so that a user can tell which file was
  // not read.
  EXPECT_NE(error.find("cannot read the certificate " + certificates + "/absent.der"), std::string::npos);
}

}  // namespace
}  // namespace tallyvane
