// An optimal 15-puzzle solver for the tests that play the game through: it
// finds a shortest sequence of the game's direction buttons that puts a board
// back in order. IDA* over the blank's moves, guided by the Manhattan distance
// plus the linear conflicts of every row and column, both updated per move
// rather than recomputed, which keeps the boards of a whole playthrough
// (random walks of 20 to 160 moves) well under a second.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace solver {

// Row-major ids, as the trace lists the cells; 15 is the blank.
using Board = std::array<int, 16>;

inline constexpr int kBlank = 15;

// The game's buttons name the tile that slides, not the blank: UP slides the
// tile below the blank up, so the blank goes down a row.
inline int blankStep(char button) {
    switch (button) {
    case 'U':
        return +4;
    case 'D':
        return -4;
    case 'L':
        return +1;
    case 'R':
        return -1;
    default:
        return 0;
    }
}

// Presses one button on the board as the game would; false (board unchanged)
// when no tile is on that side of the blank.
inline bool applyButton(Board& b, char button) {
    int blank = -1;
    for (int i = 0; i < 16; ++i)
        if (b[static_cast<size_t>(i)] == kBlank) blank = i;
    const int step = blankStep(button);
    if (blank < 0 || step == 0) return false;
    const int to = blank + step;
    if (to < 0 || to > 15) return false;
    if ((step == 1 || step == -1) && to / 4 != blank / 4) return false;
    std::swap(b[static_cast<size_t>(blank)], b[static_cast<size_t>(to)]);
    return true;
}

inline bool isSolved(const Board& b) {
    for (int i = 0; i < 16; ++i)
        if (b[static_cast<size_t>(i)] != i) return false;
    return true;
}

// Holds ids 0..15 once each, and is reachable from the solved order: the
// permutation's parity must match the blank's taxicab distance from its home.
inline bool isSolvable(const Board& b) {
    std::array<bool, 16> seen{};
    int blank = -1;
    for (int i = 0; i < 16; ++i) {
        const int v = b[static_cast<size_t>(i)];
        if (v < 0 || v > 15 || seen[static_cast<size_t>(v)]) return false;
        seen[static_cast<size_t>(v)] = true;
        if (v == kBlank) blank = i;
    }
    int inversions = 0;
    for (int i = 0; i < 16; ++i)
        for (int j = i + 1; j < 16; ++j)
            if (b[static_cast<size_t>(i)] > b[static_cast<size_t>(j)]) ++inversions;
    const int blankDistance = (3 - blank / 4) + (3 - blank % 4);
    return (inversions + blankDistance) % 2 == 0;
}

namespace detail {

struct Tables {
    std::array<std::array<uint8_t, 16>, 16> manhattan{};  // [tile][cell]
    // Linear conflict of one line (row or column). The line's four cells are
    // coded base 5: 0 for a tile that does not belong to this line (or the
    // blank), 1 + its home position along the line otherwise. The extra cost
    // is 2 per tile that must leave the line so the rest can pass each other,
    // i.e. 2 * (tiles at home in the line - longest increasing run of them).
    std::array<uint8_t, 625> conflict{};

    Tables() {
        for (int t = 0; t < 15; ++t)
            for (int c = 0; c < 16; ++c) {
                const int d = std::abs(t / 4 - c / 4) + std::abs(t % 4 - c % 4);
                manhattan[static_cast<size_t>(t)][static_cast<size_t>(c)] = static_cast<uint8_t>(d);
            }
        for (int code = 0; code < 625; ++code) {
            std::array<int, 4> v{};
            int rest = code, present = 0;
            for (int i = 0; i < 4; ++i) {
                v[static_cast<size_t>(i)] = rest % 5;
                rest /= 5;
                if (v[static_cast<size_t>(i)]) ++present;
            }
            std::array<int, 4> run{};
            int longest = 0;
            for (int i = 0; i < 4; ++i) {
                if (!v[static_cast<size_t>(i)]) continue;
                run[static_cast<size_t>(i)] = 1;
                for (int j = 0; j < i; ++j)
                    if (v[static_cast<size_t>(j)] && v[static_cast<size_t>(j)] < v[static_cast<size_t>(i)])
                        run[static_cast<size_t>(i)] = std::max(run[static_cast<size_t>(i)], run[static_cast<size_t>(j)] + 1);
                longest = std::max(longest, run[static_cast<size_t>(i)]);
            }
            conflict[static_cast<size_t>(code)] = static_cast<uint8_t>(2 * (present - longest));
        }
    }
};

inline const Tables& tables() {
    static const Tables t;
    return t;
}

class Search {
public:
    Search(const Board& b, long long nodeLimit) : T(tables()), limit_(nodeLimit) {
        for (int i = 0; i < 16; ++i) {
            cells_[static_cast<size_t>(i)] = static_cast<uint8_t>(b[static_cast<size_t>(i)]);
            if (b[static_cast<size_t>(i)] == kBlank) blank_ = i;
        }
        h_ = 0;
        for (int i = 0; i < 16; ++i)
            if (cells_[static_cast<size_t>(i)] != kBlank) h_ += T.manhattan[cells_[static_cast<size_t>(i)]][static_cast<size_t>(i)];
        for (int k = 0; k < 4; ++k) h_ += rowConflict(k) + columnConflict(k);
    }

