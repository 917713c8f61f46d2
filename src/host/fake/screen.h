#pragma once

#include "host/screen_view.h"

namespace morvelti::host {

// A view for tests: keeps the last image shown and counts the repaints.
class FakeScreenView final : public ScreenView {
 public:
  void Show(const ScreenImage& image) override;

  int shows = 0;
  ScreenImage last;
};

}  // namespace morvelti::host
