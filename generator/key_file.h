// Reading a key from a key file: the one way the build's tools take a key, so that it never
// stands on a command line, in the environment or in a tool's own binary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tallyvane {

// Reads the key file at path: 32, 48 or 64 hexadecimal digits (byte 0 first, either case), then
// nothing but an optional line break, as `openssl rand -hex 16 > FILE` writes it. bytesAllowed
// lists the key lengths the caller takes, in bytes, ended by 0. On POSIX the file must be a
// regular file that only its owner can read or write (chmod 600). Fills key (room for 32 bytes)
// and keyBytes and returns true; otherwise returns false with error saying what is wrong (the
// file's name, its mode, the length or the position of a bad character), never any part of
// its content.
bool readKeyFile(const char* path, const std::size_t* bytesAllowed, std::uint8_t* key,
                 std::size_t& keyBytes, std::string& error);

// The same for the library key: exactly 16 bytes.
bool readLibraryKeyFile(const char* path, std::uint8_t* key, std::string& error);

}  // namespace tallyvane
