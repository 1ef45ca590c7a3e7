# Installs a build tree into a fresh prefix, or unpacks a release package into
# a fresh folder, and builds and runs C programs against it, through the CMake
# package and, where pkg-config is found, through segmix.pc, as the library
# page says; and runs the page's Python program with the module installed there.
#
#   cmake -DBUILD_DIR=<build tree> -DCONSUMER=<tests/install> -DWORK=<folder>
#         -DGENERATOR=<generator> -DPAGE=<docs/library.md> -DVOICE=<demo/voice.wav>
#         [-DLINK_FLAGS=<flags>] [-DPRELOAD=<library>] -P install_test.cmake
#   cmake -DARCHIVE=<package> ... [-DTOOLCHAIN=<file> -DEMULATOR=<wine>] -P install_test.cmake
#
# The programs: tests/install/consumer.c, and the library page's C program and
# Python program (its first fenced block after the headings "A program in C"
# and "A program in Python"), each run in a folder holding VOICE. LINK_FLAGS
# are the build's own flags for linking programs (the sanitizers' runtimes, in
# a sanitized build); the C programs are linked with them too, and python3
# runs with PRELOAD (the sanitizer's runtime) preloaded. ARCHIVE is a package
# that cpack made (.tar.gz or .zip, holding one folder). With TOOLCHAIN the C
# programs are cross-compiled with that toolchain file and run through
# EMULATOR, with the package's DLLs copied beside them as a user of the DLL
# would; pkg-config and python3 are then not tried.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/script_steps.cmake)
require_variables(install_test.cmake CONSUMER WORK GENERATOR PAGE VOICE)

# The page's program in language: the first fenced block after the heading
# "## <heading>", written to file.
function(page_program heading language file)
  file(READ ${PAGE} text)
  string(FIND "${text}" "\n## ${heading}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${PAGE} has no heading \"## ${heading}\"")
  endif()
  string(SUBSTRING "${text}" ${at} -1 text)
  set(fence "\n```${language}\n")
  string(FIND "${text}" "${fence}" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "${PAGE} has no ${language} block after \"## ${heading}\"")
  endif()
  string(LENGTH "${fence}" skip)
  math(EXPR start "${start} + ${skip}")
  string(SUBSTRING "${text}" ${start} -1 text)
  string(FIND "${text}" "\n```" end)
  string(SUBSTRING "${text}" 0 ${end} program)
  file(WRITE ${file} "${program}\n")
endfunction()

