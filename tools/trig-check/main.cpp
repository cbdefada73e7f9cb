// trig-check: proves the game's SinF, CosF and SinCosF correctly rounded by
// trying them, in threads, against the nearest float of the exact value
// (Nearest.h), and prints the number of wrong results and the time taken.
//
//   trig-check                 every float with |a| < 128 and 1 in 1009 beyond
//   trig-check --all           every finite float
//   trig-check --stride N      1 in N floats below 128, for a quick run
//   trig-check --find          also lists the arguments where the double before
//                              rounding gives the wrong float: the table in
//                              game/Trig.cpp must hold these (with --all,
//                              exactly these); and measures the fixed-point
//                              path's error against its bound and counts the
//                              arguments it leaves to the double
//   --beyond-stride M          1 in M floats from 128 up (default 1009)
//   --threads N                (default 10, or the machine's cores if fewer)
//
// Both signs of each argument are tried, and the arguments of the table in
// game/Trig.cpp always. Exit status 0 when every result is the nearest float
// (and, with --find, the table is exactly what the search found), 1 when not,
// 2 for a bad option.
#include "Nearest.h"
#include "Trig.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t Below128 = 0x43000000u;    // bits of 128.0f
constexpr uint32_t FiniteEnd = 0x7F800000u;  // bits of infinity

struct Span {
    uint32_t first;  // bits of the first argument
    uint64_t count;  // arguments
    uint32_t stride;
};

struct Found {
    uint32_t absBits, valueBits;
    bool sine;
    bool operator<(const Found& o) const { return sine != o.sine ? sine : absBits < o.absBits; }
    bool operator==(const Found& o) const { return sine == o.sine && absBits == o.absBits && valueBits == o.valueBits; }
};

// The table is complete only while the double before rounding stays this
// close to the exact value; --find watches it against the C library's double
// sin and cos, which are within one double ulp themselves.
constexpr double ApproxBound = 0x1p-50;

struct Tally {
    uint64_t arguments = 0, wrong = 0, quad = 0, unresolved = 0;
    double sineError = 0, cosineError = 0;  // --find: the double's largest relative error
    float sineWorst = 0, cosineWorst = 0;
    double fixedSineError = 0, fixedCosineError = 0;  // --find: the fixed point's
    float fixedSineWorst = 0, fixedCosineWorst = 0;
    uint64_t undecided = 0;  // --find: where the fixed point leaves the rounding to the double
    std::vector<std::string> wrongLines;  // the first few, for the report
    std::vector<Found> found;             // --find: where the plain rounding is wrong
};

bool findMode = false;
std::mutex tallyMutex;

void CheckOne(float a, Tally& t) {
    const nearest::Result rs = nearest::Sin(a), rc = nearest::Cos(a);
    t.quad += (rs.source == nearest::Source::Quad) + (rc.source == nearest::Source::Quad);
    if (rs.source == nearest::Source::Unresolved || rc.source == nearest::Source::Unresolved) {
        ++t.unresolved;
        if (t.wrongLines.size() < 20) {
            char line[120];
            std::snprintf(line, sizeof line, "unresolved: %a (the quad reference is too close to a midpoint)",
                          static_cast<double>(a));
            t.wrongLines.push_back(line);
        }
    }
    float s, c;
    SinCosF(a, s, c);
    const float s1 = SinF(a), c1 = CosF(a);
    const uint32_t want[2] = {std::bit_cast<uint32_t>(rs.value), std::bit_cast<uint32_t>(rc.value)};
    const uint32_t got[4] = {std::bit_cast<uint32_t>(s), std::bit_cast<uint32_t>(c), std::bit_cast<uint32_t>(s1), std::bit_cast<uint32_t>(c1)};
    static const char* const names[4] = {"SinCosF sine", "SinCosF cosine", "SinF", "CosF"};
    for (int i = 0; i < 4; ++i) {
        if (got[i] == want[i % 2]) continue;
        ++t.wrong;
        if (t.wrongLines.size() < 20) {
            char line[160];
            std::snprintf(line, sizeof line, "wrong: %s(%a) = %a, the nearest float is %a", names[i],
                          static_cast<double>(a), static_cast<double>(std::bit_cast<float>(got[i])),
                          static_cast<double>(std::bit_cast<float>(want[i % 2])));
            t.wrongLines.push_back(line);
        }
    }
    if (findMode && !std::signbit(a)) {
        double ds, dc;
        SinCosApprox(a, ds, dc);
        const uint32_t absBits = std::bit_cast<uint32_t>(a);
        const double es = std::fabs(ds - std::sin(static_cast<double>(a))) / std::fabs(std::sin(static_cast<double>(a)));
        const double ec = std::fabs(dc - std::cos(static_cast<double>(a))) / std::fabs(std::cos(static_cast<double>(a)));
        if (es > t.sineError) t.sineError = es, t.sineWorst = a;
        if (ec > t.cosineError) t.cosineError = ec, t.cosineWorst = a;
        double fs, fc;
        if (SinCosFixedApprox(a, fs, fc)) {
            const double sd = std::sin(static_cast<double>(a)), cd = std::cos(static_cast<double>(a));
            const double fes = std::fabs(fs - sd) / std::fabs(sd), fec = std::fabs(fc - cd) / std::fabs(cd);
            if (fes > t.fixedSineError) t.fixedSineError = fes, t.fixedSineWorst = a;
            if (fec > t.fixedCosineError) t.fixedCosineError = fec, t.fixedCosineWorst = a;
        } else if (std::fabs(a) >= 0x1p-12f) {
            ++t.undecided;
        }
        if (std::bit_cast<uint32_t>(static_cast<float>(ds)) != want[0]) t.found.push_back({absBits, want[0], true});
        if (std::bit_cast<uint32_t>(static_cast<float>(dc)) != want[1]) t.found.push_back({absBits, want[1], false});
    }
}

