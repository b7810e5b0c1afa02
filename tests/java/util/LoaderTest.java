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
 * The loader's rules without loading anything: the platform folder for what Linux, Windows and
 * macOS JVMs report, the error when every place fails, the unpack directory, and the clearing
 * of stale unpack directories. In package util for the loader's package-private parts; using
 * VekNativeService.Loader does not run VekNativeService's static initialiser.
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
            String got = VekNativeService.Loader.resource(p[0], p[1]);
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
                VekNativeService.Loader.load("Windows 11", "amd64");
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
                "3) System.loadLibrary(\"tallyvane\") on java.library.path",
            };
            for (String part : expected) check(message.contains(part), "the error lacks \"" + part + "\"");
        }
        System.clearProperty(VekNativeService.LIBRARY_PATH_PROPERTY);
    }

    private static void privateDirectory() throws IOException {
        Path root = Files.createTempDirectory("loader-test");
        try {
            Path a = VekNativeService.Loader.createPrivateDirectory(root);
            Path b = VekNativeService.Loader.createPrivateDirectory(root);
            check(!a.equals(b), "two unpack directories share a name");
            for (Path dir : new Path[] {a, b}) {
                String name = dir.getFileName().toString();
                check(name.startsWith(VekNativeService.Loader.DIRECTORY_PREFIX)
                        && name.length() >= VekNativeService.Loader.DIRECTORY_PREFIX.length() + 8,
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
        String prefix = VekNativeService.Loader.DIRECTORY_PREFIX;
        try {
            Path mine = VekNativeService.Loader.createPrivateDirectory(root);
            Files.createFile(mine.resolve(VekNativeService.Loader.LOCK_FILE));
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
                    "hold", heldElsewhere.resolve(VekNativeService.Loader.LOCK_FILE).toString())
                    .redirectError(ProcessBuilder.Redirect.INHERIT).start();
            BufferedReader out = new BufferedReader(
                    new InputStreamReader(holder.getInputStream(), StandardCharsets.UTF_8));
            check("held".equals(out.readLine()), "the lock holder did not start");

            try (FileChannel channel = FileChannel.open(
                    heldHere.resolve(VekNativeService.Loader.LOCK_FILE), StandardOpenOption.WRITE)) {
                channel.lock();
                VekNativeService.Loader.removeStale(root, mine);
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
        Files.createFile(dir.resolve(VekNativeService.Loader.LOCK_FILE));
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
