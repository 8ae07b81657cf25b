#pragma once
// JSON text that comes from outside (assets, stored data, server answers, request bodies):
// parsing with a nesting bound and a message that says where, and dumping that never throws.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine::json {

/// Deeper nesting is refused: recursive readers and dumps stay far from the stack's end, and
/// no authored or stored document comes close.
inline constexpr int kMaxDepth = 128;

/// Line and column (from 1) of byte `pos` of `text`.
inline std::string Where(std::string_view text, size_t pos) {
    size_t line = 1, column = 1;
    for (size_t i = 0; i < pos && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

/// The byte where `text` nests deeper than `maxDepth` arrays and objects, if it does.
inline std::optional<size_t> TooDeep(std::string_view text, int maxDepth = kMaxDepth) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return i;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return std::nullopt;
}

/// The text of nlohmann's message without its "[json.exception...] parse error at ...: " head
/// and without the bytes it quotes ("; last read: '...'"), which may be anything.
inline std::string Reason(std::string_view what) {
    // "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error ...;
    // last read: '...'"
    if (!what.empty() && what.front() == '[') {
        const size_t end = what.find("] ");
        if (end != std::string_view::npos) what.remove_prefix(end + 2);
    }
    if (what.rfind("parse error", 0) == 0) {
        const size_t colon = what.find(": ");
        if (colon != std::string_view::npos) what.remove_prefix(colon + 2);
    }
    return std::string(what.substr(0, what.find("; last read:")));
}

/// Whether `s` is valid UTF-8 (what a strict dump accepts).
inline bool ValidUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t extra;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1, cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2, cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3, cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= s.size()) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = cp << 6 | (d & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF.
        if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += extra + 1;
    }
    return true;
}

/// Parses `text`; on failure nothing, and `error` says what and where ("line 3, column 7: ...").
template <class J = nlohmann::json>
std::optional<J> Parse(std::string_view text, std::string& error, int maxDepth = kMaxDepth) {
    if (auto at = TooDeep(text, maxDepth)) {
        error = Where(text, *at) + ": nested deeper than " + std::to_string(maxDepth) + " levels";
        return std::nullopt;
    }
    try {
        return J::parse(text);
    } catch (const typename J::parse_error& e) {
        error = Where(text, e.byte > 0 ? e.byte - 1 : 0) + ": " + Reason(e.what());
    } catch (const typename J::exception& e) {
        error = Reason(e.what());  // a number out of range (1e999)
    }
    return std::nullopt;
}

/// `Parse` for callers that test `is_discarded()`: the discarded value on failure.
template <class J = nlohmann::json>
J ParseOrDiscarded(std::string_view text, std::string& error, int maxDepth = kMaxDepth) {
    auto j = Parse<J>(text, error, maxDepth);
    return j ? std::move(*j) : J(J::value_t::discarded);
}

/// Serialises a value whose strings may hold any bytes: invalid UTF-8 becomes U+FFFD.
template <class J>
std::string Dump(const J& v, int indent = -1) {
    return v.dump(indent, ' ', false, J::error_handler_t::replace);
}

/// A value for a message: safe like `Dump`, and cut to `maxBytes` with "..." after.
template <class J>
std::string Quote(const J& v, size_t maxBytes = 120) {
    std::string s = Dump(v);
    if (s.size() > maxBytes) {
        s.resize(maxBytes);
        // Never end inside a UTF-8 sequence.
        while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80)
            s.pop_back();
        if (!s.empty() && static_cast<unsigned char>(s.back()) >= 0xC0) s.pop_back();
        s += "...";
    }
    return s;
}

}  // namespace engine::json
