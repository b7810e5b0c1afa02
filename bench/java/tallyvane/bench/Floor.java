package tallyvane.bench;

import java.io.File;

/** The bench-only floor library (bench/floor.cpp): the JNI calls of one request and no more. */
final class Floor {
    /** System property naming the floor library's file. */
    static final String LIBRARY_PATH_PROPERTY = "tallyvane.bench.floor.path";

    static {
        String path = System.getProperty(LIBRARY_PATH_PROPERTY);
        if (path == null || path.isEmpty()) {
            throw new ExceptionInInitializerError(
                    "-D" + LIBRARY_PATH_PROPERTY + "=<file> is required");
        }
        System.load(new File(path).getAbsolutePath());
    }

    private Floor() {}

    /** Sets the text that {@link #call} returns. */
    static native void prepare(String response);

    /** FindClass, GetStaticMethodID, GetStringUTFChars, ReleaseStringUTFChars, NewStringUTF. */
    static native String call(String request);

    /** The same calls as {@link #call}, with one std::mutex held around them. */
    static native String callLocked(String request);
}
