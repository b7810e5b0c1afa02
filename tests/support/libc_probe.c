/* Loads a shipped Linux library on the C library of an old or another system, as a JVM there
 * would: it dlopens the library with immediate binding and calls the entry point through a JNI
 * table of its own with the few functions the library uses (the JVM's options included: one
 * harmless option), and a JVMTI environment of its own in which no thread ever starts. Built
 * against glibc 2.17 by that toolchain's gcc 4.8.5, or against musl by musl-gcc or the aarch64
 * cross compiler with the gcc driver file of musl-dev:arm64; plain C99 for all of them.
 *
 *   libc_probe LIBC LIBRARY STRINGS SCENARIO
 *
 * LIBC, glibc or musl, is the C library the process must run on, by its own /proc/self/maps.
 * STRINGS is the strings file the library was built from: the host it accepts is the first of
 * its entries 5 to 7, looked up through the class, method and property of entries 1 to 4.
 *
 *   accepted        the secret (entry 0) for p and pXYZ, the echoes (P, the empty request,
 *                   hello), null for a null request, the echo's cut at a character boundary
 *   refused         a host no entry names: "call failure..." for every request
 *   utils_missing   the accepted host without util.Utils: "8.1 failed" on standard output at
 *                   every call, and refusals
 *   log_missing     util.Utils without log: "8.2 failed" at every call, and refusals
 *
 * The same answers as the JVM tests' (tests/jvm/java/tallyvane/jvmtest/ServiceHost.java).
 * Exit status 0 when every answer was the expected one (never printed), 1 when not, 2 for a
 * usage or load error. */
#define _POSIX_C_SOURCE 200809L /* fileno, dup */
#include <dlfcn.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "echo_texts.h"

#include <jni.h>
#include <jvmti.h>

enum kind { CLASS_OBJECT, STRING_OBJECT, ARRAY_OBJECT };
struct object {
  enum kind kind;
  char* text;
};

/* The strings file's entries, and what this run's JVM looks like. */
static char* entries[8];
static const char* hostCommand = "tallyvane.probe.Stranger";
static int withUtils = 1, withLog = 1;
static int pending = 0;

static jobject newObject(enum kind kind, const char* text) {
  struct object* o = (struct object*)calloc(1, sizeof *o);
  size_t length = strlen(text);
  o->kind = kind;
  o->text = (char*)malloc(length + 1);
  memcpy(o->text, text, length + 1);
  return (jobject)o;
}
static struct object* objectOf(jobject ref) { return (struct object*)ref; }

