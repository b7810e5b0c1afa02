package util;

import java.io.File;

/**
 * The native service of the tallyvane library.
 *
 * <p>The library is loaded when this class is first used: from the file named by the system
 * property {@value #LIBRARY_PATH_PROPERTY} when it is set, otherwise by name from
 * {@code java.library.path} ({@code libtallyvane.so}, {@code tallyvane.dll}).
 */
public final class VekNativeService {
    /** System property naming the library file to load instead of searching the library path. */
    public static final String LIBRARY_PATH_PROPERTY = "tallyvane.library.path";

    static {
        String path = System.getProperty(LIBRARY_PATH_PROPERTY);
        if (path != null && !path.isEmpty()) {
            // System.load wants an absolute name; a relative one is taken from the working folder.
            System.load(new File(path).getAbsolutePath());
        } else {
            System.loadLibrary("tallyvane");
        }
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
