// libkesp_jni.so: the natives of dev.kesp.Kesp. The reader is linked in, so
// the library needs nothing but the C library and an app ships it alone for
// the class. JNI_OnLoad registers the natives by hand, so nothing but
// JNI_OnLoad is exported, and a class that is missing or renamed fails when
// the library loads rather than at the first call.
#include <fcntl.h>
#include <jni.h>
#include <unistd.h>

#include <cstdint>
#include <optional>

#include "kesp_core/entry_paths.h"
#include "kesp_core/score.h"

namespace {

constexpr const char* kClassName = "dev/kesp/Kesp";

// The entries libkesp.so reads, at the same fixed paths.
constexpr const char* kEntries[] = {kesp::kSensorPath, kesp::kLimitPath};

// What dev.kesp.Kesp.scoreOrNull() turns into null.
constexpr jint kNoReading = INT32_MIN;

// kesp_score() itself: the same reads, result and diagnostics.
jint score(JNIEnv* /*env*/, jclass /*cls*/) { return kesp::score(); }

// The same call, with "no reading" kept apart from a genuine 0.
jint score_or_none(JNIEnv* /*env*/, jclass /*cls*/) {
  return kesp::score_if_available().value_or(kNoReading);
}

// Only opens and closes each entry: no read, no diagnostic, no descriptor
// left open. This is the check that tells a device without the driver, or
// an app whose policy refuses the entries, from a genuine score of 0.
jboolean is_available(JNIEnv* /*env*/, jclass /*cls*/) {
  for (const char* entry : kEntries) {
    const int fd = ::open(entry, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      return JNI_FALSE;
    }
    (void)::close(fd);
  }
  return JNI_TRUE;
}

// The JDK's jni.h has non-const names, the NDK's const ones; neither writes
// through them.
JNINativeMethod native(const char* name, const char* signature, void* function) {
  return {const_cast<char*>(name), const_cast<char*>(signature), function};
}

// Registers each native on its own: an app's shrinker removes the natives
// its code never calls, and RegisterNatives fails for the whole array when
// one method is missing, which would leave the class without the ones the
// app does call. Fails only when none can be registered, with the last
// failure's exception pending.
bool register_natives(JNIEnv* env, jclass cls) {
  const JNINativeMethod methods[] = {
      native("nativeScore", "()I", reinterpret_cast<void*>(&score)),
      native("nativeScoreOrNone", "()I", reinterpret_cast<void*>(&score_or_none)),
      native("nativeIsAvailable", "()Z", reinterpret_cast<void*>(&is_available)),
  };
  bool any = false;
  jthrowable last_failure = nullptr;
  for (const JNINativeMethod& method : methods) {
    if (env->RegisterNatives(cls, &method, 1) == JNI_OK) {
      any = true;
      continue;
    }
    // NoSuchMethodError: the method is gone from this app's copy of the
    // class. Kept only to be thrown should nothing register at all.
    if (last_failure != nullptr) {
      env->DeleteLocalRef(last_failure);
    }
    last_failure = env->ExceptionOccurred();
    env->ExceptionClear();
  }
  if (last_failure != nullptr) {
    if (!any) {
      (void)env->Throw(last_failure);
    }
    env->DeleteLocalRef(last_failure);
  }
  return any;
}

}  // namespace

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
  JNIEnv* env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) {
    return JNI_ERR;
  }
  jclass cls = env->FindClass(kClassName);
  if (cls == nullptr) {
    return JNI_ERR;  // with the NoClassDefFoundError pending
  }
  const bool registered = register_natives(env, cls);
  env->DeleteLocalRef(cls);
  return registered ? JNI_VERSION_1_6 : JNI_ERR;
}
