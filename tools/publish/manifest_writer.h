// Writes an update::Manifest as the update list's JSON text (latest.json), the text that
// update::ParseManifest reads back into the same values. Keys in a fixed order, two-space
// indents, one line feed at the end: the same manifest always gives the same bytes, which is
// what gets signed. Pure functions; called by the release and sign commands.
#pragma once

#include <string>
#include <string_view>

#include "launcher/update/feed/manifest.h"

namespace publish {

std::string ManifestJson(const update::Manifest& manifest);

// A JSON string literal, quotes included; control characters are escaped, other bytes kept.
std::string JsonString(std::string_view text);

}  // namespace publish
