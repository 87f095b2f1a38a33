/*
 * Turns names and file paths into AudioFormat values and back, all from the one table NAMES. A
 * path is cut down to its extension, which is then looked up as a typed name would be. The
 * printable list walks the same table and keeps what the encoder side of the build reports it can
 * write.
 */
#include "tools/xmtool/audio_file.h"

#include <cctype>

namespace vex::xmtool {
namespace {

struct Named {
    const char* name;
    AudioFormat format;
};
// Names stay in lower case, since only the caller's text is lowered. The first entry of a format
// is its extension, so "aiff" stands before "aif".
constexpr Named NAMES[] = {{"wav", AudioFormat::wav},  {"flac", AudioFormat::flac},
                           {"ogg", AudioFormat::ogg},  {"aiff", AudioFormat::aiff},
                           {"aif", AudioFormat::aiff}, {"raw", AudioFormat::raw}};

} // namespace

std::optional<AudioFormat> audio_format_named(std::string_view name) {
    for (const Named& n : NAMES) {
        const std::string_view want = n.name;
        if (want.size() != name.size()) continue;
        bool same = true;
        for (size_t i = 0; i < want.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(name[i])) == want[i];
        if (same) return n.format;
    }
    return std::nullopt;
}

std::optional<AudioFormat> audio_format_of_path(std::string_view path) {
    if (path == "-") return AudioFormat::raw;
    const size_t dot = path.rfind('.');
    const size_t slash = path.find_last_of("/\\");
    // A dot before the last slash belongs to a directory: "a.b/song" has no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::nullopt;
    return audio_format_named(path.substr(dot + 1));
}

const char* audio_format_extension(AudioFormat format) {
    for (const Named& n : NAMES)
        if (n.format == format) return n.name;
    return "raw";
}

std::string audio_formats_list(bool floats) {
    std::string list;
    for (const Named& n : NAMES) {
        if (n.format == AudioFormat::aiff && std::string_view(n.name) == "aif") continue;
        if (!audio_format_available(n.format)) continue;
        if (floats && !audio_format_holds_float(n.format)) continue;
        if (!list.empty()) list += ", ";
        list += n.name;
    }
    return list;
}

} // namespace vex::xmtool
