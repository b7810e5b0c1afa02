// The vendor's code-signing certificate, a build input: read as keytool -exportcert writes it
// (DER, or PEM with -rfc), and turned into the enciphered pin that the library compares the
// signers of the application's code with. A build-time tool; nothing on the request path calls it.
#pragma once

#include <cstdint>
#include <string>

#include "cipher/sha256.h"

namespace tallyvane {

// Reads the certificate file at path and writes the SHA-256 of its DER encoding. A file that
// cannot be read, or that holds anything but exactly one X.509 certificate (DER, or PEM with no
// other block), gives false and a message naming path and what the file holds instead: an empty
// file, a keystore (PKCS#12, JKS), a private key, a certificate request, several certificates.
bool readCertificateDigest(const std::string& path, std::uint8_t digest[sha256DigestSize],
                           std::string& error);

// Decodes the contents of a certificate file into its DER bytes (PEM is recognised by its
// BEGIN line); false with a message (without the path) when it is neither.
bool decodeCertificate(const std::string& content, std::string& der, std::string& error);

// The C++ source that defines signerPinCiphertext: digest (all zeros for a build without a pin)
// enciphered block by block under the 128-bit key. False, with source cleared, when a key
// schedule could not be derived.
bool formatSignerPinSource(const std::uint8_t* key, const std::uint8_t digest[sha256DigestSize],
                           std::string& source);

}  // namespace tallyvane
