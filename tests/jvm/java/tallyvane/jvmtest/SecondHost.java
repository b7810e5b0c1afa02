package tallyvane.jvmtest;

/** A host accepted by entry 6. */
public final class SecondHost {
    private SecondHost() {}

    public static void main(String[] args) {
        ServiceHost.accepted();
        Check.finish();
    }
}
