package util;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.channels.FileChannel;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.Comparator;
import java.util.stream.Stream;

/**
 * The loader's rules: the platform folder for what Linux, Windows and macOS JVMs report, the
 * error when every place fails, the unpack directory, and the clearing of stale unpack
 * directories, musl (the jar's Linux library loaded, and the error where it fails), the check
 * of the unpacked file. In package util for the
 * loader's package-private parts; using NativeLoader does not run VekNativeService's static
 * initialiser.
 *
 *   java -cp <service jar>:<this jar> util.LoaderTest
 *   java -cp ... util.LoaderTest hold LOCK_FILE   (helper: holds the lock until stdin closes)
 */
public final class LoaderTest {
    private static int failures = 0;

    private LoaderTest() {}

    private static void check(boolean ok, String what) {
        if (!ok) {
            System.out.println("FAILED: " + what);
            failures++;
        }
    }

    public static void main(String[] args) throws Exception {
        if (args.length == 2 && args[0].equals("hold")) {
            hold(Path.of(args[1]));
            return;
        }
        platformFolders();
        errorMessage();
        privateDirectory();
        staleDirectories();
        staleLinuxDirectories();
        unknownSystems();
        muslSystems();
        loaderWords();
        unpackedFile();
        carriedOnly();
        if (failures > 0) {
            System.out.println(failures + " check(s) failed");
            System.exit(1);
        }
        System.out.println("all loader checks passed");
    }

    // os.name and os.arch as the JVMs of each platform report them.
    private static final String[][] PLATFORMS = {
        {"Linux", "amd64", "tallyvane/natives/linux-x86_64/libtallyvane.so"},
        {"Linux", "x86_64", "tallyvane/natives/linux-x86_64/libtallyvane.so"},
        {"Linux", "aarch64", "tallyvane/natives/linux-aarch64/libtallyvane.so"},
        {"Windows 10", "amd64", "tallyvane/natives/windows-x86_64/tallyvane.dll"},
        {"Windows 11", "amd64", "tallyvane/natives/windows-x86_64/tallyvane.dll"},
        {"Windows Server 2022", "amd64", "tallyvane/natives/windows-x86_64/tallyvane.dll"},
        {"Windows 11", "aarch64", "tallyvane/natives/windows-aarch64/tallyvane.dll"},
        {"Mac OS X", "aarch64", "tallyvane/natives/macos-aarch64/libtallyvane.dylib"},
        {"Mac OS X", "arm64", "tallyvane/natives/macos-aarch64/libtallyvane.dylib"},
        {"Mac OS X", "x86_64", "tallyvane/natives/macos-x86_64/libtallyvane.dylib"},
    };

    private static void platformFolders() {
        for (String[] p : PLATFORMS) {
            String got = NativeLoader.resource(p[0], p[1]);
            check(got.equals(p[2]), p[0] + "/" + p[1] + " gives " + got + ", expected " + p[2]);
        }
    }

    private static void errorMessage() {
        String missing = Path.of("no-such-dir", "libtallyvane.so").toAbsolutePath().toString();
        for (String property : new String[] {null, missing}) {
            if (property == null) {
                System.clearProperty(VekNativeService.LIBRARY_PATH_PROPERTY);
            } else {
                System.setProperty(VekNativeService.LIBRARY_PATH_PROPERTY, property);
            }
            String message = null;
            try {
                NativeLoader.load("Windows 11", "amd64");
            } catch (UnsatisfiedLinkError e) {
                message = e.getMessage();
            }
            if (message == null) {
                check(false, "loading for Windows 11/amd64 on this machine succeeded");
                continue;
            }
            System.out.println("error: " + message);
            String[] expected = {
                "windows-x86_64", "os.name Windows 11", "os.arch amd64",
                "1) the file named by -Dtallyvane.library.path",
                property == null ? "not set" : missing,
                "2) tallyvane/natives/windows-x86_64/tallyvane.dll in the jar",
                "in the jar: not there, this release has no library for windows-x86_64",
                "3) System.loadLibrary(\"tallyvane\") on java.library.path",
                "-Dtallyvane.library.path=<file>",
            };
            for (String part : expected) check(message.contains(part), "the error lacks \"" + part + "\"");
            // No folder refused anything: another would not help.
            check(!message.contains("tallyvane.tmpdir"), "the error names the unpack folder property: " + message);
        }
        System.clearProperty(VekNativeService.LIBRARY_PATH_PROPERTY);
    }

