package util;

import static util.LoaderCheck.check;

import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.jar.JarOutputStream;
import java.util.jar.Manifest;
import java.util.zip.ZipEntry;

/**
 * The error when every place fails: each place in order with what it answered, the system,
 * and what to set; a pinned release's jar, told by its manifest, that looks at no other place;
 * and which loader's words say the folder, not the library, was refused.
 *
 *   java -cp <service jar>:<this jar> util.LoadErrorTest
 */
public final class LoadErrorTest {
    private LoadErrorTest() {}

    public static void main(String[] args) throws IOException {
        everyPlace();
        systemsWithoutLibrary();
        carriedOnlyMark();
        carriedOnlyError();
        loaderWords();
        LoaderCheck.finish("the loader's error");
    }

    // A platform of the table whose library this jar lacks, with the property unset and naming
    // a file that is not there.
    private static void everyPlace() {
        String missing = Path.of("no-such-dir", "libtallyvane.so").toAbsolutePath().toString();
        for (String property : new String[] {null, missing}) {
            if (property == null) {
                System.clearProperty(VekNativeService.LIBRARY_PATH_PROPERTY);
            } else {
                System.setProperty(VekNativeService.LIBRARY_PATH_PROPERTY, property);
            }
            String message = LoaderCheck.loadError("Windows 11", "amd64", null);
            System.out.println("error: " + message);
            String[] expected = {
                "No tallyvane library for windows-x86_64 (os.name Windows 11, os.arch amd64); tried: ",
                "1) the file named by -Dtallyvane.library.path",
                property == null ? "1) the file named by -Dtallyvane.library.path: not set;" : missing,
                "2) tallyvane/natives/windows-x86_64/tallyvane.dll in the jar: not there, this release has no library for windows-x86_64;",
                "3) System.loadLibrary(\"tallyvane\") on java.library.path",
                " Set -Dtallyvane.library.path=<file> to load a library built for this system.",
            };
            for (String part : expected) check(message.contains(part), "the error lacks \"" + part + "\"");
            // No folder refused anything: another would not help.
            check(!message.contains("tallyvane.tmpdir"), "the error names the unpack folder property: " + message);
        }
        System.clearProperty(VekNativeService.LIBRARY_PATH_PROPERTY);
    }

    // What the JVM of a system the jar has no library for is told: the system (with os.name and
    // os.arch where the table has no row for it), and what to set.
    private static void systemsWithoutLibrary() {
        String[][] cases = {
            {"Linux", "aarch64", "musl", "No tallyvane library for linux-aarch64 on musl libc (os.name Linux, os.arch aarch64)"},
            {"Linux", "riscv64", "", "2) the jar: this release has no library for linux-riscv64, only for linux-x86_64"},
            {"Mac OS X", "aarch64", "", "this release has no library for darwin-aarch64"},
            {"Mac OS X", "aarch64", "", "(os.name Mac OS X, os.arch aarch64)"},
            {"FreeBSD", "amd64", "", "this release has no library for freebsd-x86_64"},
        };
        for (String[] c : cases) {
            String what = c[0] + "/" + c[1] + " " + c[2];
            String message = LoaderCheck.loadError(c[0], c[1], c[2].equals("musl"));
            check(message.contains(c[3]), what + ": the error lacks \"" + c[3] + "\": " + message);
            check(message.contains("-Dtallyvane.library.path=<file>"), what + ": the error does not name the library property: " + message);
            check(!message.contains("tallyvane.tmpdir"), what + ": the error names the unpack folder: " + message);
            check(c[2].equals("musl") == message.contains(" on musl libc"), what + ": musl named or not: " + message);
        }
    }

    // The manifest's mark: only "carried only" marks a jar; one that cannot be read counts as marked.
    private static void carriedOnlyMark() throws IOException {
        Path dir = LoaderCheck.scratch();
        try {
            String[][] manifests = {
                {"Manifest-Version: 1.0\nTallyvane-Natives: carried only\n", "true"},
                {"Manifest-Version: 1.0\nTallyvane-Natives: any\n", "false"},
                {"Manifest-Version: 1.0\n", "false"},
            };
            for (int i = 0; i < manifests.length; i++) {
                Path jar = dir.resolve(i + ".jar");
                Manifest manifest = new Manifest(new ByteArrayInputStream(manifests[i][0].getBytes(StandardCharsets.UTF_8)));
                try (JarOutputStream out = new JarOutputStream(Files.newOutputStream(jar), manifest)) {
                    out.putNextEntry(new ZipEntry("x.txt"));
                }
                boolean got = JarLibrary.carriesOnlyItsOwn(jar.toFile());
                check(got == Boolean.parseBoolean(manifests[i][1]), "the jar with " + manifests[i][0].trim() + " gives " + got);
            }
            Path broken = dir.resolve("broken.jar");
            Files.write(broken, new byte[] {'P', 'K', 3, 4, 1, 2, 3});
            check(JarLibrary.carriesOnlyItsOwn(broken.toFile()), "a jar that cannot be read counts as marked");
            check(!JarLibrary.carriesOnlyItsOwn(null), "classes from no jar file count as unmarked");
        } finally {
            LoaderCheck.removeTree(dir);
        }
    }

    // A pinned release's jar looks at no other place for the library: not the property, not
    // java.library.path, whatever they name.
    private static void carriedOnlyError() {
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
            check(Failures.folderRefused(w[0]) == w[1].equals("folder"), "\"" + w[0] + "\" not taken for the " + w[1] + "'s fault");
        }
    }
}
