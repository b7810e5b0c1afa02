// The names the host check passes to JNI beyond the table's own (the JVM's options it refuses,
// the classes, methods and descriptors of the signer check), kept as ciphertext under the
// library key beside the table, so that the library does not spell out what it looks at.
//
// The list below is expanded for its texts only where the table command enciphers them; the
// library expands it for the names alone, so no text of it is compiled into the library.
#pragma once

#include <cstdint>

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
  /* The options refused, as their runtime arguments begin; keep together. */ \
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
  X(remoteVerificationOff, "-XX:-BytecodeVerificationRemote")                 \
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
  X(read, "read")                                                             \
  X(bytesToInt, "([B)I")                                                      \
  X(close, "close")                                                           \
  X(toVoid, "()V")                                                            \
  X(contains, "contains")                                                     \
  X(add, "add")                                                               \
  X(objectToBoolean, "(Ljava/lang/Object;)Z")                                 \
  X(split, "split")                                                           \
  X(stringToStrings, "(Ljava/lang/String;)[Ljava/lang/String;")               \
  X(getManifest, "getManifest")                                               \
  X(toManifest, "()Ljava/util/jar/Manifest;")                                 \
  X(getMainAttributes, "getMainAttributes")                                   \
  X(toAttributes, "()Ljava/util/jar/Attributes;")                             \
  X(classPathAttribute, "Class-Path")                                         \
  X(getValue, "getValue")                                                     \
  X(fileClass, "java/io/File")                                                \
  X(constructor, "<init>")                                                    \
  X(fromString, "(Ljava/lang/String;)V")                                      \
  X(fromUri, "(Ljava/net/URI;)V")                                             \
  X(toURI, "toURI")                                                           \
  X(toUri, "()Ljava/net/URI;")                                                \
  X(resolve, "resolve")                                                       \
  X(stringToUri, "(Ljava/lang/String;)Ljava/net/URI;")                        \
  X(getPath, "getPath")                                                       \
  X(jarFileClass, "java/util/jar/JarFile")                                    \
  X(fromStringAndBoolean, "(Ljava/lang/String;Z)V")                           \
  X(entries, "entries")                                                       \
  X(toEnumeration, "()Ljava/util/Enumeration;")                               \
  X(hasMoreElements, "hasMoreElements")                                       \
  X(toBoolean, "()Z")                                                         \
  X(nextElement, "nextElement")                                               \
  X(toObject, "()Ljava/lang/Object;")                                         \
  X(modulePathProperty, "jdk.module.path")                                    \
  X(classPathProperty, "java.class.path")                                     \
  X(arrayListClass, "java/util/ArrayList")                                    \
  X(size, "size")                                                             \
  X(toInt, "()I")                                                             \
  /* The watch for agents that come after the check: the JVM's attach thread. */ \
  X(attachListenerThread, "Attach Listener")

namespace tallyvane {

enum class CheckText : std::uint8_t {
#define TALLYVANE_CHECK_TEXT_NAME(name, text) name,
  TALLYVANE_CHECK_TEXTS(TALLYVANE_CHECK_TEXT_NAME)
#undef TALLYVANE_CHECK_TEXT_NAME
  count
};

inline constexpr int checkTextCount = static_cast<int>(CheckText::count);
// Bytes of each text's slot: the text, then zero bytes; three cipher blocks.
inline constexpr int checkTextSlotSize = 48;

// Every slot back to back, and the closing zero of the string literal it is written as.
extern const std::uint8_t checkTextsCiphertext[checkTextCount * checkTextSlotSize + 1];

// Deciphers every text into module-level memory, for the length of one host check (which runs
// under the service's lock). False, with nothing revealed, when a block operation failed or a
// slot does not end in a zero byte.
bool revealCheckTexts();

// One revealed text, zero-terminated; valid from revealCheckTexts to wipeCheckTexts.
const char* checkText(CheckText name);

void wipeCheckTexts();

}  // namespace tallyvane