    // A pinned release's jar, told by its manifest, looks at no other place for the library: not
    // the property, not java.library.path, whatever they name.
    private static void carriedOnly() throws IOException {
        Path dir = Files.createTempDirectory("tallyvane-carried-");
        try {
            String[][] manifests = {
                {"Manifest-Version: 1.0\nTallyvane-Natives: carried only\n", "true"},
                {"Manifest-Version: 1.0\nTallyvane-Natives: any\n", "false"},
                {"Manifest-Version: 1.0\n", "false"},
            };
            for (int i = 0; i < manifests.length; i++) {
                Path jar = dir.resolve(i + ".jar");
                java.util.jar.Manifest manifest = new java.util.jar.Manifest(
                        new java.io.ByteArrayInputStream(manifests[i][0].getBytes(StandardCharsets.UTF_8)));
                try (java.util.jar.JarOutputStream out = new java.util.jar.JarOutputStream(Files.newOutputStream(jar), manifest)) {
                    out.putNextEntry(new java.util.zip.ZipEntry("x.txt"));
                }
                boolean got = NativeLoader.carriesOnlyItsOwn(jar.toFile());
                check(got == Boolean.parseBoolean(manifests[i][1]), "the jar with " + manifests[i][0].trim() + " gives " + got);
            }
            Path broken = dir.resolve("broken.jar");
            Files.write(broken, new byte[] {'P', 'K', 3, 4, 1, 2, 3});
            check(NativeLoader.carriesOnlyItsOwn(broken.toFile()), "a jar that cannot be read counts as marked");
            check(!NativeLoader.carriesOnlyItsOwn(null), "classes from no jar file count as unmarked");
        } finally {
            try (Stream<Path> files = Files.walk(dir)) {
                files.sorted(Comparator.reverseOrder()).forEach(path -> path.toFile().delete());
            }
        }

        System.setProperty(VekNativeService.LIBRARY_PATH_PROPERTY, Path.of("shim.so").toAbsolutePath().toString());
        String message = null;
        try {
            NativeLoader.load("Linux", "amd64", false, true);
        } catch (UnsatisfiedLinkError e) {
            message = e.getMessage();
        }
        System.clearProperty(VekNativeService.LIBRARY_PATH_PROPERTY);
        check(message != null, "a marked jar without its library loaded one");
        if (message == null) return;
        System.out.println("error: " + message);
        String[] expected = {
            "1) the file named by -Dtallyvane.library.path: not looked at, this jar loads only the natives it carries",
            "3) java.library.path: not looked at",
            "pins a signing certificate",
        };
        for (String part : expected) check(message.contains(part), "the marked jar's error lacks \"" + part + "\"");
        check(!message.contains("shim.so") && !message.contains("System.loadLibrary"),
                "the marked jar's loader tried another place: " + message);
    }

    private static String loadError(String osName, String osArch, boolean musl) {
        try {
            NativeLoader.load(osName, osArch, musl);
        } catch (UnsatisfiedLinkError e) {
            return e.getMessage();
        }
        return "loaded";
    }

