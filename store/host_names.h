// The host names of entries 5 to 7: which launcher commands each accepts, and which names no
// launch could ever match. One header for both, over the same jar path, so that the build refuses
// exactly the names the host check could never accept.
#pragma once

#include <cstddef>
#include <string_view>

namespace tallyvane {

// A name that ends in ".jar" names a jar file; any other a main class or a module.
bool namesAJar(std::string_view name);

// Whether a launcher command (sun.java.command: the main class or `-jar` path, then the
// arguments) names the host that name accepts. A jar name matches the file name of the jar
// path, from any folder and in either separator; any other name matches the command's first
// word whole, or the main class of a `module/main.Class` launch.
bool namesHost(std::string_view command, std::string_view name);

// The part of command that namesHost compares with name: the jar path's file name for a jar
// name, the main class of the first word for any other.
std::string_view launchedName(std::string_view command, std::string_view name);

// The jar path of a `java -jar` command: up to the first ".jar" that ends the text or is
// followed by a space, since the path itself may hold spaces and the arguments follow it.
// Empty when there is none.
std::string_view jarPath(std::string_view command);

// The offset of the first byte that keeps name from matching any launch, or npos: a folder
// separator in a jar name, the space after a ".jar" inside one (where a jar path ends), or a
// space or separator in a class or module name. For the build alone, which refuses such names
// (generator/unmatchable_names.cpp, not in the shipped library).
std::size_t unmatchableAt(std::string_view name);

}  // namespace tallyvane
