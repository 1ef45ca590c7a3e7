# Checks the two release packages, each unpacked into a fresh folder.
#
#   cmake -DCHECK=contents -DZIP=<.zip> -DTARBALL=<.tar.gz> -DOBJDUMP=<objdump>
#         -DSTATIC_TOOLS=<ON|OFF> -DSOURCE_DIR=<source tree> -DWORK=<folder>
#         -P package_test.cmake
#   cmake -DCHECK=demo -DZIP=... -DTARBALL=... -DEMULATOR=<wine>
#         -DSOURCE_DIR=... -DWORK=... -P package_test.cmake
#   cmake -DCHECK=pkgconfig -DZIP=... -DTARBALL=... -DCONSUMER=<tests/install>
#         -DMINGW_CC=<C compiler> -DEMULATOR=<wine> -DSOURCE_DIR=... -DWORK=...
#         -P package_test.cmake
#
# contents: each package holds one folder of its own name, and in it the
# tools, the libraries, the Python module beside the shared one, the header,
# the CMake package and segmix.pc, the readme, its pages and the licence; the Windows
# executables import KERNEL32.dll and msvcrt.dll alone and the DLLs no DLL but
# those that Windows itself has; and (with STATIC_TOOLS) the Linux tools need
# no shared library. OBJDUMP reads both PE and ELF files (MinGW-w64's does).
#
# demo: the demo phrase (demo/render_phrase.cmake) rendered with the Windows
# package's segmix.exe and segjoin.exe through EMULATOR and with the Linux
# package's segmix and segjoin: the header, data and WAVE files must be the
# same byte for byte.
#
# pkgconfig: the install test's C program (CONSUMER/consumer.c) linked
# statically against each package's libsegmix.a with no flags but what
# `pkg-config --static` reads from the package's segmix.pc: for Windows with
# MINGW_CC (Debian's default x86_64-w64-mingw32-gcc, of the win32 thread
# model) and run through EMULATOR, for Linux with this machine's cc.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../script_steps.cmake)
require_variables(package_test.cmake CHECK ZIP TARBALL SOURCE_DIR WORK)
require_files(package_test.cmake "cpack makes it (cmake --workflow --preset package)" "${ZIP}" "${TARBALL}")
if(NOT DEFINED ENV{WINEDEBUG})
  set(ENV{WINEDEBUG} "-all")
endif()

file(REMOVE_RECURSE "${WORK}")

# Unpacks archive into WORK/<name> and sets out_top to the one folder in it,
# which must bear the archive's name.
function(unpack archive name out_top)
  file(ARCHIVE_EXTRACT INPUT "${archive}" DESTINATION "${WORK}/${name}")
  file(GLOB top RELATIVE "${WORK}/${name}" "${WORK}/${name}/*")
  get_filename_component(file_name "${archive}" NAME)
  string(REGEX REPLACE "(\\.zip|\\.tar\\.gz)$" "" folder "${file_name}")
  if(NOT top STREQUAL folder)
    message(FATAL_ERROR "${file_name} should hold the one folder ${folder}, not: ${top}")
  endif()
  set(${out_top} "${WORK}/${name}/${folder}" PARENT_SCOPE)
endfunction()

