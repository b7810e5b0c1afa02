// Turns the medians of one benchmark run into the table and the target lines.
//
//   tallyvane_bench_report --native <file> [--jni <file>] [--startup <file>]
//
// Each file holds lines "<name> TAB <median ns> TAB <repetitions>", from the Google Benchmark
// executable (--native), the Java host (--jni) and the whole JVM launches of first_request.cpp
// (--startup). Prints a table of the medians, then one line
// per target: "<target>: ours X ns, peer Y ns, ratio R (target <= T)", the cipher's against the
// fastest peer of the run and the JNI call's against the floor with the lock; lines ending in
// "(information)" instead have no target. A missing result fails
// the report (something in the pipeline broke); a missed target never does: the figures come
// from a shared machine and are for people to read.
#include <cstdio>
#include <iterator>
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

void printRatio(const std::string& target, const std::string& oursName,
                const std::string& peerName, const char* judgement) {
  const auto ours = require(oursName);
  const auto peer = require(peerName);
  if (!ours || !peer) {
    std::printf("%s: not measured\n", target.c_str());
    return;
  }
  std::printf("%s: ours %.1f ns, peer %.1f ns, ratio %.3f (%s)\n", target.c_str(), *ours, *peer,
              *ours / *peer, judgement);
}

void printTarget(const std::string& target, const std::string& oursName,
                 const std::string& peerName, double limit) {
  char judgement[32];
  std::snprintf(judgement, sizeof judgement, "target <= %.2f", limit);
  printRatio(target, oursName, peerName, judgement);
}

// The cipher's peers, in the order of the table's columns.
const std::vector<const char*> peers = {"nettle", "libgcrypt", "cryptopp", "botan"};

// Ours against the fastest peer of this run for the row, named in the line.
void printFastestPeerTarget(const std::string& label, const Row& row, double limit) {
  const char* fastest = nullptr;
  std::optional<double> best;
  for (const char* peer : peers) {
    const auto ns = require(nameOf(row, peer));
    if (ns && (!best || *ns < *best)) {
      best = ns;
      fastest = peer;
    }
  }
  if (fastest == nullptr) {
    std::printf("%s vs fastest peer: not measured\n", label.c_str());
    return;
  }
  printTarget(label + " vs fastest peer (" + fastest + ")", nameOf(row, "ours"),
              nameOf(row, fastest), limit);
}

}  // namespace

