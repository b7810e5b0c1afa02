package util;

import java.io.File;
import java.io.FileInputStream;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.net.URL;
import java.nio.channels.FileChannel;
import java.nio.channels.FileLock;
import java.nio.channels.OverlappingFileLockException;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.FileAttribute;
import java.nio.file.attribute.PosixFilePermissions;
import java.nio.file.attribute.UserPrincipal;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.jar.JarFile;
import java.util.jar.Manifest;
import java.util.zip.CRC32;
import java.util.zip.ZipEntry;
import java.util.zip.ZipFile;

/**
 * Finds and loads the library of {@link VekNativeService}: the file of {@value
 * #LIBRARY_PATH_PROPERTY}, else the jar's library for this platform unpacked into a private
 * directory of {@value #TMPDIR_PROPERTY} (or {@code java.io.tmpdir}) and, should that folder
 * refuse to map code, of the user's cache folder, else {@code tallyvane} from {@code
 * java.library.path}. A pinned release's jar, marked in its manifest ({@value #NATIVES_ATTRIBUTE}),
 * loads only the library it carries: neither property nor {@code java.library.path} is looked at.
 *
 * <p>It runs before the application's first request, so it keeps to classes the JVM has loaded
 * already at start: java.io rather than NIO on Linux, no SecureRandom there, and strings joined
 * by StringBuilder (the build compiles it without invokedynamic concatenation).
 */
final class NativeLoader {
    static final String LIBRARY_PATH_PROPERTY = "tallyvane.library.path";
    static final String TMPDIR_PROPERTY = "tallyvane.tmpdir";
    /**
     * The manifest attribute by which a release that pins a signing certificate marks its jar:
     * such a jar loads only the natives it carries. The vendor's signature covers the manifest's
     * main section, so the mark cannot be taken out of a signed jar that still loads.
     */
    static final String NATIVES_ATTRIBUTE = "Tallyvane-Natives";
    static final String CARRIED_ONLY = "carried only";
    static final String NATIVES = "tallyvane/natives/";
    /** Prefix of the unpack directories, by which stale ones of earlier runs are known. */
    static final String DIRECTORY_PREFIX = "tallyvane-natives-";
    static final String LOCK_FILE = ".lock";
    /** A Linux unpack directory lives for the few milliseconds of one load; older is stale. */
    static final long LINUX_STALE_MILLIS = 60_000;

    /**
     * Windows keeps a loaded DLL in use until the process ends, so its directory outlives the
     * load: held while this JVM lives, a lock tells other JVMs the directory is not stale.
     */
    private static FileChannel held;

    private NativeLoader() {}

    static String os(String osName) {
        String name = osName.toLowerCase(Locale.ROOT);
        if (name.startsWith("windows")) return "windows";
        if (name.startsWith("mac") || name.startsWith("darwin")) return "macos";
        return keepOnly(name, false);
    }

    static String arch(String osArch) {
        String arch = osArch.toLowerCase(Locale.ROOT);
        switch (arch) {
            case "amd64": case "x86_64": case "x86-64": case "x64": return "x86_64";
            case "aarch64": case "arm64": return "aarch64";
            default: return keepOnly(arch, true);
        }
    }

