package tallyvane.jvmtest;

import util.VekNativeService;

/** A small check harness: counts failed checks and sets the exit status. */
final class Check {
    /** Entry 0 of tests/jvm/strings.txt. */
    static final String SECRET = "jvm-test-secret!";
    static final String REFUSAL = "call failure...";
    static final String ECHO = "response:";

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
        System.out.println("FAILED " + what + ": got " + show(actual) + ", expected " + show(expected));
    }

    static void isTrue(String what, boolean condition) {
        equal(what, condition, true);
    }

    /** Exits with status 1 when a check failed. */
    static void finish() {
        System.out.println(passes + " checks passed, " + failures + " failed");
        System.exit(failures == 0 ? 0 : 1);
    }

    /** A readable form of a string: escapes for non-ASCII, long ones shortened. */
    static String show(Object value) {
        if (!(value instanceof String)) return String.valueOf(value);
        String text = (String) value;
        StringBuilder out = new StringBuilder("\"");
        int shown = Math.min(text.length(), 60);
        for (int i = 0; i < shown; ++i) {
            char c = text.charAt(i);
            if (c >= 0x20 && c < 0x7f) out.append(c);
            else out.append(String.format("\\u%04x", (int) c));
        }
        out.append('"');
        if (shown < text.length()) out.append("... (").append(text.length()).append(" chars)");
        return out.toString();
    }

    static String repeat(String s, int count) {
        StringBuilder out = new StringBuilder(s.length() * count);
        for (int i = 0; i < count; ++i) out.append(s);
        return out.toString();
    }
}
