# The Java side of the host bridge: the mangled host class, from which the bridge's exported
# native names are formed, and a JDK when one is installed (jni.h for the bridge, javac and java
# for the JVM test). Playing needs no JDK: without one the bridge takes the HostServices route.
include("${PROJECT_SOURCE_DIR}/host/cmake/JniNames.cmake")
quillet_jni_mangle(_quillet_host_class_jni "${QUILLET_HOST_CLASS}")
set(QUILLET_HOST_CLASS_JNI "${_quillet_host_class_jni}" CACHE INTERNAL "JNI mangling of QUILLET_HOST_CLASS")
configure_file("${PROJECT_SOURCE_DIR}/host/HostClass.h.in" "${QUILLET_GENERATED_DIR}/quillet/HostClass.h" @ONLY)

find_package(Java 17 COMPONENTS Development Runtime QUIET)
if(Java_JAVAC_EXECUTABLE AND NOT JAVA_HOME AND NOT DEFINED ENV{JAVA_HOME})
  # The JDK that javac belongs to (/usr/bin/javac is a link into it) has the matching jni.h.
  file(REAL_PATH "${Java_JAVAC_EXECUTABLE}" _javac)
  get_filename_component(JAVA_HOME "${_javac}/../.." ABSOLUTE)
endif()
find_package(JNI QUIET)
if(Java_JAVAC_EXECUTABLE AND Java_JAVA_EXECUTABLE AND TARGET JNI::JNI)
  set(QUILLET_HAVE_JDK ON)
else()
  set(QUILLET_HAVE_JDK OFF)
endif()
