package tallyvane.bench;

import java.io.IOException;
import java.io.PrintWriter;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.Arrays;
import java.util.Locale;
import tallyvane.testsupport.Responses;
import util.VekNativeService;

/**
 * The steady-state cost of one vekCallNativeService call, for the request p and for a 100-byte
 * echo, next to the floors: native methods that make the same JNI calls and nothing else, one
 * of them holding a std::mutex around them as the library does.
 *
 * <p>Arguments: the results file, calls per repetition, repetitions, warm-up calls per variant.
 * Every repetition times each variant once over System.nanoTime, in an order that rotates from
 * one repetition to the next so that a slow spell of the machine does not fall on one variant
 * only; the results file gets the median of each variant, one line each:
 * {@code <name> TAB <median ns per call> TAB <repetitions>}.
 *
 * <p>The library's host check accepts this class by its name (entry 5 of bench/strings.txt),
 * so it must be started by main class. The responses are checked, never printed.
 */
public final class CallBench {
    private static final String ECHO = "0123456789".repeat(10);

    /** Keeps the responses alive, so that no call is optimised away. */
    private static long sink;

    private CallBench() {}

    private static double timeLibrary(String request, int calls) {
        long start = System.nanoTime();
        for (int i = 0; i < calls; i++) {
            sink += VekNativeService.vekCallNativeService(request).length();
        }
        return (double) (System.nanoTime() - start) / calls;
    }

    private static double timeFloor(String request, int calls) {
        long start = System.nanoTime();
        for (int i = 0; i < calls; i++) {
            sink += Floor.call(request).length();
        }
        return (double) (System.nanoTime() - start) / calls;
    }

    private static double timeLockedFloor(String request, int calls) {
        long start = System.nanoTime();
        for (int i = 0; i < calls; i++) {
            sink += Floor.callLocked(request).length();
        }
        return (double) (System.nanoTime() - start) / calls;
    }

    /** Where a variant's requests go. */
    private enum Target { LIBRARY, LOCKED_FLOOR, FLOOR }

    /** One measured case: a request sent to the library or to a floor. */
    private static final class Variant {
        final String name;
        final String request;
        final Target target;
        final String response;
        final double[] perCall;

        Variant(String name, String request, Target target, String response, int repetitions) {
            this.name = name;
            this.request = request;
            this.target = target;
            this.response = response;
            this.perCall = new double[repetitions];
        }

        double run(int calls) {
            switch (target) {
                case LOCKED_FLOOR:
                    Floor.prepare(response);
                    return timeLockedFloor(request, calls);
                case FLOOR:
                    Floor.prepare(response);
                    return timeFloor(request, calls);
                default:
                    return timeLibrary(request, calls);
            }
        }

        double median() {
            double[] sorted = perCall.clone();
            Arrays.sort(sorted);
            int n = sorted.length;
            return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
        }
    }

    public static void main(String[] args) throws IOException {
        if (args.length != 4) {
            System.err.println(
                    "usage: CallBench <results file> <calls> <repetitions> <warm-up calls>");
            System.exit(2);
        }
        int calls = Integer.parseInt(args[1]);
        int repetitions = Integer.parseInt(args[2]);
        int warmup = Integer.parseInt(args[3]);

        // The first call reveals the table and runs the host check; from then on every call is
        // the steady state that is measured.
        String secret = VekNativeService.vekCallNativeService("p");
        String echo = VekNativeService.vekCallNativeService(ECHO);
        if (secret == null || secret.isEmpty() || secret.equals("call failure...")) {
            System.err.println("CallBench: the library did not accept this host");
            System.exit(1);
        }
        if (!(Responses.ECHO + ECHO).equals(echo)) {
            System.err.println("CallBench: the library's echo is not response: and the request");
            System.exit(1);
        }

        Variant[] variants = {
            new Variant("jniCallP/ours", "p", Target.LIBRARY, secret, repetitions),
            new Variant("jniCallP/lockedFloor", "p", Target.LOCKED_FLOOR, secret, repetitions),
            new Variant("jniCallP/floor", "p", Target.FLOOR, secret, repetitions),
            new Variant("jniCallEcho100/ours", ECHO, Target.LIBRARY, echo, repetitions),
            new Variant("jniCallEcho100/lockedFloor", ECHO, Target.LOCKED_FLOOR, echo,
                    repetitions),
            new Variant("jniCallEcho100/floor", ECHO, Target.FLOOR, echo, repetitions),
        };
        for (Variant v : variants) {
            v.run(warmup);
        }
        for (int r = 0; r < repetitions; r++) {
            for (int i = 0; i < variants.length; i++) {
                Variant v = variants[(r + i) % variants.length];
                v.perCall[r] = v.run(calls);
            }
        }

        // The floor must have returned what the library returns, or the two made different
        // strings and the comparison would be unfair.
        Floor.prepare(echo);
        if (!echo.equals(Floor.call(ECHO)) || !echo.equals(Floor.callLocked(ECHO))) {
            System.err.println("CallBench: the floor's response differs from the library's");
            System.exit(1);
        }

        try (PrintWriter out = new PrintWriter(
                Files.newBufferedWriter(Paths.get(args[0]), StandardCharsets.UTF_8))) {
            for (Variant v : variants) {
                out.printf(Locale.ROOT, "%s\t%.3f\t%d%n", v.name, v.median(), repetitions);
            }
        }
        for (Variant v : variants) {
            double[] sorted = v.perCall.clone();
            Arrays.sort(sorted);
            System.out.printf(Locale.ROOT,
                    "%-22s median %9.1f ns  (min %9.1f, max %9.1f, %d x %d calls)%n",
                    v.name, v.median(), sorted[0], sorted[sorted.length - 1], repetitions, calls);
        }
        if (sink == 42) {
            System.out.println();
        }
    }
}
