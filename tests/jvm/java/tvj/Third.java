package tvj;

import tallyvane.testsupport.Responses;
import util.VekNativeService;

/** A host accepted by entry 7, whose 16 bytes need a short name. */
public final class Third {
    private Third() {}

    public static void main(String[] args) {
        String secret = VekNativeService.vekCallNativeService("p");
        String echo = VekNativeService.vekCallNativeService("hello");
        boolean ok = "jvm-test-secret!".equals(secret) && (Responses.ECHO + "hello").equals(echo);
        System.out.println(ok ? "accepted" : "FAILED: got " + secret + " and " + echo);
        System.exit(ok ? 0 : 1);
    }
}
