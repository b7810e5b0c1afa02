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

    /** Whether the host check's entries of the string table have been revealed. */
    static native boolean tableRevealed();

    /** Where entry 0's plaintext copy is (0 while it is not deciphered); it never moves once revealed. */
    static native long secretCopyAddress();
}
