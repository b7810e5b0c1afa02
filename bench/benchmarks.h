// The native benchmarks, registered with Google Benchmark by main.cpp.
#pragma once

namespace tallyvane_bench {

// Initialises libgcrypt and checks that every peer (nettle, libgcrypt, Crypto++, Botan)
// enciphers and deciphers as this cipher does; false (with a message on standard error) when
// one does not.
bool prepareCipherPeers();

// encryptBlock, decryptBlock, the key schedule and the library-key operations next to the
// peers, and the reveal of the string table.
void registerCipherBenchmarks();

// dispatchRequest and its parts: the library's own share of a request.
void registerServiceBenchmarks();

}  // namespace tallyvane_bench
