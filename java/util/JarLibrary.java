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
final class JarLibrary implements Runnable {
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

    /** The SHA-256 of bytes, once hashed; the thread that hashes it meanwhile. */
    private byte[] sha256;
    private Thread hashing;

    /**
     * Starts hashing the jar's copy on a thread of its own, where the manifest records it: the
     * unpacking goes on meanwhile, and the unpacked file is held to this copy byte for byte.
     */
    void startHashing() {
        if (!recorded()) return;
        try {
            Thread thread = new Thread(this, "tallyvane-natives-hash");
            thread.setDaemon(true);
            thread.start();
            hashing = thread;
        } catch (RuntimeException | OutOfMemoryError e) {
            hashing = null;  // hashed where it is needed instead
        }
    }

    @Override
    public void run() {
        sha256 = sha256(bytes, bytes.length);
    }

    /**
     * What makes the jar's copy, which the unpacked file was found to hold, differ from the
     * record's SHA-256, or null.
     */
    String hashMismatch() {
        if (!recorded()) return null;
        boolean interrupted = false;
        for (Thread thread = hashing; thread != null && thread.isAlive(); ) {
            try {
                thread.join();
            } catch (InterruptedException e) {
                interrupted = true;
            }
        }
        if (interrupted) Thread.currentThread().interrupt();
        if (sha256 == null) run();
        String sha = hex(sha256);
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
     * costs a launch more than hashing the library. Eight rounds unrolled, sixteen to a call: C1
     * compiles them within a few dozen blocks, and none of its methods is called or loops often
     * enough for C2 (each has a branch to profile: a method without one goes to C2 at once),
     * whose compile a JVM that exits soon after would wait for.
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
        int[] s = new int[8];
        int[] w = new int[64];
        int full = length / 64;
        for (int b = 0; b < full; b++) block(h, s, w, data, b * 64);
        // The rest, 0x80, zeros and the length in bits: one block or two.
        byte[] tail = new byte[128];
        int rest = length - full * 64;
        System.arraycopy(data, full * 64, tail, 0, rest);
        tail[rest] = (byte) 0x80;
        int end = rest + 9 <= 64 ? 64 : 128;
        long bits = (long) length * 8;
        for (int i = 0; i < 8; i++) tail[end - 1 - i] = (byte) (bits >>> (8 * i));
        for (int offset = 0; offset < end; offset += 64) block(h, s, w, tail, offset);
        byte[] out = new byte[32];
        for (int i = 0; i < 32; i++) out[i] = (byte) (h[i >> 2] >>> (24 - 8 * (i & 3)));
        return out;
    }

    /** One 64-byte block of in from offset into the hash h (s and w: its working space). */
    private static void block(int[] h, int[] s, int[] w, byte[] in, int offset) {
        w[0] = in[offset] << 24 | (in[offset + 1] & 255) << 16 | (in[offset + 2] & 255) << 8 | (in[offset + 3] & 255);
        w[1] = in[offset + 4] << 24 | (in[offset + 5] & 255) << 16 | (in[offset + 6] & 255) << 8 | (in[offset + 7] & 255);
        w[2] = in[offset + 8] << 24 | (in[offset + 9] & 255) << 16 | (in[offset + 10] & 255) << 8 | (in[offset + 11] & 255);
        w[3] = in[offset + 12] << 24 | (in[offset + 13] & 255) << 16 | (in[offset + 14] & 255) << 8 | (in[offset + 15] & 255);
        w[4] = in[offset + 16] << 24 | (in[offset + 17] & 255) << 16 | (in[offset + 18] & 255) << 8 | (in[offset + 19] & 255);
        w[5] = in[offset + 20] << 24 | (in[offset + 21] & 255) << 16 | (in[offset + 22] & 255) << 8 | (in[offset + 23] & 255);
        w[6] = in[offset + 24] << 24 | (in[offset + 25] & 255) << 16 | (in[offset + 26] & 255) << 8 | (in[offset + 27] & 255);
        w[7] = in[offset + 28] << 24 | (in[offset + 29] & 255) << 16 | (in[offset + 30] & 255) << 8 | (in[offset + 31] & 255);
        w[8] = in[offset + 32] << 24 | (in[offset + 33] & 255) << 16 | (in[offset + 34] & 255) << 8 | (in[offset + 35] & 255);
        w[9] = in[offset + 36] << 24 | (in[offset + 37] & 255) << 16 | (in[offset + 38] & 255) << 8 | (in[offset + 39] & 255);
        w[10] = in[offset + 40] << 24 | (in[offset + 41] & 255) << 16 | (in[offset + 42] & 255) << 8 | (in[offset + 43] & 255);
        w[11] = in[offset + 44] << 24 | (in[offset + 45] & 255) << 16 | (in[offset + 46] & 255) << 8 | (in[offset + 47] & 255);
        w[12] = in[offset + 48] << 24 | (in[offset + 49] & 255) << 16 | (in[offset + 50] & 255) << 8 | (in[offset + 51] & 255);
        w[13] = in[offset + 52] << 24 | (in[offset + 53] & 255) << 16 | (in[offset + 54] & 255) << 8 | (in[offset + 55] & 255);
        w[14] = in[offset + 56] << 24 | (in[offset + 57] & 255) << 16 | (in[offset + 58] & 255) << 8 | (in[offset + 59] & 255);
        w[15] = in[offset + 60] << 24 | (in[offset + 61] & 255) << 16 | (in[offset + 62] & 255) << 8 | (in[offset + 63] & 255);
        schedule(w, 16);
        schedule(w, 32);
        schedule(w, 48);
        System.arraycopy(h, 0, s, 0, 8);
        rounds(s, w, 0);
        rounds(s, w, 16);
        rounds(s, w, 32);
        rounds(s, w, 48);
        h[0] += s[0];
        h[1] += s[1];
        h[2] += s[2];
        h[3] += s[3];
        h[4] += s[4];
        h[5] += s[5];
        h[6] += s[6];
        h[7] += s[7];
    }

