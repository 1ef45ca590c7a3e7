#include "wave/join.h"

#include <memory>
#include <new>
#include <span>

#include "wave/file.h"
#include "wave/header.h"
#include "wave/output.h"

static constexpr std::size_t copy_bytes = 65536;

namespace {

// A failure of the output, as the join names it: the output's own name (not
// its scratch file's), and "create" for what stands in the way of making it,
// "write" for what fails while it is written.
Report output_failure(Report r, const std::string &output)
{
    if (r.code != Code::file_failed && r.code != Code::file_in_use)
        return r;
    const std::string op = r.op;
    r.op = op == "rename" ? "rename" : op == "open" || op == "remove" || op == "id" ? "create" : "write";
    r.file = output;
    return r;
}

// Copies all of in to out, counting the bytes in *copied; a failed read of
// in is the report, a failed write is left on out.
Report copy_input(File &in, const std::string &name, File &out, unsigned char *buf,
                  std::int64_t *copied)
{
    for (;;) {
        std::size_t n = 0;
        if (!in.read_some(buf, copy_bytes, &n))
            return in.first_failure(name);
        if (n == 0 || !out.write(buf, n))
            return {};
        *copied += static_cast<std::int64_t>(n);
    }
}

} // namespace

bool input_failed(const Report &r, const std::string &first, const std::string &second)
{
    return r.code != Code::join_same && !r.file.empty() && (r.file == first || r.file == second);
}

std::int32_t join_result(const Result<std::int64_t> &r, const std::string &first, const std::string &second)
{
    if (r)
        return r.value > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(r.value);
    return input_failed(r.report, first, second) ? -2 : -1;
}

namespace {

// An input of a join: an open file, copied from its position to its end.
struct Input {
    File *file;
    const std::string *name;
};

// Writes head, then each input, into output: through write_whole, or
// straight into a device or a pipe, which cannot be replaced.
Result<std::int64_t> write_join(std::span<const unsigned char> head, std::span<const Input> inputs,
                                const std::string &output)
{
    Result<std::int64_t> result;
    Result<PathKind> kind = path_kind(output);
    if (!kind) {
        result.report = output_failure(std::move(kind.report), output);
        return result;
    }
    std::unique_ptr<unsigned char[]> buf(new (std::nothrow) unsigned char[copy_bytes]);
    if (!buf) {
        result.report = failure("write", output);
        return result;
    }
    const auto write = [&](File &out) {
        if (!head.empty() && out.write(head.data(), head.size()))
            result.value += static_cast<std::int64_t>(head.size());
        for (const Input &in : inputs)
            if (!out.ok())
                break;
            else if (Report r = copy_input(*in.file, *in.name, out, buf.get(), &result.value))
                return r;
        return Report{};
    };
    const auto own = [&](const Report &r) {
        for (const Input &in : inputs)
            if (r.code != Code::join_same && r.file == *in.name)
                return true;
        return false;
    };
    if (kind.value == PathKind::other) {
        // A device or a pipe (segjoin x /dev/stdout) cannot be replaced, only
        // written to.
        Result<File> o = open_stream(output, "wb");
        if (!o) {
            result.report = output_failure(std::move(o.report), output);
            return result;
        }
        Report r = write(o.value);
        Report closing = o.value.finish(output);
        result.report = r ? std::move(r) : output_failure(std::move(closing), output);
        return result;
    }
    // The joined file keeps what the file it replaces allowed.
    const std::string target = final_path(output);
    Report r = write_whole(target, true, write, file_mode(target));
    result.report = own(r) ? std::move(r) : output_failure(std::move(r), output);
    return result;
}

} // namespace

Result<std::int64_t> join_files(const std::string &first, const std::string &second,
                                const std::string &output)
{
    Result<std::int64_t> result;
    if (output.empty()) {
        result.report = empty_name("the joined file");
        return result;
    }
    Result<File> in[2] = {open_file(first, "rb"), open_file(second, "rb")};
    const std::string *names[2] = {&first, &second};
    FileId ids[2];
    for (std::size_t k = 0; k < 2; ++k) {
        if (!in[k]) {
            result.report = std::move(in[k].report);
            return result;
        }
        if (!in[k].value.id(&ids[k])) {
            result.report = failure("open", *names[k], in[k].value.error());
            return result;
        }
    }
    // Joining into an input would empty it before it is read: "segjoin x x.dat".
    if (Result<FileId> id = file_id(output); !id && !missing(id.report)) {
        result.report = output_failure(std::move(id.report), output);
        return result;
    } else if (id && (id.value == ids[0] || id.value == ids[1])) {
        result.report = report(Code::join_same, output);
        return result;
    }
    const Input inputs[] = {{&in[0].value, &first}, {&in[1].value, &second}};
    return write_join({}, inputs, output);
}

Result<std::int64_t> join_output_files(const OutputNames &names, const std::string &output)
{
    Result<std::int64_t> result;
    Result<File> header = open_file(names.header, "rb");
    Result<File> data = open_file(names.data, "rb");
    for (Result<File> *in : {&header, &data})
        if (!*in) {
            result.report = std::move(in->report);
            return result;
        }
    // The header file whole, as a run checks it; its first 44 bytes are the
    // joined file's header, and the data file must hold exactly the bytes
    // it counts.
    Block bytes;
    std::int64_t length = 0, data_length = 0;
    File &h = header.value;
    if (!h.length(&length) || !data.value.length(&data_length)) {
        result.report = h.ok() ? data.value.first_failure(names.data) : h.first_failure(names.header);
        return result;
    }
    if (length > max_file_bytes) {
        result.report = report(Code::file_too_large, names.header);
        return result;
    }
    if (!alloc_block(&bytes, static_cast<std::size_t>(length))) {
        result.report = report(Code::no_memory_file, names.header);
        return result;
    }
    if (!h.read(bytes.data.get(), bytes.size)) {
        result.report = h.first_failure(names.header);
        return result;
    }
    OutputHeader sizes;
    if (Report r = check_output_header(bytes.bytes(), names.header, &sizes)) {
        r.file = names.header; // not a wave file: the header file's fault, an input's
        result.report = std::move(r);
        return result;
    }
    if (data_length != sizes.data_size) {
        result.report = report(data_length < sizes.data_size ? Code::data_short : Code::data_long, names.data);
        return result;
    }
    const Input inputs[] = {{&data.value, &names.data}};
    return write_join(bytes.bytes().first(header_bytes), inputs, output);
}

std::int32_t binjoin(const char *first, const char *second, const char *output)
{
    return join_result(join_files(first, second, output), first, second);
}
