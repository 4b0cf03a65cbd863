// Feeds as a publisher makes them: each release written out as a game folder and published with
// the project's publishing tool (umbravel-publish release, one run per version) into a new feed
// folder, signed with a test key. For end-to-end tests of the update service.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/feed.h"

namespace testing_support {

// The key the end-to-end tests sign with; its public half goes into UMBRAVEL_UPDATE_PUBLIC_KEY.
const SigningKey& TestKey();

// Replaces `feed` with a feed of `releases` (the first also as a full install), signed by
// `key`. `issued` stamps version v's list with issued + v (0: the tool's clock). `work` holds
// the key file and the release folders while the tool runs. False with the tool's output.
bool PublishReleases(const std::string& feed, const std::string& work,
                     const std::vector<Release>& releases, const SigningKey& key, int64_t issued,
                     std::string& error);

}  // namespace testing_support
