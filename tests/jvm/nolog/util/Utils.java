package util;

/** A util.Utils without the static log(String) that the library looks for. */
public final class Utils {
    private Utils() {}

    public static void write(String message) {
        System.out.println(message);
    }
}
