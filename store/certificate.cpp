// Reading the signing certificate and enciphering its digest.
#include "store/certificate.h"

#include <cstring>
#include <string_view>

#include "store/file_bytes.h"
#include "store/generator.h"
#include "store/signer_pin.h"

namespace tallyvane {
namespace {

// Turns a certificate file into a SHA-256 digest and, as a separate step, a digest into C++ source
// holding its ciphertext. Reading goes from file bytes through decodeCertificate, which strips any
// PEM wrapping, to a check of the DER structure, and only then to the hash. That check walks
// nested elements and compares their tags, which also lets it name the usual wrong files. Errors
// travel as text, and an empty text means success.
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

// Appends to bytes, so the caller clears it first. Each character adds 6 bits, and a byte leaves
// once 8 are held: "MI" is 12 and 8, making 12 * 64 + 8 = 776 with 12 bits held, so 776 >> 4 gives
// 0x30 and 4 bits stay. Older bits shifted off the top of the unsigned word have already been
// written out.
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
  // Two or three characters in the last group leave 4 or 2 bits, but a lone one leaves 6, too few
  // for a byte, and is refused. Padding may be absent.
  return padding <= 2 && held < 6;
}

// Whether der is one DER SEQUENCE whose length, in definite form, fills it exactly.
bool isOneSequence(std::string_view der) {
  if (der.size() < 2 || static_cast<unsigned char>(der[0]) != 0x30) return false;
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
  return header + length == der.size();
}

}  // namespace

bool decodeCertificate(const std::string& content, std::string& der, std::string& error) {
  der.clear();
  const std::size_t begin = content.find(pemBegin);
  if (begin != std::string::npos) {
    const std::size_t body = begin + pemBegin.size();
    const std::size_t end = content.find(pemEnd, body);
    if (end == std::string::npos) {
      error = "a PEM certificate without its END CERTIFICATE line";
      return false;
    }
    if (content.find(pemBegin, end) != std::string::npos) {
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
  if (!isOneSequence(der)) {
    error = "not a certificate: expected DER or PEM as keytool -exportcert writes it";
    return false;
  }
  return true;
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
  // Hashes the DER bytes rather than the file, so the PEM and DER forms of one certificate give
  // the same digest.
  sha256(reinterpret_cast<const std::uint8_t*>(der.data()), der.size(), digest);
  return true;
}

bool formatSignerPinSource(const std::uint8_t* key, const std::uint8_t digest[sha256DigestSize],
                           std::string& source) {
  source =
      "\n"
      "#include \"store/signer_pin.h\"\n"
      "\n"
      "namespace tallyvane {\n"
      "\n"
      "// The SHA-256 of the signing certificate the host check pins (zeros: none), enciphered.\n"
      "const std::uint8_t signerPinCiphertext[signerPinSize + 1] =\n";
  char escapes[64 + 1];
  const std::string_view bytes(reinterpret_cast<const char*>(digest), signerPinSize);
  for (std::size_t offset = 0; offset < signerPinSize; offset += 16) {
    if (!encipherBlockToEscapes(key, bytes, offset, escapes)) {
      source.clear();
      return false;
    }
    source += "    \"";
    source += escapes;
    source += offset + 16 < signerPinSize ? "\"\n" : "\";\n";
  }
  source += "\n}  // namespace tallyvane\n";
  return true;
}

}  // namespace tallyvane
