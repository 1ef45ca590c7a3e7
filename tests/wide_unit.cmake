# The renderer's AVX2 unit as compiled (OBJECT, read with OBJDUMP and NM):
# every gain a division of its own, as on the baseline path, and no code that
# another unit could take up in its place.
#   - no fused multiply-add and no reciprocal estimate, and divisions
#     (vdivpd where vectorised, vdivsd otherwise);
#   - no weak symbol: an inline function compiled for AVX2 and kept by the
#     linker for every unit would run on CPUs without AVX2.
foreach(var OBJECT OBJDUMP NM)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "wide_unit.cmake needs -D${var}=...")
  endif()
endforeach()

execute_process(COMMAND ${OBJDUMP} -d ${OBJECT} OUTPUT_VARIABLE code RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} -d ${OBJECT} failed")
endif()
string(REGEX MATCHALL "[ \t]vfn?m(add|sub)[0-9a-z]*|[ \t]vrcp[0-9a-z]*|[ \t]vrsqrt[0-9a-z]*" wrong "${code}")
if(wrong)
  list(REMOVE_DUPLICATES wrong)
  message(FATAL_ERROR "${OBJECT} holds ${wrong}")
endif()
if(NOT code MATCHES "[ \t]vdiv[ps]d")
  message(FATAL_ERROR "${OBJECT} divides nowhere")
endif()

execute_process(COMMAND ${NM} --defined-only ${OBJECT} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} --defined-only ${OBJECT} failed")
endif()
string(REGEX MATCHALL "[^\n]* [VWu] [^\n]*" weak "${symbols}")
if(weak)
  message(FATAL_ERROR "${OBJECT} defines weak symbols:\n${weak}")
endif()
message(STATUS "${OBJECT}: no fused multiply-add, no reciprocal, divisions; no weak symbol")
