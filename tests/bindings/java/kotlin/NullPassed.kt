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
}
