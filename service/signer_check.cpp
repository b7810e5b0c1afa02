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

// How many jars the class loader may hold in all.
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

// What a signed jar holds unsigned: the manifest and the signature files themselves (a folder's
// entry, which holds nothing, is told apart by the caller).
bool isUnsignedByDesign(const char* name) {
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

jobject objectField(JNIEnv* env, jobject target, const char* className, const char* name,
                    const char* type) {
  if (target == nullptr) return nullptr;
  jclass holder = env->FindClass(className);
  if (failed(env) || holder == nullptr) return nullptr;
  jobject value = nullptr;
  if (env->IsInstanceOf(target, holder)) {
    jfieldID field = env->GetFieldID(holder, name, type);
    value = failed(env) || field == nullptr ? nullptr : env->GetObjectField(target, field);
  }
  env->DeleteLocalRef(holder);
  return value;
}

// What the jar verifier of jar has found signed: name -> CodeSigner[] in one of its two tables
// (still to be read, or read and verified), or null for a name no signature covers.
struct SignedNames {
  jobject pending = nullptr;
  jobject verified = nullptr;
  jmethodID get = nullptr;
};

bool readSignedNames(JNIEnv* env, jobject jar, SignedNames& names) {
  // The class loader's first read of the jar makes its verifier read the signature files: do the
  // same with the manifest, whose bytes it has read already.
  char manifestName[2 * checkTextSlotSize] = {};
  int length = 0;
  for (CheckText part : {T::metaInf, T::manifestFile}) {
    for (const char* c = named(part); *c != '\0'; ++c) manifestName[length++] = *c;
  }
  jstring name = env->NewStringUTF(manifestName);
  jmethodID getEntry = name == nullptr ? nullptr : methodOf(env, jar, named(T::getJarEntry), named(T::toJarEntry));
  jobject entry = getEntry == nullptr ? nullptr : env->CallObjectMethod(jar, getEntry, name);
  if (failed(env)) return false;
  if (entry != nullptr) {
    jmethodID open = methodOf(env, jar, named(T::getInputStream), named(T::entryToStream));
    jobject stream = open == nullptr ? nullptr : env->CallObjectMethod(jar, open, entry);
    if (failed(env)) return false;
    jmethodID close = stream == nullptr ? nullptr : methodOf(env, stream, named(T::close), named(T::toVoid));
    if (close != nullptr) env->CallVoidMethod(stream, close);
    if (failed(env)) return false;
  }
  // No verifier: nothing in the jar is signed.
  jobject verifier = objectField(env, jar, named(T::jarFileClass), named(T::verifierField), named(T::verifierType));
  if (verifier == nullptr) return !failed(env);
  names.pending = objectField(env, verifier, named(T::verifierClass), named(T::pendingField), named(T::hashtableType));
  names.verified = objectField(env, verifier, named(T::verifierClass), named(T::verifiedField), named(T::hashtableType));
  if (names.pending == nullptr || names.verified == nullptr) return false;
  names.get = methodOf(env, names.pending, named(T::get), named(T::objectToObject));
  return names.get != nullptr;
}

jobject signersOf(JNIEnv* env, const SignedNames& names, jstring name) {
  if (names.get == nullptr) return nullptr;
  jobject signers = env->CallObjectMethod(names.pending, names.get, name);
  if (failed(env)) return nullptr;
  if (signers == nullptr) signers = env->CallObjectMethod(names.verified, names.get, name);
  return failed(env) ? nullptr : signers;
}

// Whether every entry of jar, as the class loader holds it open, is covered by a signature of
// the pinned certificate that its verifier accepted. The bytes are not read here: the verifier
// checks each entry against its signed digest when the class loader reads it, and refuses one
// that does not match. An entry named like a folder counts as one only when it holds nothing:
// the JDK serves "a/B.class/" as "a/B.class".
bool jarSignedWithPin(JNIEnv* env, jobject jar, const std::uint8_t* pin) {
  jobject path = callObject(env, jar, named(T::getName), named(T::toString));
  SignedNames names;
  if (path == nullptr || !readSignedNames(env, jar, names)) {
    reportRefusal(env, {path, T::saidVerifierUnread});
    return false;
  }
  jobject entries = callObject(env, jar, named(T::entries), named(T::toEnumeration));
  jmethodID hasMore = entries == nullptr ? nullptr : methodOf(env, entries, named(T::hasMoreElements), named(T::toBoolean));
  jmethodID next = entries == nullptr ? nullptr : methodOf(env, entries, named(T::nextElement), named(T::toObject));
  if (hasMore == nullptr || next == nullptr) return false;
  jobject accepted = nullptr;  // the signers last found to hold the pin (the verifier shares them)
  bool ok = true;
  while (ok) {
    const jboolean more = env->CallBooleanMethod(entries, hasMore);
    if (failed(env) || !more) break;
    if (env->PushLocalFrame(frameCapacity) != 0) return clearAndRefuse(env);
    jobject entry = env->CallObjectMethod(entries, next);
    auto name = failed(env) ? nullptr
                            : static_cast<jstring>(callObject(env, entry, named(T::getRealName), named(T::toString)));
    const char* text = name == nullptr ? nullptr : env->GetStringUTFChars(name, nullptr);
    if (text == nullptr) {
      env->ExceptionClear();
      env->PopLocalFrame(nullptr);
      return false;
    }
    const bool folder = endsWith(text, "/");
    const bool exempt = !folder && isUnsignedByDesign(text);
    env->ReleaseStringUTFChars(name, text);
    jobject keep = nullptr;
    if (folder) {
      jmethodID size = methodOf(env, entry, named(T::getSize), named(T::toLong));
      const jlong bytes = size == nullptr ? -1 : env->CallLongMethod(entry, size);
      if (failed(env) || bytes != 0) {
        reportRefusal(env, {path, T::saidEntry, name, T::saidFolderWithBytes});
        ok = false;
      }
    } else if (!exempt) {
      jobject signers = signersOf(env, names, name);
      if (signers == nullptr || !env->IsSameObject(signers, accepted)) {
        if (signedWithPin(env, signers, pin)) {
          keep = signers;
        } else {
          reportSigners(env, path, T::saidEntry, name, signers);
          ok = false;
        }
      }
    }
    keep = env->PopLocalFrame(keep);
    if (keep != nullptr) {
      if (accepted != nullptr) env->DeleteLocalRef(accepted);
      accepted = keep;
    }
  }
  return ok && !failed(env);
}

// The jars the system class loader reads, each as it holds it open: every class path entry and
// every jar their Class-Path attributes name. A lookup of a name that nothing holds makes the
// loader open all of them first, as any missing class or resource would; a file it cannot open
// it drops for good, so one put there later is never read. Anything but a jar (a folder) is
// refused, and so is a module path.
bool classPathSigned(JNIEnv* env, jclass holder, jmethodID lookup, const std::uint8_t* pin) {
  auto modulePath = lookUpProperty(env, holder, lookup, named(T::modulePathProperty));
  if (modulePath != nullptr && env->GetStringLength(modulePath) > 0) {
    reportRefusal(env, {T::saidModulePath, modulePath});
    return false;
  }
  jobject systemLoader =
      callStatic(env, named(T::classLoaderClass), named(T::getSystemClassLoader), named(T::toClassLoader));
  jstring absent = systemLoader == nullptr ? nullptr : env->NewStringUTF(named(T::absentResource));
  jmethodID find = absent == nullptr ? nullptr : methodOf(env, systemLoader, named(T::getResource), named(T::toUrl));
  if (find != nullptr) env->CallObjectMethod(systemLoader, find, absent);
  jobject classPath = failed(env) ? nullptr
                                  : objectField(env, systemLoader, named(T::builtinLoaderClass),
                                                named(T::classPathField), named(T::classPathType));
  jobject loaders = objectField(env, classPath, named(T::classPathClass), named(T::loadersField),
                                named(T::arrayListType));
  jmethodID size = loaders == nullptr ? nullptr : methodOf(env, loaders, named(T::size), named(T::toInt));
  jmethodID get = loaders == nullptr ? nullptr : methodOf(env, loaders, named(T::get), named(T::intToObject));
  const jint count = size == nullptr ? 0 : env->CallIntMethod(loaders, size);
  if (failed(env) || get == nullptr || count <= 0) {
    reportRefusal(env, {T::saidLoaderUnread});
    return false;
  }
  if (count > maxJars) {
    reportRefusal(env, {T::saidTooManyJars});
    return false;
  }
  bool ok = true;
  for (jint index = 0; ok && index < count; ++index) {
    if (env->PushLocalFrame(frameCapacity) != 0) return clearAndRefuse(env);
    jobject loader = env->CallObjectMethod(loaders, get, index);
    jobject jar = failed(env) ? nullptr
                              : objectField(env, loader, named(T::jarLoaderClass), named(T::jarField),
                                            named(T::jarFileClassType));
    if (jar == nullptr) {
      failed(env);
      reportRefusal(env, {callObject(env, loader, named(T::getBaseURL), named(T::toURL)), T::saidNotAJar});
      ok = false;
    } else {
      ok = jarSignedWithPin(env, jar, pin);
    }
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
