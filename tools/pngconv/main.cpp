// pngconv: converts the game's font sheet and pictures (indexed PNGs in the
// source tree) into constant C++ arrays for the build. It runs on the build
// machine. Every failure is one line "pngconv: FILE: message" on stderr, with
// exit status 2 for a bad picture, flag or output path and 1 for a write
// that failed, and the output file is only ever replaced whole, by the
// game's own output rules (platform/host/OutputFile.h).
#include "convert.h"
#include "indexed_png.h"

#include "OutputFile.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The three synopses are printed together by --help, and modes() pairs each with its mode so that
// a usage error ends with the matching one. The text is separate from the flag sets in modes(), so
// a flag added there must be added here as well.
const char* const font_usage = "pngconv font --symbol NAME IN.png OUT.cpp";
const char* const bitmap_usage =
    "pngconv bitmap --symbol NAME --palette-symbol PAL --size WxH "
    "[--index0 0xWORD] [--index7 0xWORD] IN.png OUT.cpp";
const char* const tileset_usage =
    "pngconv tileset --symbol NAME --palette-symbol PAL --size WxH --tile N "
    "--index0 0xWORD --index7 0xWORD [--no-index7-pixels] IN.png OUT.cpp";

// A bad command line; `subject` is the flag (or argument) at fault.
struct UsageError {
    // Printed straight after the program name: a flag, a mode name, the word "mode" when none was
    // given, or the output path when it is the input picture.
    std::string subject;
    std::string message;
};

// An output path that cannot be written (bad input, like a bad flag), and a
// write that failed while the file was made; each holds the whole line.
struct BadOutput {
    std::string message;
};
struct WriteError {
    std::string message;
};

// What parse() accepts for one mode. A flag in value_flags consumes the argument after it, one in
// switches stands alone. Every entry of required must also be in value_flags, because parse()
// looks for it among the collected values.
struct Mode {
    const char* usage;
    std::set<std::string> value_flags;
    std::set<std::string> required;
    std::set<std::string> switches;
};

// The table is built on the first call and shared from then on, so an iterator from one call may
// be compared with end() from another, as parse() and main() do. A bitmap may leave out the index
// colours; a tileset must state both.
const std::map<std::string, Mode>& modes() {
    static const std::map<std::string, Mode> table = {
        {"font", {font_usage, {"--symbol"}, {"--symbol"}, {}}},
        {"bitmap",
         {bitmap_usage,
          {"--symbol", "--palette-symbol", "--size", "--index0", "--index7"},
          {"--symbol", "--palette-symbol", "--size"},
          {}}},
        {"tileset",
         {tileset_usage,
          {"--symbol", "--palette-symbol", "--size", "--tile", "--index0", "--index7"},
          {"--symbol", "--palette-symbol", "--size", "--tile", "--index0", "--index7"},
          {"--no-index7-pixels"}}},
    };
    return table;
}

// The result of parse(). Keys keep their leading dashes. The mode's required flags are certain to
// be in values, so run() reads them with at(); an optional flag needs a count() first.
struct CommandLine {
    std::string mode;
    std::map<std::string, std::string> values;
    std::set<std::string> switches;
    std::string in_path;
    std::string out_path;
};

CommandLine parse(const std::vector<std::string>& args) {
    if (args.empty()) throw UsageError{"mode", "missing (font, bitmap or tileset)"};
    CommandLine cl;
    cl.mode = args[0];
    const auto mode = modes().find(cl.mode);
    if (mode == modes().end())
        throw UsageError{cl.mode, "unknown mode (expected font, bitmap or tileset)"};
    const Mode& m = mode->second;

    std::vector<std::string> positional;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty argument or a lone "-" counts as a file name. Files and flags may come in any
        // order.
        if (arg.size() < 2 || arg[0] != '-') {
            positional.push_back(arg);
        } else if (m.switches.count(arg)) {
            if (!cl.switches.insert(arg).second) throw UsageError{arg, "given twice"};
        } else if (m.value_flags.count(arg)) {
            if (i + 1 >= args.size()) throw UsageError{arg, "missing value"};
            // The next argument is taken whatever it looks like: in "--symbol --size 160x160" the
            // symbol becomes "--size", 160x160 becomes a file argument, and --size is then
            // reported as required.
            if (!cl.values.emplace(arg, args[++i]).second) throw UsageError{arg, "given twice"};
        } else {
            throw UsageError{arg, "unknown flag for " + cl.mode};
        }
    }
    // Missing flags are reported before a wrong number of files, since a forgotten flag name often
    // upsets that number too.
    for (const auto& flag : m.required)
        if (!cl.values.count(flag)) throw UsageError{flag, "required for " + cl.mode};
    if (positional.size() != 2)
        throw UsageError{cl.mode, "expected IN.png and OUT.cpp, got " +
                                      std::to_string(positional.size()) + " file arguments"};
    cl.in_path = positional[0];
    cl.out_path = positional[1];
    return cl;
}

