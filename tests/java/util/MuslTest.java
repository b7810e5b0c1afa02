package util;

import static util.LoaderCheck.check;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.zip.ZipEntry;

/**
 * musl, through the platform seam: the jar's linux-&lt;arch&gt; library is unpacked and loaded as
 * on glibc. Where loading fails, the error names musl, the library tried and the loader's own
 * words, and the unpack folder property only where a folder refused the library. Each case runs
 * the loader from a jar of its own (the service's classes and the case's library), in a class
 * loader of its own; tallyvane.loadertest.library is this tree's library,
 * tallyvane.loadertest.unresolved one that imports a function no C library defines.
 *
 *   java -Dtallyvane.loadertest.library=... -Dtallyvane.loadertest.unresolved=...
 *        -cp <service jar>:<this jar> util.MuslTest
 */
public final class MuslTest {
    private MuslTest() {}

    public static void main(String[] args) throws Exception {
        byte[] shipped = Files.readAllBytes(Path.of(System.getProperty("tallyvane.loadertest.library")));
        byte[] unresolved = Files.readAllBytes(Path.of(System.getProperty("tallyvane.loadertest.unresolved")));
        String resource = "tallyvane/natives/linux-x86_64/libtallyvane.so";
        Path root = LoaderCheck.scratch();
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
                LoaderCheck.nativesJar(jar, resource, (byte[]) c[2], ZipEntry.DEFLATED, null);
                System.setProperty(VekNativeService.TMPDIR_PROPERTY, ((Path) c[3]).resolve("tmp").toString());
                System.setProperty("user.home", c[3].toString());
                String message = LoaderCheck.loadFrom(jar, "Linux", (String) c[0], (Boolean) c[1]);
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
            LoaderCheck.removeTree(root);
        }
        LoaderCheck.finish("musl");
    }
}
