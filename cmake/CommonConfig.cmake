# cr_common: the build settings every target of ours carries (libraries,
# programs, tests, benches). cr_link_common() links it into each of them once
# every folder has been added, so a new target cannot miss it.
add_library(cr_common INTERFACE)
target_compile_features(cr_common INTERFACE cxx_std_20)
target_compile_options(cr_common INTERFACE -Wall -Wextra)
# Qt 6.4 knows no newer deprecation level than its own.
target_compile_definitions(cr_common INTERFACE QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_DISABLE_DEPRECATED_BEFORE=0x060400)
# CI builds refuse warnings; read at every configure, so a build folder shared
# with local runs follows the environment of the last configure.
if("$ENV{CI}" STREQUAL "true")
  target_compile_options(cr_common INTERFACE -Werror)
endif()

# Links cr_common into every compiled target defined in `dir` and below.
function(cr_link_common dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      target_link_libraries(${t} PRIVATE cr_common)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(d ${subdirs})
    cr_link_common(${d})
  endforeach()
endfunction()
