/* Loads the aarch64 library on glibc 2.17, as an old ARM machine's JVM would: built by the
 * glibc 2.17 toolchain's own gcc 4.8.5 against its sysroot and run under qemu with that sysroot
 * as the root (-L), it dlopens the library with immediate binding and calls the entry point
 * through a JNI table of its own with the few functions the library uses (the JVM's options
 * included: one harmless option).
 *
 *   glibc217_probe LIBRARY accepted HOST STRINGS   the host entry 5 names: "p" gets entry 0 of
 *                                                  STRINGS, "hello" its echo
 *   glibc217_probe LIBRARY refused                 a host no strings file names: refusals
 *
 * Exit status 0 when every answer was the expected one (never printed), 1 when not, 2 for a
 * usage or load error. */
#include <dlfcn.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jni.h>

enum kind { CLASS_OBJECT, STRING_OBJECT, ARRAY_OBJECT };
struct object {
  enum kind kind;
  char text[512];
};

static const char* hostCommand = "tallyvane.glibc217.Stranger";
static int pending = 0;

static jobject newObject(enum kind kind, const char* text) {
  struct object* o = (struct object*)calloc(1, sizeof *o);
  o->kind = kind;
  snprintf(o->text, sizeof o->text, "%s", text);
  return (jobject)o;
}
static struct object* objectOf(jobject ref) { return (struct object*)ref; }

static jclass JNICALL findClass(JNIEnv* env, const char* name) {
  (void)env;
  if (strcmp(name, "util/Utils") == 0 || strcmp(name, "jdk/internal/misc/VM") == 0 ||
      strcmp(name, "java/lang/System") == 0 || strcmp(name, "util/VekNativeService") == 0) {
    return (jclass)newObject(CLASS_OBJECT, name);
  }
  pending = 1; /* NoClassDefFoundError */
  return NULL;
}
static int propertyLookup, argumentsLookup;
static jmethodID JNICALL getStaticMethodID(JNIEnv* env, jclass c, const char* name, const char* sig) {
  static int id;
  (void)env;
  if (strcmp(objectOf(c)->text, "jdk/internal/misc/VM") == 0 && strcmp(name, "getRuntimeArguments") == 0 &&
      strcmp(sig, "()[Ljava/lang/String;") == 0) {
    return (jmethodID)&argumentsLookup;
  }
  if (strcmp(objectOf(c)->text, "util/Utils") == 0 && strcmp(name, "log") == 0 &&
      strcmp(sig, "(Ljava/lang/String;)V") == 0) {
    return (jmethodID)&id;
  }
  if ((strcmp(name, "getSavedProperty") == 0 || strcmp(name, "getProperty") == 0) &&
      strcmp(sig, "(Ljava/lang/String;)Ljava/lang/String;") == 0) {
    return (jmethodID)&propertyLookup;
  }
  pending = 1; /* NoSuchMethodError */
  return NULL;
}
/* The C++ JNIEnv's CallStaticObjectMethod hands its arguments on to this one. */
static jobject JNICALL callStaticObjectMethodV(JNIEnv* env, jclass c, jmethodID m, va_list arguments) {
  jobject name;
  (void)env;
  (void)c;
  /* The JVM's options: one that lets no other code in. */
  if (m == (jmethodID)&argumentsLookup) return newObject(ARRAY_OBJECT, "-Xss1m");
  name = va_arg(arguments, jobject);
  if (name != NULL && strcmp(objectOf(name)->text, "sun.java.command") == 0) {
    return newObject(STRING_OBJECT, hostCommand);
  }
  return NULL;
}
/* An array holds one string, its text. */
static jsize JNICALL getArrayLength(JNIEnv* env, jarray array) {
  (void)env;
  (void)array;
  return 1;
}
static jobject JNICALL getObjectArrayElement(JNIEnv* env, jobjectArray array, jsize index) {
  (void)env;
  (void)index;
  return newObject(STRING_OBJECT, objectOf(array)->text);
}
static jclass JNICALL getObjectClass(JNIEnv* env, jobject o) {
  (void)env;
  return (jclass)newObject(CLASS_OBJECT, objectOf(o)->kind == STRING_OBJECT ? "java/lang/String" : "java/lang/Object");
}
static jboolean JNICALL isInstanceOf(JNIEnv* env, jobject o, jclass c) {
  (void)env;
  return objectOf(o)->kind == STRING_OBJECT && strcmp(objectOf(c)->text, "java/lang/String") == 0;
}
static void JNICALL exceptionClear(JNIEnv* env) {
  (void)env;
  pending = 0;
}
static jboolean JNICALL exceptionCheck(JNIEnv* env) {
  (void)env;
  return pending ? JNI_TRUE : JNI_FALSE;
}
static void JNICALL deleteLocalRef(JNIEnv* env, jobject ref) {
  (void)env;
  (void)ref;
}
static jstring JNICALL newStringUTF(JNIEnv* env, const char* text) {
  (void)env;
  return (jstring)newObject(STRING_OBJECT, text);
}
static const char* JNICALL getStringUTFChars(JNIEnv* env, jstring s, jboolean* copy) {
  (void)env;
  if (copy != NULL) *copy = JNI_FALSE;
  return objectOf(s)->text;
}
static void JNICALL releaseStringUTFChars(JNIEnv* env, jstring s, const char* chars) {
  (void)env;
  (void)s;
  (void)chars;
}

