package com.acme;

import util.VekNativeService;

/**
 * An application as a vendor writes one: it logs, asks the library for each argument (for "p"
 * when it has none, as a jpackage launcher starts it) and prints the answers.
 */
public final class Main {
    private Main() {}

    public static void main(String[] args) {
        // It logs, as most applications do; nothing at this level is shown by default.
        System.getLogger(Main.class.getName()).log(System.Logger.Level.DEBUG, "started");
        for (String request : args.length == 0 ? new String[] {"p"} : args) {
            System.out.println("request:  " + request);
            System.out.println("response: " + VekNativeService.vekCallNativeService(request));
        }
    }
}
