// The test hosts as a modular application that ships the library inside its own module: the
// package util holds the application's util.Utils and the jar's util.VekNativeService.
module tallyvane.jvmtest {
}
