# GoogleTest from Debian's source package, built here with whatever compiler this
# tree uses (for mingw it has to be built from source with the cross compiler).
set(DIFFHAWK_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source tree")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(${DIFFHAWK_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
# Built with the tree's Windows API settings and sanitizers, as the code it tests is.
foreach(library gtest gtest_main gmock gmock_main)
  target_link_libraries(${library} PRIVATE diffhawk_win32 diffhawk_sanitizers)
endforeach()
