package util;

import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.net.URL;
import java.util.jar.Attributes;
import java.util.jar.JarFile;
import java.util.jar.Manifest;
import java.util.zip.CRC32;
import java.util.zip.ZipEntry;

/**
 * The jar the loader came from: the library it carries, what the jar's manifest records of it,
 * and whether it loads only that one.
 */
final class JarLibrary {
    /**
     * The manifest attribute by which a release that pins a signing certificate marks its jar:
     * such a jar loads only the natives it carries. The vendor's signature covers the manifest's
     * main section, so the mark cannot be taken out of a signed jar that still loads.
     */
    static final String NATIVES_ATTRIBUTE = "Tallyvane-Natives";
    static final String CARRIED_ONLY = "carried only";
    /**
     * The attributes of a library's own manifest section (Name: tallyvane/natives/...) in which
     * the release records its length in bytes and its SHA-256 in hex: in the manifest, a signed
     * jar's record is covered by its signature.
     */
    static final String LENGTH_ATTRIBUTE = "Tallyvane-Length";
    static final String SHA256_ATTRIBUTE = "Tallyvane-SHA-256";

    /** The library's bytes, as the jar holds them (checked against its CRC-32). */
    final byte[] bytes;
    /** Where it came from, for errors: the jar file, or null for a class folder. */
    final File jar;
    /** The record's length and SHA-256 as the manifest writes them; null where it has none. */
    final String recordedLength;
    final String recordedSha256;

    private JarLibrary(byte[] bytes, File jar, Attributes record) {
        this.bytes = bytes;
        this.jar = jar;
        this.recordedLength = record == null ? null : record.getValue(LENGTH_ATTRIBUTE);
        this.recordedSha256 = record == null ? null : record.getValue(SHA256_ATTRIBUTE);
    }

    /**
     * Whether the jar is marked to load only the natives it carries. A jar that cannot be read
     * counts as marked: it can give no library either way, and no other may stand in for it.
     */
    static boolean carriesOnlyItsOwn(File jar) {
        if (jar == null) return false;
        try (JarFile file = new JarFile(jar, false)) {
            Manifest manifest = file.getManifest();
            return manifest != null && CARRIED_ONLY.equals(manifest.getMainAttributes().getValue(NATIVES_ATTRIBUTE));
        } catch (IOException | SecurityException e) {
            return true;
        }
    }

    /**
     * The whole resource, checked against the CRC-32 the jar records for it, with its manifest
     * record; null when it is not there. Read from this class's own jar file where it has one,
     * which the class loader holds open already, rather than through a jar: URL and its
     * connection classes.
     */
    static JarLibrary read(String resource) throws IOException {
        File jar = ownJar();
        if (jar == null) {
            try (InputStream in = JarLibrary.class.getResourceAsStream("/" + resource)) {
                return in == null ? null : new JarLibrary(in.readAllBytes(), null, null);
            }
        }
        try (JarFile zip = new JarFile(jar, false)) {
            ZipEntry entry = zip.getEntry(resource);
            if (entry == null) return null;
            long size = entry.getSize();
            byte[] bytes;
            try (InputStream in = zip.getInputStream(entry)) {
                bytes = size < 0 || size > Integer.MAX_VALUE - 8 ? in.readAllBytes() : readFully(in, (int) size);
            }
            if (entry.getCrc() != -1 && entry.getCrc() != crc32(bytes, bytes.length)) {
                throw new IOException("the jar's copy in " + jar + " is corrupt: its CRC-32 differs from the one the jar records");
            }
            Manifest manifest = zip.getManifest();
            return new JarLibrary(bytes, jar, manifest == null ? null : manifest.getAttributes(resource));
        }
    }

    /** Whether the manifest records this library: an old jar's, or a repack's, may not. */
    boolean recorded() {
        return recordedLength != null || recordedSha256 != null;
    }

    /**
     * What makes the jar's copy differ from the record before it is unpacked, or null: only its
     * length can be told without hashing it, and a copy cut short must never be mapped.
     */
    String lengthMismatch() {
        if (!recorded()) return null;
        if (recordedLength == null || recordedSha256 == null) return "the manifest's record of it lacks " + (recordedLength == null ? LENGTH_ATTRIBUTE : SHA256_ATTRIBUTE);
        if (!recordedLength.equals(Integer.toString(bytes.length))) {
            return "it is " + bytes.length + " bytes long, the jar's manifest records " + recordedLength;
        }
        return null;
    }

