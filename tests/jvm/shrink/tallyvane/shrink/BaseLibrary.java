package tallyvane.shrink;

import java.io.FileOutputStream;
import java.io.IOException;
import java.net.URI;
import java.nio.file.FileSystem;
import java.nio.file.FileSystems;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Iterator;
import java.util.jar.JarEntry;
import java.util.jar.JarOutputStream;
import java.util.stream.Stream;

/**
 * Writes the running JDK's java.base classes into a jar, marked as class files of Java 11, for
 * ProGuard's -libraryjars: Debian's ProGuard reads no class file newer than Java 13, and
 * without the library classes it cannot tell the types of the application's code apart.
 *
 *   java -cp <this jar> tallyvane.shrink.BaseLibrary OUTPUT_JAR
 */
public final class BaseLibrary {
    private BaseLibrary() {}

    public static void main(String[] args) throws IOException {
        FileSystem jrt = FileSystems.getFileSystem(URI.create("jrt:/"));
        Path base = jrt.getPath("/modules/java.base");
        try (JarOutputStream out = new JarOutputStream(new FileOutputStream(args[0]));
                Stream<Path> files = Files.walk(base)) {
            for (Iterator<Path> it = files.iterator(); it.hasNext(); ) {
                Path file = it.next();
                String name = base.relativize(file).toString();
                if (!name.endsWith(".class") || name.equals("module-info.class")) continue;
                byte[] bytes = Files.readAllBytes(file);
                bytes[6] = 0;
                bytes[7] = 55;
                out.putNextEntry(new JarEntry(name));
                out.write(bytes);
                out.closeEntry();
            }
        }
    }
}
