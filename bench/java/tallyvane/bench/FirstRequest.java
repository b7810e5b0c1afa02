package tallyvane.bench;

import tallyvane.testsupport.Responses;
import util.VekNativeService;

/**
 * One request and the JVM exits: the host whose whole-process time first_request.cpp measures,
 * started as {@code java -jar first.jar} (entry 7 of bench/strings.txt). With the
 * argument {@code none} it loads no library, for the JVM's own start. Exits with 1 unless the
 * library answered with the secret.
 */
public final class FirstRequest {
    private FirstRequest() {}

    public static void main(String[] args) {
        if (args.length == 1 && args[0].equals("none")) return;
        String response = VekNativeService.vekCallNativeService("p");
        if (response == null || response.startsWith("call failure") || response.startsWith(Responses.ECHO)) {
            System.err.println("first request: not the secret: " + response);
            System.exit(1);
        }
    }
}
