// SPDX-License-Identifier: Apache-2.0
// A null passed where the API takes none: Kotlin refuses each line.
import dev.kesp.Kesp
import dev.kesp.KespReading
import dev.kesp.KespWatcher
import java.util.concurrent.Executor

fun refused(executor: Executor, listener: KespWatcher.Listener) {
    Kesp.read(null)
    Kesp.trend().add(null as KespReading?)
    Kesp.watch(null, 1000, listener)
    Kesp.watch(executor, 1000, null)
    Kesp.watch(executor, 1000, 0, null)
    Kesp.sources(null, null, 85000)
    Kesp.sources(null).read(null)
    Kesp.sources(null).watch(executor, 1000, null)
}
