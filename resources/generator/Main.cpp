// resgen: makes the program's pictures and icon, and embeds pictures into a
// C++ source.
//
//   resgen pictures <dir>                        the files the build uses
//   resgen preview <dir>                         every picture as a PNG, to look at
//   resgen embed <out.cpp> <Function>=<file>...  a source for resources/Resources.h;
//                                                a function's files are its bitmaps
//                                                for the factors 1, 2 and on
//
// Each picture is drawn for every scale factor up to forms::kMaxScale:
// name.bmp for factor 1, name@2x.bmp and on for the others.

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "EmbedSource.h"
#include "ImageFiles.h"
#include "Pictures.h"
#include "platform/forms/Graphics.h"

namespace {

namespace fs = std::filesystem;
using resgen::Bytes;
using resgen::Image;

constexpr int kExitUsage = 2;
constexpr int kExitFailure = 1;
constexpr int kSmallIcon = 32;
constexpr int kLargeIcon = 48;

struct NamedPicture {
    std::string_view name;
    Image (*make)(int scale);
};

const std::vector<NamedPicture>& Pictures() {
    static const std::vector<NamedPicture> pictures = {
        {"background", resgen::Background}, {"author-icon", resgen::AuthorIcon}, {"reset-button", resgen::ResetButton},
        {"credits", resgen::Credits},       {"red-switch", resgen::RedSwitch},   {"green-switch", resgen::GreenSwitch},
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
        if (!out) throw std::runtime_error("cannot write " + temporary.string());
    }
    fs::rename(temporary, path);
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
    WriteFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("cannot read " + path.string());
    return bytes;
}

// The name of a picture's file for a scale factor.
std::string FileName(std::string_view name, int scale, std::string_view extension) {
    return std::string(name) + (scale == 1 ? "" : "@" + std::to_string(scale) + "x") + std::string(extension);
}

void WritePictures(const fs::path& dir) {
    fs::create_directories(dir);
    for (int scale = 1; scale <= forms::kMaxScale; ++scale) {
        for (const NamedPicture& picture : Pictures()) {
            WriteFile(dir / FileName(picture.name, scale, ".bmp"), resgen::EncodeBmp(picture.make(scale)));
        }
        // The window's icon is a plain bitmap, so its corners are laid on black.
        WriteFile(dir / FileName("icon32", scale, ".bmp"),
                  resgen::EncodeBmp(resgen::Icon(kSmallIcon * scale).Flattened(resgen::Rgba{0, 0, 0, 255})));
    }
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

void WriteEmbedded(const fs::path& out, const std::vector<std::string_view>& arguments) {
    std::vector<resgen::EmbeddedPicture> pictures;
    for (const std::string_view argument : arguments) {
        const std::size_t equals = argument.find('=');
        if (equals == 0 || equals == std::string_view::npos || equals + 1 == argument.size()) {
            throw std::invalid_argument("expected <Function>=<file>, got \"" + std::string(argument) + "\"");
        }
        const std::string function(argument.substr(0, equals));
        if (pictures.empty() || pictures.back().function != function) pictures.push_back({function, {}});
        pictures.back().bitmaps.push_back(ReadFile(fs::path(argument.substr(equals + 1))));
    }
    WriteFile(out, resgen::EmbedSource(pictures));
}

int Usage() {
    std::cerr << "usage: resgen pictures <dir>\n"
                 "       resgen preview <dir>\n"
                 "       resgen embed <out.cpp> <Function>=<file>...\n";
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.size() < 2) return Usage();
    try {
        if (args[0] == "pictures" && args.size() == 2) {
            WritePictures(fs::path(args[1]));
        } else if (args[0] == "preview" && args.size() == 2) {
            WritePreview(fs::path(args[1]));
        } else if (args[0] == "embed" && args.size() >= 3) {
            WriteEmbedded(fs::path(args[1]), {args.begin() + 2, args.end()});
        } else {
            return Usage();
        }
    } catch (const std::exception& e) {
        std::cerr << "resgen: " << e.what() << '\n';
        return kExitFailure;
    }
    return 0;
}
