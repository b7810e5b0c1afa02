package tallyvane.soak;

import static tallyvane.jvmtest.Texts.repeat;
import static tallyvane.jvmtest.Texts.show;
import static tallyvane.testsupport.Responses.ECHO;
import static tallyvane.testsupport.Responses.ECHO_ROOM;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.BrokenBarrierException;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.atomic.AtomicLong;
import util.VekNativeService;

/**
 * A long run against the library: one million calls of mixed requests from eight threads, every
 * response checked, and the process's resident memory read after the first 100,000 calls and
 * after the last. Whatever a call leaves behind (an unreleased request string, a response string
 * or a table copy made again) adds up over 900,000 calls to far more than the margin allowed.
 *
 * <p>The accepted host of tests/soak/strings.txt (entry 5). Exits with status 1 on any wrong
 * response or too much growth, and prints "soak passed" otherwise.
 */
public final class SoakHost {
    /** Entry 0 of tests/soak/strings.txt: 16 bytes, two of its characters multi-byte. */
    static final String SECRET = "s\u00f8ak-\u20ac-secret";

    static final int THREADS = 8;
    static final int CALLS = 1_000_000;
    static final int WARM_UP_CALLS = 100_000;
    /**
     * Growth of VmRSS allowed between the two readings. The run itself stays within a few
     * megabytes once warm; a leak of one small request per call is some 100 MB, of every
     * 4,000-byte request several hundred.
     */
    static final long RSS_MARGIN_KB = 16 * 1024;

    /** é, €, a supplementary character (two surrogate halves) and U+0000: 2 + 3 + 6 + 2 bytes. */
    static final String MULTI_BYTE = "\u00e9\u20ac\ud83d\ude00\u0000";
    static final int MULTI_BYTE_LENGTH = 13;
    static final String ASCII_FILL = repeat("0123456789abcdefghijklmnopqrstuvwxyz", 150);
    static final String MULTI_BYTE_FILL = repeat(MULTI_BYTE, 320);

    private static final AtomicLong calls = new AtomicLong();
    private static final AtomicLong wrong = new AtomicLong();
    private static final List<String> firstFaults = new ArrayList<>();

    private SoakHost() {}

    public static void main(String[] args) throws Exception {
        CyclicBarrier warmedUp = new CyclicBarrier(THREADS + 1);
        CyclicBarrier resume = new CyclicBarrier(THREADS + 1);
        List<Thread> threads = new ArrayList<>();
        for (int t = 0; t < THREADS; ++t) {
            final int id = t;
            Thread thread = new Thread(() -> {
                run(id, 0, WARM_UP_CALLS / THREADS);
                await(warmedUp);
                await(resume);
                run(id, WARM_UP_CALLS / THREADS, CALLS / THREADS);
            }, "soak-" + t);
            threads.add(thread);
            thread.start();
        }

        warmedUp.await();
        long warmCalls = calls.get();
        forceGc();
        long warmRss = residentKb();
        resume.await();
        for (Thread thread : threads) thread.join();
        forceGc();
        long lastRss = residentKb();

        long growth = lastRss - warmRss;
        System.out.println("soak: " + calls.get() + " calls from " + THREADS + " threads, "
                + wrong.get() + " wrong responses");
        System.out.println("soak: VmRSS " + warmRss + " kB after " + warmCalls + " calls, "
                + lastRss + " kB after the last; growth " + growth + " kB, margin "
                + RSS_MARGIN_KB + " kB");
        synchronized (firstFaults) {
            for (String fault : firstFaults) System.out.println("FAILED " + fault);
        }
        boolean passed = wrong.get() == 0 && calls.get() == CALLS && warmCalls == WARM_UP_CALLS
                && growth <= RSS_MARGIN_KB;
        if (growth > RSS_MARGIN_KB) {
            System.out.println("FAILED resident memory grew by " + growth + " kB");
        }
        System.out.println(passed ? "soak passed" : "soak failed");
        System.exit(passed ? 0 : 1);
    }

    /** Calls from index begin up to end of thread id, checking each response. */
    static void run(int id, int begin, int end) {
        try {
            for (int i = begin; i < end; ++i) {
                call(id, i);
                calls.incrementAndGet();
            }
        } catch (Throwable e) {
            fault("thread " + id + " stopped: " + e);
        }
    }

    /** One request of the mix, chosen by i; ids make every echo distinct. */
    static void call(int id, int i) {
        String tag = id + "." + i;
        switch (i % 10) {
            case 0: expectSecret("p"); break;
            case 1: expectSecret("p" + tag); break;
            case 2:
            case 3: expectEcho("e" + tag, -1); break;
            case 4: expectEcho("P" + tag, -1); break;
            case 5: expectEcho(ascii("a" + tag + ":", 4000), -1); break;
            case 6: expectEcho(multiByte("m" + tag + ":", 4000), -1); break;
            case 7: expectEcho("u" + tag + MULTI_BYTE + tag + MULTI_BYTE, -1); break;
            case 8: expectEcho("", -1); break;
            default:
                // 5,000 bytes: only the first ECHO_ROOM characters (all ASCII) come back.
                expectEcho(ascii("c" + tag + ":", 5000), ECHO_ROOM);
                break;
        }
    }

    static void expectSecret(String request) {
        String response = VekNativeService.vekCallNativeService(request);
        if (!SECRET.equals(response)) {
            fault("request " + show(request) + ": got " + show(response) + ", not the secret");
        }
    }

    /** The echo of request, or of its first echoed characters when that is not -1. */
    static void expectEcho(String request, int echoed) {
        String response = VekNativeService.vekCallNativeService(request);
        int length = echoed < 0 ? request.length() : echoed;
        boolean right = response != null && response.length() == ECHO.length() + length
                && response.startsWith(ECHO)
                && response.regionMatches(ECHO.length(), request, 0, length);
        if (!right) fault("request " + show(request) + ": got " + show(response));
    }

    /** head, then ASCII up to bytes bytes in all. */
    static String ascii(String head, int bytes) {
        return head + ASCII_FILL.substring(0, bytes - head.length());
    }

    /** head (ASCII), then multi-byte characters and ASCII up to bytes bytes of modified UTF-8. */
    static String multiByte(String head, int bytes) {
        int room = bytes - head.length();
        int groups = room / MULTI_BYTE_LENGTH;
        String fill = MULTI_BYTE_FILL.substring(0, groups * MULTI_BYTE.length());
        return head + fill + ASCII_FILL.substring(0, room - groups * MULTI_BYTE_LENGTH);
    }

    static void fault(String what) {
        wrong.incrementAndGet();
        synchronized (firstFaults) {
            if (firstFaults.size() < 10) firstFaults.add(what);
        }
    }

    static void await(CyclicBarrier barrier) {
        try {
            barrier.await();
        } catch (InterruptedException | BrokenBarrierException e) {
            fault("barrier: " + e);
        }
    }

    /** A full collection, more than once, so that only live objects stay in the heap. */
    static void forceGc() throws InterruptedException {
        for (int i = 0; i < 3; ++i) {
            System.gc();
            Thread.sleep(200);
        }
    }

    /** VmRSS of this process, in kB. */
    static long residentKb() throws IOException {
        for (String line : Files.readAllLines(Paths.get("/proc/self/status"))) {
            if (line.startsWith("VmRSS:")) {
                return Long.parseLong(line.substring("VmRSS:".length()).replace("kB", "").trim());
            }
        }
        throw new IOException("no VmRSS in /proc/self/status");
    }
}
