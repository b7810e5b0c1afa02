// The names the host check passes to JNI beyond the table's own (the JVM's options it refuses,
// the classes, members and descriptors it looks up, each member paired with its descriptor once
// in TALLYVANE_CHECK_MEMBERS), kept as ciphertext under the library key beside the table, so
// that the library does not spell out what it looks at.
//
// The list below is expanded for its texts only where the table command enciphers them; the
// library expands it for the names alone, so no text of it is compiled into the library.
#pragma once

#include <cstdint>

// The JVM options the host check refuses (runtime_options.cpp), X(name, text) as each one's
// runtime argument begins: every text of this list is refused, and one added here is refused
// with it. Their texts stand among the check's texts where this list is expanded.
#define TALLYVANE_REFUSED_OPTIONS(X)                                          \
  X(javaagent, "-javaagent:")                                                 \
  X(agentlib, "-agentlib:")                                                   \
  X(agentpath, "-agentpath:")                                                 \
  X(xrun, "-Xrun")                                                            \
  X(xdebug, "-Xdebug")                                                        \
  X(patchModule, "--patch-module")                                            \
  X(bootClassPath, "-Xbootclasspath")                                         \
  X(systemClassLoader, "-Djava.system.class.loader")                          \
  X(verifyNone, "-Xverify:none")                                              \
  X(noverify, "-noverify")                                                    \
  X(upgradeModulePath, "--upgrade-module-path")                               \
  X(jvmciFlags, "-XX:JVMCI")                                                  \
  X(enableJvmci, "-XX:+EnableJVMCI")                                          \
  X(useJvmci, "-XX:+UseJVMCI")                                                \
  X(useGraalJit, "-XX:+UseGraalJIT")                                          \
  X(allowAttachSelf, "-Djdk.attach.allowAttachSelf")                          \
  X(remoteVerificationOff, "-XX:-BytecodeVerificationRemote")