    // What the JVM of a system the jar has no library for is told: the system, and what to set.
    private static void unknownSystems() throws IOException {
        String[][] cases = {
            {"Linux", "aarch64", "musl", "No tallyvane library for linux-aarch64 on musl libc"},
            {"Linux", "riscv64", "", "this release has no library for linux-riscv64"},
            {"Mac OS X", "aarch64", "", "this release has no library for macos-aarch64"},
            {"FreeBSD", "amd64", "", "this release has no library for freebsd-x86_64"},
        };
        for (String[] c : cases) {
            String message = loadError(c[0], c[1], c[2].equals("musl"));
            check(message.contains(c[3]), c[0] + "/" + c[1] + " " + c[2] + ": the error lacks \"" + c[3] + "\": " + message);
            check(message.contains("-Dtallyvane.library.path=<file>"),
                    c[0] + "/" + c[1] + ": the error does not name the library property: " + message);
            check(!message.contains("tallyvane.tmpdir"), c[0] + "/" + c[1] + ": the error names the unpack folder: " + message);
            check(c[2].equals("musl") == message.contains("musl"), c[0] + "/" + c[1] + ": musl named or not: " + message);
        }
        String glibc = "7f0000000000-7f0000001000 r-xp 00000000 08:01 42 /usr/lib/x86_64-linux-gnu/libc.so.6\n";
        String musl = "7f0000000000-7f0000001000 r-xp 00000000 08:01 42 /lib/ld-musl-x86_64.so.1\n";
        String aarch64 = "ffff80000000-ffff80001000 r-xp 00000000 08:01 42 /lib/ld-musl-aarch64.so.1\n";
        check(!musl(glibc), "glibc maps taken for musl");
        check(musl(glibc + musl), "musl x86_64 maps not recognised");
        check(musl(aarch64), "musl aarch64 maps not recognised");
        check(!musl(""), "no maps taken for musl");
        // Past the first read, and across two reads.
        StringBuilder long_ = new StringBuilder();
        while (long_.length() < 32768 - 20) long_.append(glibc);
        String padded = long_.substring(0, 32768 - 5);
        check(musl(padded + musl) && musl(padded + "/ld-musl-x"), "musl maps past the first read not recognised");
        check(!NativeLoader.runsOnMusl(), "this glibc JVM taken for musl");
    }

    /**
     * musl, through the seam: the jar's linux-&lt;arch&gt; library is unpacked and loaded as on glibc.
     * Where loading fails, the error names musl, the library tried and the loader's own words,
     * and the unpack folder property only where a folder refused the library. Each case runs the
     * loader from a jar of its own (the service's classes and the case's library), in a class
     * loader of its own; tallyvane.loadertest.library is this tree's library,
     * tallyvane.loadertest.unresolved one that imports a function no C library defines.
     */
    private static void muslSystems() throws Exception {
        byte[] shipped = Files.readAllBytes(Path.of(System.getProperty("tallyvane.loadertest.library")));
        byte[] unresolved = Files.readAllBytes(Path.of(System.getProperty("tallyvane.loadertest.unresolved")));
        String resource = "tallyvane/natives/linux-x86_64/libtallyvane.so";
        Path root = Files.createTempDirectory("loader-test");
        Path notAFolder = Files.createFile(root.resolve("file"));
        String home = System.getProperty("user.home");
        // {os.arch, musl, the jar's library, the folder of the unpack folder (tmp) and of the
        //  user's cache folder (the user's home), what the error holds (null: loaded), and
        //  whether it names the unpack folder property}
        Object[][] cases = {
            {"amd64", true, shipped, root, null, false},
            {"x86_64", true, shipped, root, null, false},
            {"amd64", true, unresolved, root,
             new String[] {"No tallyvane library for linux-x86_64 on musl libc", resource + " unpacked into ",
                           "undefined symbol: tallyvane_loader_test_missing"}, false},
            {"amd64", false, unresolved, root,
             new String[] {"No tallyvane library for linux-x86_64 (", "undefined symbol: tallyvane_loader_test_missing"},
             false},
            {"amd64", true, shipped, notAFolder,
             new String[] {"linux-x86_64 on musl libc", resource + " unpacked into " + notAFolder.resolve("tmp"),
                           "not a folder, and it cannot be made"}, true},
            {"aarch64", true, shipped, root,
             new String[] {"linux-aarch64 on musl libc", "this release has no library for linux-aarch64"}, false},
        };
        try {
            for (int i = 0; i < cases.length; i++) {
                Object[] c = cases[i];
                Path jar = root.resolve("natives" + i + ".jar");
                nativesJar(jar, resource, (byte[]) c[2]);
                System.setProperty(VekNativeService.TMPDIR_PROPERTY, ((Path) c[3]).resolve("tmp").toString());
                System.setProperty("user.home", c[3].toString());
                String message = loadFrom(jar, "Linux", (String) c[0], (Boolean) c[1]);
                System.out.println("musl case " + i + ": " + (message == null ? "loaded" : message));
                String[] parts = (String[]) c[4];
                String what = "musl case " + i + " (" + c[0] + (Boolean.TRUE.equals(c[1]) ? ", musl)" : ")");
                if (parts == null) {
                    check(message == null, what + ": the jar's library did not load: " + message);
                    continue;
                }
                if (message == null) {
                    check(false, what + ": loaded");
                    continue;
                }
                for (String part : parts) check(message.contains(part), what + ": the error lacks \"" + part + "\": " + message);
                boolean hint = (Boolean) c[5];
                check(message.contains("-Dtallyvane.tmpdir=<folder>") == hint, what
                        + (hint ? ": the error lacks" : ": the error names") + " the unpack folder property: " + message);
                check(message.contains("musl") == (Boolean) c[1], what + ": musl named or not: " + message);
            }
        } finally {
            System.clearProperty(VekNativeService.TMPDIR_PROPERTY);
            System.setProperty("user.home", home);
            removeTree(root);
        }
    }