    /** Sixteen rounds from round t on the working state s (a to h), eight at a time. */
    private static void rounds(int[] s, int[] w, int t) {
        int a = s[0], b = s[1], c = s[2], d = s[3], e = s[4], f = s[5], g = s[6], h = s[7];
        for (int end = t + 16; t < end; t += 8) {
            h += ((e >>> 6 | e << 26) ^ (e >>> 11 | e << 21) ^ (e >>> 25 | e << 7)) + (g ^ (e & (f ^ g))) + K[t] + w[t];
            d += h;
            h += ((a >>> 2 | a << 30) ^ (a >>> 13 | a << 19) ^ (a >>> 22 | a << 10)) + ((a & b) | (c & (a | b)));
            g += ((d >>> 6 | d << 26) ^ (d >>> 11 | d << 21) ^ (d >>> 25 | d << 7)) + (f ^ (d & (e ^ f))) + K[t + 1] + w[t + 1];
            c += g;
            g += ((h >>> 2 | h << 30) ^ (h >>> 13 | h << 19) ^ (h >>> 22 | h << 10)) + ((h & a) | (b & (h | a)));
            f += ((c >>> 6 | c << 26) ^ (c >>> 11 | c << 21) ^ (c >>> 25 | c << 7)) + (e ^ (c & (d ^ e))) + K[t + 2] + w[t + 2];
            b += f;
            f += ((g >>> 2 | g << 30) ^ (g >>> 13 | g << 19) ^ (g >>> 22 | g << 10)) + ((g & h) | (a & (g | h)));
            e += ((b >>> 6 | b << 26) ^ (b >>> 11 | b << 21) ^ (b >>> 25 | b << 7)) + (d ^ (b & (c ^ d))) + K[t + 3] + w[t + 3];
            a += e;
            e += ((f >>> 2 | f << 30) ^ (f >>> 13 | f << 19) ^ (f >>> 22 | f << 10)) + ((f & g) | (h & (f | g)));
            d += ((a >>> 6 | a << 26) ^ (a >>> 11 | a << 21) ^ (a >>> 25 | a << 7)) + (c ^ (a & (b ^ c))) + K[t + 4] + w[t + 4];
            h += d;
            d += ((e >>> 2 | e << 30) ^ (e >>> 13 | e << 19) ^ (e >>> 22 | e << 10)) + ((e & f) | (g & (e | f)));
            c += ((h >>> 6 | h << 26) ^ (h >>> 11 | h << 21) ^ (h >>> 25 | h << 7)) + (b ^ (h & (a ^ b))) + K[t + 5] + w[t + 5];
            g += c;
            c += ((d >>> 2 | d << 30) ^ (d >>> 13 | d << 19) ^ (d >>> 22 | d << 10)) + ((d & e) | (f & (d | e)));
            b += ((g >>> 6 | g << 26) ^ (g >>> 11 | g << 21) ^ (g >>> 25 | g << 7)) + (a ^ (g & (h ^ a))) + K[t + 6] + w[t + 6];
            f += b;
            b += ((c >>> 2 | c << 30) ^ (c >>> 13 | c << 19) ^ (c >>> 22 | c << 10)) + ((c & d) | (e & (c | d)));
            a += ((f >>> 6 | f << 26) ^ (f >>> 11 | f << 21) ^ (f >>> 25 | f << 7)) + (h ^ (f & (g ^ h))) + K[t + 7] + w[t + 7];
            e += a;
            a += ((b >>> 2 | b << 30) ^ (b >>> 13 | b << 19) ^ (b >>> 22 | b << 10)) + ((b & c) | (d & (b | c)));
        }
        s[0] = a;
        s[1] = b;
        s[2] = c;
        s[3] = d;
        s[4] = e;
        s[5] = f;
        s[6] = g;
        s[7] = h;
    }

