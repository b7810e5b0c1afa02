# cmake -DDIST=<folder> -DFILES=<name>;... -P sha256sums.cmake
# Writes DIST/SHA256SUMS in the format of sha256sum, so that `sha256sum -c SHA256SUMS` in DIST
# checks every file.
cmake_minimum_required(VERSION 3.25)
set(lines "")
foreach(name IN LISTS FILES)
  file(SHA256 "${DIST}/${name}" hash)
  string(APPEND lines "${hash}  ${name}\n")
endforeach()
file(WRITE "${DIST}/SHA256SUMS" "${lines}")
