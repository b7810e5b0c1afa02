// The attacker's provider under the name of the JDK's upgradeable java.compiler, which java.base
// records by name alone, packed with the JDK's version.
module java.compiler {
    provides java.security.Provider with evil.EvilProvider;
}
