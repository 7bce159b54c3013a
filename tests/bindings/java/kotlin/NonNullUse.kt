// SPDX-License-Identifier: Apache-2.0
// What the API never gives as null, seen by Kotlin as non-null types: each
// `!!` below is needless, and kotlinc warns of it on its line.
import dev.kesp.Kesp
import dev.kesp.KespWatcher
import dev.kesp.MutableKespReading
import java.util.concurrent.Executor

fun uses(executor: Executor) {
    val reading = Kesp.read()!!
    val mutable = Kesp.read(MutableKespReading())!!
    val trend = Kesp.trend()!!
    println(reading.status()!!)
    println(reading.entry()!!)
    println(mutable.status()!!)
    println(mutable.entry()!!)
    println(mutable.toReading()!!)
    println(trend.add(reading)!!)
    println(trend.add(mutable)!!)
    println(trend.add(45000, 85000, 0L)!!)
    println(trend.status()!!)
    Kesp.watch(executor, 1000, KespWatcher.Listener { _, changed -> println(changed!!) })!!.close()
    Kesp.watch(executor, 1000, 0, KespWatcher.Listener { _, _ -> })!!.close()
    val sources = Kesp.sources(null)!!
    println(sources.read()!!.source()!!)
    println(sources.read(mutable)!!.source()!!)
    println(Kesp.availableSource()!!)
    println(Kesp.sources(null, "cpu", 85000)!!)
    sources.watch(executor, 1000, KespWatcher.Listener { _, _ -> })!!.close()
}
