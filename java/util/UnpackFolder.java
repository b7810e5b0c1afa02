package util;

/** A folder the jar's library may be unpacked into, and the words that name it in the error. */
final class UnpackFolder {
    /** System property naming the folder to unpack the jar's library into. */
    static final String TMPDIR_PROPERTY = "tallyvane.tmpdir";

    /** The folder, or null where what names it is not set. */
    final String path;
    /** What names it, for example {@code java.io.tmpdir}. */
    final String what;

    private UnpackFolder(String path, String what) {
        this.path = path == null || path.isEmpty() ? null : path;
        this.what = what;
    }

    /** The folder of -Dtallyvane.tmpdir, else java.io.tmpdir. */
    static UnpackFolder temp() {
        String tmp = System.getProperty(TMPDIR_PROPERTY);
        if (tmp != null && !tmp.isEmpty()) return new UnpackFolder(tmp, "-D" + TMPDIR_PROPERTY);
        return new UnpackFolder(System.getProperty("java.io.tmpdir"), "java.io.tmpdir");
    }

    /** The user's own cache folder, for temp folders mounted without the right to map code. */
    static UnpackFolder cache(boolean windows) {
        if (windows) {
            String local = System.getenv("LOCALAPPDATA");
            return new UnpackFolder(local == null || local.isEmpty() ? null : local + "\\tallyvane",
                                    "the user's cache folder, %LOCALAPPDATA%\\tallyvane");
        }
        String xdg = System.getenv("XDG_CACHE_HOME");
        if (xdg != null && xdg.startsWith("/")) {
            return new UnpackFolder(xdg + "/tallyvane", "the user's cache folder, $XDG_CACHE_HOME/tallyvane");
        }
        String home = System.getProperty("user.home");
        return new UnpackFolder(home == null || home.isEmpty() ? null : home + "/.cache/tallyvane",
                                "the user's cache folder, ~/.cache/tallyvane");
    }
}
