// The common case's loops for CPUs with AVX-512 (F, BW, DQ, VL). Only this
// unit is compiled for them, and without FMA as a flag of its own (AVX-512F
// brings fused multiply-adds, which the build's -ffp-contract=off keeps out:
// see render/loops.h); paths.cpp calls it only where the CPU has them.
#include "render/loops.h"

const PathCode avx512_code = path_code_here;