// Nine digits give at most 999999999, which fits even a 32-bit unsigned long, so std::stoul cannot
// throw on text that passes. Signs and spaces, which stoul would accept, are refused.
bool all_digits(const std::string& s) {
    return !s.empty() && s.size() <= 9 && s.find_first_not_of("0123456789") == std::string::npos;
}

// A palette word: 0x followed by 1..4 hex digits, or a decimal number, <= 0xFFFF.
uint16_t parse_word(const std::string& flag, const std::string& text) {
    unsigned long value = 0;
    // Up to eight hex digits get through here, again within 32 bits, so that 0x12345 is refused
    // below as too large for 16 bits and not as a malformed number.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
                     text.size() <= 10 &&
                     text.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos;
    if (hex)
        value = std::stoul(text.substr(2), nullptr, 16);
    else if (all_digits(text))
        value = std::stoul(text);
    else
        throw UsageError{flag, "bad number '" + text + "' (expected an RGB565 word like 0x2846)"};
    if (value > 0xFFFF) throw UsageError{flag, "'" + text + "' does not fit in 16 bits"};
    return static_cast<uint16_t>(value);
}

// Sizes end up in header bytes, so 1..255.
int parse_count(const std::string& flag, const std::string& text) {
    if (!all_digits(text)) throw UsageError{flag, "bad number '" + text + "'"};
    const unsigned long value = std::stoul(text);
    // Refusing 0 also lets run() divide by the tile size without a further test.
    if (value < 1 || value > 255)
        throw UsageError{flag, "'" + text + "' out of range 1..255"};
    return static_cast<int>(value);
}

std::pair<int, int> parse_size(const std::string& flag, const std::string& text) {
    // The split is at the first x, so in "160x160x2" the height part is "160x2" and fails the
    // digit test. A well-formed but excessive "300x10" passes here and gets the range message from
    // parse_count().
    const auto x = text.find('x');
    if (x == std::string::npos || !all_digits(text.substr(0, x)) || !all_digits(text.substr(x + 1)))
        throw UsageError{flag, "bad size '" + text + "' (expected WxH, e.g. 160x160)"};
    return {parse_count(flag, text.substr(0, x)), parse_count(flag, text.substr(x + 1))};
}

void check_symbol(const std::string& flag, const std::string& name) {
    const bool ok = !name.empty() && !(name[0] >= '0' && name[0] <= '9') &&
                    name.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                           "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") ==
                        std::string::npos;
    if (!ok) throw UsageError{flag, "'" + name + "' is not a C++ identifier"};
}

// The output follows the game's rules for every output file (OutputFile.h):
// nothing is replaced before the text is complete, a link is written through,
// a temporary file never takes a user's file's place.
void write_output(const std::string& path, const std::string& text) {
    std::string error;
    Handheld::Host::OutputFile out;
    // The chain stops at the first step that fails, so commit() is reached only after the whole
    // text was written.
    if (!out.open(path, path, error) || !out.write(text, error) || !out.commit(error))
        throw WriteError{error};
}