int main(int argc, char** argv) {
  const char* nativeFile = nullptr;
  const char* jniFile = nullptr;
  const char* startupFile = nullptr;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--native") nativeFile = argv[i + 1];
    else if (option == "--jni") jniFile = argv[i + 1];
    else if (option == "--startup") startupFile = argv[i + 1];
  }
  if (nativeFile == nullptr) {
    std::fprintf(stderr, "usage: tallyvane_bench_report --native <file> [--jni <file>] [--startup <file>]\n");
    return 2;
  }
  if (!readResults(nativeFile) || (jniFile != nullptr && !readResults(jniFile)) ||
      (startupFile != nullptr && !readResults(startupFile))) {
    return 1;
  }

  const Row blockRows[] = {
      {"encryptBlock, 128-bit key", "encryptBlock", "128"},
      {"encryptBlock, 256-bit key", "encryptBlock", "256"},
      {"decryptBlock, 128-bit key", "decryptBlock", "128"},
      {"decryptBlock, 256-bit key", "decryptBlock", "256"},
  };
  const Row scheduleRows[] = {
      {"key schedule, 128-bit key (a)", "keySchedule", "128"},
      {"key schedule, 256-bit key (a)", "keySchedule", "256"},
      {"encryptBlockWithLibraryKey (b)", "libraryKeyEncrypt", ""},
      {"decryptBlockWithLibraryKey (b)", "libraryKeyDecrypt", ""},
  };
  std::vector<Row> cipherRows(std::begin(blockRows), std::end(blockRows));
  cipherRows.insert(cipherRows.end(), std::begin(scheduleRows), std::end(scheduleRows));
  cipherRows.push_back({"revealStringTable, 14 blocks", "revealStringTable", ""});
  std::vector<const char*> cipherVariants = {"ours"};
  cipherVariants.insert(cipherVariants.end(), peers.begin(), peers.end());

  std::printf("Medians over %d repetitions (native: CPU time), ns per operation\n",
              repetitionsOf("encryptBlock/ours/128"));
  printTable("cipher", cipherRows, cipherVariants);
  std::printf("(a) ours: deriveKeySchedule + buildKeyTables + free; peers: twofish_set_key,\n"
              "    gcry_cipher_setkey, Twofish::Encryption::SetKey, BlockCipher::set_key\n"
              "(b) the whole schedule and one block; peers: set the key, then one block\n");
  if (jniFile != nullptr) {
    std::printf("\nMedians over %d repetitions (JNI: wall time, System.nanoTime), ns per call\n",
                repetitionsOf("jniCallP/ours"));
    printTable("vekCallNativeService", {
        {"request p", "jniCallP", ""},
        {"100-byte echo", "jniCallEcho100", ""},
    }, {"ours", "lockedFloor", "floor"});
    std::printf("floor: a bench-only native making only FindClass, GetStaticMethodID,\n"
                "GetStringUTFChars, ReleaseStringUTFChars and NewStringUTF;\n"
                "lockedFloor: the same calls with one std::mutex held around them, as the\n"
                "library must to keep concurrent calls safe\n");
  }
  if (startupFile != nullptr) {
    std::printf("\nMedians over %d rounds (whole process, wall time), ms per launch\n",
                repetitionsOf("firstRequest/fromJar"));
    const std::pair<const char*, const char*> launches[] = {
        {"java -jar, first request from the jar", "firstRequest/fromJar"},
        {"the same, -Dtallyvane.library.path", "firstRequest/preExtracted"},
        {"the same jar, no request (JVM start)", "firstRequest/noLibrary"},
    };
    for (const auto& [label, name] : launches) {
      const auto ns = require(name);
      std::printf("%-44s %11s\n", label, ns ? cell(*ns / 1e6).c_str() : "-");
    }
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
  for (const Row& row : blockRows) {
    printFastestPeerTarget(row.prefix + " " + row.suffix + "-bit", row, 1.0);
  }
  printFastestPeerTarget("key schedule 128-bit", scheduleRows[0], 1.0);
  printFastestPeerTarget("key schedule 256-bit", scheduleRows[1], 1.0);
  printFastestPeerTarget("encryptBlockWithLibraryKey", scheduleRows[2], 1.0);
  printFastestPeerTarget("decryptBlockWithLibraryKey", scheduleRows[3], 1.0);
  if (jniFile != nullptr) {
    printTarget("vekCallNativeService p vs floor with lock", "jniCallP/ours",
                "jniCallP/lockedFloor", 1.05);
    printTarget("vekCallNativeService 100-byte echo vs floor with lock", "jniCallEcho100/ours",
                "jniCallEcho100/lockedFloor", 1.05);
    printRatio("vekCallNativeService p vs lock-free floor", "jniCallP/ours", "jniCallP/floor",
               "information");
    printRatio("vekCallNativeService 100-byte echo vs lock-free floor", "jniCallEcho100/ours",
               "jniCallEcho100/floor", "information");
  } else {
    std::printf("vekCallNativeService p vs floor with lock: not measured (no JDK)\n"
                "vekCallNativeService 100-byte echo vs floor with lock: not measured (no JDK)\n");
  }
  if (startupFile != nullptr) {
    printTarget("first request from the jar vs pre-extracted library", "firstRequest/fromJar",
                "firstRequest/preExtracted", 1.05);
    printRatio("first request from the jar vs a JVM that loads no library", "firstRequest/fromJar",
               "firstRequest/noLibrary", "information");
  }
  return incomplete ? 1 : 0;
}
