// Whole-file loading of a source or a header file: one read into one heap
// block, and what a file that cannot be loaded counts as.
#pragma once

#include "messages.h"
#include "wave/file.h"

struct Loaded {
    Block block;         // the whole file, when absent is false
    bool absent = false; // there is no file to use: none of that name, or one
                         // that counts as missing (notice says why)
    Report notice;       // for a file that counts as missing: it is empty
                         // (file_empty) or too large (file_too_large)
};

// Loads the file at path whole. A missing file, an empty one (an item of zero
// bytes counts as not read) and one too large to load are absent. A file that
// is there but cannot be loaded is refused: a FIFO, a device or a socket, a
// failed operation, or no memory for it (a passing shortage, not a property
// of the file: taking it for missing would turn a note into silence or
// restart the output).
Result<Loaded> binload(const std::string &path);