// Makes the whole output text without touching the output file. Flags are checked before the
// picture is opened, so a flag mistake is reported ahead of a picture fault.
std::string run(const CommandLine& cl) {
    const auto& v = cl.values;
    check_symbol("--symbol", v.at("--symbol"));
    if (cl.mode == "font") {
        const auto sheet = load_indexed_png(cl.in_path, font_sheet_width, font_sheet_height);
        return font_source(cl.in_path, v.at("--symbol"), sheet);
    }

    check_symbol("--palette-symbol", v.at("--palette-symbol"));
    const auto [width, height] = parse_size("--size", v.at("--size"));
    PictureRules rules;
    // A flag that was not given leaves its rule empty, which differs from requiring colour 0
    // (black).
    if (v.count("--index0")) rules.index0 = parse_word("--index0", v.at("--index0"));
    if (v.count("--index7")) rules.index7 = parse_word("--index7", v.at("--index7"));
    rules.no_index7_pixels = cl.switches.count("--no-index7-pixels") > 0;

    int tile = 0;
    if (cl.mode == "bitmap") {
        // Only the width matters, as pixels are paired along a row; an odd height is fine.
        if (width % 2 != 0)
            throw UsageError{"--size", "odd width " + std::to_string(width) +
                                           " (a bitmap packs two pixels per byte)"};
    } else {
        tile = parse_count("--tile", v.at("--tile"));
        if (tile % 2 != 0)
            throw UsageError{"--tile", "odd tile size " + std::to_string(tile) +
                                           " (tiles pack two pixels per byte)"};
        // The picture must divide into whole tiles: 160x160 with tile 16 makes 10 by 10, while
        // tile 12 leaves 4 pixels over and is refused.
        if (width % tile != 0 || height % tile != 0)
            throw UsageError{"--size", std::to_string(width) + "x" + std::to_string(height) +
                                           " is not a multiple of the tile size " +
                                           std::to_string(tile)};
    }

    // Loading fails unless the picture has exactly this size, so the divisibility checks above
    // hold for the image the emitters receive.
    const auto image = load_indexed_png(cl.in_path, width, height);
    const auto palette = check_picture(cl.in_path, image, rules);
    const auto& symbol = v.at("--symbol");
    const auto& palette_symbol = v.at("--palette-symbol");
    if (cl.mode == "bitmap") return bitmap_source(cl.in_path, symbol, palette_symbol, image, palette);
    return tileset_source(cl.in_path, symbol, palette_symbol, image, tile, palette);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << "usage:\n  " << font_usage << "\n  " << bitmap_usage << "\n  "
                  << tileset_usage << "\n";
        return 0;
    }
    // Looked up ahead of parse() so that the usage text is ready if parse() throws; a missing or
    // unknown mode gets the general line.
    const auto mode = args.empty() ? modes().end() : modes().find(args[0]);
    const std::string mode_usage = mode != modes().end()
                                       ? mode->second.usage
                                       : "pngconv font|bitmap|tileset ... (see pngconv --help)";
    Handheld::Host::OutputFile::program = "pngconv";
    try {
        const CommandLine cl = parse(args);
        // Must come before anything is written, or the generated source would replace the picture
        // it was made from.
        if (Handheld::Host::sameFile(cl.in_path, cl.out_path))
            throw UsageError{cl.out_path, "is the input picture itself (name another OUT.cpp)"};
        std::string error;
        // Tested before the conversion, so a bad output path is reported without reading the
        // picture.
        if (!Handheld::Host::OutputFile::check(cl.out_path, cl.out_path, error)) throw BadOutput{error};
        const std::string text = run(cl);
        write_output(cl.out_path, text);
        return 0;
    } catch (const UsageError& e) {
        std::cerr << "pngconv: " << e.subject << ": " << e.message << "; usage: " << mode_usage
                  << "\n";
    } catch (const FileError& e) {
        // FileError derives from std::exception, so this handler must stay above the general one,
        // which would call a bad picture an internal error and exit with 1.
        std::cerr << "pngconv: " << e.file() << ": " << e.what() << "\n";
    } catch (const BadOutput& e) {
        std::cerr << e.message << "\n";
    } catch (const WriteError& e) {
        std::cerr << e.message << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "pngconv: internal error: " << e.what() << "\n";
        return 1;
    }
    // Reached from the usage, picture and output path handlers, which do not return by themselves.
    return 2;
}
