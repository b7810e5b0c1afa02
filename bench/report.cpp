// Turns the medians of one benchmark run into the table and the target lines.
//
//   tallyvane_bench_report --native <file> [--jni <file>]
//
// Each file holds lines "<name> TAB <median ns> TAB <repetitions>", from the Google Benchmark
// executable (--native) and the Java host (--jni). Prints a table of the medians, then one line
// per target: "<target>: ours X ns, peer Y ns, ratio R (target <= T)". A missing result fails
// the report (something in the pipeline broke); a missed target never does: the figures come
// from a shared machine and are for people to read.
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Result {
  double ns;
  int repetitions;
};

std::map<std::string, Result> results;
bool incomplete = false;

bool readResults(const char* path) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "report: cannot read %s\n", path);
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name;
    Result result{};
    if (std::getline(fields, name, '\t') && fields >> result.ns >> result.repetitions) {
      results[name] = result;
    }
  }
  return true;
}

std::optional<double> find(const std::string& name) {
  const auto it = results.find(name);
  if (it == results.end()) return std::nullopt;
  return it->second.ns;
}

int repetitionsOf(const std::string& name) {
  const auto it = results.find(name);
  return it == results.end() ? 0 : it->second.repetitions;
}

// A result that the run should have produced; its absence is reported once and fails the report.
std::optional<double> require(const std::string& name) {
  auto value = find(name);
  if (!value) {
    std::fprintf(stderr, "report: no result for %s\n", name.c_str());
    incomplete = true;
  }
  return value;
}

std::string cell(const std::optional<double>& ns) {
  if (!ns) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", *ns);
  return text;
}

struct Row {
  const char* label;
  std::string prefix;  // <prefix>/<variant>[/<suffix>]
  std::string suffix;
};

std::string nameOf(const Row& row, const char* variant) {
  return row.prefix + "/" + variant + (row.suffix.empty() ? "" : "/" + row.suffix);
}

void printTable(const char* heading, const std::vector<Row>& rows,
                const std::vector<const char*>& variants) {
  std::printf("\n%-44s", heading);
  for (const char* variant : variants) std::printf(" %11s", variant);
  std::printf("\n");
  for (const Row& row : rows) {
    std::printf("%-44s", row.label);
    for (const char* variant : variants) {
      // Only ours is required everywhere; peer columns a row has no peer for stay empty.
      const std::string name = nameOf(row, variant);
      std::printf(" %11s", cell(variants[0] == variant ? require(name) : find(name)).c_str());
    }
    std::printf("\n");
  }
}

void printTarget(const std::string& target, const std::string& oursName,
                 const std::string& peerName, double limit) {
  const auto ours = require(oursName);
  const auto peer = require(peerName);
  if (!ours || !peer) {
    std::printf("%s: not measured\n", target.c_str());
    return;
  }
  std::printf("%s: ours %.1f ns, peer %.1f ns, ratio %.3f (target <= %.2f)\n", target.c_str(),
              *ours, *peer, *ours / *peer, limit);
}

// The faster of nettle and libgcrypt for a block operation.
void printFasterPeerTarget(const std::string& operation, const std::string& bits, double limit) {
  const std::string nettle = operation + "/nettle/" + bits;
  const std::string gcrypt = operation + "/libgcrypt/" + bits;
  const auto n = require(nettle);
  const auto g = require(gcrypt);
  const bool nettleFaster = n && (!g || *n < *g);
  printTarget(operation + " " + bits + "-bit vs faster peer (" +
                  (nettleFaster ? "nettle" : "libgcrypt") + ")",
              operation + "/ours/" + bits, nettleFaster ? nettle : gcrypt, limit);
}

}  // namespace

