// The attacker's own module, for the routes that bring a module in (--upgrade-module-path).
module evil {
    exports evil;
}
