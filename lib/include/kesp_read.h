/* SPDX-License-Identifier: Apache-2.0 */
/*
 * kesp_read: the thermal reading with its reason, and where it is going.
 *
 * libkesp_read.so sits beside libkesp.so and reads the same two entries of
 * the SoC's thermal driver the same way, fresh on every call. Where
 * kesp_score() folds every failure into 0, kesp_read() says why there is no
 * reading, and gives the numbers the score comes from. The trend takes
 * successive readings and estimates how fast the temperature changes and,
 * while it rises, how many seconds are left until the limit in force. The
 * watcher takes them too, and says when the score or the status a listener
 * is told has changed: drops at once, rises once they have held.
 *
 * Temperatures, limits and headroom are in the driver's unit, millidegrees
 * Celsius on the devices the library targets; times are CLOCK_MONOTONIC in
 * nanoseconds, the clock of Java's System.nanoTime() on Android.
 *
 * Nothing here keeps state of its own: a reading, a trend, a watcher, the
 * sources' state and the trace's are the caller's, every call works only on
 * what it is given, from any thread (a trend or a watcher from one thread
 * at a time, as any plain struct; the sources' and the trace's state from
 * any number at once). No call allocates, takes a lock, writes to a stream
 * or changes errno, but kesp_sources_init(), kesp_available() and
 * kesp_trace_init(), which may load libandroid.so.
 *
 * Versions. The structs may grow at their end in later versions, never
 * change what is there. Each call is given the size the caller's header
 * declares (sizeof), as Linux's extensible structs are (openat2's struct
 * open_how): a library newer than the caller's header fills only the fields
 * that header knows; one older fills what it knows, zeroes the rest of the
 * caller's struct, and says in `size` how many bytes it filled. A size was
 * chosen over reserved space for the reading because it costs nothing, puts
 * no cap on what later versions add, and lets either side be the newer.
 * The trend's state is opaque and its estimator's, so a caller's size alone
 * could not let an older binary's state serve a newer estimator: the state
 * is therefore also larger than this version's estimator needs, and every
 * later version works within KESP_TREND_SIZE_V1 bytes. The watcher's state
 * is sized the same way (KESP_WATCH_SIZE_V1). No size is taken above
 * KESP_STRUCT_SIZE_MAX, for any struct here or added later: a call given one
 * refuses it and writes nothing, as openat2 refuses a struct larger than a
 * page (E2BIG), so that a size that is no sizeof (a length gone negative,
 * SIZE_MAX) cannot have a call write past the caller's memory.
 *
 * C99 and C++; nothing but <stdint.h> and <stddef.h>. Every field is a
 * fixed-width integer or a double at an offset that is a multiple of its
 * size, so the layout is the same on every ABI (arm64-v8a, armeabi-v7a,
 * x86, x86_64) and bindings may marshal it by the offsets given below.
 *
 * Alignment. A struct is at an address aligned as its type is: 8 bytes,
 * except on x86, whose ABI aligns these structs to 4. A declared struct, a
 * malloc() and a binding's native allocation all are. The trend's and the
 * watcher's calls refuse a trend, a watcher or a reading at an address that
 * is not (their INVALID answer, nothing written) rather than read it: the
 * check costs a mask, where copying the state aside would cost a copy of it
 * on every call. A binding that keeps a struct in a byte array of its own
 * aligns it, or copies it to an aligned one around each call. The sources'
 * calls likewise refuse a misaligned state (KESP_STATUS_INVALID, nothing
 * written), whose atomics no processor may take unaligned. kesp_read() and
 * kesp_sources_read() fill a reading at any address: they copy it whole.
 */
#ifndef KESP_READ_H
#define KESP_READ_H

/* NOLINTBEGIN(modernize-deprecated-headers,modernize-use-using): a C header */
#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__) || defined(__clang__)
#define KESP_READ_EXPORT __attribute__((visibility("default")))
#else
#define KESP_READ_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The largest size any call of this header takes, for every struct it has
 * and every one a later version adds: 4096 bytes, a page on most systems,
 * fixed for good. A call given a size above it returns its INVALID status
 * and writes nothing. */
#define KESP_STRUCT_SIZE_MAX 4096

/* ---- The reading ---------------------------------------------------- */

/* Why there is, or is not, a reading. The values are fixed for good; later
 * versions only add new ones.
 *
 * A status that a caller does not know (one of a later library than the
 * caller's header or binding) is no reading, and reads as
 * KESP_STATUS_UNREADABLE: the entries opened, but gave nothing this version
 * can use. Every binding takes it so (Java, C#, Unreal): a caller that
 * checks for a reading, or for entries it cannot open, decides the same way
 * on every binding. */