// X(name, text): every text shorter than checkTextSlotSize bytes.
#define TALLYVANE_CHECK_TEXTS(X)                                              \
  /* The class whose getRuntimeArguments tells the JVM's options, in two parts: a strings file  \
     may name it whole (entry 2), and the generator must hold no text of one. */                \
  X(optionsClassPackage, "jdk/internal/")                                     \
  X(optionsClassName, "misc/VM")                                              \
  X(getRuntimeArguments, "getRuntimeArguments")                               \
  X(toStringArray, "()[Ljava/lang/String;")                                   \
  /* How a -XX: option begins; a -XX:Flags= file's lines stand without it. */  \
  X(flagOption, "-XX:")                                                       \
  /* The options refused, a list of their own (TALLYVANE_REFUSED_OPTIONS). */ \
  TALLYVANE_REFUSED_OPTIONS(X)                                                \
  /* The signer check. */                                                     \
  X(getEncoded, "getEncoded")                                                 \
  X(toBytes, "()[B")                                                          \
  X(getSignerCertPath, "getSignerCertPath")                                   \
  X(toCertPath, "()Ljava/security/cert/CertPath;")                            \
  X(getCertificates, "getCertificates")                                       \
  X(toList, "()Ljava/util/List;")                                             \
  X(get, "get")                                                               \
  X(intToObject, "(I)Ljava/lang/Object;")                                     \
  X(getClassLoader, "getClassLoader")                                         \
  X(toClassLoader, "()Ljava/lang/ClassLoader;")                               \
  X(getProtectionDomain, "getProtectionDomain")                               \
  X(toProtectionDomain, "()Ljava/security/ProtectionDomain;")                 \
  X(getCodeSource, "getCodeSource")                                           \
  X(toCodeSource, "()Ljava/security/CodeSource;")                             \
  X(getCodeSigners, "getCodeSigners")                                         \
  X(toCodeSigners, "()[Ljava/security/CodeSigner;")                           \
  X(classLoaderClass, "java/lang/ClassLoader")                                \
  X(getSystemClassLoader, "getSystemClassLoader")                             \
  X(serviceClass, "util/VekNativeService")                                    \
  X(launcherHelperClass, "sun/launcher/LauncherHelper")                       \
  X(getApplicationClass, "getApplicationClass")                               \
  X(toClass, "()Ljava/lang/Class;")                                           \
  X(metaInf, "META-INF/")                                                     \
  X(signatureBlock, "SIG-")                                                   \
  X(manifestFile, "MANIFEST.MF")                                              \
  X(signatureFile, ".SF")                                                     \
  X(dsaBlock, ".DSA")                                                         \
  X(rsaBlock, ".RSA")                                                         \
  X(ecBlock, ".EC")                                                           \
  X(getName, "getName")                                                       \
  X(toString, "()Ljava/lang/String;")                                         \
  X(getInputStream, "getInputStream")                                         \
  X(entryToStream, "(Ljava/util/zip/ZipEntry;)Ljava/io/InputStream;")         \
  X(close, "close")                                                           \
  X(toVoid, "()V")                                                            \
  X(jarFileClass, "java/util/jar/JarFile")                                    \
  X(entries, "entries")                                                       \
  X(toEnumeration, "()Ljava/util/Enumeration;")                               \
  X(hasMoreElements, "hasMoreElements")                                       \
  X(toBoolean, "()Z")                                                         \
  X(nextElement, "nextElement")                                               \
  X(toObject, "()Ljava/lang/Object;")                                         \
  X(modulePathProperty, "jdk.module.path")                                    \
  X(size, "size")                                                             \
  X(toInt, "()I")                                                             \
  X(getJarEntry, "getJarEntry")                                               \
  X(toJarEntry, "(Ljava/lang/String;)Ljava/util/jar/JarEntry;")               \
  X(verifierField, "jv")                                                      \
  X(verifierType, "Ljava/util/jar/JarVerifier;")                              \
  X(verifierClass, "java/util/jar/JarVerifier")                               \
  X(pendingField, "sigFileSigners")                                           \
  X(verifiedField, "verifiedSigners")                                         \
  X(hashtableType, "Ljava/util/Hashtable;")                                   \
  X(objectToObject, "(Ljava/lang/Object;)Ljava/lang/Object;")                 \
  X(getRealName, "getRealName")                                               \
  X(getSize, "getSize")                                                       \
  X(toLong, "()J")                                                            \
  X(absentResource, "tallyvane.absent")                                       \
  X(getResource, "getResource")                                               \
  X(toUrl, "(Ljava/lang/String;)Ljava/net/URL;")                              \
  X(builtinLoaderClass, "jdk/internal/loader/BuiltinClassLoader")             \
  X(classPathField, "ucp")                                                    \
  X(classPathType, "Ljdk/internal/loader/URLClassPath;")                      \
  X(classPathClass, "jdk/internal/loader/URLClassPath")                       \
  X(loadersField, "loaders")                                                  \
  X(arrayListType, "Ljava/util/ArrayList;")                                   \
  X(jarLoaderClass, "jdk/internal/loader/URLClassPath$JarLoader")             \
  X(jarField, "jar")                                                          \
  X(jarFileClassType, "Ljava/util/jar/JarFile;")                              \
  X(getBaseURL, "getBaseURL")                                                 \
  X(toURL, "()Ljava/net/URL;")                                                \
  /* What a refusal says with -Dtallyvane.debug=true, and how it is written. */ \
  X(debugProperty, "tallyvane.debug")                                         \
  X(debugOn, "true")                                                          \
  X(systemClass, "java/lang/System")                                          \
  X(errField, "err")                                                          \
  X(printStreamType, "Ljava/io/PrintStream;")                                 \
  X(println, "println")                                                       \
  X(fromObject, "(Ljava/lang/Object;)V")                                      \
  X(builderClass, "java/lang/StringBuilder")                                  \
  X(constructor, "<init>")                                                    \
  X(append, "append")                                                         \
  X(objectToBuilder, "(Ljava/lang/Object;)Ljava/lang/StringBuilder;")         \
  X(utilsClass, "util/Utils")                                                 \
  X(signatureClass, "java/security/Signature")                                \
  X(getInstance, "getInstance")                                               \
  X(toSignature, "(Ljava/lang/String;)Ljava/security/Signature;")             \
  X(ecAlgorithm, "SHA256withECDSA")                                           \
  X(getSubjectX500Principal, "getSubjectX500Principal")                       \
  X(toPrincipal, "()Ljavax/security/auth/x500/X500Principal;")                \
  X(saidRefused, "tallyvane: refused: ")                                      \
  X(saidOption, "the JVM option ")                                            \
  X(saidOptionsUnread, "the JVM's options could not be read: ")               \
  X(saidHostName, "the host name ")                                           \
  X(saidNoHostName, "no host name is set")                                    \
  X(saidUtilsNotLoaded, "util.Utils could not be loaded: ")                   \
  X(saidNoLog, "util.Utils has no static log(String)")                        \
  X(saidClass, "class ")                                                      \
  X(saidOtherLoader, " was not loaded by the system class loader")            \
  X(saidNotSigned, " is not signed")                                          \
  X(saidEntry, ": entry ")                                                    \
  X(saidSignedBy, " is signed by ")                                           \
  X(saidNotPinned, ", not by the pinned certificate")                         \
  X(saidVerifierUnread, ": its jar verifier could not be read")              \
  X(saidLoaderUnread, "the class loader's jars could not be read")            \
  X(saidNotAJar, " is not a jar (a folder, or another kind)")          \
  X(saidFolderWithBytes, " holds bytes under a folder's name")                \
  X(saidModulePath, "a module path is set: ")                                 \
  X(saidNoEc, "the runtime cannot verify EC signatures")                      \
  X(saidTooManyJars, "the class path names more than 4096 jars") \
  /* The runtime image's modules, told by what java.base records of those it was built with. */ \
  X(moduleLayerClass, "java/lang/ModuleLayer")                                \
  X(boot, "boot")                                                             \
  X(toModuleLayer, "()Ljava/lang/ModuleLayer;")                               \
  X(configuration, "configuration")                                           \
  X(toConfiguration, "()Ljava/lang/module/Configuration;")                    \
  X(modules, "modules")                                                       \
  X(toSet, "()Ljava/util/Set;")                                               \
  X(toArray, "toArray")                                                       \
  X(toObjectArray, "()[Ljava/lang/Object;")                                   \
  X(reference, "reference")                                                   \
  X(toModuleReference, "()Ljava/lang/module/ModuleReference;")                \
  X(descriptor, "descriptor")                                                 \
  X(toModuleDescriptor, "()Ljava/lang/module/ModuleDescriptor;")              \
  X(name, "name")                                                             \
  X(rawVersion, "rawVersion")                                                 \
  X(toOptional, "()Ljava/util/Optional;")                                     \
  X(orElse, "orElse")                                                         \
  X(provides, "provides")                                                     \
  X(isEmpty, "isEmpty")                                                       \
  X(recordedHashes, "recordedHashes")                                         \
  X(toModuleHashes, "()Ljdk/internal/module/ModuleHashes;")                   \
  X(names, "names")                                                           \
  X(contains, "contains")                                                     \
  X(equals, "equals")                                                         \
  X(objectToBoolean, "(Ljava/lang/Object;)Z")                                 \
  X(loaderMapClass, "jdk/internal/module/ModuleLoaderMap")                    \
  X(platformModules, "platformModules")                                       \
  X(baseModule, "java.base")                                                  \
  X(saidModulesUnread, "the runtime's modules could not be read")             \
  X(saidModule, "the module ")                                                \
  X(saidNotBuilt, " is not one java.base was built with")                   \
  X(saidProvides, " is upgradeable and provides a service")                 \
  X(saidVersion, " has the version ")                                         \
  X(saidBaseVersion, ", java.base ")                                          \
  /* Who holds package util when util.Utils cannot be loaded; where a debugger is sent. */  \
  X(serviceClassFile, "util/VekNativeService.class")                          \
  X(utilsClassFile, "util/Utils.class")                                       \
  X(saidNext, "; ")                                                           \
  X(saidSignedByPin, " is signed by the pinned certificate")                  \
  X(saidDebugging, "; see docs/shipping.md#debugging-a-pinned-build")         \
  /* The watch for agents that come after the check: the JVM's attach thread. */ \
  X(attachListenerThread, "Attach Listener")

