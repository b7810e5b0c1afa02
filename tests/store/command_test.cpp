// tallyvane-gen as a command: every output, usage error, key-file and strings-file rejection as
// one table of cases. Each case runs the generator in a directory of its own, with its key file
// (the store tests' key unless the case gives one) and strings file written there first.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include "generator/certificate.h"
#include "store/check_texts.h"
#include "cipher/sha256.h"
#include "cipher/twofish.h"
#include "generator/generator.h"
#include "store/secret_key.h"
#include "store/string_table.h"
#include "generator/strings_file.h"
#include "tests/support/defined_bytes.h"
#include "tests/support/linked_key.h"

#ifdef _WIN32
#include <process.h>
// Both tests and fixture put the process id in their folder names, and the Windows runtime spells
// the call _getpid, so the rest of the code can use one name on either platform.
#define getpid _getpid
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tallyvane {
namespace {

using namespace std::string_view_literals;
namespace fs = std::filesystem;

// The build passes this path as a macro. The command is run as a separate process from it, while
// the helpers the tests compare against are linked into the test itself.
constexpr const char* generator = TALLYVANE_STORE_TEST_GENERATOR;
// testKeyHex reads this file, and the GeneratorTable and GeneratorShares tests hand its path
// straight to the command. The command refuses a key file open to others, as
// KeyFileReadableByOthers expects, so on POSIX this file has to be owner-only too.
constexpr const char* testKeyFile = TALLYVANE_STORE_TEST_KEY_FILE;

// In args, stderr and file names, {dir} stands for the case's directory.
struct CommandCase {
  // Serves twice: as the GoogleTest parameter name, which must be unique and made of letters,
  // digits and underscores, and as the tail of the case's directory name. Two cases with one name
  // would break the first use and share a folder in the second.
  const char* name;
  // Everything after the program name, in order. runGenerator replaces {dir} and then quotes, so
  // an argument may hold spaces or be empty, as in EncipherEmptyText, and still arrive as one
  // argument.
  std::vector<std::string> args;
  // The cases expect 0 for success, 2 for a command line that is wrong or incomplete (a missing
  // key option and an empty TEXT included) and 1 for a file that is refused, missing or not
  // writable.
  int exitCode;
  // A view rather than a C string, so that a NUL inside the bytes survives: "0=ab\0c\n"sv is 7
  // bytes long, whereas the same literal without sv would end at the NUL. Because empty means that
  // no file is written, a file with no entries is expressed as "#\n" in EmptyFile.
  std::string_view strings = {};  // written to {dir}/strings.txt unless empty
  // Empty selects the test key, so a key file without digits has to hold something: KeyFileEmpty
  // gives a lone line break. Bytes with NULs need the length spelled out, as in KeyFileInUtf16,
  // where the mark FF FE and two characters of two bytes make 6.
  std::string keyFile = {};       // {dir}/key.hex, the test key's file if empty...
  // Set with chmod after the file is written, so the umask of whoever runs the tests has no say in
  // it. It is not applied on Windows.
  unsigned keyFileMode = 0600;    // ...with this mode
  // When this, stdoutStartsWith and stdoutHas are all empty, standard output must be empty too.
  // stdoutEndsWith does not lift that rule, so a case that sets it must set one of the other three
  // as well.
  std::string stdoutIs = {};      // whole standard output, if not empty...
  std::string stdoutStartsWith = {};
  std::string stdoutEndsWith = {};
  std::string stdoutHas = {};
  // Matched as a substring after {dir} is replaced, so a case may quote just the start of a long
  // message. The text must appear on standard error, whatever the exit code is.
  std::string stderrHas = {};                  // empty: standard error must be empty
  // False is a check of its own: out.cpp must not exist after the run. That holds for refused
  // tables and also for commands that succeed without writing a table, such as encipher.
  bool tableWritten = false;                   // {dir}/out.cpp exists afterwards, with a table
};

// GoogleTest shows a case by its name, not by its bytes.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

// The Help case wants this at the start of standard output with exit code 0. The usage errors want
// the same text on standard error with exit code 2.
const std::string usage = "usage: tallyvane-gen --key-file FILE encipher TEXT";
// Messages about one line go on with its number, as in "{dir}/strings.txt:6: entry 5 ...", so
// those cases append "6: ...". Messages about the file as a whole go on with a space, so those
// cases append " entry 0 ...".
const std::string rejected = "{dir}/strings.txt:";  // every strings-file message starts so

// The arguments after --key-file {dir}/key.hex.
std::vector<std::string> keyed(std::vector<std::string> args) {
  // The option goes in front because the command word follows it. keyed({}) therefore gives a
  // command line with a key file and no command, which is what NoCommand needs.
  args.insert(args.begin(), {"--key-file", "{dir}/key.hex"});
  return args;
}
// The output name must stay out.cpp, since Behaves looks for that name in the case's folder, both
// to check a written table and to prove that a refused one left nothing behind.
const std::vector<std::string> table = keyed({"table", "{dir}/strings.txt", "{dir}/out.cpp"});
const std::vector<std::string> subkeys = keyed({"subkeys"});
// Shared by the two rules below, which differ in the lengths they allow. Constants at namespace
// scope in one source file are initialised in the order they are defined, so this one has to stay
// above both.
const std::string ruleTail = " hexadecimal digits (0-9, A-F or a-f), byte 0 first, and at most a line break after them";
// The rule for subkeys, which takes a key of 128, 192 or 256 bits: 32, 48 or 64 digits at two to
// the byte.
const std::string keyRule = "the key file {dir}/key.hex must hold exactly 32, 48 or 64" + ruleTail;
// The rule for encipher and table, which take a 128-bit key alone. KeyFileOf192BitsForATable gives
// 48 good digits, which subkeys accepts in Subkeys192, and expects this message.
const std::string libraryKeyRule = "the key file {dir}/key.hex must hold exactly 32" + ruleTail;
// This folder holds a certificate and also files that are none, such as a keystore, a private key
// and an empty file. The GeneratorTable tests also step from it to its sibling folder "strings",
// so the two have to stay side by side.
const std::string certificates = TALLYVANE_STORE_TEST_CERTIFICATES;
const std::string certificate = certificates + "/vendor.der";

// Round subkeys of the published intermediate-value tests (ecb_ival): first and last lines.
const std::string subkeys128First = "round subkeys\n52C54DDE 11F0626D\n";
// The closing line break is part of the expectation: the output must stop right after the last
// pair of subkeys. The same holds for the other two last lines.
const std::string subkeys128Last = "F298311E 696EA672\n";
// 48 digits. Subkeys192 writes them with no line break after them and SubkeysLowerCase writes the
// same key in small letters, and both expect the same subkeys.
const std::string key192 = "0123456789ABCDEFFEDCBA98765432100011223344556677";
const std::string subkeys192First = "round subkeys\n38394A24 C36D1175\n";
const std::string subkeys192Last = "57C8DD1F 6A1AD61E\n";
// 64 digits, the longest key. With a CR LF after it such a file has 66 characters, which is the
// limit that the message of KeyFileFarTooLong names for its 200.
const std::string key256 = "0123456789ABCDEFFEDCBA987654321000112233445566778899AABBCCDDEEFF";
const std::string subkeys256First = "round subkeys\n5EC769BF 44D13C60\n";
const std::string subkeys256Last = "EE7515E6 F0D54DCD\n";

// Entries 1 to 4 of a file that could serve, lines 2 to 5 after its entry 0.
const std::string lookup =
    "1=(Ljava/lang/String;)Ljava/lang/String;\n2=java/lang/System\n3=getProperty\n"
    "4=sun.java.command\n";

// A strings file kept for the whole run, since a case holds only a view of its bytes.
std::string_view file(std::string content) {
  // A list leaves its elements where they are when it grows, so views handed out earlier stay
  // valid. A vector would move the strings, and the bytes of a short string can lie inside the
  // string object itself. Being static, the list outlives the cases that look into it.
  static std::list<std::string> kept;
  // emplace_back returns the stored string, so the view refers to the kept copy and not to the
  // parameter, which dies on return.
  return kept.emplace_back(std::move(content));
}

// A file that could serve but for its host names, which follow from line 6 on.
std::string_view withHostNames(std::string_view hostNames) {
  return file("0=secret\n" + lookup + std::string(hostNames));
}

// Returns the whole file, or an empty string when it cannot be opened. A missing file therefore
// shows up as a failed comparison at the caller, not as an error here.
std::string readFile(const fs::path& path) {
  // Binary, so that line ends reach the comparisons as they are on disk, on Windows too.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// The store tests' key: its hexadecimal digits, as its key file holds them.
const std::string& testKeyHex() {
  // Read once, on first use, and kept. The file must end right after its last digit:
  // EncipherKeyFileWithCrLf appends a line break to this text, and a second line break would make
  // the key too long, just as KeyFileOfTwoLines is refused for holding 33 characters.
  static const std::string hex = readFile(testKeyFile);
  return hex;
}

// The output that encipher should print for a text under the test key. It calls the library
// function directly, so the cases check that the command reads the key file, passes the text
// through and prints the result unchanged, and not the cipher itself.
std::string escapesOf(const char* text) {
  std::uint8_t key[16];
  // Byte i comes from digits 2i and 2i+1, so byte 0 is the first pair in the file. With fewer than
  // 32 digits, or with a pair that does not begin like a hexadecimal number, substr or stoi throws
  // instead of yielding a wrong key.
  for (int i = 0; i < 16; ++i) key[i] = static_cast<std::uint8_t>(std::stoi(testKeyHex().substr(2 * i, 2), nullptr, 16));
  // A cipher block of 16 bytes becomes 64 characters, four for each \xHH, and one more is for the
  // closing NUL. "abc" gives 64 * 1 + 1 = 65, and the 17 bytes of "seventeen bytes!!" give 64 * 2
  // + 1 = 129. A text of exactly 16 bytes gets room for two blocks.
  std::vector<char> out(64 * (std::strlen(text) / 16 + 1) + 1);
  // The failure text goes into the case as its expected output, so the case fails and shows it,
  // while the remaining cases still run.
  if (!encipherToEscapes(key, text, out.data())) return "(encipherToEscapes failed)";
  // The command ends its output with a line break, and stdoutIs compares the whole of it.
  return std::string(out.data()) + "\n";
}

// clang-format off
std::vector<CommandCase> commandCases() {
  // Initialisers must follow the order of the fields in CommandCase. Literals such as
  // "\xEF\xBB\xBF" "0=a\n" are split because a hexadecimal escape takes in all the digits that
  // follow it, so \xBF0 would be read as one value. Columns count from 1 and include the index and
  // '=': in "5=com.acme Main" the name starts at column 3 and the space is at column 11. A case
  // with several faults should expect the one that is reported first.
  return {
      // Help and usage.
      {.name = "Help", .args = {"--help"}, .exitCode = 0, .stdoutStartsWith = usage,
       .stdoutHas = "--key-file FILE subkeys"},
      {.name = "NoCommand", .args = keyed({}), .exitCode = 2, .stderrHas = usage},
      {.name = "KeyFileOptionWithoutFile", .args = {"--key-file"}, .exitCode = 2, .stderrHas = usage},
      {.name = "UnknownCommand", .args = keyed({"decipher", "x"}), .exitCode = 2, .stderrHas = usage},
      {.name = "EncipherWithoutText", .args = keyed({"encipher"}), .exitCode = 2, .stderrHas = usage},
      {.name = "EncipherTwoTexts", .args = keyed({"encipher", "a", "b"}), .exitCode = 2, .stderrHas = usage},
      {.name = "SubkeysGivenAKey", .args = keyed({"subkeys", std::string(32, '0')}), .exitCode = 2,
       .stderrHas = usage},
      {.name = "TableWithoutOutFile", .args = keyed({"table", "{dir}/strings.txt"}), .exitCode = 2,
       .strings = "0=x\n", .stderrHas = usage},
      {.name = "TableWithThreeFiles", .args = keyed({"table", "a", "b", "c"}), .exitCode = 2, .stderrHas = usage},
      {.name = "SharesWithoutOutFile", .args = keyed({"shares", "{dir}/random"}), .exitCode = 2,
       .stderrHas = usage},

      // The key comes from a key file alone; no command works without one.
      {.name = "SubkeysWithoutKeyFile", .args = {"subkeys"}, .exitCode = 2,
       .stderrHas = "subkeys needs the key: give --key-file FILE"},
      {.name = "EncipherWithoutKeyFile", .args = {"encipher", "abc"}, .exitCode = 2,
       .stderrHas = "encipher needs the key: give --key-file FILE"},
      {.name = "TableWithoutKeyFile", .args = {"table", "{dir}/strings.txt", "{dir}/out.cpp"}, .exitCode = 2,
       .strings = withHostNames("5=a.B\n"), .stderrHas = "table needs the key: give --key-file FILE"},
      {.name = "SharesWithoutKeyFile", .args = {"shares", "{dir}/random", "{dir}/shares.cpp"}, .exitCode = 2,
       .stderrHas = "shares needs the key: give --key-file FILE"},
      {.name = "KeyFileMissing", .args = {"--key-file", "{dir}/none.hex", "subkeys"}, .exitCode = 1,
       .stderrHas = "the key file {dir}/none.hex does not exist (any more): restore it, or configure again "
                    "with TALLYVANE_LIBRARY_KEY_FILE naming the key file to build with"},
      {.name = "KeyFileIsADirectory", .args = {"--key-file", "{dir}", "subkeys"}, .exitCode = 1,
       .stderrHas = "the key file {dir} is a folder, not a file: name the key file itself"},
      {.name = "KeyFileWithUtf8ByteOrderMark", .args = table, .exitCode = 1, .strings = withHostNames("5=a.B\n"),
       .keyFile = "\xEF\xBB\xBF" "9e3779b97f4a7c15f39cc0605cedc834\n",
       .stderrHas = "the key file {dir}/key.hex begins with a byte order mark (EF BB BF, UTF-8): save it as "
                    "plain ASCII, without one"},
      {.name = "KeyFileInUtf16", .args = subkeys, .exitCode = 1,
       .keyFile = std::string("\xFF\xFE" "9\0e\0", 6),
       .stderrHas = "the key file {dir}/key.hex begins with a byte order mark (FF FE or FE FF, UTF-16)"},
      {.name = "KeyFileReadableByOthers", .args = table, .exitCode = 1, .strings = withHostNames("5=a.B\n"),
       .keyFileMode = 0644,
       .stderrHas = "the key file {dir}/key.hex is open to others (mode 0644): make it readable by its "
                    "owner only (chmod 600 {dir}/key.hex)"},
      {.name = "KeyFileWritableByGroup", .args = subkeys, .exitCode = 1, .keyFileMode = 0620,
       .stderrHas = "is open to others (mode 0620)"},
      {.name = "KeyFileTooShort", .args = table, .exitCode = 1, .strings = withHostNames("5=a.B\n"),
       .keyFile = "9e3779b97f4a7c15f39cc0605cedc83\n",
       .stderrHas = libraryKeyRule + "; it holds 31 characters"},
      {.name = "KeyFileWithPrefix", .args = keyed({"encipher", "abc"}), .exitCode = 1,
       .keyFile = "0x9e3779b97f4a7c15f39cc0605cedc8\n",
       .stderrHas = libraryKeyRule + "; character 2 is not a hexadecimal digit"},
      {.name = "KeyFileOfTwoLines", .args = keyed({"encipher", "abc"}), .exitCode = 1,
       .keyFile = "9e3779b97f4a7c15f39cc0605cedc834\n\n", .stderrHas = "it holds 33 characters"},
      {.name = "KeyFileEmpty", .args = subkeys, .exitCode = 1, .keyFile = "\n", .stderrHas = keyRule},
      {.name = "KeyFileOf192BitsForATable", .args = table, .exitCode = 1, .strings = withHostNames("5=a.B\n"),
       .keyFile = key192, .stderrHas = libraryKeyRule},
      {.name = "KeyFileFarTooLong", .args = subkeys, .exitCode = 1, .keyFile = std::string(200, 'a'),
       .stderrHas = "it holds more than 66 characters"},

      // encipher.
      {.name = "EncipherOneBlock", .args = keyed({"encipher", "abc"}), .exitCode = 0, .stdoutIs = escapesOf("abc")},
      {.name = "EncipherTwoBlocks", .args = keyed({"encipher", "seventeen bytes!!"}), .exitCode = 0,
       .stdoutIs = escapesOf("seventeen bytes!!")},
      {.name = "EncipherKeyFileWithCrLf", .args = keyed({"encipher", "abc"}), .exitCode = 0,
       .keyFile = testKeyHex() + "\r\n", .stdoutIs = escapesOf("abc")},
      {.name = "EncipherEmptyText", .args = keyed({"encipher", ""}), .exitCode = 2, .stderrHas = "non-empty TEXT"},

      // subkeys: a key of each length, byte 0 first, in either case of hexadecimal digits, with
      // or without a line break after it.
      {.name = "Subkeys128", .args = subkeys, .exitCode = 0, .keyFile = std::string(32, '0') + "\n",
       .stdoutStartsWith = subkeys128First, .stdoutEndsWith = subkeys128Last},
      {.name = "Subkeys192", .args = subkeys, .exitCode = 0, .keyFile = key192,
       .stdoutStartsWith = subkeys192First, .stdoutEndsWith = subkeys192Last},
      {.name = "Subkeys256", .args = subkeys, .exitCode = 0, .keyFile = key256 + "\n",
       .stdoutStartsWith = subkeys256First, .stdoutEndsWith = subkeys256Last},
      {.name = "SubkeysLowerCase", .args = subkeys, .exitCode = 0,
       .keyFile = "0123456789abcdeffedcba98765432100011223344556677",
       .stdoutStartsWith = subkeys192First, .stdoutEndsWith = subkeys192Last},
      {.name = "SubkeysKeyOddLength", .args = subkeys, .exitCode = 1, .keyFile = std::string(33, '0'),
       .stderrHas = keyRule},
      {.name = "SubkeysKeyBetweenLengths", .args = subkeys, .exitCode = 1, .keyFile = std::string(40, '0'),
       .stderrHas = keyRule},
      {.name = "SubkeysKeyNotHex", .args = subkeys, .exitCode = 1, .keyFile = std::string(31, '0') + "G",
       .stderrHas = keyRule + "; character 32 is not a hexadecimal digit"},

      // table: accepted files.
      {.name = "TableWritten", .args = table, .exitCode = 0,
       .strings = file("# demo\n0=secret\n\n1=(Ljava/lang/String;)Ljava/lang/String;\r\n2=a/B\n3=c\n4=d\n7=last"),
       .tableWritten = true},
      // A jar by its file name, spaces and all; a main class; a spare slot left empty.
      {.name = "TableOfEveryKindOfHostName", .args = table, .exitCode = 0,
       .strings = withHostNames("5=My App.jar\n6=\n7=com.acme.Main\n"), .tableWritten = true},
      // A signer pin from a certificate as keytool exports it; a certificate that is missing or
      // is none stops the table.
      {.name = "TableWithCertificate",
       .args = keyed({"table", "{dir}/strings.txt", "{dir}/out.cpp", "--certificate", certificate}),
       .exitCode = 0, .strings = withHostNames("5=a.B\n"), .tableWritten = true},
      {.name = "TableWithMissingCertificate",
       .args = keyed({"table", "{dir}/strings.txt", "{dir}/out.cpp", "--certificate", "{dir}/absent.pem"}),
       .exitCode = 1, .strings = withHostNames("5=a.B\n"),
       .stderrHas = "cannot read the certificate {dir}/absent.pem"},
      {.name = "TableWithNoCertificate",
       .args = keyed({"table", "{dir}/strings.txt", "{dir}/out.cpp", "--certificate", "{dir}/strings.txt"}),
       .exitCode = 1, .strings = withHostNames("5=a.B\n"),
       .stderrHas = "{dir}/strings.txt: not a certificate: expected DER or PEM as keytool -exportcert writes it"},
      // Files that hold something else, named with what they hold.
      {.name = "TableWithKeystore",
       .args = keyed({"table", "{dir}/strings.txt", "{dir}/out.cpp", "--certificate", certificates + "/keystore.p12"}),
       .exitCode = 1, .strings = withHostNames("5=a.B\n"),
       .stderrHas = certificates + "/keystore.p12: a PKCS#12 keystore, not a certificate"},
      {.name = "TableWithPrivateKey",
       .args = keyed({"table", "{dir}/strings.txt", "{dir}/out.cpp", "--certificate", certificates + "/key.pem"}),
       .exitCode = 1, .strings = withHostNames("5=a.B\n"),
       .stderrHas = certificates + "/key.pem: a private key, not a certificate"},
      {.name = "TableWithCertificateRequest",
       .args = keyed({"table", "{dir}/strings.txt", "{dir}/out.cpp", "--certificate", certificates + "/request.pem"}),
       .exitCode = 1, .strings = withHostNames("5=a.B\n"),
       .stderrHas = certificates + "/request.pem: a certificate request, not a certificate"},
      {.name = "TableWithEmptyCertificateFile",
       .args = keyed({"table", "{dir}/strings.txt", "{dir}/out.cpp", "--certificate", certificates + "/empty.pem"}),
       .exitCode = 1, .strings = withHostNames("5=a.B\n"),
       .stderrHas = certificates + "/empty.pem: an empty file, not a certificate"},
      {.name = "TableWithCertificateOptionMisspelt",
       .args = keyed({"table", "{dir}/strings.txt", "{dir}/out.cpp", "--cert", certificate}),
       .exitCode = 2, .strings = withHostNames("5=a.B\n"), .stderrHas = usage},

      // table: files that would build a library that can never serve. The message names the
      // file and what is missing.
      {.name = "EmptyFile", .args = table, .exitCode = 1, .strings = "#\n"sv,
       .stderrHas = rejected + " entry 0, the secret, is empty: the library would have no secret to serve"},
      {.name = "Entry0GivenEmpty", .args = table, .exitCode = 1, .strings = file("0=\n" + lookup + "5=a.B\n"),
       .stderrHas = rejected + " entry 0, the secret, is empty"},
      {.name = "Entry1NotGiven", .args = table, .exitCode = 1,
       .strings = "0=s\n2=java/lang/System\n3=getProperty\n4=sun.java.command\n5=a.B\n"sv,
       .stderrHas = rejected + " entry 1, the JNI signature of the host-name lookup, is empty: the host "
                               "check could never pass, so the library would never serve"},
      {.name = "Entry3GivenEmpty", .args = table, .exitCode = 1,
       .strings = "0=s\n1=(Ljava/lang/String;)Ljava/lang/String;\n2=java/lang/System\n3=\n4=sun.java.command\n5=a.B\n"sv,
       .stderrHas = rejected + " entry 3, the method of the host-name lookup, is empty"},
      {.name = "Entry4NotGiven", .args = table, .exitCode = 1,
       .strings = "0=s\n1=(Ljava/lang/String;)Ljava/lang/String;\n2=java/lang/System\n3=getProperty\n7=a.B\n"sv,
       .stderrHas = rejected + " entry 4, the property that names the host, is empty"},
      {.name = "NoHostName", .args = table, .exitCode = 1, .strings = withHostNames(""),
       .stderrHas = rejected + " entries 5 to 7, the accepted host names, are all empty: the host check "
                               "could never pass, so the library would never serve"},
      {.name = "HostNamesAllGivenEmpty", .args = table, .exitCode = 1, .strings = withHostNames("5=\n6=\n7=\n"),
       .stderrHas = rejected + " entries 5 to 7, the accepted host names, are all empty"},

      // table: host names that no launch could ever match, by file and line.
      {.name = "MainClassWithASpace", .args = table, .exitCode = 1, .strings = withHostNames("5=com.acme Main\n"),
       .stderrHas = rejected + "6: entry 5 names a main class or module (it does not end in \".jar\") but "
                               "holds a space at column 11: no launch could ever match it"},
      {.name = "MainClassWithATrailingSpace", .args = table, .exitCode = 1,
       .strings = withHostNames("7=a.B\n6=com.acme.Main \n"),
       .stderrHas = rejected + "7: entry 6 names a main class or module (it does not end in \".jar\") but "
                               "holds a space at column 16"},
      {.name = "MainClassAsAPath", .args = table, .exitCode = 1, .strings = withHostNames("6=com/acme/Main\n"),
       .stderrHas = rejected + "6: entry 6 names a main class or module (it does not end in \".jar\") but "
                               "holds '/' at column 6"},
      {.name = "ModuleWithItsMainClass", .args = table, .exitCode = 1,
       .strings = withHostNames("6=acme.app/com.acme.Main\n"),
       .stderrHas = rejected + "6: entry 6 names a main class or module (it does not end in \".jar\") but "
                               "holds '/' at column 11"},
      {.name = "MainClassWithABackslash", .args = table, .exitCode = 1, .strings = withHostNames("5=com\\acme\n"),
       .stderrHas = rejected + "6: entry 5 names a main class or module (it does not end in \".jar\") but "
                               "holds '\\' at column 6"},
      // Only a name ending in ".jar", in that case, names a jar.
      {.name = "JarInCapitals", .args = table, .exitCode = 1, .strings = withHostNames("5=My App.JAR\n"),
       .stderrHas = rejected + "6: entry 5 names a main class or module (it does not end in \".jar\") but "
                               "holds a space at column 5"},
      {.name = "JarInAFolder", .args = table, .exitCode = 1, .strings = withHostNames("5=lib/app.jar\n"),
       .stderrHas = rejected + "6: entry 5 names a jar (it ends in \".jar\") but holds '/' at column 6: the "
                               "host check compares the jar's file name alone, so give it without folders"},
      // The run-time check ends a jar path at the first ".jar" and a space, so this name is cut short.
      {.name = "JarNameWithJarAndSpaceInside", .args = table, .exitCode = 1,
       .strings = withHostNames("5=old.jar new.jar\n"),
       .stderrHas = rejected + "6: entry 5 names a jar (it ends in \".jar\") but holds \".jar\" and a space at "
                               "column 10: the host check ends a jar path there"},
      {.name = "JarByAWindowsPath", .args = table, .exitCode = 1,
       .strings = withHostNames("6=C:\\Acme\\My App.jar\n"),
       .stderrHas = rejected + "6: entry 6 names a jar (it ends in \".jar\") but holds '\\' at column 5"},
      // Only host names are held to the rule: spaces, '/' and '\' are fine in entries 0 to 4.
      {.name = "HostNameRuleOnlyForEntries5To7", .args = table, .exitCode = 0,
       .strings = file("0=my s/cr\\t\n1=(Ljava/lang/String;)Ljava/lang/String;\n2=java/lang/System\n"
                       "3=get Property\n4=my.app command\n5=a.B\n"),
       .tableWritten = true},

      // table: the strings file's rejections. The output file is never written.
      {.name = "IndexOutsideRange", .args = table, .exitCode = 1, .strings = "0=a\n8=b\n"sv,
       .stderrHas = rejected + "2: entry index 8 is outside 0..7"},
      {.name = "IndexFarOutsideRange", .args = table, .exitCode = 1, .strings = "12=b\n"sv,
       .stderrHas = rejected + "1: entry index 12 is outside 0..7"},
      {.name = "IndexGivenTwice", .args = table, .exitCode = 1, .strings = "2=a\n# c\n2=a\n"sv,
       .stderrHas = rejected + "3: entry 2 is given twice (first on line 1)"},
      {.name = "NotAnEntry", .args = table, .exitCode = 1, .strings = "0=a\nhello\n"sv,
       .stderrHas = rejected + "2: not an entry: expected N=TEXT"},
      {.name = "NoIndex", .args = table, .exitCode = 1, .strings = "=a\n"sv,
       .stderrHas = rejected + "1: not an entry"},
      {.name = "LetterForIndex", .args = table, .exitCode = 1, .strings = "O=a\n"sv,
       .stderrHas = rejected + "1: not an entry"},
      {.name = "NegativeIndex", .args = table, .exitCode = 1, .strings = "-1=a\n"sv,
       .stderrHas = rejected + "1: not an entry"},
      {.name = "SpaceBeforeEquals", .args = table, .exitCode = 1, .strings = "0 =a\n"sv,
       .stderrHas = rejected + "1: not an entry"},
      {.name = "IndentedEntry", .args = table, .exitCode = 1, .strings = " 0=a\n"sv,
       .stderrHas = rejected + "1: not an entry"},
      {.name = "IndentedComment", .args = table, .exitCode = 1, .strings = "  # c\n"sv,
       .stderrHas = rejected + "1: not an entry"},
      // Lines ended by CR alone: the project's words, not an entry 0 as long as the file.
      {.name = "CrOnlyLineEnds", .args = table, .exitCode = 1,
       .strings = "0=s\r1=(Ljava/lang/String;)Ljava/lang/String;\r2=java/lang/System\r3=getProperty\r"
                  "4=sun.java.command\r5=a.B\r"sv,
       .stderrHas = "{dir}/strings.txt:1: its lines end in a carriage return (CR) alone, so the whole file "
                    "would read as one line: save it with LF (or CRLF) line ends"},
      {.name = "CrOnlyLineEndsAfterAComment", .args = table, .exitCode = 1, .strings = "# vendor\r\r0=s\r"sv,
       .stderrHas = "its lines end in a carriage return (CR) alone"},
      {.name = "ByteOrderMark", .args = table, .exitCode = 1, .strings = "\xEF\xBB\xBF" "0=a\n"sv,
       .stderrHas = rejected + "1: not an entry"},
      {.name = "LineCountedAcrossCrLfBlankAndComments", .args = table, .exitCode = 1,
       .strings = "# c\r\n\r\n0=ok\r\n9=x\r\n"sv, .stderrHas = rejected + "4: entry index 9"},
      // Entry 0's capacity is the build's TALLYVANE_SECRET_BYTES, and the message names it.
      {.name = "TooLongForEntry0", .args = table, .exitCode = 1,
       .strings = file("0=" + std::string(stringTableSecretBytes + 1, 'k') + "\n"),
       .stderrHas = rejected + "1: entry 0 is " + std::to_string(stringTableSecretBytes + 1) +
                    " bytes long; entry 0 holds at most " + std::to_string(stringTableSecretBytes) +
                    " bytes; raise TALLYVANE_SECRET_BYTES to " +
                    std::to_string(stringTableSecretBytes + 16) + " (a multiple of 16, up to " +
                    std::to_string(secretMaximumBytes) + ") to hold it"},
      {.name = "SecretIsTheRefusal", .args = table, .exitCode = 1,
       .strings = file("0=call failure...\n" + lookup + "5=a.Main\n"),
       .stderrHas = "{dir}/strings.txt: entry 0, the secret, is \"call failure...\", the library's refusal"},
      {.name = "TooLongForAnyCapacity", .args = table, .exitCode = 1,
       .strings = file("0=" + std::string(secretMaximumBytes + 1, 'k') + "\n"),
       .stderrHas = rejected + "1: entry 0 is " + std::to_string(secretMaximumBytes + 1) +
                    " bytes long; entry 0 holds at most " + std::to_string(stringTableSecretBytes) +
                    " bytes; TALLYVANE_SECRET_BYTES, which sets it, goes up to " +
                    std::to_string(secretMaximumBytes)},
      {.name = "SecretFillsItsCapacity", .args = table, .exitCode = 0,
       .strings = file("0=" + std::string(stringTableSecretBytes, 'k') + "\n" + lookup + "5=a.Main\n"),
       .tableWritten = true},
      {.name = "TooLongForEntry1", .args = table, .exitCode = 1,
       .strings = "1=0123456789abcdef0123456789abcdef0123456789abcdefg\n"sv,
       .stderrHas = rejected + "1: entry 1 is 49 bytes long; entry 1 holds at most 48 bytes"},
      {.name = "TooLongForEntry2", .args = table, .exitCode = 1,
       .strings = "2=0123456789abcdef0123456789abcdefg\n"sv,
       .stderrHas = rejected + "1: entry 2 is 33 bytes long; entry 2 holds at most 32 bytes"},
      {.name = "TooLongForEntry7", .args = table, .exitCode = 1, .strings = "7=0123456789abcdefg\n"sv,
       .stderrHas = rejected + "1: entry 7 is 17 bytes long; entry 7 holds at most 16 bytes"},
      // Entry 1: the one lookup the check can call. A boolean lookup once aborted every JVM, and
      // a descriptor without its ';' refused every call without saying why.
      {.name = "LookupReturningBoolean", .args = table, .exitCode = 1,
       .strings = "0=s\n1=(Ljava/lang/String;)Z\n2=java/lang/Boolean\n3=getBoolean\n"sv,
       .stderrHas = rejected + "2: entry 1 is the descriptor of a method that does not take one String and "
                               "return a String: the host check calls its lookup with one String and reads "
                               "a String back, so entry 1 must be (Ljava/lang/String;)Ljava/lang/String;"},
      {.name = "LookupWithTwoArguments", .args = table, .exitCode = 1,
       .strings = "1=(Ljava/lang/String;I)Ljava/lang/String;\n"sv,
       .stderrHas = rejected + "1: entry 1 is the descriptor of a method that does not take one String"},
      {.name = "LookupReturningObject", .args = table, .exitCode = 1,
       .strings = "1=(Ljava/lang/String;)Ljava/lang/Object;\n"sv,
       .stderrHas = rejected + "1: entry 1 is the descriptor of a method that does not take one String"},
      {.name = "LookupWithoutSemicolon", .args = table, .exitCode = 1,
       .strings = "0=s\n\n1=(Ljava/lang/String;)Ljava/lang/String\n"sv,
       .stderrHas = rejected + "3: entry 1 is not a JNI method descriptor: the host check calls its lookup"},
      {.name = "LookupDottedClassName", .args = table, .exitCode = 1,
       .strings = "1=(Ljava.lang.String;)Ljava.lang.String;\n"sv,
       .stderrHas = rejected + "1: entry 1 is not a JNI method descriptor"},
      {.name = "LookupWithoutParentheses", .args = table, .exitCode = 1,
       .strings = "1=Ljava/lang/String;\n"sv,
       .stderrHas = rejected + "1: entry 1 is not a JNI method descriptor"},
      {.name = "LookupWithSpace", .args = table, .exitCode = 1,
       .strings = "1=(Ljava/lang/String;) Ljava/lang/String;\n"sv,
       .stderrHas = rejected + "1: entry 1 is not a JNI method descriptor"},
      {.name = "TooLongInBytesNotCharacters", .args = table, .exitCode = 1,
       .strings = "3=\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9" "a\n"sv,
       .stderrHas = rejected + "1: entry 3 is 17 bytes long"},
      {.name = "NulInText", .args = table, .exitCode = 1, .strings = "0=ab\0c\n"sv,
       .stderrHas = rejected + "1: a NUL byte at column 5"},
      {.name = "NulInComment", .args = table, .exitCode = 1, .strings = "0=a\n#\0\n"sv,
       .stderrHas = rejected + "2: a NUL byte at column 2"},
      {.name = "StrayContinuationByte", .args = table, .exitCode = 1, .strings = "0=a\x80\n"sv,
       .stderrHas = rejected + "1: invalid UTF-8: continuation byte 0x80 without a lead byte at column 4"},
      {.name = "OverlongTwoBytes", .args = table, .exitCode = 1, .strings = "0=\xC0\xAF\n"sv,
       .stderrHas = rejected + "1: invalid UTF-8: overlong form (lead byte 0xC0) at column 3"},
      {.name = "OverlongTwoBytesC1", .args = table, .exitCode = 1, .strings = "0=\xC1\xBF\n"sv,
       .stderrHas = rejected + "1: invalid UTF-8: overlong form"},
      {.name = "OverlongNul", .args = table, .exitCode = 1, .strings = "0=a\xC0\x80\n"sv,
       .stderrHas = rejected + "1: invalid UTF-8: overlong form (lead byte 0xC0) at column 4"},
      {.name = "OverlongThreeBytes", .args = table, .exitCode = 1, .strings = "0=\xE0\x80\xAF\n"sv,
       .stderrHas = rejected + "1: invalid UTF-8: overlong form at column 3"},
      {.name = "OverlongThreeBytesHighest", .args = table, .exitCode = 1, .strings = "0=\xE0\x9F\xBF\n"sv,
       .stderrHas = rejected + "1: invalid UTF-8: overlong form at column 3"},
      {.name = "OverlongFourBytes", .args = table, .exitCode = 1, .strings = "0=\xF0\x8F\xBF\xBF\n"sv,
       .stderrHas = rejected + "1: invalid UTF-8: overlong form at column 3"},
      {.name = "HighSurrogate", .args = table, .exitCode = 1, .strings = "0=\xED\xA0\x80\n"sv,
       .stderrHas = rejected + "1: invalid UTF-8: an encoded UTF-16 surrogate at column 3"},
      {.name = "LowSurrogate", .args = table, .exitCode = 1, .strings = "0=x\xED\xBF\xBF\n"sv,
       .stderrHas = rejected + "1: invalid UTF-8: an encoded UTF-16 surrogate at column 4"},
      {.name = "SurrogatePairAsModifiedUtf8", .args = table, .exitCode = 1,
       .strings = "0=\xED\xA0\xBD\xED\xB8\x80\n"sv,
       .stderrHas = rejected + "1: invalid UTF-8: an encoded UTF-16 surrogate at column 3"},
      {.name = "BeyondUnicode", .args = table, .exitCode = 1, .strings = "0=\xF4\x90\x80\x80\n"sv,
       .stderrHas = rejected + "1: invalid UTF-8: beyond U+10FFFF at column 3"},
      {.name = "ByteNeverInUtf8", .args = table, .exitCode = 1, .strings = "0=\xF5\x80\x80\x80\n"sv,
       .stderrHas = rejected + "1: invalid UTF-8: byte 0xF5 never occurs in UTF-8 at column 3"},
      {.name = "ByteFF", .args = table, .exitCode = 1, .strings = "0=\xFF\n"sv,
       .stderrHas = rejected + "1: invalid UTF-8: byte 0xFF never occurs in UTF-8 at column 3"},
      {.name = "SequenceCutShortByLineEnd", .args = table, .exitCode = 1, .strings = "0=a\xE2\x82\n1=b\n"sv,
       .stderrHas = rejected + "1: invalid UTF-8: sequence of lead byte 0xE2 cut short at column 4"},
      {.name = "SequenceCutShortByText", .args = table, .exitCode = 1, .strings = "0=\xC3(\n"sv,
       .stderrHas = rejected + "1: invalid UTF-8: sequence of lead byte 0xC3 cut short at column 3"},
      {.name = "SequenceCutShortByEndOfFile", .args = table, .exitCode = 1, .strings = "0=\xF0\x9F\x98"sv,
       .stderrHas = rejected + "1: invalid UTF-8: sequence of lead byte 0xF0 cut short at column 3"},
      {.name = "InvalidUtf8InComment", .args = table, .exitCode = 1, .strings = "# \xFE\n"sv,
       .stderrHas = rejected + "1: invalid UTF-8: byte 0xFE never occurs in UTF-8 at column 3"},
      {.name = "OutsideBmp", .args = table, .exitCode = 1, .strings = "0=ok \xF0\x9F\x98\x80\n"sv,
       .stderrHas = rejected + "1: entry 0: character U+1F600 at column 6 is outside the Basic Multilingual Plane"},
      {.name = "OutsideBmpFirst", .args = table, .exitCode = 1, .strings = "5=\xF0\x90\x80\x80\n"sv,
       .stderrHas = rejected + "1: entry 5: character U+10000 at column 3 is outside"},
      {.name = "OutsideBmpLast", .args = table, .exitCode = 1, .strings = "6=\xF4\x8F\xBF\xBF\n"sv,
       .stderrHas = rejected + "1: entry 6: character U+10FFFF at column 3 is outside"},

      // table: files that cannot be read or written.
      {.name = "StringsFileMissing", .args = keyed({"table", "{dir}/missing.txt", "{dir}/out.cpp"}), .exitCode = 1,
       .stderrHas = "cannot read the strings file {dir}/missing.txt"},
      {.name = "StringsFileIsADirectory", .args = keyed({"table", "{dir}", "{dir}/out.cpp"}), .exitCode = 1,
       .stderrHas = "the strings file {dir} is a folder, not a file: name the strings file itself"},
      {.name = "StringsFolderNamedBySetting",
       .args = keyed({"table", "{dir}", "{dir}/out.cpp", "--named-by", "TALLYVANE_STRINGS_FILE"}), .exitCode = 1,
       .stderrHas = "TALLYVANE_STRINGS_FILE names a folder, not a strings file: {dir}\n"
                    "Set TALLYVANE_STRINGS_FILE to the strings file itself"},
      {.name = "OutFileUnwritable", .args = keyed({"table", "{dir}/strings.txt", "{dir}/no/such/out.cpp"}),
       .exitCode = 1, .strings = withHostNames("5=a.B\n"), .stderrHas = "cannot write {dir}/no/such/out.cpp"},
  };
}
// clang-format on

std::string substitute(std::string text, const std::string& dir) {
  // The 5 is the length of "{dir}". The search starts again from the front after each replacement,
  // so dir itself must not contain the placeholder, or the loop would not end.
  for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir);
  return text;
}

// Makes one shell word of an argument. std::system passes the line through a shell, and without
// quotes a space in the temporary folder's path, or the ';' and parentheses in a text, would
// change what runs.
std::string quoted(const std::string& arg) {
#ifdef _WIN32
  // For cmd, double quotes keep spaces together. The argument must not hold a double quote itself.
  return "\"" + arg + "\"";
#else
  std::string text = "'";
  // Nothing is special to a POSIX shell between single quotes except the closing quote. A quote in
  // the text therefore ends the word, adds an escaped quote and opens it again: it's becomes
  // 'it'\''s'. An empty argument becomes '', which the shell still passes on.
  for (char c : arg) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
#endif
}

// What one run of the command left behind: its exit code and both of its output streams, complete.
struct CommandRun {
  // On POSIX it is -1 if the shell did not exit normally, a value no case expects.
  int exitCode;
  std::string out;
  std::string err;
};

// Runs the command through the shell, waits for it and collects its results. The folder must exist
// beforehand, because the shell opens the files "stdout" and "stderr" in it before the command
// starts. A second run in the same folder overwrites both, so callers must take what they need
// from the CommandRun.
CommandRun runGenerator(const std::vector<std::string>& args, const fs::path& dir) {
  std::string command = quoted(generator);
  // Appended piece by piece: g++ 12 at -O3 warns falsely (-Wrestrict) on "literal" + string.
  for (const std::string& arg : args) {
    command += ' ';
    // Replacing comes before quoting, so the folder's path ends up inside the quotes together with
    // the rest of the argument.
    command += quoted(substitute(arg, dir.string()));
  }
  // std::system hands back a status and no output, so the output has to take the way through
  // files.
  command += " >";
  command += quoted((dir / "stdout").string());
  // The two streams go to separate files, so a message printed on the wrong one fails the case.
  command += " 2>";
  command += quoted((dir / "stderr").string());
#ifdef _WIN32
  command = "\"" + command + "\"";  // cmd /c strips one pair of quotes around the whole line
#endif
  const int status = std::system(command.c_str());
  CommandRun run;
#ifdef _WIN32
  run.exitCode = status;
#else
  // system returns a wait status here and not the exit code: an exit code of 1 is commonly stored
  // as 256, so comparing the raw value with a case's exitCode would fail. WEXITSTATUS has a
  // meaning only when WIFEXITED holds, hence the test before it.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  // The files are complete at this point, since system returns after the command has ended.
  run.out = readFile(dir / "stdout");
  run.err = readFile(dir / "stderr");
  return run;
}

// Gives each case an empty directory before its test body and removes it afterwards, whether or
// not the body ran to its end. A fatal assertion in Behaves therefore leaves no key file or output
// behind.
class GeneratorCommand : public testing::TestWithParam<CommandCase> {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time apart, and the case name keeps
    // the cases of one program apart.
    dir_ = fs::temp_directory_path() /
           ("tallyvane-store-" + std::to_string(getpid()) + "-" + GetParam().name);
    // Process ids are used again, so a run that was cut short may have left a folder with this
    // name. An old out.cpp in it would make a refused table look as if it had been written.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    // The overload with an error code does not throw, so a file that cannot be deleted does not
    // turn a passed case into a failed one.
    fs::remove_all(dir_, ignored);
  }
  // The folder that {dir} stands for. SetUp creates it, and the test body passes it to
  // runGenerator.
  fs::path dir_;
};

// Writes the case's input files, runs the command once and then checks the key's absence from
// standard error, the exit code, both streams and the table, in that order. Most checks are
// EXPECTs, so one failing case reports its exit code and its messages together.
TEST_P(GeneratorCommand, Behaves) {
  const CommandCase& c = GetParam();
  const std::string dir = dir_.string();
  // Without bytes no strings.txt is created. A case that names the file in its arguments but gives
  // no strings thus tests a missing file.
  if (!c.strings.empty()) {
    // Binary mode keeps the bytes as given, so that CR, LF and NUL reach the command untouched.
    // The stream is a temporary and closes at the end of the statement, which puts the data on
    // disk before the command runs.
    std::ofstream(dir_ / "strings.txt", std::ios::binary)
        .write(c.strings.data(), static_cast<std::streamsize>(c.strings.size()));
  }
  const std::string key = c.keyFile.empty() ? testKeyHex() : c.keyFile;
  const fs::path keyFile = dir_ / "key.hex";
  // The file is written even for cases whose arguments do not name it, such as
  // SubkeysWithoutKeyFile. The refusal there is thus about the missing option and not about a
  // missing file.
  std::ofstream(keyFile, std::ios::binary).write(key.data(), static_cast<std::streamsize>(key.size()));
#ifndef _WIN32
  // Has to come after the write, because opening a new file gives it a mode cut down by the umask.
  // A failure is fatal, as the case would otherwise test some other mode.
  ASSERT_EQ(::chmod(keyFile.c_str(), c.keyFileMode), 0);
#endif
  const CommandRun run = runGenerator(c.args, dir_);
  // Whatever goes wrong, no message shows the key or a part of it long enough to mean anything.
  for (std::size_t at = 0; at + 12 <= key.size(); at += 10) {
    EXPECT_EQ(run.err.find(key.substr(at, 12)), std::string::npos) << "stderr: " << run.err;
  }

  // Standard error is added to the failure, since it usually holds the reason for an unexpected
  // exit code.
  EXPECT_EQ(run.exitCode, c.exitCode) << "stderr: " << run.err;
  if (!c.stdoutIs.empty()) {
    EXPECT_EQ(run.out, c.stdoutIs);
  }
  if (!c.stdoutStartsWith.empty()) {
    // substr shortens itself when the output is shorter than the expected start, so short output
    // compares unequal and does not throw.
    EXPECT_EQ(run.out.substr(0, c.stdoutStartsWith.size()), c.stdoutStartsWith);
  }
  if (!c.stdoutEndsWith.empty()) {
    // Fatal, because the subtraction in the next line is unsigned and would wrap round for output
    // shorter than the expected end, and substr would then throw.
    ASSERT_GE(run.out.size(), c.stdoutEndsWith.size());
    EXPECT_EQ(run.out.substr(run.out.size() - c.stdoutEndsWith.size()), c.stdoutEndsWith);
  }
  if (!c.stdoutHas.empty()) {
    EXPECT_NE(run.out.find(c.stdoutHas), std::string::npos) << run.out;
  }
  // A case without one of these three expectations must print nothing, so a refused command that
  // still writes part of a result to standard output is caught.
  if (c.stdoutIs.empty() && c.stdoutStartsWith.empty() && c.stdoutHas.empty()) {
    EXPECT_EQ(run.out, "");
  }
  // A successful command has to be silent on standard error: an unexpected warning fails the case.
  if (c.stderrHas.empty()) {
    EXPECT_EQ(run.err, "");
  } else {
    EXPECT_NE(run.err.find(substitute(c.stderrHas, dir)), std::string::npos)
        << "stderr: " << run.err;
  }

  const fs::path out = dir_ / "out.cpp";
  if (!c.tableWritten) {
    // This also catches an out.cpp that was begun and then abandoned, since its mere existence is
    // the failure. A build would take such a file for a finished table.
    EXPECT_FALSE(fs::exists(out)) << "a table was written although the command failed";
    return;
  }
  const std::string source = readFile(out);
  // rfind with position 0 looks at the very start and nowhere else, so this asks whether the
  // source begins with the text.
  EXPECT_EQ(source.rfind("// Generated by tallyvane-gen table", 0), 0u);
  // These four searches check that the arrays are declared under the names and with the size
  // expressions that are spelled out here. The loop below then counts the bytes they hold.
  EXPECT_NE(source.find("stringTableStore["), std::string::npos);
  EXPECT_NE(source.find("stringTableBlockPlaces[stringTableBlockCount]"), std::string::npos);
  EXPECT_NE(source.find("signerPinCiphertext[signerPinSize + 1]"), std::string::npos);
  EXPECT_NE(source.find("checkTextsCiphertext[checkTextCount * checkTextSlotSize + 1]"),
            std::string::npos);
  // One line per ciphertext block: those of the table (14 with the default capacity of entry
  // 0), 2 of the pin and 3 of each check text, each of 16 bytes.
  const struct {
    const char* name;
    // The number of 16-byte rows the array must have. The sizes come from the same constants as
    // the library's, so the check follows a build with another capacity for entry 0.
    std::size_t blocks;
  } arrays[] = {{"stringTableStore", stringTableCiphertextSize / 16},
                {"signerPinCiphertext", 2},
                {"checkTextsCiphertext", 3 * static_cast<std::size_t>(checkTextCount)}};
  for (const auto& array : arrays) {
    std::vector<std::vector<std::uint8_t>> rows;
    // Fatal, since rows says nothing when the definition cannot be found or read. The whole source
    // is printed to show what stands there in its place.
    ASSERT_TRUE(definedByteRows(source, array.name, rows)) << array.name << " in " << source;
    EXPECT_EQ(rows.size(), array.blocks) << array.name;
    // The row count alone would not notice a row that is too short, so the length of each row is
    // checked as well.
    for (const auto& row : rows) EXPECT_EQ(row.size(), 16u) << array.name;
  }
}

// The default capacity of entry 0 keeps the table of earlier releases byte for byte: the table's
// ciphertext the generator writes for a fixed key and strings file, with and without a
// certificate, laid out in entry order (no --layout), as 0.2.0 wrote it once entry 0, now under
// the key with its fold (store/secret_key.h: the first host name's, and with a pin the signer's
// too), is enciphered under the library key again. The pin changes entry 0's key and nothing else.
TEST(GeneratorTable, DefaultCapacityKeepsTheEarlierTable) {
  // A larger entry 0 changes the table's size and contents, so the fixed digest applies to 16
  // bytes alone. The code below also relies on entry 0 being exactly one cipher block when it
  // decrypts and encrypts it.
  if (stringTableSecretBytes != 16) GTEST_SKIP() << "built with TALLYVANE_SECRET_BYTES=" << stringTableSecretBytes;
  const fs::path strings = fs::path(TALLYVANE_STORE_TEST_CERTIFICATES).parent_path() / "strings" / "round_trip_first.txt";
  StringTableTexts texts;
  std::string error;
  ASSERT_TRUE(readStringsFile(strings.string().c_str(), texts, error)) << error;
  // The test works out the pin from the certificate itself, because it needs it below to rebuild
  // entry 0's key.
  std::uint8_t pin[sha256DigestSize];
  ASSERT_TRUE(readCertificateDigest(certificate, pin, error)) << error;
  // Decrypts or encrypts one 16-byte block in place under a 128-bit key. An ASSERT inside a lambda
  // leaves just the lambda: the test goes on with unchanged bytes, though the failure is already
  // recorded.
  auto crypt = [](const std::uint8_t* key, std::uint8_t* bytes, bool decrypt) {
    KeySchedule schedule;
    std::uint32_t* sboxKeys = nullptr;
    // deriveKeySchedule hands back the S-box keys in memory that the caller has to free.
    ASSERT_EQ(deriveKeySchedule(key, 128, &sboxKeys, schedule.subkeys, &schedule.k), KeyStatus::ok);
    buildKeyTables(sboxKeys, schedule.k, schedule.tables);
    // Not before buildKeyTables, which still reads the S-box keys. The cipher calls below work
    // from the subkeys and the tables.
    std::free(sboxKeys);
    auto* block = reinterpret_cast<Block*>(bytes);
    decrypt ? decryptBlock(schedule.subkeys, schedule.tables, block)
            : encryptBlock(schedule.subkeys, schedule.tables, block);
  };
  const struct {
    const char* name;
    bool pinned;
  } cases[] = {{"pinned", true}, {"unpinned", false}};
  // Indexed by the pinned flag: element 0 is the unpinned table's first block and element 1 the
  // pinned one's, whatever the order of the cases.
  std::vector<std::uint8_t> entry0[2];
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = fs::temp_directory_path() /
                         ("tallyvane-store-" + std::to_string(getpid()) + "-golden-" + c.name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::vector<std::string> args = {"--key-file", testKeyFile, "table", strings.string(), "{dir}/out.cpp"};
    // The single difference between the two runs. It goes at the end of the command line, after
    // the table command's two files.
    if (c.pinned) args.insert(args.end(), {"--certificate", certificate});
    const CommandRun run = runGenerator(args, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string source = readFile(dir / "out.cpp");
    // The source is already in memory, so the folder can go before the checks below, any of which
    // may leave the test early.
    fs::remove_all(dir);
    // The bytes of the table's definition.
    std::vector<std::uint8_t> table = definedBytes(source, "stringTableStore");
    // Guards the copy of the first 16 bytes and the decryption in place, both of which need a
    // table of full size.
    ASSERT_EQ(table.size(), static_cast<std::size_t>(stringTableCiphertextSize));
    // Taken before the block is decrypted below, which overwrites it. The two copies are compared
    // after the loop.
    entry0[c.pinned].assign(table.begin(), table.begin() + 16);
    // The salt used for both folds has to be the one the command used in a run without --layout.
    // With any other salt the rebuilt key would be wrong and the check after the decryption would
    // stop the test.
    const std::uint8_t salt[checkSaltSize] = {};
    std::uint8_t secretKey[16];
    // A copy, because the fold changes it in place while the library key itself is needed again
    // further down.
    std::memcpy(secretKey, linkedKey(), 16);
    std::uint8_t fold[16];
    secretKeyFoldOf(texts, salt, fold);
    // Works on the fold that the line above has filled in, so the order matters. The unpinned case
    // passes a null pin and expects the call to succeed.
    ASSERT_TRUE(foldSignerPin(linkedKey(), salt, c.pinned ? pin : nullptr, fold));
    foldSecretKeyAdjustment(secretKey, fold);
    crypt(secretKey, table.data(), true);
    // Tells a wrong key from a changed table: if the rebuilt key does not match the command's, the
    // decrypted block is very unlikely to be well formed, and the test stops here and not at a
    // digest that explains nothing.
    ASSERT_TRUE(isWellFormedEntry(table.data(), 16));
    // With entry 0 back under the library key, the block no longer depends on the pin. The pinned
    // and the unpinned table must then be equal byte for byte, which is why one digest serves both
    // cases.
    crypt(linkedKey(), table.data(), false);
    std::uint8_t digest[sha256DigestSize];
    sha256(table.data(), table.size(), digest);
    char hex[2 * sha256DigestSize + 1];
    // snprintf writes two digits and a NUL, and the next byte's digits overwrite that NUL. The
    // last one stays, which is what the one extra place in hex is for.
    for (std::size_t i = 0; i < sha256DigestSize; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    EXPECT_STREQ(hex, "6cd5128e4331e11f64eceb828878aab8e8fda3573358076926b0ad999ed3426f");
  }
  // Compares the raw ciphertext of the two runs. Without this, a command that ignored
  // --certificate while the test's own key did the same would go unnoticed.
  EXPECT_NE(entry0[0], entry0[1]) << "the pin is not in entry 0's key";
}

// encipher --secret-of gives entry 0's ciphertext as the table command laid it out in the same
// build: with --certificate, of the table that pins that certificate, whose key has the signer's
// fold too; without it, of the unpinned one.
TEST(GeneratorTable, EncipherSecretOfMatchesEntryZero) {
  // The comparison below is of one 16-byte block, which is all of entry 0 at this capacity and
  // just a part of it at a larger one.
  if (stringTableSecretBytes != 16) GTEST_SKIP() << "built with TALLYVANE_SECRET_BYTES=" << stringTableSecretBytes;
  const fs::path strings = fs::path(TALLYVANE_STORE_TEST_CERTIFICATES).parent_path() / "strings" / "round_trip_first.txt";
  StringTableTexts texts;
  std::string error;
  ASSERT_TRUE(readStringsFile(strings.string().c_str(), texts, error)) << error;
  const fs::path dir = fs::temp_directory_path() / ("tallyvane-store-" + std::to_string(getpid()) + "-secret-of");
  fs::remove_all(dir);
  fs::create_directories(dir);
  {
    std::string random(1060, '\0');
    // Fixed bytes, so that a failure can be repeated. Since 167 is odd, any 256 bytes in a row
    // hold every value once, starting with 13, 180 and 91 (13 + 2 * 167 = 347, less 256).
    for (std::size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>(i * 167 + 13);
    std::ofstream(dir / "layout.random", std::ios::binary) << random;
  }
  // Replaces the mode that the umask left with read and write for the owner. The file is then as
  // private as the one in the GeneratorShares test, which is refused once others can read it.
  fs::permissions(dir / "layout.random", fs::perms::owner_read | fs::perms::owner_write);
  const std::vector<std::string> withPin = {"--certificate", certificate};
  // The first two cases use the same options for both commands and must agree. The last two mix
  // them and must differ, which shows that the certificate takes part in the key of encipher as
  // well as in that of the table.
  const struct {
    const char* name;
    std::vector<std::string> tableOptions;
    std::vector<std::string> encipherOptions;
    bool same;
  } cases[] = {
      {"pinned", withPin, withPin, true},
      {"unpinned", {}, {}, true},
      {"pinned table, unpinned key", withPin, {}, false},
      {"unpinned table, pinned key", {}, withPin, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--key-file", testKeyFile, "table", strings.string(), "{dir}/out.cpp",
                                     "--layout", "{dir}/layout.random"};
    // The options follow the table's files and the layout, and are empty for an unpinned table.
    args.insert(args.end(), c.tableOptions.begin(), c.tableOptions.end());
    CommandRun run = runGenerator(args, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string source = readFile(dir / "out.cpp");
    const std::vector<std::uint8_t> store = definedBytes(source, "stringTableStore");
    // With a layout the blocks are not in entry order, so entry 0 has to be looked up. The first
    // number in this array is the place of the table's first block, which is entry 0's.
    const std::size_t places = source.find("stringTableBlockPlaces");
    ASSERT_NE(places, std::string::npos);
    // stoul skips white space and stops at the first character that is no digit, so it reads the
    // first number after the brace and leaves the rest alone.
    const std::size_t place = std::stoul(source.substr(source.find('{', places) + 1));
    // Keeps the memcmp below inside the table. Places count blocks from 0, so place 5 means bytes
    // 80 to 95 and needs a table of at least 96.
    ASSERT_LE(16 * (place + 1), store.size());

    // The same key, strings file and layout file as for the table, since entry 0's key depends on
    // them. The text has to be entry 0 itself, or the two ciphertexts could not agree.
    args = {"--key-file", testKeyFile, "encipher", texts[0], "--secret-of", strings.string(),
            "{dir}/layout.random"};
    args.insert(args.end(), c.encipherOptions.begin(), c.encipherOptions.end());
    run = runGenerator(args, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::uint8_t> block;
    // Reads the printed escapes back into bytes. Each is four characters long, a backslash, an x
    // and two digits, so the search goes on four places further.
    for (std::size_t at = run.out.find("\\x"); at != std::string::npos; at = run.out.find("\\x", at + 4)) {
      block.push_back(static_cast<std::uint8_t>(std::stoi(run.out.substr(at + 2, 2), nullptr, 16)));
    }
    ASSERT_EQ(block.size(), 16u) << run.out;
    // One comparison serves both kinds of case: the equality of the blocks must match the case's
    // flag, so an unexpected match fails as well as an unexpected difference.
    EXPECT_EQ(std::memcmp(block.data(), &store[16 * place], 16) == 0, c.same);
  }
  fs::remove_all(dir);
}

// A kept share randomness file (a vendor's TALLYVANE_SHARES_FILE) lays out the same shares on
// every run and is never drawn again: one of the wrong size or open to others is refused as it is.
TEST(GeneratorShares, AKeptFileIsUsedAsItIsOrRefused) {
  const fs::path dir = fs::temp_directory_path() / ("tallyvane-store-" + std::to_string(getpid()) + "-shares");
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Replaces the kept file with one of the given size and mode. Opening it truncates what was
  // there, and the mode is set outright and not added to, so a call does not inherit anything from
  // the one before. The owner's write bit has to be in each mode for the next call to succeed.
  const auto write = [&](std::size_t size, fs::perms mode) {
    std::ofstream(dir / "shares.random", std::ios::binary) << std::string(size, '\x5A');
    fs::permissions(dir / "shares.random", mode);
  };
  const std::vector<std::string> shares = {"--key-file", testKeyFile, "shares", "{dir}/shares.random",
                                           "{dir}/out.cpp"};
  const fs::perms ownerOnly = fs::perms::owner_read | fs::perms::owner_write;

  // One byte short of the size required, the closest a wrong file can come from below.
  write(1059, ownerOnly);
  CommandRun run = runGenerator(shares, dir);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("shares.random must hold exactly 1060 bytes"), std::string::npos) << run.err;
  // Looking at the message alone would not show whether the command also replaced the file, so its
  // size is checked after the refusal.
  EXPECT_EQ(fs::file_size(dir / "shares.random"), 1059u) << "the kept file was drawn again";
#ifndef _WIN32
  // The right size this time, so that the mode, 0600 with 0044 added, is the one reason left to
  // refuse it.
  write(1060, ownerOnly | fs::perms::group_read | fs::perms::others_read);
  run = runGenerator(shares, dir);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("shares.random is open to others (mode 0644)"), std::string::npos) << run.err;
#endif
  write(1060, ownerOnly);
  run = runGenerator(shares, dir);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Kept in memory, because the second run writes to the same out.cpp.
  const std::string first = readFile(dir / "out.cpp");
  run = runGenerator(shares, dir);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Equal output from two runs means that nothing in it was drawn afresh or taken from the clock.
  EXPECT_EQ(readFile(dir / "out.cpp"), first);
  // The fill byte makes a redrawn file visible even when its size is right: 1060 fresh random
  // bytes would practically never all be 0x5A.
  EXPECT_EQ(readFile(dir / "shares.random"), std::string(1060, '\x5A'));
  fs::remove_all(dir);
}

// Turns the table into separate tests with names such as Cases/GeneratorCommand.Behaves/Help, so a
// single case can be picked with a filter. Without the naming function they would be numbered, and
// adding a case in the middle would rename those after it.
INSTANTIATE_TEST_SUITE_P(Cases, GeneratorCommand, testing::ValuesIn(commandCases()),
                         [](const testing::TestParamInfo<CommandCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace tallyvane