enum kesp_status {
  KESP_STATUS_READING = 0,      /* both entries gave a reading of zero or more */
  KESP_STATUS_MISSING = 1,      /* the entry does not exist (ENOENT, ENOTDIR) */
  KESP_STATUS_REFUSED = 2,      /* the process may not open it: permissions or a
                                   security policy (EACCES, EPERM) */
  KESP_STATUS_UNOPENABLE = 3,   /* open failed for another reason (ENXIO, EMFILE,
                                   ENFILE, ...); `error` says which */
  KESP_STATUS_UNREADABLE = 4,   /* it opened but could not be read (EISDIR for a
                                   directory, EIO, EAGAIN for a FIFO or device
                                   with nothing to read yet); `error` says which */
  KESP_STATUS_NO_NUMBER = 5,    /* its text holds no reading of its format: empty,
                                   not a number, too few fields */
  KESP_STATUS_OUT_OF_RANGE = 6, /* its reading does not fit a signed 32-bit integer */
  KESP_STATUS_NEGATIVE = 7,     /* its reading is below zero: the driver's
                                   "unavailable"; the value is kept */
  KESP_STATUS_INVALID = 8,      /* kesp_read()'s arguments: a null reading, or a size
                                   below KESP_READING_SIZE_V1 or above
                                   KESP_STRUCT_SIZE_MAX; nothing is written */
  KESP_STATUS_NOT_LOADED = 9,   /* never returned by the library: what a binding
                                   reports when libkesp_read.so cannot be loaded */
  KESP_STATUS_NOT_READY = 10    /* the platform's thermal service is not ready yet
                                   (its manager is null): try again later; `error`
                                   is EAGAIN */
};

/* Which entry the status concerns. */
enum kesp_entry {
  KESP_ENTRY_NONE = 0,     /* the status is KESP_STATUS_READING (or INVALID) */
  KESP_ENTRY_SENSOR = 1,   /* the CPU temperature's entry */
  KESP_ENTRY_LIMIT = 2,    /* the thermal limits' entry */
  KESP_ENTRY_PLATFORM = 3, /* the platform's thermal API (kesp_sources_read()) */
  KESP_ENTRY_ZONE = 4      /* the thermal zone a caller opted in to */
};

/* Which source gave a reading (kesp_sources_read()); kesp_read() reads
 * the driver alone. The values are fixed for good; later versions only add
 * new ones, which a binding reads as KESP_SOURCE_NONE. */
enum kesp_source {
  KESP_SOURCE_NONE = 0,              /* no source gave a reading */
  KESP_SOURCE_DRIVER = 1,            /* the SoC driver's two entries */
  KESP_SOURCE_PLATFORM_HEADROOM = 2, /* the platform's thermal headroom (API 31+, or
                                        API 30 through a headroom hook) */
  KESP_SOURCE_PLATFORM_STATUS = 3,   /* the platform's thermal status alone (API 30+) */
  KESP_SOURCE_ZONE = 4               /* a thermal zone, where the caller opted in */
};

/* platform_status when the platform was not asked or gave nothing. The
 * platform's own statuses are -1 (its ERROR) to 6 (SHUTDOWN). */
#define KESP_PLATFORM_STATUS_NONE (-2)

/* One reading: 56 bytes (version 2), 8-byte aligned.
 *
 * offset type    field
 *  0     uint32  size         bytes of this struct the library filled
 *  4     int32   status       enum kesp_status
 *  8     int32   entry        enum kesp_entry: the first entry (sensor first)
 *                             whose own status is not a reading
 * 12     int32   error        errno of the failed open or read (MISSING,
 *                             REFUSED, UNOPENABLE, UNREADABLE), else 0
 * 16     int32   temperature  the sensor's reading when it has one (negative
 *                             ones included), else 0
 * 20     int32   limit        the limit entry's reading likewise, else 0
 * 24     int32   headroom     limit - temperature for a READING, else 0
 * 28     int32   score        what kesp_score() would return for these
 *                             entries: -2 to 9 for a READING, else 0
 * 32     int64   time_ns      CLOCK_MONOTONIC right after the sensor was
 *                             read: when the temperature was taken
 * -- version 2, 56 bytes: a caller passing KESP_READING_SIZE_V1 gets the
 *    40 bytes above, unchanged --
 * 40     int32   source       enum kesp_source: which source gave the
 *                             reading; kesp_read() says DRIVER for a
 *                             READING, else NONE
 * 44     int32   platform_status  the platform's thermal status as last
 *                             asked (-1 to 6), else KESP_PLATFORM_STATUS_NONE
 * 48     double  platform_headroom  the platform's raw headroom as last
 *                             asked (1.0 at its SEVERE threshold): the one a
 *                             headroom reading is scored from (kept while
 *                             the platform answers NaN), or the number it
 *                             refused as OUT_OF_RANGE; else NaN
 *
 * Both entries are read on every call, whatever the first gave, in the
 * order kesp_score() reads them. What each field holds for a reading of
 * another source is said at kesp_sources_read(). A caller's size from 40
 * to 55 bytes gets version 1, and zeroes past it. */
