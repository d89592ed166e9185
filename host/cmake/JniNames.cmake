# quillet_jni_mangle(<out> <class>): the JNI short-name mangling of a Java class name given in slash
# form ("com/quillet/game/AppActivity" -> "com_quillet_game_AppActivity"): '_' becomes "_1", '$'
# "_00024", '/' "_". Only ASCII names are accepted here (the game's own mangling handles any
# name and is checked against this one when the bridge is compiled).
function(quillet_jni_mangle out class)
  if(NOT class MATCHES "^([A-Za-z_$][A-Za-z0-9_$]*/)*[A-Za-z_$][A-Za-z0-9_$]*$")
    message(FATAL_ERROR "QUILLET_HOST_CLASS must be a Java class name in slash form made of ASCII letters, "
                        "digits, '_' and '$' (for example com/quillet/game/AppActivity); got '${class}'")
  endif()
  string(REPLACE "_" "_1" mangled "${class}")
  string(REPLACE "$" "_00024" mangled "${mangled}")
  string(REPLACE "/" "_" mangled "${mangled}")
  set(${out} "${mangled}" PARENT_SCOPE)
endfunction()
