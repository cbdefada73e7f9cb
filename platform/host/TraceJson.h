// The --trace line of one frame: a JSON object with the frame index first and
// then every debug watch the program registered, in registration order, e.g.
//   {"frame":0,"ssm":0,"FrameCount":1,"tiles":[[0,0,0,12,3],...]}
// No spaces, one line per frame, so that line tools and JSON tools both work.
#pragma once

#include "Handheld.h"

#include <cstdint>
#include <string>

namespace Handheld::Host {

// Writes the values a watch hands it as JSON text appended to `out`.
class JsonLineWriter final : public Trace::Writer {
public:
    explicit JsonLineWriter(std::string& out) : out_(out) {}

    void beginLine(uint64_t frame);  // {"frame":N
    // ,"name":VALUE with whatever `write` writes. A watch that writes nothing
    // gives null and one that writes several values gives an array of them, so
    // a faulty watch cannot break the line for the tools that read it.
    void field(const char* name, Trace::WriteFn write);
    void endLine();  // }\n

    void integer(long long value) override;
    void boolean(bool value) override;
    // Shortest text that reads back as the same 32-bit float; NaN and the
    // infinities, which JSON cannot hold, as null.
    void real(float value) override;
    void text(const char* value) override;
    void beginArray() override;
    void endArray() override;

private:
    void beforeValue();

    std::string& out_;
    int depth_ = 0;            // arrays open inside the current field
    bool needComma_ = false;   // a value was written at the current depth
    int topValues_ = 0;        // values written at the field's own level
};

// Appends `value` to `out` as a JSON string literal, quotes included.
void appendJsonString(std::string& out, const char* value);

// One whole trace line for `frame` with the watches from `first` on.
std::string traceLine(uint64_t frame, const Trace::Field* first);

}  // namespace Handheld::Host
