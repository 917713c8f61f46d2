#pragma once

#include <optional>

namespace morvelti {

// The error code of a storage device failure, which any file operation can
// meet; nullopt for a DOS error that is not a device failure.
std::optional<int> DeviceErrorCode(int dos_error);

}  // namespace morvelti
