// Output files that appear whole or not at all; see OutputFile.h.
#include "OutputFile.h"

#include "Quoted.h"

#include "Decimal.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Handheld::Host {

namespace fs = std::filesystem;

namespace {

// "voran: --trace: ", or "voran: " for an output that no flag names.
std::string who(const std::string& flag) {
    return std::string(OutputFile::program) + ": " + (flag.empty() ? std::string() : flag + ": ");
}

// Where an output goes: written in place, or into a temporary file that
// replaces `target` at the end.
struct Plan {
    bool inPlace = false;
    fs::path target;
};

bool plan(const std::string& flag, const std::string& path, Plan& out, std::string& error) {
    out = {};
    if (standardStream(path) >= 0) {
        out.inPlace = true;
        return true;
    }
    std::error_code ec;
    const fs::file_status link = fs::symlink_status(path, ec);
    const fs::file_status status = fs::status(path, ec);
    if (fs::is_directory(status)) {
        error = who(flag) + inQuotes(path) + " is a directory";
        return false;
    }
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        out.inPlace = true;  // a device, a pipe, a socket
        return true;
    }
    if (fs::is_symlink(link)) {
        // Written through: the file the link leads to is the one replaced.
        out.target = fs::exists(status) ? fs::canonical(path, ec) : fs::path();
        if (out.target.empty()) {
            error = who(flag) + "cannot write " + inQuotes(path) + ": the link leads nowhere";
            return false;
        }
    } else {
        out.target = fs::absolute(path, ec);
    }
    const fs::path dir = out.target.parent_path();
    if (!fs::is_directory(dir, ec)) {
        error = who(flag) + "cannot write " + inQuotes(path) + ": " +
                std::strerror(fs::exists(dir, ec) ? ENOTDIR : ENOENT);
        return false;
    }
    if (::access(dir.c_str(), W_OK | X_OK) != 0) {
        error = who(flag) + "cannot create a file in " + inQuotes(dir.string()) + ": " + std::strerror(errno);
        return false;
    }
    // The file is replaced, not written: it is refused where a shell's '>'
    // could not write it (made read-only, another user's), and where
    // replacing it would hand another user's file to this one (a directory
    // that anyone may change, without the sticky bit that stops them).
    struct stat file, folder;
    if (::stat(out.target.c_str(), &file) == 0) {
        if (::faccessat(AT_FDCWD, out.target.c_str(), W_OK, AT_EACCESS) != 0) {
            error = who(flag) + "cannot write " + inQuotes(path) + ": " + std::strerror(errno);
            return false;
        }
        if (::stat(dir.c_str(), &folder) == 0 && (folder.st_mode & S_IWOTH) && !(folder.st_mode & S_ISVTX) &&
            file.st_uid != ::geteuid()) {
            error = who(flag) + "will not replace " + inQuotes(path) + ": it is another user's, in " +
                    inQuotes(dir.string()) + ", where anyone may replace files (no sticky bit)";
            return false;
        }
    }
    return true;
}

// Temporary files are named .NAME.voran-PID-XXXXXX: a run that was killed
// leaves its own, which the next run writing beside them removes once that
// process is gone. Only names of exactly that form, only regular files of
// this user's, and each directory once per run.
bool staleTemporary(const fs::directory_entry& entry) {
    const std::string name = entry.path().filename().string();
    const size_t mark = name.rfind(".voran-");
    if (name.size() < 2 || name[0] != '.' || mark == std::string::npos || mark == 0) return false;
    const std::string rest = name.substr(mark + 7);  // PID-XXXXXX
    const size_t dash = rest.find('-');
    if (dash == std::string::npos || rest.size() - dash - 1 != 6) return false;
    uint64_t pid = 0;
    if (!parseDecimal(std::string_view(rest).substr(0, dash), 1u << 30, pid) || pid == 0) return false;
    for (size_t i = dash + 1; i < rest.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(rest[i]))) return false;
    struct stat st;
    if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return false;
    return static_cast<pid_t>(pid) != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

