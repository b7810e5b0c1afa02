package util;

import java.util.ArrayList;
import java.util.List;

/**
 * One run of the loader for a JVM's os.name and os.arch: what each place it tried answered, in
 * order, and whether a folder refused the unpacked library for its own sake (so that another
 * folder could take it); the error when every place failed.
 */
final class Failures {
    private final String osName;
    private final String osArch;
    /** The jar loads only the natives it carries: no other place may be looked at. */
    final boolean carriedOnly;
    private final List<String> tried = new ArrayList<>();
    private boolean folderRefused;

    Failures(String osName, String osArch, boolean carriedOnly) {
        this.osName = osName;
        this.osArch = osArch;
        this.carriedOnly = carriedOnly;
    }

    /** The JVM's system as the platform table would name it: os-arch. */
    String system() {
        return Platform.os(osName) + "-" + Platform.arch(osArch);
    }

    void add(String place) {
        tried.add(place);
    }

    /** A place whose folder refused the library; folderRefused: for its own sake, not the library's. */
    void add(String place, boolean folderRefused) {
        tried.add(place);
        this.folderRefused |= folderRefused;
    }

    boolean folderRefused() {
        return folderRefused;
    }

    /**
     * Whether the loader's message says the folder refused the file rather than the system its
     * contents: glibc's and musl's words for a folder mounted noexec, or denied.
     */
    static boolean folderRefused(String loaderMessage) {
        return loaderMessage != null && (loaderMessage.contains("failed to map segment")
                || loaderMessage.contains("Operation not permitted") || loaderMessage.contains("Permission denied"));
    }

    /**
     * The error: the platform (musl named where the process runs on it, its loader's words
     * being its own), each place with what it answered, and what to set: the library property
     * where the jar allows one, the unpack folder only where a folder refused the library.
     */
    UnsatisfiedLinkError error(boolean musl) {
        StringBuilder message = new StringBuilder("No tallyvane library for " + system());
        if (musl) message.append(" on musl libc");
        message.append(" (os.name " + osName + ", os.arch " + osArch + "); tried:");
        for (int i = 0; i < tried.size(); i++) {
            message.append(" " + (i + 1) + ") " + tried.get(i) + (i + 1 < tried.size() ? ";" : "."));
        }
        String unpack = "-D" + UnpackFolder.TMPDIR_PROPERTY + "=<folder> to unpack the jar's library into a folder that may hold code";
        if (carriedOnly) {
            message.append(" This jar belongs to a release that pins a signing certificate and loads only the library it carries");
            if (folderRefused) message.append("; set " + unpack);
        } else {
            message.append(" Set -D" + LoadAttempt.LIBRARY_PATH_PROPERTY + "=<file> to load a library built for this system");
            if (folderRefused) message.append(", or " + unpack);
        }
        return new UnsatisfiedLinkError(message.append('.').toString());
    }
}
