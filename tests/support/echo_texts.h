/* The service's echo for the tests in C (libc_probe.c), which cannot include service/service.h:
 * its prefix and the size of the response buffer it is cut to. tests/service/dispatch_test.cpp
 * checks both against the service's own at compile time. */
#ifndef TALLYVANE_TESTS_SUPPORT_ECHO_TEXTS_H
#define TALLYVANE_TESTS_SUPPORT_ECHO_TEXTS_H

#define TALLYVANE_ECHO_PREFIX "response:"
#define TALLYVANE_RESPONSE_BUFFER_SIZE 4096
/* The bytes of a request an echo keeps: the buffer less the prefix and the terminator. */
#define TALLYVANE_ECHO_ROOM (TALLYVANE_RESPONSE_BUFFER_SIZE - (sizeof TALLYVANE_ECHO_PREFIX - 1) - 1)

#endif
