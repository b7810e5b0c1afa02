package util;

import java.io.IOException;
import java.io.InputStream;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Collections;
import java.util.Comparator;
import java.util.jar.Attributes;
import java.util.jar.Manifest;
import java.util.stream.Stream;
import java.util.zip.ZipEntry;
import java.util.zip.ZipFile;
import java.util.zip.ZipOutputStream;
import tallyvane.testsupport.Zips;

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

    /**
     * A jar of the service's classes (util/) and library as resource, stored or deflated
     * (ZipEntry.STORED, DEFLATED), its manifest holding record as resource's section (null: no
     * manifest at all).
     */
    static void nativesJar(Path jar, String resource, byte[] library, int method, Attributes record) throws Exception {
        Path service = Path.of(NativeLoader.class.getProtectionDomain().getCodeSource().getLocation().toURI());
        try (ZipFile from = new ZipFile(service.toFile()); ZipOutputStream out = new ZipOutputStream(Files.newOutputStream(jar))) {
            if (record != null) {
                Manifest manifest = new Manifest();
                manifest.getMainAttributes().put(Attributes.Name.MANIFEST_VERSION, "1.0");
                manifest.getEntries().put(resource, record);
                out.putNextEntry(new ZipEntry("META-INF/MANIFEST.MF"));
                manifest.write(out);
                out.closeEntry();
            }
            for (ZipEntry entry : Collections.list(from.entries())) {
                if (!entry.getName().startsWith("util/") || entry.isDirectory()) continue;
                out.putNextEntry(new ZipEntry(entry.getName()));
                try (InputStream in = from.getInputStream(entry)) {
                    in.transferTo(out);
                }
                out.closeEntry();
            }
            Zips.put(out, resource, library, method == ZipEntry.STORED);
        }
    }

    /** NativeLoader.load of the jar's own copy of the class: null when it loaded, else the error. */
    static String loadFrom(Path jar, String osName, String osArch, boolean musl) throws Exception {
        try (URLClassLoader loader = new URLClassLoader(new URL[] {jar.toUri().toURL()}, ClassLoader.getPlatformClassLoader())) {
            Method load = Class.forName("util.NativeLoader", true, loader).getDeclaredMethod("load", String.class, String.class, Boolean.class);
            load.setAccessible(true);
            load.invoke(null, osName, osArch, musl);
            return null;
        } catch (InvocationTargetException e) {
            if (e.getCause() instanceof UnsatisfiedLinkError) return e.getCause().getMessage();
            throw e;
        }
    }
}
