package util;

import java.io.File;
import java.io.IOException;

/**
 * The places the library may be loaded from, in the order NativeLoader tries them until one
 * loads it; each that does not adds what it answered to the failures, which make the error. (One
 * class for the three: the loader runs before the first request, and each class it loads costs.)
 */
enum LoadAttempt {
    /** The file of -Dtallyvane.library.path; not looked at in a jar that loads only its own. */
    PROPERTY_FILE,
    /**
     * The jar's library for the platform, unpacked into the temp folder and, should that refuse
     * it, the user's cache folder.
     */
    FROM_JAR,
    /** System.loadLibrary("tallyvane") from java.library.path; not looked at in a jar that loads only its own. */
    LIBRARY_PATH;

    /** System property naming the library file to load before looking anywhere else. */
    static final String LIBRARY_PATH_PROPERTY = "tallyvane.library.path";
    private static final String CARRIED_ONLY = ": not looked at, this jar loads only the natives it carries";
    private static final String DAMAGED = "; the jar is damaged or was repacked with another library: replace it with the release's own";

    /** Whether it loaded the library for platform (null: the table has no row for the JVM); where not, what it answered is in failures. */
    boolean load(Platform platform, Failures failures) {
        if (this == PROPERTY_FILE) return propertyFile(platform, failures);
        if (this == FROM_JAR) return fromJar(platform, failures);
        return libraryPath(failures);
    }

    private static boolean propertyFile(Platform platform, Failures failures) {
        String named = "the file named by -D" + LIBRARY_PATH_PROPERTY;
        if (failures.carriedOnly) {
            failures.add(named + CARRIED_ONLY);
            return false;
        }
        String path = System.getProperty(LIBRARY_PATH_PROPERTY);
        if (path == null || path.isEmpty()) {
            failures.add(named + ": not set");
            return false;
        }
        // System.load wants an absolute name; a relative one is taken from the working folder.
        String file = new File(path).getAbsolutePath();
        // A file cut short, or another system's, would kill the JVM in the system's loader.
        String fault = platform == null ? null : unfit(new File(file), platform);
        if (fault != null) {
            failures.add(named + ", " + file + ": " + fault);
            return false;
        }
        try {
            System.load(file);
            return true;
        } catch (UnsatisfiedLinkError e) {
            failures.add(named + ", " + file + ": " + e.getMessage());
            return false;
        }
    }

    /** What makes file no library of platform (JarLibrary.unfit), or null; one it cannot read is System.load's to tell. */
    private static String unfit(File file, Platform platform) {
        long length = file.length();
        if (!file.isFile() || length > 1 << 28) return null;
        byte[] bytes = new byte[(int) length];
        int read = 0;
        try (java.io.FileInputStream in = new java.io.FileInputStream(file)) {
            for (int n; read < bytes.length && (n = in.read(bytes, read, bytes.length - read)) > 0; ) read += n;
        } catch (IOException e) {
            return null;
        }
        return JarLibrary.unfit(bytes, read, platform.os, platform.arch);
    }

    private static boolean fromJar(Platform platform, Failures failures) {
        if (platform == null) {
            failures.add("the jar: this release has no library for " + failures.system() + ", only for " + Platform.names());
            return false;
        }
        String resource = platform.resource();
        JarLibrary library;
        try {
            library = JarLibrary.read(resource);
        } catch (IOException e) {
            failures.add(resource + " in the jar: cannot be read: " + e.getMessage());
            return false;
        }
        if (library == null) {
            failures.add(resource + " in the jar: not there, this release has no library for " + platform.name);
            return false;
        }
        // Hashed meanwhile, from here on: the checks and the unpacking take about as long.
        library.startHashing();
        String copy = resource + " in " + (library.jar == null ? "the class path" : library.jar.getPath()) + ": ";
        // Told before anything is unpacked: a copy cut short or for another system never reaches the loader.
        String fault = library.lengthMismatch();
        if (fault == null) fault = JarLibrary.unfit(library.bytes, library.bytes.length, platform.os, platform.arch);
        if (fault != null) {
            failures.add(copy + fault + DAMAGED);
            return false;
        }
        boolean windows = platform.os.equals("windows");
        // The cache folder only when the temp folder refused the library for its own sake (and
        // only then: reading the environment costs); a fault of the library is the same anywhere.
        for (int i = 0; i < 2; i++) {
            UnpackFolder folder = i == 0 ? UnpackFolder.temp(windows) : UnpackFolder.cache(windows);
            if (folder.path == null) {
                failures.add(resource + " unpacked into " + folder.what + ": not set");
                continue;
            }
            String place = resource + " unpacked into " + folder.path + " (" + folder.what + "): ";
            try {
                fault = folder.unpackAndLoad(platform.fileName(), library);
                if (fault == null) return true;
                failures.add(copy + fault + DAMAGED);
                return false;
            } catch (IOException e) {
                failures.add(place + e.getMessage(), true);
            } catch (UnsatisfiedLinkError e) {
                boolean folderRefused = Failures.folderRefused(e.getMessage());
                failures.add(place + e.getMessage(), folderRefused);
                if (!folderRefused) return false;
            }
        }
        return false;
    }

    private static boolean libraryPath(Failures failures) {
        if (failures.carriedOnly) {
            failures.add("java.library.path" + CARRIED_ONLY);
            return false;
        }
        try {
            System.loadLibrary("tallyvane");
            return true;
        } catch (UnsatisfiedLinkError e) {
            failures.add("System.loadLibrary(\"tallyvane\") on java.library.path: " + e.getMessage());
            return false;
        }
    }
}
