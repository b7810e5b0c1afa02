package util;

import static util.LoaderCheck.check;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.MessageDigest;
import java.util.Arrays;
import java.util.jar.Attributes;
import java.util.zip.ZipEntry;

/**
 * A jar whose library is not the one the release packed: cut short, a byte changed, another
 * processor's, or empty, each in a well-formed zip whose CRC-32 matches the bytes it holds. The
 * loader refuses it with the jar, the entry and what differs, before the system's loader maps
 * it (which, cut short, kills the JVM), tries no other folder for it, and leaves no folder it
 * made behind. The record's SHA-256 is the loader's own, so it is held against the JDK's.
 *
 *   java -Dtallyvane.loadertest.library=... -Dtallyvane.loadertest.unresolved=...
 *        -cp <service jar>:<this jar> util.DamagedLibraryTest
 */
public final class DamagedLibraryTest {
    private DamagedLibraryTest() {}

    private static final String RESOURCE = "tallyvane/natives/linux-x86_64/libtallyvane.so";

    public static void main(String[] args) throws Exception {
        byte[] shipped = Files.readAllBytes(Path.of(System.getProperty("tallyvane.loadertest.library")));
        byte[] unresolved = Files.readAllBytes(Path.of(System.getProperty("tallyvane.loadertest.unresolved")));
        sha256(shipped);
        headers(shipped);
        jars(shipped, unresolved);
        propertyFile(shipped);
        LoaderCheck.finish("the damaged libraries");
    }

    // Every length around the padding's one- and two-block cases, and a whole library.
    private static void sha256(byte[] shipped) throws Exception {
        MessageDigest jdk = MessageDigest.getInstance("SHA-256");
        int[] lengths = {0, 1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, shipped.length};
        for (int length : lengths) {
            byte[] data = length == shipped.length ? shipped : new byte[length];
            if (data != shipped) for (int i = 0; i < length; i++) data[i] = (byte) (i * 31 + 7);
            String ours = JarLibrary.hex(JarLibrary.sha256(data, length));
            String theirs = JarLibrary.hex(jdk.digest(data));
            check(ours.equals(theirs), "SHA-256 of " + length + " bytes: " + ours + ", the JDK's " + theirs);
        }
    }

    // The headers: every cut of the library, another processor's, not a library at all; the PE
    // of a DLL likewise.
    private static void headers(byte[] shipped) {
        check(JarLibrary.unfit(shipped, shipped.length, "linux", "x86_64") == null,
                "the shipped library is refused: " + JarLibrary.unfit(shipped, shipped.length, "linux", "x86_64"));
        for (int length = 0; length < shipped.length; length++) {
            String fault = JarLibrary.unfit(Arrays.copyOf(shipped, length), length, "linux", "x86_64");
            if (fault == null || !(fault.contains("cut short") || fault.contains("not an ELF file"))) {
                check(false, "the library cut to " + length + " bytes: " + fault);
                break;
            }
        }
        byte[] arm = shipped.clone();
        arm[18] = (byte) 183;
        byte[] dll = pe(0x8664, 3);
        Object[][] cases = {
            {shipped, "linux", "aarch64", "it is built for x86_64, not aarch64"},
            {arm, "linux", "x86_64", "it is built for aarch64, not x86_64"},
            {Arrays.copyOf(shipped, 4096), "linux", "x86_64", "it is cut short: its segment "},
            {Arrays.copyOf(shipped, 40), "linux", "x86_64", "it is not an ELF file (40 bytes)"},
            {new byte[0], "linux", "x86_64", "it is not an ELF file (0 bytes)"},
            {"#!/bin/sh\necho not a library\n".getBytes(StandardCharsets.US_ASCII), "linux", "x86_64", "not an ELF file"},
            {dll, "windows", "x86_64", null},
            {dll, "windows", "aarch64", "it is built for x86_64, not aarch64"},
            {pe(0xaa64, 3), "windows", "x86_64", "it is built for aarch64, not x86_64"},
            {Arrays.copyOf(dll, dll.length - 1), "windows", "x86_64", "it is cut short: its section 2 ends at byte " + dll.length},
            {Arrays.copyOf(dll, 300), "windows", "x86_64", "it is cut short: its section table"},
            {shipped, "windows", "x86_64", "it is not a PE file"},
            {dll, "linux", "x86_64", "it is not an ELF file"},
            {new byte[0], "darwin", "aarch64", null},
        };
        for (Object[] c : cases) {
            byte[] bytes = (byte[]) c[0];
            String fault = JarLibrary.unfit(bytes, bytes.length, (String) c[1], (String) c[2]);
            String what = bytes.length + " bytes as " + c[1] + "-" + c[2];
            check(c[3] == null ? fault == null : fault != null && fault.contains((String) c[3]),
                    what + ": expected " + c[3] + ", got " + fault);
        }
    }

