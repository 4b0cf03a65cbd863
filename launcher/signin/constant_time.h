// loopback::ConstantTimeEquals: the comparison of the state token, which must not tell a caller
// through its timing how much of a guess was right. Pure; called on the listener thread.
#pragma once

#include <string_view>

namespace loopback {

// False when the lengths differ (the token's length is no secret); otherwise every byte pair is
// compared before answering, wherever the first difference lies. Two empty texts are equal.
bool ConstantTimeEquals(std::string_view a, std::string_view b);

}  // namespace loopback