# Runs a page's program in a fresh folder named what, holding the source
# recording; it must end with 0, print what matches expected on standard
# output and leave phrase.wav.
function(check_page_program what expected)
  set(dir ${WORK}/${what})
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir})
  file(COPY ${VOICE} DESTINATION ${dir})
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${dir} RESULT_VARIABLE status
    OUTPUT_FILE ${dir}.out ERROR_FILE ${dir}.err)
  file(READ ${dir}.out out)
  file(READ ${dir}.err err)
  if(NOT status STREQUAL "0" OR NOT out MATCHES "${expected}" OR NOT EXISTS ${dir}/phrase.wav)
    message(FATAL_ERROR "the library page's program (${what}) ended with ${status} and printed:\n${out}\n${err}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
if(DEFINED ARCHIVE)
  # The package holds one folder, the prefix.
  file(ARCHIVE_EXTRACT INPUT ${ARCHIVE} DESTINATION ${WORK}/unpacked)
  file(GLOB prefix ${WORK}/unpacked/*)
  list(LENGTH prefix count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${ARCHIVE} holds ${count} entries at its top, not one folder: ${prefix}")
  endif()
else()
  set(prefix ${WORK}/prefix)
  run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
endif()
foreach(file IN ITEMS include/segmix/segmix.h)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

set(options "")
if(TOOLCHAIN)
  # A toolchain file confines find_package to its own root: point it at the
  # package's CMake files.
  file(GLOB_RECURSE config ${prefix}/segmix-config.cmake)
  get_filename_component(config_dir "${config}" DIRECTORY)
  list(APPEND options -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -Dsegmix_DIR=${config_dir})
endif()
if(DEFINED LINK_FLAGS)
  list(APPEND options "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}")
endif()
page_program("A program in C" c ${WORK}/readme/render.c)
page_program("A program in Python" python ${WORK}/readme/render.py)
set(readme_c_output "note 2: [0-9]+ samples clipped\r?\nphrase.wav: [0-9]+ bytes")
run("configuring the consumer" ${CMAKE_COMMAND} -S ${CONSUMER} -B ${WORK}/build -G ${GENERATOR}
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH=${prefix}
  -DPAGE_PROGRAM=${WORK}/readme/render.c -DCMAKE_INSTALL_PREFIX=${WORK}/installed ${options})
run("building the consumer" ${CMAKE_COMMAND} --build ${WORK}/build)
if(TOOLCHAIN)
  # A program that uses the DLL finds it in its own folder.
  file(GLOB dlls ${prefix}/bin/*.dll)
  file(COPY ${dlls} DESTINATION ${WORK}/build)
  set(exe .exe)
endif()
check_consumer(${WORK}/build/consumer_shared${exe})
check_consumer(${WORK}/build/consumer_static${exe})
check_page_program(readme_cmake "${readme_c_output}" ${EMULATOR} ${WORK}/build/page_program${exe})
if(TOOLCHAIN)
  return()
endif()
# Installed, as the page says to build it, the program still finds the
# shared library in its prefix.
run("installing the consumer" ${CMAKE_COMMAND} --install ${WORK}/build)
check_page_program(readme_installed "${readme_c_output}" ${WORK}/installed/bin/page_program)

find_program(PKG_CONFIG NAMES pkg-config pkgconf)
find_program(CC NAMES cc gcc)
if(PKG_CONFIG AND CC)
  file(GLOB_RECURSE pc ${prefix}/*/segmix.pc)
  get_filename_component(pc_dir "${pc}" DIRECTORY)
  set(ENV{PKG_CONFIG_PATH} ${pc_dir})
  run("pkg-config" ${PKG_CONFIG} --cflags --libs segmix)
  separate_arguments(flags UNIX_COMMAND "${out} ${LINK_FLAGS}")
  run("pkg-config --variable=libdir" ${PKG_CONFIG} --variable=libdir segmix)
  string(STRIP "${out}" libdir)
  # pkg-config's flags alone make a program that finds the library at run
  # time: no rpath of our own, no LD_LIBRARY_PATH.
  run("building with pkg-config's flags" ${CC} -std=c11 -Wall -Wextra -Wpedantic -Wconversion -Werror
    ${CONSUMER}/consumer.c -o ${WORK}/consumer_pc ${flags})
  check_consumer(${WORK}/consumer_pc)
  run("building the page's program with pkg-config's flags" ${CC} -std=c11 -Wall -Wextra -Wpedantic
    -Wconversion -Werror ${WORK}/readme/render.c -o ${WORK}/readme/render_pc ${flags})
  check_page_program(readme_pc "${readme_c_output}" ${WORK}/readme/render_pc)
endif()

# The page's Python program, with the module where it is installed (beside
# the shared library) on PYTHONPATH.
find_program(PYTHON3 python3 HINTS /usr/bin)
file(GLOB_RECURSE module ${prefix}/*/segmix.py)
if(NOT module)
  message(FATAL_ERROR "no segmix.py installed in ${prefix}")
endif()
if(PYTHON3)
  get_filename_component(module_dir "${module}" DIRECTORY)
  set(environment PYTHONPATH=${module_dir} PYTHONDONTWRITEBYTECODE=1)
  if(PRELOAD)
    list(APPEND environment LD_PRELOAD=${PRELOAD} ASAN_OPTIONS=detect_leaks=0)
  endif()
  check_page_program(readme_python "refused: bad_params [^\n]*\n.*\nphrase.wav: [0-9]+ bytes"
    ${CMAKE_COMMAND} -E env ${environment} ${PYTHON3} ${WORK}/readme/render.py)
  # Run again in the same folder, it makes the same phrase, not a longer one.
  file(RENAME ${WORK}/readme_python/phrase.wav ${WORK}/readme_python.first.wav)
  run("the page's Python program, again" ${CMAKE_COMMAND} -E chdir ${WORK}/readme_python
    ${CMAKE_COMMAND} -E env ${environment} ${PYTHON3} ${WORK}/readme/render.py)
  run("comparing the two phrases" ${CMAKE_COMMAND} -E compare_files
    ${WORK}/readme_python.first.wav ${WORK}/readme_python/phrase.wav)
else()
  message(STATUS "python3 was not found: the library page's Python program is not run")
endif()