// The members of the JVM's classes the check uses, each paired once with its descriptor: M(member,
// name, descriptor) for a method of a class the caller gives (its object's, or one found apart),
// S(member, class, name, descriptor) for a static method, a field or a constructor of the class
// named. Each part is a text above, so the member list adds no text of its own.
#define TALLYVANE_CHECK_MEMBERS(M, S)                                         \
  M(runtimeArguments, getRuntimeArguments, toStringArray)                     \
  M(appended, append, objectToBuilder)                                        \
  M(printedLine, println, fromObject)                                         \
  M(encoded, getEncoded, toBytes)                                             \
  M(signerCertPath, getSignerCertPath, toCertPath)                            \
  M(certificates, getCertificates, toList)                                    \
  M(listElement, get, intToObject)                                            \
  M(classLoader, getClassLoader, toClassLoader)                               \
  M(protectionDomain, getProtectionDomain, toProtectionDomain)                \
  M(codeSource, getCodeSource, toCodeSource)                                  \
  M(codeSigners, getCodeSigners, toCodeSigners)                               \
  M(subject, getSubjectX500Principal, toPrincipal)                            \
  M(nameOf, getName, toString)                                                \
  M(jarEntry, getJarEntry, toJarEntry)                                        \
  M(inputStream, getInputStream, entryToStream)                               \
  M(closed, close, toVoid)                                                    \
  M(entriesOf, entries, toEnumeration)                                        \
  M(hasMore, hasMoreElements, toBoolean)                                      \
  M(nextOf, nextElement, toObject)                                            \
  M(realName, getRealName, toString)                                          \
  M(entrySize, getSize, toLong)                                               \
  M(tableValue, get, objectToObject)                                          \
  M(resource, getResource, toUrl)                                             \
  M(listSize, size, toInt)                                                    \
  M(baseUrl, getBaseURL, toURL)                                               \
  S(systemErr, systemClass, errField, printStreamType)                        \
  S(newBuilder, builderClass, constructor, toVoid)                            \
  S(systemLoader, classLoaderClass, getSystemClassLoader, toClassLoader)      \
  S(applicationClass, launcherHelperClass, getApplicationClass, toClass)      \
  S(signatureOf, signatureClass, getInstance, toSignature)                    \
  S(jarVerifier, jarFileClass, verifierField, verifierType)                   \
  S(pendingSigners, verifierClass, pendingField, hashtableType)               \
  S(verifiedSigners, verifierClass, verifiedField, hashtableType)             \
  S(loaderClassPath, builtinLoaderClass, classPathField, classPathType)       \
  S(classPathLoaders, classPathClass, loadersField, arrayListType)            \
  S(loaderJar, jarLoaderClass, jarField, jarFileClassType)                   \
  M(configurationOf, configuration, toConfiguration)                          \
  M(modulesOf, modules, toSet)                                                \
  M(asArray, toArray, toObjectArray)                                          \
  M(referenceOf, reference, toModuleReference)                                \
  M(descriptorOf, descriptor, toModuleDescriptor)                             \
  M(moduleName, name, toString)                                               \
  M(versionOf, rawVersion, toOptional)                                        \
  M(valueOrElse, orElse, objectToObject)                                      \
  M(providesOf, provides, toSet)                                              \
  M(emptiness, isEmpty, toBoolean)                                            \
  M(hashesOf, recordedHashes, toModuleHashes)                                 \
  M(hashedNames, names, toSet)                                                \
  M(holds, contains, objectToBoolean)                                         \
  M(equalTo, equals, objectToBoolean)                                         \
  S(bootLayer, moduleLayerClass, boot, toModuleLayer)                         \
  S(platformModuleNames, loaderMapClass, platformModules, toSet)

