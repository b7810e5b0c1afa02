// The attacker's security provider, linked into an image of their own.
module evil.provider {
    provides java.security.Provider with evil.EvilProvider;
}
