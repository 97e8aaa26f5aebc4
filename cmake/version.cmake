# The release's version, written once in the top-level VERSION file: the host's exe, the MSI
# and the extension's package carry it (./run package --version stamps another on all three).
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/../VERSION" NOVRA_DEFAULT_VERSION LIMIT_COUNT 1)

# novra_check_version(VALUE MAJOR_MAX MINOR_MAX BUILD_MAX PREFIX): VALUE must be
# major.minor.build in decimal, each part at most its bound; sets PREFIX_MAJOR, PREFIX_MINOR and
# PREFIX_BUILD in the caller, or stops the configure with a message naming the bounds. The exe's
# version resource holds 16-bit parts; Windows Installer bounds major and minor to 255.
function(novra_check_version value major_max minor_max build_max prefix)
  set(ok FALSE)
  if(value MATCHES "^(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)$")
    set(major ${CMAKE_MATCH_1})
    set(minor ${CMAKE_MATCH_2})
    set(build ${CMAKE_MATCH_3})
    # Compared as numbers only once short enough not to overflow.
    string(LENGTH "${value}" length)
    if(length LESS 18 AND NOT major GREATER major_max AND NOT minor GREATER minor_max
       AND NOT build GREATER build_max)
      set(ok TRUE)
    endif()
  endif()
  if(NOT ok)
    message(FATAL_ERROR "NOVRA_VERSION '${value}' is not major.minor.build "
      "(at most ${major_max}.${minor_max}.${build_max})")
  endif()
  set(${prefix}_MAJOR ${major} PARENT_SCOPE)
  set(${prefix}_MINOR ${minor} PARENT_SCOPE)
  set(${prefix}_BUILD ${build} PARENT_SCOPE)
endfunction()
