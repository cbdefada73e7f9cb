// The rules every output file of a run follows (the trace, the record, the
// raw frames, and any output added later): nothing that exists is changed
// before the run has finished, and nothing this run did not create is ever
// removed.
//
//   - check() looks at a path without creating or changing anything, so that
//     a session checks all its outputs before it creates any of them.
//   - A regular file, a missing one, or a symbolic link to a regular file is
//     written to a temporary file of a unique name (mkstemp, with this
//     process's id in it) in the directory of the file it will replace, and
//     commit() renames it over that file: a link is written through, never
//     replaced. A file that a shell's '>' could not write is refused, and so
//     is another user's in a directory that anyone may change. Temporary
//     files that killed runs left beside it are removed.
//   - Devices, pipes and FIFOs (/dev/stdout, /dev/fd/N, a named pipe) are
//     written in place as the run goes, so that a trace can be watched live.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace Handheld::Host {

// The descriptor that - (standard output), /dev/stdout, /dev/stderr,
// /dev/fd/N or /proc/self/fd/N stands for, or -1 for any other path.
int standardStream(const std::string& path);

// Whether two paths name one file, whatever their spelling or link (by
// device and inode when both exist): two outputs on one file would
// overwrite each other, or the input they are made from.
// Standard streams are told apart by number: stdout and stderr often lead
// to one terminal.
bool sameFile(const std::string& a, const std::string& b);

class OutputFile {
public:
    // The program that messages start with ("voran: --trace: ...").
    static inline const char* program = "voran";

    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { discard(); }

    // Whether `path` can be written as an output, changing nothing. `flag`
    // names the option in messages ("voran: --trace: cannot write ..."); an
    // empty one leaves it out ("voran: cannot write ...").
    static bool check(const std::string& flag, const std::string& path, std::string& error);
    bool open(const std::string& flag, const std::string& path, std::string& error);
    bool write(std::string_view text, std::string& error);
    // Puts the file in place; false (and the file discarded) if that fails.
    bool commit(std::string& error);
    void discard();  // closes, and removes the temporary file this run made, if any
    bool isOpen() const { return file_ != nullptr; }

private:
    bool failWith(int err, std::string& error);

    std::string flag_, path_, target_, temp_;
    std::FILE* file_ = nullptr;
};

}  // namespace Handheld::Host
