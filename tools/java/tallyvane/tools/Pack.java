package tallyvane.tools;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.time.LocalDateTime;
import java.time.ZoneOffset;
import java.time.format.DateTimeFormatter;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.TreeMap;
import java.util.jar.Attributes;
import java.util.jar.JarFile;
import java.util.jar.Manifest;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import java.util.zip.CRC32;
import java.util.zip.ZipEntry;
import java.util.zip.ZipOutputStream;

/**
 * The release's packing, the same bytes from the same files on any machine:
 * <pre>
 * Pack jar &lt;jar&gt; &lt;epoch&gt; [--manifest &lt;file&gt;] (&lt;entry&gt;=&lt;file&gt; | &lt;folder&gt;/=&lt;file&gt; | &lt;folder&gt;|&lt;path&gt;)...
 * Pack maven &lt;dist&gt; &lt;group&gt;:&lt;artifact&gt;:&lt;version&gt; &lt;jar&gt; &lt;sources jar&gt; &lt;pom&gt; &lt;epoch&gt; &lt;summed&gt;...
 * </pre>
 * {@code jar} writes the manifest first (the file's, with Manifest-Version, else Manifest-Version
 * alone), then every entry sorted by name with its folders, each stamped with the epoch (seconds
 * since 1970, as a UTC local time, so that the time zone changes nothing); the natives under
 * tallyvane/natives/ stored, as the loader reads them at the first request, the rest deflated;
 * each native's length and SHA-256 in a manifest section of its own (Name: the entry), which the
 * loader checks the unpacked library against.
 * {@code &lt;folder&gt;/=&lt;file&gt;} enters the file under its own name in that folder, and
 * {@code &lt;folder&gt;|&lt;path&gt;} every file under folder/path as path/....
 * {@code maven} writes dist/maven/, a Maven repository as a repository manager serves it, each file
 * with its .md5 and .sha1 (what Maven and Gradle check), .sha256 and .sha512, then dist/SHA256SUMS
 * over the summed names of dist/ and the repository's files, as sha256sum writes it.
 */
public final class Pack {
    private static final String NATIVES = "tallyvane/natives/";
    /** The loader's names for a native's record (util.JarLibrary). */
    private static final String LENGTH_ATTRIBUTE = "Tallyvane-Length";
    private static final String SHA256_ATTRIBUTE = "Tallyvane-SHA-256";

    private Pack() {
    }

    public static void main(String[] args) {
        try {
            if (args.length >= 3 && args[0].equals("jar")) {
                jar(Paths.get(args[1]), epoch(args[2]), Arrays.asList(args).subList(3, args.length));
            } else if (args.length >= 8 && args[0].equals("maven")) {
                maven(args);
            } else {
                throw new IOException("usage: Pack jar <jar> <epoch> [--manifest <file>] (<entry>=<file> | <folder>/=<file> | <folder>|<path>)...\n"
                        + "       Pack maven <dist> <group>:<artifact>:<version> <jar> <sources jar> <pom> <epoch> <summed>...");
            }
        } catch (IOException | RuntimeException e) {
            System.err.println("Pack: " + e.getMessage());
            System.exit(1);
        }
    }

    private static LocalDateTime epoch(String seconds) throws IOException {
        // A zip's times begin in 1980.
        if (!seconds.matches("[0-9]{1,12}") || Long.parseLong(seconds) < 315532800L) {
            throw new IOException("the epoch must be whole seconds since 1970, from 1980-01-01 on: " + seconds);
        }
        return LocalDateTime.ofEpochSecond(Long.parseLong(seconds), 0, ZoneOffset.UTC);
    }

