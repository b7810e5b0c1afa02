// Reading and checking the strings file.
#include "generator/strings_file.h"

#include <filesystem>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "generator/file_bytes.h"
#include "store/host_names.h"
#include "store/text_rules.h"

namespace tallyvane {
namespace {

std::string hexByte(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

std::string describe(const Utf8Scan& scan) {
  switch (scan.fault) {
    case Utf8Fault::none:
      return "";
    case Utf8Fault::nulByte:
      return "a NUL byte";
    case Utf8Fault::continuationWithoutLead:
      return "invalid UTF-8: continuation byte " + hexByte(scan.lead) + " without a lead byte";
    case Utf8Fault::overlongLead:
      return "invalid UTF-8: overlong form (lead byte " + hexByte(scan.lead) + ")";
    case Utf8Fault::impossibleByte:
      return "invalid UTF-8: byte " + hexByte(scan.lead) + " never occurs in UTF-8";
    case Utf8Fault::cutShort:
      return "invalid UTF-8: sequence of lead byte " + hexByte(scan.lead) + " cut short";
    case Utf8Fault::overlong:
      return "invalid UTF-8: overlong form";
    case Utf8Fault::surrogate:
      return "invalid UTF-8: an encoded UTF-16 surrogate";
    case Utf8Fault::beyondUnicode:
      return "invalid UTF-8: beyond U+10FFFF";
  }
  return "invalid UTF-8";
}

bool isBlank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

std::string location(std::string_view fileName, std::size_t lineNumber) {
  std::string text(fileName);
  text += ':';
  text += std::to_string(lineNumber);
  text += ": ";
  return text;
}

// The one lookup the check can call passes one String and reads the result as a String. Only
// its parts stand here: the whole descriptor is a text of the table, which no binary holds.
constexpr std::string_view stringType = "Ljava/lang/String;";

std::string lookupDescriptor() { return "(" + std::string(stringType) + ")" + std::string(stringType); }

// Length of the JVM field type at the start of text, 0 when there is none.
std::size_t fieldTypeLength(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && text[at] == '[') ++at;
  if (at == text.size()) return 0;
  if (std::string_view("BCDFIJSZ").find(text[at]) != std::string_view::npos) return at + 1;
  if (text[at] != 'L') return 0;
  const std::size_t end = text.find(';', at);
  // A class name of at least one character, with no character JNI forbids in one.
  if (end == std::string_view::npos || end == at + 1) return 0;
  const std::string_view name = text.substr(at + 1, end - at - 1);
  if (name.find_first_of(".[()") != std::string_view::npos || name.front() == '/' ||
      name.back() == '/' || name.find("//") != std::string_view::npos) {
    return 0;
  }
  return end + 1;
}

enum class Descriptor { malformed, otherMethod, lookup };

// Reads text as a method descriptor as the JVM writes one: (field types)return type.
Descriptor readDescriptor(std::string_view text) {
  if (text.empty() || text.front() != '(') return Descriptor::malformed;
  std::size_t at = 1;
  std::size_t parameters = 0;
  bool stringParameter = false;
  while (at < text.size() && text[at] != ')') {
    const std::size_t length = fieldTypeLength(text.substr(at));
    if (length == 0) return Descriptor::malformed;
    stringParameter = text.substr(at, length) == stringType;
    ++parameters;
    at += length;
  }
  if (at == text.size()) return Descriptor::malformed;
  const std::string_view result = text.substr(at + 1);
  if (result != "V" && (result.empty() || fieldTypeLength(result) != result.size())) {
    return Descriptor::malformed;
  }
  return parameters == 1 && stringParameter && result == stringType ? Descriptor::lookup
                                                                    : Descriptor::otherMethod;
}

// What entries 0 to 4 hold, for the messages of a file that leaves one empty.
const char* const requiredEntryRoles[] = {
    "the secret",
    "the JNI signature of the host-name lookup",
    "the class of the host-name lookup",
    "the method of the host-name lookup",
    "the property that names the host",
};

}  // namespace

bool parseStringsFile(std::string_view content, std::string_view fileName, StringTableTexts& texts,
                      std::string& error) {
  for (std::string& text : texts) text.clear();
  error.clear();
  std::size_t firstLine[stringTableEntryCount] = {};  // where each index was given, 0 if not yet

  // Lines that end in CR alone (as classic Mac OS editors save them) would read as one line
  // whose entry holds the whole file: no LF anywhere, and a CR that another line follows. The
  // message names line 1, the one line the file reads as.
  if (content.find('\n') == std::string_view::npos) {
    for (std::size_t cr = content.find('\r'); cr != std::string_view::npos && cr + 1 < content.size();
         cr = content.find('\r', cr + 1)) {
      const char next = content[cr + 1];
      if ((next >= '0' && next <= '9') || next == '#' || next == '\r') {
        error = std::string(fileName) +
                ":1: its lines end in a carriage return (CR) alone, so the whole file would read as one "
                "line: save it with LF (or CRLF) line ends";
        return false;
      }
    }
  }

  std::size_t lineNumber = 0;
  std::size_t start = 0;
  while (start < content.size()) {
    ++lineNumber;
    std::size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    std::string_view line = content.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string where = location(fileName, lineNumber);

    // The whole line, comments as well, must be UTF-8; only a text must keep within the plane.
    const Utf8Scan scan = scanUtf8(line);
    if (scan.fault != Utf8Fault::none) {
      error = where + describe(scan) + " at column " + std::to_string(scan.offset + 1);
      return false;
    }
    if (isBlank(line) || line.front() == '#') continue;

    const std::size_t equals = line.find('=');
    const std::string_view index = line.substr(0, equals == std::string_view::npos ? 0 : equals);
    if (equals == std::string_view::npos || index.empty() ||
        index.find_first_not_of("0123456789") != std::string_view::npos) {
      error = where + "not an entry: expected N=TEXT with N from 0 to 7 and '=' right after it";
      if (lineNumber == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") {
        error += " (the file begins with a byte order mark; save it as UTF-8 without one)";
      }
      return false;
    }
    const std::size_t digits = index.find_first_not_of('0');
    const std::string_view significant =
        digits == std::string_view::npos ? std::string_view("0") : index.substr(digits);
    if (significant.size() > 1 || significant[0] > '7') {
      error = where + "entry index " + std::string(significant) + " is outside 0..7";
      return false;
    }
    const int entry = significant[0] - '0';
    if (firstLine[entry] != 0) {
      error = where + "entry " + std::to_string(entry) + " is given twice (first on line " +
              std::to_string(firstLine[entry]) + ")";
      return false;
    }
    firstLine[entry] = lineNumber;

    const std::string_view text = line.substr(equals + 1);
    if (scan.supplementary != 0 && scan.supplementaryOffset > equals) {
      char codePoint[16];
      std::snprintf(codePoint, sizeof codePoint, "U+%04X",
                    static_cast<unsigned>(scan.supplementary));
      error = where + "entry " + std::to_string(entry) + ": character " + codePoint +
              " at column " + std::to_string(scan.supplementaryOffset + 1) +
              " is outside the Basic Multilingual Plane; JNI's modified UTF-8 would need it "
              "as two encoded surrogates";
      return false;
    }
    const auto capacity = static_cast<std::size_t>(stringTableLengths[entry]);
    if (text.size() > capacity) {
      error = where + "entry " + std::to_string(entry) + " is " + std::to_string(text.size()) +
              " bytes long; entry " + std::to_string(entry) + " holds at most " +
              std::to_string(capacity) + " bytes";
      if (entry == 0) {
        // The one entry whose capacity is a build setting.
        const std::size_t needed = (text.size() + 15) / 16 * 16;
        const std::string maximum = std::to_string(secretMaximumBytes);
        error += needed <= static_cast<std::size_t>(secretMaximumBytes)
                     ? "; raise TALLYVANE_SECRET_BYTES to " + std::to_string(needed) +
                           " (a multiple of 16, up to " + maximum + ") to hold it"
                     : "; TALLYVANE_SECRET_BYTES, which sets it, goes up to " + maximum;
      }
      return false;
    }
    const std::size_t unmatchable = entry >= 5 ? unmatchableAt(text) : std::string_view::npos;
    if (unmatchable != std::string_view::npos) {
      const char c = text[unmatchable];
      const std::string column = std::to_string(equals + 2 + unmatchable);
      const std::string said = "entry " + std::to_string(entry);
      if (!namesAJar(text)) {
        error = where + said + " names a main class or module (it does not end in \".jar\") but holds " +
                (c == ' ' ? "a space" : c == '/' ? "'/'" : "'\\'") + " at column " + column +
                ": no launch could ever match it";
      } else if (c == ' ') {
        error = where + said + " names a jar (it ends in \".jar\") but holds \".jar\" and a space at column " +
                column + ": the host check ends a jar path there, so no launch could ever match it";
      } else {
        error = where + said + " names a jar (it ends in \".jar\") but holds " + (c == '/' ? "'/'" : "'\\'") +
                " at column " + column +
                ": the host check compares the jar's file name alone, so give it without folders";
      }
      return false;
    }
    const Descriptor descriptor = entry == 1 && !text.empty() ? readDescriptor(text) : Descriptor::lookup;
    if (descriptor != Descriptor::lookup) {
      error = where + "entry 1 " +
              (descriptor == Descriptor::otherMethod
                   ? "is the descriptor of a method that does not take one String and return a String"
                   : "is not a JNI method descriptor") +
              ": the host check calls its lookup with one String and reads a String back, so "
              "entry 1 must be " + lookupDescriptor();
      return false;
    }
    texts[entry] = std::string(text);
  }
  return true;
}

bool checkStringsServe(const StringTableTexts& texts, std::string_view fileName,
                       std::string& error) {
  error.clear();
  for (int entry = 0; entry < 5; ++entry) {
    if (!texts[entry].empty()) continue;
    error = std::string(fileName) + ": entry " + std::to_string(entry) + ", " +
            requiredEntryRoles[entry] +
            ", is empty: " +
            (entry == 0 ? "the library would have no secret to serve"
                        : "the host check could never pass, so the library would never serve");
    return false;
  }
  // An application tells a refusal by comparing the answer with this text (the service's
  // refusalText); a secret of the same bytes could never be told from one.
  if (texts[0] == "call failure...") {
    error = std::string(fileName) +
            ": entry 0, the secret, is \"call failure...\", the library's refusal: an "
            "application could not tell the secret from a refusal";
    return false;
  }
  if (texts[5].empty() && texts[6].empty() && texts[7].empty()) {
    error = std::string(fileName) +
            ": entries 5 to 7, the accepted host names, are all empty: the host check could "
            "never pass, so the library would never serve";
    return false;
  }
  return true;
}

bool readStringsFile(const std::string& path, StringTableTexts& texts, std::string& error) {
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) {
    error = "the strings file " + path + " is a folder, not a file: name the strings file itself";
    return false;
  }
  std::string content;
  int readErrno = 0;
  if (!readFileBytes(path, content, readErrno)) {
    error = "cannot read the strings file " + path + ": " + std::strerror(readErrno);
    return false;
  }
  return parseStringsFile(content, path, texts, error);
}

}  // namespace tallyvane
