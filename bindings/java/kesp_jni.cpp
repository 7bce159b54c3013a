// SPDX-License-Identifier: Apache-2.0
// libkesp_jni.so: the natives of dev.kesp.Kesp. The reader is linked in, so
// the library needs nothing but the C library and an app ships it alone for
// the class. JNI_OnLoad registers the natives by hand, so nothing but
// JNI_OnLoad is exported, and a class that is missing or renamed fails when
// the library loads rather than at the first call.
#include <jni.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "kesp_core/score.h"
#include "kesp_read.h"

namespace {

constexpr const char* kClassName = "dev/kesp/Kesp";

// What dev.kesp.Kesp.scoreOrNull() turns into null.
constexpr jint kNoReading = INT32_MIN;

// kesp_score() itself: the same reads, result and diagnostics.
jint score(JNIEnv* /*env*/, jclass /*cls*/) { return kesp::score(); }

// The same call, with "no reading" kept apart from a genuine 0.
jint score_or_none(JNIEnv* /*env*/, jclass /*cls*/) {
  return kesp::score_if_available().value_or(kNoReading);
}

// kesp_available(): the source that would answer now, KespSource's
// ordinal; 0 where none does.
jint available(JNIEnv* /*env*/, jclass /*cls*/) { return kesp_available(); }

// dev.kesp.KespStatus and KespTrendStatus are the C values by ordinal, so
// a status crosses as it is.
static_assert(KESP_STATUS_READING == 0 && KESP_STATUS_MISSING == 1 && KESP_STATUS_REFUSED == 2 &&
                  KESP_STATUS_UNOPENABLE == 3 && KESP_STATUS_UNREADABLE == 4 &&
                  KESP_STATUS_NO_NUMBER == 5 && KESP_STATUS_OUT_OF_RANGE == 6 &&
                  KESP_STATUS_NEGATIVE == 7 && KESP_STATUS_INVALID == 8 &&
                  KESP_STATUS_NOT_LOADED == 9 && KESP_STATUS_NOT_READY == 10,
              "KespStatus's order");
static_assert(KESP_TREND_RISING == 0 && KESP_TREND_FLAT == 1 && KESP_TREND_FALLING == 2 &&
                  KESP_TREND_NOISY == 3 && KESP_TREND_TOO_FEW == 4 && KESP_TREND_NO_READING == 5 &&
                  KESP_TREND_INVALID == 6 && KESP_TREND_NOT_LOADED == 7 &&
                  KESP_TREND_LEVELLING == 8,
              "KespTrendStatus's order");
static_assert(KESP_ENTRY_NONE == 0 && KESP_ENTRY_SENSOR == 1 && KESP_ENTRY_LIMIT == 2 &&
                  KESP_ENTRY_PLATFORM == 3 && KESP_ENTRY_ZONE == 4,
              "KespEntry's order");
static_assert(KESP_SOURCE_NONE == 0 && KESP_SOURCE_DRIVER == 1 &&
                  KESP_SOURCE_PLATFORM_HEADROOM == 2 && KESP_SOURCE_PLATFORM_STATUS == 3 &&
                  KESP_SOURCE_ZONE == 4,
              "KespSource's order");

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
  kSource,
  kPlatformStatus,
  kPlatformHeadroom,  // the double's bits
  kFields,
};

// A reading into the Java array, which the class sizes to kFields.
void to_fields(JNIEnv* env, const kesp_reading& reading, jlongArray fields) {
  jlong values[kFields] = {};
  values[kStatus] = reading.status;
  values[kEntry] = reading.entry;
  values[kError] = reading.error;
  values[kTemperature] = reading.temperature;
  values[kLimit] = reading.limit;
  values[kHeadroom] = reading.headroom;
  values[kScore] = reading.score;
  values[kTime] = reading.time_ns;
  values[kSource] = reading.source;
  values[kPlatformStatus] = reading.platform_status;
  static_assert(sizeof(double) == sizeof(jlong), "a double's bits fit a long");
  std::memcpy(&values[kPlatformHeadroom], &reading.platform_headroom, sizeof(double));
  env->SetLongArrayRegion(fields, 0, kFields, values);
}

// kesp_read(): the driver alone.
void read_entries(JNIEnv* env, jclass /*cls*/, jlongArray fields) {
  kesp_reading reading{};
  (void)kesp_read(&reading, sizeof reading);
  to_fields(env, reading, fields);
}

// dev.kesp.KespSources's native state: in native memory, not a Java array,
// since other threads' reads use its atomics while it is in use, and a
// critical region may not last across the hook's call into Java. The handle
// is its address; the class frees it once, under its own lock, after every
// read has ended.
kesp_sources* sources_of(jlong handle) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): a JNI handle is the address, by design
  return reinterpret_cast<kesp_sources*>(static_cast<std::intptr_t>(handle));
}

