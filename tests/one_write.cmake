# Each line the Windows tools print goes out in one write, also on a character
# device, where the C runtime leaves standard output unbuffered: each command
# runs under Wine twice, once with standard output in a file (its lines), once
# with standard output on /dev/null and Wine's relay trace on standard error,
# where the WriteFile calls on the standard output handle are counted.
#
#   cmake -DEMULATOR=<wine> -DSEGMIX=<segmix.exe> -DSEGJOIN=<segjoin.exe>
#         -DBATCH=<segmix-batch.exe> -DSOURCE=<voice.wav> -DWORK=<folder>
#         -P one_write.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${SOURCE} DESTINATION ${WORK})
get_filename_component(voice ${SOURCE} NAME)
file(WRITE ${WORK}/notes.txt
  "phrase ${voice} 20 480@160+25 25 50 80 100 85 80 70 0 60 60 85\n"
  "phrase ${voice} 960 240@160+25 25 35 40 90 80 75 65 25 40 30 80\n"
  "phrase ${voice} 0 10 20 0\n"
  "phrase missing.wav 0 10 0 0\n")

# The WriteFile calls on the standard output handle in a relay trace.
function(stdout_writes log result)
  file(STRINGS ${log} calls REGEX "KERNEL32\\.(GetStdHandle|WriteFile)")
  set(handle "")
  set(asked OFF)
  set(writes 0)
  foreach(call IN LISTS calls)
    if(call MATCHES "Call KERNEL32\\.GetStdHandle\\(fffffff5\\)")
      set(asked ON)
    elseif(asked AND call MATCHES "Ret  KERNEL32\\.GetStdHandle\\(\\) retval=([0-9a-f]+)")
      set(handle ${CMAKE_MATCH_1})
      set(asked OFF)
    elseif(handle AND call MATCHES "Call KERNEL32\\.WriteFile\\(${handle},")
      math(EXPR writes "${writes} + 1")
    endif()
  endforeach()
  if(handle STREQUAL "")
    message(FATAL_ERROR "no standard output handle in the trace ${log}")
  endif()
  set(${result} ${writes} PARENT_SCOPE)
endfunction()

set(count 0)
function(expect_one_write_a_line)
  math(EXPR n "${count} + 1")
  set(count ${n} PARENT_SCOPE)
  set(ENV{WINEDEBUG} -all)
  execute_process(COMMAND ${EMULATOR} ${ARGN} WORKING_DIRECTORY ${WORK}
    OUTPUT_FILE ${WORK}/lines${n}.txt ERROR_QUIET)
  file(READ ${WORK}/lines${n}.txt text)
  string(REGEX MATCHALL "\n" ends "${text}")
  list(LENGTH ends expected)
  set(ENV{WINEDEBUG} +relay)
  execute_process(COMMAND ${EMULATOR} ${ARGN} WORKING_DIRECTORY ${WORK}
    OUTPUT_FILE /dev/null ERROR_FILE ${WORK}/relay${n}.log)
  set(ENV{WINEDEBUG} -all)
  stdout_writes(${WORK}/relay${n}.log writes)
  if(NOT expected GREATER 0 OR NOT writes EQUAL expected)
    message(SEND_ERROR "${ARGN}: ${writes} writes on standard output for ${expected} lines:\n${text}")
  else()
    message(STATUS "${expected} lines, ${writes} writes: ${ARGN}")
  endif()
endfunction()

expect_one_write_a_line(${SEGMIX} phrase ${voice} 20 480@160+25 25 50 80 100 85 80 70 0 60 60 85)
expect_one_write_a_line(${SEGMIX} phrase ${voice} 0 10 20 0)
expect_one_write_a_line(${SEGMIX} phrase)
expect_one_write_a_line(${SEGMIX} --help)
expect_one_write_a_line(${SEGJOIN} nothing)
expect_one_write_a_line(${BATCH} notes.txt)