if(CHECK STREQUAL "contents")
  if(NOT OBJDUMP)
    message(FATAL_ERROR "package_test.cmake: pass -DOBJDUMP=... before -P")
  endif()
  unpack("${ZIP}" windows windows)
  unpack("${TARBALL}" linux linux)

  # What each holds, as paths relative to its folder (the Linux library folder
  # is lib, or lib64 on some systems).
  set(windows_files
    bin/segmix.exe bin/segjoin.exe bin/segmix-batch.exe bin/segmix-view.exe bin/segmix.dll
    bin/segmix.py lib/libsegmix.dll.a lib/libsegmix.a include/segmix/segmix.h
    lib/cmake/segmix/segmix-config.cmake lib/cmake/segmix/segmix-config-version.cmake
    lib/cmake/segmix/segmix-targets.cmake lib/pkgconfig/segmix.pc
    README.md docs/messages.md docs/library.md docs/demo-page.png LICENSE)
  set(linux_files
    bin/segmix bin/segjoin bin/segmix-batch bin/segmix-view
    lib*/libsegmix.so lib*/segmix.py lib*/libsegmix.a include/segmix/segmix.h
    lib*/cmake/segmix/segmix-config.cmake lib*/cmake/segmix/segmix-config-version.cmake
    lib*/cmake/segmix/segmix-targets.cmake lib*/pkgconfig/segmix.pc
    share/doc/segmix/README.md share/doc/segmix/docs/messages.md share/doc/segmix/docs/library.md
    share/doc/segmix/docs/demo-page.png share/doc/segmix/LICENSE)
  set(failures "")
  foreach(platform IN ITEMS windows linux)
    foreach(pattern IN LISTS ${platform}_files)
      file(GLOB found "${${platform}}/${pattern}")
      if(NOT found)
        string(APPEND failures "the ${platform} package has no ${pattern}\n")
      endif()
    endforeach()
    # The documents and the Python module are the source tree's own.
    foreach(document IN ITEMS README.md docs/library.md LICENSE python/segmix.py)
      get_filename_component(name "${document}" NAME)
      file(GLOB_RECURSE found "${${platform}}/${name}")
      foreach(file IN LISTS found)
        execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${file}" "${SOURCE_DIR}/${document}"
          RESULT_VARIABLE differ)
        if(differ)
          string(APPEND failures "the ${platform} package's ${document} is not the source tree's\n")
        endif()
      endforeach()
    endforeach()
  endforeach()

  # The DLLs that every Windows has. A tool that imported the toolchain's
  # runtime (libstdc++-6.dll, libgcc_s_seh-1.dll, libwinpthread-1.dll) would
  # not start on a machine without it. A tool runs once per note, thousands of
  # times a song: each DLL it imports is loaded by every one of those
  # processes (shell32 brings user32 and gdi32 with it), so the tools import
  # KERNEL32.dll and msvcrt.dll and nothing else.
  set(system_dll "^(kernel32|ntdll|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+|user32|gdi32|advapi32|shell32|ole32|oleaut32|comctl32|comdlg32|shlwapi|ws2_32|bcrypt)\\.dll$")
  set(tool_dll "^(kernel32|msvcrt)\\.dll$")
  file(GLOB windows_binaries "${windows}/bin/*.exe" "${windows}/bin/*.dll")
  foreach(binary IN LISTS windows_binaries)
    execute_process(COMMAND ${OBJDUMP} -p "${binary}" RESULT_VARIABLE rc OUTPUT_VARIABLE dump ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${OBJDUMP} -p ${binary} failed (${rc}): ${err}")
    endif()
    string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
    if(NOT imports)
      string(APPEND failures "${binary} imports no DLL at all: not a Windows program?\n")
    endif()
    get_filename_component(name "${binary}" NAME)
    foreach(import IN LISTS imports)
      string(REPLACE "DLL Name: " "" dll "${import}")
      string(TOLOWER "${dll}" dll)
      if(NOT dll MATCHES "${system_dll}")
        string(APPEND failures "${name} needs ${dll}, which Windows does not have\n")
      elseif(name MATCHES "\\.exe$" AND NOT dll MATCHES "${tool_dll}")
        string(APPEND failures "${name} imports ${dll}: a tool imports only KERNEL32.dll and msvcrt.dll\n")
      endif()
    endforeach()
  endforeach()
  if(STATIC_TOOLS)
    file(GLOB linux_tools "${linux}/bin/*")
    foreach(tool IN LISTS linux_tools)
      execute_process(COMMAND ${OBJDUMP} -p "${tool}" RESULT_VARIABLE rc OUTPUT_VARIABLE dump ERROR_VARIABLE err)
      if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${OBJDUMP} -p ${tool} failed (${rc}): ${err}")
      endif()
      string(REGEX MATCHALL "NEEDED +[^\r\n]+" needed "${dump}")
      if(needed)
        get_filename_component(name "${tool}" NAME)
        string(APPEND failures "${name} is linked statically, yet needs: ${needed}\n")
      endif()
    endforeach()
  endif()
  if(failures)
    message(FATAL_ERROR "The packages are not as released:\n${failures}")
  endif()
  list(LENGTH windows_binaries count)
  message(STATUS "Both packages hold what they should; ${count} Windows programs and DLLs need only Windows")

elseif(CHECK STREQUAL "demo")
  if(NOT EMULATOR)
    message(FATAL_ERROR "package_test.cmake: pass -DEMULATOR=... before -P")
  endif()
  unpack("${ZIP}" windows windows)
  unpack("${TARBALL}" linux linux)
  set(failures "")
  foreach(platform IN ITEMS windows linux)
    if(platform STREQUAL "windows")
      set(exe .exe)
      set(emulator "${EMULATOR}")
    else()
      set(exe "")
      set(emulator "")
    endif()
    set(run "${WORK}/${platform}-run")
    execute_process(COMMAND ${CMAKE_COMMAND}
        -DSEGMIX=${${platform}}/bin/segmix${exe} -DSEGJOIN=${${platform}}/bin/segjoin${exe}
        -DSOURCE=${SOURCE_DIR}/demo/voice.wav -DOUT=${run}/phrase "-DEMULATOR=${emulator}"
        -P "${SOURCE_DIR}/demo/render_phrase.cmake"
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "the demo phrase with the ${platform} package failed (${rc}):\n${out}")
    endif()
  endforeach()
  foreach(name IN ITEMS phrase.whd phrase.dat phrase.wav)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
      "${WORK}/linux-run/${name}" "${WORK}/windows-run/${name}" RESULT_VARIABLE differ)
    if(differ)
      file(SIZE "${WORK}/linux-run/${name}" linux_size)
      file(SIZE "${WORK}/windows-run/${name}" windows_size)
      string(APPEND failures "${name} differs: ${linux_size} bytes from the Linux package, ${windows_size} from the Windows one\n")
    endif()
  endforeach()
  if(failures)
    message(FATAL_ERROR "The packages render the demo phrase differently:\n${failures}")
  endif()
  file(SIZE "${WORK}/linux-run/phrase.wav" size)
  message(STATUS "Both packages render the demo phrase to the same ${size}-byte WAVE file")