int main(int argc, char** argv) {
  const char* nativeFile = nullptr;
  const char* jniFile = nullptr;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--native") nativeFile = argv[i + 1];
    else if (option == "--jni") jniFile = argv[i + 1];
  }
  if (nativeFile == nullptr) {
    std::fprintf(stderr, "usage: tallyvane_bench_report --native <file> [--jni <file>]\n");
    return 2;
  }
  if (!readResults(nativeFile) || (jniFile != nullptr && !readResults(jniFile))) return 1;

  std::printf("Medians over %d repetitions (native: CPU time), ns per operation\n",
              repetitionsOf("encryptBlock/ours/128"));
  printTable("cipher", {
      {"encryptBlock, 128-bit key", "encryptBlock", "128"},
      {"encryptBlock, 256-bit key", "encryptBlock", "256"},
      {"decryptBlock, 128-bit key", "decryptBlock", "128"},
      {"decryptBlock, 256-bit key", "decryptBlock", "256"},
      {"key schedule, 128-bit key (a)", "keySchedule", "128"},
      {"key schedule, 256-bit key (a)", "keySchedule", "256"},
      {"encryptBlockWithLibraryKey (b)", "libraryKeyEncrypt", ""},
      {"decryptBlockWithLibraryKey (b)", "libraryKeyDecrypt", ""},
      {"revealStringTable, 14 blocks", "revealStringTable", ""},
  }, {"ours", "nettle", "libgcrypt"});
  std::printf("(a) ours: deriveKeySchedule + buildKeyTables + free;\n"
              "    peers: twofish_set_key, gcry_cipher_setkey\n"
              "(b) the whole schedule and one block; peers: set the key, then one block\n");
  if (jniFile != nullptr) {
    std::printf("\nMedians over %d repetitions (JNI: wall time, System.nanoTime), ns per call\n",
                repetitionsOf("jniCallP/ours"));
    printTable("vekCallNativeService", {
        {"request p", "jniCallP", ""},
        {"100-byte echo", "jniCallEcho100", ""},
    }, {"ours", "floor"});
    std::printf("floor: a bench-only native making only FindClass, GetStaticMethodID,\n"
                "GetStringUTFChars, ReleaseStringUTFChars and NewStringUTF\n");
  }
  std::printf("\n%-44s %11s\n", "the library's own share of a call (no JVM)", "ours");
  const std::pair<const char*, const char*> ownShare[] = {
      {"dispatchRequest, request p", "dispatchRequest/p"},
      {"dispatchRequest, 100-byte echo", "dispatchRequest/echo100"},
      {"fitEchoLength, 100 bytes", "fitEchoLength/echo100"},
      {"std::mutex lock + unlock", "mutexLockUnlock"},
  };
  for (const auto& [label, name] : ownShare) {
    std::printf("%-44s %11s\n", label, cell(require(name)).c_str());
  }

  std::printf("\nTargets (ratios of the medians above):\n");
  for (const char* operation : {"encryptBlock", "decryptBlock"}) {
    for (const char* bits : {"128", "256"}) printFasterPeerTarget(operation, bits, 0.85);
  }
  for (const char* bits : {"128", "256"}) {
    printTarget(std::string("key schedule ") + bits + "-bit vs libgcrypt setkey",
                std::string("keySchedule/ours/") + bits,
                std::string("keySchedule/libgcrypt/") + bits, 1.0);
  }
  printTarget("encryptBlockWithLibraryKey vs libgcrypt setkey + encrypt", "libraryKeyEncrypt/ours",
              "libraryKeyEncrypt/libgcrypt", 1.0);
  printTarget("decryptBlockWithLibraryKey vs libgcrypt setkey + decrypt", "libraryKeyDecrypt/ours",
              "libraryKeyDecrypt/libgcrypt", 1.0);
  if (jniFile != nullptr) {
    printTarget("vekCallNativeService p vs floor", "jniCallP/ours", "jniCallP/floor", 1.05);
    printTarget("vekCallNativeService 100-byte echo vs floor", "jniCallEcho100/ours",
                "jniCallEcho100/floor", 1.05);
  } else {
    std::printf("vekCallNativeService p vs floor: not measured (no JDK)\n"
                "vekCallNativeService 100-byte echo vs floor: not measured (no JDK)\n");
  }
  return incomplete ? 1 : 0;
}
