// SPDX-License-Identifier: Apache-2.0
// A port of lib/core/watch.cpp, held to tests/unit/watch/watch_vectors.csv.
namespace Dev.KespApi
{
    // A port of the library's watcher (kesp_watch_add()), for where the
    // library is not (the Editor, desktop players): the same rules on the
    // same numbers, checked against the library's own test vectors by the
    // package's tests. The scores are the bands' (KespBands, generated from
    // the core's table).
    //
    // For each score the state keeps whether every reading since some time
    // reached it, and since when: a rise to a score is due once that run has
    // lasted the dwell. A score's run is never longer than that of a lower
    // score, so the search for the highest score that has held stops at the
    // first that has not.
    internal sealed class KespWatchMachine
    {
        private const int Scores = KespBands.HighestScore - KespBands.LowestScore + 1;

        private readonly long dwellNanos;
        private readonly long[] heldSince = new long[Scores];
        private uint held;  // bit i: every reading since heldSince[i] scored LowestScore + i or more
        private long lastNanos;
        private bool hasReading;

        internal KespWatchMachine(long riseDwellNanos)
        {
            dwellNanos = riseDwellNanos;
            Reset();
        }

        // The status last reported, as the caller codes it; -1 before the
        // first reading.
        internal int Status { get; private set; }

        // The score last reported; 0 before the first reading.
        internal int Score { get; private set; }

        internal void Reset()
        {
            System.Array.Clear(heldSince, 0, heldSince.Length);
            held = 0;
            lastNanos = 0;
            hasReading = false;
            Status = -1;
            Score = 0;
        }

        // Takes a reading (a status, compared by value, that is a reading
        // when isReading, its score and its time) and returns what changed,
        // as kesp_watch_add() does.
        internal KespWatchEvent Add(bool isReading, int status, int score, long timeNanos)
        {
            if ((isReading && (score < KespBands.LowestScore || score > KespBands.HighestScore)) ||
                (hasReading && timeNanos < lastNanos))
            {
                return KespWatchEvent.Invalid;
            }
            bool first = !hasReading;
            hasReading = true;
            lastNanos = timeNanos;
            if (first || status != Status)
            {
                Status = status;
                Score = isReading ? score : 0;
                held = 0;
                Hold(Score, timeNanos);
                return first ? KespWatchEvent.First : KespWatchEvent.Status;
            }
            if (!isReading)
            {
                return KespWatchEvent.None;
            }
            Hold(score, timeNanos);
            if (score < Score)
            {
                Score = score;
                return KespWatchEvent.Drop;
            }
            int risen = Score;
            for (int next = Score + 1; next <= score; next++)
            {
                int i = next - KespBands.LowestScore;
                if ((held & (1u << i)) == 0 || !Lasted(heldSince[i], timeNanos))
                {
                    break;
                }
                risen = next;
            }
            if (risen == Score)
            {
                return KespWatchEvent.None;
            }
            Score = risen;
            return KespWatchEvent.Rise;
        }

        // Notes that a reading at timeNanos scored `score`: the runs of the
        // scores above it end, and those at or below it that had none begin.
        private void Hold(int score, long timeNanos)
        {
            for (int i = 0; i < Scores; i++)
            {
                uint bit = 1u << i;
                if (KespBands.LowestScore + i > score)
                {
                    held &= ~bit;
                }
                else if ((held & bit) == 0)
                {
                    held |= bit;
                    heldSince[i] = timeNanos;
                }
            }
        }

        // Whether a run that began at `since` has lasted the dwell at `now`,
        // with since <= now: the difference taken unsigned cannot overflow.
        private bool Lasted(long since, long now)
        {
            return unchecked((ulong)now - (ulong)since) >= (ulong)dwellNanos;
        }
    }
}
