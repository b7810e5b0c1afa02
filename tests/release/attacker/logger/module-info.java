// The attacker's logger finder, linked into an image of their own.
module evil.logger {
    provides java.lang.System.LoggerFinder with evil.EvilFinder;
}
