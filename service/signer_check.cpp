// The signer pin's check. Every fact comes from the JVM's own records: the class loader that
// defined a class, the code signers the JDK's jar verifier attached to it, and jars opened for
// verification through java.util.jar.JarFile, which refuses an entry whose bytes do not match its
// signature. The certificate's digest is computed here, not by MessageDigest, which is Java code
// the application could replace. A signer counts by the first certificate of its chain, the one
// whose key signed: the rest of a chain is whatever the signer chose to include.
//
// The JVM must have been started without agents or a patched platform (runtime_options.h), or
// all of this could be answered by code of someone else's.
#include "service/signer_check.h"

#include "cipher/sha256.h"
#include "cipher/wipe.h"
#include "service/host_check.h"
#include "store/check_texts.h"
#include "store/signer_pin.h"
#include "store/string_table.h"

namespace tallyvane {
namespace {

using T = CheckText;
const char* named(CheckText name) { return checkText(name); }

#if defined(_WIN32)
constexpr char pathSeparator[] = ";";
#else
constexpr char pathSeparator[] = ":";
#endif

// How many jars the class path and their Class-Path attributes may name in all.
constexpr jint maxJars = 4096;

// Every step works inside a local frame of its own, so that no reference outlives it.
constexpr jint frameCapacity = 32;

bool failed(JNIEnv* env) {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionClear();
  return true;
}

bool clearAndRefuse(JNIEnv* env) {
  env->ExceptionClear();
  return false;
}

// target.name() for a method without arguments that returns an object; null on any failure.
jobject callObject(JNIEnv* env, jobject target, const char* name, const char* signature) {
  if (target == nullptr) return nullptr;
  jmethodID method = methodOf(env, target, name, signature);
  if (method == nullptr) return nullptr;
  jobject result = env->CallObjectMethod(target, method);
  return failed(env) ? nullptr : result;
}

bool isPinnedCertificate(JNIEnv* env, jobject certificate, const std::uint8_t* pin) {
  auto der = static_cast<jbyteArray>(callObject(env, certificate, named(T::getEncoded), named(T::toBytes)));
  if (der == nullptr) return false;
  const jsize length = env->GetArrayLength(der);
  jbyte* bytes = env->GetByteArrayElements(der, nullptr);
  if (bytes == nullptr) {
    env->ExceptionClear();
    return false;
  }
  std::uint8_t digest[sha256DigestSize];
  sha256(reinterpret_cast<const std::uint8_t*>(bytes), static_cast<std::size_t>(length), digest);
  env->ReleaseByteArrayElements(der, bytes, JNI_ABORT);
  return digestsEqual(digest, pin);
}

// Whether one of signers (a CodeSigner[], or null for unsigned code) signed with the pin.
bool signedWithPin(JNIEnv* env, jobject signers, const std::uint8_t* pin) {
  if (signers == nullptr) return false;
  auto array = static_cast<jobjectArray>(signers);
  const jsize count = env->GetArrayLength(array);
  bool found = false;
  for (jsize index = 0; !found && index < count; ++index) {
    if (env->PushLocalFrame(frameCapacity) != 0) return clearAndRefuse(env);
    jobject signer = env->GetObjectArrayElement(array, index);
    jobject path = failed(env) ? nullptr
                               : callObject(env, signer, named(T::getSignerCertPath),
                                            named(T::toCertPath));
    jobject chain = callObject(env, path, named(T::getCertificates), named(T::toList));
    if (chain != nullptr) {
      jmethodID get = methodOf(env, chain, named(T::get), named(T::intToObject));
      jobject first = get == nullptr ? nullptr : env->CallObjectMethod(chain, get, jint{0});
      if (!failed(env) && first != nullptr) found = isPinnedCertificate(env, first, pin);
    }
    env->PopLocalFrame(nullptr);
  }
  return found;
}

// The subject of the certificate that signed for the first of signers, for a refusal's line.
jobject firstSignerName(JNIEnv* env, jobject signers) {
  auto array = static_cast<jobjectArray>(signers);
  if (env->GetArrayLength(array) == 0) return nullptr;
  jobject signer = env->GetObjectArrayElement(array, 0);
  if (failed(env)) return nullptr;
  jobject path = callObject(env, signer, named(T::getSignerCertPath), named(T::toCertPath));
  jobject chain = callObject(env, path, named(T::getCertificates), named(T::toList));
  if (chain == nullptr) return nullptr;
  jmethodID get = methodOf(env, chain, named(T::get), named(T::intToObject));
  jobject first = get == nullptr ? nullptr : env->CallObjectMethod(chain, get, jint{0});
  if (failed(env)) return nullptr;
  return callObject(env, first, named(T::getSubjectX500Principal), named(T::toPrincipal));
}

// Whether the runtime has an EC signature: a jlink image of java.base alone on JDK 17 has none,
// and then takes every jar signed with an EC key for unsigned.
bool canVerifyEc(JNIEnv* env) {
  jclass signature = env->FindClass(named(T::signatureClass));
  if (failed(env) || signature == nullptr) return false;
  jmethodID getInstance = env->GetStaticMethodID(signature, named(T::getInstance), named(T::toSignature));
  jstring algorithm = failed(env) || getInstance == nullptr ? nullptr : env->NewStringUTF(named(T::ecAlgorithm));
  if (algorithm == nullptr) {
    failed(env);
    return false;
  }
  jobject instance = env->CallStaticObjectMethod(signature, getInstance, algorithm);
  return !failed(env) && instance != nullptr;
}

// The line for code that is not signed with the pin: what (one to three parts) is not signed, or
// is signed by whom.
void reportSigners(JNIEnv* env, Said first, Said second, Said third, jobject signers) {
  if (!reportingRefusals() || env->PushLocalFrame(frameCapacity) != 0) {
    failed(env);
    return;
  }
  if (signers == nullptr || env->GetArrayLength(static_cast<jobjectArray>(signers)) == 0) {
    if (canVerifyEc(env)) {
      reportRefusal(env, {first, second, third, T::saidNotSigned});
    } else {
      reportRefusal(env, {T::saidNoEc});
    }
  } else {
    reportRefusal(env, {first, second, third, T::saidSignedBy, firstSignerName(env, signers),
                        T::saidNotPinned});
  }
  env->PopLocalFrame(nullptr);
}

// Whether the system class loader defined cls from code signed with the pin.
bool classSignedWithPin(JNIEnv* env, jobject cls, jobject systemLoader, const std::uint8_t* pin) {
  if (cls == nullptr || env->PushLocalFrame(frameCapacity) != 0) return clearAndRefuse(env);
  jobject loader = callObject(env, cls, named(T::getClassLoader), named(T::toClassLoader));
  bool signedByPin = false;
  if (loader != nullptr && env->IsSameObject(loader, systemLoader)) {
    jobject domain = callObject(env, cls, named(T::getProtectionDomain), named(T::toProtectionDomain));
    jobject source = callObject(env, domain, named(T::getCodeSource), named(T::toCodeSource));
    jobject signers = callObject(env, source, named(T::getCodeSigners), named(T::toCodeSigners));
    signedByPin = signedWithPin(env, signers, pin);
    if (!signedByPin && reportingRefusals()) {
      reportSigners(env, T::saidClass, callObject(env, cls, named(T::getName), named(T::toString)),
                    T::count, signers);
    }
  } else if (reportingRefusals()) {
    reportRefusal(env, {T::saidClass, callObject(env, cls, named(T::getName), named(T::toString)),
                        T::saidOtherLoader});
  }
  env->PopLocalFrame(nullptr);
  return signedByPin;
}

jobject callStatic(JNIEnv* env, const char* className, const char* name, const char* signature) {
  jclass holder = env->FindClass(className);
  if (holder == nullptr) {
    env->ExceptionClear();
    return nullptr;
  }
  jobject result = nullptr;
  jmethodID method = env->GetStaticMethodID(holder, name, signature);
  if (method == nullptr) {
    env->ExceptionClear();
  } else {
    result = env->CallStaticObjectMethod(holder, method);
    if (failed(env)) result = nullptr;
  }
  env->DeleteLocalRef(holder);
  return result;
}

// The call's class, util.Utils and the main class the launcher started.
bool applicationClassesSigned(JNIEnv* env, jclass utilsClass, const std::uint8_t* pin) {
  jobject systemLoader =
      callStatic(env, named(T::classLoaderClass), named(T::getSystemClassLoader), named(T::toClassLoader));
  if (systemLoader == nullptr) return false;
  jclass service = env->FindClass(named(T::serviceClass));
  if (failed(env)) service = nullptr;
  jobject mainClass =
      callStatic(env, named(T::launcherHelperClass), named(T::getApplicationClass), named(T::toClass));
  return classSignedWithPin(env, service, systemLoader, pin) &&
         classSignedWithPin(env, utilsClass, systemLoader, pin) &&
         classSignedWithPin(env, mainClass, systemLoader, pin);
}

bool endsWith(const char* text, const char* suffix) {
  const char* end = text;
  while (*end != '\0') ++end;
  const char* suffixEnd = suffix;
  while (*suffixEnd != '\0') ++suffixEnd;
  while (suffixEnd != suffix) {
    if (end == text || *--end != *--suffixEnd) return false;
  }
  return true;
}

// What follows prefix in text, or null when text does not begin with it.
const char* after(const char* text, const char* prefix) {
  for (; *prefix != '\0'; ++text, ++prefix) {
    if (*text != *prefix) return nullptr;
  }
  return text;
}

// What a signed jar holds unsigned: folders, the manifest and the signature files themselves.
bool isUnsignedByDesign(const char* name) {
  if (endsWith(name, "/")) return true;
  const char* rest = after(name, named(T::metaInf));
  if (rest == nullptr) return false;
  for (const char* c = rest; *c != '\0'; ++c) {
    if (*c == '/') return false;  // META-INF/services/... and the like are signed
  }
  const char* manifestRest = after(rest, named(T::manifestFile));
  return (manifestRest != nullptr && *manifestRest == '\0') ||
         after(rest, named(T::signatureBlock)) != nullptr || endsWith(rest, named(T::signatureFile)) ||
         endsWith(rest, named(T::dsaBlock)) || endsWith(rest, named(T::rsaBlock)) ||
         endsWith(rest, named(T::ecBlock));
}

// Reads the entry whole, which makes the jar verifier check it, then asks for its signers.
bool entrySignedWithPin(JNIEnv* env, jstring path, jobject jar, jobject entry, jbyteArray buffer,
                        const std::uint8_t* pin) {
  auto name = static_cast<jstring>(callObject(env, entry, named(T::getName), named(T::toString)));
  if (name == nullptr) return false;
  const char* nameText = env->GetStringUTFChars(name, nullptr);
  if (nameText == nullptr) {
    env->ExceptionClear();
    return false;
  }
  const bool exempt = isUnsignedByDesign(nameText);
  env->ReleaseStringUTFChars(name, nameText);
  if (exempt) return true;

  jmethodID open = methodOf(env, jar, named(T::getInputStream), named(T::entryToStream));
  jobject stream = open == nullptr ? nullptr : env->CallObjectMethod(jar, open, entry);
  if (clearReporting(env, {path, T::saidEntry, name, T::saidMismatch}) || stream == nullptr) return false;
  jmethodID read = methodOf(env, stream, named(T::read), named(T::bytesToInt));
  bool whole = read != nullptr;
  while (whole) {
    const jint got = env->CallIntMethod(stream, read, buffer);
    // A SecurityException: bytes that do not match.
    if (clearReporting(env, {path, T::saidEntry, name, T::saidMismatch})) whole = false;
    if (got < 0) break;
  }
  jmethodID close = methodOf(env, stream, named(T::close), named(T::toVoid));
  if (close != nullptr) env->CallVoidMethod(stream, close);
  failed(env);
  if (!whole) return false;
  jobject signers = callObject(env, entry, named(T::getCodeSigners), named(T::toCodeSigners));
  if (signedWithPin(env, signers, pin)) return true;
  reportSigners(env, path, T::saidEntry, name, signers);
  return false;
}

bool addUnlessListed(JNIEnv* env, jobject list, jobject path) {
  jmethodID contains = methodOf(env, list, named(T::contains), named(T::objectToBoolean));
  jmethodID add = methodOf(env, list, named(T::add), named(T::objectToBoolean));
  if (contains == nullptr || add == nullptr) return false;
  const jboolean listed = env->CallBooleanMethod(list, contains, path);
  if (failed(env)) return false;
  if (!listed) env->CallBooleanMethod(list, add, path);
  return !failed(env);
}

jobjectArray split(JNIEnv* env, jobject text, const char* separator) {
  jstring by = env->NewStringUTF(separator);
  if (by == nullptr) {
    env->ExceptionClear();
    return nullptr;
  }
  jmethodID method = methodOf(env, text, named(T::split), named(T::stringToStrings));
  jobject parts = method == nullptr ? nullptr : env->CallObjectMethod(text, method, by);
  return failed(env) ? nullptr : static_cast<jobjectArray>(parts);
}

// Lists the jars the Class-Path attribute of jar's manifest names, resolved against its folder
// as the class loader resolves them; anything but a local file is refused.
bool listManifestClassPath(JNIEnv* env, jobject jar, jstring path, jobject list) {
  jobject manifest = callObject(env, jar, named(T::getManifest), named(T::toManifest));
  if (manifest == nullptr) return !failed(env);
  jobject attributes = callObject(env, manifest, named(T::getMainAttributes), named(T::toAttributes));
  jstring attribute = env->NewStringUTF(named(T::classPathAttribute));
  if (attributes == nullptr || attribute == nullptr) return clearAndRefuse(env);
  // Entry 1 is that very descriptor (the build allows no other), and keeps it out of the file.
  const char* stringToString = reinterpret_cast<const char*>(stringTable[1].plaintext);
  jmethodID getValue = methodOf(env, attributes, named(T::getValue), stringToString);
  jobject value = getValue == nullptr ? nullptr : env->CallObjectMethod(attributes, getValue, attribute);
  if (failed(env)) return false;
  if (value == nullptr) return true;
  jobjectArray parts = split(env, value, " ");
  if (parts == nullptr) return false;

  jclass fileClass = env->FindClass(named(T::fileClass));
  if (failed(env)) return false;
  jmethodID fromPath = env->GetMethodID(fileClass, named(T::constructor), named(T::fromString));
  jmethodID fromUri = env->GetMethodID(fileClass, named(T::constructor), named(T::fromUri));
  jmethodID exists = env->GetMethodID(fileClass, named(T::exists), named(T::toBoolean));
  if (failed(env) || fromPath == nullptr || fromUri == nullptr || exists == nullptr) return false;
  jobject jarFile = env->NewObject(fileClass, fromPath, path);
  jobject base = failed(env) ? nullptr : callObject(env, jarFile, named(T::toURI), named(T::toUri));
  if (base == nullptr) return false;
  jmethodID resolve = methodOf(env, base, named(T::resolve), named(T::stringToUri));
  if (resolve == nullptr) return false;

  const jsize count = env->GetArrayLength(parts);
  bool ok = true;
  for (jsize index = 0; ok && index < count; ++index) {
    if (env->PushLocalFrame(frameCapacity) != 0) return clearAndRefuse(env);
    auto part = static_cast<jstring>(env->GetObjectArrayElement(parts, index));
    ok = !failed(env);
    if (ok && part != nullptr && env->GetStringLength(part) > 0) {
      jobject uri = env->CallObjectMethod(base, resolve, part);
      // new File(URI) takes file: URIs alone; any other kind is refused by its exception.
      jobject file = failed(env) ? nullptr : env->NewObject(fileClass, fromUri, uri);
      jobject resolved = failed(env) ? nullptr : callObject(env, file, named(T::getPath), named(T::toString));
      // A jar it names that is not there is refused here, where the line can say who named it:
      // the class loader would open whatever file took that name later.
      bool present = false;
      if (resolved != nullptr) {
        present = env->CallBooleanMethod(file, exists) != JNI_FALSE;
        if (failed(env)) present = false;
      }
      if (resolved != nullptr && !present) {
        reportRefusal(env, {path, T::saidClassPathNames, part, T::saidDoesNotExist});
      }
      ok = present && addUnlessListed(env, list, resolved);
    }
    env->PopLocalFrame(nullptr);
  }
  return ok;
}

// Opens the jar at path for verification and checks every entry; adds the jars of its
// Class-Path to list. A folder or a missing file cannot be opened, and is refused.
bool jarSignedWithPin(JNIEnv* env, jstring path, jobject list, const std::uint8_t* pin) {
  jclass jarClass = env->FindClass(named(T::jarFileClass));
  if (failed(env)) return false;
  jmethodID open = env->GetMethodID(jarClass, named(T::constructor), named(T::fromStringAndBoolean));
  if (failed(env) || open == nullptr) return false;
  jobject jar = env->NewObject(jarClass, open, path, JNI_TRUE);
  if (clearReporting(env, {path, T::saidCannotOpen}) || jar == nullptr) return false;

  bool ok = false;
  jobject entries = callObject(env, jar, named(T::entries), named(T::toEnumeration));
  jbyteArray buffer = env->NewByteArray(64 * 1024);
  if (failed(env)) buffer = nullptr;
  jmethodID hasMore = entries == nullptr ? nullptr : methodOf(env, entries, named(T::hasMoreElements), named(T::toBoolean));
  jmethodID next = entries == nullptr ? nullptr : methodOf(env, entries, named(T::nextElement), named(T::toObject));
  if (buffer != nullptr && hasMore != nullptr && next != nullptr) {
    ok = true;
    while (ok) {
      const jboolean more = env->CallBooleanMethod(entries, hasMore);
      if (failed(env)) ok = false;
      if (!ok || !more) break;
      if (env->PushLocalFrame(frameCapacity) != 0) {
        env->ExceptionClear();
        ok = false;
        break;
      }
      jobject entry = env->CallObjectMethod(entries, next);
      ok = !failed(env) && entry != nullptr && entrySignedWithPin(env, path, jar, entry, buffer, pin);
      env->PopLocalFrame(nullptr);
    }
    ok = ok && listManifestClassPath(env, jar, path, list);
  }
  jmethodID close = methodOf(env, jar, named(T::close), named(T::toVoid));
  if (close != nullptr) env->CallVoidMethod(jar, close);
  failed(env);
  return ok;
}

bool classPathSigned(JNIEnv* env, jclass holder, jmethodID lookup, const std::uint8_t* pin) {
  auto modulePath = lookUpProperty(env, holder, lookup, named(T::modulePathProperty));
  if (modulePath != nullptr && env->GetStringLength(modulePath) > 0) {
    reportRefusal(env, {T::saidModulePath, modulePath});
    return false;
  }
  jobject classPath = lookUpProperty(env, holder, lookup, named(T::classPathProperty));
  if (classPath == nullptr) return false;
  jobjectArray entries = split(env, classPath, pathSeparator);
  jclass listClass = env->FindClass(named(T::arrayListClass));
  if (failed(env) || entries == nullptr) return false;
  jmethodID create = env->GetMethodID(listClass, named(T::constructor), named(T::toVoid));
  jobject list = failed(env) || create == nullptr ? nullptr : env->NewObject(listClass, create);
  if (failed(env) || list == nullptr) return false;

  // Every entry counts, an empty one (the working folder) too.
  const jsize count = env->GetArrayLength(entries);
  for (jsize index = 0; index < count; ++index) {
    jobject entry = env->GetObjectArrayElement(entries, index);
    if (failed(env) || entry == nullptr || !addUnlessListed(env, list, entry)) return false;
    env->DeleteLocalRef(entry);
  }
  jmethodID size = env->GetMethodID(listClass, named(T::size), named(T::toInt));
  jmethodID get = env->GetMethodID(listClass, named(T::get), named(T::intToObject));
  if (failed(env) || size == nullptr || get == nullptr) return false;
  bool ok = count > 0;
  for (jint index = 0; ok; ++index) {
    const jint listed = env->CallIntMethod(list, size);
    if (failed(env)) return false;
    if (listed > maxJars) {
      reportRefusal(env, {T::saidTooManyJars});
      return false;
    }
    if (index >= listed) break;
    if (env->PushLocalFrame(frameCapacity) != 0) return clearAndRefuse(env);
    auto path = static_cast<jstring>(env->CallObjectMethod(list, get, index));
    ok = !failed(env) && path != nullptr && jarSignedWithPin(env, path, list, pin);
    env->PopLocalFrame(nullptr);
  }
  return ok;
}

}  // namespace

bool acceptsSigners(JNIEnv* env, jclass utilsClass, jclass holder, jmethodID lookup) {
  std::uint8_t pin[signerPinSize];
  const SignerPin state = revealSignerPin(pin);
  if (state == SignerPin::none) return true;
  bool accepted = false;
  if (state == SignerPin::pinned && env->PushLocalFrame(frameCapacity) == 0) {
    accepted = applicationClassesSigned(env, utilsClass, pin) &&
               classPathSigned(env, holder, lookup, pin);
    env->PopLocalFrame(nullptr);
  }
  failed(env);
  wipeBytes(pin, sizeof pin);
  return accepted;
}

}  // namespace tallyvane
