package util;

import static util.LoaderCheck.check;

import java.io.BufferedReader;
import java.io.File;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.Arrays;

/**
 * The unpacking: the private directory and its name, the one rule by which stale directories of
 * earlier JVMs are told and cleared, and the check of the unpacked file.
 *
 *   java -cp <service jar>:<this jar> util.UnpackTest
 *   java -cp ... util.UnpackTest live   (helper: a process that lives until stdin closes)
 */
public final class UnpackTest {
    private UnpackTest() {}

    public static void main(String[] args) throws Exception {
        if (args.length == 1 && args[0].equals("live")) {
            System.out.println("live");
            System.out.flush();
            while (System.in.read() != -1) {
                // until the test closes the pipe
            }
            return;
        }
        privateDirectory();
        staleDirectories();
        unpackedFile();
        LoaderCheck.finish("the unpacking");
    }

    // Named for this process and 16 random hex digits, entered by its owner alone; where the
    // file system keeps no access lists that could be set so, none is left behind.
    private static void privateDirectory() throws IOException {
        Path root = LoaderCheck.scratch();
        String prefix = UnpackFolder.DIRECTORY_PREFIX;
        String me = UnpackFolder.processId();
        check(!me.equals("0") && Files.isDirectory(Path.of("/proc", me)), "process id " + me + " is not in /proc");
        check(me.equals(Long.toString(ProcessHandle.current().pid())), "process id " + me + " is not the JVM's");
        try {
            File a = UnpackFolder.createPrivateDirectory(root.toFile(), false);
            File b = UnpackFolder.createPrivateDirectory(root.toFile(), false);
            check(!a.equals(b), "two unpack directories share a name");
            for (File dir : new File[] {a, b}) {
                String name = dir.getName();
                check(name.startsWith(prefix + me + "-") && name.length() == prefix.length() + me.length() + 17
                        && name.substring(name.length() - 16).chars().allMatch(c -> Character.digit(c, 16) >= 0),
                        "unpack directory " + name + " is not prefix, process id and 16 random hex digits");
                String mode = PosixFilePermissions.toString(Files.getPosixFilePermissions(dir.toPath()));
                check(mode.equals("rwx------"), "unpack directory " + name + " has mode " + mode);
            }
            String error = null;
            try {
                UnpackFolder.createPrivateDirectory(root.toFile(), true);
            } catch (IOException e) {
                error = e.getMessage();
            }
            check(error != null && error.contains("private to its owner") && root.toFile().list().length == 2,
                    "an access list set where the file system keeps none, or its directory left: " + error);
        } finally {
            LoaderCheck.removeTree(root);
        }
    }

    // One table for the one rule: {name, how old, "removed" or "kept" and why}. In names, ME is
    // this JVM's process id, LIVE another live process's (which holds its DLL, or is still
    // loading), DEAD one no process has. "link" is a symbolic link to a directory elsewhere.
    private static final String[][] STALE = {
        {"tallyvane-natives-DEAD-0a1b", "old", "removed"},
        {"tallyvane-natives-DEAD-young", "young", "kept: a JVM of another process namespace may still be loading"},
        {"tallyvane-natives-ME-0a1b", "old", "kept: the process is this one"},
        {"tallyvane-natives-LIVE-0a1b", "old", "kept: the process of another JVM lives"},
        {"tallyvane-natives-crashed", "old", "kept: no process id"},
        {"tallyvane-natives-0-0a1b", "old", "kept: no process id known"},
        {"tallyvane-natives-x1-0a1b", "old", "kept: not a process id"},
        {"other-DEAD-0a1b", "old", "kept: another prefix"},
        {"tallyvane-natives-DEAD-file", "old", "kept: not a directory"},
        {"tallyvane-natives-DEAD-link", "old", "kept: a symbolic link is not followed"},
    };

    private static void staleDirectories() throws Exception {
        Path root = LoaderCheck.scratch();
        Process live = new ProcessBuilder(Path.of(System.getProperty("java.home"), "bin", "java").toString(),
                "-cp", System.getProperty("java.class.path"), UnpackTest.class.getName(), "live")
                .redirectError(ProcessBuilder.Redirect.INHERIT).start();
        try {
            BufferedReader out = new BufferedReader(new InputStreamReader(live.getInputStream(), StandardCharsets.UTF_8));
            check("live".equals(out.readLine()), "the live process did not start");
            long now = System.currentTimeMillis();
            long old = now - 10 * UnpackFolder.STALE_MILLIS;
            Path elsewhere = Files.createDirectory(root.resolve("elsewhere"));
            Files.createFile(elsewhere.resolve("libtallyvane.so"));
            File mine = UnpackFolder.createPrivateDirectory(root.toFile(), false);
            mine.setLastModified(old);
            Path[] made = new Path[STALE.length];
            for (int i = 0; i < STALE.length; i++) {
                String name = STALE[i][0].replace("DEAD", "4999999").replace("ME", UnpackFolder.processId())
                        .replace("LIVE", Long.toString(live.pid()));
                made[i] = root.resolve(name);
                if (name.endsWith("-link")) {
                    Files.createSymbolicLink(made[i], elsewhere);
                } else if (name.endsWith("-file")) {
                    Files.createFile(made[i]);
                } else {
                    Files.createDirectory(made[i]);
                    Files.createFile(made[i].resolve("libtallyvane.so"));
                }
                made[i].toFile().setLastModified(STALE[i][1].equals("old") ? old : now);
            }
            UnpackFolder.removeStale(root.toFile(), mine.getName(), now);
            check(mine.isDirectory(), "the current unpack directory was removed");
            check(Files.exists(elsewhere.resolve("libtallyvane.so")), "the target of a symbolic link was cleared");
            for (int i = 0; i < STALE.length; i++) {
                boolean removed = STALE[i][2].equals("removed");
                check(removed != Files.exists(made[i], java.nio.file.LinkOption.NOFOLLOW_LINKS),
                        made[i].getFileName() + " (" + STALE[i][1] + ") should be " + STALE[i][2]);
            }
        } finally {
            live.getOutputStream().close();
            live.waitFor();
            LoaderCheck.removeTree(root);
        }
    }

    // A short or altered unpacked file is named as such, never loaded.
    private static void unpackedFile() throws IOException {
        Path root = LoaderCheck.scratch();
        try {
            byte[] library = new byte[4096];
            for (int i = 0; i < library.length; i++) library[i] = (byte) (i * 7 + 3);
            byte[] flipped = library.clone();
            flipped[1000] ^= 0x10;
            Object[][] cases = {
                {library, null},
                {Arrays.copyOf(library, 4000), "is truncated: 4000 bytes of 4096"},
                {flipped, "is corrupt"},
                {Arrays.copyOf(library, 4097), "is too long: 4097 bytes of 4096"},
                {new byte[0], "is truncated: 0 bytes of 4096"},
            };
            for (int i = 0; i < cases.length; i++) {
                Path file = root.resolve("lib" + i);
                Files.write(file, (byte[]) cases[i][0]);
                String expected = (String) cases[i][1];
                String error = null;
                try {
                    UnpackFolder.checkUnpacked(file.toFile(), library);
                } catch (IOException e) {
                    error = e.getMessage();
                }
                check(expected == null ? error == null : error != null && error.contains(expected),
                        "unpacked file " + i + ": expected " + expected + ", got " + error);
            }
        } finally {
            LoaderCheck.removeTree(root);
        }
    }
}
