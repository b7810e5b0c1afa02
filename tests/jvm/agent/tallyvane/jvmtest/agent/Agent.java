package tallyvane.jvmtest.agent;

import java.lang.instrument.Instrumentation;

/**
 * A Java agent that does nothing: an agent may rewrite any class the JVM loads, the host check's
 * lookups included, so its mere presence must be refused.
 */
public final class Agent {
    private Agent() {}

    public static void premain(String arguments, Instrumentation instrumentation) {}
}
