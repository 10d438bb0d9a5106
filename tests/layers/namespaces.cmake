# Fails when a source file of src/<folder> opens a namespace other than
# rotela::<folder> or one nested in it: a call site then tells from the name
# which layer it calls. Anonymous namespaces are free, and aliases
# (namespace fs = ...) and using-directives open nothing. rotela itself counts
# as another namespace: write rotela::<folder> in one opening.
#   cmake -DSOURCES=<folder holding src/> -P namespaces.cmake
# Comments, string and character literals are read past as whole tokens, so
# that a brace or a namespace in them counts for nothing.

# The tokens: a string literal, a character literal (one character or one
# escape, so that 1'000 is no literal), a comment of either kind, a
# namespace's opening (its name, empty for an anonymous one), a brace.
set(token_pattern
  "\"([^\"\\\\\n]|\\\\.)*\""
  "'(\\\\.[^'\n]*|[^'\\\\\n])'"
  "//[^\n]*"
  "/\\*([^*]|\\*+[^*/])*\\*+/"
  "namespace[ \t\n]+[A-Za-z_][A-Za-z0-9_:]*[ \t\n]*{"
  "namespace[ \t\n]*{"
  "[{}]")
list(JOIN token_pattern "|" token_pattern)

file(GLOB_RECURSE files RELATIVE "${SOURCES}" "${SOURCES}/src/*.cc" "${SOURCES}/src/*.h")
set(found "")
foreach(file IN LISTS files)
  if(NOT file MATCHES "^src/([^/]+)/")
    continue()
  endif()
  set(own "rotela::${CMAKE_MATCH_1}")
  file(READ "${SOURCES}/${file}" text)
  if(NOT text MATCHES "namespace")
    continue()
  endif()
  # Semicolons would split the token list; no token needs them.
  string(REPLACE ";" " " text "${text}")
  string(REGEX MATCHALL "${token_pattern}" tokens "${text}")
  # The namespace of each open brace, innermost last ("-" outside any named one).
  set(stack "-")
  foreach(token IN LISTS tokens)
    if(token STREQUAL "}")
      list(LENGTH stack depth)
      if(depth GREATER 1)
        list(POP_BACK stack)
      endif()
      continue()
    endif()
    list(GET stack -1 outer)
    if(token STREQUAL "{")
      list(APPEND stack "${outer}")
    elseif(token MATCHES "^namespace[ \t\n]*{$")
      list(APPEND stack "${outer}")
    elseif(token MATCHES "^namespace[ \t\n]+([A-Za-z0-9_:]+)")
      set(name "${CMAKE_MATCH_1}")
      if(NOT outer STREQUAL "-")
        set(name "${outer}::${name}")
      endif()
      if(NOT name STREQUAL own AND NOT name MATCHES "^${own}::")
        string(APPEND found "\n  ${file}: opens ${name}")
      endif()
      list(APPEND stack "${name}")
    endif()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "namespaces outside their folder's (a file of src/x opens rotela::x):${found}")
endif()
message(STATUS "each file of src/<folder> opens rotela::<folder> only")
