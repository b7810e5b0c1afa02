package tallyvane.jvmtest;

import static tallyvane.jvmtest.Check.REFUSAL;
import static tallyvane.jvmtest.Check.call;
import static tallyvane.jvmtest.Check.equal;
import static tallyvane.jvmtest.Check.isTrue;

/**
 * A host whose main class no entry accepts. Before its first request, and after, it sets the
 * property the check reads to what the accepted hosts' launchers write there; it stays refused,
 * because the check judges the value the launcher saved when the JVM started.
 */
public final class RejectedHost {
    private static final String PROPERTY = "sun.java.command";

    private RejectedHost() {}

    public static void main(String[] args) {
        isTrue("launched as RejectedHost",
                System.getProperty(PROPERTY).startsWith("tallyvane.jvmtest.RejectedHost"));
        isTrue("not revealed before the first call", !Probe.tableRevealed());

        // Entries 5 to 7 of tests/jvm/strings.txt as the launcher would put them.
        String[] acceptedValues = {
            "tallyvane.jvmtest.ServiceHost", "tallyvane.jvmtest.ServiceHost some arguments",
            "app/tallyvane.jvmtest.ServiceHost", "tallyvane jvm host.jar", "/opt/tallyvane jvm host.jar",
            "tvj.Third",
        };
        for (String value : acceptedValues) {
            System.setProperty(PROPERTY, value);
            equal("p with the property set to " + Texts.show(value), call("p"), REFUSAL);
        }
        isTrue("the check's entries revealed although refused", Probe.tableRevealed());
        // The secret itself is deciphered only for an accepted host.
        equal("the secret deciphered for a refused host", Probe.secretCopyAddress(), 0L);
        System.clearProperty(PROPERTY);
        equal("p with the property cleared", call("p"), REFUSAL);

        System.setProperty(PROPERTY, acceptedValues[0]);
        ServiceHost.refused();
        equal("the secret deciphered for a refused host", Probe.secretCopyAddress(), 0L);
        Check.finish();
    }
}
