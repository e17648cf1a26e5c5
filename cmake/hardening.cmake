# The programs are built as Debian builds its packages: fortified libc calls, stack protector and
# stack clash protection, position-independent executables, and relocations read-only after start
# with every symbol bound at load. Only the optimised builds: _FORTIFY_SOURCE needs the optimiser,
# and a Debug build stays plain for the debugger.
#
# What is hardened is each program and every library of this project it links, found when the
# whole project has been read, so that a library or a program added later is covered too. The
# tests and benchmarks link the same hardened libraries but are not PIE-linked or bound at load
# themselves; the fuzzers are a build of their own (fuzz/) and see none of it.
include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)

set(TOLVAR_HARDENING_COMPILE
  # Debian's compiler does not predefine it; others may, with another level.
  -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2
  -fstack-protector-strong -fstack-clash-protection
  # Fortified glibc marks fread and the like as results to be used. The readers pass over short
  # reads on purpose, as their formats say (a short palette, a cut-off last row), and a cast to
  # void does not quiet g++.
  -Wno-unused-result)
set(TOLVAR_HARDENING_LINK -Wl,-z,relro -Wl,-z,now)
set(TOLVAR_OPTIMISED "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")

# A program, with every library of this project that it links (each hardened once).
function(tolvar_harden_program target)
  get_target_property(aliased ${target} ALIASED_TARGET)
  if(aliased)
    set(target ${aliased})
  endif()
  get_target_property(kind ${target} TYPE)
  get_target_property(imported ${target} IMPORTED)
  get_property(done GLOBAL PROPERTY TOLVAR_HARDENED_${target})
  if(imported OR done OR NOT kind MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$")
    return()
  endif()
  set_property(GLOBAL PROPERTY TOLVAR_HARDENED_${target} ON)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${target} PRIVATE "$<${TOLVAR_OPTIMISED}:${TOLVAR_HARDENING_COMPILE}>")
  if(kind STREQUAL EXECUTABLE)
    target_link_options(${target} PRIVATE "$<${TOLVAR_OPTIMISED}:${TOLVAR_HARDENING_LINK}>")
  endif()
  get_target_property(libraries ${target} LINK_LIBRARIES)
  foreach(library IN LISTS libraries)
    if(TARGET ${library})
      tolvar_harden_program(${library})
    endif()
  endforeach()
endfunction()
