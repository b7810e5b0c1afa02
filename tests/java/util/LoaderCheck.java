package util;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Comparator;
import java.util.stream.Stream;

/**
 * What the loader's tests share: a check that prints FAILED (which fails the test) and lets the
 * run go on, and scratch folders. The tests are in package util for the loader's package-private
 * parts; using them does not run VekNativeService's static initialiser.
 */
final class LoaderCheck {
    private static int failures = 0;

    private LoaderCheck() {}

    static void check(boolean ok, String what) {
        if (!ok) {
            System.out.println("FAILED: " + what);
            failures++;
        }
    }

    /** Ends the run: exit status 1 where a check failed. */
    static void finish(String what) {
        if (failures > 0) {
            System.out.println(failures + " check(s) of " + what + " failed");
            System.exit(1);
        }
        System.out.println("all checks of " + what + " passed");
    }

    /** The error of loading for osName/osArch (musl: whether the system is musl), or "loaded". */
    static String loadError(String osName, String osArch, Boolean musl) {
        try {
            NativeLoader.load(osName, osArch, musl);
        } catch (UnsatisfiedLinkError e) {
            return e.getMessage();
        }
        return "loaded";
    }

    static Path scratch() throws IOException {
        return Files.createTempDirectory("loader-test");
    }

    static void removeTree(Path root) throws IOException {
        try (Stream<Path> paths = Files.walk(root)) {
            paths.sorted(Comparator.reverseOrder()).forEach(p -> p.toFile().delete());
        }
    }
}
