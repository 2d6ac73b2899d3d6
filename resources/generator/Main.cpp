// resgen: draws the program's pictures and icon, and embeds the pictures
// into a C++ source.
//
//   resgen icons <dir>      the icon files that the packages install
//   resgen preview <dir>    every picture as a PNG, to look at
//   resgen embed <out.cpp>  a source for resources/Resources.h
//
// Each picture is drawn for every scale factor up to forms::kMaxScale.

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/forms/Graphics.h"
#include "resources/generator/EmbedSource.h"
#include "resources/generator/ImageFiles.h"
#include "resources/generator/Pictures.h"

namespace {

namespace fs = std::filesystem;
using resgen::Bytes;
using resgen::Image;

constexpr int kExitUsage = 2;
constexpr int kExitFailure = 1;
constexpr int kSmallIcon = 32;
constexpr int kLargeIcon = 48;

// The window's icon is a plain picture, so its corners are laid on black.
Image WindowIcon(int scale) { return resgen::Icon(kSmallIcon * scale).Flattened(resgen::Rgba{0, 0, 0, 255}); }

struct NamedPicture {
    std::string_view name;      // of its preview files
    std::string_view function;  // its accessor in resources/Resources.h
    Image (*make)(int scale);
};

// In the order they are embedded: those that the window shows at start
// first, so that their pixels lie side by side, and those parked out of view
// last, so that their pages are not read in with them.
const std::vector<NamedPicture>& Pictures() {
    static const std::vector<NamedPicture> pictures = {
        {"background", "Background", resgen::Background},
        {"author-icon", "AuthorIcon", resgen::AuthorIcon},
        {"reset-button", "ResetButton", resgen::ResetButton},
        {"red-switch", "RedSwitch", resgen::RedSwitch},
        {"icon32", "Icon32", WindowIcon},
        {"green-switch", "GreenSwitch", resgen::GreenSwitch},
        {"credits", "Credits", resgen::Credits},
    };
    return pictures;
}

// Writes beside the target first and then replaces it, so that a failed
// write never leaves half a file that the build would take for finished.
void WriteFile(const fs::path& path, std::string_view content) {
    const fs::path temporary = path.string() + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.close();
        if (!out) {
            throw std::runtime_error("cannot write " + temporary.string());
        }
    }
    fs::rename(temporary, path);
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
    WriteFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The name of a picture's preview file for a scale factor.
std::string FileName(std::string_view name, int scale, std::string_view extension) {
    return std::string(name) + (scale == 1 ? "" : "@" + std::to_string(scale) + "x") + std::string(extension);
}

// The icon files that the packages install.
void WriteIcons(const fs::path& dir) {
    fs::create_directories(dir);
    const Image small = resgen::Icon(kSmallIcon), large = resgen::Icon(kLargeIcon);
    WriteFile(dir / "tovrel.ico", resgen::EncodeIco({small, large}));
    WriteFile(dir / "tovrel-32.png", resgen::EncodePng(small));
    WriteFile(dir / "tovrel-48.png", resgen::EncodePng(large));
}

void WritePreview(const fs::path& dir) {
    fs::create_directories(dir);
    for (int scale = 1; scale <= forms::kMaxScale; ++scale) {
        for (const NamedPicture& picture : Pictures()) {
            WriteFile(dir / FileName(picture.name, scale, ".png"), resgen::EncodePng(picture.make(scale)));
        }
    }
    WriteFile(dir / "icon-32.png", resgen::EncodePng(resgen::Icon(kSmallIcon)));
    WriteFile(dir / "icon-48.png", resgen::EncodePng(resgen::Icon(kLargeIcon)));
}

void WriteEmbedded(const fs::path& out) {
    std::vector<resgen::EmbeddedPicture> pictures;
    for (const NamedPicture& picture : Pictures()) {
        resgen::EmbeddedPicture embedded{std::string(picture.function), {}};
        for (int scale = 1; scale <= forms::kMaxScale; ++scale) {
            embedded.drawings.push_back(picture.make(scale));
        }
        pictures.push_back(std::move(embedded));
    }
    WriteFile(out, resgen::EmbedSource(pictures));
}

int Usage() {
    std::cerr << "usage: resgen icons <dir>\n"
                 "       resgen preview <dir>\n"
                 "       resgen embed <out.cpp>\n";
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.size() < 2) {
        return Usage();
    }
    try {
        if (args[0] == "icons" && args.size() == 2) {
            WriteIcons(fs::path(args[1]));
        } else if (args[0] == "preview" && args.size() == 2) {
            WritePreview(fs::path(args[1]));
        } else if (args[0] == "embed" && args.size() == 2) {
            WriteEmbedded(fs::path(args[1]));
        } else {
            return Usage();
        }
    } catch (const std::exception& e) {
        std::cerr << "resgen: " << e.what() << '\n';
        return kExitFailure;
    }
    return 0;
}
