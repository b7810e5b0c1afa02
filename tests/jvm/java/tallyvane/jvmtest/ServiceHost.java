package tallyvane.jvmtest;

import static tallyvane.jvmtest.Check.REFUSAL;
import static tallyvane.jvmtest.Check.SECRET;
import static tallyvane.jvmtest.Check.call;
import static tallyvane.jvmtest.Check.equal;
import static tallyvane.jvmtest.Check.isTrue;
import static tallyvane.jvmtest.Texts.repeat;
import static tallyvane.testsupport.Responses.ECHO;
import static tallyvane.testsupport.Responses.ECHO_ROOM;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * The accepted test host: by its main class (entry 5 of tests/jvm/strings.txt), and as the main
 * class of the jar that entry 6 names. Runs the scenarios named by its arguments; each JVM test
 * starts it with one.
 */
public final class ServiceHost {
    private ServiceHost() {}

    public static void main(String[] args) throws Exception {
        for (String scenario : args) {
            switch (scenario) {
                case "responses": responses(); break;
                case "characters": characters(); break;
                case "cut": cut(); break;
                case "threads": threads(); break;
                case "refused": refused(); break;
                case "accepted": accepted(); break;
                case "logged_refused": logged(); refused(); break;
                case "attached": attached(); break;
                default: throw new IllegalArgumentException("no scenario " + scenario);
            }
        }
        Check.finish();
    }

    static void responses() {
        equal("p", call("p"), SECRET);
        long copy = Probe.secretCopyAddress();
        isTrue("revealed by the first call", copy != 0);
        equal("pXYZ", call("pXYZ"), SECRET);
        equal("P", call("P"), ECHO + "P");
        equal("empty", call(""), ECHO);
        equal("hello", call("hello"), ECHO + "hello");
        equal("null request", call(null), null);
        String longRequest = repeat("x", 5000);
        equal("long echo", call(longRequest), ECHO + longRequest.substring(0, ECHO_ROOM));
        equal("p after a long echo", call("p"), SECRET);
        equal("not revealed again", Probe.secretCopyAddress(), copy);
    }

    static void accepted() {
        equal("p", call("p"), SECRET);
        equal("hello", call("hello"), ECHO + "hello");
    }

    /** An application that logs through System.Logger, as many of their libraries do. */
    static void logged() {
        System.getLogger("tallyvane.jvmtest").log(System.Logger.Level.INFO, "logged");
    }

    /**
     * An agent attached after the first request, from another process as an attacker attaches
     * one (the agent jar of -Dtallyvane.jvmtest.agent): it prints what it got itself.
     */
    static void attached() throws Exception {
        equal("p before an agent came", call("p"), SECRET);
        String agent = System.getProperty("tallyvane.jvmtest.agent");
        String launcher = java.nio.file.Paths.get(System.getProperty("java.home"), "bin", "java").toString();
        Process attacher = new ProcessBuilder(launcher, "-cp", agent, "tallyvane.jvmtest.agent.Attacher",
                Long.toString(ProcessHandle.current().pid()), agent).inheritIO().start();
        equal("the attacher's exit status", attacher.waitFor(), 0);
        equal("p after an agent came", call("p"), REFUSAL);
        equal("hello after an agent came", call("hello"), ECHO + "hello");
    }

    /** What a host that is not accepted, or has no usable util.Utils, sees. */
    static void refused() {
        for (String request : new String[] {"p", "pXYZ", "P", "", "hello"}) {
            equal("request " + Texts.show(request), call(request), REFUSAL);
        }
    }

    static void characters() {
        String[] samples = {
            "\u00e9",                 // 2 bytes
            "\u20ac",                 // 3 bytes
            "\ud83d\ude00",           // a supplementary character: two 3-byte surrogate halves
            "a\u0000b",               // U+0000 inside: C0 80, no zero byte
            "\u0000",
            "\u007f\u0080\u07ff\u0800\uffff",  // the edges of the 1-, 2- and 3-byte forms
            "\ud800x",                // a lone high surrogate is a character of its own
            "mixed \u00e9\u20ac\ud83d\ude00\u0000 end",
        };
        for (String sample : samples) {
            equal("echo of " + Texts.show(sample), call(sample), ECHO + sample);
        }
    }

