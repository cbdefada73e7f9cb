// Formats the per-frame trace as JSON lines. Floats are written in their
// shortest round-trip form, so a tool that reads a value back as a 32-bit float
// gets the game's exact value and can compare runs bit for bit.
#include "TraceJson.h"

#include <charconv>
#include <cmath>

namespace Handheld::Host {

void appendJsonString(std::string& out, const char* value) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (const char* p = value; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // Bytes from 0x80 up are escaped as the code points of the same
            // number: the game's text is bytes for a font, not UTF-8, and
            // passing them through could make the line invalid JSON.
            if (c < 0x20 || c >= 0x7f) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

void JsonLineWriter::beginLine(uint64_t frame) {
    out_ += "{\"frame\":";
    out_ += std::to_string(frame);
}

void JsonLineWriter::field(const char* name, Trace::WriteFn write) {
    out_ += ',';
    appendJsonString(out_, name ? name : "");
    out_ += ':';
    const size_t valueAt = out_.size();
    depth_ = 0;
    needComma_ = false;
    topValues_ = 0;
    if (write) write(*this);
    while (depth_ > 0) endArray();
    if (topValues_ == 0) {
        out_ += "null";
    } else if (topValues_ > 1) {
        out_.insert(valueAt, 1, '[');
        out_ += ']';
    }
}

void JsonLineWriter::endLine() { out_ += "}\n"; }

void JsonLineWriter::beforeValue() {
    if (depth_ == 0) ++topValues_;
    if (needComma_) out_ += ',';
    needComma_ = true;
}

void JsonLineWriter::integer(long long value) {
    beforeValue();
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out_.append(buffer, result.ptr);
}

void JsonLineWriter::boolean(bool value) {
    beforeValue();
    out_ += value ? "true" : "false";
}

void JsonLineWriter::real(float value) {
    beforeValue();
    if (!std::isfinite(value)) {
        out_ += "null";
        return;
    }
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out_.append(buffer, result.ptr);
}

void JsonLineWriter::text(const char* value) {
    beforeValue();
    if (value)
        appendJsonString(out_, value);
    else
        out_ += "null";
}

void JsonLineWriter::beginArray() {
    beforeValue();
    out_ += '[';
    ++depth_;
    needComma_ = false;
}

void JsonLineWriter::endArray() {
    if (depth_ == 0) return;  // an unmatched close would end the field's value early
    out_ += ']';
    --depth_;
    needComma_ = true;
}

std::string traceLine(uint64_t frame, const Trace::Field* first) {
    std::string line;
    JsonLineWriter writer(line);
    writer.beginLine(frame);
    for (const Trace::Field* f = first; f; f = f->next) writer.field(f->name, f->write);
    writer.endLine();
    return line;
}

}  // namespace Handheld::Host
