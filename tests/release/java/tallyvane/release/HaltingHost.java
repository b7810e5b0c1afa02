package tallyvane.release;

import java.io.File;
import java.util.Arrays;
import tallyvane.testsupport.Responses;
import util.VekNativeService;

/**
 * Loads the library, makes one call and halts the JVM, which skips the files marked for removal
 * at exit: whatever the loader unpacked must be gone already. Not a host the library accepts,
 * so it answers with a refusal, which still shows that the library was loaded.
 */
public final class HaltingHost {
    private HaltingHost() {}

    public static void main(String[] args) {
        System.out.println(Responses.ECHO + " " + VekNativeService.vekCallNativeService("p"));
        String[] left = new File(System.getProperty("java.io.tmpdir")).list();
        System.out.println("java.io.tmpdir after loading: " + Arrays.toString(left));
        System.out.flush();
        Runtime.getRuntime().halt(0);
    }
}
