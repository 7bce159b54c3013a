// SPDX-License-Identifier: Apache-2.0
using System;
using System.Threading;

namespace Dev.KespApi
{
    // KespTraceStatus, the library's, is generated from kesp_read.h
    // (KespReadApi.cs, in the packed package).

    // Readings on the app's own system trace: the score, the status, the
    // source, the temperature, the headroom and, with a trend, the seconds
    // left, each a counter track of the app's process beside its frames,
    // while a system trace records the app (API 29 and later; the package's
    // docs name the tracks). Share one instance between threads; Dispose()
    // waits for readings under way, and one traced after it is Invalid.
    // While the trace is off, a reading traced costs a memory read and
    // writes nothing. Nothing throws.
    //
    // In the Editor and on desktop players there is no such trace: every
    // reading is Unsupported.
    public sealed class KespTrace : IDisposable
    {
#if UNITY_ANDROID && !UNITY_EDITOR
        // Readings share the native state, which the library only reads;
        // Dispose() alone takes it whole, since it must not be freed under one.
        private readonly ReaderWriterLockSlim gate = new ReaderWriterLockSlim();
        private IntPtr state;
        private readonly bool opened;
#endif

        public KespTrace()
        {
#if UNITY_ANDROID && !UNITY_EDITOR
            bool supported;
            state = KespNative.TraceOpen(out supported);
            opened = state != IntPtr.Zero;
            IsSupported = supported;
#endif
        }

        // Whether this device has trace counters at all, asked once.
        public bool IsSupported { get; }

        // Puts the reading, and with a trend its seconds left, on the
        // counters while a system trace records the app.
        public KespTraceStatus Reading(KespReading reading, KespTrend trend = null)
        {
#if UNITY_ANDROID && !UNITY_EDITOR
            gate.EnterReadLock();
            try
            {
                if (state == IntPtr.Zero)
                {
                    return opened ? KespTraceStatus.Invalid : KespTraceStatus.NotLoaded;
                }
                int code = KespNative.TraceReading(state, reading, trend);
                return code >= 0 && code <= KespLayout.HighestTrace ? (KespTraceStatus)code : KespTraceStatus.Off;
            }
            finally
            {
                gate.ExitReadLock();
            }
#else
            return KespTraceStatus.Unsupported;
#endif
        }

        // Releases the native state once every reading under way has ended;
        // may be called more than once, from any thread.
        public void Dispose()
        {
#if UNITY_ANDROID && !UNITY_EDITOR
            gate.EnterWriteLock();
            try
            {
                if (state != IntPtr.Zero)
                {
                    KespNative.TraceClose(state);
                    state = IntPtr.Zero;
                }
            }
            finally
            {
                gate.ExitWriteLock();
            }
#endif
        }
    }
}