    // Which loader's words say the folder refused the file (another folder could take it), as
    // glibc's and musl's loaders word them: musl's cannot be had in this JVM.
    private static void loaderWords() {
        String[][] words = {
            {"/t/libtallyvane.so: failed to map segment from shared object", "folder"},            // glibc, noexec
            {"Error loading shared library /t/libtallyvane.so: Operation not permitted", "folder"}, // musl, noexec
            {"/t/libtallyvane.so: cannot open shared object file: Permission denied", "folder"},
            {"/t/libtallyvane.so: undefined symbol: arc4random", "library"},                       // glibc
            {"Error relocating /t/libtallyvane.so: arc4random: symbol not found", "library"},      // musl
            {"/t/libtallyvane.so: version `GLIBC_2.36' not found", "library"},
        };
        for (String[] w : words) {
            check(NativeLoader.folderRefused(w[0]) == w[1].equals("folder"), "\"" + w[0] + "\" not taken for the " + w[1] + "'s fault");
        }
    }

    /** A jar of the service's classes (util/) and library as the jar's resource. */
    private static void nativesJar(Path jar, String resource, byte[] library) throws Exception {
        Path service = Path.of(NativeLoader.class.getProtectionDomain().getCodeSource().getLocation().toURI());
        try (java.util.zip.ZipFile from = new java.util.zip.ZipFile(service.toFile());
                java.util.zip.ZipOutputStream out = new java.util.zip.ZipOutputStream(Files.newOutputStream(jar))) {
            for (java.util.zip.ZipEntry entry : java.util.Collections.list(from.entries())) {
                if (!entry.getName().startsWith("util/") || entry.isDirectory()) continue;
                out.putNextEntry(new java.util.zip.ZipEntry(entry.getName()));
                try (java.io.InputStream in = from.getInputStream(entry)) {
                    in.transferTo(out);
                }
                out.closeEntry();
            }
            out.putNextEntry(new java.util.zip.ZipEntry(resource));
            out.write(library);
            out.closeEntry();
        }
    }

    /** NativeLoader.load of the jar's own copy of the class: null when it loaded, else the error. */
    private static String loadFrom(Path jar, String osName, String osArch, boolean musl) throws Exception {
        try (java.net.URLClassLoader loader = new java.net.URLClassLoader(
                new java.net.URL[] {jar.toUri().toURL()}, ClassLoader.getPlatformClassLoader())) {
            java.lang.reflect.Method load = Class.forName("util.NativeLoader", true, loader)
                    .getDeclaredMethod("load", String.class, String.class, Boolean.class);
            load.setAccessible(true);
            load.invoke(null, osName, osArch, musl);
            return null;
        } catch (java.lang.reflect.InvocationTargetException e) {
            if (e.getCause() instanceof UnsatisfiedLinkError) return e.getCause().getMessage();
            throw e;
        }
    }

    private static boolean musl(String maps) throws IOException {
        return NativeLoader.isMusl(new java.io.ByteArrayInputStream(maps.getBytes(StandardCharsets.UTF_8)));
    }

