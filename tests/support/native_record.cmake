# cmake -DLIBRARY=<file> -DENTRY=<its name in the jar> -DOUTPUT=<manifest file> -P native_record.cmake
#
# The manifest section the release's packer writes for a native (its length and SHA-256), for a
# test that puts another library into a copy of the release jar with `jar --update --manifest`,
# as a vendor's repack that keeps the loader's check must.
cmake_minimum_required(VERSION 3.25)
file(SIZE "${LIBRARY}" length)
file(SHA256 "${LIBRARY}" sha256)
# An empty main section first: the jar tool merges the file's sections into the jar's manifest.
file(WRITE "${OUTPUT}" "\nName: ${ENTRY}\nTallyvane-Length: ${length}\nTallyvane-SHA-256: ${sha256}\n")
