# The names the outside knows the host by, written once in src/names/host_names.json: the
# indicator window's class and title, the remembered position's registry key and value names,
# and the native-messaging host name. Every build that needs them reads that file here, and each
# consumer escapes them as its own format needs.
#
# novra_host_names(): sets, in the caller, NOVRA_WINDOW_CLASS_NAME, NOVRA_WINDOW_TITLE,
#   NOVRA_POSITION_KEY (single backslashes), NOVRA_POSITION_X_VALUE, NOVRA_POSITION_Y_VALUE and
#   NOVRA_HOST_NAME, each with a _CXX twin escaped for a C++ string literal, and
#   NOVRA_HOST_NAME_JSON, the host name as a JSON string, quotes included. Stops the configure
#   when a name is missing, left over, empty or not printable ASCII, or when the host name is not
#   one the browser takes; the browser's rule leaves nothing in it for a batch file, a file name,
#   a registry key or wixl's -D to escape.
# novra_host_names_header(DIR): writes DIR/names/host_names.h, the names as C++ constants.

set(NOVRA_HOST_NAMES_FILE ${CMAKE_CURRENT_LIST_DIR}/../src/names/host_names.json)
cmake_path(NORMAL_PATH NOVRA_HOST_NAMES_FILE)

function(novra_host_names)
  set(file ${NOVRA_HOST_NAMES_FILE})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(READ ${file} json)
  # JSON member, and the variable it becomes.
  set(members windowClassName WINDOW_CLASS_NAME windowTitle WINDOW_TITLE positionKey POSITION_KEY
      positionXValue POSITION_X_VALUE positionYValue POSITION_Y_VALUE hostName HOST_NAME)
  string(JSON count ERROR_VARIABLE error LENGTH "${json}")
  if(error)
    message(FATAL_ERROR "${file}: ${error}")
  endif()
  list(LENGTH members listed)
  math(EXPR expected "${listed} / 2")
  if(NOT count EQUAL expected)
    message(FATAL_ERROR "${file} holds ${count} members; the build knows ${expected}")
  endif()
  while(members)
    list(POP_FRONT members member variable)
    string(JSON type ERROR_VARIABLE error TYPE "${json}" ${member})
    if(error OR NOT type STREQUAL "STRING")
      message(FATAL_ERROR "${file} holds no string ${member}")
    endif()
    string(JSON value GET "${json}" ${member})
    # Printable ASCII only: a space to a tilde, so that every consumer's escaping is small.
    if(NOT value MATCHES "^[ -~]+$")
      message(FATAL_ERROR "${file}: ${member} is empty or not printable ASCII: '${value}'")
    endif()
    string(REPLACE "\\" "\\\\" escaped "${value}")
    string(REPLACE "\"" "\\\"" escaped "${escaped}")
    set(NOVRA_${variable} "${value}" PARENT_SCOPE)
    set(NOVRA_${variable}_CXX "${escaped}" PARENT_SCOPE)
    if(variable STREQUAL "HOST_NAME")
      set(host "${value}")
      # The same two characters are escaped in JSON as in C++ for printable ASCII.
      set(NOVRA_HOST_NAME_JSON "\"${escaped}\"" PARENT_SCOPE)
    endif()
  endwhile()
  # The browser's rule for a host name: lowercase letters, digits, underscores and dots, neither
  # first nor last nor two together. That keeps it a plain file name and registry key too.
  if(NOT host MATCHES "^[a-z0-9_]+(\\.[a-z0-9_]+)*$")
    message(FATAL_ERROR "${file}: hostName '${host}' is not a name the browser takes")
  endif()
endfunction()

function(novra_host_names_header dir)
  novra_host_names()
  set(NOVRA_HOST_NAMES_SOURCE "src/names/host_names.json")
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../src/names/host_names.h.in
                 ${dir}/names/host_names.h @ONLY)
endfunction()
