// SPDX-License-Identifier: Apache-2.0
using Dev.KespApi;
using UnityEngine;

namespace Dev.KespApi.Samples
{
    // Sets Application.targetFrameRate from the thermal headroom, a few
    // times a second. In the Editor it first starts a replay of one of the
    // scenarios that ship with kesp, so Play mode goes through it, and both
    // its readings and the governor run on the replay's clock, so that at
    // any speed it reads and acts at the scenario's times as on a device.
    public sealed class FrameRateGovernorBehaviour : MonoBehaviour
    {
        [Tooltip("Seconds between two readings (in the Editor, of the replayed scenario).")]
        public float interval = 0.25f;

        [Tooltip("In the Editor: the scenario to replay (KespScenarios.Names), empty for none.")]
        public string editorScenario = "heat-soak";

        [Tooltip("In the Editor: how many times as fast as recorded.")]
        public float editorSpeed = 10;

        private FrameRateGovernor governor;
        private IKespClock clock;
        private long next;

        private void OnEnable()
        {
            if (!Kesp.IsDevice && editorScenario.Length > 0)
            {
                KespReplay.Start(KespRecording.Scenario(editorScenario), editorSpeed);
            }
            clock = Kesp.IsDevice ? (IKespClock)KespStopwatchClock.Instance : KespReplay.Clock;
            governor = new FrameRateGovernor(clock: clock);
            next = clock.NowNanos;
        }

        private void OnDisable()
        {
            if (!Kesp.IsDevice)
            {
                KespReplay.Stop();
            }
        }

        private void Update()
        {
            long now = clock.NowNanos;
            if (now < next)
            {
                return;
            }
            next = now + (long)(interval * 1e9);
            KespReading reading = Kesp.Read();
            int rate = governor.Update(reading);
            if (Application.targetFrameRate != rate)
            {
                Application.targetFrameRate = rate;
                Debug.Log($"kesp: {reading}, trend {governor.Trend.Status}: {rate} fps");
            }
        }
    }
}
