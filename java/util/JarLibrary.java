package util;

import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.net.URL;
import java.util.jar.JarFile;
import java.util.jar.Manifest;
import java.util.zip.CRC32;
import java.util.zip.ZipEntry;
import java.util.zip.ZipFile;

/** The jar the loader came from: the library it carries, and whether it loads only that one. */
final class JarLibrary {
    /**
     * The manifest attribute by which a release that pins a signing certificate marks its jar:
     * such a jar loads only the natives it carries. The vendor's signature covers the manifest's
     * main section, so the mark cannot be taken out of a signed jar that still loads.
     */
    static final String NATIVES_ATTRIBUTE = "Tallyvane-Natives";
    static final String CARRIED_ONLY = "carried only";

    private JarLibrary() {}

    /**
     * Whether the jar is marked to load only the natives it carries. A jar that cannot be read
     * counts as marked: it can give no library either way, and no other may stand in for it.
     */
    static boolean carriesOnlyItsOwn(File jar) {
        if (jar == null) return false;
        try (JarFile file = new JarFile(jar, false)) {
            Manifest manifest = file.getManifest();
            return manifest != null && CARRIED_ONLY.equals(manifest.getMainAttributes().getValue(NATIVES_ATTRIBUTE));
        } catch (IOException | SecurityException e) {
            return true;
        }
    }

    /**
     * The whole resource, checked against the CRC-32 the jar records for it; null when it is
     * not there. Read from this class's own jar file where it has one, which the class loader
     * holds open already, rather than through a jar: URL and its connection classes.
     */
    static byte[] read(String resource) throws IOException {
        File jar = ownJar();
        if (jar == null) {
            try (InputStream in = JarLibrary.class.getResourceAsStream("/" + resource)) {
                return in == null ? null : in.readAllBytes();
            }
        }
        try (ZipFile zip = new ZipFile(jar)) {
            ZipEntry entry = zip.getEntry(resource);
            if (entry == null) return null;
            long size = entry.getSize();
            byte[] bytes;
            try (InputStream in = zip.getInputStream(entry)) {
                bytes = size < 0 || size > Integer.MAX_VALUE - 8 ? in.readAllBytes() : readFully(in, (int) size);
            }
            if (entry.getCrc() != -1 && entry.getCrc() != crc32(bytes, bytes.length)) {
                throw new IOException("the jar's copy in " + jar + " is corrupt: its CRC-32 differs from the one the jar records");
            }
            return bytes;
        }
    }

    /** Exactly size bytes, the size the jar records: a shorter entry is an error. */
    private static byte[] readFully(InputStream in, int size) throws IOException {
        byte[] bytes = new byte[size];
        int length = 0;
        for (int n; length < size && (n = in.read(bytes, length, size - length)) > 0; ) length += n;
        if (length != size || in.read() != -1) throw new IOException("the jar's copy is not the size the jar records");
        return bytes;
    }

    /** The jar file this class came from, or null (a folder of classes, a module image). */
    static File ownJar() {
        try {
            java.security.CodeSource source = JarLibrary.class.getProtectionDomain().getCodeSource();
            URL location = source == null ? null : source.getLocation();
            if (location == null || !location.getProtocol().equals("file")) return null;
            File file = new File(location.toURI());
            return file.isFile() ? file : null;
        } catch (java.net.URISyntaxException | IllegalArgumentException | SecurityException e) {
            return null;
        }
    }

    static long crc32(byte[] bytes, int length) {
        CRC32 crc = new CRC32();
        crc.update(bytes, 0, length);
        return crc.getValue();
    }
}
