package util;

import java.io.File;
import java.io.FileInputStream;
import java.io.FileOutputStream;
import java.io.IOException;
import java.nio.file.Path;
import java.nio.file.attribute.AclEntry;
import java.nio.file.attribute.AclEntryFlag;
import java.nio.file.attribute.AclEntryPermission;
import java.nio.file.attribute.AclEntryType;
import java.nio.file.attribute.AclFileAttributeView;
import java.nio.file.attribute.UserPrincipal;
import java.util.EnumSet;
import java.util.List;

/**
 * A folder the jar's library is unpacked into, the words that name it in the error, and the
 * unpacking: into a new directory that only the current user can enter, with an unpredictable
 * name, from which the library is loaded.
 *
 * <p>One rule tells a stale directory on every system: it is named for the process that made
 * it, and another JVM removes it once that process is gone and the directory is older than any
 * load takes. A JVM removes its own right after loading where a mapped library needs no file
 * (Linux); a loaded DLL stays in use until the process ends (Windows), so there the directory
 * stays while its JVM lives and goes at exit or, failing that, as a stale one. It runs before the
 * application's first request, so it keeps to java.io, which the JVM has loaded at start.
 */
final class UnpackFolder {
    /** System property naming the folder to unpack the jar's library into. */
    static final String TMPDIR_PROPERTY = "tallyvane.tmpdir";
    /** Prefix of the unpack directories, by which stale ones of earlier runs are known. */
    static final String DIRECTORY_PREFIX = "tallyvane-natives-";
    /** An unpack directory is written and loaded within milliseconds; one of a gone process older than this is stale. */
    static final long STALE_MILLIS = 60_000;

    /** The folder, or null where what names it is not set. */
    final String path;
    /** What names it, for example {@code java.io.tmpdir}. */
    final String what;
    /** The folder's file system keeps access in lists (Windows), not in modes. */
    private final boolean acl;

    private UnpackFolder(String path, String what, boolean acl) {
        this.path = path == null || path.isEmpty() ? null : path;
        this.what = what;
        this.acl = acl;
    }

    /** The folder of -Dtallyvane.tmpdir, else java.io.tmpdir. windows: the JVM's platform is Windows. */
    static UnpackFolder temp(boolean windows) {
        String tmp = System.getProperty(TMPDIR_PROPERTY);
        if (tmp != null && !tmp.isEmpty()) return new UnpackFolder(tmp, "-D" + TMPDIR_PROPERTY, windows);
        return new UnpackFolder(System.getProperty("java.io.tmpdir"), "java.io.tmpdir", windows);
    }

    /** The user's own cache folder, for temp folders mounted without the right to map code. */
    static UnpackFolder cache(boolean windows) {
        if (windows) {
            String local = System.getenv("LOCALAPPDATA");
            return new UnpackFolder(local == null || local.isEmpty() ? null : local + "\\tallyvane",
                                    "the user's cache folder, %LOCALAPPDATA%\\tallyvane", true);
        }
        String xdg = System.getenv("XDG_CACHE_HOME");
        if (xdg != null && xdg.startsWith("/")) {
            return new UnpackFolder(xdg + "/tallyvane", "the user's cache folder, $XDG_CACHE_HOME/tallyvane", false);
        }
        String home = System.getProperty("user.home");
        return new UnpackFolder(home == null || home.isEmpty() ? null : home + "/.cache/tallyvane",
                                "the user's cache folder, ~/.cache/tallyvane", false);
    }

    /**
     * Unpacks library into a new private directory of this folder and loads it from there: null
     * when it loaded, else what the unpacked file showed wrong with the jar's copy itself. An
     * IOException is the folder's fault (another folder may do), an UnsatisfiedLinkError the
     * system loader's answer. Whatever fails, no folder it made stays behind.
     */
    String unpackAndLoad(String fileName, JarLibrary library) throws IOException {
        File parent = new File(path);
        File[] made = null;
        // The cache folder may not exist yet; %LOCALAPPDATA% is the user's own already.
        if (!parent.isDirectory()) {
            made = missing(parent);
            if (!(parent.mkdirs() && (acl || ownerOnly(parent, false)))) {
                remove(made);
                throw new IOException("not a folder, and it cannot be made");
            }
        }
        boolean loaded = false;
        try {
            File dir = createPrivateDirectory(parent, acl);
            removeStale(parent, dir.getName(), System.currentTimeMillis());
            File file = new File(dir, fileName);
            try {
                write(file, library.bytes);
                checkUnpacked(file, library.bytes);
                String mismatch = library.hashMismatch();
                if (mismatch != null) return mismatch;
                System.load(file.getAbsolutePath());
                loaded = true;
                return null;
            } finally {
                // Mapped, the library no longer needs its file; unloaded, nothing may stay behind. A
                // loaded DLL cannot be removed: it goes when the JVM exits.
                if (file.delete() || !file.exists()) {
                    dir.delete();
                } else {
                    dir.deleteOnExit();
                    file.deleteOnExit();
                }
            }
        } finally {
            if (!loaded) remove(made);
        }
    }

    /** The folders that making folder would make: it and each missing parent, deepest first. */
    static File[] missing(File folder) {
        int count = 0;
        for (File f = folder.getAbsoluteFile(); f != null && !f.exists(); f = f.getParentFile()) count++;
        File[] missing = new File[count];
        File f = folder.getAbsoluteFile();
        for (int i = 0; i < count; i++, f = f.getParentFile()) missing[i] = f;
        return missing;
    }

