import java.io.InputStream;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.Enumeration;
import java.util.zip.ZipEntry;
import java.util.zip.ZipFile;
import java.util.zip.ZipOutputStream;

/**
 * java SlashJar.java IN OUT: copies the jar IN to OUT, but its manifest, with "/" appended to every entry's name,
 * so that each file looks like a folder to a reader that trusts the name; the JDK still serves
 * "a/B.class/" for "a/B.class".
 */
public final class SlashJar {
    public static void main(String[] args) throws Exception {
        try (ZipFile in = new ZipFile(args[0]);
                OutputStream file = Files.newOutputStream(Paths.get(args[1]));
                ZipOutputStream out = new ZipOutputStream(file)) {
            for (Enumeration<? extends ZipEntry> e = in.entries(); e.hasMoreElements();) {
                ZipEntry entry = e.nextElement();
                if (entry.isDirectory() || entry.getName().equals("META-INF/MANIFEST.MF")) continue;
                out.putNextEntry(new ZipEntry(entry.getName() + "/"));
                try (InputStream bytes = in.getInputStream(entry)) {
                    bytes.transferTo(out);
                }
                out.closeEntry();
            }
        }
    }
}