namespace tallyvane {

enum class CheckText : std::uint8_t {
#define TALLYVANE_CHECK_TEXT_NAME(name, text) name,
  TALLYVANE_CHECK_TEXTS(TALLYVANE_CHECK_TEXT_NAME)
#undef TALLYVANE_CHECK_TEXT_NAME
  count
};

inline constexpr int checkTextCount = static_cast<int>(CheckText::count);

// The refused options' texts, in the list's order.
inline constexpr CheckText refusedOptions[] = {
#define TALLYVANE_REFUSED_OPTION_NAME(name, text) CheckText::name,
    TALLYVANE_REFUSED_OPTIONS(TALLYVANE_REFUSED_OPTION_NAME)
#undef TALLYVANE_REFUSED_OPTION_NAME
};
static_assert(checkTextCount <= 256, "a member holds each of its texts in a byte");

// A member as its texts' indices: the name in bits 0-7, the descriptor in bits 8-15 and, for S,
// the class in bits 16-23; a caller passes it as one number.
constexpr std::uint32_t memberTexts(CheckText name, CheckText descriptor, int holder = 0) {
  return static_cast<std::uint32_t>(name) | static_cast<std::uint32_t>(descriptor) << 8 |
         static_cast<std::uint32_t>(holder) << 16;
}
enum class Member : std::uint32_t {
#define TALLYVANE_CHECK_MEMBER(member, name, descriptor) \
  member = memberTexts(CheckText::name, CheckText::descriptor),
#define TALLYVANE_CHECK_CLASS_MEMBER(member, holder, name, descriptor) \
  member = memberTexts(CheckText::name, CheckText::descriptor, static_cast<int>(CheckText::holder)),
  TALLYVANE_CHECK_MEMBERS(TALLYVANE_CHECK_MEMBER, TALLYVANE_CHECK_CLASS_MEMBER)
#undef TALLYVANE_CHECK_MEMBER
#undef TALLYVANE_CHECK_CLASS_MEMBER
};
// Bytes of each text's slot: the text, then zero bytes; three cipher blocks.
inline constexpr int checkTextSlotSize = 48;

// Every slot back to back, and the closing zero of the string literal it is written as.
extern const std::uint8_t checkTextsCiphertext[checkTextCount * checkTextSlotSize + 1];

// Deciphers every text into memory of its own (malloc), for the length of one host check (which
// runs under the service's lock). False, with nothing revealed, when that memory cannot be had, a
// block operation failed or a slot does not end in a zero byte.
bool revealCheckTexts();

// One revealed text, zero-terminated; valid from revealCheckTexts to wipeCheckTexts (the empty
// text outside).
const char* checkText(CheckText name);

// Wipes the texts and releases their memory.
void wipeCheckTexts();

// A member's name, descriptor and class (S members only), as checkText gives them.
inline const char* memberName(Member member) {
  return checkText(static_cast<CheckText>(static_cast<std::uint32_t>(member) & 0xff));
}
inline const char* memberDescriptor(Member member) {
  return checkText(static_cast<CheckText>(static_cast<std::uint32_t>(member) >> 8 & 0xff));
}
inline const char* memberClass(Member member) {
  return checkText(static_cast<CheckText>(static_cast<std::uint32_t>(member) >> 16));
}

}  // namespace tallyvane
