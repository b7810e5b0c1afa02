package tallyvane.jvmtest;

import util.VekNativeService;

/** A small check harness: counts failed checks and sets the exit status. */
final class Check {
    /** Entry 0 of tests/jvm/strings.txt. */
    static final String SECRET = "jvm-test-secret!";
    static final String REFUSAL = "call failure...";

    private static int failures;
    private static int passes;

    private Check() {}

    static String call(String request) {
        return VekNativeService.vekCallNativeService(request);
    }

    static synchronized void equal(String what, Object actual, Object expected) {
        if (expected == null ? actual == null : expected.equals(actual)) {
            ++passes;
            return;
        }
        ++failures;
        System.out.println("FAILED " + what + ": got " + Texts.show(actual) + ", expected " + Texts.show(expected));
    }

    static void isTrue(String what, boolean condition) {
        equal(what, condition, true);
    }

    /** Exits with status 1 when a check failed. */
    static void finish() {
        System.out.println(passes + " checks passed, " + failures + " failed");
        System.exit(failures == 0 ? 0 : 1);
    }
}