static jclass JNICALL findClass(JNIEnv* env, const char* name) {
  (void)env;
  if ((withUtils && strcmp(name, "util/Utils") == 0) || strcmp(name, "jdk/internal/misc/VM") == 0 ||
      strcmp(name, entries[2]) == 0 || strcmp(name, "util/VekNativeService") == 0) {
    return (jclass)newObject(CLASS_OBJECT, name);
  }
  pending = 1; /* NoClassDefFoundError */
  return NULL;
}
static int propertyLookup, argumentsLookup, logMethod;
static jmethodID JNICALL getStaticMethodID(JNIEnv* env, jclass c, const char* name, const char* sig) {
  const char* holder = objectOf(c)->text;
  (void)env;
  if (strcmp(holder, "jdk/internal/misc/VM") == 0 && strcmp(name, "getRuntimeArguments") == 0 &&
      strcmp(sig, "()[Ljava/lang/String;") == 0) {
    return (jmethodID)&argumentsLookup;
  }
  if (withLog && strcmp(holder, "util/Utils") == 0 && strcmp(name, "log") == 0 &&
      strcmp(sig, "(Ljava/lang/String;)V") == 0) {
    return (jmethodID)&logMethod;
  }
  if (strcmp(holder, entries[2]) == 0 && strcmp(name, entries[3]) == 0 && strcmp(sig, entries[1]) == 0) {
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
  if (m != (jmethodID)&propertyLookup) return NULL;
  name = va_arg(arguments, jobject);
  if (name != NULL && strcmp(objectOf(name)->text, entries[4]) == 0) {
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

/* Modified UTF-8 counts in UTF-16 units: every byte but a continuation byte starts one (a
 * supplementary character is two 3-byte surrogate halves). */
static jsize JNICALL getStringLength(JNIEnv* env, jstring s) {
  const unsigned char* c = (const unsigned char*)objectOf(s)->text;
  jsize units = 0;
  (void)env;
  for (; *c != 0; ++c) {
    if ((*c & 0xC0) != 0x80) ++units;
  }
  return units;
}
static jsize JNICALL getStringUTFLength(JNIEnv* env, jstring s) {
  (void)env;
  return (jsize)strlen(objectOf(s)->text);
}
/* The library asks for whole strings alone: the region from 0 is written with its terminator. */
static void JNICALL getStringUTFRegion(JNIEnv* env, jstring s, jsize start, jsize length, char* out) {
  const char* text = objectOf(s)->text;
  const unsigned char* c = (const unsigned char*)text;
  size_t end = 0;
  jsize units = 0;
  (void)env;
  if (start != 0) {
    pending = 1; /* not modelled */
    return;
  }
  for (; c[end] != 0; ++end) {
    if ((c[end] & 0xC0) != 0x80 && units++ == length) break;
  }
  memcpy(out, text, end);
  out[end] = 0;
}

/* The JVM's invocation interface and a JVMTI environment that takes every request and knows of
 * no thread: what the library's watch for agents asks of the JVM. */
static jvmtiError JNICALL setEventCallbacks(jvmtiEnv* jvmti, const jvmtiEventCallbacks* callbacks, jint size) {
  (void)jvmti;
  (void)callbacks;
  (void)size;
  return JVMTI_ERROR_NONE;
}
static jvmtiError JNICALL setEventNotificationMode(jvmtiEnv* jvmti, jvmtiEventMode mode, jvmtiEvent event,
                                                   jthread thread, ...) {
  (void)jvmti;
  (void)mode;
  (void)event;
  (void)thread;
  return JVMTI_ERROR_NONE;
}
static jvmtiError JNICALL getAllThreads(jvmtiEnv* jvmti, jint* count, jthread** threads) {
  (void)jvmti;
  *count = 0;
  *threads = (jthread*)malloc(sizeof(jthread));
  return JVMTI_ERROR_NONE;
}
static jvmtiError JNICALL getThreadInfo(jvmtiEnv* jvmti, jthread thread, jvmtiThreadInfo* info) {
  (void)jvmti;
  (void)thread;
  (void)info;
  return JVMTI_ERROR_INVALID_THREAD;
}
static jvmtiError JNICALL deallocate(jvmtiEnv* jvmti, unsigned char* memory) {
  (void)jvmti;
  free(memory);
  return JVMTI_ERROR_NONE;
}
static jvmtiError JNICALL disposeEnvironment(jvmtiEnv* jvmti) {
  (void)jvmti;
  return JVMTI_ERROR_NONE;
}
static struct jvmtiInterface_1_ jvmtiTable;
static jvmtiEnv jvmti;
static jint JNICALL getEnv(JavaVM* vm, void** slot, jint version) {
  (void)vm;
  if (version != JVMTI_VERSION_1_2) {
    *slot = NULL;
    return JNI_EVERSION;
  }
  *slot = &jvmti;
  return JNI_OK;
}
static struct JNIInvokeInterface_ invokeTable;
static JavaVM vm;
static jint JNICALL getJavaVM(JNIEnv* env, JavaVM** out) {
  (void)env;
  *out = &vm;
  return JNI_OK;
}

typedef jstring(JNICALL* NativeMethod)(JNIEnv*, jobject, jstring);

/* The entries of a strings file as the build reads it: "N=TEXT" lines, a CR before the line
 * break dropped, blank and '#' lines skipped; an entry not given is empty. */
static int readStrings(const char* path) {
  char line[1024];
  int i;
  FILE* file = fopen(path, "r");
  if (file == NULL) return 0;
  for (i = 0; i < 8; ++i) entries[i] = "";
  while (fgets(line, sizeof line, file) != NULL) {
    line[strcspn(line, "\n")] = 0;
    if (line[0] != 0 && line[strlen(line) - 1] == '\r') line[strlen(line) - 1] = 0;
    if (line[0] >= '0' && line[0] <= '7' && line[1] == '=') {
      entries[line[0] - '0'] = (char*)malloc(strlen(line + 2) + 1);
      strcpy(entries[line[0] - '0'], line + 2);
    }
  }
  fclose(file);
  return 1;
}

/* Whether /proc/self/maps shows the C library expected and not the other one. */
static int runsOn(const char* libc) {
  char line[4096];
  int musl = 0, glibc = 0;
  FILE* maps = fopen("/proc/self/maps", "r");
  if (maps == NULL) return 0;
  while (fgets(line, sizeof line, maps) != NULL) {
    if (strstr(line, "/ld-musl-") != NULL || strstr(line, "-linux-musl/libc.so") != NULL) musl = 1;
    if (strstr(line, "/libc.so.6") != NULL || strstr(line, "/libc-2.") != NULL) glibc = 1;
  }
  fclose(maps);
  return strcmp(libc, "musl") == 0 ? musl && !glibc : glibc && !musl;
}

/* The echo's cut, ServiceHost.cut's cases in modified UTF-8 (U+00E9, U+20AC, U+0000 as C0 80,
 * and U+1F600 as its two 3-byte surrogate halves): a request of prefix times 'a', then the
 * filler as often as it fits in 10,000 bytes, of which the echo keeps kept bytes. */
#define PAIR "\xed\xa0\xbd\xed\xb8\x80"
#define ROOM TALLYVANE_ECHO_ROOM /* 4086, for which the counts below are chosen */
static const struct {
  size_t prefix;
  const char* filler;
  size_t kept;
} cuts[] = {
    {5000, "", ROOM},                    /* the plain cut */
    {ROOM - 1, "\xc3\xa9", ROOM - 1},     /* inside a 2-byte character */
    {ROOM - 2, "\xe2\x82\xac", ROOM - 2}, /* after 2 bytes of a 3-byte one */
    {ROOM - 1, "\xe2\x82\xac", ROOM - 1}, /* after 1 byte of a 3-byte one */
    {ROOM - 1, "\xc0\x80", ROOM - 1},     /* inside C0 80 */
    {ROOM - 5, PAIR, ROOM - 5},          /* inside the low half */
    {ROOM - 3, PAIR, ROOM - 3},          /* between the halves */
    {0, "\xe2\x82\xac", ROOM},            /* 1362 x 3 bytes fill it exactly */
    {1, PAIR, ROOM - 5},                 /* 1 + 680 x 6 bytes, then a half */
};

/* A request of length bytes: prefix times 'a', then filler as often as it fits, then 'z'. */
static char* request(size_t prefix, const char* filler, size_t length) {
  char* text = (char*)malloc(length + 1);
  size_t at = 0, step = strlen(filler);
  memset(text, 'a', prefix);
  at = prefix;
  while (step > 0 && at + step <= length) {
    memcpy(text + at, filler, step);
    at += step;
  }
  memset(text + at, 'z', length - at);
  text[length] = 0;
  return text;
}

int main(int argc, char** argv) {
  struct JNINativeInterface_ table;
  JNIEnv env;
  NativeMethod entry;
  void* library;
  const char* scenario;
  const char* expectedLine = "";
  /* The requests and their answers; for a cut case, how many bytes of the request the echo
   * keeps. */
  struct {
    const char* request;
    const char* answer; /* NULL: the echo */
    size_t kept;        /* 0: the whole request */
  } calls[32];
  size_t count = 0, i, lines = 0;
  int failures = 0, saved;
  FILE* captured;
  char output[4096];

  if (argc != 5 || (strcmp(argv[1], "glibc") != 0 && strcmp(argv[1], "musl") != 0)) {
    fprintf(stderr, "usage: libc_probe glibc|musl LIBRARY STRINGS accepted|refused|utils_missing|log_missing\n");
    return 2;
  }
  scenario = argv[4];
  if (!readStrings(argv[3])) {
    fprintf(stderr, "cannot read the strings file %s\n", argv[3]);
    return 2;
  }
  if (strcmp(scenario, "refused") != 0) {
    for (i = 7; i >= 5; --i) {
      if (entries[i][0] != 0) hostCommand = entries[i];
    }
  }
  if (strcmp(scenario, "accepted") == 0) {
    const char* answers[] = {entries[0], entries[0], NULL, NULL, NULL};
    const char* requests[] = {"p", "pXYZ", "P", "", "hello"};
    for (i = 0; i < 5; ++i) {
      calls[count].request = requests[i];
      calls[count].answer = answers[i];
      calls[count++].kept = 0;
    }
    calls[count].request = NULL; /* a null request: a null answer */
    calls[count].answer = NULL;
    calls[count++].kept = 0;
    for (i = 0; i < sizeof cuts / sizeof cuts[0]; ++i) {
      calls[count].request = request(cuts[i].prefix, cuts[i].filler, 10000);
      calls[count].answer = NULL;
      calls[count++].kept = cuts[i].kept;
    }
    calls[count].request = "p";
    calls[count].answer = entries[0];
    calls[count++].kept = 0;
  } else if (strcmp(scenario, "refused") == 0 || strcmp(scenario, "utils_missing") == 0 ||
             strcmp(scenario, "log_missing") == 0) {
    const char* requests[] = {"p", "pXYZ", "P", "", "hello"};
    withUtils = strcmp(scenario, "utils_missing") != 0;
    withLog = strcmp(scenario, "log_missing") != 0;
    expectedLine = !withUtils ? "8.1 failed\n" : !withLog ? "8.2 failed\n" : "";
    for (i = 0; i < 5; ++i) {
      calls[count].request = requests[i];
      calls[count].answer = "call failure...";
      calls[count++].kept = 0;
    }
  } else {
    fprintf(stderr, "no scenario %s\n", scenario);
    return 2;
  }

  library = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "cannot load %s: %s\n", argv[2], dlerror());
    return 2;
  }
  if (!runsOn(argv[1])) {
    fprintf(stderr, "FAILED: /proc/self/maps does not show %s alone as the C library\n", argv[1]);
    return 1;
  }
  entry = (NativeMethod)dlsym(library, "Java_util_VekNativeService_vekCallNativeService");
  if (entry == NULL) {
    fprintf(stderr, "%s has no entry point\n", argv[2]);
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
  table.GetStringLength = getStringLength;
  table.GetStringUTFLength = getStringUTFLength;
  table.GetStringUTFRegion = getStringUTFRegion;
  table.GetJavaVM = getJavaVM;
  env = &table;
  memset(&invokeTable, 0, sizeof invokeTable);
  invokeTable.GetEnv = getEnv;
  vm = &invokeTable;
  memset(&jvmtiTable, 0, sizeof jvmtiTable);
  jvmtiTable.SetEventCallbacks = setEventCallbacks;
  jvmtiTable.SetEventNotificationMode = setEventNotificationMode;
  jvmtiTable.GetAllThreads = getAllThreads;
  jvmtiTable.GetThreadInfo = getThreadInfo;
  jvmtiTable.Deallocate = deallocate;
  jvmtiTable.DisposeEnvironment = disposeEnvironment;
  jvmti = &jvmtiTable;

  /* What the library writes on standard output while it serves (the 8.1 and 8.2 lines). */
  fflush(stdout);
  captured = tmpfile();
  saved = dup(1);
  if (captured == NULL || saved < 0 || dup2(fileno(captured), 1) < 0) {
    fprintf(stderr, "cannot capture standard output\n");
    return 2;
  }
  for (i = 0; i < count; ++i) {
    jstring response = entry(&env, newObject(CLASS_OBJECT, "util/VekNativeService"),
                             calls[i].request == NULL ? NULL : newStringUTF(&env, calls[i].request));
    const char* got = response == NULL ? NULL : objectOf(response)->text;
    int right;
    if (calls[i].request == NULL) {
      right = got == NULL;
    } else if (calls[i].answer != NULL) {
      right = got != NULL && strcmp(got, calls[i].answer) == 0;
    } else {
      size_t kept = calls[i].kept ? calls[i].kept : strlen(calls[i].request);
      const size_t prefix = sizeof TALLYVANE_ECHO_PREFIX - 1;
      right = got != NULL && strncmp(got, TALLYVANE_ECHO_PREFIX, prefix) == 0 && strlen(got) == prefix + kept &&
              memcmp(got + prefix, calls[i].request, kept) == 0;
    }
    if (!right) {
      fprintf(stderr, "FAILED: request %u of the %s scenario got another answer\n", (unsigned)i, scenario);
      ++failures;
    }
  }
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  rewind(captured);
  output[fread(output, 1, sizeof output - 1, captured)] = 0;
  for (i = 0; *expectedLine != 0 && i + strlen(expectedLine) <= strlen(output); i += strlen(expectedLine)) {
    if (strncmp(output + i, expectedLine, strlen(expectedLine)) != 0) break;
    ++lines;
  }
  if (strlen(output) != lines * strlen(expectedLine) || (*expectedLine != 0 && lines != count)) {
    fprintf(stderr, "FAILED: the library wrote \"%s\"; expected \"%s\" at each of %u calls\n", output,
            expectedLine, (unsigned)count);
    ++failures;
  }
  if (failures == 0) printf("%s scenario answered as expected on %s\n", scenario, argv[1]);
  return failures == 0 ? 0 : 1;
}
