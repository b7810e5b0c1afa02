// The layer itself calls the JVM directly; the check lets it.
jsize lengthOf(JNIEnv* env, jobjectArray signers) { return env->GetArrayLength(signers); }
