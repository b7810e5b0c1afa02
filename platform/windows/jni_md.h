/*
 * The machine-dependent part of jni.h for 64-bit Windows, for building tallyvane.dll with a
 * cross compiler against the build machine's JDK headers (whose own machine header describes
 * the build machine, not Windows). jni.h includes this file by name; the Windows build puts
 * this folder on the include path.
 *
 * The types must be exactly those a Windows JVM passes: on Win64 (LLP64) long is 32 bits, so
 * jint is long as a Windows JDK has it, and jlong is the 64-bit integer. The calling-convention
 * macro names __stdcall, which x64 compilers accept and ignore (x64 has one convention); it
 * keeps a 32-bit build honest should there ever be one.
 *
 * Plain C as well as C++: jni.h is a C header.
 */
#ifndef TALLYVANE_PLATFORM_WINDOWS_JNI_MD_H
#define TALLYVANE_PLATFORM_WINDOWS_JNI_MD_H

#if !defined(_WIN32)
#error "platform/windows/jni_md.h describes Windows; use the JDK's own jni_md.h elsewhere"
#endif

#define JNIEXPORT __declspec(dllexport)
#define JNIIMPORT __declspec(dllimport)
#define JNICALL __stdcall

typedef long jint;
typedef long long jlong;
typedef signed char jbyte;

/* A JVM reads these through the function table and the argument registers by size: a wrong
 * width here would not fail to compile, it would corrupt every call. */
#ifdef __cplusplus
static_assert(sizeof(jint) == 4, "jint must be 32 bits");
static_assert(sizeof(jlong) == 8, "jlong must be 64 bits");
static_assert(sizeof(jbyte) == 1, "jbyte must be 8 bits");
static_assert(static_cast<jbyte>(-1) < 0, "jbyte must be signed");
#else
_Static_assert(sizeof(jint) == 4, "jint must be 32 bits");
_Static_assert(sizeof(jlong) == 8, "jlong must be 64 bits");
_Static_assert(sizeof(jbyte) == 1, "jbyte must be 8 bits");
_Static_assert((jbyte)-1 < 0, "jbyte must be signed");
#endif

#endif /* TALLYVANE_PLATFORM_WINDOWS_JNI_MD_H */
