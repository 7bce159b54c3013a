using Dev.Kesp;
using UnityEngine;

namespace Dev.Kesp.Samples
{
    // Sets Application.targetFrameRate from the thermal headroom, a few
    // times a second. In the Editor it first starts a replay of one of the
    // scenarios that ship with kesp, so Play mode goes through it.
    public sealed class FrameRateGovernorBehaviour : MonoBehaviour
    {
        [Tooltip("Seconds between two readings.")]
        public float interval = 0.25f;

        [Tooltip("In the Editor: the scenario to replay (KespScenarios.Names), empty for none.")]
        public string editorScenario = "heat-soak";

        [Tooltip("In the Editor: how many times as fast as recorded.")]
        public float editorSpeed = 10;

        private readonly FrameRateGovernor governor = new FrameRateGovernor();
        private float next;

        private void OnEnable()
        {
            if (!Kesp.IsDevice && editorScenario.Length > 0)
            {
                KespReplay.Start(KespRecording.Scenario(editorScenario), editorSpeed);
            }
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
            if (Time.unscaledTime < next)
            {
                return;
            }
            next = Time.unscaledTime + interval;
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