    /** Words t to t + 15 of the message schedule, from the sixteen before them, eight at a time. */
    private static void schedule(int[] w, int t) {
        for (int end = t + 16; t < end; t += 8) {
            int x0 = w[t - 15];
            int y0 = w[t - 2];
            w[t] = w[t - 16] + w[t - 7] + ((x0 >>> 7 | x0 << 25) ^ (x0 >>> 18 | x0 << 14) ^ (x0 >>> 3))
                    + ((y0 >>> 17 | y0 << 15) ^ (y0 >>> 19 | y0 << 13) ^ (y0 >>> 10));
            int x1 = w[t - 14];
            int y1 = w[t - 1];
            w[t + 1] = w[t - 15] + w[t - 6] + ((x1 >>> 7 | x1 << 25) ^ (x1 >>> 18 | x1 << 14) ^ (x1 >>> 3))
                    + ((y1 >>> 17 | y1 << 15) ^ (y1 >>> 19 | y1 << 13) ^ (y1 >>> 10));
            int x2 = w[t - 13];
            int y2 = w[t];
            w[t + 2] = w[t - 14] + w[t - 5] + ((x2 >>> 7 | x2 << 25) ^ (x2 >>> 18 | x2 << 14) ^ (x2 >>> 3))
                    + ((y2 >>> 17 | y2 << 15) ^ (y2 >>> 19 | y2 << 13) ^ (y2 >>> 10));
            int x3 = w[t - 12];
            int y3 = w[t + 1];
            w[t + 3] = w[t - 13] + w[t - 4] + ((x3 >>> 7 | x3 << 25) ^ (x3 >>> 18 | x3 << 14) ^ (x3 >>> 3))
                    + ((y3 >>> 17 | y3 << 15) ^ (y3 >>> 19 | y3 << 13) ^ (y3 >>> 10));
            int x4 = w[t - 11];
            int y4 = w[t + 2];
            w[t + 4] = w[t - 12] + w[t - 3] + ((x4 >>> 7 | x4 << 25) ^ (x4 >>> 18 | x4 << 14) ^ (x4 >>> 3))
                    + ((y4 >>> 17 | y4 << 15) ^ (y4 >>> 19 | y4 << 13) ^ (y4 >>> 10));
            int x5 = w[t - 10];
            int y5 = w[t + 3];
            w[t + 5] = w[t - 11] + w[t - 2] + ((x5 >>> 7 | x5 << 25) ^ (x5 >>> 18 | x5 << 14) ^ (x5 >>> 3))
                    + ((y5 >>> 17 | y5 << 15) ^ (y5 >>> 19 | y5 << 13) ^ (y5 >>> 10));
            int x6 = w[t - 9];
            int y6 = w[t + 4];
            w[t + 6] = w[t - 10] + w[t - 1] + ((x6 >>> 7 | x6 << 25) ^ (x6 >>> 18 | x6 << 14) ^ (x6 >>> 3))
                    + ((y6 >>> 17 | y6 << 15) ^ (y6 >>> 19 | y6 << 13) ^ (y6 >>> 10));
            int x7 = w[t - 8];
            int y7 = w[t + 5];
            w[t + 7] = w[t - 9] + w[t] + ((x7 >>> 7 | x7 << 25) ^ (x7 >>> 18 | x7 << 14) ^ (x7 >>> 3))
                    + ((y7 >>> 17 | y7 << 15) ^ (y7 >>> 19 | y7 << 13) ^ (y7 >>> 10));
        }
    }
}