    // The file of -Dtallyvane.library.path, cut short or another processor's: named, never mapped.
    private static void propertyFile(byte[] shipped) throws Exception {
        Path root = LoaderCheck.scratch();
        byte[] arm = shipped.clone();
        arm[18] = (byte) 183;
        Object[][] cases = {
            {Arrays.copyOf(shipped, 30000), "it is cut short: its segment "},
            {arm, "it is built for aarch64, not x86_64"},
        };
        try {
            Path jar = root.resolve("no-natives.jar");
            LoaderCheck.nativesJar(jar, "tallyvane/natives/linux-x86_64/other.so", shipped, ZipEntry.STORED, null);
            for (int i = 0; i < cases.length; i++) {
                Path file = root.resolve("lib" + i + ".so");
                Files.write(file, (byte[]) cases[i][0]);
                System.setProperty(VekNativeService.LIBRARY_PATH_PROPERTY, file.toString());
                String message = LoaderCheck.loadFrom(jar, "Linux", "amd64", false);
                String expected = "1) the file named by -Dtallyvane.library.path, " + file + ": " + cases[i][1];
                check(message != null && message.contains(expected), "property file " + i + ": the error lacks \""
                        + expected + "\": " + message);
            }
        } finally {
            System.clearProperty(VekNativeService.LIBRARY_PATH_PROPERTY);
            LoaderCheck.removeTree(root);
        }
    }

    /** A PE file of machine with sections, each 512 bytes of raw data after the headers. */
    private static byte[] pe(int machine, int sections) {
        int table = 64 + 24 + 240;
        int data = 1024;
        byte[] b = new byte[data + sections * 512];
        b[0] = 'M';
        b[1] = 'Z';
        b[0x3c] = 64;
        b[64] = 'P';
        b[65] = 'E';
        b[68] = (byte) machine;
        b[69] = (byte) (machine >> 8);
        b[70] = (byte) sections;
        b[84] = (byte) 240;
        for (int i = 0; i < sections; i++) {
            int at = table + i * 40;
            int size = 512;
            int pointer = data + i * 512;
            b[at + 16] = (byte) size;
            b[at + 17] = (byte) (size >> 8);
            b[at + 20] = (byte) pointer;
            b[at + 21] = (byte) (pointer >> 8);
        }
        return b;
    }

    /** The record the release writes for bytes, or one with the given fields (null: left out). */
    private static Attributes record(String length, String sha256) {
        Attributes record = new Attributes();
        if (length != null) record.putValue(JarLibrary.LENGTH_ATTRIBUTE, length);
        if (sha256 != null) record.putValue(JarLibrary.SHA256_ATTRIBUTE, sha256);
        return record;
    }

    private static Attributes recordOf(byte[] bytes) throws Exception {
        return record(Integer.toString(bytes.length), JarLibrary.hex(MessageDigest.getInstance("SHA-256").digest(bytes)));
    }