jlong sources_open(JNIEnv* env, jclass /*cls*/, jint flags, jstring zone_type, jint zone_limit) {
  // The C library's allocation: the library needs no C++ runtime.
  auto* sources = static_cast<kesp_sources*>(std::calloc(1, sizeof(kesp_sources)));
  if (sources == nullptr) {
    return 0;
  }
  const char* type = zone_type != nullptr ? env->GetStringUTFChars(zone_type, nullptr) : nullptr;
  if (zone_type != nullptr && type == nullptr) {
    env->ExceptionClear();  // an OutOfMemoryError: no state
    std::free(sources);
    return 0;
  }
  const std::int32_t status = kesp_sources_init(sources, sizeof *sources, flags, type, zone_limit);
  if (type != nullptr) {
    env->ReleaseStringUTFChars(zone_type, type);
  }
  if (status != 0) {
    std::free(sources);
    return 0;
  }
  return static_cast<jlong>(reinterpret_cast<std::intptr_t>(sources));
}

// dev.kesp.PlatformHeadroom.headroom(int), the hook's target, by the name the
// shrinker rules keep: looked up at each ask (once a second at most) rather
// than kept, as the library keeps no writable state of its own.
// What the hook needs of the read that calls it: the reading thread's own
// JNIEnv, which the C library calls the hook on, inside the read.
struct HookCall {
  JNIEnv* env;
  jobject target;
};

float ask_headroom(void* context, std::int32_t forecast_seconds) {
  const auto* call = static_cast<const HookCall*>(context);
  JNIEnv* env = call->env;
  jclass cls = env->GetObjectClass(call->target);
  jmethodID method = env->GetMethodID(cls, "headroom", "(I)F");
  env->DeleteLocalRef(cls);
  if (method == nullptr) {
    env->ExceptionClear();  // NoSuchMethodError: a shrinker dropped it; no headroom
    return NAN;
  }
  const jfloat headroom = env->CallFloatMethod(call->target, method, forecast_seconds);
  if (env->ExceptionCheck() == JNI_TRUE) {
    env->ExceptionClear();  // the method catches what it calls; an Error of the VM is no headroom
    return NAN;
  }
  return headroom;
}

void sources_read(JNIEnv* env, jclass /*cls*/, jlong handle, jlongArray fields, jobject hook) {
  kesp_reading reading{};
  HookCall call{env, hook};
  (void)kesp_sources_read_hooked(sources_of(handle), &reading, sizeof reading,
                                 hook != nullptr ? &ask_headroom : nullptr,
                                 hook != nullptr ? &call : nullptr);
  to_fields(env, reading, fields);
}

void sources_close(JNIEnv* /*env*/, jclass /*cls*/, jlong handle) {
  kesp_sources* sources = sources_of(handle);
  kesp_sources_close(sources);
  std::free(sources);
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
               jint limit, jlong time_ns, jint source) {
  kesp_reading reading{};
  reading.size = sizeof reading;
  reading.status = is_reading == JNI_TRUE ? KESP_STATUS_READING : KESP_STATUS_NOT_LOADED;
  reading.temperature = temperature;
  reading.limit = limit;
  reading.time_ns = time_ns;
  reading.source = source;  // a change of source starts the trend afresh
  reading.platform_status = KESP_PLATFORM_STATUS_NONE;
  reading.platform_headroom = NAN;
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

// dev.kesp.KespTrace's native state: in native memory, as the sources' is,
// its address the handle; the class frees it once, under its own lock.
kesp_trace* trace_of(jlong handle) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): a JNI handle is the address, by design
  return reinterpret_cast<kesp_trace*>(static_cast<std::intptr_t>(handle));
}

