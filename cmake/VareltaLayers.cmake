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

# varelta_add_layer_tests(<target> LIBS <libraries>...)
# One test executable of every *.cpp below the calling folder, each test case registered with CTest.
# Qt tests run on the offscreen platform.
function(varelta_add_layer_tests target)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endfunction()
