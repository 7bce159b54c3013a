// SPDX-License-Identifier: Apache-2.0
// A watcher closed by the plain standard library's use { }, which takes a
// java.io.Closeable: prints whether the watcher is closed afterwards.
import dev.kesp.Kesp
import dev.kesp.KespWatcher
import java.util.concurrent.Executor

fun main() {
    val watcher = Kesp.watch(Executor { it.run() }, 1000, KespWatcher.Listener { _, _ -> })
    watcher.use { println(it.isClosed) }
    println(watcher.isClosed)
}