    /** modified UTF-8 length of one UTF-16 unit, as JNI counts it. */
    static int unitBytes(char c) {
        if (c != 0 && c < 0x80) return 1;
        if (c < 0x800) return 2;  // includes U+0000, written C0 80
        return 3;
    }

    /** The longest prefix of whole characters (pairs kept together) within ECHO_ROOM bytes. */
    static String longestFittingPrefix(String text) {
        int bytes = 0;
        int end = 0;
        while (end < text.length()) {
            int units = Character.isHighSurrogate(text.charAt(end)) && end + 1 < text.length()
                    && Character.isLowSurrogate(text.charAt(end + 1)) ? 2 : 1;
            int size = 0;
            for (int i = 0; i < units; ++i) size += unitBytes(text.charAt(end + i));
            if (bytes + size > ECHO_ROOM) break;
            bytes += size;
            end += units;
        }
        return text.substring(0, end);
    }

    /** prefix, then filler as often as whole fits in 10,000 chars, then 'z' up to 10,000. */
    static String request(String prefix, String filler) {
        StringBuilder out = new StringBuilder(prefix);
        while (out.length() + filler.length() <= 10000) out.append(filler);
        while (out.length() < 10000) out.append('z');
        return out.toString();
    }

    static void cut() {
        String a = "a";
        // {request, expected length of the echoed part in chars}; the comments give where the
        // naive cut at byte ECHO_ROOM (4086, for which the last two cases are chosen) would fall.
        final int room = ECHO_ROOM;
        Object[][] cases = {
            {request(repeat(a, room - 1), "\u00e9"), room - 1},        // inside a 2-byte character
            {request(repeat(a, room - 2), "\u20ac"), room - 2},        // after 2 bytes of a 3-byte one
            {request(repeat(a, room - 1), "\u20ac"), room - 1},        // after 1 byte of a 3-byte one
            {request(repeat(a, room - 1), "\u0000"), room - 1},        // inside C0 80
            {request(repeat(a, room - 5), "\ud83d\ude00"), room - 5},  // inside the low half
            {request(repeat(a, room - 3), "\ud83d\ude00"), room - 3},  // between the halves
            {request("", "\u20ac"), room / 3},                         // room / 3 x 3 bytes fill it exactly
            {request(a, "\ud83d\ude00"), 1 + 2 * ((room - 1) / 6)},    // 1 + 680 x 6 bytes, then a half
        };
        for (int i = 0; i < cases.length; ++i) {
            String text = (String) cases[i][0];
            int expected = (Integer) cases[i][1];
            String response = call(text);
            equal("cut case " + i, response, ECHO + text.substring(0, expected));
            equal("cut case " + i + " is the longest whole prefix", response,
                    ECHO + longestFittingPrefix(text));
        }
    }

    static void threads() throws InterruptedException {
        // Fewer where the JVM runs under an emulator.
        final int threadCount = Integer.getInteger("tallyvane.jvmtest.threads", 16);
        final int callsPerThread = Integer.getInteger("tallyvane.jvmtest.calls", 10000);
        final AtomicInteger wrong = new AtomicInteger();
        final CountDownLatch start = new CountDownLatch(1);
        List<Thread> threads = new ArrayList<>();
        for (int t = 0; t < threadCount; ++t) {
            final int id = t;
            Thread thread = new Thread(() -> {
                try {
                    start.await();
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                    return;
                }
                for (int i = 0; i < callsPerThread; ++i) {
                    // Mostly distinct echoes of different lengths, with the secret in between.
                    boolean secret = i % 37 == 0;
                    String request = (secret ? "p" : "t") + id + "-" + i + repeat(".", (id * 7 + i) % 23);
                    String expected = secret ? SECRET : ECHO + request;
                    if (!expected.equals(call(request))) wrong.incrementAndGet();
                }
            });
            threads.add(thread);
            thread.start();
        }
        start.countDown();
        for (Thread thread : threads) thread.join();
        equal("calls answered with another call's response", wrong.get(), 0);
    }
}
