// SPDX-License-Identifier: Apache-2.0
using UnityEngine;
using UnityEngine.Events;

namespace Dev.KespApi
{
    // A watcher as a component, for a scene that needs no script of its
    // own: added to any GameObject, it updates a KespWatcher every frame and
    // raises Changed with the score on each report (the first reading, a
    // change of status, a drop, a rise that has held), to whatever the
    // Inspector binds to it. It lives in its own assembly, since the
    // package's main one has no reference to the engine, and so stays
    // testable with the class libraries alone.
    //
    // The watcher is made on the first frame after the component is
    // enabled, with the settings of that moment, and dropped when it is
    // disabled; Restart() makes it afresh with the settings as they are.
    [AddComponentMenu("kesp/Thermal Watcher")]
    [DisallowMultipleComponent]
    public sealed class KespWatcherBehaviour : MonoBehaviour
    {
        [SerializeField, Min(0), Tooltip("How often the watcher reads, in milliseconds (0: every frame).")]
        private int periodMillis = 1000;

        [SerializeField, Min(0), Tooltip("How long a higher score must hold before it is reported, in milliseconds.")]
        private int riseDwellMillis = (int)KespWatcher.DefaultRiseDwellMillis;

        [SerializeField, Tooltip("Read whichever source answers (the driver, else the platform's thermal API), not the driver alone.")]
        private bool anySource = true;

        [SerializeField, Tooltip("Put each reading on the app's system trace's counters too (API 29 and later, while a system trace records the app).")]
        private bool traceReadings;

                [SerializeField, Tooltip("Raised with the score (-2 to 9; 0 without a reading) on each report.")]
        private UnityEvent<int> changed = new UnityEvent<int>();

        private KespWatcher watcher;
        private KespSources sources;
        private KespTrace trace;
        private KespReading last;

        // Raised with the score on each report, as the watcher's own Changed.
        public UnityEvent<int> Changed => changed;

        public int PeriodMillis
        {
            get => periodMillis;
            set => periodMillis = value;
        }

        public int RiseDwellMillis
        {
            get => riseDwellMillis;
            set => riseDwellMillis = value;
        }

        public bool AnySource
        {
            get => anySource;
            set => anySource = value;
        }

        public bool TraceReadings
        {
            get => traceReadings;
            set => traceReadings = value;
        }

        // The clock the watcher reads on: null for the process's monotonic
        // clock. Taken when the watcher is made.
        public IKespClock Clock { get; set; }

        // The watcher the component updates: null until the first frame
        // after it is enabled, and once it is disabled.
        public KespWatcher Watcher => watcher;

        // What the watcher last reported: its status and score, the
        // reading that made the change, and whether it has reported at all.
        public KespStatus Status => watcher != null ? watcher.Status : KespStatus.NotLoaded;

        public int Score => watcher != null ? watcher.Score : 0;

        public KespReading LastReport => last;

        public bool HasReported => watcher != null && watcher.HasReported;

        // Makes the watcher afresh, with the settings as they are now; the
        // next frame reads at once.
        public void Restart()
        {
            Drop();
            Begin();
        }

        private void Begin()
        {
            // A negative setting (from code) is taken as 0: a frame loop
            // must not throw.
            long period = periodMillis > 0 ? periodMillis : 0;
            long dwell = riseDwellMillis > 0 ? riseDwellMillis : 0;
            sources = anySource ? Kesp.Sources() : null;
            watcher = new KespWatcher(period, dwell, Clock, sources);
            if (traceReadings)
            {
                trace = new KespTrace();
                watcher.Trace = trace;
            }
            watcher.Changed += Report;
        }

        private void Report(int score, KespReading reading)
        {
            last = reading;
            changed.Invoke(score);
        }

        private void Drop()
        {
            if (watcher != null)
            {
                watcher.Changed -= Report;
                watcher = null;
            }
            if (sources != null)
            {
                sources.Dispose();
                sources = null;
            }
            if (trace != null)
            {
                trace.Dispose();
                trace = null;
            }
        }

        private void Update()
        {
            if (watcher == null)
            {
                Begin();
            }
            watcher.Update();
        }

        private void OnDisable()
        {
            Drop();
        }
    }
}
