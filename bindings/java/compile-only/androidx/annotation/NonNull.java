// SPDX-License-Identifier: Apache-2.0
package androidx.annotation;

import java.lang.annotation.ElementType;
import java.lang.annotation.Retention;
import java.lang.annotation.RetentionPolicy;
import java.lang.annotation.Target;

/**
 * Compile-only stand-in for the annotation of the same name, so that the classes of dev.kesp can
 * mark what is never null without depending on anything. It is never packed: a class file only
 * names it (CLASS retention), which Kotlin reads as a non-null type whether or not the app has the
 * annotation on its class path, and an app that has it keeps its own copy.
 */
@Retention(RetentionPolicy.CLASS)
@Target({ElementType.METHOD, ElementType.PARAMETER, ElementType.FIELD})
public @interface NonNull {}
