# Notes lines as a user on Windows writes them, with Windows paths in them,
# run by segmix-batch.exe under Wine by its default rules, against one
# segmix.exe process a line given the same words on its command line: the
# same files byte for byte and the same standard output. segmix-view.exe then
# draws the same notes, every note from its source.
#
#   cmake -DWINDOWS_SEGMIX=... -DWINDOWS_BATCH=... -DWINDOWS_VIEW=...
#         -DSOURCE=<a WAVE file> -DEMULATOR=<wine> -DWORK=<folder>
#         -P windows_notes.cmake
#
# The lines name the output "out dir\ph" (a folder with a space in it) and
# their sources as Z:\...\声の\a.wav (the test's folder as Wine shows it,
# the Unix root being drive Z:), bare and in quotes, as .\voices\a.wav, and
# as ".\voices\\"a.wav (two backslashes before a quote stand for one).
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/script_steps.cmake)
require_variables(windows_notes.cmake WINDOWS_SEGMIX WINDOWS_BATCH WINDOWS_VIEW SOURCE EMULATOR WORK)
if(WORK MATCHES "[ \"]")
  message(FATAL_ERROR "windows_notes.cmake: the lines hold ${WORK} unquoted: it must have no space or quote")
endif()

set(folder "声の")

# The notes lines for the folder dir, and (in words_out) each line's words
# separated by "|", as one segmix.exe process a line is given them.
function(notes_of dir lines_out words_out)
  string(REPLACE "/" "\\" at "Z:${dir}")
  set(lines
    "# Windows paths, by the Windows rules"
    "\"out dir\\ph\" ${at}\\${folder}\\a.wav 20 480@160+25 25 50"
    "\"out dir\\ph\" .\\voices\\a.wav 960 240@160+25 25 35 40 90 80 75 65 25 40 30 80"
    "\"out dir\\ph\" \".\\voices\\\\\"a.wav 1920 240@160+25 25 35 40 90 80 75 65 -40"
    "\"out dir\\ph\" \"${at}\\${folder}\\a.wav\" 2270 480@160+25 25 50 80 100 90 80 70 25 60 60 85")
  set(words
    "out dir\\ph|${at}\\${folder}\\a.wav|20|480@160+25|25|50"
    "out dir\\ph|.\\voices\\a.wav|960|240@160+25|25|35|40|90|80|75|65|25|40|30|80"
    "out dir\\ph|.\\voices\\a.wav|1920|240@160+25|25|35|40|90|80|75|65|-40"
    "out dir\\ph|${at}\\${folder}\\a.wav|2270|480@160+25|25|50|80|100|90|80|70|25|60|60|85")
  set(${lines_out} "${lines}" PARENT_SCOPE)
  set(${words_out} "${words}" PARENT_SCOPE)
endfunction()

# A folder with the sources and the output's folder.
function(prepare dir)
  file(REMOVE_RECURSE "${dir}")
  file(MAKE_DIRECTORY "${dir}/${folder}" "${dir}/voices" "${dir}/out dir")
  file(COPY_FILE "${SOURCE}" "${dir}/${folder}/a.wav")
  file(COPY_FILE "${SOURCE}" "${dir}/voices/a.wav")
endfunction()

# Runs a Windows program in dir; its standard output and error go through
# files (processes that Wine starts beside a program may hold its pipes open
# long after it ends). Sets status, out and err.
function(run_in dir)
  execute_process(COMMAND ${EMULATOR} ${ARGN} WORKING_DIRECTORY "${dir}" RESULT_VARIABLE rc
    OUTPUT_FILE "${WORK}/run.out" ERROR_FILE "${WORK}/run.err")
  file(READ "${WORK}/run.out" o)
  file(READ "${WORK}/run.err" e)
  set(status "${rc}" PARENT_SCOPE)
  set(out "${o}" PARENT_SCOPE)
  set(err "${e}" PARENT_SCOPE)
endfunction()

# One segmix.exe a line.
set(one "${WORK}/one")
prepare("${one}")
notes_of("${one}" lines words)
set(expected "")
foreach(line IN LISTS words)
  string(REPLACE "|" ";" run "${line}")
  run_in("${one}" "${WINDOWS_SEGMIX}" ${run})
  if(NOT status EQUAL 0 OR NOT out MATCHES "infile_size:")
    message(FATAL_ERROR "segmix.exe ${run} ended with ${status}, its source not read:\n${out}${err}")
  endif()
  string(APPEND expected "${out}")
endforeach()

# The same through segmix-batch.exe, from the lines.
set(batch "${WORK}/batch")
prepare("${batch}")
notes_of("${batch}" lines words)
list(JOIN lines "\n" text)
file(WRITE "${batch}/notes.txt" "${text}\n")
run_in("${batch}" "${WINDOWS_BATCH}" notes.txt)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "segmix-batch.exe ended with ${status}:\n${out}${err}")
endif()
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "segmix-batch.exe printed\n${out}\nwhere one segmix.exe a line printed\n${expected}")
endif()
foreach(name IN ITEMS "out dir/ph.whd" "out dir/ph.dat")
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${one}/${name}" "${batch}/${name}"
    RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "segmix-batch.exe wrote another ${name} than one segmix.exe a line")
  endif()
endforeach()

# segmix-view.exe reads the lines alike: every note drawn from its source, the
# data file what the notes make.
run_in("${batch}" "${WINDOWS_VIEW}" notes.txt -o view.svg)
if(NOT status EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "segmix-view.exe ended with ${status}:\n${out}${err}")
endif()
file(READ "${batch}/view.svg" svg)
foreach(line IN LISTS words)
  string(REPLACE "|" ";" run "${line}")
  list(GET run 1 source)
  string(FIND "${svg}" "source ${source}, " at)
  if(at LESS 0)
    message(FATAL_ERROR "the picture draws no note from ${source}")
  endif()
endforeach()
if(svg MATCHES "missing: a rest|changed nothing")
  message(FATAL_ERROR "the picture has a rest or a line that changed nothing")
endif()
message(STATUS "Windows paths in notes render as on segmix.exe's command line")
