/*
 * Each lookup here builds a list of candidate paths and takes the first that names a regular file,
 * so the order within a list is the order of preference. The roots come from ArtFolder, UserFolder
 * and GameDataFolder. LoadFonts stores its results in the canvas, where Canvas::Font reads them.
 * It has to run before the first Font call, because Font remembers its answer for a kind and pixel
 * size and would not notice a path set later.
 */
#include "launcher/window/art.h"

#include <sys/stat.h>

#include "lang/lang.h"
#include "launcher/environment.h"
#include "launcher/folders.h"
#include "launcher/window/canvas.h"

namespace {

// FreeType's face index for named instance 2 of face 0: the bold of the variable Cinzel.
constexpr long kCinzelBoldInstance = 0x20000;

}  // namespace

// The environment variable wins over the package, and the package over the user's folder. The
// folder is not checked here: if it is missing, its candidates simply fail in FirstExisting.
std::string ArtFolder() {
  if (EnvSet("UMBRAVEL_LAUNCHER_ART")) return EnvValue("UMBRAVEL_LAUNCHER_ART");
  if (InPackage()) return PackageRoot() + "/src/launcher/art";
  return UserFolder() + "/openumbravel-client/launcher/art";
}

std::string FirstExisting(const std::vector<std::string>& candidates) {
  for (const std::string& path : candidates) {
    struct stat st {};
    // A folder at a candidate's path is passed over like a missing file. The contents are not
    // looked at.
    if (!path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
  }
  return "";
}

// A chosen picture that has since been deleted fails the lookup like an empty choice, so the next
// candidate takes its place.
std::string FindBackground(const std::string& chosen) {
  const std::string user_art = UserFolder() + "/art";
  const std::string data = GameDataFolder();
  return FirstExisting({chosen, user_art + "/launcher/bg.png", ArtFolder() + "/bg.jpg",
                        user_art + "/Data2x/Ui/TitleWallpaper.png",
                        data + "/Data2x/Ui/TitleWallpaper.png", data + "/Data/Ui/TitleWallpaper.png"});
}

// Here the launcher's own art comes last, after the user's and the game's logo; FindBackground
// tries it before the game's picture.
std::string FindLogo() {
  return FirstExisting({UserFolder() + "/art/Data2x/Ui/umbravel_logo.png",
                        GameDataFolder() + "/Data2x/Ui/umbravel_logo.png",
                        ArtFolder() + "/umbravel_logo.png"});
}

std::string FindIcon() {
  return FirstExisting({UserFolder() + "/tools/launcher/icon.png", ArtFolder() + "/icon.png"});
}

void LoadFonts(Canvas& canvas) {
  const std::string cinzel = FirstExisting({ArtFolder() + "/Cinzel.ttf",
                                            GameDataFolder() + "/Data/Font/Cinzel.ttf",
                                            UserFolder() + "/fonts-download/Cinzel.ttf"});
  if (!cinzel.empty()) {
    // Both kinds name the same file and differ only in face index. Canvas::FontFile keeps bytes by
    // path, so the file is read once for the two.
    canvas.font_paths[kSerif] = canvas.font_paths[kSerifBold] = cinzel;
    canvas.face_indices[kSerif] = 0;
    canvas.face_indices[kSerifBold] = kCinzelBoldInstance;
  } else {
    // Regular and bold are looked up separately, so one can come from Noto and the other from
    // DejaVu.
    canvas.font_paths[kSerif] = FirstExisting({"/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf",
                                               "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"});
    canvas.font_paths[kSerifBold] =
        FirstExisting({"/usr/share/fonts/truetype/noto/NotoSerif-Bold.ttf",
                       "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf"});
    canvas.face_indices[kSerif] = canvas.face_indices[kSerifBold] = 0;
  }
  canvas.font_paths[kCjk] = FirstExisting({GameDataFolder() + "/Data/Font/NotoSansCJK-Regular.ttc",
                                           "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                                           "/usr/share/fonts/noto-cjk/NotoSansCJK-Regular.ttc",
                                           "/usr/share/fonts/truetype/noto/NotoSansCJK-Regular.ttc"});
  // This index is meant for the collections listed above. The single fall-back fonts below need it
  // set back to 0.
  canvas.face_indices[kCjk] = Lang::CjkSansFace("zh-Hans");
  if (canvas.font_paths[kCjk].empty()) {
    canvas.font_paths[kCjk] = FirstExisting({"/System/Library/Fonts/AppleSDGothicNeo.ttc",
                                             "C:/Windows/Fonts/malgun.ttf", "C:/Windows/Fonts/msyh.ttc"});
    canvas.face_indices[kCjk] = 0;
  }
  // Canvas::Font also turns to this face when another kind cannot be opened.
  canvas.font_paths[kSans] = FirstExisting(
      {"/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
       "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/dejavu/DejaVuSans.ttf",
       "/usr/share/fonts/TTF/DejaVuSans.ttf", "/System/Library/Fonts/Supplemental/Arial.ttf",
       "/Library/Fonts/Arial Unicode.ttf", "C:/Windows/Fonts/segoeui.ttf"});
  canvas.face_indices[kSans] = 0;
}
