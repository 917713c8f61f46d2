/*
 * Counts calls, not changes: showing the same image twice adds two.
 */
#include "host/fake/screen_view.h"

namespace morvelti::host {

void FakeScreenView::Show(const ScreenImage& image) {
  ++shows;
  last = image;
}

}  // namespace morvelti::host