    /** The letters a-z and digits of text (and underscores, if asked); no regex, which costs at start. */
    private static String keepOnly(String text, boolean underscore) {
        StringBuilder kept = new StringBuilder(text.length());
        for (int i = 0; i < text.length(); i++) {
            char c = text.charAt(i);
            if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (underscore && c == '_')) kept.append(c);
        }
        return kept.toString();
    }

    static String libraryFileName(String os) {
        if (os.equals("windows")) return "tallyvane.dll";
        if (os.equals("macos")) return "libtallyvane.dylib";
        return "libtallyvane.so";
    }

    /** The library's name inside the jar, for example {@code tallyvane/natives/linux-x86_64/libtallyvane.so}. */
    static String resource(String osName, String osArch) {
        String os = os(osName);
        return new StringBuilder(NATIVES).append(os).append('-').append(arch(osArch)).append('/')
                .append(libraryFileName(os)).toString();
    }

    static void load(String osName, String osArch) {
        load(osName, osArch, null);
    }

    /**
     * musl: whether this is a musl system, or null to look at the process itself. musl's loader
     * loads the linux-&lt;arch&gt; library as glibc's does (it needs only C library functions musl
     * has), so it only tells the error apart, and is looked at only when every place failed.
     */
    static void load(String osName, String osArch, Boolean musl) {
        load(osName, osArch, musl, carriesOnlyItsOwn(ownJar()));
    }

    /**
     * carriedOnly: the jar loads only the natives it carries (a pinned release's), so neither
     * -Dtallyvane.library.path nor java.library.path may name another library: either would let
     * an option of the command line put code of anyone's in the library's place.
     */
    static void load(String osName, String osArch, Boolean musl, boolean carriedOnly) {
        List<String> tried = new ArrayList<>();
        String path = carriedOnly ? null : System.getProperty(LIBRARY_PATH_PROPERTY);
        String named = new StringBuilder("the file named by -D").append(LIBRARY_PATH_PROPERTY).toString();
        if (carriedOnly) {
            tried.add(named + ": not looked at, this jar loads only the natives it carries");
        } else if (path == null || path.isEmpty()) {
            tried.add(named + ": not set");
        } else {
            // System.load wants an absolute name; a relative one is taken from the working folder.
            String file = new File(path).getAbsolutePath();
            try {
                System.load(file);
                return;
            } catch (UnsatisfiedLinkError e) {
                tried.add(new StringBuilder(named).append(", ").append(file).append(": ").append(e.getMessage()).toString());
            }
        }

        String resource = resource(osName, osArch);
        String inJar = new StringBuilder(resource).append(" in the jar").toString();
        // Whether a place refused the unpacked library for its own sake, so that another could take it.
        boolean[] folderRefused = {false};
        byte[] library = null;
        try {
            library = read(resource);
            if (library == null) {
                tried.add(new StringBuilder(inJar).append(": not there, this release has no library for ")
                        .append(os(osName)).append('-').append(arch(osArch)).toString());
            }
        } catch (IOException e) {
            tried.add(new StringBuilder(inJar).append(": cannot be read: ").append(e.getMessage()).toString());
        }
        if (library != null && fromJar(library, resource, tried, folderRefused)) return;

        if (carriedOnly) {
            tried.add("java.library.path: not looked at, this jar loads only the natives it carries");
        } else {
            try {
                System.loadLibrary("tallyvane");
                return;
            } catch (UnsatisfiedLinkError e) {
                tried.add("System.loadLibrary(\"tallyvane\") on java.library.path: " + e.getMessage());
            }
        }
        if (musl == null) musl = os(osName).equals("linux") && runsOnMusl();
        throw notFound(osName, osArch, musl, tried, folderRefused[0], carriedOnly);
    }

    /**
     * Whether the jar is marked to load only the natives it carries. A jar that cannot be read
     * counts as marked: it can give no library either way, and no other may stand in for it.
     */
    static boolean carriesOnlyItsOwn(File jar) {
        if (jar == null) return false;
        try (JarFile file = new JarFile(jar, false)) {
            Manifest manifest = file.getManifest();
            return manifest != null && CARRIED_ONLY.equals(manifest.getMainAttributes().getValue(NATIVES_ATTRIBUTE));
        } catch (IOException | SecurityException e) {
            return true;
        }
    }

    /**
     * The error when every place failed: the platform (musl named where the process runs on it,
     * its loader's words being its own), each place with what it answered, and what to set: the
     * library property where the jar allows one, the unpack folder only where a folder refused
     * the library.
     */
    static UnsatisfiedLinkError notFound(String osName, String osArch, boolean musl, List<String> tried,
                                         boolean folderRefused, boolean carriedOnly) {
        StringBuilder message = new StringBuilder("No tallyvane library for ")
                .append(os(osName)).append('-').append(arch(osArch));
        if (musl) message.append(" on musl libc");
        message.append(" (os.name ").append(osName).append(", os.arch ").append(osArch)
                .append("); tried:");
        for (int i = 0; i < tried.size(); i++) {
            message.append(' ').append(i + 1).append(") ").append(tried.get(i))
                    .append(i + 1 < tried.size() ? ";" : ".");
        }
        String unpack = new StringBuilder("-D").append(TMPDIR_PROPERTY)
                .append("=<folder> to unpack the jar's library into a folder that may hold code").toString();
        if (carriedOnly) {
            message.append(" This jar belongs to a release that pins a signing certificate and loads only the library it carries");
            if (folderRefused) message.append("; set ").append(unpack);
        } else {
            message.append(" Set -D").append(LIBRARY_PATH_PROPERTY).append("=<file> to load a library built for this system");
            if (folderRefused) message.append(", or ").append(unpack);
        }
        return new UnsatisfiedLinkError(message.append('.').toString());
    }

    /**
     * Whether the loader's message says the folder refused the file rather than the system its
     * contents: glibc's and musl's words for a folder mounted noexec, or denied.
     */
    static boolean folderRefused(String loaderMessage) {
        return loaderMessage != null && (loaderMessage.contains("failed to map segment")
                || loaderMessage.contains("Operation not permitted") || loaderMessage.contains("Permission denied"));
    }

    /** Unpacks and loads the jar's library from each place in turn; false when none took it. */
    private static boolean fromJar(byte[] library, String resource, List<String> tried, boolean[] folderRefused) {
        String fileName = resource.substring(resource.lastIndexOf('/') + 1);
        for (int i = 0; i < 2; i++) {
            // The cache folder only when the temp folder failed: reading the environment costs.
            String[] place = i == 0 ? tempFolder() : cacheFolder();
            StringBuilder entry = new StringBuilder(resource).append(" unpacked into ");
            if (place[0] == null) {
                tried.add(entry.append(place[1]).append(": not set").toString());
                continue;
            }
            entry.append(place[0]).append(" (").append(place[1]).append("): ");
            try {
                unpackAndLoad(new File(place[0]), fileName, library);
                return true;
            } catch (IOException e) {
                folderRefused[0] = true;
                tried.add(entry.append(e.getMessage()).toString());
            } catch (UnsatisfiedLinkError e) {
                folderRefused[0] |= folderRefused(e.getMessage());
                tried.add(entry.append(e.getMessage()).toString());
            }
        }
        return false;
    }

    /** The folder of -Dtallyvane.tmpdir, else java.io.tmpdir: {folder, what names it}. */
    static String[] tempFolder() {
        String tmp = System.getProperty(TMPDIR_PROPERTY);
        if (tmp != null && !tmp.isEmpty()) return new String[] {tmp, "-D" + TMPDIR_PROPERTY};
        return new String[] {System.getProperty("java.io.tmpdir"), "java.io.tmpdir"};
    }

    /** The user's own cache folder, for temp folders mounted without the right to map code. */
    static String[] cacheFolder() {
        if (File.separatorChar == '\\') {
            String local = System.getenv("LOCALAPPDATA");
            return new String[] {local == null || local.isEmpty() ? null : local + "\\tallyvane",
                                 "the user's cache folder, %LOCALAPPDATA%\\tallyvane"};
        }
        String xdg = System.getenv("XDG_CACHE_HOME");
        if (xdg != null && xdg.startsWith("/")) {
            return new String[] {xdg + "/tallyvane", "the user's cache folder, $XDG_CACHE_HOME/tallyvane"};
        }
        String home = System.getProperty("user.home");
        return new String[] {home == null || home.isEmpty() ? null : home + "/.cache/tallyvane",
                             "the user's cache folder, ~/.cache/tallyvane"};
    }

    /**
     * The whole resource, checked against the CRC-32 the jar records for it; null when it is
     * not there. Read from this class's own jar file where it has one, which the class loader
     * holds open already, rather than through a jar: URL and its connection classes.
     */
    static byte[] read(String resource) throws IOException {
        File jar = ownJar();
        if (jar == null) {
            try (InputStream in = NativeLoader.class.getResourceAsStream("/" + resource)) {
                return in == null ? null : in.readAllBytes();
            }
        }
        try (ZipFile zip = new ZipFile(jar)) {
            ZipEntry entry = zip.getEntry(resource);
            if (entry == null) return null;
            long size = entry.getSize();
            byte[] bytes;
            try (InputStream in = zip.getInputStream(entry)) {
                bytes = size < 0 || size > Integer.MAX_VALUE - 8 ? in.readAllBytes() : readFully(in, (int) size);
            }
            if (entry.getCrc() != -1 && entry.getCrc() != crc32(bytes, bytes.length)) {
                throw new IOException(new StringBuilder("the jar's copy in ").append(jar)
                        .append(" is corrupt: its CRC-32 differs from the one the jar records").toString());
            }
            return bytes;
        }
    }

    /** Exactly size bytes, the size the jar records: a shorter entry is an error. */
    private static byte[] readFully(InputStream in, int size) throws IOException {
        byte[] bytes = new byte[size];
        int length = 0;
        for (int n; length < size && (n = in.read(bytes, length, size - length)) > 0; ) length += n;
        if (length != size || in.read() != -1) throw new IOException("the jar's copy is not the size the jar records");
        return bytes;
    }

    /** The jar file this class came from, or null (a folder of classes, a module image). */
    private static File ownJar() {
        try {
            java.security.CodeSource source = NativeLoader.class.getProtectionDomain().getCodeSource();
            URL location = source == null ? null : source.getLocation();
            if (location == null || !location.getProtocol().equals("file")) return null;
            File file = new File(location.toURI());
            return file.isFile() ? file : null;
        } catch (java.net.URISyntaxException | IllegalArgumentException | SecurityException e) {
            return null;
        }
    }

    static long crc32(byte[] bytes, int length) {
        CRC32 crc = new CRC32();
        crc.update(bytes, 0, length);
        return crc.getValue();
    }

    private static void unpackAndLoad(File parent, String fileName, byte[] library) throws IOException {
        boolean windows = File.separatorChar == '\\';
        // The cache folder may not exist yet; %LOCALAPPDATA% is the user's own already.
        if (!parent.isDirectory() && !(parent.mkdirs() && (windows || ownerOnly(parent)))) {
            throw new IOException("not a folder, and it cannot be made");
        }
        if (windows) {
            unpackAndLoadKept(parent.toPath(), fileName, library);
            return;
        }
        File dir = createOwnerOnlyDirectory(parent);
        removeStaleLinux(parent, dir.getName(), System.currentTimeMillis());
        File file = new File(dir, fileName);
        try {
            write(file, library);
            checkUnpacked(file, library);
            System.load(file.getAbsolutePath());
        } finally {
            // Mapped, the library no longer needs its file; unloaded, nothing may stay behind.
            file.delete();
            dir.delete();
        }
    }

    private static void write(File file, byte[] bytes) throws IOException {
        try (FileOutputStream out = new FileOutputStream(file)) {
            out.write(bytes);
        }
    }

    /** The unpacked file must hold exactly what the jar holds: a short write is not a library. */
    static void checkUnpacked(File file, byte[] expected) throws IOException {
        byte[] found = new byte[expected.length + 1];
        int length = 0;
        try (FileInputStream in = new FileInputStream(file)) {
            for (int n; length < found.length && (n = in.read(found, length, found.length - length)) > 0; ) {
                length += n;
            }
        }
        if (length != expected.length) {
            throw new IOException(new StringBuilder("the unpacked file ").append(file)
                    .append(length < expected.length ? " is truncated: " : " is too long: ")
                    .append(length).append(" bytes of ").append(expected.length).toString());
        }
        if (crc32(found, length) != crc32(expected, expected.length)) {
            throw new IOException(new StringBuilder("the unpacked file ").append(file)
                    .append(" is corrupt: its CRC-32 differs from the jar's").toString());
        }
    }

    /**
     * A new directory in parent that only the current user can enter, named for this process
     * (so that others can tell when it is stale) and a random part nobody can predict.
     */
    static File createOwnerOnlyDirectory(File parent) throws IOException {
        String pid = processId();
        byte[] random = new byte[8];
        for (int attempt = 0; attempt < 16; attempt++) {
            try (FileInputStream in = new FileInputStream("/dev/urandom")) {
                if (in.read(random) != random.length) throw new IOException("/dev/urandom gave too few bytes");
            }
            StringBuilder name = new StringBuilder(DIRECTORY_PREFIX).append(pid).append('-');
            for (byte b : random) name.append(Character.forDigit((b >> 4) & 15, 16)).append(Character.forDigit(b & 15, 16));
            File dir = new File(parent, name.toString());
            if (!dir.mkdir()) continue;
            // Made with the umask's mode: nobody else may have put anything in it before it closed.
            String[] inside = ownerOnly(dir) ? dir.list() : null;
            if (inside != null && inside.length == 0) return dir;
            dir.delete();
            throw new IOException(new StringBuilder("cannot make ").append(dir).append(" private to its owner").toString());
        }
        throw new IOException(new StringBuilder("cannot make a new directory in ").append(parent).toString());
    }

    private static boolean ownerOnly(File file) {
        return file.setReadable(false, false) && file.setReadable(true, true)
                && file.setWritable(false, false) && file.setWritable(true, true)
                && file.setExecutable(false, false) && file.setExecutable(true, true);
    }

    /** This process's id as /proc names it, or "0" where there is no /proc. */
    static String processId() {
        try {
            String name = new File("/proc/self").getCanonicalFile().getName();
            for (int i = 0; i < name.length(); i++) {
                if (!Character.isDigit(name.charAt(i))) return "0";
            }
            return name.isEmpty() ? "0" : name;
        } catch (IOException e) {
            return "0";
        }
    }

    /**
     * Removes the Linux unpack directories that a killed JVM left: those of this prefix, older
     * than any load takes, whose process /proc no longer shows. Another JVM's directory, while
     * it loads, is young and its process alive.
     */
    static void removeStaleLinux(File parent, String mine, long now) {
        String[] names = parent.list();
        if (names == null) return;
        for (String name : names) {
            if (!name.startsWith(DIRECTORY_PREFIX) || name.equals(mine)) continue;
            int dash = name.indexOf('-', DIRECTORY_PREFIX.length());
            if (dash < 0) continue;
            String pid = name.substring(DIRECTORY_PREFIX.length(), dash);
            File dir = new File(parent, name);
            try {
                // A symbolic link is not ours to follow.
                if (!dir.getCanonicalFile().equals(dir.getAbsoluteFile())) continue;
            } catch (IOException e) {
                continue;
            }
            if (pid.isEmpty() || pid.equals("0") || new File("/proc", pid).exists()
                    || now - dir.lastModified() < LINUX_STALE_MILLIS || !dir.isDirectory()) {
                continue;
            }
            String[] files = dir.list();
            if (files == null) continue;
            for (String file : files) new File(dir, file).delete();
            dir.delete();
        }
    }

    /** Whether this process has musl's dynamic linker mapped, by /proc/self/maps. */
    static boolean runsOnMusl() {
        try (FileInputStream in = new FileInputStream("/proc/self/maps")) {
            return isMusl(in);
        } catch (IOException e) {
            return false;
        }
    }

    private static final byte[] MUSL_LINKER = {'/', 'l', 'd', '-', 'm', 'u', 's', 'l', '-'};

    /**
     * Whether maps text names musl's dynamic linker (/lib/ld-musl-<arch>.so.1). It runs in the
     * interpreter, before anything is compiled: a skip search looks at about one byte in seven.
     */
    static boolean isMusl(InputStream maps) throws IOException {
        int last = MUSL_LINKER.length - 1;
        byte[] buffer = new byte[32768];
        int kept = 0;
        for (int n; (n = maps.read(buffer, kept, buffer.length - kept)) > 0; ) {
            int end = kept + n;
            for (int i = last; i < end; i += skip(buffer[i])) {
                if (buffer[i] != '-') continue;
                int j = last - 1;
                while (j >= 0 && buffer[i - last + j] == MUSL_LINKER[j]) j--;
                if (j < 0) return true;
            }
            // The marker may straddle two reads: keep the tail that could begin it.
            kept = Math.min(end, last);
            System.arraycopy(buffer, end - kept, buffer, 0, kept);
        }
        return false;
    }

    /** How far "/ld-musl-" may move on when the byte under its last '-' is b (Horspool). */
    private static int skip(byte b) {
        switch (b) {
            case 'l': return 1;
            case 's': return 2;
            case 'u': return 3;
            case 'm': return 4;
            case '-': return 5;
            case 'd': return 6;
            case '/': return 8;
            default: return 9;
        }
    }

    // --- Windows: the DLL stays in use until the process ends ------------------------------

    private static void unpackAndLoadKept(Path parent, String fileName, byte[] library) throws IOException {
        Path dir = createPrivateDirectory(parent);
        FileChannel lock;
        try {
            lock = FileChannel.open(dir.resolve(LOCK_FILE), StandardOpenOption.CREATE_NEW, StandardOpenOption.WRITE);
            lock.lock();
        } catch (IOException e) {
            deleteQuietly(dir.resolve(LOCK_FILE));
            deleteQuietly(dir);
            throw e;
        }
        removeStale(parent, dir);
        Path file = dir.resolve(fileName);
        try {
            write(file.toFile(), library);
            checkUnpacked(file.toFile(), library);
            System.load(file.toAbsolutePath().toString());
        } finally {
            if (deleteQuietly(file)) {
                lock.close();
                deleteQuietly(dir.resolve(LOCK_FILE));
                deleteQuietly(dir);
            } else {
                // In use: kept, with its lock held, until the JVM exits.
                held = lock;
                dir.toFile().deleteOnExit();
                dir.resolve(LOCK_FILE).toFile().deleteOnExit();
                file.toFile().deleteOnExit();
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
        if (!ownerOnly(dir.toFile())) {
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
