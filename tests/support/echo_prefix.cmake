# What the library puts before the request it echoes (echoPrefix in service/service.h). The hosts
# the tests launch print each answer behind the same word and a space: "response: response:hello".
include_guard(GLOBAL)
set(TALLYVANE_ECHO_PREFIX "response:")