    /** Removes the folders made (deepest first) that are empty again; null: none made. */
    static void remove(File[] made) {
        if (made == null) return;
        for (File folder : made) {
            if (!folder.delete()) return;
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
            throw new IOException("the unpacked file " + file + (length < expected.length ? " is truncated: " : " is too long: ")
                    + length + " bytes of " + expected.length);
        }
        if (JarLibrary.crc32(found, length) != JarLibrary.crc32(expected, expected.length)) {
            throw new IOException("the unpacked file " + file + " is corrupt: its CRC-32 differs from the jar's");
        }
    }

    /**
     * A new directory in parent that only the current user can enter, named for this process
     * (so that others can tell when it is stale) and a random part nobody can predict.
     */
    static File createPrivateDirectory(File parent, boolean acl) throws IOException {
        String prefix = DIRECTORY_PREFIX + processId() + "-";
        byte[] random = new byte[8];
        for (int attempt = 0; attempt < 16; attempt++) {
            randomBytes(random);
            StringBuilder name = new StringBuilder(prefix);
            for (byte b : random) name.append(Character.forDigit((b >> 4) & 15, 16)).append(Character.forDigit(b & 15, 16));
            File dir = new File(parent, name.toString());
            if (!dir.mkdir()) continue;
            // Made with the umask's mode or the folder's inherited list: nobody else may have put
            // anything in it before it closed.
            String[] inside = ownerOnly(dir, acl) ? dir.list() : null;
            if (inside != null && inside.length == 0) return dir;
            dir.delete();
            throw new IOException("cannot make " + dir + " private to its owner");
        }
        throw new IOException("cannot make a new directory in " + parent);
    }

    /** /dev/urandom where the system has one, which costs less at start than SecureRandom. */
    private static void randomBytes(byte[] random) throws IOException {
        File urandom = new File("/dev/urandom");
        if (!urandom.exists()) {
            new java.security.SecureRandom().nextBytes(random);
            return;
        }
        try (FileInputStream in = new FileInputStream(urandom)) {
            if (in.read(random) != random.length) throw new IOException("/dev/urandom gave too few bytes");
        }
    }

    /**
     * Makes file private to its owner: the mode rwx------, or, where access is kept in lists, a
     * list that allows its owner alone everything (java.io cannot take rights away there).
     */
    static boolean ownerOnly(File file, boolean acl) {
        if (!acl) {
            return file.setReadable(false, false) && file.setReadable(true, true)
                    && file.setWritable(false, false) && file.setWritable(true, true)
                    && file.setExecutable(false, false) && file.setExecutable(true, true);
        }
        try {
            Path path = file.toPath();
            AclFileAttributeView view = java.nio.file.Files.getFileAttributeView(path, AclFileAttributeView.class);
            if (view == null) return false;
            UserPrincipal owner = view.getOwner();
            view.setAcl(List.of(AclEntry.newBuilder().setType(AclEntryType.ALLOW).setPrincipal(owner)
                    .setPermissions(EnumSet.allOf(AclEntryPermission.class))
                    .setFlags(AclEntryFlag.FILE_INHERIT, AclEntryFlag.DIRECTORY_INHERIT).build()));
            return true;
        } catch (IOException | RuntimeException e) {
            return false;
        }
    }

    /** This process's id: as /proc names it where there is one, else as the JVM knows it. */
    static String processId() {
        File self = new File("/proc/self");
        if (!self.exists()) return Long.toString(ProcessHandle.current().pid());
        try {
            String name = self.getCanonicalFile().getName();
            return isProcessId(name) ? name : "0";
        } catch (IOException e) {
            return "0";
        }
    }

    /** Whether text is a process id: decimal digits, not 0 (which stands for none known). */
    static boolean isProcessId(String text) {
        if (text.isEmpty() || text.charAt(0) == '0') return false;
        for (int i = 0; i < text.length(); i++) {
            if (text.charAt(i) < '0' || text.charAt(i) > '9') return false;
        }
        return true;
    }

    /** Whether the process of this id still runs: /proc shows it, or, without /proc, the JVM finds it. */
    static boolean alive(String pid) {
        File proc = new File("/proc");
        if (proc.isDirectory()) return new File(proc, pid).exists();
        try {
            return ProcessHandle.of(Long.parseLong(pid)).isPresent();
        } catch (NumberFormatException e) {
            return true;
        }
    }

    /**
     * Removes the unpack directories that earlier JVMs could not remove themselves: those of
     * this prefix, older than any load takes, whose process is gone. Another JVM's directory,
     * while it loads, is young, and its process alive while its DLL is in use.
     */
    static void removeStale(File parent, String mine, long now) {
        String[] names = parent.list();
        if (names == null) return;
        File folder;
        try {
            folder = parent.getCanonicalFile();
        } catch (IOException e) {
            return;
        }
        for (String name : names) {
            if (!name.startsWith(DIRECTORY_PREFIX) || name.equals(mine)) continue;
            int dash = name.indexOf('-', DIRECTORY_PREFIX.length());
            if (dash < 0) continue;
            String pid = name.substring(DIRECTORY_PREFIX.length(), dash);
            if (!isProcessId(pid) || alive(pid)) continue;
            File dir = new File(parent, name);
            try {
                // A symbolic link is not ours to follow.
                if (!dir.getCanonicalFile().equals(new File(folder, name))) continue;
            } catch (IOException e) {
                continue;
            }
            if (now - dir.lastModified() < STALE_MILLIS || !dir.isDirectory()) continue;
            String[] files = dir.list();
            if (files == null) continue;
            for (String file : files) new File(dir, file).delete();
            dir.delete();
        }
    }
}
