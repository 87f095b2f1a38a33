// Build step: turns a sprite's text source (palette + character grid) into a C++ file that holds
// its PNG bytes. Usage: make_sprite SOURCE.txt OUT.cpp SYMBOL
#include "kit/png_encode.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

int fail(const std::string& file, int line, const std::string& what) {
    std::fprintf(stderr, "make_sprite: %s:%d: %s\n", file.c_str(), line, what.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr,
                     "usage: make_sprite SOURCE.txt OUT.cpp SYMBOL [PIXELS.cpp]\n"
                     "  OUT.cpp: SYMBOL, the PNG file; PIXELS.cpp: SYMBOL_rgba, the pixels\n");
        return 2;
    }
    const std::string source = argv[1];
    std::ifstream in(source);
    if (!in) return fail(source, 0, "cannot open");

    std::map<char, vex::KitColour> palette;
    std::vector<std::string> rows;
    enum { NONE, PALETTE, IMAGE } section = NONE;
    std::string line;
    // n also counts blank and comment lines, so a reported number matches the one an editor shows.
    for (int n = 1; std::getline(in, line); ++n) {
        // This test comes before the section is looked at, so '#' can neither name a palette
        // colour nor begin an image row.
        if (line.empty() || line[0] == '#') continue;
        if (line == "palette")
            section = PALETTE;
        else if (line == "image")
            section = IMAGE;
        else if (section == PALETTE) {
            // The key is cut off by position, not parsed: "x 255 0 0 255" gives key 'x' and leaves
            // " 255 0 0 255" for the four numbers.
            std::istringstream fields(line.substr(1));
            int r, g, b, a;
            if (line.size() < 2 || !(fields >> r >> g >> b >> a))
                return fail(source, n, "palette line needs a character and r g b a");
            palette[line[0]] = {uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a)};
        } else if (section == IMAGE) {
            if (!rows.empty() && line.size() != rows[0].size())
                return fail(source, n, "rows differ in width");
            // A colour must be defined above the first row that uses it. This check also keeps the
            // palette[c] lookup below from inserting a blank entry.
            for (char c : line)
                if (!palette.count(c))
                    return fail(source, n, std::string("no colour for '") + c + "'");
            rows.push_back(line);
        } else {
            return fail(source, n, "expected 'palette' or 'image'");
        }
    }
    if (rows.empty()) return fail(source, 0, "no image");

    // Colours are looked up only after the whole source is read, so if a character is defined
    // twice, the later definition applies to every row.
    std::vector<vex::KitColour> pixels;
    for (const std::string& row : rows)
        for (char c : row) pixels.push_back(palette[c]);
    vex::Bitmap bmp;
    bmp.w = int(rows[0].size());
    bmp.h = int(rows.size());
    // bmp borrows the vector's storage, so pixels must not grow or go away while bmp is in use.
    bmp.pix = pixels.data();
    const std::vector<uint8_t> png = vex::kit_png_encode(bmp);

    std::ofstream out(argv[2]);
    // A const at namespace scope is private to its file by default; the written "extern" lets
    // other files link to it.
    out << "// Made by make_sprite from " << source << "; edit that file instead.\n"
        << "#include \"intro/assets/assets.h\"\n\nnamespace vex {\n\n"
        << "extern const uint8_t " << argv[3] << "[] = {";
    // The int cast prints numbers; a uint8_t would be streamed as a character.
    for (size_t i = 0; i < png.size(); ++i) out << (i % 16 ? " " : "\n    ") << int(png[i]) << ",";
    out << "\n};\nextern const uint32_t " << argv[3] << "_bytes = " << png.size()
        << ";\n\n} // namespace vex\n";
    // Flushing pushes out buffered text, so a late write error is seen here, as is a failed open.
    if (!out.flush()) return fail(argv[2], 0, "cannot write");
    if (argc == 5) {
        std::ofstream raw(argv[4]);
        raw << "// Made by make_sprite from " << source << "; edit that file instead.\n"
            << "#include \"intro/assets/assets.h\"\n\nnamespace vex {\n\n"
            << "extern const uint8_t " << argv[3] << "_rgba[] = {";
        for (size_t i = 0; i < pixels.size(); ++i) {
            const vex::KitColour p = pixels[i];
            raw << (i % 4 ? " " : "\n    ") << int(p.r) << ", " << int(p.g) << ", " << int(p.b)
                << ", " << int(p.a) << ",";
        }
        raw << "\n};\nextern const int " << argv[3] << "_w = " << bmp.w << ";\nextern const int "
            << argv[3] << "_h = " << bmp.h << ";\n\n} // namespace vex\n";
        if (!raw.flush()) return fail(argv[4], 0, "cannot write");
    }
    return 0;
}
