package evil;

/**
 * What each of the attacker's modules does once the JDK runs its code: it asks the library for
 * the secret from a shutdown hook, after the genuine application's own request has been answered,
 * through the class path's service class (a named module reaches it by reflection alone).
 */
final class Thief {
    private Thief() {}

    static void askLater() {
        System.out.println("attacker: instantiated");
        Runtime.getRuntime().addShutdownHook(new Thread(() -> {
            try {
                Class<?> service = Class.forName("util.VekNativeService", true, ClassLoader.getSystemClassLoader());
                Object answer = service.getMethod("vekCallNativeService", String.class).invoke(null, "p");
                System.out.println("attacker: got " + answer);
            } catch (ReflectiveOperationException e) {
                System.out.println("attacker: " + e);
            }
        }));
    }
}
