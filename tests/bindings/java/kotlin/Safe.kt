// SPDX-License-Identifier: Apache-2.0
// dev.kesp.Kesp from Kotlin as an app would use it, the null of "no
// reading" handled: prints the reading, the next score up, and the class of
// the load error.
import dev.kesp.Kesp

fun main() {
    val reading: Int? = Kesp.scoreOrNull()
    val next: Int = (reading ?: 0) + 1
    println("$reading $next ${Kesp.loadError()?.javaClass?.name}")
}