void Merge(Tally& into, const Tally& t) {
    into.arguments += t.arguments;
    into.wrong += t.wrong;
    into.quad += t.quad;
    into.unresolved += t.unresolved;
    if (t.sineError > into.sineError) into.sineError = t.sineError, into.sineWorst = t.sineWorst;
    if (t.cosineError > into.cosineError) into.cosineError = t.cosineError, into.cosineWorst = t.cosineWorst;
    if (t.fixedSineError > into.fixedSineError) into.fixedSineError = t.fixedSineError, into.fixedSineWorst = t.fixedSineWorst;
    if (t.fixedCosineError > into.fixedCosineError)
        into.fixedCosineError = t.fixedCosineError, into.fixedCosineWorst = t.fixedCosineWorst;
    into.undecided += t.undecided;
    for (const auto& l : t.wrongLines)
        if (into.wrongLines.size() < 20) into.wrongLines.push_back(l);
    into.found.insert(into.found.end(), t.found.begin(), t.found.end());
}

// Every argument of the spans, both signs, in chunks handed out to the threads.
Tally Run(const std::vector<Span>& spans, unsigned threads) {
    constexpr uint64_t Chunk = 1 << 16;
    struct Piece {
        uint32_t first;
        uint64_t count;
        uint32_t stride;
    };
    std::vector<Piece> pieces;
    for (const Span& s : spans)
        for (uint64_t i = 0; i < s.count; i += Chunk)
            pieces.push_back({static_cast<uint32_t>(s.first + i * s.stride), std::min(Chunk, s.count - i), s.stride});
    std::atomic<size_t> next{0};
    Tally total;
    std::vector<std::thread> pool;
    for (unsigned n = 0; n < threads; ++n)
        pool.emplace_back([&] {
            Tally t;
            for (size_t p; (p = next.fetch_add(1)) < pieces.size();) {
                const Piece& piece = pieces[p];
                for (uint64_t i = 0; i < piece.count; ++i) {
                    const auto bits = static_cast<uint32_t>(piece.first + i * piece.stride);
                    CheckOne(std::bit_cast<float>(bits), t);
                    CheckOne(std::bit_cast<float>(bits | 0x80000000u), t);
                    t.arguments += 2;
                }
            }
            std::lock_guard<std::mutex> lock(tallyMutex);
            Merge(total, t);
        });
    for (auto& th : pool) th.join();
    return total;
}

[[noreturn]] void Usage(const char* why) {
    std::fprintf(stderr, "trig-check: %s (usage: trig-check [--all] [--stride N] [--beyond-stride M] [--threads N] [--find])\n",
                 why);
    std::exit(2);
}

uint32_t Number(const char* flag, const char* text, uint32_t max) {
    char* end = nullptr;
    errno = 0;
    const unsigned long v = text ? std::strtoul(text, &end, 10) : 0;
    if (!text || *text < '0' || *text > '9' || *end || errno || v < 1 || v > max) {
        const std::string why = std::string(flag) + " needs a whole number from 1 to " + std::to_string(max);
        Usage(why.c_str());
    }
    return static_cast<uint32_t>(v);
}

}  // namespace