    // A short or altered unpacked file is named as such, never loaded.
    private static void unpackedFile() throws IOException {
        Path root = Files.createTempDirectory("loader-test");
        try {
            byte[] library = new byte[4096];
            for (int i = 0; i < library.length; i++) library[i] = (byte) (i * 7 + 3);
            byte[] flipped = library.clone();
            flipped[1000] ^= 0x10;
            byte[][] files = {library, java.util.Arrays.copyOf(library, 4000), flipped,
                              java.util.Arrays.copyOf(library, 4097), new byte[0]};
            String[] expected = {null, "is truncated: 4000 bytes of 4096", "is corrupt",
                                 "is too long: 4097 bytes of 4096", "is truncated: 0 bytes of 4096"};
            for (int i = 0; i < files.length; i++) {
                Path file = root.resolve("lib" + i);
                Files.write(file, files[i]);
                String error = null;
                try {
                    NativeLoader.checkUnpacked(file.toFile(), library);
                } catch (IOException e) {
                    error = e.getMessage();
                }
                check(expected[i] == null ? error == null : error != null && error.contains(expected[i]),
                        "unpacked file " + i + ": expected " + expected[i] + ", got " + error);
            }
        } finally {
            removeTree(root);
        }
    }

    // Linux: by the process named in the directory and the directory's age, no lock needed.
    private static void staleLinuxDirectories() throws Exception {
        Path root = Files.createTempDirectory("loader-test");
        String prefix = NativeLoader.DIRECTORY_PREFIX;
        long now = System.currentTimeMillis();
        long old = now - 10 * NativeLoader.LINUX_STALE_MILLIS;
        String me = NativeLoader.processId();
        check(!me.equals("0") && Files.isDirectory(Path.of("/proc", me)), "process id " + me + " is not in /proc");
        try {
            java.io.File mine = NativeLoader.createOwnerOnlyDirectory(root.toFile());
            check(mine.getName().startsWith(prefix + me + "-") && mine.getName().length() == prefix.length() + me.length() + 17,
                    "Linux unpack directory " + mine.getName() + " is not prefix, pid and 16 random digits");
            String mode = PosixFilePermissions.toString(Files.getPosixFilePermissions(mine.toPath()));
            check(mode.equals("rwx------"), "Linux unpack directory has mode " + mode);
            check(!NativeLoader.createOwnerOnlyDirectory(root.toFile()).equals(mine), "two Linux unpack directories share a name");
            mine.setLastModified(old);
            Path dead = linuxDirectory(root, prefix + "4999999-0a1b", old);
            Path deadYoung = linuxDirectory(root, prefix + "4999998-0a1b", now);
            Path alive = linuxDirectory(root, prefix + me + "-oldbutalive", old);
            Path noPid = linuxDirectory(root, prefix + "crashed", old);
            Path other = linuxDirectory(root, "other-4999997-0a1b", old);
            Path target = linuxDirectory(root, "link-target", old);
            Path link = Files.createSymbolicLink(root.resolve(prefix + "4999996-link"), target);
            NativeLoader.removeStaleLinux(root.toFile(), mine.getName(), now);
            check(!Files.exists(dead), "a stale Linux unpack directory was left");
            check(mine.isDirectory(), "the current Linux unpack directory was removed");
            check(Files.exists(deadYoung.resolve("libtallyvane.so")), "a young directory (a JVM still loading) was cleared");
            check(Files.exists(alive.resolve("libtallyvane.so")), "the directory of a live process was cleared");
            check(Files.exists(noPid.resolve("libtallyvane.so")), "a directory without a process id was cleared");
            check(Files.exists(other.resolve("libtallyvane.so")), "a directory of another prefix was cleared");
            check(Files.exists(target.resolve("libtallyvane.so")) && Files.isSymbolicLink(link),
                    "a symbolic link with the prefix was followed");
        } finally {
            removeTree(root);
        }
    }

    private static Path linuxDirectory(Path root, String name, long modified) throws IOException {
        Path dir = Files.createDirectory(root.resolve(name));
        Files.createFile(dir.resolve("libtallyvane.so"));
        dir.toFile().setLastModified(modified);
        return dir;
    }

