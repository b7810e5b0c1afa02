package tallyvane.jvmtest;

/** Test-only view into the JVM tests' library (tests/jvm/probe.cpp). */
final class Probe {
    static {
        try {
            // Loads the library, without a request.
            Class.forName("util.VekNativeService");
        } catch (ClassNotFoundException e) {
            throw new ExceptionInInitializerError(e);
        }
    }

    private Probe() {}

    /** Whether the string table has been revealed. */
    static native boolean tableRevealed();

    /** Where entry 0's plaintext copy is; it never moves once revealed. */
    static native long secretCopyAddress();
}
