// Reading the signing certificate and enciphering its digest.
#include "generator/certificate.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "generator/file_bytes.h"
#include "generator/generator.h"
#include "store/signer_pin.h"
#include "generator/source_writer.h"

namespace tallyvane {
namespace {

constexpr std::string_view pemBegin = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view pemEnd = "-----END CERTIFICATE-----";

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool decodeBase64(std::string_view text, std::string& bytes) {
  std::uint32_t bits = 0;
  int held = 0;
  std::size_t padding = 0;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    const int value = base64Value(c);
    if (value < 0 || padding != 0) return false;  // a stray character, or data after '='
    bits = bits << 6 | static_cast<std::uint32_t>(value);
    held += 6;
    if (held >= 8) {
      held -= 8;
      bytes += static_cast<char>((bits >> held) & 0xFF);
    }
  }
  return padding <= 2 && held < 6;
}

// One DER element: its tag and its contents, read from the front of the input.
struct Element {
  unsigned char tag = 0;
  std::string_view contents;
};

// Reads the element at the front of der into element and drops it from der; false when der
// does not begin with a whole element of definite length.
bool takeElement(std::string_view& der, Element& element) {
  if (der.size() < 2) return false;
  element.tag = static_cast<unsigned char>(der[0]);
  const auto first = static_cast<unsigned char>(der[1]);
  std::size_t length = first;
  std::size_t header = 2;
  if (first & 0x80) {
    const std::size_t octets = first & 0x7F;
    if (octets == 0 || octets > 4 || der.size() < 2 + octets) return false;
    length = 0;
    for (std::size_t i = 0; i < octets; ++i) {
      length = length << 8 | static_cast<unsigned char>(der[2 + i]);
    }
    header += octets;
  }
  if (der.size() - header < length) return false;
  element.contents = der.substr(header, length);
  der.remove_prefix(header + length);
  return true;
}

// The tags of the elements that make up contents, or nothing when they do not fill it exactly.
std::string childTags(std::string_view contents, std::vector<Element>* children = nullptr) {
  std::string tags;
  Element element;
  while (!contents.empty()) {
    if (!takeElement(contents, element)) return {};
    tags += static_cast<char>(element.tag);
    if (children != nullptr) children->push_back(element);
  }
  return tags;
}

constexpr char sequence = 0x30;
constexpr char integer = 0x02;
constexpr char octetString = 0x04;
constexpr char bitString = 0x03;
constexpr char explicit0 = static_cast<char>(0xA0);

// What der holds: nothing when it is one X.509 certificate (Certificate ::= SEQUENCE {
// tbsCertificate, signatureAlgorithm, signatureValue }, its tbsCertificate beginning with an
// optional [0] version, the serial number and five SEQUENCEs), else what it holds instead.
std::string whatDerHolds(std::string_view der) {
  Element outer;
  std::string_view rest = der;
  if (!takeElement(rest, outer) || !rest.empty() || outer.tag != 0x30) {
    return "not a certificate: expected DER or PEM as keytool -exportcert writes it";
  }
  std::vector<Element> children;
  const std::string tags = childTags(outer.contents, &children);
  auto integerIs = [&](std::size_t index, char value) {
    return children[index].contents.size() == 1 && children[index].contents[0] == value;
  };
  if (tags.size() == 3 && tags[0] == sequence && tags[1] == sequence && tags[2] == bitString) {
    std::string tbs = childTags(children[0].contents);
    if (!tbs.empty() && tbs[0] == explicit0) tbs.erase(0, 1);
    if (tbs.size() >= 6 && tbs.compare(0, 6, std::string{integer, sequence, sequence, sequence, sequence, sequence}) == 0) {
      return {};
    }
    if (tbs.size() >= 3 && tbs.compare(0, 3, std::string{integer, sequence, sequence}) == 0) {
      return "a certificate request (PKCS#10), not a certificate: give the certificate it was "
             "made for, or one keytool -exportcert writes";
    }
  }
  const std::string keyAdvice =
      ", not a certificate: give the certificate alone, as keytool -exportcert writes it";
  if (tags.size() >= 2 && tags[0] == integer && tags[1] == sequence && integerIs(0, 3)) {
    return "a PKCS#12 keystore, not a certificate: export the signing certificate from it with "
           "keytool -exportcert -rfc -alias <alias> -keystore <keystore>";
  }
  if (tags.size() >= 3 && tags[0] == integer && tags[1] == sequence && tags[2] == octetString) {
    return "a private key (PKCS#8)" + keyAdvice;
  }
  if (tags.size() == 2 && tags[0] == sequence && tags[1] == octetString) {
    return "an encrypted private key (PKCS#8)" + keyAdvice;
  }
  if (tags.size() >= 2 && tags[0] == integer && tags[1] == octetString && integerIs(0, 1)) {
    return "an EC private key" + keyAdvice;
  }
  if (tags.size() >= 9 && tags.find_first_not_of(integer) == std::string::npos) {
    return "an RSA private key" + keyAdvice;
  }
  return "DER data that is not an X.509 certificate: expected DER or PEM as keytool -exportcert writes it";
}

// What a PEM block labelled label is, for a message.
std::string whatPemHolds(std::string_view label) {
  if (label.find("PRIVATE KEY") != std::string_view::npos) return "a private key";
  if (label.find("CERTIFICATE REQUEST") != std::string_view::npos) return "a certificate request";
  if (label.find("PUBLIC KEY") != std::string_view::npos) return "a public key";
  return "a PEM block of " + std::string(label);
}

constexpr std::string_view pemAnyBegin = "-----BEGIN ";

}  // namespace

