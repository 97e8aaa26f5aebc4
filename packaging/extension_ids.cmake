# novra_allowed_origins(IDS OUT): the manifest's "allowed_origins" array for IDS (a list, with
# ";" or "," between ids), as JSON text in OUT. The browser takes only exact origins, and the
# host answers whoever it is started for, so every id must be a whole one (32 letters a to p)
# and nothing that could read as a pattern is ever written.
function(novra_allowed_origins ids out)
  string(REPLACE "," ";" ids "${ids}")
  set(origins "")
  foreach(id IN LISTS ids)
    string(STRIP "${id}" id)
    if(id STREQUAL "")
      continue()
    endif()
    string(LENGTH "${id}" length)
    if(NOT id MATCHES "^[a-p]+$" OR NOT length EQUAL 32)
      message(FATAL_ERROR
        "extension id '${id}' is not 32 letters from a to p: give the id the browser shows "
        "for the extension, never a pattern")
    endif()
    list(APPEND origins "\"chrome-extension://${id}/\"")
  endforeach()
  list(REMOVE_DUPLICATES origins)
  if(origins STREQUAL "")
    message(FATAL_ERROR
      "no extension id: set NOVRA_EXTENSION_IDS to the id(s) the host is for, "
      "for example -DNOVRA_EXTENSION_IDS=<32 letters a to p>")
  endif()
  list(JOIN origins ", " joined)
  set(${out} "[${joined}]" PARENT_SCOPE)
endfunction()