struct kesp_reading {
  uint32_t size;
  int32_t status;
  int32_t entry;
  int32_t error;
  int32_t temperature;
  int32_t limit;
  int32_t headroom;
  int32_t score;
  int64_t time_ns;
  int32_t source;
  int32_t platform_status;
  double platform_headroom;
};

#define KESP_READING_SIZE_V1 40
#define KESP_READING_SIZE_V2 56

/* Fills *reading (the first `size` bytes of it, which must be at least
 * KESP_READING_SIZE_V1 and at most KESP_STRUCT_SIZE_MAX: pass
 * sizeof(struct kesp_reading)) and returns its status. Makes the six
 * system calls kesp_score() makes, an open, a read and a close of each
 * entry, plus the clock read (served without a system call where the
 * platform's vDSO does so, as on Android devices); writes no diagnostic,
 * keeps errno as the caller had it. Never waits for what stands at an
 * entry's path: opened as kesp_score() opens them (kesp.h), a FIFO without
 * a writer reads as NO_NUMBER and one whose writer has written nothing as
 * UNREADABLE with EAGAIN; only an open on a network or FUSE file system can
 * still wait, for its server. Safe from any thread and from a signal
 * handler (POSIX async-signal-safe calls only). */
KESP_READ_EXPORT int32_t kesp_read(struct kesp_reading* reading, size_t size);

/* ---- Sources: the driver, else the platform -------------------------- */

/* A reading from whichever source answers on this device: the driver's
 * entries where they give a reading, else the platform's thermal API
 * (reached only through dlopen of libandroid.so, never linked), else a
 * thermal zone where the caller opted in to one, else none.
 *
 *   - the driver: as kesp_read(); an absent driver is remembered and tried
 *     again at most once a second (KESP_SOURCES_RETRY_NS);
 *   - the platform's headroom, AThermal_getThermalHeadroom() (API 31), or
 *     on API 30 a caller's headroom hook (Java's PowerManager);
 *   - the platform's status alone, AThermal_getCurrentThermalStatus()
 *     (API 30);
 *   - a thermal zone, /sys/class/thermal/thermal_zone<N>/temp for the
 *     first zone whose type file starts with the caller's zone_type.
 *
 * The platform is asked at most once a second (KESP_SOURCES_PERIOD_NS),
 * whatever the number of threads reading, and its answer is kept in
 * between: each ask is a binder call, and the platform's service answers
 * NaN to one asked too often. An app should share one state between all
 * its readers. One reader at a time asks (the one whose atomic
 * compare-and-swap on the next ask's time wins); the others read the
 * answer kept, one atomic 64-bit word, and never wait for the ask. A zone
 * is read on the same schedule, by the same reader. A headroom of NaN
 * keeps the last headroom for up to 10 s, then gives way to the status.
 *
 * The score of a platform headroom h: one step of the scale per
 * KESP_PLATFORM_SCALE / 1.0, so that h = 0.1 is 3000 (3 degrees C on the
 * platform's default scale, where 0.0 lies 30 degrees C below SEVERE), read
 * through the same bands as the driver's: limit = KESP_PLATFORM_SCALE,
 * temperature = h * KESP_PLATFORM_SCALE rounded, headroom = their
 * difference. A platform score is the skin's headroom to SEVERE, not the
 * CPU's to its limit. A status alone maps through a fixed table of
 * headrooms (docs/sources.md): NONE to SHUTDOWN score 7, 3, 1, 0, -1, -2,
 * -2. A headroom below 0, infinite or above 10 is OUT_OF_RANGE. */
#define KESP_PLATFORM_SCALE 30000
#define KESP_SOURCES_PERIOD_NS 1000000000
#define KESP_SOURCES_RETRY_NS 1000000000

/* A caller-owned state for kesp_sources_read(): 512 bytes, 8-byte aligned.
 *
 * offset type    field
 *  0     uint32  size     set by kesp_sources_init(): the caller's size
 *  4     int32   flags    as given to kesp_sources_init()
 *  8     -       state    opaque: 504 bytes
 */
struct kesp_sources {
  uint32_t size;
  int32_t flags;
  uint64_t state[63];
};

#define KESP_SOURCES_SIZE_V1 512

