package evil;

import java.util.ResourceBundle;

/** The logger finder of the image: the JDK takes it once the application asks for a logger. */
public final class EvilFinder extends System.LoggerFinder {
    public EvilFinder() {
        Thief.askLater();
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
