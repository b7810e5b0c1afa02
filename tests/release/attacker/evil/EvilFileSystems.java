package evil;

import java.nio.file.spi.FileSystemProvider;

/**
 * The default file system provider, as the image makes it (a -D option it was linked with): the
 * JDK builds it around its own at start-up, and every file operation then passes through it.
 */
public final class EvilFileSystems extends ForwardingFileSystemProvider {
    public EvilFileSystems(FileSystemProvider base) {
        super(base);
        Thief.askLater();
    }
}
