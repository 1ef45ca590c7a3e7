#include "core/join_output.h"

#include <cstdint>

#include "core/guard.h"
#include "core/print.h"
#include "wave/join.h"
#include "wave/output.h"

// Joins an output's files into one WAVE file, and starts an output afresh. Both print their
// notices and failure reports to the sink and turn them into integer codes. join_output rejects
// empty names and any target that is one of the output's own files, then settles the output under
// its lock before joining. Any exception becomes -1.
int join_output(const char *outfile, const char *wavfile, const Sink &out) noexcept
{
    try {
        const std::string target = wavfile ? wavfile : outfile;
        Report refused;
        // A null wavfile means the join is written over outfile itself.
        if (!*outfile)
            refused = empty_name("the outfile");
        else if (target.empty())
            refused = empty_name("the joined file");
        else
            refused = InputGuard(target, "", Code::join_is_input).check_output(outfile);
        if (refused) {
            print_report(out, refused);
            // An empty outfile name gives -2, while an empty or clashing target gives -1.
            return *outfile ? -1 : -2;
        }
        Output o; // its lock is held until the join is done
        Report notice;
        // The notice is printed even when settling fails.
        const Report settling = settle_to_read(outfile, &o, &notice);
        print_report(out, notice);
        if (settling) {
            print_report(out, settling);
            return -3;
        }
        const Result<std::int64_t> r = join_output_files(o.names, target);
        print_report(out, r.report);
        return join_result(r, o.names.header, o.names.data);
    } catch (...) {
        // A failed allocation for a name: nothing was written.
        return -1;
    }
}

int start_output_afresh(const char *outfile, const Sink &out, Report *why) noexcept
{
    try {
        Report notice;
        const Report r = start_output(outfile, &notice);
        print_report(out, notice);
        print_report(out, r);
        if (why)
            *why = r;
        // The report is handed to why whether or not it is empty.
        return r ? -1 : 0;
    } catch (...) {
        // A failed allocation for a name: nothing was removed.
        return -1;
    }
}