    /** What makes the unpacked file (found, length bytes) differ from the record's SHA-256, or null. */
    String hashMismatch(byte[] found, int length) {
        if (!recorded()) return null;
        String sha = hex(sha256(found, length));
        if (!sha.equalsIgnoreCase(recordedSha256)) {
            return "its SHA-256 is " + sha + ", the jar's manifest records " + recordedSha256;
        }
        return null;
    }

    /**
     * What makes bytes no library the system's loader can map for os and arch, or null: the
     * format (ELF on Linux, PE on Windows), the processor, and every part the headers name lying
     * inside the file. A file cut short would have the loader touch pages past its end, which
     * kills the JVM (SIGBUS) instead of failing the load. Other systems' formats are not looked at.
     */
    static String unfit(byte[] bytes, int length, String os, String arch) {
        if (os.equals("linux")) return unfitElf(bytes, length, arch);
        if (os.equals("windows")) return unfitPe(bytes, length, arch);
        return null;
    }

    private static String unfitElf(byte[] b, int length, String arch) {
        if (length < 64 || b[0] != 0x7f || b[1] != 'E' || b[2] != 'L' || b[3] != 'F') {
            return "it is not an ELF file (" + length + " bytes)";
        }
        if (b[4] != 2 || b[5] != 1) return "it is not a 64-bit little-endian ELF file";
        if (le(b, 16, 2) != 3) return "it is not a shared library (ELF type " + le(b, 16, 2) + ")";
        long machine = le(b, 18, 2);
        long expected = arch.equals("x86_64") ? 62 : arch.equals("aarch64") ? 183 : machine;
        if (machine != expected) return "it is built for " + machineName(machine, 62, 183) + ", not " + arch;
        long phoff = le(b, 32, 8);
        long shoff = le(b, 40, 8);
        long phentsize = le(b, 54, 2);
        long phnum = le(b, 56, 2);
        long shentsize = le(b, 58, 2);
        long shnum = le(b, 60, 2);
        String cut = beyond("its program header table", phoff, phnum * phentsize, length);
        if (cut != null) return cut;
        if (phentsize < 56) return "its program headers are " + phentsize + " bytes each, not 56";
        for (long i = 0; i < phnum; i++) {
            int at = (int) (phoff + i * phentsize);
            cut = beyond("its segment " + i, le(b, at + 8, 8), le(b, at + 32, 8), length);
            if (cut != null) return cut;
        }
        return shoff == 0 ? null : beyond("its section header table", shoff, shnum * shentsize, length);
    }

    private static String unfitPe(byte[] b, int length, String arch) {
        if (length < 64 || b[0] != 'M' || b[1] != 'Z') return "it is not a PE file (" + length + " bytes)";
        long pe = le(b, 0x3c, 4);
        String cut = beyond("its PE header", pe, 24, length);
        if (cut != null) return cut;
        int at = (int) pe;
        if (b[at] != 'P' || b[at + 1] != 'E' || b[at + 2] != 0 || b[at + 3] != 0) return "it is not a PE file";
        long machine = le(b, at + 4, 2);
        long expected = arch.equals("x86_64") ? 0x8664 : arch.equals("aarch64") ? 0xaa64 : machine;
        if (machine != expected) return "it is built for " + machineName(machine, 0x8664, 0xaa64) + ", not " + arch;
        long sections = le(b, at + 6, 2);
        long table = pe + 24 + le(b, at + 20, 2);
        cut = beyond("its section table", table, sections * 40, length);
        if (cut != null) return cut;
        for (long i = 0; i < sections; i++) {
            int section = (int) (table + i * 40);
            cut = beyond("its section " + i, le(b, section + 20, 4), le(b, section + 16, 4), length);
            if (cut != null) return cut;
        }
        return null;
    }

    /** Where a part of size bytes from offset does not lie within length: the file is cut short. */
    private static String beyond(String part, long offset, long size, int length) {
        if (offset >= 0 && size >= 0 && offset <= length && size <= length - offset) return null;
        return "it is cut short: " + part + " ends at byte " + Long.toUnsignedString(offset + size) + " of a "
                + length + "-byte file";
    }

