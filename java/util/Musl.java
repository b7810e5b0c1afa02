package util;

import java.io.FileInputStream;
import java.io.IOException;
import java.io.InputStream;

/** Whether the process runs on musl libc, told by musl's dynamic linker in its memory map. */
final class Musl {
    private Musl() {}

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
}
