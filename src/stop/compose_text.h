#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "stop/call_site.h"

namespace morvelti {

// Joins `pieces` into one text, as a step of the run composes it. A text
// holds at most kMaxTextLength bytes: one that would grow beyond that ends
// the run with "Illegal function call", reported at `site`, under the line
// label of the step.
std::string ComposeText(std::initializer_list<std::string_view> pieces,
                        CallSite site = CallSite::Here());

// ComposeText into `text`, whose room is kept: a step that composes a text
// again and again costs no allocation once the room is there.
void ComposeTextInto(std::string* text, std::initializer_list<std::string_view> pieces,
                     CallSite site = CallSite::Here());

}  // namespace morvelti
