#include "service/service.h"

namespace tallyvane {

// Silent by design and with no switch to turn it on: the steps it marks carry request texts and
// the held secret, which must never reach a console or a log. The call sites stay so that the
// flow reads the same as when the steps were numbered.
void traceStep(JNIEnv*, const char*, ...) {}

}  // namespace tallyvane
