// SPDX-License-Identifier: Apache-2.0
// Uses of dev.kesp.Kesp that Kotlin must refuse to compile: each line would
// throw NullPointerException at run time where there is no reading.
import dev.kesp.Kesp

fun main() {
    val next: Int = Kesp.scoreOrNull() + 1
    val why: String? = Kesp.loadError().message
    println("$next $why")
}