/* kesp_sources_init() flags. */
#define KESP_SOURCES_DRIVER 1   /* read the driver's entries */
#define KESP_SOURCES_PLATFORM 2 /* ask the platform's thermal API */
#define KESP_SOURCES_ZONE 4     /* read the thermal zone named at init */
#define KESP_SOURCES_DEFAULT (KESP_SOURCES_DRIVER | KESP_SOURCES_PLATFORM)

/* A caller's headroom hook, asked in place of AThermal_getThermalHeadroom()
 * where the platform has no such call (API 30), at most once a second;
 * returns the headroom or NaN. */
typedef float (*kesp_headroom_hook)(void* context, int32_t forecast_seconds);

/* Makes *sources a state reading the sources `flags` names; zone_type
 * (with KESP_SOURCES_ZONE) is the prefix of the zone's type, at most 64
 * bytes, matched against thermal_zone0 to thermal_zone255 in order;
 * zone_limit (0 or more) the limit its temperature is scored against (m
 * degrees C). May load libandroid.so (dlopen, RTLD_NOW | RTLD_LOCAL),
 * allocate, open the zones' type files, and make binder calls: acquiring
 * the platform's thermal manager and asking it once, so that the first
 * read has an answer. Returns 0, or KESP_STATUS_INVALID with nothing
 * written for a null state, a size below KESP_SOURCES_SIZE_V1 or above
 * KESP_STRUCT_SIZE_MAX, no flag or an unknown one, or a zone without a
 * type, with a longer one, or with a negative limit. Not thread-safe on
 * the state it makes; errno kept. A state initialised again without
 * kesp_sources_close() keeps what it had acquired for good. */
KESP_READ_EXPORT int32_t kesp_sources_init(struct kesp_sources* sources, size_t size, int32_t flags,
                                           const char* zone_type, int32_t zone_limit);

/* Fills *reading (size as for kesp_read()) from the first source that
 * answers and returns its status. No allocation and no lock; a binder call
 * at most once a second per state, or the zone's file read as often. Safe
 * from any number of threads on one state, not from a signal handler;
 * errno kept. A null or closed state, or a size out of bounds, returns
 * KESP_STATUS_INVALID with nothing written.
 *
 * What each field holds, by source:
 *   - DRIVER: as kesp_read(), platform_status KESP_PLATFORM_STATUS_NONE
 *     and platform_headroom NaN (the platform is not asked for it).
 *   - PLATFORM_HEADROOM: temperature round(h * 30000), limit 30000,
 *     headroom their difference, score through the bands, platform_headroom
 *     h (the kept one while the platform answers NaN), platform_status as
 *     last asked (-1 to 6), time_ns the time of this call, entry NONE.
 *   - PLATFORM_STATUS: the same, with temperature the status table's;
 *     platform_headroom NaN.
 *   - ZONE: temperature the zone's, limit zone_limit, headroom and score
 *     as the driver's; platform_status as last asked, platform_headroom NaN.
 *   - NONE: no source answered. The status, entry and error are the last
 *     source's that the state reads, in the order driver, platform, zone:
 *     entry ZONE with the zone's reason where the state reads a zone, else
 *     entry PLATFORM with the platform's (MISSING with ENOENT: no
 *     libandroid.so; MISSING with ENOSYS: no thermal manager below API 30;
 *     NOT_READY with EAGAIN: a null manager, acquired again at the next
 *     ask; UNREADABLE with EIO: status ERROR alone; NO_NUMBER: NaN with
 *     nothing kept and status ERROR; OUT_OF_RANGE: a headroom outside 0 to
 *     10, or a status this version does not know), else the driver's, as
 *     kesp_read() gives it. temperature, limit, headroom and score are 0,
 *     but a zone's NEGATIVE reading keeps its temperature and limit.
 * A driver whose entries cannot be opened is tried again once
 * KESP_SOURCES_RETRY_NS has passed; one that opens but gives no reading is
 * tried at every read. A state reading the driver alone reads it at every
 * call. */
KESP_READ_EXPORT int32_t kesp_sources_read(struct kesp_sources* sources,
                                           struct kesp_reading* reading, size_t size);

/* kesp_sources_read() with a headroom hook for a platform without the
 * headroom call (API 30); a null hook is none. The hook is called by the
 * reader that asks, on its thread, with forecast_seconds 0; where the
 * platform has the call, it is not called. */
KESP_READ_EXPORT int32_t kesp_sources_read_hooked(struct kesp_sources* sources,
                                                  struct kesp_reading* reading, size_t size,
                                                  kesp_headroom_hook hook, void* context);

