// The strings file: the table's eight plaintexts, a build input.
//
// UTF-8 text, one entry a line, written N=TEXT with N from 0 to 7. TEXT is every byte after
// the '=' up to the end of the line; a CR right before the line break (or at the end of the
// file) is dropped. Blank lines (nothing but spaces and tabs) and lines that begin with '#'
// are ignored. An entry that is not given holds the empty text.
//
// Rejected, with a message "FILE:LINE: what is wrong": a line that is not N=TEXT, an index
// outside 0..7 or given twice, a text longer than its entry holds, a NUL byte, bytes that are
// not valid UTF-8 (overlong forms and encoded surrogates included; the whole file, comments as
// well), in a text a character outside the Basic Multilingual Plane, whose UTF-8 form is not
// the modified UTF-8 that JNI's NewStringUTF reads, and a host name (entries 5 to 7) that the
// host check could never match: one ending in ".jar" names a jar by its file name and holds no
// '/' or '\'; any other names a main class or module and holds no space, '/' or '\'. An
// empty host name is a spare slot. Entry 1, when given, must be the descriptor of the one lookup
// the host check can call, (Ljava/lang/String;)Ljava/lang/String;: a malformed descriptor and one
// of another method are told apart. Messages never quote a text.
#pragma once

#include <string>
#include <string_view>

#include "generator/string_table_texts.h"

namespace tallyvane {

// Parses the bytes of a strings file; fileName only labels the messages. On success texts
// holds all eight entries and the result is true; otherwise error holds the message of the
// first fault and texts may hold part of the file.
bool parseStringsFile(std::string_view content, std::string_view fileName, StringTableTexts& texts,
                      std::string& error);

// Whether a library built from texts could ever serve: entries 0 to 4 are given and at least one
// of the host names 5 to 7. Otherwise false, with a message "FILE: what is missing" in error;
// fileName only labels it. The table command checks this; the reader alone does not.
bool checkStringsServe(const StringTableTexts& texts, std::string_view fileName,
                       std::string& error);

// Reads the file at path and parses it; a file that cannot be read gives a message naming path.
bool readStringsFile(const std::string& path, StringTableTexts& texts, std::string& error);

}  // namespace tallyvane