    private static void privateDirectory() throws IOException {
        Path root = Files.createTempDirectory("loader-test");
        try {
            Path a = NativeLoader.createPrivateDirectory(root);
            Path b = NativeLoader.createPrivateDirectory(root);
            check(!a.equals(b), "two unpack directories share a name");
            for (Path dir : new Path[] {a, b}) {
                String name = dir.getFileName().toString();
                check(name.startsWith(NativeLoader.DIRECTORY_PREFIX)
                        && name.length() >= NativeLoader.DIRECTORY_PREFIX.length() + 8,
                        "unpack directory name " + name + " is not prefix plus a random part");
                String mode = PosixFilePermissions.toString(Files.getPosixFilePermissions(dir));
                check(mode.equals("rwx------"), "unpack directory " + name + " has mode " + mode);
            }
        } finally {
            removeTree(root);
        }
    }

    private static void staleDirectories() throws Exception {
        Path root = Files.createTempDirectory("loader-test");
        String prefix = NativeLoader.DIRECTORY_PREFIX;
        try {
            Path mine = NativeLoader.createPrivateDirectory(root);
            Files.createFile(mine.resolve(NativeLoader.LOCK_FILE));
            Path stale = unpackDirectory(root.resolve(prefix + "stale"));
            Path heldHere = unpackDirectory(root.resolve(prefix + "held-here"));
            Path heldElsewhere = unpackDirectory(root.resolve(prefix + "held-elsewhere"));
            Path noLock = Files.createDirectory(root.resolve(prefix + "no-lock"));
            Files.createFile(noLock.resolve("tallyvane.dll"));
            Path other = unpackDirectory(root.resolve("other-stale"));
            Path target = unpackDirectory(root.resolve("link-target"));
            Path link = Files.createSymbolicLink(root.resolve(prefix + "link"), target);

            Process holder = new ProcessBuilder(
                    Path.of(System.getProperty("java.home"), "bin", "java").toString(),
                    "-cp", System.getProperty("java.class.path"), LoaderTest.class.getName(),
                    "hold", heldElsewhere.resolve(NativeLoader.LOCK_FILE).toString())
                    .redirectError(ProcessBuilder.Redirect.INHERIT).start();
            BufferedReader out = new BufferedReader(
                    new InputStreamReader(holder.getInputStream(), StandardCharsets.UTF_8));
            check("held".equals(out.readLine()), "the lock holder did not start");

            try (FileChannel channel = FileChannel.open(
                    heldHere.resolve(NativeLoader.LOCK_FILE), StandardOpenOption.WRITE)) {
                channel.lock();
                NativeLoader.removeStale(root, mine);
            }
            holder.getOutputStream().close();
            holder.waitFor();

            check(!Files.exists(stale), "a stale unpack directory was left");
            check(Files.isDirectory(mine), "the current unpack directory was removed");
            check(Files.exists(heldHere.resolve("tallyvane.dll")), "a directory locked in this JVM was cleared");
            check(Files.exists(heldElsewhere.resolve("tallyvane.dll")), "a directory locked by another process was cleared");
            check(Files.exists(noLock.resolve("tallyvane.dll")), "a directory without a lock file was cleared");
            check(Files.exists(other.resolve("tallyvane.dll")), "a directory of another prefix was cleared");
            check(Files.exists(target.resolve("tallyvane.dll")) && Files.isSymbolicLink(link),
                    "a symbolic link with the prefix was followed");
        } finally {
            removeTree(root);
        }
    }

    private static Path unpackDirectory(Path dir) throws IOException {
        Files.createDirectory(dir);
        Files.createFile(dir.resolve(NativeLoader.LOCK_FILE));
        Files.createFile(dir.resolve("tallyvane.dll"));
        return dir;
    }

    private static void hold(Path lockFile) throws IOException {
        try (FileChannel channel = FileChannel.open(lockFile, StandardOpenOption.WRITE)) {
            channel.lock();
            System.out.println("held");
            System.out.flush();
            while (System.in.read() != -1) {
                // until the test closes the pipe
            }
        }
    }

    private static void removeTree(Path root) throws IOException {
        try (Stream<Path> paths = Files.walk(root)) {
            paths.sorted(Comparator.reverseOrder()).forEach(p -> p.toFile().delete());
        }
    }
}
