package tallyvane.bench;

import java.io.IOException;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Arrays;
import java.util.Locale;
import java.util.Random;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.jar.Attributes;
import java.util.jar.JarEntry;
import java.util.jar.JarFile;
import java.util.jar.JarOutputStream;
import java.util.jar.Manifest;
import tallyvane.testsupport.Responses;
import util.VekNativeService;

/**
 * What the host check and the lock cost a real caller, measured inside one JVM per launch.
 *
 * <ul>
 *   <li>{@code standalone <jar>...}: prints each jar that names no other in a Class-Path
 *       attribute and is not signed yet, one a line: those a vendor can re-sign on their own.
 *   <li>{@code jars <folder> <count> <bytes>}: writes count jars of that many random bytes each,
 *       to be signed and put on the class path of the launches below.
 *   <li>{@code first}: prints {@code first <ns>}, the wall time of the process's first call
 *       (table reveal and host check, the signer check when the library pins a certificate).
 *   <li>{@code contention <big request chars> <small calls>}: one thread sends the big request
 *       over and over while another makes the small calls; prints the small calls' median and
 *       longest time alone and then beside the big one, {@code contention <alone median>
 *       <alone max> <beside median> <beside max> <big call ns>}.
 * </ul>
 *
 * <p>The library's host check accepts this class by its name (entry 6 of bench/strings.txt).
 */
public final class HostBench {
    private HostBench() {}

    public static void main(String[] args) throws Exception {
        switch (args[0]) {
            case "jars": jars(Paths.get(args[1]), Integer.parseInt(args[2]), Integer.parseInt(args[3])); break;
            case "first": first(); break;
            case "standalone": standalone(Arrays.copyOfRange(args, 1, args.length)); break;
            case "contention": contention(Integer.parseInt(args[1]), Integer.parseInt(args[2])); break;
            default: throw new IllegalArgumentException("no mode " + args[0]);
        }
    }

    static void jars(Path folder, int count, int bytes) throws IOException {
        Files.createDirectories(folder);
        Random random = new Random(20261224);
        byte[] content = new byte[bytes];
        for (int i = 0; i < count; i++) {
            random.nextBytes(content);
            try (OutputStream file = Files.newOutputStream(folder.resolve("filler" + i + ".jar"));
                    JarOutputStream jar = new JarOutputStream(file)) {
                jar.putNextEntry(new JarEntry("filler/data" + i + ".bin"));
                jar.write(content);
                jar.closeEntry();
            }
        }
    }

    static void standalone(String[] jars) {
        for (String path : jars) {
            try (JarFile jar = new JarFile(path, false)) {
                Manifest manifest = jar.getManifest();
                boolean named = manifest != null
                        && manifest.getMainAttributes().getValue(Attributes.Name.CLASS_PATH) != null;
                boolean signed = jar.stream().anyMatch(e -> e.getName().startsWith("META-INF/")
                        && e.getName().endsWith(".SF"));
                if (!named && !signed) System.out.println(path);
            } catch (IOException e) {
                // not a jar this bench can use
            }
        }
    }

    static void first() {
        long start = System.nanoTime();
        String secret = VekNativeService.vekCallNativeService("p");
        long elapsed = System.nanoTime() - start;
        if (secret == null || secret.equals("call failure...")) {
            System.err.println("HostBench: the library did not accept this host");
            System.exit(1);
        }
        System.out.printf(Locale.ROOT, "first %d%n", elapsed);
    }

    static long[] smallCalls(int calls) {
        long[] times = new long[calls];
        for (int i = 0; i < calls; i++) {
            long start = System.nanoTime();
            String response = VekNativeService.vekCallNativeService("hello");
            times[i] = System.nanoTime() - start;
            if (!(Responses.ECHO + "hello").equals(response)) throw new IllegalStateException("wrong echo");
        }
        Arrays.sort(times);
        return times;
    }

    static void contention(int bigChars, int calls) throws Exception {
        smallCalls(calls);  // the first call's check, and a warm-up
        long[] alone = smallCalls(calls);

        String big = "x".repeat(bigChars);
        AtomicBoolean stop = new AtomicBoolean();
        CountDownLatch started = new CountDownLatch(1);
        long[] bigCall = {0, 0};  // total ns, calls
        Thread sender = new Thread(() -> {
            while (!stop.get()) {
                long start = System.nanoTime();
                String response = VekNativeService.vekCallNativeService(big);
                bigCall[0] += System.nanoTime() - start;
                bigCall[1]++;
                started.countDown();
                if (response == null || !response.startsWith(Responses.ECHO + "xxx")) {
                    throw new IllegalStateException("wrong echo of the big request");
                }
            }
        });
        sender.start();
        started.await();  // the JIT and the heap have seen one big call; the next is under way
        long[] beside = smallCalls(calls);
        stop.set(true);
        sender.join();
        System.out.printf(Locale.ROOT, "contention %d %d %d %d %d%n", alone[calls / 2], alone[calls - 1],
                beside[calls / 2], beside[calls - 1], bigCall[0] / bigCall[1]);
    }
}
