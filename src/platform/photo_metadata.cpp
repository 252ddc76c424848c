// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/photo_metadata.h"

namespace vellumix {

PhotoMetadata ReadPhotoMetadata(const MetadataMarkers& /*markers*/) { return {}; }

}  // namespace vellumix
