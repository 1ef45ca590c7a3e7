# The libraries, the tools and the install tree.
#
# segmix_static is libsegmix.a (segmix::segmix_static): the tools, the tests
# and the benchmarks link it, and it holds the C entry points of
# include/segmix/segmix.h. segmix_shared is libsegmix.so, or segmix.dll with
# its import library on Windows (segmix::segmix). Both are made of the same
# position-independent objects, whose symbols are hidden: the shared library
# exports the C entry points alone. Only the entry points' file (api.cpp) is
# compiled for each, since on Windows the header marks the functions for
# export from the DLL (DEFINE_SYMBOL) and for neither import nor export in the
# static library (SEGMIX_STATIC).
#
# cmake --install puts the tools, the header, both libraries, the CMake package
# (find_package(segmix)) and a pkg-config file (segmix.pc) under the prefix.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

foreach(kind IN ITEMS static shared)
  string(TOUPPER ${kind} type)
  add_library(segmix_${kind} ${type} src/api/api.cpp $<TARGET_OBJECTS:segmix_objects>)
  target_link_libraries(segmix_${kind} PRIVATE $<BUILD_INTERFACE:segmix_flags>)
  target_include_directories(segmix_${kind} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
    PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
  set_target_properties(segmix_${kind} PROPERTIES
    OUTPUT_NAME segmix
    EXPORT_NAME segmix_${kind}
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endforeach()
set_target_properties(segmix_shared PROPERTIES
  EXPORT_NAME segmix
  DEFINE_SYMBOL SEGMIX_BUILDING_DLL
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR})
# A program that links the static library on Windows must not look for the
# functions in a DLL.
target_compile_definitions(segmix_static PUBLIC SEGMIX_STATIC)
# What the layers below the entry points offer the tools, the tests and the
# benchmarks: their headers, in the build tree only.
target_include_directories(segmix_static PUBLIC
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src> $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/generated>)
# A C program is linked by the C driver, which leaves out the C++ runtime that
# the static library needs.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_link_libraries(segmix_static INTERFACE "$<$<LINK_LANGUAGE:C>:stdc++;m>")
endif()
# What a static link needs beside the library, as segmix.pc lists it too
# (Libs.private). The lock's wait sleeps through nanosleep, which MinGW-w64
# keeps in its thread library (winpthread): the compilers of its win32 thread
# model, Debian's default x86_64-w64-mingw32-gcc and g++ among them, do not
# link it by themselves.
set(SEGMIX_PC_LIBS_PRIVATE "-lstdc++ -lm")
if(MINGW)
  target_link_libraries(segmix_static INTERFACE pthread)
  string(APPEND SEGMIX_PC_LIBS_PRIVATE " -lpthread")
endif()
if(WIN32)
  # segmix.dll, carrying its own C++ runtime, so that it needs no other DLL.
  set_target_properties(segmix_shared PROPERTIES PREFIX "")
  if(MINGW)
    target_link_options(segmix_shared PRIVATE -static)
  endif()
endif()

# The Python module (python/segmix.py, ctypes over the shared library) lives
# beside the library that it loads: in the build tree, where the tests import
# it, and in the install tree (lib/ here, bin/ beside segmix.dll on Windows),
# where a program imports it with that folder on PYTHONPATH.
set(segmix_python_module ${PROJECT_BINARY_DIR}/segmix.py)
add_custom_command(OUTPUT ${segmix_python_module}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/python/segmix.py ${segmix_python_module}
  DEPENDS ${PROJECT_SOURCE_DIR}/python/segmix.py)
add_custom_target(segmix_python ALL DEPENDS ${segmix_python_module})
add_dependencies(segmix_shared segmix_python)

# The tools. Each starts at its platform's entry (segmix_entry), which hands
# the command line as UTF-8 to the tool's own code. On Windows that entry is
# wmain, linked with -municode, so that the C runtime gives the command line
# wide: the tools import nothing but KERNEL32.dll and msvcrt.dll.
# The flags every tool answers, --help and --version
# (src/front/process.cpp): the tools' part, not the library's.
add_library(segmix_tool STATIC src/front/process.cpp)
target_link_libraries(segmix_tool PUBLIC segmix_static PRIVATE segmix_flags)
add_library(segmix_entry OBJECT $<IF:$<BOOL:${WIN32}>,src/front/entry_win32.cpp,src/front/entry_posix.cpp>)
target_link_libraries(segmix_entry PUBLIC segmix_static segmix_tool PRIVATE segmix_flags)
if(MINGW)
  target_link_options(segmix_entry INTERFACE -municode)
endif()
add_executable(segmix src/front/main.cpp)
add_executable(segjoin src/front/segjoin.cpp)
# The picture of a phrase (src/view/: placement, reduction, SVG), below the
# front ends; it needs only render/ and wave/.
# The page's style and script, embedded at build time (cmake/embed_text.cmake).
set(page_assets ${PROJECT_BINARY_DIR}/generated/view/page_assets.h)
add_custom_command(OUTPUT ${page_assets}
  COMMAND ${CMAKE_COMMAND} -DOUT=${page_assets}
    "-DFILES=page_css=${PROJECT_SOURCE_DIR}/src/view/page.css\;page_js=${PROJECT_SOURCE_DIR}/src/view/page.js"
    -P ${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake
  DEPENDS src/view/page.css src/view/page.js cmake/embed_text.cmake
  COMMENT "Embedding the page's style and script")
add_library(segmix_view STATIC
  src/view/svg.cpp
  src/view/captions.cpp
  src/view/html.cpp
  src/view/picture_file.cpp
  ${page_assets})
target_include_directories(segmix_view PRIVATE ${PROJECT_BINARY_DIR}/generated)
target_link_libraries(segmix_view PUBLIC segmix_static PRIVATE segmix_flags)
# segmix-batch: the runs of a whole phrase in one process, one per line; and
# segmix-view, which reads the same lines, beside it in one library so that
# either front end can call the other.
add_library(segmix_batch_core STATIC
  src/front/batch.cpp
  src/front/batch_run.cpp
  src/front/batch_outputs.cpp
  src/front/batch_summary.cpp
  src/front/progress.cpp
  src/front/view.cpp)
target_link_libraries(segmix_batch_core PUBLIC segmix_static segmix_view segmix_tool PRIVATE segmix_flags)
add_executable(segmix-batch src/front/batch_main.cpp)
add_executable(segmix-view src/front/view_main.cpp)
target_link_libraries(segmix PRIVATE segmix_entry segmix_flags)
target_link_libraries(segjoin PRIVATE segmix_entry segmix_flags)
target_link_libraries(segmix-batch PRIVATE segmix_batch_core segmix_entry segmix_flags)
target_link_libraries(segmix-view PRIVATE segmix_batch_core segmix_entry segmix_flags)
if(SEGMIX_STATIC_TOOLS AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  foreach(tool IN ITEMS segmix segjoin segmix-batch segmix-view)
    target_link_options(${tool} PRIVATE -static)
  endforeach()
endif()

install(TARGETS segmix segjoin segmix-batch segmix-view RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS segmix_static segmix_shared EXPORT segmix-targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/segmix/segmix.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/segmix)
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/python/segmix.py DESTINATION ${CMAKE_INSTALL_BINDIR})
else()
  install(FILES ${PROJECT_SOURCE_DIR}/python/segmix.py DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

set(segmix_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/segmix)
install(EXPORT segmix-targets NAMESPACE segmix:: DESTINATION ${segmix_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/segmix-config-version.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/segmix-config.cmake
  ${PROJECT_BINARY_DIR}/segmix-config-version.cmake
  DESTINATION ${segmix_cmake_dir})

# segmix.pc finds the prefix from its own place, so the tree can be moved. A
# program linked with its flags finds the shared library where it was
# installed, in any prefix: the flags record the library's folder in it (its
# RUNPATH). Windows has no such record: a program finds segmix.dll beside it.
set(segmix_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(WIN32)
  set(SEGMIX_PC_RPATH "")
else()
  set(SEGMIX_PC_RPATH "-Wl,-rpath,\${libdir} ")
endif()
file(RELATIVE_PATH SEGMIX_PC_TO_PREFIX /prefix/${segmix_pc_dir} /prefix)
string(REGEX REPLACE "/$" "" SEGMIX_PC_TO_PREFIX "${SEGMIX_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/segmix.pc.in ${PROJECT_BINARY_DIR}/segmix.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/segmix.pc DESTINATION ${segmix_pc_dir})

# The readme, the pages it links to (docs/) and the licence: beside bin/ on
# Windows, where a user unpacks the package and looks first; under
# share/doc/segmix elsewhere.
if(WIN32)
  set(segmix_doc_dir .)
else()
  set(segmix_doc_dir ${CMAKE_INSTALL_DOCDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
  DESTINATION ${segmix_doc_dir})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs DESTINATION ${segmix_doc_dir})

# The release package: cpack archives whatever the install rules above install,
# as segmix-<version>-win64.zip for Windows and segmix-<version>-Linux.tar.gz
# for Linux, each holding one folder of the archive's name.
set(SEGMIX_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR} CACHE PATH "Where cpack puts the package")
set(CPACK_PACKAGE_NAME segmix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the segmix authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Renders the notes of a phrase one by one into a growing WAVE output")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_DIRECTORY ${SEGMIX_PACKAGE_DIRECTORY})
set(CPACK_PACKAGE_CHECKSUM SHA256)
if(WIN32)
  # CPack names only MSVC's 64-bit builds win64.
  math(EXPR segmix_bits "8 * ${CMAKE_SIZEOF_VOID_P}")
  set(CPACK_SYSTEM_NAME win${segmix_bits})
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_NAME})
  set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git" "/build/")
include(CPack)