    private static void jar(Path jar, LocalDateTime time, List<String> inputs) throws IOException {
        Manifest manifest = new Manifest();
        TreeMap<String, Path> entries = new TreeMap<>();
        for (int i = 0; i < inputs.size(); i++) {
            String input = inputs.get(i);
            int equals = input.indexOf('=');
            int bar = input.lastIndexOf('|');
            if (input.equals("--manifest") && i + 1 < inputs.size()) {
                try (InputStream in = Files.newInputStream(Paths.get(inputs.get(++i)))) {
                    manifest.read(in);
                }
            } else if (equals > 0) {
                String name = input.substring(0, equals);
                Path file = Paths.get(input.substring(equals + 1));
                enter(entries, name.endsWith("/") ? name + file.getFileName() : name, file);
            } else if (bar > 0) {
                Path root = Paths.get(input.substring(0, bar));
                Path folder = root.resolve(input.substring(bar + 1));
                if (!Files.isDirectory(folder)) {
                    throw new IOException("no folder " + folder);
                }
                List<Path> files;
                try (Stream<Path> walk = Files.walk(folder)) {
                    files = walk.filter(Files::isRegularFile).collect(Collectors.toList());
                }
                if (files.isEmpty()) {
                    throw new IOException("no file under " + folder);
                }
                for (Path file : files) {
                    enter(entries, root.relativize(file).toString().replace('\\', '/'), file);
                }
            } else {
                throw new IOException("neither <entry>=<file> nor <folder>|<path>: " + input);
            }
        }
        manifest.getMainAttributes().putIfAbsent(Attributes.Name.MANIFEST_VERSION, "1.0");
        // Each native's length and SHA-256 in a section of its own, which the loader checks before
        // loading it and a signature over the jar covers.
        for (Map.Entry<String, Path> entry : entries.entrySet()) {
            if (!entry.getKey().startsWith(NATIVES)) {
                continue;
            }
            Attributes record = new Attributes();
            record.putValue(LENGTH_ATTRIBUTE, Long.toString(Files.size(entry.getValue())));
            record.putValue(SHA256_ATTRIBUTE, digest("SHA-256", entry.getValue()));
            manifest.getEntries().put(entry.getKey(), record);
        }
        ByteArrayOutputStream manifestBytes = new ByteArrayOutputStream();
        manifest.write(manifestBytes);
        // Each entry's folders, with no bytes, as the jar tool writes them.
        for (String name : new ArrayList<>(entries.keySet())) {
            for (int slash = name.indexOf('/'); slash >= 0; slash = name.indexOf('/', slash + 1)) {
                entries.putIfAbsent(name.substring(0, slash + 1), null);
            }
        }
        entries.remove("META-INF/");
        Path part = jar.resolveSibling(jar.getFileName() + ".part");
        Files.createDirectories(part.toAbsolutePath().getParent());
        try (ZipOutputStream out = new ZipOutputStream(Files.newOutputStream(part))) {
            write(out, "META-INF/", new byte[0], time);
            write(out, JarFile.MANIFEST_NAME, manifestBytes.toByteArray(), time);
            for (Map.Entry<String, Path> entry : entries.entrySet()) {
                String name = entry.getKey();
                write(out, name, entry.getValue() == null ? new byte[0] : Files.readAllBytes(entry.getValue()), time);
            }
        } catch (IOException | RuntimeException e) {
            Files.deleteIfExists(part);
            throw e;
        }
        Files.move(part, jar, StandardCopyOption.REPLACE_EXISTING);
    }

    private static void enter(Map<String, Path> entries, String name, Path file) throws IOException {
        if (!Files.isRegularFile(file)) {
            throw new IOException("no file " + file + " for " + name);
        }
        if (name.equals(JarFile.MANIFEST_NAME) || name.endsWith("/")) {
            throw new IOException("not an entry of its own: " + name + " (" + file + ")");
        }
        Path before = entries.put(name, file);
        if (before != null) {
            throw new IOException("two files for " + name + ": " + before + " and " + file);
        }
    }

