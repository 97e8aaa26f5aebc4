# The warning flags of every target of ours, held by one interface target that each links
# privately: warnings are errors. GoogleTest and the system's libraries keep their own.
if(NOT TARGET novra_warnings)
  add_library(novra_warnings INTERFACE)
  target_compile_options(novra_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Werror)
endif()
