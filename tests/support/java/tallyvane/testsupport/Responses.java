package tallyvane.testsupport;

/**
 * The library's echo for the Java tests and benchmarks, whose every source tree compiles this
 * class: a request that does not begin with p comes back behind ECHO (echoPrefix in
 * service/service.h), cut to ECHO_ROOM bytes of modified UTF-8. The hosts print each answer
 * behind the same word and a space ("response: response:hello").
 */
public final class Responses {
    private Responses() {}

    public static final String ECHO = "response:";
    /** The library's response buffer (responseBufferSize), its terminator included. */
    public static final int BUFFER_BYTES = 4096;
    /** Modified UTF-8 bytes left for the echoed request: the buffer less ECHO and the terminator. */
    public static final int ECHO_ROOM = BUFFER_BYTES - ECHO.length() - 1;
}
