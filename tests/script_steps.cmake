# What the test scripts (cmake -P) share: their arguments checked, steps run
# with their output kept for the message when one fails, and the install
# test's C program run.

# Stops unless every variable named is given (-Dname=... before -P).
function(require_variables script)
  foreach(var IN LISTS ARGN)
    if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
      message(FATAL_ERROR "${script}: pass -D${var}=... before -P")
    endif()
  endforeach()
endfunction()

# Stops unless every file named after the hint exists; the hint says what
# makes them.
function(require_files script hint)
  foreach(file IN LISTS ARGN)
    if(NOT EXISTS "${file}")
      message(FATAL_ERROR "${script}: ${file} not found; ${hint}")
    endif()
  endforeach()
endfunction()

# Runs a command; stops, with what it printed, unless it succeeds. Sets out
# and err to its standard output and standard error.
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "${what} failed (${status}):\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

# Runs a program built from tests/install/consumer.c, through EMULATOR when it
# is set, in a fresh folder WORK/run; stops unless it ends with 0 after
# printing "ok", which it prints after checking every result (on Windows its
# line ends in CR LF). Its output goes through a file, not a pipe: processes
# that Wine starts beside a program may hold its pipes open long after it ends.
function(check_consumer exe)
  file(REMOVE_RECURSE ${WORK}/run)
  file(MAKE_DIRECTORY ${WORK}/run)
  execute_process(COMMAND ${EMULATOR} ${exe} ${WORK}/run RESULT_VARIABLE status
    OUTPUT_FILE ${WORK}/run.out ERROR_FILE ${WORK}/run.err)
  file(READ ${WORK}/run.out out)
  file(READ ${WORK}/run.err err)
  if(NOT status STREQUAL "0" OR NOT out MATCHES "ok\r?\n$")
    message(FATAL_ERROR "${exe} ended with ${status} and printed:\n${out}\n${err}")
  endif()
endfunction()