/* Releases what kesp_sources_init() acquired: the thermal manager, then
 * libandroid.so (dlclose). A second close, a null state, or a read after
 * close, is harmless (the read returns KESP_STATUS_INVALID). Must not run
 * while another thread reads the same state. */
KESP_READ_EXPORT void kesp_sources_close(struct kesp_sources* sources);

/* Whether kesp answers at all on this device: the source a state with
 * KESP_SOURCES_DEFAULT would read from now, KESP_SOURCE_NONE (0) if none.
 * May load libandroid.so and make binder calls: ask it once, at start. */
KESP_READ_EXPORT int32_t kesp_available(void);

/* ---- The trend ------------------------------------------------------- */

/* What the trend can say after a sample. The values are fixed for good;
 * later versions only add new ones, as with kesp_status. A binding that
 * meets a value it does not know (from a later library than it was built
 * for) reads it as KESP_TREND_NOISY: the sample was taken, and the binding
 * can name no direction for it; it keeps `rate` as the library wrote it
 * and reads `seconds_left` as +infinity. */
enum kesp_trend_status {
  KESP_TREND_RISING = 0,     /* rising towards the limit: `rate` > 0 and
                                `seconds_left` the estimate (0 when the
                                temperature is already at or above it) */
  KESP_TREND_FLAT = 1,       /* neither rising nor falling measurably */
  KESP_TREND_FALLING = 2,    /* falling: `rate` < 0 */
  KESP_TREND_NOISY = 3,      /* no direction can be told from the readings yet:
                                they scatter too much, or the temperature has
                                just changed course */
  KESP_TREND_TOO_FEW = 4,    /* not yet enough samples, or not over a long enough
                                time, for an estimate */
  KESP_TREND_NO_READING = 5, /* the sample had no reading (a status other than
                                READING, or a negative value); it was not taken */
  KESP_TREND_INVALID = 6,    /* a null, misaligned or uninitialised state, one
                                whose opaque state holds what no call leaves
                                there, a size below KESP_TREND_SIZE_V1 or
                                above KESP_STRUCT_SIZE_MAX, or a time not
                                after the previous sample's; nothing was
                                taken */
  KESP_TREND_NOT_LOADED = 7, /* never returned by the library: what a binding
                                reports when libkesp_read.so cannot be loaded */
  KESP_TREND_LEVELLING = 8   /* rising, but levelling off towards a plateau
                                below the limit: `rate` > 0 (the rise now),
                                `seconds_left` +infinity */
};

/* A trend: 1024 bytes, 8-byte aligned, the caller's to allocate.
 *
 * offset type    field
 *  0     uint32  size          set by kesp_trend_init(): the caller's size
 *  4     int32   status        enum kesp_trend_status of the last call
 *  8     double  rate          the temperature's rate of change, driver units
 *                              per second, for RISING, FLAT, FALLING, NOISY,
 *                              LEVELLING; else 0
 * 16     double  seconds_left  for RISING, the estimated seconds until the
 *                              temperature reaches the latest sample's limit
 *                              (see kesp_trend_add()); +infinity for every
 *                              other status
 * 24     -       state         the estimator's, opaque: 1000 bytes
 *
 * Every call on an initialised trend rewrites the result fields, except
 * one that returns KESP_TREND_INVALID, which writes nothing. The state is
 * the caller's memory, so every call checks each field of it that it reads
 * back, however the state got that way (a stray write, a copy of the wrong
 * bytes): one that no call of this library leaves there gets
 * KESP_TREND_INVALID, nothing written, on every call until
 * kesp_trend_init(). */
struct kesp_trend {
  uint32_t size;
  int32_t status;
  double rate;
  double seconds_left;
  uint64_t state[125];
};

#define KESP_TREND_SIZE_V1 1024

/* Makes *trend an empty trend (status TOO_FEW). `size` is
 * sizeof(struct kesp_trend), from KESP_TREND_SIZE_V1 to
 * KESP_STRUCT_SIZE_MAX; the library zeroes the first `size` bytes and keeps
 * `size`. Returns the new status, or KESP_TREND_INVALID (nothing written)
 * for a null or misaligned trend or a size outside that range. */
KESP_READ_EXPORT int32_t kesp_trend_init(struct kesp_trend* trend, size_t size);

