package util;

import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.nio.channels.FileChannel;
import java.nio.channels.FileLock;
import java.nio.channels.OverlappingFileLockException;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.FileAttribute;
import java.nio.file.attribute.PosixFilePermissions;
import java.nio.file.attribute.UserPrincipal;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;

/**
 * The native service of the tallyvane library.
 *
 * <p>The library is loaded when this class is first used, from the first of these that works:
 *
 * <ol>
 *   <li>the file named by the system property {@value #LIBRARY_PATH_PROPERTY};
 *   <li>the library for this OS and architecture inside the jar, under {@code
 *       tallyvane/natives/<os>-<arch>/}, unpacked into a fresh directory only the current user
 *       can reach and removed again as soon as the OS allows;
 *   <li>{@code tallyvane} from {@code java.library.path} ({@code libtallyvane.so}, {@code
 *       tallyvane.dll}).
 * </ol>
 */
public final class VekNativeService {
    /** System property naming the library file to load before looking anywhere else. */
    public static final String LIBRARY_PATH_PROPERTY = "tallyvane.library.path";

    static {
        Loader.load(System.getProperty("os.name"), System.getProperty("os.arch"));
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

    /** Finds and loads the library; kept apart so that its rules can be used without loading. */
    static final class Loader {
        static final String NATIVES = "tallyvane/natives/";
        /** Prefix of the unpack directories, by which stale ones of earlier runs are known. */
        static final String DIRECTORY_PREFIX = "tallyvane-natives-";
        static final String LOCK_FILE = ".lock";

        /**
         * Held while this JVM may still use its unpack directory: a directory whose lock can be
         * taken belongs to a process that is gone. Never released where the library file outlives
         * the load (Windows keeps a loaded DLL in use until the process ends).
         */
        private static FileChannel held;

        private Loader() {}

        static String os(String osName) {
            String name = osName.toLowerCase(Locale.ROOT);
            if (name.startsWith("windows")) return "windows";
            if (name.startsWith("mac") || name.startsWith("darwin")) return "macos";
            return name.replaceAll("[^a-z0-9]", "");
        }

        static String arch(String osArch) {
            String arch = osArch.toLowerCase(Locale.ROOT);
            switch (arch) {
                case "amd64": case "x86_64": case "x86-64": case "x64": return "x86_64";
                case "aarch64": case "arm64": return "aarch64";
                default: return arch.replaceAll("[^a-z0-9_]", "");
            }
        }

        static String libraryFileName(String os) {
            if (os.equals("windows")) return "tallyvane.dll";
            if (os.equals("macos")) return "libtallyvane.dylib";
            return "libtallyvane.so";
        }

        /** The library's name inside the jar, for example {@code tallyvane/natives/linux-x86_64/libtallyvane.so}. */
        static String resource(String osName, String osArch) {
            String os = os(osName);
            return NATIVES + os + "-" + arch(osArch) + "/" + libraryFileName(os);
        }

        static void load(String osName, String osArch) {
            List<String> tried = new ArrayList<>();
            String path = System.getProperty(LIBRARY_PATH_PROPERTY);
            if (path == null || path.isEmpty()) {
                tried.add("the file named by -D" + LIBRARY_PATH_PROPERTY + ": not set");
            } else {
                // System.load wants an absolute name; a relative one is taken from the working folder.
                String file = new File(path).getAbsolutePath();
                try {
                    System.load(file);
                    return;
                } catch (UnsatisfiedLinkError e) {
                    tried.add("the file named by -D" + LIBRARY_PATH_PROPERTY + ", " + file + ": " + e.getMessage());
                }
            }

            String resource = resource(osName, osArch);
            try (InputStream in = VekNativeService.class.getResourceAsStream("/" + resource)) {
                if (in == null) {
                    tried.add(resource + " in the jar: not there");
                } else {
                    loadFromJar(in, resource.substring(resource.lastIndexOf('/') + 1));
                    return;
                }
            } catch (IOException | UnsatisfiedLinkError e) {
                tried.add(resource + " in the jar: " + e.getMessage());
            }

            try {
                System.loadLibrary("tallyvane");
                return;
            } catch (UnsatisfiedLinkError e) {
                tried.add("System.loadLibrary(\"tallyvane\") on java.library.path: " + e.getMessage());
            }
            throw notFound(osName, osArch, tried);
        }

        static UnsatisfiedLinkError notFound(String osName, String osArch, List<String> tried) {
            StringBuilder message = new StringBuilder("No tallyvane library for ")
                    .append(os(osName)).append('-').append(arch(osArch))
                    .append(" (os.name ").append(osName).append(", os.arch ").append(osArch)
                    .append("); tried:");
            for (int i = 0; i < tried.size(); i++) {
                message.append(' ').append(i + 1).append(") ").append(tried.get(i))
                        .append(i + 1 < tried.size() ? ";" : "");
            }
            return new UnsatisfiedLinkError(message.toString());
        }

        private static void loadFromJar(InputStream in, String fileName) throws IOException {
            Path temp = Paths.get(System.getProperty("java.io.tmpdir"));
            Path dir = createPrivateDirectory(temp);
            FileChannel lock;
            try {
                lock = FileChannel.open(dir.resolve(LOCK_FILE), StandardOpenOption.CREATE_NEW, StandardOpenOption.WRITE);
                lock.lock();
            } catch (IOException e) {
                deleteQuietly(dir.resolve(LOCK_FILE));
                deleteQuietly(dir);
                throw e;
            }
            removeStale(temp, dir);
            Path library = dir.resolve(fileName);
            try {
                Files.copy(in, library);
                System.load(library.toAbsolutePath().toString());
            } finally {
                // Linux lets go of the file once it is mapped; Windows only when the process ends.
                if (deleteQuietly(library)) {
                    lock.close();
                    deleteQuietly(dir.resolve(LOCK_FILE));
                    deleteQuietly(dir);
                } else {
                    held = lock;
                    dir.toFile().deleteOnExit();
                    dir.resolve(LOCK_FILE).toFile().deleteOnExit();
                    library.toFile().deleteOnExit();
                }
            }
        }

        /** A new directory in temp with an unpredictable name that only the current user can use. */
        static Path createPrivateDirectory(Path temp) throws IOException {
            if (temp.getFileSystem().supportedFileAttributeViews().contains("posix")) {
                FileAttribute<?> ownerOnly =
                        PosixFilePermissions.asFileAttribute(PosixFilePermissions.fromString("rwx------"));
                return Files.createTempDirectory(temp, DIRECTORY_PREFIX, ownerOnly);
            }
            Path dir = Files.createTempDirectory(temp, DIRECTORY_PREFIX);
            File file = dir.toFile();
            boolean ownerOnly = file.setReadable(false, false) && file.setReadable(true, true)
                    && file.setWritable(false, false) && file.setWritable(true, true)
                    && file.setExecutable(false, false) && file.setExecutable(true, true);
            if (!ownerOnly) {
                deleteQuietly(dir);
                throw new IOException("cannot make " + dir + " private to its owner");
            }
            return dir;
        }

        /**
         * Removes the unpack directories that earlier runs could not remove themselves: only
         * those with this library's prefix, owned by the same user as mine, whose lock no process
         * holds any more.
         */
        static void removeStale(Path temp, Path mine) {
            UserPrincipal me;
            try {
                me = Files.getOwner(mine, LinkOption.NOFOLLOW_LINKS);
            } catch (IOException | UnsupportedOperationException e) {
                return;
            }
            try (DirectoryStream<Path> dirs = Files.newDirectoryStream(temp, DIRECTORY_PREFIX + "*")) {
                for (Path dir : dirs) {
                    if (dir.equals(mine) || !Files.isDirectory(dir, LinkOption.NOFOLLOW_LINKS)) continue;
                    try {
                        if (me.equals(Files.getOwner(dir, LinkOption.NOFOLLOW_LINKS))) removeIfUnheld(dir);
                    } catch (IOException | RuntimeException e) {
                        // Someone else's, or gone meanwhile: not ours to clear.
                    }
                }
            } catch (IOException | RuntimeException e) {
                // Clearing is a courtesy; loading does not depend on it.
            }
        }

        private static void removeIfUnheld(Path dir) throws IOException {
            Path lockFile = dir.resolve(LOCK_FILE);
            if (!Files.isRegularFile(lockFile, LinkOption.NOFOLLOW_LINKS)) return;
            try (FileChannel channel = FileChannel.open(lockFile, StandardOpenOption.WRITE);
                    FileLock lock = channel.tryLock()) {
                if (lock == null) return;
                try (DirectoryStream<Path> files = Files.newDirectoryStream(dir)) {
                    for (Path file : files) {
                        if (!file.equals(lockFile)) Files.delete(file);
                    }
                }
            } catch (OverlappingFileLockException e) {
                return;
            }
            Files.delete(lockFile);
            Files.delete(dir);
        }

        private static boolean deleteQuietly(Path path) {
            try {
                Files.deleteIfExists(path);
                return true;
            } catch (IOException e) {
                return false;
            }
        }
    }
}
