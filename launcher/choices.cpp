/*
 * Turns launcher.ini into a LaunchChoices and back. Reading works in layers: the values already in
 * the struct, then the game's display hint, then launcher.ini line by line, so a later source
 * wins. Saving builds the complete text from the struct and replaces the file with it, so lines
 * with unknown keys are not carried over. A new choice therefore needs a place in both ApplyLine
 * and ChoicesText.
 */
#include "launcher/choices.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "lang/ascii.h"
#include "lang/language.h"
#include "lang/settings.h"
#include "launcher/folders.h"

namespace {

// The file's lines, split at line feeds; empty when the file cannot be read.
std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

void ReadDisplayHint(LaunchChoices& choices) {
  for (const std::string& line : ReadLines(GameDataFolder() + "/UserSet/Display.ini")) {
    // A prefix test, because ReadLines keeps the carriage return of a CR LF file. Without a match
    // the mode stays as it was.
    if (line.starts_with("Fullscreen=1")) choices.display_mode = kBorderless;
  }
}

// Any other value, an empty one included, turns the switch off; only a missing line keeps the
// default.
bool FlagValue(const std::string& lowered) {
  return lowered == "1" || lowered == "yes" || lowered == "true";
}

void ReadResolution(const std::string& value, Size& resolution) {
  const Size parsed = ParseSize(value);
  // A value that parses to a zero size is dropped and the earlier resolution stands.
  if (!parsed.IsZero()) resolution = parsed;
}

// Null for a key that is no switch, which lets ApplyLine go on to its remaining keys.
bool* SwitchFor(LaunchChoices& c, const std::string& key) {
  if (key == "world_art") return &c.world_art;
  if (key == "weather") return &c.weather;
  if (key == "smooth_camera") return &c.smooth_camera;
  if (key == "sharp_interface") return &c.sharp_interface;
  if (key == "color_lights") return &c.color_lights;
  if (key == "soft_shadows") return &c.soft_shadows;
  if (key == "advanced") return &c.advanced;
  return nullptr;
}

// One "key=value" line of launcher.ini. Keys are compared lower-cased and untrimmed, so
// "version = original" is a different key and is ignored.
void ApplyLine(LaunchChoices& c, std::string line) {
  // With the carriage return left on, "1\r" would not equal "1" and the switch would read as off.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  const size_t eq = line.find('=');
  if (line.empty() || line[0] == '#' || eq == std::string::npos) return;
  const std::string key = AsciiLower(line.substr(0, eq));
  // Only the first "=" splits, so "background=a=b.png" gives "a=b.png".
  const std::string value = line.substr(eq + 1);
  const std::string lowered = AsciiLower(value);
  if (key == "version") {
    c.edition = lowered == "original" ? kOriginal : kEmberwake;
  } else if (key == "display") {
    // An unknown word means windowed, even when Display.ini had asked for borderless.
    c.display_mode = lowered == "borderless" ? kBorderless
                     : lowered == "fullscreen" ? kFullscreen
                                               : kWindowed;
  } else if (key == "emberwake_resolution") {
    ReadResolution(value, c.emberwake_resolution);
  } else if (key == "original_resolution") {
    ReadResolution(value, c.original_resolution);
  } else if (bool* flag = SwitchFor(c, key)) {
    *flag = FlagValue(lowered);
  } else if (key == "background") {
    // Taken as written, not lower-cased, since file names can differ by case alone.
    c.background = value;
  } else if (key == "language") {
    c.language = Lang::Normalize(value);
  }
}

const char* DisplayWord(int32_t mode) {
  return mode == kBorderless ? "borderless" : mode == kFullscreen ? "fullscreen" : "windowed";
}

}  // namespace

void ReadChoices(LaunchChoices& choices) {
  ReadDisplayHint(choices);
  for (const std::string& line : ReadLines(ChoicesPath())) ApplyLine(choices, line);
}

std::string ChoicesText(const LaunchChoices& c) {
  auto flag = [](bool on) { return on ? "1" : "0"; };
  std::ostringstream out;
  out << "# Umbravel Emberwake launcher: the last choices\n"
      << "version=" << (c.edition == kOriginal ? "original" : "emberwake") << "\n"
      << "display=" << DisplayWord(c.display_mode) << "\n"
      << "emberwake_resolution=" << SizeValue(c.emberwake_resolution) << "\n"
      << "original_resolution=" << SizeValue(c.original_resolution) << "\n"
      << "world_art=" << flag(c.world_art) << "\n"
      << "weather=" << flag(c.weather) << "\n"
      << "smooth_camera=" << flag(c.smooth_camera) << "\n"
      << "sharp_interface=" << flag(c.sharp_interface) << "\n"
      << "color_lights=" << flag(c.color_lights) << "\n"
      << "soft_shadows=" << flag(c.soft_shadows) << "\n"
      << "advanced=" << flag(c.advanced) << "\n";
  // An empty choice gets no line, so the next read leaves its field at the empty default.
  if (!c.background.empty()) out << "background=" << c.background << "\n";
  if (!c.language.empty()) out << "language=" << c.language << "\n";
  return out.str();
}

bool SaveChoices(const LaunchChoices& choices, std::string& error) {
  return Lang::ReplaceSettingsFile(ChoicesPath(), ChoicesText(choices), &error);
}
