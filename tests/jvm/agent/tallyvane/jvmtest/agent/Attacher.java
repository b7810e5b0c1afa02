package tallyvane.jvmtest.agent;

import com.sun.tools.attach.VirtualMachine;

/**
 * The attack from outside: another process attaches to a running JVM and loads an agent into
 * it, with the JDK's public attach API.
 *
 *   java -cp <agent jar> tallyvane.jvmtest.agent.Attacher PID AGENT_JAR
 */
public final class Attacher {
    private Attacher() {}

    public static void main(String[] args) throws Exception {
        VirtualMachine vm = VirtualMachine.attach(args[0]);
        try {
            vm.loadAgent(args[1]);
        } finally {
            vm.detach();
        }
    }
}