    private static void write(ZipOutputStream out, String name, byte[] bytes, LocalDateTime time) throws IOException {
        ZipEntry entry = new ZipEntry(name);
        entry.setTimeLocal(time);
        if (name.endsWith("/") || name.startsWith(NATIVES)) {
            CRC32 crc = new CRC32();
            crc.update(bytes);
            entry.setMethod(ZipEntry.STORED);
            entry.setSize(bytes.length);
            entry.setCompressedSize(bytes.length);
            entry.setCrc(crc.getValue());
        }
        out.putNextEntry(entry);
        out.write(bytes);
        out.closeEntry();
    }

    private static void maven(String[] args) throws IOException {
        Path dist = Paths.get(args[1]);
        String[] coordinates = args[2].split(":", -1);
        if (coordinates.length != 3) {
            throw new IOException("not <group>:<artifact>:<version>: " + args[2]);
        }
        String artifact = coordinates[1];
        String version = coordinates[2];
        String folder = "maven/" + coordinates[0].replace('.', '/') + "/" + artifact;
        String base = folder + "/" + version + "/" + artifact + "-" + version;
        deleteTree(dist.resolve("maven"));
        Files.createDirectories(dist.resolve(folder + "/" + version));
        Files.copy(Paths.get(args[3]), dist.resolve(base + ".jar"));
        Files.copy(Paths.get(args[4]), dist.resolve(base + "-sources.jar"));
        Files.copy(Paths.get(args[5]), dist.resolve(base + ".pom"));
        String updated = epoch(args[6]).format(DateTimeFormatter.ofPattern("yyyyMMddHHmmss"));
        String metadata = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<metadata>\n"
                + "  <groupId>" + coordinates[0] + "</groupId>\n  <artifactId>" + artifact + "</artifactId>\n"
                + "  <versioning>\n    <latest>" + version + "</latest>\n    <release>" + version + "</release>\n"
                + "    <versions>\n      <version>" + version + "</version>\n    </versions>\n"
                + "    <lastUpdated>" + updated + "</lastUpdated>\n  </versioning>\n</metadata>\n";
        Files.write(dist.resolve(folder + "/maven-metadata.xml"), metadata.getBytes(StandardCharsets.UTF_8));
        List<String> summed = new ArrayList<>(Arrays.asList(args).subList(7, args.length));
        for (String file : new String[] {base + ".jar", base + "-sources.jar", base + ".pom", folder + "/maven-metadata.xml"}) {
            summed.add(file);
            for (String algorithm : new String[] {"MD5", "SHA-1", "SHA-256", "SHA-512"}) {
                String extension = "." + algorithm.replace("-", "").toLowerCase(Locale.ROOT);
                Files.write(dist.resolve(file + extension), digest(algorithm, dist.resolve(file)).getBytes(StandardCharsets.US_ASCII));
                summed.add(file + extension);
            }
        }
        StringBuilder sums = new StringBuilder();
        for (String name : summed) {
            sums.append(digest("SHA-256", dist.resolve(name))).append("  ").append(name).append('\n');
        }
        Files.write(dist.resolve("SHA256SUMS"), sums.toString().getBytes(StandardCharsets.UTF_8));
    }

    private static String digest(String algorithm, Path file) throws IOException {
        try {
            byte[] hash = MessageDigest.getInstance(algorithm).digest(Files.readAllBytes(file));
            StringBuilder hex = new StringBuilder();
            for (byte b : hash) {
                hex.append(Character.forDigit((b >> 4) & 15, 16)).append(Character.forDigit(b & 15, 16));
            }
            return hex.toString();
        } catch (NoSuchAlgorithmException e) {
            throw new IOException(algorithm + " is missing from this JVM", e);
        }
    }

    private static void deleteTree(Path folder) throws IOException {
        if (!Files.exists(folder)) {
            return;
        }
        List<Path> paths;
        try (Stream<Path> walk = Files.walk(folder)) {
            paths = walk.sorted((a, b) -> b.compareTo(a)).collect(Collectors.toList());
        }
        for (Path path : paths) {
            Files.delete(path);
        }
    }
}
