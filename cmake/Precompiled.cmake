# Precompiled headers, and what keeps them safe with ccache. Included by the top CMakeLists.txt
# after ks_warnings; ks_date_keys runs last, over every target.

# Precompiled standard, glm and epoxy headers: most of what each source parses. Only outside
# headers go in, so a source that misses an include of ours still fails to build.
option(KS_PCH "Build with precompiled headers" ON)
set(KS_PCH_HEADERS algorithm array atomic chrono cmath cstdint filesystem fstream functional map memory
    mutex optional set sstream string unordered_map utility vector glm/glm.hpp epoxy/gl.h)
# ks_precompile(<target> [<more headers>]) gives the target those headers precompiled, for C++;
# ks_precompile_reuse(<target> <other>) gives it the other target's (the same flags).
function(ks_precompile target)
  if(NOT KS_PCH)
    return()
  endif()
  set(headers)
  foreach(header ${KS_PCH_HEADERS} ${ARGN})
    list(APPEND headers "$<$<COMPILE_LANGUAGE:CXX>:<${header}>>")
  endforeach()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
function(ks_precompile_reuse target other)
  if(KS_PCH)
    target_precompile_headers(${target} REUSE_FROM ${other})
  endif()
endfunction()
# ccache keeps a compile that reads a precompiled header only when told to overlook __DATE__ and
# __TIME__ (scripts/setup sets that sloppiness), and a clang one only without the header's
# timestamps. So that a cached object never carries another day's date, every source of ours that
# reads those macros gets the day of the configure in its command line (ks_date_keys, at the end):
# the day is part of its cache key, and a new day's configure compiles it again.
if(KS_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
endif()
string(TIMESTAMP KS_CONFIGURE_DAY "%Y%m%d")
# ks_uses_date(<source> <var>) sets var when the source reads __DATE__ or __TIME__.
function(ks_uses_date source var)
  file(STRINGS ${source} uses REGEX "__DATE__|__TIME__" LIMIT_COUNT 1)
  if(uses)
    set(${var} TRUE PARENT_SCOPE)
  else()
    set(${var} FALSE PARENT_SCOPE)
  endif()
endfunction()
function(ks_date_keys dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source ${sources})
      if(NOT IS_ABSOLUTE ${source})
        set(source ${source_dir}/${source})
      endif()
      if(source MATCHES "\\.(cpp|c)$")
        ks_uses_date(${source} uses)
        if(uses)
          set_property(SOURCE ${source} TARGET_DIRECTORY ${target} APPEND PROPERTY
            COMPILE_DEFINITIONS KS_CONFIGURE_DAY=${KS_CONFIGURE_DAY})
        endif()
      endif()
    endforeach()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    ks_date_keys(${subdir})
  endforeach()
endfunction()
# GCC before 13 drops the diagnostic pragmas of a header when it is precompiled, so the three
# warnings that libstdc++'s string code switches off for itself come out of the string
# copies it inlines, wrongly in every case seen. They go off with precompiled headers; clang and
# the address sanitizer still check bounds.
if(KS_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(ks_warnings INTERFACE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
endif()
