// SPDX-License-Identifier: Apache-2.0
import java.io.File;
import java.lang.reflect.Method;
import java.net.URL;
import java.net.URLClassLoader;

/**
 * Loads dev.kesp.Kesp from a classes jar through a class loader whose findLibrary, the first step
 * of System.loadLibrary, throws the given Throwable once, then lets the JDK find the library on
 * java.library.path as usual. Makes one call of the given method, then prints its answer, one
 * line for each of two more rounds of every method (score, isAvailable, scoreOrNull and the
 * class of loadError), and how many times the load step ran. A method that throws prints its
 * exception and exits with 1.
 *
 * <p>Usage: LoadStep CLASSES_JAR THROWABLE_CLASS score|or-null|available|load-error
 */
public final class LoadStep {
  private LoadStep() {}

  /** The class loader of Kesp alone, with its load step that fails once. */
  private static final class OnceFailingLoader extends URLClassLoader {
    private final Throwable first;
    private int steps;

    OnceFailingLoader(URL jar, Throwable first) {
      super(new URL[] {jar}, LoadStep.class.getClassLoader());
      this.first = first;
    }

    @Override
    protected String findLibrary(String name) {
      if (steps++ == 0) {
        throw sneaky(first);
      }
      return null;
    }
  }

  // Throws any Throwable from findLibrary, which declares none.
  @SuppressWarnings("unchecked")
  private static <T extends Throwable> RuntimeException sneaky(Throwable e) throws T {
    throw (T) e;
  }

  public static void main(String[] args) throws Exception {
    final Throwable first =
        (Throwable) Class.forName(args[1]).getConstructor(String.class).newInstance("load step");
    final OnceFailingLoader loader =
        new OnceFailingLoader(new File(args[0]).toURI().toURL(), first);
    final Class<?> kesp = Class.forName("dev.kesp.Kesp", false, loader);
    if (kesp.getClassLoader() != loader) {
      throw new IllegalStateException("dev.kesp.Kesp must come from the classes jar alone");
    }
    System.out.println(describe(call(kesp, method(args[2]))));
    for (int round = 0; round < 2; ++round) {
      System.out.println(
          call(kesp, "score")
              + " "
              + call(kesp, "isAvailable")
              + " "
              + call(kesp, "scoreOrNull")
              + " "
              + describe(call(kesp, "loadError")));
    }
    System.out.println("load steps: " + loader.steps);
  }

  private static String method(String command) {
    switch (command) {
      case "score":
        return "score";
      case "or-null":
        return "scoreOrNull";
      case "available":
        return "isAvailable";
      case "load-error":
        return "loadError";
      default:
        throw new IllegalArgumentException("unknown command: " + command);
    }
  }

  private static Object call(Class<?> kesp, String name) throws Exception {
    final Method method = kesp.getMethod(name);
    try {
      return method.invoke(null);
    } catch (java.lang.reflect.InvocationTargetException e) {
      System.out.println(name + "() threw " + e.getCause());
      System.exit(1);
      return null;
    }
  }

  private static String describe(Object answer) {
    return answer instanceof Throwable ? answer.getClass().getName() : String.valueOf(answer);
  }
}