    // Deepening bounds until a solution fits; empty optional when the node
    // limit runs out first.
    std::optional<std::string> run() {
        int bound = h_;
        while (true) {
            const int next = dfs(0, bound, -1);
            if (next == kFound) break;
            if (next == kAborted) return std::nullopt;
            bound = next;
        }
        static constexpr char kButton[4] = {'U', 'D', 'L', 'R'};
        std::string out;
        for (int i = 0; i < depth_; ++i) out += kButton[path_[static_cast<size_t>(i)]];
        return out;
    }

    long long nodes() const { return nodes_; }

private:
    static constexpr int kFound = -1;
    static constexpr int kAborted = -2;
    // Directions by the button that makes them; d ^ 1 undoes d.
    static constexpr std::array<int, 4> kStep = {+4, -4, +1, -1};

    int rowConflict(int r) const {
        int code = 0;
        for (int c = 3; c >= 0; --c) {
            const int t = cells_[static_cast<size_t>(4 * r + c)];
            code = code * 5 + ((t != kBlank && t / 4 == r) ? t % 4 + 1 : 0);
        }
        return T.conflict[static_cast<size_t>(code)];
    }
    int columnConflict(int c) const {
        int code = 0;
        for (int r = 3; r >= 0; --r) {
            const int t = cells_[static_cast<size_t>(4 * r + c)];
            code = code * 5 + ((t != kBlank && t % 4 == c) ? t / 4 + 1 : 0);
        }
        return T.conflict[static_cast<size_t>(code)];
    }

    bool legal(int d) const {
        switch (d) {
        case 0:
            return blank_ < 12;
        case 1:
            return blank_ >= 4;
        case 2:
            return blank_ % 4 != 3;
        default:
            return blank_ % 4 != 0;
        }
    }

    // Moves the blank; returns the change of the heuristic. A tile moving
    // along a row keeps its row's order but changes columns, so only the two
    // columns' conflicts can change (and the other way round).
    int move(int d) {
        const int from = blank_, to = blank_ + kStep[static_cast<size_t>(d)];
        const int tile = cells_[static_cast<size_t>(to)];
        const bool vertical = d < 2;
        const int a = vertical ? from / 4 : from % 4, b = vertical ? to / 4 : to % 4;
        const auto lines = [&] {
            return vertical ? rowConflict(a) + rowConflict(b) : columnConflict(a) + columnConflict(b);
        };
        const int before = lines() + T.manhattan[static_cast<size_t>(tile)][static_cast<size_t>(to)];
        cells_[static_cast<size_t>(from)] = static_cast<uint8_t>(tile);
        cells_[static_cast<size_t>(to)] = kBlank;
        blank_ = to;
        return lines() + T.manhattan[static_cast<size_t>(tile)][static_cast<size_t>(from)] - before;
    }

    int dfs(int g, int bound, int last) {
        const int f = g + h_;
        if (f > bound) return f;
        if (h_ == 0) {
            depth_ = g;
            return kFound;
        }
        if (++nodes_ > limit_) return kAborted;
        int least = 1 << 30;
        for (int d = 0; d < 4; ++d) {
            if (last >= 0 && d == (last ^ 1)) continue;
            if (!legal(d)) continue;
            const int dh = move(d);
            h_ += dh;
            path_[static_cast<size_t>(g)] = static_cast<uint8_t>(d);
            const int r = dfs(g + 1, bound, d);
            if (r == kFound) return kFound;
            // Undo on the way back (also after an abort, so the board stays sane).
            h_ += move(d ^ 1);
            if (r == kAborted) return kAborted;
            least = std::min(least, r);
        }
        return least;
    }

    const Tables& T;
    std::array<uint8_t, 16> cells_{};
    std::array<uint8_t, 96> path_{};  // no 15-puzzle board needs more than 80 moves
    int blank_ = 0;
    int h_ = 0;
    int depth_ = 0;
    long long nodes_ = 0;
    long long limit_;
};

}  // namespace detail

struct Result {
    std::optional<std::string> buttons;  // shortest button sequence, if found
    long long nodes = 0;                 // search nodes expanded
};

// Shortest sequence of 'U', 'D', 'L', 'R' presses that solves `b`; no
// sequence for a board that is not a solvable permutation, or when the search
// expands more than `nodeLimit` nodes.
inline Result solve(const Board& b, long long nodeLimit = 2'000'000'000) {
    if (!isSolvable(b)) return {};
    detail::Search s(b, nodeLimit);
    Result r;
    r.buttons = s.run();
    r.nodes = s.nodes();
    return r;
}

}  // namespace solver
