#include "core/join_output.h"

#include <cstdint>

#include "core/print.h"
#include "wave/join.h"
#include "wave/output.h"

int join_output(const char *outfile, const char *wavfile, const Sink &out) noexcept
{
    try {
        Output o; // its lock is held until the join is done
        Report notice;
        const Report settling = settle_to_read(outfile, &o, &notice);
        print_report(out, notice);
        if (settling) {
            print_report(out, settling);
            return -3;
        }
        const Result<std::int64_t> r =
            join_files(o.names.header, o.names.data, wavfile ? wavfile : outfile);
        print_report(out, r.report);
        if (r)
            return r.value > INT32_MAX ? INT32_MAX : static_cast<int>(r.value);
        return input_failed(r.report, o.names.header, o.names.data) ? -2 : -1;
    } catch (...) {
        // A failed allocation for a name: nothing was written.
        return -1;
    }
}
