// libkesp_jni.so: the natives of dev.kesp.Kesp. The reader is linked in, so
// the library needs nothing but the C library and an app ships it alone for
// the class. JNI_OnLoad registers the natives by hand, so nothing but
// JNI_OnLoad is exported, and a class that is missing or renamed fails when
// the library loads rather than at the first call.
#include <fcntl.h>
#include <jni.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "kesp_core/entry_paths.h"
#include "kesp_core/entry_reading.h"
#include "kesp_core/score.h"
#include "kesp_read.h"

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
    const int fd = ::open(entry, kesp::kEntryOpenFlags);
    if (fd < 0) {
      return JNI_FALSE;
    }
    (void)::close(fd);
  }
  return JNI_TRUE;
}

// dev.kesp.KespStatus and KespTrendStatus are the C values by ordinal, so
// a status crosses as it is.
static_assert(KESP_STATUS_READING == 0 && KESP_STATUS_MISSING == 1 && KESP_STATUS_REFUSED == 2 &&
                  KESP_STATUS_UNOPENABLE == 3 && KESP_STATUS_UNREADABLE == 4 &&
                  KESP_STATUS_NO_NUMBER == 5 && KESP_STATUS_OUT_OF_RANGE == 6 &&
                  KESP_STATUS_NEGATIVE == 7 && KESP_STATUS_INVALID == 8 &&
                  KESP_STATUS_NOT_LOADED == 9,
              "KespStatus's order");
static_assert(KESP_TREND_RISING == 0 && KESP_TREND_FLAT == 1 && KESP_TREND_FALLING == 2 &&
                  KESP_TREND_NOISY == 3 && KESP_TREND_TOO_FEW == 4 && KESP_TREND_NO_READING == 5 &&
                  KESP_TREND_INVALID == 6 && KESP_TREND_NOT_LOADED == 7 &&
                  KESP_TREND_LEVELLING == 8,
              "KespTrendStatus's order");
static_assert(KESP_ENTRY_NONE == 0 && KESP_ENTRY_SENSOR == 1 && KESP_ENTRY_LIMIT == 2,
              "KespEntry's order");

// A reading's fields in the order of dev.kesp.MutableKespReading's indices.
enum ReadingField : std::uint8_t {
  kStatus,
  kEntry,
  kError,
  kTemperature,
  kLimit,
  kHeadroom,
  kScore,
  kTime,
  kFields,
};

// kesp_read() into the Java array, which the class sizes to kFields.
void read_entries(JNIEnv* env, jclass /*cls*/, jlongArray fields) {
  kesp_reading reading{};
  (void)kesp_read(&reading, sizeof reading);
  jlong values[kFields] = {};
  values[kStatus] = reading.status;
  values[kEntry] = reading.entry;
  values[kError] = reading.error;
  values[kTemperature] = reading.temperature;
  values[kLimit] = reading.limit;
  values[kHeadroom] = reading.headroom;
  values[kScore] = reading.score;
  values[kTime] = reading.time_ns;
  env->SetLongArrayRegion(fields, 0, kFields, values);
}

// dev.kesp.KespTrend owns the state in a long[] of this many words, which
// gives it the C struct's 8-byte alignment, and reads the results from it
// at these words.
constexpr jint kTrendWords = sizeof(kesp_trend) / sizeof(jlong);
static_assert(sizeof(kesp_trend) % sizeof(jlong) == 0 && alignof(kesp_trend) <= alignof(jlong),
              "the trend fits a long[] exactly");
static_assert(offsetof(kesp_trend, rate) == 1 * sizeof(jlong) &&
                  offsetof(kesp_trend, seconds_left) == 2 * sizeof(jlong),
              "KespTrend's RATE and SECONDS_LEFT");

jint trend_words(JNIEnv* /*env*/, jclass /*cls*/) { return kTrendWords; }

// The state is used in place, without a copy: the calls are short, take no
// lock and call back into nothing, as a critical region asks. The class
// keeps the array private and calls under its own lock.
template <typename Call>
jint with_trend(JNIEnv* env, jlongArray state, Call call) {
  if (env->GetArrayLength(state) < kTrendWords) {
    return KESP_TREND_INVALID;
  }
  void* words = env->GetPrimitiveArrayCritical(state, nullptr);
  if (words == nullptr) {
    env->ExceptionClear();  // an OutOfMemoryError from a copy: the trend says INVALID
    return KESP_TREND_INVALID;
  }
  const jint status = call(static_cast<kesp_trend*>(words));
  env->ReleasePrimitiveArrayCritical(state, words, 0);
  return status;
}

