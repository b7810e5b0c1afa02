// The runtime image is part of what the pin judges: a module of the boot layer runs code beside
// the application with no option on the command line (a security provider the JDK loads to verify
// the signed jars, a logger finder, a file system provider), and jlink puts any module into an
// image.
//
// What java.base holds of the modules it was built with, whatever image it sits in: the name and
// digest of every module but the upgradeable ones (its recorded hashes), the names of those its
// platform class loader defines (jdk.internal.module.ModuleLoaderMap, the upgradeable ones among
// them) and its version, which each module of the JDK carries. So a module counts as the JDK's
// when java.base records its name and it has java.base's version, and one that java.base records
// by name alone must provide no service, as the JDK's upgradeable modules do not. The digests are
// checked by jlink linking from jmods, never by the JVM: a module that takes a recorded name with
// the JDK's version and classes of its own, an upgradeable one that provides nothing but whose
// class the image names itself (a provider in java.security), or a rebuilt java.base, is beyond
// what this can tell.
#include "service/runtime_image.h"

#include "cipher/wipe.h"
#include "service/host_check.h"
#include "service/jni_call.h"
#include "store/check_texts.h"
#include "store/signer_pin.h"

namespace tallyvane {
namespace {

using T = CheckText;
using M = Member;

bool isBase(JNIEnv* env, jobject name) {
  jstring base = newString(env, checkText(T::baseModule));
  return base != nullptr && callTrue(env, name, M::equalTo, base);
}

// A descriptor's version as the module recorded it, or null.
jobject versionOf(JNIEnv* env, jobject descriptor) {
  return callObject(env, callObject(env, descriptor, M::versionOf), M::valueOrElse);
}

// The module reference of java.base among modules (ResolvedModule[]), or null.
jobject baseReference(JNIEnv* env, jobjectArray modules, jsize count) {
  for (jsize index = 0; index < count; ++index) {
    LocalFrame frame(env);
    if (!frame.open()) return nullptr;
    jobject module = elementOf(env, modules, index);
    if (isBase(env, callObject(env, module, M::moduleName))) {
      return frame.close(callObject(env, module, M::referenceOf));
    }
  }
  return nullptr;
}

// Whether module index of modules is one java.base (its recorded names hashed, its version
// baseVersion) was built with; platform holds the names its platform class loader defines.
bool isJdkModule(JNIEnv* env, jobjectArray modules, jsize index, jobject hashed, jobject platform,
                 jobject baseVersion) {
  const LocalFrame frame(env);
  if (!frame.open()) return false;
  jobject module = elementOf(env, modules, index);
  jobject name = callObject(env, module, M::moduleName);
  if (isBase(env, name)) return true;
  jobject descriptor = callObject(env, callObject(env, module, M::referenceOf), M::descriptorOf);
  if (!callTrue(env, hashed, M::holds, name)) {
    if (!callTrue(env, platform, M::holds, name)) {
      reportRefusal(env, {T::saidModule, name, T::saidNotBuilt});
      return false;
    }
    if (!callTrue(env, callObject(env, descriptor, M::providesOf), M::emptiness)) {
      reportRefusal(env, {T::saidModule, name, T::saidProvides});
      return false;
    }
  }
  jobject version = versionOf(env, descriptor);
  if (callTrue(env, version, M::equalTo, baseVersion)) return true;
  reportRefusal(env, {T::saidModule, name, T::saidVersion, version, T::saidBaseVersion, baseVersion});
  return false;
}

}  // namespace

bool bootLayerFromJdk(JNIEnv* env) {
  const LocalFrame frame(env);
  if (!frame.open()) return false;
  jobject layer = callStatic(env, M::bootLayer);
  auto modules = static_cast<jobjectArray>(callObject(
      env, callObject(env, callObject(env, layer, M::configurationOf), M::modulesOf), M::asArray));
  const jsize count = lengthOf(env, modules);
  jobject base = baseReference(env, modules, count);
  jobject platform = callStatic(env, M::platformModuleNames);
  // A java.base that records no names leaves hashed null, and every module but itself refused.
  jobject hashed = callObject(env, callObject(env, base, M::hashesOf), M::hashedNames);
  jobject baseVersion = versionOf(env, callObject(env, base, M::descriptorOf));
  if (baseVersion == nullptr || platform == nullptr) {
    reportRefusal(env, {T::saidModulesUnread});
    return false;
  }
  bool accepted = true;
  for (jsize index = 0; accepted && index < count; ++index) {
    accepted = isJdkModule(env, modules, index, hashed, platform, baseVersion);
  }
  return accepted;
}

bool acceptsRuntimeImage(JNIEnv* env) {
  std::uint8_t pin[signerPinSize];
  const SignerPin state = revealSignerPin(pin);
  wipeBytes(pin, sizeof pin);
  return state == SignerPin::none || (state == SignerPin::pinned && bootLayerFromJdk(env));
}

}  // namespace tallyvane
