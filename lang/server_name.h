// Server names that carry a Portuguese form after " | ": the part a language shows. Called by
// the window when it draws a server's name. Pure function, any thread.
#pragma once

#include <string>
#include <string_view>

namespace Lang {

// "[EU] Ashfall | Cinzas" gives "[EU] Cinzas" for "pt-BR" and "[EU] Ashfall" for any other code;
// a name without " | " comes back unchanged.
std::string PickServerPart(const std::string& name, std::string_view code);

}  // namespace Lang
