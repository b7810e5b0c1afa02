package util;

/** The host application's utility class, which the library looks up on every call. */
public final class Utils {
    private Utils() {}

    /** Writes one line of the application's log (standard output). */
    public static void log(String message) {
        System.out.println(message);
    }
}
