// libkesp_jni.so: the natives of dev.kesp.Kesp. JNI_OnLoad registers them by
// hand, so nothing but JNI_OnLoad is exported, and a class that is missing
// or renamed (by a shrinker, say) fails loudly when the library loads
// rather than at the first call.
#include <fcntl.h>
#include <jni.h>
#include <unistd.h>

#include "kesp.h"
#include "kesp_core/entry_paths.h"

namespace {

constexpr const char* kClassName = "dev/kesp/Kesp";

// The entries libkesp.so reads, at the same fixed paths.
constexpr const char* kEntries[] = {kesp::kSensorPath, kesp::kLimitPath};

jint score(JNIEnv* /*env*/, jclass /*cls*/) { return kesp_score(); }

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
  // The JDK's jni.h has non-const names, the NDK's const ones; neither
  // writes through them.
  const JNINativeMethod methods[] = {
      {const_cast<char*>("score"), const_cast<char*>("()I"), reinterpret_cast<void*>(&score)},
      {const_cast<char*>("isAvailable"), const_cast<char*>("()Z"),
       reinterpret_cast<void*>(&is_available)},
  };
  const jint registered =
      env->RegisterNatives(cls, methods, static_cast<jint>(sizeof methods / sizeof methods[0]));
  env->DeleteLocalRef(cls);
  return registered == JNI_OK ? JNI_VERSION_1_6 : JNI_ERR;
}
