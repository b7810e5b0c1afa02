// A library built with its symbols and debug information, as a release must never ship one:
// the stripped-library check has to refuse it.
extern "C" __attribute__((visibility("default"))) int Java_util_VekNativeService_vekCallNativeService() {
  return 0;
}
