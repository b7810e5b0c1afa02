// A call into the JVM made around the layer, which the boundary check must name.
jsize lengthOf(JNIEnv* env, jobjectArray signers) {
  return env->GetArrayLength(signers);
}
