// SPDX-License-Identifier: Apache-2.0
package androidx.annotation;

import java.lang.annotation.ElementType;
import java.lang.annotation.Retention;
import java.lang.annotation.RetentionPolicy;
import java.lang.annotation.Target;

/**
 * Compile-only stand-in for the annotation of the same name, so that dev.kesp.Kesp can mark what
 * may be null without depending on anything. It is never packed: the class file of Kesp only
 * names it (CLASS retention), which Kotlin reads as a nullable type whether or not the app has the
 * annotation on its class path, and an app that has it keeps its own copy.
 */
@Retention(RetentionPolicy.CLASS)
@Target({ElementType.METHOD, ElementType.PARAMETER, ElementType.FIELD})
public @interface Nullable {}