    // Each jar loaded by the loader from a class loader of its own, the temp and cache folders
    // not there yet: a jar that loads leaves the private directory's folders, one that fails
    // leaves nothing, and none but a folder's refusal sends the loader on to the cache folder.
    private static void jars(byte[] shipped, byte[] unresolved) throws Exception {
        Attributes packed = recordOf(shipped);
        String sha = packed.getValue(JarLibrary.SHA256_ATTRIBUTE);
        byte[] changed = shipped.clone();
        changed[shipped.length / 2] ^= 0x40;
        byte[] arm = shipped.clone();
        arm[18] = (byte) 183;
        int n = shipped.length;
        int stored = ZipEntry.STORED;
        int deflated = ZipEntry.DEFLATED;
        // {name, the jar's library, how it is entered, the manifest's record (null: no manifest),
        //  what the error holds (null: loaded)}
        Object[][] cases = {
            {"as packed, stored", shipped, stored, packed, null},
            {"as packed, deflated", shipped, deflated, packed, null},
            {"no manifest", shipped, stored, null, null},
            {"cut to 1000 bytes", Arrays.copyOf(shipped, 1000), stored, packed,
             "it is 1000 bytes long, the jar's manifest records " + n},
            {"cut to 53248 bytes, deflated", Arrays.copyOf(shipped, 53248), deflated, packed,
             "it is 53248 bytes long, the jar's manifest records " + n},
            {"one byte short", Arrays.copyOf(shipped, n - 1), stored, packed,
             "it is " + (n - 1) + " bytes long, the jar's manifest records " + n},
            {"a changed byte", changed, stored, packed, "the jar's manifest records " + sha},
            {"a changed byte, deflated", changed, deflated, packed, "its SHA-256 is "},
            {"another processor's, under the record of this one's", arm, stored, packed, "it is built for aarch64, not x86_64"},
            {"another processor's, its own record", arm, deflated, recordOf(arm), "it is built for aarch64, not x86_64"},
            {"a record without its hash", shipped, stored, record(Integer.toString(n), null), "lacks Tallyvane-SHA-256"},
            {"a record of another length", shipped, stored, record("1", sha), "it is " + n + " bytes long, the jar's manifest records 1"},
            {"cut to 20000 bytes, no record", Arrays.copyOf(shipped, 20000), deflated, record(null, null), "it is cut short: "},
            {"cut to 4000 bytes, no manifest", Arrays.copyOf(shipped, 4000), stored, null, "it is cut short: "},
            {"empty, no manifest", new byte[0], stored, null, "it is not an ELF file (0 bytes)"},
            {"a library the system's loader refuses", unresolved, stored, recordOf(unresolved),
             "undefined symbol: tallyvane_loader_test_missing"},
        };
        Path root = LoaderCheck.scratch();
        String home = System.getProperty("user.home");
        Path tmp = root.resolve("tmp").resolve("deeper");
        Path cache = root.resolve("home");
        try {
            for (int i = 0; i < cases.length; i++) {
                Object[] c = cases[i];
                Path jar = root.resolve("natives" + i + ".jar");
                LoaderCheck.nativesJar(jar, RESOURCE, (byte[]) c[1], (Integer) c[2], (Attributes) c[3]);
                System.setProperty(VekNativeService.TMPDIR_PROPERTY, tmp.toString());
                System.setProperty("user.home", cache.toString());
                String message = LoaderCheck.loadFrom(jar, "Linux", "amd64", false);
                String what = "jar " + i + " (" + c[0] + ")";
                System.out.println(what + ": " + (message == null ? "loaded" : message));
                String expected = (String) c[4];
                if (expected == null) {
                    check(message == null, what + ": did not load: " + message);
                    check(Files.isDirectory(tmp) && tmp.toFile().list().length == 0, what + ": the temp folder holds "
                            + Arrays.toString(tmp.toFile().list()));
                } else {
                    check(message != null && message.contains(expected), what + ": the error lacks \"" + expected + "\": " + message);
                    if (message == null) continue;
                    check(message.contains(RESOURCE + " in " + jar) || message.contains(RESOURCE + " unpacked into " + tmp),
                            what + ": the error does not name the jar and the entry: " + message);
                    check(!message.contains("the user's cache folder") && !message.contains("-Dtallyvane.tmpdir=<folder>"),
                            what + ": the library's own fault sent the loader to another folder: " + message);
                    check(!Files.exists(root.resolve("tmp")) && !Files.exists(cache),
                            what + ": a folder the loader made is left: " + Files.exists(root.resolve("tmp")) + ", " + Files.exists(cache));
                }
                if (Files.exists(root.resolve("tmp"))) LoaderCheck.removeTree(root.resolve("tmp"));
                Files.delete(jar);
            }
        } finally {
            System.clearProperty(VekNativeService.TMPDIR_PROPERTY);
            System.setProperty("user.home", home);
            LoaderCheck.removeTree(root);
        }
    }
}
