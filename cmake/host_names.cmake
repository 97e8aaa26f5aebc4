# novra_host_names(): reads the names the host is known by from src/channel/host_names.h, their one
# written copy, and sets NOVRA_HOST_NAME (the native-messaging name) and NOVRA_POSITION_KEY (the
# remembered position's key under HKEY_CURRENT_USER, with single backslashes) in the caller.
# Stops the configure when the header no longer holds one of them in its one-line form.
function(novra_host_names)
  set(header ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../src/channel/host_names.h)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
  file(STRINGS ${header} lines REGEX "^inline constexpr (char|wchar_t) k[A-Za-z]+\\[\\] = L?\".*\";$")
  foreach(wanted kHostName kPositionKey)
    set(found "")
    foreach(line IN LISTS lines)
      if(line MATCHES "^inline constexpr (char|wchar_t) ${wanted}\\[\\] = L?\"(.*)\";$")
        set(found "${CMAKE_MATCH_2}")
      endif()
    endforeach()
    if(found STREQUAL "")
      message(FATAL_ERROR "${header} holds no ${wanted}")
    endif()
    # A C++ literal's doubled backslash is one backslash of the name.
    string(REPLACE "\\\\" "\\" found "${found}")
    set(${wanted} "${found}")
  endforeach()
  set(NOVRA_HOST_NAME "${kHostName}" PARENT_SCOPE)
  set(NOVRA_POSITION_KEY "${kPositionKey}" PARENT_SCOPE)
endfunction()
