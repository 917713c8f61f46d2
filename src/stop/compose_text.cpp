/*
 * Joins pieces into one string under a length limit; the form that returns a string fills a fresh
 * one through the other.
 */
#include "stop/compose_text.h"

#include "stop/stop.h"

namespace morvelti {

std::string ComposeText(std::initializer_list<std::string_view> pieces, CallSite site) {
  std::string text;
  ComposeTextInto(&text, pieces, site);
  return text;
}

void ComposeTextInto(std::string* text, std::initializer_list<std::string_view> pieces,
                     CallSite site) {
  text->clear();
  for (std::string_view piece : pieces) {
    // Comparing with the room left avoids an overflowing sum: with 32760 bytes held, 7 more fit
    // and 8 stop.
    if (piece.size() > kMaxTextLength - text->size()) StopWithError(kIllegalFunctionCall, site);
    *text += piece;
  }
}

}  // namespace morvelti
