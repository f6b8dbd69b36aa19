# The layers of src/ and their test executables are made the same way; these two functions say how.

# varelta_add_layer(<target> DEPENDS <libraries>...)
# A static library of every source below the calling folder, or an interface target while the layer
# is still empty, so the layers above can link it either way. Resources are added by the caller with
# qt_add_resources(<target> ...), which keeps them in a static build without Q_INIT_RESOURCE.
function(varelta_add_layer target)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(sources)
    add_library(${target} STATIC ${sources})
    set(usage PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(usage INTERFACE)
  endif()
  target_include_directories(${target} ${usage} ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} ${usage} ${ARG_DEPENDS})
endfunction()

# varelta_add_layer_tests(<target> LIBS <libraries>... [LONG <Suite.Test> <seconds> ...]
#                         [KILLS <Suite.Test> <seconds> ...])
# One test executable of every *.cpp below the calling folder, each test case registered with CTest.
# Qt tests run on the offscreen platform. LONG names the long child-process tests, each with its
# timeout: they start first (a fresh clone has no timings for CTest to order by) and each holds a
# few of CTest's processor slots, so that the short tests around it cannot starve its children.
# KILLS are long tests that kill children again and again: they also take the lock "kill-tests",
# so that two of them never share the machine.
function(varelta_add_layer_tests target)
  cmake_parse_arguments(ARG "" "" "LIBS;LONG;KILLS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  set(long_names "")
  foreach(kind LONG KILLS)
    set(specs ${ARG_${kind}})
    set(lock "")
    if(kind STREQUAL "KILLS")
      set(lock RESOURCE_LOCK kill-tests)
    endif()
    while(specs)
      list(POP_FRONT specs name seconds)
      list(APPEND long_names ${name})
      gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER ${name}
                           PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT ${seconds} COST 1000
                                      PROCESSORS 3 ${lock})
    endwhile()
  endforeach()
  if(long_names)
    list(JOIN long_names ":" excluded)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${excluded}"
                         PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
  endif()
endfunction()