typedef jstring(JNICALL* NativeMethod)(JNIEnv*, jobject, jstring);

/* Entry 0 of a strings file ("0=<text>" line). */
static int readSecret(const char* path, char* secret, size_t size) {
  char line[1024];
  FILE* file = fopen(path, "r");
  if (file == NULL) return 0;
  secret[0] = 0;
  while (fgets(line, sizeof line, file) != NULL) {
    if (line[0] == '0' && line[1] == '=') {
      line[strcspn(line, "\r\n")] = 0;
      snprintf(secret, size, "%s", line + 2);
    }
  }
  fclose(file);
  return secret[0] != 0;
}

int main(int argc, char** argv) {
  struct JNINativeInterface_ table;
  JNIEnv env;
  NativeMethod entry;
  void* library;
  char secret[512] = "";
  const char* requests[] = {"p", "hello", "p again"};
  int accepted, failures = 0;
  size_t i;

  accepted = argc == 5 && strcmp(argv[2], "accepted") == 0;
  if (!accepted && !(argc == 3 && strcmp(argv[2], "refused") == 0)) {
    fprintf(stderr, "usage: glibc217_probe LIBRARY accepted HOST STRINGS | LIBRARY refused\n");
    return 2;
  }
  if (accepted) {
    hostCommand = argv[3];
    if (!readSecret(argv[4], secret, sizeof secret)) {
      fprintf(stderr, "no entry 0 in %s\n", argv[4]);
      return 2;
    }
  }
  library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
    return 2;
  }
  entry = (NativeMethod)dlsym(library, "Java_util_VekNativeService_vekCallNativeService");
  if (entry == NULL) {
    fprintf(stderr, "%s has no entry point\n", argv[1]);
    return 2;
  }

  memset(&table, 0, sizeof table);
  table.FindClass = findClass;
  table.GetStaticMethodID = getStaticMethodID;
  table.CallStaticObjectMethodV = callStaticObjectMethodV;
  table.GetArrayLength = getArrayLength;
  table.GetObjectArrayElement = getObjectArrayElement;
  table.GetObjectClass = getObjectClass;
  table.IsInstanceOf = isInstanceOf;
  table.ExceptionClear = exceptionClear;
  table.ExceptionCheck = exceptionCheck;
  table.DeleteLocalRef = deleteLocalRef;
  table.NewStringUTF = newStringUTF;
  table.GetStringUTFChars = getStringUTFChars;
  table.ReleaseStringUTFChars = releaseStringUTFChars;
  env = &table;

  for (i = 0; i < sizeof requests / sizeof requests[0]; ++i) {
    char expected[600];
    jstring response = entry(&env, newObject(CLASS_OBJECT, "util/VekNativeService"),
                             newStringUTF(&env, requests[i]));
    if (!accepted) {
      snprintf(expected, sizeof expected, "call failure...");
    } else if (requests[i][0] == 'p') {
      snprintf(expected, sizeof expected, "%s", secret);
    } else {
      snprintf(expected, sizeof expected, "response:%s", requests[i]);
    }
    if (response == NULL || strcmp(objectOf(response)->text, expected) != 0) {
      fprintf(stderr, "FAILED: request %u of the %s host got another answer\n", (unsigned)i,
              argv[2]);
      ++failures;
    }
  }
  if (failures == 0) printf("%s host answered as expected on this C library\n", argv[2]);
  return failures == 0 ? 0 : 1;
}
