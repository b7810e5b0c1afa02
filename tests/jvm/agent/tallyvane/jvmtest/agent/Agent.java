package tallyvane.jvmtest.agent;

import java.lang.instrument.Instrumentation;
import java.lang.reflect.Method;

/**
 * A Java agent. Given at start (-javaagent) it does nothing: an agent may rewrite any class the
 * JVM loads, the host check's lookups included, so its mere presence must be refused. Attached
 * to a running JVM (Attacher), it asks the library for the secret as an attacker's agent would,
 * after the host check has passed, and prints what it got ("agent: ...").
 */
public final class Agent {
    private Agent() {}

    public static void premain(String arguments, Instrumentation instrumentation) {}

    public static void agentmain(String arguments, Instrumentation instrumentation) {
        String answer;
        try {
            Class<?> service = Class.forName("util.VekNativeService", true, ClassLoader.getSystemClassLoader());
            Method call = service.getMethod("vekCallNativeService", String.class);
            answer = (String) call.invoke(null, "p");
        } catch (ReflectiveOperationException | LinkageError e) {
            answer = e.toString();
        }
        System.out.println("agent: " + answer);
        System.out.flush();
    }
}