// One tick of dev.kesp.KespWatcher, in one call: with `read`, a reading of
// the driver (sources 0) or of the sources at that handle, written into
// `fields` for the report and for the other watchers of the same source at
// this tick; without, the reading those hold, given as its status, score,
// time and source (numbers cross cheaper than an array's copy). Then the
// reading to the watcher. Returns the event in the low 32 bits and the
// score to report in the high 32: on a report the status to report is the
// reading's own. The read comes before the watcher's critical region, since
// the sources' hook calls into Java. With a trace (a KespTrace's handle, 0
// for none, its owner's lock held by the caller), the reading goes on the
// system trace's counters before the watcher takes it; a shared reading
// then brings its temperature and headroom too.
jlong watch_tick(JNIEnv* env, jclass /*cls*/, jlongArray state, jlongArray fields, jlong sources,
                 jobject hook, jboolean read, jint status, jint score, jlong time_ns, jint source,
                 jint temperature, jint headroom, jlong trace) {
  kesp_reading reading{};
  if (read == JNI_TRUE) {
    if (fields == nullptr || env->GetArrayLength(fields) < kFields) {
      return KESP_WATCH_INVALID;
    }
    if (sources != 0) {
      HookCall call{env, hook};
      (void)kesp_sources_read_hooked(sources_of(sources), &reading, sizeof reading,
                                     hook != nullptr ? &ask_headroom : nullptr,
                                     hook != nullptr ? &call : nullptr);
    } else {
      (void)kesp_read(&reading, sizeof reading);
    }
    to_fields(env, reading, fields);
  } else {
    reading.status = status;
    reading.score = score;
    reading.time_ns = time_ns;
    reading.source = source;  // a change of source is a STATUS report
    reading.temperature = temperature;
    reading.headroom = headroom;
    reading.platform_status = KESP_PLATFORM_STATUS_NONE;
    reading.platform_headroom = NAN;
  }
  reading.size = sizeof reading;  // as the watcher takes it, whatever the read wrote
  if (trace != 0) {
    (void)kesp_trace_reading(trace_of(trace), &reading, nullptr);
  }
  return with_watch(env, state, [&reading](kesp_watch* watch) {
    const std::int32_t event = kesp_watch_add(watch, &reading);
    return static_cast<jlong>(
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(watch->score)) << 32U) |
        static_cast<std::uint32_t>(event));
  });
}

jlong trace_open(JNIEnv* /*env*/, jclass /*cls*/) {
  auto* trace = static_cast<kesp_trace*>(std::calloc(1, sizeof(kesp_trace)));
  if (trace == nullptr) {
    return 0;
  }
  (void)kesp_trace_init(trace, sizeof *trace);
  return static_cast<jlong>(reinterpret_cast<std::intptr_t>(trace));
}

jboolean trace_supported(JNIEnv* /*env*/, jclass /*cls*/, jlong handle) {
  return trace_of(handle)->supported != 0 ? JNI_TRUE : JNI_FALSE;
}

// The fields the counters carry, as the C reading and trend hold them; a
// trend status of -1 is no trend (KespTrace passes RISING, or FLAT for any
// other status: neither has seconds left but RISING).
jint trace_reading(JNIEnv* /*env*/, jclass /*cls*/, jlong handle, jint status, jint score,
                   jint source, jint temperature, jint headroom, jint trend_status,
                   jdouble seconds_left) {
  kesp_reading reading{};
  reading.size = sizeof reading;
  reading.status = status;
  reading.score = score;
  reading.source = source;
  reading.temperature = temperature;
  reading.headroom = headroom;
  if (trend_status < 0) {
    return kesp_trace_reading(trace_of(handle), &reading, nullptr);
  }
  // The results alone: the trace reads nothing of the estimator's state.
  kesp_trend trend{};
  trend.size = sizeof trend;
  trend.status = trend_status;
  trend.seconds_left = seconds_left;
  return kesp_trace_reading(trace_of(handle), &reading, &trend);
}

void trace_close(JNIEnv* /*env*/, jclass /*cls*/, jlong handle) {
  kesp_trace* trace = trace_of(handle);
  kesp_trace_close(trace);
  std::free(trace);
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
      native("nativeAvailable", "()I", reinterpret_cast<void*>(&available)),
      native("nativeRead", "([J)V", reinterpret_cast<void*>(&read_entries)),
      native("nativeSourcesOpen", "(ILjava/lang/String;I)J",
             reinterpret_cast<void*>(&sources_open)),
      native("nativeSourcesRead", "(J[JLjava/lang/Object;)V",
             reinterpret_cast<void*>(&sources_read)),
      native("nativeSourcesClose", "(J)V", reinterpret_cast<void*>(&sources_close)),
      native("nativeTrendWords", "()I", reinterpret_cast<void*>(&trend_words)),
      native("nativeTrendInit", "([J)I", reinterpret_cast<void*>(&trend_init)),
      native("nativeTrendAdd", "([JZIIJI)I", reinterpret_cast<void*>(&trend_add)),
      native("nativeWatchWords", "()I", reinterpret_cast<void*>(&watch_words)),
      native("nativeWatchInit", "([JJ)I", reinterpret_cast<void*>(&watch_init)),
      native("nativeWatchTick", "([J[JJLjava/lang/Object;ZIIJIIIJ)J",
             reinterpret_cast<void*>(&watch_tick)),
      native("nativeTraceOpen", "()J", reinterpret_cast<void*>(&trace_open)),
      native("nativeTraceSupported", "(J)Z", reinterpret_cast<void*>(&trace_supported)),
      native("nativeTraceReading", "(JIIIIIID)I", reinterpret_cast<void*>(&trace_reading)),
      native("nativeTraceClose", "(J)V", reinterpret_cast<void*>(&trace_close)),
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
