package tallyvane.release;

import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.MessageDigest;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.jar.Attributes;
import java.util.jar.JarFile;
import java.util.jar.Manifest;
import java.util.zip.ZipEntry;
import java.util.zip.ZipFile;
import java.util.zip.ZipOutputStream;
import tallyvane.testsupport.Responses;
import tallyvane.testsupport.Zips;

/**
 * Copies of the release jar whose library for this platform is not the one packed, each a
 * well-formed zip whose CRC-32 matches what it holds: cut at several lengths, a byte changed,
 * another platform's library under this platform's name, stored and deflated, with the
 * manifest's record, without it and with one made for the bytes it holds. Each runs the demo
 * host as a user starts it (java -cp, no options at all, in a folder of its own, the cache folder
 * of the environment pointed at a folder of the test's) on every JVM given; it must exit with
 * the loader's error naming the jar, the entry and what differs, and leave no crash log, no
 * unpack directory in the temp folder and no cache folder behind. The same jar with its library
 * intact, deflated, must answer.
 *
 *   java -cp <this jar> tallyvane.release.DamagedJars <work folder> <release jar> <entry>
 *        <main class> <more class path> <java>...
 */
public final class DamagedJars {
    private static int failures = 0;

    private DamagedJars() {}

    public static void main(String[] args) throws Exception {
        Path work = Path.of(args[0]).toAbsolutePath();
        Path release = Path.of(args[1]);
        String entry = args[2];
        String main = args[3];
        String more = args[4];
        List<String> javas = new ArrayList<>();
        for (String java : Arrays.asList(args).subList(5, args.length)) {
            if (new File(java).canExecute()) javas.add(java);
            else System.out.println("no JVM at " + java + ": not run there");
        }
        byte[] library;
        List<byte[]> others = new ArrayList<>();
        try (ZipFile zip = new ZipFile(release.toFile())) {
            library = read(zip, zip.getEntry(entry));
            for (ZipEntry e : Collections.list(zip.entries())) {
                if (e.getName().startsWith("tallyvane/natives/") && !e.isDirectory() && !e.getName().equals(entry)) {
                    others.add(read(zip, e));
                }
            }
        }
        deleteTree(work);
        Files.createDirectories(work);
        int n = library.length;
        byte[] changed = library.clone();
        changed[n / 2] ^= 0x01;
        String records = "the jar's manifest records " + n;
        // {name, the library, "stored" or "deflated", the record: "packed" (the release's),
        //  "none" (taken out), "own" (made for these bytes), what standard error must hold (null: it answers)}
        List<Object[]> cases = new ArrayList<>(Arrays.asList(new Object[][] {
            {"intact", library, "deflated", "packed", null},
            {"cut-1000", Arrays.copyOf(library, 1000), "stored", "packed", "it is 1000 bytes long, " + records},
            {"cut-4096", Arrays.copyOf(library, 4096), "deflated", "packed", "it is 4096 bytes long, " + records},
            {"cut-half", Arrays.copyOf(library, n / 2), "stored", "packed", "it is " + n / 2 + " bytes long, " + records},
            {"cut-53248", Arrays.copyOf(library, Math.min(53248, n - 1)), "deflated", "packed", "bytes long, " + records},
            {"cut-one-byte", Arrays.copyOf(library, n - 1), "stored", "packed", "it is " + (n - 1) + " bytes long, " + records},
            {"changed-byte", changed, "stored", "packed", "its SHA-256 is "},
            {"changed-byte-deflated", changed, "deflated", "packed", "its SHA-256 is "},
            {"cut-no-record", Arrays.copyOf(library, n - 4096), "stored", "none", "it is cut short: "},
            {"cut-own-record", Arrays.copyOf(library, 8192), "deflated", "own", "it is cut short: "},
        }));
        for (int i = 0; i < others.size(); i++) {
            byte[] other = others.get(i);
            cases.add(new Object[] {"other-" + i, other, "stored", "packed", "bytes long, " + records});
            String format = other[0] == 'M' && other[1] == 'Z' ? "it is not an ELF file" : "it is built for ";
            cases.add(new Object[] {"other-" + i + "-own-record", other, "deflated", "own", format});
        }
        for (Object[] c : cases) {
            Path jar = work.resolve(c[0] + ".jar");
            repack(release, jar, entry, (byte[]) c[1], c[2].equals("stored"), (String) c[3]);
            for (String java : javas) launch(java, work.resolve(c[0] + "-" + javas.indexOf(java)), jar, entry, main, more, (String) c[4]);
        }
        if (failures > 0) {
            System.out.println(failures + " damaged jar check(s) failed");
            System.exit(1);
        }
        System.out.println("every damaged jar refused, none crashed or left anything; the intact one answered");
    }

