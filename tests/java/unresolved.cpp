// A library no loader can bind: it calls a function that no C library defines, and is linked
// for immediate binding, so that loading it fails with the loader's own words (MuslTest).
extern "C" int tallyvane_loader_test_missing();
extern "C" int tallyvane_loader_test_call() { return tallyvane_loader_test_missing(); }
