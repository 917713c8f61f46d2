/*
 * Overwrites the stored image on every call, so earlier ones are lost.
 */
#include "host/fake/screen.h"

namespace morvelti::host {

void FakeScreenView::Show(const ScreenImage& image) {
  ++shows;
  last = image;
}

}  // namespace morvelti::host