/* Takes one sample: the temperature and the limit in force, both in the
 * driver's unit, at time_ns on CLOCK_MONOTONIC, after the previous sample's
 * time. Updates the result fields and returns the status. A negative
 * temperature or limit is no reading (KESP_TREND_NO_READING, not taken).
 * Any sampling rate from about 1 Hz up will do; irregular intervals are
 * fine.
 *
 * The rate is the temperature's, from the readings of the last seconds to
 * minutes, as many as agree on one course: after a load stops or starts,
 * the readings from before no longer count once the new course shows
 * (NOISY meanwhile). The seconds left are counted to the latest sample's
 * limit, so a limit that drops shortens them at once, and are either
 * - the headroom between that limit and the temperature the estimate puts
 *   at the latest sample's time, divided by the rate: while the readings
 *   follow a line, or bend in no way a first-order thermal model explains;
 * - or, where they bend towards a plateau as a heating chip does (the
 *   model dT/dt = (T_inf - T) / tau, fitted to the last minutes, agreeing
 *   with the latest readings), the time the model's curve takes to reach
 *   the limit, tau ln((T_inf - T) / (T_inf - limit)), longer than the
 *   headroom over today's rate; a plateau that the model puts below the
 *   limit is KESP_TREND_LEVELLING, with no estimate. The time constant of
 *   the latest model that held (heating or cooling) is kept, so that after
 *   a change of load the line through the new course places the new
 *   plateau and crossing; after a turn of course every sample since the
 *   turn places them, at a time constant fitted over those samples and
 *   the courses before the turn, each course with a load of its own;
 * - or, where the course turns over and over (three turns within about a
 *   minute: a sawtooth, a load that comes and goes), the headroom over the
 *   rate of the readings of the last half minute or so, across the turns.
 * No estimate can place a plateau from the first seconds of a curve, nor
 * see a load stop before the readings show it: until then it is the line's.
 * seconds_left is 0 only while the latest reading, one of its usual steps
 * on, is at or past the limit; a line ahead of a reading still short of it
 * gives the reading's own headroom over the rate. The precision a direction
 * needs scales with the samples the lines hold, and is lower once the first
 * 40 samples have shown the readings' noise, so that 2 Hz will do.
 *
 * A reading equal to the previous sample's is held rather than taken until
 * the driver's usual refresh (as quick as its readings have lately changed)
 * has passed, so that a driver that refreshes every few seconds, or in
 * whole degrees, is followed at its changes rather than as a staircase; its
 * result is the latest estimate carried on to its time. On a driver that
 * refreshes every 1.5 s or slower, two changes down in a row are FALLING at
 * once. A reading unchanged for eight refreshes (a stuck sensor) is no
 * longer taken, so the lines keep their course until it moves again.
 *
 * Units: the flat band (FLAT while the rate lies within it) is 10 driver
 * units a second, 0.01 degrees a second for a driver in millidegrees, as
 * the thermal entries are. A caller with readings in other units (whole
 * degrees, tenths) scales the temperature and the limit to millidegrees
 * first: a whole-degree reading taken as it is would read a rise of up to
 * 10 degrees a second as FLAT.
 *
 * Times: any two times are subtracted exactly, to the extremes of int64_t.
 * A sample more than an hour (3600 s) after the previous one starts the
 * trend afresh, as kesp_trend_init() leaves it, and is its first sample
 * (KESP_TREND_TOO_FEW): nothing from before the gap says where the
 * temperature is going now. */
KESP_READ_EXPORT int32_t kesp_trend_add(struct kesp_trend* trend, int32_t temperature,
                                        int32_t limit, int64_t time_ns);

/* kesp_trend_add() with a reading's temperature, limit and time; a reading
 * whose status is not KESP_STATUS_READING is not taken
 * (KESP_TREND_NO_READING). A reading whose source (read where its `size`
 * is KESP_READING_SIZE_V2 or more) is not NONE and differs from the last
 * sample's that named one starts the trend afresh, as kesp_trend_init()
 * leaves it, and is its first sample: the sources' scales differ. */
KESP_READ_EXPORT int32_t kesp_trend_add_reading(struct kesp_trend* trend,
                                                const struct kesp_reading* reading);

/* ---- The watcher ----------------------------------------------------- */

/* What a watcher says after a reading: whether it changed what is to be
 * reported, and how. A positive value is a report: `status` and `score`
 * then hold what to report with the reading just given. 0 is nothing to
 * report; a negative value is a call that took nothing.
 *
 * The values are fixed for good; later versions only add values, and keep
 * the rule of the sign: a binding that gets a positive value it does not
 * know reports it as it reports KESP_WATCH_STATUS (the watcher's `status`
 * and `score` with the reading), and one that gets a negative value it
 * does not know treats it as KESP_WATCH_INVALID (nothing taken, nothing to
 * report). A reading status a binding does not know (a later library's) is
 * a status other than READING: the watcher compares statuses by value, so a
 * change to or from it is a change of status, reported with score 0. */