bool decodeCertificate(const std::string& content, std::string& der, std::string& error) {
  der.clear();
  if (content.empty()) {
    error = "an empty file, not a certificate: expected DER or PEM as keytool -exportcert writes it";
    return false;
  }
  if (content.size() >= 4 && content.compare(0, 4, "\xFE\xED\xFE\xED") == 0) {
    error = "a JKS keystore, not a certificate: export the signing certificate from it with "
            "keytool -exportcert -rfc -alias <alias> -keystore <keystore>";
    return false;
  }
  // Every PEM block must be the one certificate: a key or a request beside it is refused too.
  std::size_t certificates = 0;
  for (std::size_t at = content.find(pemAnyBegin); at != std::string::npos;
       at = content.find(pemAnyBegin, at + 1)) {
    const std::size_t labelStart = at + pemAnyBegin.size();
    const std::size_t labelEnd = content.find("-----", labelStart);
    if (labelEnd == std::string::npos) break;
    const std::string_view label = std::string_view(content).substr(labelStart, labelEnd - labelStart);
    if (label == "CERTIFICATE") {
      ++certificates;
    } else {
      error = whatPemHolds(label) +
              ", not a certificate: give the signing certificate alone, as keytool -exportcert -rfc writes it";
      return false;
    }
  }
  const std::size_t begin = content.find(pemBegin);
  if (begin != std::string::npos) {
    const std::size_t body = begin + pemBegin.size();
    const std::size_t end = content.find(pemEnd, body);
    if (end == std::string::npos) {
      error = "a PEM certificate without its END CERTIFICATE line";
      return false;
    }
    if (certificates > 1) {
      error = "more than one certificate; give the signing certificate alone";
      return false;
    }
    if (!decodeBase64(std::string_view(content).substr(body, end - body), der)) {
      error = "a PEM certificate whose body is not base64";
      return false;
    }
  } else {
    der = content;
  }
  error = whatDerHolds(der);
  return error.empty();
}

bool readCertificateDigest(const std::string& path, std::uint8_t digest[sha256DigestSize],
                           std::string& error) {
  std::string content;
  int readErrno = 0;
  if (!readFileBytes(path, content, readErrno)) {
    error = "cannot read the certificate " + path + ": " + std::strerror(readErrno);
    return false;
  }
  std::string der;
  std::string problem;
  if (!decodeCertificate(content, der, problem)) {
    error = path + ": " + problem;
    return false;
  }
  sha256(reinterpret_cast<const std::uint8_t*>(der.data()), der.size(), digest);
  return true;
}

bool formatSignerPinSource(const std::uint8_t* key, const std::uint8_t digest[sha256DigestSize],
                           std::string& source) {
  source.clear();
  std::uint8_t ciphertext[signerPinSize];
  const std::string_view bytes(reinterpret_cast<const char*>(digest), signerPinSize);
  for (std::size_t offset = 0; offset < signerPinSize; offset += 16) {
    if (!encipherTextBlock(key, bytes, offset, ciphertext + offset)) return false;
  }
  source =
      "\n"
      "#include \"store/signer_pin.h\"\n"
      "\n"
      "namespace tallyvane {\n"
      "\n"
      "// The SHA-256 of the signing certificate the host check pins (zeros: none), enciphered,\n"
      "// and a zero byte.\n";
  appendByteArray(source, "const std::uint8_t signerPinCiphertext[signerPinSize + 1]", ciphertext,
                  signerPinSize);
  source += "\n}  // namespace tallyvane\n";
  return true;
}

}  // namespace tallyvane
