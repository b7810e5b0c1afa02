// The host check's calls into the JVM, made one way throughout: each function here answers null
// (or false) for every failure, a pending exception among them, and leaves no exception pending,
// so that its caller tests the answer alone. A null object given to one is a failure passed on:
// it answers null in turn, so a chain of calls needs one test at its end. Nothing here needs a
// C++ runtime: no exceptions, no allocation, no guarded statics.
#pragma once

#include <jni.h>

#include "store/check_texts.h"

namespace tallyvane {

// Clears a pending exception; true when there was one.
bool cleared(JNIEnv* env);

// A local frame for the length of a scope: the references made in it die with it. open() is
// false when the JVM had no room for it (nothing pending then, and nothing to pop).
class LocalFrame {
 public:
  explicit LocalFrame(JNIEnv* env);
  ~LocalFrame();
  LocalFrame(const LocalFrame&) = delete;
  LocalFrame& operator=(const LocalFrame&) = delete;
  bool open() const { return open_; }
  // Pops the frame before the scope ends and answers result as a reference of the frame outside.
  jobject close(jobject result);

 private:
  JNIEnv* env_;
  bool open_;
};

// The modified UTF-8 bytes of a String for the length of a scope: text() is null for a null
// string or when the JVM could not give them.
class UtfChars {
 public:
  UtfChars(JNIEnv* env, jobject string);
  ~UtfChars();
  UtfChars(const UtfChars&) = delete;
  UtfChars& operator=(const UtfChars&) = delete;
  const char* text() const { return text_; }

 private:
  JNIEnv* env_;
  jstring string_;
  const char* text_;
};

jclass findClass(JNIEnv* env, const char* name);
jstring newString(JNIEnv* env, const char* text);

// The static method name(descriptor) of holder.
jmethodID staticMethodOf(JNIEnv* env, jclass holder, const char* name, const char* descriptor);

// The instance method member (store/check_texts.h) of target's own class.
jmethodID methodOf(JNIEnv* env, jobject target, Member member);

// target.member(argument) or target.member(), for a method that answers an object; an argument
// beyond the method's own is not passed on.
jobject callObject(JNIEnv* env, jobject target, Member member, jobject argument = nullptr);

// target.member(argument) or target.member(), for a method that answers a boolean: false for a
// failure as for false.
bool callTrue(JNIEnv* env, jobject target, Member member, jobject argument = nullptr);

// holder.method(argument) or holder.method(), for a static method that answers an object; the
// second finds both through member (an S member).
jobject callStatic(JNIEnv* env, jclass holder, jmethodID method, jobject argument = nullptr);
jobject callStatic(JNIEnv* env, Member member, jobject argument = nullptr);

// The value of the object field member (an S member) of target, or null when target is no
// instance of the member's class.
jobject fieldOf(JNIEnv* env, jobject target, Member member);

}  // namespace tallyvane
