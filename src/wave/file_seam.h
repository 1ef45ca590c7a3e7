// The fault seam of the file layer, shared by its platform files: each
// operation asks it first whether the tests want it to fail.
#pragma once

// Counts one operation on this thread; true (with errno set to the error the
// tests chose) when this one is to fail.
bool injected_failure();
