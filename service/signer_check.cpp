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

#include "cipher/bytes.h"
#include "cipher/sha256.h"
#include "cipher/wipe.h"
#include "service/host_check.h"
#include "service/jni_call.h"
#include "store/check_texts.h"
#include "store/secret_key.h"
#include "store/signer_pin.h"
#include "store/string_table.h"

namespace tallyvane {
namespace {

using T = CheckText;
using M = Member;
const char* named(CheckText name) { return checkText(name); }

// How many jars the class loader may hold in all.
constexpr jint maxJars = 4096;

// The digest computed of the certificate that last matched the pin, for the secret's key
// (store/secret_key.h): a check that says yes without computing it leaves zeros here.
std::uint8_t matchedDigest[sha256DigestSize];

bool isPinnedCertificate(JNIEnv* env, jobject certificate, const std::uint8_t* pin) {
  const ByteElements der(env, callObject(env, certificate, M::encoded));
  if (der.bytes() == nullptr) return false;
  std::uint8_t digest[sha256DigestSize];
  sha256(der.bytes(), static_cast<std::size_t>(der.length()), digest);
  const bool pinned = digestsEqual(digest, pin);
  if (pinned) copyBytes(matchedDigest, digest, sizeof digest);
  wipeBytes(digest, sizeof digest);
  return pinned;
}

// The first certificate of signer's chain, the one whose key signed.
jobject firstCertificate(JNIEnv* env, jobject signer) {
  jobject chain = callObject(env, callObject(env, signer, M::signerCertPath), M::certificates);
  return elementAt(env, chain, methodOf(env, chain, M::listElement), 0);
}

// Whether one of signers (a CodeSigner[], or null for unsigned code) signed with the pin.
bool signedWithPin(JNIEnv* env, jobject signers, const std::uint8_t* pin) {
  if (signers == nullptr) return false;
  const jsize count = lengthOf(env, signers);
  bool found = false;
  for (jsize index = 0; !found && index < count; ++index) {
    const LocalFrame frame(env);
    if (!frame.open()) return false;
    jobject first = firstCertificate(env, elementOf(env, signers, index));
    found = first != nullptr && isPinnedCertificate(env, first, pin);
  }
  return found;
}

// Whether the runtime has an EC signature: a jlink image of java.base alone on JDK 17 has none,
// and then takes every jar signed with an EC key for unsigned.
bool canVerifyEc(JNIEnv* env) {
  jstring algorithm = newString(env, named(T::ecAlgorithm));
  return algorithm != nullptr && callStatic(env, M::signatureOf, algorithm) != nullptr;
}

// How signers (a CodeSigner[], or null for unsigned code) sign, as a line's last parts: not at
// all, with the pin, or by whom (the subject of the certificate that signed for the first of them)
// and, with a pin (pin null: the build has none), not with it.
struct Signing {
  CheckText how;
  jobject subject;
  CheckText tail;
};
Signing signingOf(JNIEnv* env, jobject signers, const std::uint8_t* pin) {
  // The JDK gives unsigned code null signers, never an empty array.
  if (signers == nullptr) return {T::saidNotSigned, nullptr, T::count};
  if (pin != nullptr && signedWithPin(env, signers, pin)) return {T::saidSignedByPin, nullptr, T::count};
  jobject subject = callObject(env, firstCertificate(env, elementOf(env, signers, 0)), M::subject);
  return {T::saidSignedBy, subject, pin == nullptr ? T::count : T::saidNotPinned};
}

// The line for code that is not signed with the pin: what (one to three parts) is not signed, or
// is signed by whom.
void reportSigners(JNIEnv* env, Said first, Said second, Said third, jobject signers,
                   const std::uint8_t* pin) {
  if (!reportingRefusals()) return;
  const LocalFrame frame(env);
  if (!frame.open()) return;
  const Signing signing = signingOf(env, signers, pin);
  if (signing.how == T::saidNotSigned && !canVerifyEc(env)) {
    reportRefusal(env, {T::saidNoEc});
  } else {
    reportRefusal(env, {first, second, third, signing.how, signing.subject, signing.tail});
  }
}

// Whether the system class loader defined cls from code signed with the pin.
bool classSignedWithPin(JNIEnv* env, jobject cls, jobject systemLoader, const std::uint8_t* pin) {
  const LocalFrame frame(env);
  if (cls == nullptr || !frame.open()) return false;
  jobject loader = callObject(env, cls, M::classLoader);
  if (loader == nullptr || !isSame(env, loader, systemLoader)) {
    reportRefusal(env, {T::saidClass, callObject(env, cls, M::nameOf), T::saidOtherLoader});
    return false;
  }
  jobject signers = callObject(
      env, callObject(env, callObject(env, cls, M::protectionDomain), M::codeSource), M::codeSigners);
  if (signedWithPin(env, signers, pin)) return true;
  reportSigners(env, T::saidClass, callObject(env, cls, M::nameOf), T::count, signers, pin);
  return false;
}

// The call's class, util.Utils and the main class the launcher started.
bool applicationClassesSigned(JNIEnv* env, jclass utilsClass, const std::uint8_t* pin) {
  jobject systemLoader = callStatic(env, M::systemLoader);
  if (systemLoader == nullptr) return false;
  jclass service = findClass(env, named(T::serviceClass));
  jobject mainClass = callStatic(env, M::applicationClass);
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
  jstring name = newString(env, manifestName);
  if (name == nullptr) return false;
  // A lookup or an open that throws (a signature file that does not match) is a failure, not
  // a jar without a manifest.
  jobject entry = nullptr;
  if (!called(env, jar, methodOf(env, jar, M::jarEntry), name, entry)) return false;
  if (entry != nullptr) {
    jobject stream = nullptr;
    if (!called(env, jar, methodOf(env, jar, M::inputStream), entry, stream)) return false;
    if (stream != nullptr && !callVoid(env, stream, M::closed)) return false;
  }
  // No verifier: nothing in the jar is signed.
  jobject verifier = fieldOf(env, jar, M::jarVerifier);
  if (verifier == nullptr) return true;
  names.pending = fieldOf(env, verifier, M::pendingSigners);
  names.verified = fieldOf(env, verifier, M::verifiedSigners);
  names.get = names.verified == nullptr ? nullptr : methodOf(env, names.pending, M::tableValue);
  return names.get != nullptr;
}

jobject signersOf(JNIEnv* env, const SignedNames& names, jstring name) {
  jobject signers = nullptr;
  if (called(env, names.pending, names.get, name, signers) && signers == nullptr) {
    signers = callObject(env, names.verified, names.get, name);
  }
  return signers;
}

// Whether every entry of jar, as the class loader holds it open, is covered by a signature of
// the pinned certificate that its verifier accepted. The bytes are not read here: the verifier
// checks each entry against its signed digest when the class loader reads it, and refuses one
// that does not match. An entry named like a folder counts as one only when it holds nothing:
// the JDK serves "a/B.class/" as "a/B.class".
bool jarSignedWithPin(JNIEnv* env, jobject jar, const std::uint8_t* pin) {
  jobject path = callObject(env, jar, M::nameOf);
  SignedNames names;
  if (path == nullptr || !readSignedNames(env, jar, names)) {
    reportRefusal(env, {path, T::saidVerifierUnread});
    return false;
  }
  jobject entries = callObject(env, jar, M::entriesOf);
  jmethodID hasMore = methodOf(env, entries, M::hasMore);
  jmethodID next = methodOf(env, entries, M::nextOf);
  if (hasMore == nullptr || next == nullptr) return false;
  jobject accepted = nullptr;  // the signers last found to hold the pin (the verifier shares them)
  bool ok = true;
  while (ok) {
    if (!callTrue(env, entries, hasMore)) break;
    LocalFrame frame(env);
    if (!frame.open()) return false;
    jobject entry = callObject(env, entries, next);
    jobject name = callObject(env, entry, M::realName);
    bool folder = false;
    bool exempt = false;
    {
      const UtfChars text(env, name);
      if (text.text() == nullptr) return false;
      folder = endsWith(text.text(), "/");
      exempt = !folder && isUnsignedByDesign(text.text());
    }
    jobject keep = nullptr;
    if (folder) {
      if (callLong(env, entry, M::entrySize) != 0) {
        reportRefusal(env, {path, T::saidEntry, name, T::saidFolderWithBytes});
        ok = false;
      }
    } else if (!exempt) {
      jobject signers = signersOf(env, names, static_cast<jstring>(name));
      if (signers == nullptr || !isSame(env, signers, accepted)) {
        if (signedWithPin(env, signers, pin)) {
          keep = signers;
        } else {
          reportSigners(env, path, T::saidEntry, name, signers, pin);
          ok = false;
        }
      }
    }
    keep = frame.close(keep);
    if (keep != nullptr) {
      if (accepted != nullptr) deleteLocal(env, accepted);
      accepted = keep;
    }
  }
  return ok;
}

// A module path, which the system class loader's jars do not cover; judged before any class's
// signers, whose answers differ by the module the launch resolved.
bool setsModulePath(JNIEnv* env, jclass holder, jmethodID lookup) {
  auto modulePath = lookUpProperty(env, holder, lookup, named(T::modulePathProperty));
  if (stringLength(env, modulePath) == 0) return false;
  reportRefusal(env, {T::saidModulePath, modulePath});
  return true;
}

// How the class path entry of loader (with jar, the one it holds open) holds package util, added
// to line (pin null: the build pins nothing): a jar that holds the check's own class or
// util/Utils, by the signers of the first; anything else (a folder) as not a jar, whatever it holds.
bool addUtilHolder(JNIEnv* env, jobject line, jobject loader, jobject jar, const std::uint8_t* pin) {
  jobject place = callObject(env, loader, M::baseUrl);
  Signing signing = {T::saidNotAJar, nullptr, T::count};
  if (jar != nullptr) {
    jstring name = nullptr;
    for (CheckText held : {T::serviceClassFile, T::utilsClassFile}) {
      name = newString(env, named(held));
      if (callObject(env, jar, M::jarEntry, name) != nullptr) break;
      name = nullptr;
    }
    if (name == nullptr) return true;
    place = callObject(env, jar, M::nameOf);
    SignedNames names;  // a jar whose signatures cannot be read stays without signers
    readSignedNames(env, jar, names);
    signing = signingOf(env, signersOf(env, names, name), pin);
  }
  return appendParts(env, line, {place, signing.how, signing.subject, signing.tail, T::saidNext});
}

// The jars the system class loader reads, each as it holds it open: every class path entry and
// every jar their Class-Path attributes name. A lookup of a name that nothing holds makes the
// loader open all of them first, as any missing class or resource would; a file it cannot open
// it drops for good, so one put there later is never read. Anything but a jar (a folder) is
// refused. With line, each entry is added to it instead (addUtilHolder), and nothing is refused.
bool classPathSigned(JNIEnv* env, const std::uint8_t* pin, jobject line = nullptr) {
  jobject systemLoader = callStatic(env, M::systemLoader);
  jstring absent = systemLoader == nullptr ? nullptr : newString(env, named(T::absentResource));
  jmethodID find = absent == nullptr ? nullptr : methodOf(env, systemLoader, M::resource);
  jobject found = nullptr;
  jobject classPath = called(env, systemLoader, find, absent, found)
                          ? fieldOf(env, systemLoader, M::loaderClassPath)
                          : nullptr;
  jobject loaders = fieldOf(env, classPath, M::classPathLoaders);
  jmethodID get = methodOf(env, loaders, M::listElement);
  const jint count = callInt(env, loaders, M::listSize);
  if (get == nullptr || count <= 0 || count > maxJars) {
    if (line == nullptr) reportRefusal(env, {count <= 0 ? T::saidLoaderUnread : T::saidTooManyJars});
    return false;
  }
  bool ok = true;
  for (jint index = 0; ok && index < count; ++index) {
    const LocalFrame frame(env);
    if (!frame.open()) return false;
    jobject loader = elementAt(env, loaders, get, index);
    jobject jar = fieldOf(env, loader, M::loaderJar);
    if (line != nullptr) {
      ok = loader != nullptr && addUtilHolder(env, line, loader, jar, pin);
    } else if (jar == nullptr) {
      reportRefusal(env, {callObject(env, loader, M::baseUrl), T::saidNotAJar});
      ok = false;
    } else {
      ok = jarSignedWithPin(env, jar, pin);
    }
  }
  return ok;
}

}  // namespace

bool acceptsSigners(JNIEnv* env, jclass utilsClass, jclass holder, jmethodID lookup) {
  std::uint8_t pin[signerPinSize];
  const SignerPin state = revealSignerPin(pin);
  if (state == SignerPin::none) return true;
  bool accepted = false;
  if (state == SignerPin::pinned) {
    const LocalFrame frame(env);
    accepted = frame.open() && !setsModulePath(env, holder, lookup) &&
               applicationClassesSigned(env, utilsClass, pin) && classPathSigned(env, pin);
    // What the check computed, not the pin it compared with, goes into the secret's key.
    accepted = accepted && recordAcceptedSigner(matchedDigest);
  }
  wipeBytes(matchedDigest, sizeof matchedDigest);
  wipeBytes(pin, sizeof pin);
  return accepted;
}

jobject utilPackageHolders(JNIEnv* env) {
  std::uint8_t pin[signerPinSize];
  const SignerPin state = revealSignerPin(pin);
  LocalFrame frame(env);
  jobject line = frame.open() ? newLine(env) : nullptr;
  if (line != nullptr && !classPathSigned(env, state == SignerPin::none ? nullptr : pin, line)) {
    line = nullptr;
  }
  wipeBytes(matchedDigest, sizeof matchedDigest);
  wipeBytes(pin, sizeof pin);
  return frame.close(line);
}

}  // namespace tallyvane