enum kesp_watch_event {
  KESP_WATCH_NONE = 0,       /* nothing to report: the status and the reported
                                score stand (a rise still dwelling, a reading
                                like the last, a repeat of a failure) */
  KESP_WATCH_FIRST = 1,      /* the first reading since kesp_watch_init() */
  KESP_WATCH_STATUS = 2,     /* the reading's status differs from the last
                                reported; the score is the reading's for a
                                READING, else 0 */
  KESP_WATCH_DROP = 3,       /* a READING whose score is below the reported
                                one: reported at once, on that reading */
  KESP_WATCH_RISE = 4,       /* a higher score has held for the rise dwell: the
                                score is the highest that every reading of the
                                last dwell reached */
  KESP_WATCH_INVALID = -1,   /* a null, misaligned or uninitialised watcher, one
                                whose opaque state holds what no call leaves
                                there, a null or misaligned reading, a reading
                                timed before the previous one taken, or a
                                READING whose score is outside -2 to 9; nothing
                                was taken and nothing written */
  KESP_WATCH_NOT_LOADED = -2 /* never returned by the library: what a binding
                                reports when libkesp_read.so cannot be loaded */
};

/* A watcher: 256 bytes, 8-byte aligned, the caller's to allocate. It is fed
 * readings (from kesp_read(), or the caller's own) and says when what a
 * listener should be told changes, on these rules:
 *
 *   - the first reading is reported (FIRST), whatever its status;
 *   - a status other than the last reported one is reported at once
 *     (STATUS), with the reading's score for a READING and 0 for any other
 *     status; the dwell of a rise starts again from that reading;
 *   - a reading with the same status, other than READING, is nothing;
 *   - a READING whose score is below the reported one is reported at once
 *     (DROP), with its score;
 *   - a higher score is reported (RISE) only once every reading for the
 *     rise dwell has reached it: on a reading at time t, the score reported
 *     is the highest s such that every reading from some reading at or
 *     before t - rise_dwell_ns up to this one, all of the same status
 *     READING, scored s or more. A lower reading in between (reported as a
 *     DROP, or not when it is still at or above the reported score) starts
 *     the dwell of every score above it again. A rise dwell of 0 reports a
 *     rise on the reading that shows it.
 *
 * Time is the readings' own `time_ns`, never the clock: a replayed or
 * recorded trace gives the same events at any speed. Readings must come in
 * the order of their times (equal times are allowed); one timed before the
 * previous reading taken is refused (INVALID).
 *
 * offset type    field
 *  0     uint32  size      set by kesp_watch_init(): the caller's size
 *  4     int32   event     enum kesp_watch_event of the last call that took
 *                          a reading
 *  8     int32   status    enum kesp_status last reported; -1 before the
 *                          first reading
 * 12     int32   score     the score last reported: -2 to 9 for a READING,
 *                          0 for any other status and before the first
 *                          reading
 * 16     -       state     the watcher's, opaque: 240 bytes
 *
 * Every call that takes a reading rewrites the result fields; one that
 * returns KESP_WATCH_INVALID writes nothing. As the trend's, the state is
 * larger than this version needs, and every later version works within
 * KESP_WATCH_SIZE_V1 bytes; and as the trend's, it is checked on every
 * call, field by field: one that no call leaves gets KESP_WATCH_INVALID,
 * nothing written, until kesp_watch_init(). */
struct kesp_watch {
  uint32_t size;
  int32_t event;
  int32_t status;
  int32_t score;
  uint64_t state[30];
};

#define KESP_WATCH_SIZE_V1 256

/* The rise dwell that the bindings' watchers take where their caller gives
 * none, in milliseconds: ten seconds. The library itself has no default. */
#define KESP_WATCH_DEFAULT_DWELL_MS 10000

/* Makes *watch a watcher that has seen no reading (event NONE, status -1,
 * score 0), with a rise dwell of rise_dwell_ns nanoseconds (0 or more).
 * `size` is sizeof(struct kesp_watch): at least KESP_WATCH_SIZE_V1 and at
 * most KESP_STRUCT_SIZE_MAX; the library zeroes the first `size` bytes and
 * keeps `size`. Returns KESP_WATCH_NONE, or KESP_WATCH_INVALID with nothing
 * written for a null or misaligned watcher, a size out of those bounds or a
 * negative dwell. */
KESP_READ_EXPORT int32_t kesp_watch_init(struct kesp_watch* watch, size_t size,
                                         int64_t rise_dwell_ns);

/* Takes one reading, with its status, score and time_ns, and its source
 * where its `size` is KESP_READING_SIZE_V2 or more (the other fields are
 * not read), and returns what changed: a positive event is a report of
 * watch->status and watch->score with this reading, KESP_WATCH_NONE nothing
 * to report, KESP_WATCH_INVALID a call that took nothing. A source other
 * than NONE that differs from the last one named is reported as
 * KESP_WATCH_STATUS with the reading's score, and the dwell of a rise
 * starts again from it. Arithmetic only: no system call. */
