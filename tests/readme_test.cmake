# The README's examples as a user types them, in one folder holding the demo's
# recording: the notes file of "A phrase in one command" written as notes.txt,
# then every sh block from that section to the next one after "The tools",
# each line a command of one of the four tools, in the README's order; each
# must end with 0. The first command, run twice, makes the same phrase.
#
#   cmake -DREADME=<README.md> -DSEGMIX=<segmix> -DSEGJOIN=<segjoin>
#         -DBATCH=<segmix-batch> -DVIEW=<segmix-view> -DSOURCE=<demo/voice.wav>
#         -DWORK=<folder> -P readme_test.cmake
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/script_steps.cmake)
require_variables(readme_test.cmake README SEGMIX SEGJOIN BATCH VIEW SOURCE WORK)

file(READ ${README} text)
string(FIND "${text}" "\n## A phrase in one command\n" from)
string(FIND "${text}" "\n## The tools\n" tools)
if(from EQUAL -1 OR tools EQUAL -1)
  message(FATAL_ERROR "${README} has no \"## A phrase in one command\" or no \"## The tools\"")
endif()
string(SUBSTRING "${text}" ${from} -1 text)
string(FIND "${text}" "\n## The tools\n" tools)
math(EXPR after "${tools} + 14")
string(SUBSTRING "${text}" ${after} -1 rest)
string(FIND "${rest}" "\n## " end)
math(EXPR end "${after} + ${end}")
string(SUBSTRING "${text}" 0 ${end} text)

# The blocks hold no backquote and no semicolon, so that each is one item.
string(REGEX MATCHALL "```[a-z]*\n[^`]*```" blocks "${text}")
set(notes "")
set(commands "")
foreach(block IN LISTS blocks)
  if(block MATCHES "^```\n(.*)```$" AND notes STREQUAL "")
    set(notes "${CMAKE_MATCH_1}")
  elseif(block MATCHES "^```sh\n(.*)```$")
    string(REGEX REPLACE "\n$" "" lines "${CMAKE_MATCH_1}")
    string(REPLACE "\n" ";" lines "${lines}")
    list(APPEND commands ${lines})
  endif()
endforeach()
list(LENGTH commands count)
if(notes STREQUAL "" OR count LESS 5)
  message(FATAL_ERROR "${README}: no notes block, or fewer than five commands (${count}), in its examples")
endif()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${SOURCE} DESTINATION ${WORK})
file(WRITE ${WORK}/notes.txt "${notes}")

set(tool_segmix ${SEGMIX})
set(tool_segjoin ${SEGJOIN})
set(tool_segmix-batch ${BATCH})
set(tool_segmix-view ${VIEW})
function(run_example line)
  separate_arguments(words UNIX_COMMAND "${line}")
  list(POP_FRONT words tool)
  if(NOT DEFINED tool_${tool})
    message(FATAL_ERROR "${README}: the example \"${line}\" runs no tool of segmix's")
  endif()
  execute_process(COMMAND ${tool_${tool}} ${words} WORKING_DIRECTORY ${WORK}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "the README's example \"${line}\" ended with ${status}:\n${out}\n${err}")
  endif()
endfunction()

list(GET commands 0 first)
run_example("${first}")
file(READ ${WORK}/phrase once HEX)
foreach(line IN LISTS commands)
  run_example("${line}")
  if(line STREQUAL first)
    file(READ ${WORK}/phrase again HEX)
    if(NOT again STREQUAL once)
      message(FATAL_ERROR "the README's \"${first}\", run again, made another phrase")
    endif()
  endif()
endforeach()
