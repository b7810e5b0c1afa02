package util;

/**
 * Finds and loads the library of {@link VekNativeService}, from the first of these places that
 * takes it ({@link LoadAttempt}): the file of {@value LoadAttempt#LIBRARY_PATH_PROPERTY}; the
 * jar's library for this platform ({@link Platform}, the build's platform table) unpacked into
 * a private directory of {@value UnpackFolder#TMPDIR_PROPERTY} (or {@code java.io.tmpdir}) and,
 * should that folder refuse to map code, of the user's cache folder ({@link UnpackFolder}); {@code
 * tallyvane} from {@code java.library.path}. A pinned release's jar, marked in its manifest
 * ({@value JarLibrary#NATIVES_ATTRIBUTE}), loads only the library it carries: neither property
 * nor {@code java.library.path} is looked at. When none takes it, the error names each place and
 * what it answered ({@link Failures}).
 *
 * <p>It runs before the application's first request, so it keeps to classes the JVM has loaded
 * already at start: java.io rather than NIO, no SecureRandom where there is /dev/urandom, no
 * lambdas, and strings joined without invokedynamic (the build compiles it so).
 */
final class NativeLoader {
    private NativeLoader() {}

    static void load(String osName, String osArch) {
        load(osName, osArch, null);
    }

    /**
     * musl: whether this is a musl system, or null to look at the process itself. musl's loader
     * loads the linux-&lt;arch&gt; library as glibc's does (the table's musl rows name their glibc
     * row's library), so it only tells the error apart, and is looked at only when every place
     * failed.
     */
    static void load(String osName, String osArch, Boolean musl) {
        load(osName, osArch, musl, JarLibrary.carriesOnlyItsOwn(JarLibrary.ownJar()));
    }

    /**
     * carriedOnly: the jar loads only the natives it carries (a pinned release's), so neither
     * -Dtallyvane.library.path nor java.library.path may name another library: either would let
     * an option of the command line put code of anyone's in the library's place.
     */
    static void load(String osName, String osArch, Boolean musl, boolean carriedOnly) {
        Platform platform = Platform.of(osName, osArch, musl);
        Failures failures = new Failures(osName, osArch, carriedOnly);
        for (LoadAttempt attempt : LoadAttempt.values()) {
            if (attempt.load(platform, failures)) return;
        }
        if (musl == null) musl = Platform.os(osName).equals("linux") && Musl.runsOnMusl();
        throw failures.error(musl);
    }
}