jint trend_init(JNIEnv* env, jclass /*cls*/, jlongArray state) {
  return with_trend(env, state,
                    [](kesp_trend* trend) { return kesp_trend_init(trend, sizeof(kesp_trend)); });
}

// A reading, or the caller's own sample as one, the way the C library
// takes a reading: one whose status is not READING is not taken.
jint trend_add(JNIEnv* env, jclass /*cls*/, jlongArray state, jboolean is_reading, jint temperature,
               jint limit, jlong time_ns) {
  kesp_reading reading{};
  reading.size = sizeof reading;
  reading.status = is_reading == JNI_TRUE ? KESP_STATUS_READING : KESP_STATUS_NOT_LOADED;
  reading.temperature = temperature;
  reading.limit = limit;
  reading.time_ns = time_ns;
  return with_trend(env, state, [&reading](kesp_trend* trend) {
    return kesp_trend_add_reading(trend, &reading);
  });
}

// dev.kesp.KespWatcher owns the native watcher in a long[] of this many
// words, as KespTrend owns its trend.
constexpr jint kWatchWords = sizeof(kesp_watch) / sizeof(jlong);
static_assert(sizeof(kesp_watch) % sizeof(jlong) == 0 && alignof(kesp_watch) <= alignof(jlong),
              "the watcher fits a long[] exactly");

jint watch_words(JNIEnv* /*env*/, jclass /*cls*/) { return kWatchWords; }

// The watcher's state in place, as the trend's; the caller keeps the array
// private and calls from one thread at a time.
template <typename Call>
jlong with_watch(JNIEnv* env, jlongArray state, Call call) {
  if (env->GetArrayLength(state) < kWatchWords) {
    return KESP_WATCH_INVALID;
  }
  void* words = env->GetPrimitiveArrayCritical(state, nullptr);
  if (words == nullptr) {
    env->ExceptionClear();  // an OutOfMemoryError from a copy: nothing taken
    return KESP_WATCH_INVALID;
  }
  const jlong result = call(static_cast<kesp_watch*>(words));
  env->ReleasePrimitiveArrayCritical(state, words, 0);
  return result;
}

jint watch_init(JNIEnv* env, jclass /*cls*/, jlongArray state, jlong rise_dwell_ns) {
  return static_cast<jint>(with_watch(env, state, [rise_dwell_ns](kesp_watch* watch) {
    return static_cast<jlong>(kesp_watch_init(watch, sizeof(kesp_watch), rise_dwell_ns));
  }));
}

// A reading's status, score and time to the watcher. Returns the event in
// the low 32 bits and the score to report in the high 32: on a report the
// status to report is the reading's own.
jlong watch_add(JNIEnv* env, jclass /*cls*/, jlongArray state, jint status, jint score,
                jlong time_ns) {
  kesp_reading reading{};
  reading.size = sizeof reading;
  reading.status = status;
  reading.score = score;
  reading.time_ns = time_ns;
  return with_watch(env, state, [&reading](kesp_watch* watch) {
    const std::int32_t event = kesp_watch_add(watch, &reading);
    return static_cast<jlong>(
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(watch->score)) << 32U) |
        static_cast<std::uint32_t>(event));
  });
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
      native("nativeRead", "([J)V", reinterpret_cast<void*>(&read_entries)),
      native("nativeTrendWords", "()I", reinterpret_cast<void*>(&trend_words)),
      native("nativeTrendInit", "([J)I", reinterpret_cast<void*>(&trend_init)),
      native("nativeTrendAdd", "([JZIIJ)I", reinterpret_cast<void*>(&trend_add)),
      native("nativeWatchWords", "()I", reinterpret_cast<void*>(&watch_words)),
      native("nativeWatchInit", "([JJ)I", reinterpret_cast<void*>(&watch_init)),
      native("nativeWatchAdd", "([JIIJ)J", reinterpret_cast<void*>(&watch_add)),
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
