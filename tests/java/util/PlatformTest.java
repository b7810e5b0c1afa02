package util;

import static util.LoaderCheck.check;

import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.nio.charset.StandardCharsets;

/**
 * The platform of a JVM: the row of the build's platform table for what Linux, Windows and macOS
 * JVMs report as os.name and os.arch, none for a system the table lacks, musl's rows, and the
 * telling of musl by the process's memory map.
 *
 *   java -cp <service jar>:<this jar> util.PlatformTest
 */
public final class PlatformTest {
    private PlatformTest() {}

    public static void main(String[] args) throws IOException {
        platformRows();
        tableRows();
        ownMuslLibrary();
        muslMaps();
        LoaderCheck.finish("the platform");
    }

    // os.name and os.arch as the JVMs of each platform report them: the table's os-arch, and the
    // jar's library of its row (null: the table has none).
    private static final String[][] PLATFORMS = {
        {"Linux", "amd64", "linux-x86_64", "tallyvane/natives/linux-x86_64/libtallyvane.so"},
        {"Linux", "x86_64", "linux-x86_64", "tallyvane/natives/linux-x86_64/libtallyvane.so"},
        {"Linux", "aarch64", "linux-aarch64", "tallyvane/natives/linux-aarch64/libtallyvane.so"},
        {"Windows 10", "amd64", "windows-x86_64", "tallyvane/natives/windows-x86_64/tallyvane.dll"},
        {"Windows 11", "amd64", "windows-x86_64", "tallyvane/natives/windows-x86_64/tallyvane.dll"},
        {"Windows Server 2022", "amd64", "windows-x86_64", "tallyvane/natives/windows-x86_64/tallyvane.dll"},
        {"Windows 11", "aarch64", "windows-aarch64", null},
        {"Mac OS X", "aarch64", "darwin-aarch64", null},
        {"Mac OS X", "arm64", "darwin-aarch64", null},
        {"Mac OS X", "x86_64", "darwin-x86_64", null},
        {"Darwin", "x86_64", "darwin-x86_64", null},
        {"FreeBSD", "amd64", "freebsd-x86_64", null},
        {"Linux", "riscv64", "linux-riscv64", null},
    };

    private static void platformRows() {
        for (String[] p : PLATFORMS) {
            String what = p[0] + "/" + p[1];
            String system = Platform.os(p[0]) + "-" + Platform.arch(p[1]);
            check(system.equals(p[2]), what + " is " + system + ", expected " + p[2]);
            for (Boolean musl : new Boolean[] {false, true}) {
                Platform row = Platform.of(p[0], p[1], musl);
                String got = row == null ? null : row.resource();
                check(p[3] == null ? got == null : p[3].equals(got), what + (musl ? " on musl" : "") + " gives " + got + ", expected " + p[3]);
            }
        }
    }

    // Each row of the generated table is found from its own os, arch and C library, and loads
    // its own library or, a musl row, the library of the glibc row of its os and arch.
    private static void tableRows() {
        check(Platform.ROWS.length > 0, "the generated table has no rows");
        for (Platform row : Platform.ROWS) {
            Platform found = Platform.of(row.os, row.arch, row.libc.equals("musl"));
            check(found != null && found.library.equals(row.library), row.name + " is not found by its os and arch: " + found);
            boolean own = row.library.startsWith(row.name + "/");
            Platform glibc = Platform.of(row.os, row.arch, false);
            check(own || (row.libc.equals("musl") && glibc != null && glibc.library.startsWith(glibc.name + "/")),
                    row.name + "'s library " + row.library + " is neither its own nor a glibc row's");
            check(row.resource().equals("tallyvane/natives/" + row.library) && row.library.endsWith("/" + row.fileName()),
                    row.name + ": resource " + row.resource() + ", file " + row.fileName());
        }
    }

    // A table whose musl row has a library of its own: the process's C library picks the row.
    private static void ownMuslLibrary() {
        Platform glibc = new Platform("linux-x86_64", "linux", "x86_64", "glibc", "linux-x86_64/libtallyvane.so");
        Platform musl = new Platform("linux-x86_64-musl", "linux", "x86_64", "musl", "linux-x86_64-musl/libtallyvane.so");
        Platform[] rows = {glibc, musl};
        Object[][] cases = {
            {"Linux", "amd64", false, glibc},
            {"Linux", "amd64", true, musl},
            {"Linux", "amd64", null, glibc}, // this process: glibc
            {"Linux", "aarch64", true, null},
        };
        for (Object[] c : cases) {
            Platform got = Platform.of(rows, (String) c[0], (String) c[1], (Boolean) c[2]);
            check(got == c[3], c[0] + "/" + c[1] + " musl " + c[2] + " gives " + (got == null ? null : got.name));
        }
    }

    private static boolean musl(String maps) throws IOException {
        return Musl.isMusl(new ByteArrayInputStream(maps.getBytes(StandardCharsets.UTF_8)));
    }

    // musl's dynamic linker in /proc/self/maps, as glibc's and musl's processes map it.
    private static void muslMaps() throws IOException {
        String glibc = "7f0000000000-7f0000001000 r-xp 00000000 08:01 42 /usr/lib/x86_64-linux-gnu/libc.so.6\n";
        String musl = "7f0000000000-7f0000001000 r-xp 00000000 08:01 42 /lib/ld-musl-x86_64.so.1\n";
        String aarch64 = "ffff80000000-ffff80001000 r-xp 00000000 08:01 42 /lib/ld-musl-aarch64.so.1\n";
        // Past the first read, and across two reads.
        StringBuilder long_ = new StringBuilder();
        while (long_.length() < 32768 - 20) long_.append(glibc);
        String padded = long_.substring(0, 32768 - 5);
        Object[][] cases = {
            {glibc, false, "glibc maps"},
            {glibc + musl, true, "musl x86_64 maps"},
            {aarch64, true, "musl aarch64 maps"},
            {"", false, "no maps"},
            {padded + musl, true, "musl maps past the first read"},
            {padded + "/ld-musl-x", true, "musl's linker across two reads"},
        };
        for (Object[] c : cases) check(musl((String) c[0]) == (Boolean) c[1], c[2] + " taken for " + ((Boolean) c[1] ? "glibc" : "musl"));
        check(!Musl.runsOnMusl(), "this glibc JVM taken for musl");
    }
}
