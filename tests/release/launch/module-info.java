// The modular application of docs/shipping.md: com.acme.Main, its util.Utils and the jar's util classes in
// one module.
module com.acme.app {
}