elseif(CHECK STREQUAL "pkgconfig")
  require_variables(package_test.cmake CONSUMER MINGW_CC EMULATOR)
  find_program(PKG_CONFIG NAMES pkg-config pkgconf)
  find_program(CC NAMES cc gcc)
  if(NOT PKG_CONFIG OR NOT CC OR NOT MINGW_CC)
    message(FATAL_ERROR "package_test.cmake: the static link through segmix.pc needs pkg-config "
      "(Debian: pkgconf), a C compiler (cc) and MinGW-w64's (${MINGW_CC})")
  endif()
  unpack("${ZIP}" windows windows)
  unpack("${TARBALL}" linux linux)
  set(windows_cc "${MINGW_CC}")
  set(windows_exe .exe)
  set(windows_emulator "${EMULATOR}")
  set(linux_cc "${CC}")
  set(linux_exe "")
  set(linux_emulator "")
  foreach(platform IN ITEMS windows linux)
    # Only the package's own segmix.pc, none of this machine's.
    file(GLOB_RECURSE pc "${${platform}}/*/segmix.pc")
    get_filename_component(pc_dir "${pc}" DIRECTORY)
    set(ENV{PKG_CONFIG_LIBDIR} "${pc_dir}")
    unset(ENV{PKG_CONFIG_PATH})
    run("pkg-config --static on the ${platform} package" ${PKG_CONFIG} --static --cflags --libs segmix)
    separate_arguments(flags UNIX_COMMAND "${out}")
    set(exe "${WORK}/consumer_${platform}${${platform}_exe}")
    run("linking the C program statically against the ${platform} package with ${${platform}_cc}"
      ${${platform}_cc} -std=c11 -Wall -Wextra -Wpedantic -Wconversion -Werror
      "${CONSUMER}/consumer.c" -o "${exe}" ${flags} -static)
    set(EMULATOR "${${platform}_emulator}")
    check_consumer("${exe}")
  endforeach()
  message(STATUS "A C program links each package's static library through segmix.pc alone, and runs")

else()
  message(FATAL_ERROR "package_test.cmake: CHECK is contents, demo or pkgconfig, not ${CHECK}")
endif()
