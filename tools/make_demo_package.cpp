// make_demo_package [--fresh] FOLDER [VERSION]: writes a complete demo game package, laid out as
// the launcher expects one, for `make run`, the tests, and anyone who wants to see what a package
// holds. The play script is a stand-in that records what the launcher hands the game; the
// launcher's translations come from the project's lang/translations, as a publisher ships them.
// Writing over an existing package rewrites every file and touches nothing else; with --fresh
// an earlier demo package in FOLDER is removed first (updates, downloads, saved choices and all),
// so every run starts from the same package. --fresh removes only a folder this tool wrote (its
// play script is the demo's own) or an empty one, never a folder of anyone else's.

#include <SDL.h>
#include <SDL_image.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

// Records the arguments and every UMBRAVEL_ variable into "played.txt" beside the script and
// prints them, so a test or a person can see exactly what the game would have received.
const char kPlayScript[] = R"sh(#!/bin/bash
# Demo stand-in for the game's play script: records what the launcher handed over.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
{
  printf 'script: %s\n' "$0"
  printf 'args:'
  printf ' %s' "$@"
  printf '\n'
  env | grep '^UMBRAVEL_' | LC_ALL=C sort
} > "$here/played.txt"
echo "demo game: started with these settings"
cat "$here/played.txt"
)sh";

const char kGameBinary[] = R"sh(#!/bin/sh
# Demo stand-in for the game executable.
echo "Umbravel demo executable"
)sh";

bool WriteFile(const fs::path& path, const std::string& text, bool executable = false) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "make_demo_package: cannot write %s\n", path.c_str());
    return false;
  }
  if (executable) {
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec, ec);
  }
  return true;
}

// A dusky gradient with a warm glow: enough of a picture to tell the background is drawn.
bool WriteWallpaper(const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  const int w = 640, h = 360;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24);
  if (!s) return false;
  auto* pixels = static_cast<Uint8*>(s->pixels);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double dx = (x - w * 0.3) / w, dy = (y - h * 0.7) / h;
      const double glow = std::exp(-(dx * dx + dy * dy) * 6.0);
      Uint8* p = pixels + y * s->pitch + x * 3;
      p[0] = static_cast<Uint8>(20 + 180 * glow);
      p[1] = static_cast<Uint8>(14 + 70 * glow + 20.0 * y / h);
      p[2] = static_cast<Uint8>(30 + 40 * (1.0 - glow));
    }
  }
  const bool ok = IMG_SavePNG(s, path.c_str()) == 0;
  SDL_FreeSurface(s);
  if (!ok) std::fprintf(stderr, "make_demo_package: cannot write %s\n", path.c_str());
  return ok;
}

// The project's translations, lang/translations/<code>/*.tsv. CMake compiles this file by its
// absolute path, so they are found from here wherever the build folder is.
fs::path ProjectTranslations() {
  return fs::path(__FILE__).parent_path().parent_path() / "lang/translations";
}

// Every "<code>/*.tsv" of `from` into to/<code>/: the package's game/Data/Lang, where the launcher
// loads them (Lang::Load with the game folder + "/Data/Lang").
bool CopyTranslations(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  const fs::directory_iterator end;
  for (fs::directory_iterator language(from, ec); !ec && language != end;
       language.increment(ec)) {
    if (!language->is_directory(ec)) continue;
    for (fs::directory_iterator file(language->path(), ec); !ec && file != end;
         file.increment(ec)) {
      if (file->path().extension() != ".tsv") continue;
      const fs::path target = to / language->path().filename() / file->path().filename();
      fs::create_directories(target.parent_path(), ec);
      if (!ec) fs::copy_file(file->path(), target, fs::copy_options::overwrite_existing, ec);
      if (ec) {
        std::fprintf(stderr, "make_demo_package: cannot copy %s to %s: %s\n", file->path().c_str(),
                     target.c_str(), ec.message().c_str());
        return false;
      }
    }
  }
  if (ec) {
    std::fprintf(stderr, "make_demo_package: cannot read the translations in %s: %s\n",
                 from.c_str(), ec.message().c_str());
  }
  return !ec;
}

bool IsDemoPackage(const fs::path& root) {
  std::ifstream in(root / "build_and_play.command", std::ios::binary);
  const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return script == kPlayScript;
}

// Empties `root` for --fresh: true when it is now absent.
bool RemoveEarlierPackage(const fs::path& root) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(root, ec))) return true;
  if (!fs::is_directory(fs::symlink_status(root, ec)) ||
      (!fs::is_empty(root, ec) && !IsDemoPackage(root))) {
    std::fprintf(stderr,
                 "make_demo_package: %s holds something other than a demo package; "
                 "nothing was removed\n",
                 root.c_str());
    return false;
  }
  fs::remove_all(root, ec);
  if (ec) {
    std::fprintf(stderr, "make_demo_package: cannot remove the earlier package in %s: %s\n",
                 root.c_str(), ec.message().c_str());
  }
  return !ec;
}

bool WritePackage(const fs::path& root, const std::string& version) {
  const fs::path game = root / "game";
  return WriteFile(root / "build_and_play.command", kPlayScript, true) &&
         WriteFile(root / "src/build/mac-release/bin/Umbravel", kGameBinary, true) &&
         WriteFile(root / "VERSION", version + "\n") &&
         WriteFile(game / "Data/Map/town.map", "demo map\n") &&
         WriteFile(game / "Data/Sound/bell.ogg", "demo sound\n") &&
         WriteFile(game / "Data/Text/readme.txt", "Umbravel demo data\n") &&
         WriteWallpaper(game / "Data/Ui/TitleWallpaper.png") &&
         WriteFile(game / "UserSet/Display.ini", "[Display]\nFullscreen=0\nWidth=1920\n") &&
         WriteFile(game / "UserSet/UserOption.set", "1\tSoundOn\n1\tUseXbrz\n80\tVolume\n") &&
         CopyTranslations(ProjectTranslations(), game / "Data/Lang");
}

}  // namespace

int main(int argc, char** argv) {
  const bool fresh = argc > 1 && std::string(argv[1]) == "--fresh";
  const int first = fresh ? 2 : 1;
  if (argc - first < 1 || argc - first > 2) {
    std::fprintf(stderr, "usage: make_demo_package [--fresh] FOLDER [VERSION]\n");
    return 2;
  }
  const char* folder = argv[first];
  const std::string version = argc - first == 2 ? argv[first + 1] : "1";
  if (fresh && !RemoveEarlierPackage(folder)) return 1;
  if (!WritePackage(folder, version)) return 1;
  std::printf("demo package written to %s (version %s)\n", folder, version.c_str());
  return 0;
}