    private static String machineName(long machine, long x86_64, long aarch64) {
        return machine == x86_64 ? "x86_64" : machine == aarch64 ? "aarch64" : "machine " + machine;
    }

    /** The little-endian unsigned number of size bytes at offset (8 bytes: as a long, maybe negative). */
    private static long le(byte[] b, int offset, int size) {
        long value = 0;
        for (int i = size - 1; i >= 0; i--) value = value << 8 | (b[offset + i] & 255);
        return value;
    }

    /** Exactly size bytes, the size the jar records: a shorter entry is an error. */
    private static byte[] readFully(InputStream in, int size) throws IOException {
        byte[] bytes = new byte[size];
        int length = 0;
        for (int n; length < size && (n = in.read(bytes, length, size - length)) > 0; ) length += n;
        if (length != size || in.read() != -1) throw new IOException("the jar's copy is not the size the jar records");
        return bytes;
    }

    /** The jar file this class came from, or null (a folder of classes, a module image). */
    static File ownJar() {
        try {
            java.security.CodeSource source = JarLibrary.class.getProtectionDomain().getCodeSource();
            URL location = source == null ? null : source.getLocation();
            if (location == null || !location.getProtocol().equals("file")) return null;
            File file = new File(location.toURI());
            return file.isFile() ? file : null;
        } catch (java.net.URISyntaxException | IllegalArgumentException | SecurityException e) {
            return null;
        }
    }

    static long crc32(byte[] bytes, int length) {
        CRC32 crc = new CRC32();
        crc.update(bytes, 0, length);
        return crc.getValue();
    }

    static String hex(byte[] bytes) {
        StringBuilder hex = new StringBuilder(bytes.length * 2);
        for (byte b : bytes) hex.append(Character.forDigit((b >> 4) & 15, 16)).append(Character.forDigit(b & 15, 16));
        return hex.toString();
    }

    /*
     * SHA-256 of its own: MessageDigest would first set up the JDK's security providers, which
     * costs a launch more than hashing the library. Each block in a call of its own, rotations
     * spelled out: the JIT compiles it within a few blocks, and the interpreter calls nothing.
     */
    private static final int[] K = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
    };

    static byte[] sha256(byte[] data, int length) {
        int[] h = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
        int[] w = new int[64];
        int full = length / 64;
        for (int b = 0; b < full; b++) block(h, w, data, b * 64);
        // The rest, 0x80, zeros and the length in bits: one block or two.
        byte[] tail = new byte[128];
        int rest = length - full * 64;
        System.arraycopy(data, full * 64, tail, 0, rest);
        tail[rest] = (byte) 0x80;
        int end = rest + 9 <= 64 ? 64 : 128;
        long bits = (long) length * 8;
        for (int i = 0; i < 8; i++) tail[end - 1 - i] = (byte) (bits >>> (8 * i));
        for (int offset = 0; offset < end; offset += 64) block(h, w, tail, offset);
        byte[] out = new byte[32];
        for (int i = 0; i < 32; i++) out[i] = (byte) (h[i >> 2] >>> (24 - 8 * (i & 3)));
        return out;
    }

    private static void block(int[] h, int[] w, byte[] in, int offset) {
        for (int t = 0; t < 16; t++, offset += 4) {
            w[t] = (in[offset] << 24) | ((in[offset + 1] & 255) << 16) | ((in[offset + 2] & 255) << 8) | (in[offset + 3] & 255);
        }
        for (int t = 16; t < 64; t++) {
            int x = w[t - 15];
            int y = w[t - 2];
            w[t] = w[t - 16] + w[t - 7] + ((x >>> 7 | x << 25) ^ (x >>> 18 | x << 14) ^ (x >>> 3))
                    + ((y >>> 17 | y << 15) ^ (y >>> 19 | y << 13) ^ (y >>> 10));
        }
        int a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
        for (int t = 0; t < 64; t++) {
            int t1 = k + ((e >>> 6 | e << 26) ^ (e >>> 11 | e << 21) ^ (e >>> 25 | e << 7)) + ((e & f) ^ (~e & g)) + K[t] + w[t];
            int t2 = ((a >>> 2 | a << 30) ^ (a >>> 13 | a << 19) ^ (a >>> 22 | a << 10)) + ((a & b) ^ (a & c) ^ (b & c));
            k = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
        h[5] += f;
        h[6] += g;
        h[7] += k;
    }
}