void removeStaleTemporaries(const fs::path& dir) {
    static std::mutex lock;
    static std::set<fs::path> swept;
    const std::lock_guard hold(lock);
    if (!swept.insert(dir).second) return;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (staleTemporary(*it)) fs::remove(it->path(), ec);
}

// The mode a new file gets from the umask, or the mode of the file replaced.
mode_t modeFor(const fs::path& target) {
    struct stat st;
    if (::stat(target.c_str(), &st) == 0) return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

int standardStream(const std::string& path) {
    if (path == "-" || path == "/dev/stdout") return 1;
    if (path == "/dev/stderr") return 2;
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const std::string_view p(prefix);
        uint64_t fd = 0;
        if (path.rfind(p, 0) == 0 && parseDecimal(std::string_view(path).substr(p.size()), 1 << 20, fd))
            return static_cast<int>(fd);
    }
    return -1;
}

bool sameFile(const std::string& a, const std::string& b) {
    const int fa = standardStream(a), fb = standardStream(b);
    if (fa >= 0 || fb >= 0) return fa == fb;
    // One file under two names (hard links, bind mounts) is one device and inode.
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    std::error_code ec1, ec2;
    const fs::path pa = fs::weakly_canonical(fs::absolute(a, ec1), ec1);
    const fs::path pb = fs::weakly_canonical(fs::absolute(b, ec2), ec2);
    return !ec1 && !ec2 ? pa == pb : a == b;
}

bool OutputFile::check(const std::string& flag, const std::string& path, std::string& error) {
    Plan p;
    return plan(flag, path, p, error);
}

bool OutputFile::failWith(int err, std::string& error) {
    error = who(flag_) + "cannot write " + inQuotes(path_) + ": " + std::strerror(err);
    discard();
    return false;
}

bool OutputFile::open(const std::string& flag, const std::string& path, std::string& error) {
    discard();
    flag_ = flag;
    path_ = path;
    Plan p;
    if (!plan(flag, path, p, error)) return false;
    if (p.inPlace) {
        const int fd = standardStream(path);
        if (fd >= 0) {
            // Reopening /dev/stdout would get a file position of its own, and
            // the shell's later output would overwrite the trace when stdout
            // is a file; a duplicate of the descriptor shares the position.
            const int copy = ::dup(fd);
            file_ = copy < 0 ? nullptr : ::fdopen(copy, "wb");
            if (copy >= 0 && !file_) ::close(copy);
        } else {
            file_ = std::fopen(path.c_str(), "wb");
        }
        if (!file_) return failWith(errno, error);
        // A pipe or terminal gets whole lines as they are made.
        std::setvbuf(file_, nullptr, _IOLBF, BUFSIZ);
        return true;
    }
    target_ = p.target.string();
    removeStaleTemporaries(p.target.parent_path());
    std::string name(1, '.');
    name.append(p.target.filename().string()).append(".voran-").append(std::to_string(::getpid())).append("-XXXXXX");
    std::string temp = (p.target.parent_path() / name).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = who(flag) + "cannot create a file in " + inQuotes(p.target.parent_path().string()) + ": " +
                std::strerror(errno);
        return false;
    }
    temp_ = temp;
    ::fchmod(fd, modeFor(p.target));
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        const int err = errno;
        ::close(fd);
        return failWith(err, error);
    }
    return true;
}

bool OutputFile::write(std::string_view text, std::string& error) {
    if (!file_) return true;
    // A line-buffered stream reports a failed flush only through ferror.
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::ferror(file_))
        return failWith(errno, error);
    return true;
}

bool OutputFile::commit(std::string& error) {
    if (!file_) return true;
    if (std::fflush(file_) != 0 || std::ferror(file_)) return failWith(errno, error);
    const int closed = std::fclose(file_);
    const int closeErrno = errno;
    file_ = nullptr;
    if (closed != 0) return failWith(closeErrno, error);
    if (!temp_.empty() && std::rename(temp_.c_str(), target_.c_str()) != 0) return failWith(errno, error);
    temp_.clear();
    return true;
}

void OutputFile::discard() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temp_.empty()) {
        std::remove(temp_.c_str());  // made by mkstemp for this run: nobody else's
        temp_.clear();
    }
}

}  // namespace Handheld::Host
