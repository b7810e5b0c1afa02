package tallyvane.demo;

import util.Utils;
import util.VekNativeService;

/**
 * A minimal host application: sends each argument to the library as a request (p and hello
 * when there are none) and prints every request with its response.
 *
 * <p>The library accepts a host by its main class as the launcher names it, so start this one
 * by class name ({@code java -cp ... tallyvane.demo.DemoHost}), not with {@code -jar}.
 */
public final class DemoHost {
    private DemoHost() {}

    public static void main(String[] args) {
        String[] requests = args.length > 0 ? args : new String[] {"p", "hello"};
        for (String request : requests) {
            String response = VekNativeService.vekCallNativeService(request);
            Utils.log("request:  " + request);
            Utils.log("response: " + (response == null ? "(null)" : response));
        }
    }
}
