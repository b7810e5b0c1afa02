package tallyvane.jvmtest;

import static tallyvane.jvmtest.Check.ECHO;
import static tallyvane.jvmtest.Check.REFUSAL;
import static tallyvane.jvmtest.Check.SECRET;
import static tallyvane.jvmtest.Check.call;
import static tallyvane.jvmtest.Check.equal;
import static tallyvane.jvmtest.Check.isTrue;

/**
 * A host whose main class no entry accepts. It is refused, until it names an accepted host in
 * the property the check reads; from then on it is served, whatever the property says.
 */
public final class RejectedHost {
    private static final String PROPERTY = "sun.java.command";
    private static final String ACCEPTED = "tallyvane.jvmtest.ServiceHost";

    private RejectedHost() {}

    public static void main(String[] args) {
        String original = System.getProperty(PROPERTY);
        isTrue("launched as RejectedHost", original.startsWith("tallyvane.jvmtest.RejectedHost"));
        isTrue("not revealed before the first call", !Probe.tableRevealed());

        ServiceHost.refused();
        isTrue("revealed although refused", Probe.tableRevealed());
        long copy = Probe.secretCopyAddress();

        // Near misses: the name is compared whole and byte for byte, up to the first space.
        String[] refusedValues = {
            ACCEPTED.substring(0, ACCEPTED.length() - 1), ACCEPTED + "X", " " + ACCEPTED,
            ACCEPTED.toLowerCase(), "",
        };
        for (String value : refusedValues) {
            System.setProperty(PROPERTY, value);
            equal("p with " + Texts.show(value), call("p"), REFUSAL);
        }
        System.clearProperty(PROPERTY);
        equal("p with the property unset", call("p"), REFUSAL);

        System.setProperty(PROPERTY, ACCEPTED + " some arguments");
        equal("p once accepted", call("p"), SECRET);
        equal("hello once accepted", call("hello"), ECHO + "hello");

        System.setProperty(PROPERTY, original);
        equal("p after the property changed back", call("p"), SECRET);
        System.clearProperty(PROPERTY);
        equal("p with the property unset after passing", call("p"), SECRET);

        equal("revealed once", Probe.secretCopyAddress(), copy);
        Check.finish();
    }
}