int main(int argc, char** argv) {
    bool all = false;
    uint32_t stride = 1, beyondStride = 1009;
    unsigned threads = std::min(10u, std::max(1u, std::thread::hardware_concurrency()));
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--all") {
            all = true;
        } else if (arg == "--find") {
            findMode = true;
        } else if (arg == "--stride") {
            stride = Number("--stride", value, 1u << 30), ++i;
        } else if (arg == "--beyond-stride") {
            beyondStride = Number("--beyond-stride", value, 1u << 30), ++i;
        } else if (arg == "--threads") {
            threads = Number("--threads", value, 256), ++i;
        } else {
            Usage(("unknown option '" + arg + "'").c_str());
        }
    }
    if (all && (stride != 1 || beyondStride != 1009)) Usage("--all tries every float; it takes no stride");

    std::vector<Span> spans;
    char what[200];
    if (all) {
        spans.push_back({0, FiniteEnd, 1});
        std::snprintf(what, sizeof what, "every finite float");
    } else {
        spans.push_back({0, (Below128 + stride - 1) / stride, stride});
        spans.push_back({Below128, (FiniteEnd - Below128 + beyondStride - 1) / beyondStride, beyondStride});
        if (stride == 1) {
            std::snprintf(what, sizeof what, "every float with |a| < 128 and 1 in %u beyond", beyondStride);
        } else {
            std::snprintf(what, sizeof what, "1 in %u floats with |a| < 128, 1 in %u beyond and the table's", stride,
                          beyondStride);
        }
    }
    // The table's arguments, in every run.
    const TrigExceptions table = TrigExceptionTable();
    std::vector<Found> listed;
    for (int i = 0; i < table.sineCount; ++i) listed.push_back({table.sine[i].absBits, table.sine[i].valueBits, true});
    for (int i = 0; i < table.cosineCount; ++i)
        listed.push_back({table.cosine[i].absBits, table.cosine[i].valueBits, false});
    if (!all)
        for (const Found& f : listed) spans.push_back({f.absBits, 1, 1});

    std::printf("trig-check: %s, both signs, on %u threads\n", what, threads);
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    Tally t = Run(spans, threads);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    for (const auto& l : t.wrongLines) std::printf("  %s\n", l.c_str());
    int status = t.wrong == 0 && t.unresolved == 0 ? 0 : 1;
    if (findMode) {
        std::sort(t.found.begin(), t.found.end());
        t.found.erase(std::unique(t.found.begin(), t.found.end()), t.found.end());
        std::sort(listed.begin(), listed.end());
        std::printf("the double before rounding is within 2^%.1f of sin (at %a) and 2^%.1f of cos (at %a)%s\n",
                    std::log2(t.sineError), static_cast<double>(t.sineWorst), std::log2(t.cosineError),
                    static_cast<double>(t.cosineWorst),
                    t.sineError > ApproxBound || t.cosineError > ApproxBound ? ": MORE THAN 2^-50" : "");
        if (t.sineError > ApproxBound || t.cosineError > ApproxBound) status = 1;
        // The C library's own error (one double ulp) counted against the bound.
        const double fixedLimit = SinCosFixedBound() - 0x1p-51;
        const bool fixedOver = t.fixedSineError > fixedLimit || t.fixedCosineError > fixedLimit;
        std::printf("the fixed point is within 2^%.1f of sin (at %a) and 2^%.1f of cos (at %a)%s;\n"
                    "  it leaves %llu positive arguments from 2^-12 up to the double\n",
                    std::log2(t.fixedSineError), static_cast<double>(t.fixedSineWorst), std::log2(t.fixedCosineError),
                    static_cast<double>(t.fixedCosineWorst), fixedOver ? ": MORE THAN ITS BOUND" : "",
                    static_cast<unsigned long long>(t.undecided));
        if (fixedOver) status = 1;
        std::printf("the double before rounding gives the wrong float for %zu of them:\n", t.found.size());
        for (const Found& f : t.found) {
            const bool inTable = std::find(listed.begin(), listed.end(), f) != listed.end();
            std::printf("    {0x%08Xu, 0x%08Xu},  // %s(%a) = %a%s\n", f.absBits, f.valueBits, f.sine ? "sin" : "cos",
                        static_cast<double>(std::bit_cast<float>(f.absBits)),
                        static_cast<double>(std::bit_cast<float>(f.valueBits)), inTable ? "" : "  NOT IN THE TABLE");
            if (!inTable) status = 1;
        }
        if (all)
            for (const Found& f : listed)
                if (std::find(t.found.begin(), t.found.end(), f) == t.found.end()) {
                    std::printf("  the table lists %s(%a), which needs no entry\n", f.sine ? "sin" : "cos",
                                static_cast<double>(std::bit_cast<float>(f.absBits)));
                    status = 1;
                }
    }
    std::printf("%llu arguments, %llu needed the quad reference, %llu unresolved\n",
                static_cast<unsigned long long>(t.arguments), static_cast<unsigned long long>(t.quad),
                static_cast<unsigned long long>(t.unresolved));
    std::printf("%llu wrong results in %.1f s\n", static_cast<unsigned long long>(t.wrong), seconds);
    return status;
}