    private static void launch(String java, Path folder, Path jar, String entry, String main, String more, String expected)
            throws Exception {
        Files.createDirectories(folder);
        Path cache = Files.createDirectories(folder.resolve("cache"));
        ProcessBuilder builder = new ProcessBuilder(java, "-cp", jar + File.pathSeparator + more, main)
                .directory(folder.toFile()).redirectOutput(folder.resolve("out.txt").toFile())
                .redirectError(folder.resolve("err.txt").toFile());
        builder.environment().put("XDG_CACHE_HOME", cache.toString());
        builder.environment().remove("JAVA_TOOL_OPTIONS");
        builder.environment().remove("JDK_JAVA_OPTIONS");
        Process process = builder.start();
        long pid = process.pid();
        if (!process.waitFor(120, TimeUnit.SECONDS)) {
            process.destroyForcibly();
            check(false, folder + ": the JVM did not end");
            return;
        }
        int status = process.exitValue();
        String out = Files.readString(folder.resolve("out.txt"), StandardCharsets.UTF_8);
        String err = Files.readString(folder.resolve("err.txt"), StandardCharsets.UTF_8);
        String what = folder.getFileName() + " (" + java + ", exit " + status + ")";
        System.out.println("--- " + what + "\n" + out + err);
        if (expected == null) {
            check(status == 0 && out.contains(Responses.ECHO + " "), what + ": the intact jar did not answer");
        } else {
            check(status == 1, what + ": the JVM did not fail with the loader's error");
            for (String part : new String[] {"UnsatisfiedLinkError", entry + " in " + jar + ": ", expected}) {
                check(err.contains(part), what + ": standard error lacks \"" + part + "\"");
            }
        }
        String[] crashLogs = folder.toFile().list((dir, name) -> name.startsWith("hs_err_pid"));
        check(crashLogs.length == 0, what + ": the JVM crashed: " + Arrays.toString(crashLogs));
        String tmp = System.getProperty("java.io.tmpdir");
        String prefix = "tallyvane-natives-" + pid + "-";
        String[] left = new File(tmp).list((dir, name) -> name.startsWith(prefix));
        check(left == null || left.length == 0, what + ": " + tmp + " still holds " + Arrays.toString(left));
        String[] cached = cache.toFile().list();
        check(cached.length == 0, what + ": the cache folder holds " + Arrays.toString(cached));
    }

    /** The release jar with entry's bytes replaced, stored or deflated, its record as asked. */
    private static void repack(Path release, Path jar, String entry, byte[] bytes, boolean stored, String record)
            throws Exception {
        try (JarFile from = new JarFile(release.toFile(), false);
             ZipOutputStream out = new ZipOutputStream(Files.newOutputStream(jar))) {
            Manifest manifest = from.getManifest();
            if (record.equals("none")) {
                manifest.getEntries().remove(entry);
            } else if (record.equals("own")) {
                Attributes own = manifest.getAttributes(entry);
                own.putValue("Tallyvane-Length", Integer.toString(bytes.length));
                StringBuilder hex = new StringBuilder();
                for (byte b : MessageDigest.getInstance("SHA-256").digest(bytes)) hex.append(String.format("%02x", b));
                own.putValue("Tallyvane-SHA-256", hex.toString());
            }
            for (ZipEntry e : Collections.list(from.entries())) {
                byte[] content;
                if (e.getName().equals(JarFile.MANIFEST_NAME)) {
                    ByteArrayOutputStream written = new ByteArrayOutputStream();
                    manifest.write(written);
                    content = written.toByteArray();
                } else {
                    content = e.getName().equals(entry) ? bytes : read(from, e);
                }
                Zips.put(out, e.getName(), content, e.getName().equals(entry) ? stored : e.getMethod() == ZipEntry.STORED);
            }
        }
    }

    private static byte[] read(ZipFile zip, ZipEntry entry) throws IOException {
        try (InputStream in = zip.getInputStream(entry)) {
            return in.readAllBytes();
        }
    }

    private static void check(boolean ok, String what) {
        if (!ok) {
            System.out.println("FAILED: " + what);
            failures++;
        }
    }

    private static void deleteTree(Path root) throws IOException {
        if (!Files.exists(root)) return;
        try (var paths = Files.walk(root)) {
            for (Path p : (Iterable<Path>) paths.sorted(Collections.reverseOrder())::iterator) Files.delete(p);
        }
    }
}
