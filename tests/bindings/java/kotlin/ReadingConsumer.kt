// SPDX-License-Identifier: Apache-2.0
// A Kotlin app's use of dev.kesp: a reading, one kept for every frame, a
// trend, and a watcher whose listener is a lambda. Kotlin 1.3 converts a
// lambda to a Java interface only where every interface parameter gets one,
// and the Executor is one too: the listener's lambda is named.
import dev.kesp.Kesp
import dev.kesp.KespStatus
import dev.kesp.KespWatcher
import dev.kesp.MutableKespReading
import java.util.concurrent.CountDownLatch
import java.util.concurrent.Executors
import java.util.concurrent.TimeUnit

fun main() {
    val reading = Kesp.read()
    println("${reading.status()} ${reading.score()} ${reading.headroom()}")
    val kept = MutableKespReading()
    val frame = Kesp.read(kept)
    println("${frame.status() == KespStatus.READING} ${kept.score()}")
    println(Kesp.trend().add(kept))

    val executor = Executors.newSingleThreadExecutor()
    val reported = CountDownLatch(1)
    val watcher = Kesp.watch(executor, 50, KespWatcher.Listener { score, change ->
        println("watched $score ${change.status()}")
        reported.countDown()
    })
    try {
        println(reported.await(20, TimeUnit.SECONDS))
    } finally {
        watcher.close()
        executor.shutdown()
    }
}
