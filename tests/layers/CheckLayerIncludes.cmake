# Fails when a file of src/ or tools/ includes a header of a folder above its own, or
# when a file of the four core folders includes Qt. The layers, lowest first:
#   imaging < analysis < detection < output < widgets < scanning < workspace < app
# tools/ uses the core only (the icon renderer, a build step, may use Qt).
# Run as: cmake -DSOURCE_DIR=<project> -P CheckLayerIncludes.cmake
set(layers imaging analysis detection output widgets scanning workspace app)
set(core_layers imaging analysis detection output)

file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/tools/*.h ${SOURCE_DIR}/tools/*.cpp)

set(violations "")
foreach(file IN LISTS files)
  if(file MATCHES "^tools/")
    set(own_rank 3) # may use the core, nothing of the window
    set(own "tools")
  elseif(file MATCHES "^src/([a-z]+)/")
    set(own ${CMAKE_MATCH_1})
    list(FIND layers ${own} own_rank)
    if(own_rank EQUAL -1)
      continue()
    endif()
  else()
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS includes)
    if(line MATCHES "#[ \t]*include[ \t]*\"([a-z]+)/")
      list(FIND layers ${CMAKE_MATCH_1} rank)
      if(rank GREATER own_rank)
        string(APPEND violations "  ${file} (${own}) includes ${CMAKE_MATCH_1}: ${line}\n")
      endif()
    elseif(line MATCHES "#[ \t]*include[ \t]*<(Q[A-Za-z]*)>" AND own_rank LESS_EQUAL 3 AND NOT own STREQUAL "tools")
      string(APPEND violations "  ${file} (${own}) includes Qt: ${line}\n")
    endif()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Includes that run up the layers:\n${violations}")
endif()
list(LENGTH files checked)
message(STATUS "${checked} files, every include points down the layers")