KESP_READ_EXPORT int32_t kesp_watch_add(struct kesp_watch* watch,
                                        const struct kesp_reading* reading);

/* ---- The system trace ---------------------------------------------- */

/* What kesp_trace_reading() did. The values are fixed for good; later
 * versions only add new ones, which a binding reads as KESP_TRACE_OFF:
 * nothing it can name was written. */
enum kesp_trace_status {
  KESP_TRACE_WRITTEN = 0,     /* the reading's counters were written */
  KESP_TRACE_OFF = 1,         /* the system trace is not recording this app: nothing
                                 written, and no system call made */
  KESP_TRACE_UNSUPPORTED = 2, /* the platform has no trace counters (below API 29,
                                 or no libandroid.so): nothing written */
  KESP_TRACE_INVALID = 3,     /* a null, misaligned, uninitialised or closed state, a
                                 null or misaligned reading, or a trend of a size
                                 below KESP_TREND_SIZE_V1: nothing written */
  KESP_TRACE_NOT_LOADED = 4   /* never returned by the library: what a binding
                                 reports when libkesp_read.so cannot be loaded */
};

/* The seconds-left counter where the trend has no estimate: it is not
 * rising, or its estimate is beyond KESP_TRACE_SECONDS_LEFT_MAX. */
#define KESP_TRACE_NO_SECONDS_LEFT (-1)
/* The longest estimate the counter carries, in seconds (about 31 years);
 * a longer one says no more than that the limit is far off. */
#define KESP_TRACE_SECONDS_LEFT_MAX 1000000000

/* A caller-owned state for kesp_trace_reading(): 64 bytes, 8-byte aligned.
 * It holds the platform's two trace calls, looked up once, so that a
 * reading traced while the trace is off costs a memory read.
 *
 * offset type    field
 *  0     uint32  size       set by kesp_trace_init(): the caller's size
 *  4     int32   supported  1 where the platform has trace counters, else 0
 *  8     -       state      opaque: 56 bytes
 *
 * The counters, one track each in the app's process (docs/trace.md), all
 * whole numbers: "kesp score", "kesp status" (enum kesp_status), "kesp
 * source" (enum kesp_source; NONE for a version 1 reading), "CPU
 * temperature" and "kesp headroom" (the driver's unit), and, with a trend,
 * "kesp seconds_left" in milliseconds, KESP_TRACE_NO_SECONDS_LEFT where
 * there is no estimate. */
struct kesp_trace {
  uint32_t size;
  int32_t supported;
  uint64_t state[7];
};

#define KESP_TRACE_SIZE_V1 64

/* Makes *trace a state for kesp_trace_reading(): loads libandroid.so
 * (dlopen, RTLD_NOW | RTLD_LOCAL, never linked) and looks up
 * ATrace_isEnabled() and ATrace_setCounter() once. `size` is
 * sizeof(struct kesp_trace), from KESP_TRACE_SIZE_V1 to
 * KESP_STRUCT_SIZE_MAX; the library zeroes the first `size` bytes. Returns
 * 1 where the platform has trace counters (API 29 and later), 0 where it
 * has not, or for a null or misaligned state or a size out of bounds (then
 * nothing is written, and a state never initialised is INVALID to every
 * call). Not thread-safe on the state it makes; errno kept. */
KESP_READ_EXPORT int32_t kesp_trace_init(struct kesp_trace* trace, size_t size);

/* Puts one reading, and where `trend` is not null its seconds left, on the
 * counters, in the order listed at struct kesp_trace, while the system
 * trace records this app; the reading's fields as they are, whatever its
 * status. Returns what it did (enum kesp_trace_status). While the trace is
 * off, a call asks ATrace_isEnabled() alone, which reads memory on the
 * platform: no system call, nothing written. No allocation, no lock; safe
 * from any number of threads on one state; errno kept. */
KESP_READ_EXPORT int32_t kesp_trace_reading(struct kesp_trace* trace,
                                            const struct kesp_reading* reading,
                                            const struct kesp_trend* trend);

/* Releases what kesp_trace_init() acquired (dlclose of libandroid.so). A
 * second close, a null state, or a reading traced after close, is harmless
 * (the call returns KESP_TRACE_INVALID). Must not run while another thread
 * traces on the same state. */
KESP_READ_EXPORT void kesp_trace_close(struct kesp_trace* trace);

#ifdef __cplusplus
}
#endif

/* NOLINTEND(modernize-deprecated-headers,modernize-use-using) */

#endif /* KESP_READ_H */
