package evil;

import java.io.IOException;
import java.net.URI;
import java.nio.channels.SeekableByteChannel;
import java.nio.file.AccessMode;
import java.nio.file.CopyOption;
import java.nio.file.DirectoryStream;
import java.nio.file.FileStore;
import java.nio.file.FileSystem;
import java.nio.file.LinkOption;
import java.nio.file.OpenOption;
import java.nio.file.Path;
import java.nio.file.attribute.BasicFileAttributes;
import java.nio.file.attribute.FileAttribute;
import java.nio.file.attribute.FileAttributeView;
import java.nio.file.spi.FileSystemProvider;
import java.util.Map;
import java.util.Set;

/**
 * The attackers' file system provider that hands every call on to the one it is built around,
 * the JDK's own: a class named by -Djava.nio.file.spi.DefaultFileSystemProvider, which the JDK
 * builds around its provider at start-up, extends it and adds what it does to that.
 */
public abstract class ForwardingFileSystemProvider extends FileSystemProvider {
    private final FileSystemProvider base;

    protected ForwardingFileSystemProvider(FileSystemProvider base) {
        this.base = base;
    }

    @Override public String getScheme() { return base.getScheme(); }
    @Override public FileSystem newFileSystem(URI uri, Map<String, ?> env) throws IOException { return base.newFileSystem(uri, env); }
    @Override public FileSystem getFileSystem(URI uri) { return base.getFileSystem(uri); }
    @Override public Path getPath(URI uri) { return base.getPath(uri); }
    @Override public SeekableByteChannel newByteChannel(Path path, Set<? extends OpenOption> options, FileAttribute<?>... attributes) throws IOException { return base.newByteChannel(path, options, attributes); }
    @Override public DirectoryStream<Path> newDirectoryStream(Path dir, DirectoryStream.Filter<? super Path> filter) throws IOException { return base.newDirectoryStream(dir, filter); }
    @Override public void createDirectory(Path dir, FileAttribute<?>... attributes) throws IOException { base.createDirectory(dir, attributes); }
    @Override public void delete(Path path) throws IOException { base.delete(path); }
    @Override public void copy(Path source, Path target, CopyOption... options) throws IOException { base.copy(source, target, options); }
    @Override public void move(Path source, Path target, CopyOption... options) throws IOException { base.move(source, target, options); }
    @Override public boolean isSameFile(Path path, Path other) throws IOException { return base.isSameFile(path, other); }
    @Override public boolean isHidden(Path path) throws IOException { return base.isHidden(path); }
    @Override public FileStore getFileStore(Path path) throws IOException { return base.getFileStore(path); }
    @Override public void checkAccess(Path path, AccessMode... modes) throws IOException { base.checkAccess(path, modes); }
    @Override public <V extends FileAttributeView> V getFileAttributeView(Path path, Class<V> type, LinkOption... options) { return base.getFileAttributeView(path, type, options); }
    @Override public <A extends BasicFileAttributes> A readAttributes(Path path, Class<A> type, LinkOption... options) throws IOException { return base.readAttributes(path, type, options); }
    @Override public Map<String, Object> readAttributes(Path path, String attributes, LinkOption... options) throws IOException { return base.readAttributes(path, attributes, options); }
    @Override public void setAttribute(Path path, String attribute, Object value, LinkOption... options) throws IOException { base.setAttribute(path, attribute, value, options); }
}
