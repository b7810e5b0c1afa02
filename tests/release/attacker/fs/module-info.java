// The attacker's file system provider, which the image's own option makes the default: the JDK
// loads it by name, so its package is open to all.
module evil.fs {
    exports evil;
}
