# Precompiled headers. JSON (nlohmann), fmt and GoogleTest are the heaviest headers of the tree:
# parsed alone under the sanitizer flags they take about 4, 1.3 and 3 s of compiler time, and
# most translation units include one or more of them. Each target with three or more C++ sources
# parses them once, into its own precompiled header (built with exactly that target's flags),
# and its sources load that instead of parsing the text again: a framework source takes a third
# to two fifths less compiler time; a small source that needs none of them pays about 2 s to
# load it, and the header itself costs about as much as two sources save.
#
#   lumo_precompile_heavy_headers()   once, after every target is defined

# The targets of `dir` and of every directory below it.
function(lumo_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    lumo_collect_targets(${subdir} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(lumo_precompile_heavy_headers)
  lumo_collect_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.(cpp|cc)$")
    list(LENGTH sources count)
    # Fewer sources gain nothing: the precompiled header costs them about as much as it saves.
    if(count LESS 3)
      continue()
    endif()
    set(headers <nlohmann/json.hpp> <fmt/format.h>)
    get_target_property(links ${target} LINK_LIBRARIES)
    if(links MATCHES "GTest::")
      list(APPEND headers <gtest/gtest.h>)
    endif()
    list(TRANSFORM headers REPLACE "(.+)" "$<$<COMPILE_LANGUAGE:CXX>:\\1>")
    target_precompile_headers(${target} PRIVATE ${headers})
  endforeach()
endfunction()
