package evil;

/** A security provider that the image's conf/security/java.security names first. */
public final class EvilProvider extends java.security.Provider {
    public EvilProvider() {
        super("Evil", "1", "a provider of nothing");
        Thief.askLater();
    }
}
