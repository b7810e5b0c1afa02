package util;

/**
 * The native service of the tallyvane library.
 *
 * <p>The library is loaded when this class is first used, from the first of these that works:
 *
 * <ol>
 *   <li>the file named by the system property {@value #LIBRARY_PATH_PROPERTY};
 *   <li>the library for this OS and architecture inside the jar, under {@code
 *       tallyvane/natives/<platform>/} (as the build's platform table names it), unpacked into a fresh directory only the current user
 *       can reach, in the folder of {@value #TMPDIR_PROPERTY} or else {@code java.io.tmpdir} and,
 *       where that folder may not hold code, in the user's cache folder; removed again as soon
 *       as the OS allows;
 *   <li>{@code tallyvane} from {@code java.library.path} ({@code libtallyvane.so}, {@code
 *       tallyvane.dll}).
 * </ol>
 *
 * <p>The jar of a release that pins a signing certificate loads only the library it carries, and
 * looks at neither the property nor {@code java.library.path}.
 */
public final class VekNativeService {
    /** System property naming the library file to load before looking anywhere else. */
    public static final String LIBRARY_PATH_PROPERTY = LoadAttempt.LIBRARY_PATH_PROPERTY;
    /** System property naming the folder to unpack the jar's library into. */
    public static final String TMPDIR_PROPERTY = UnpackFolder.TMPDIR_PROPERTY;

    static {
        NativeLoader.load(System.getProperty("os.name"), System.getProperty("os.arch"));
    }

    private VekNativeService() {}

    /**
     * Sends one request to the library. A request beginning with {@code p} is answered with the
     * held secret, any other with {@code "response:"} and the request; while the library does
     * not accept its host, every answer is {@code "call failure..."}.
     *
     * @return the response, or null when the library could not read the request (a null
     *     request, or the JVM out of memory)
     */
    public static native String vekCallNativeService(String request);
}
