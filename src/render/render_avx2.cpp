// The common case's loops for CPUs with AVX2. Only this unit is compiled with
// -mavx2, and without FMA, so that each gain stays a multiplication, an
// addition and a division of their own (see render/loops.h); paths.cpp calls
// it only where the CPU has AVX2.
#include "render/loops.h"

const PathCode avx2_code = path_code_here;
