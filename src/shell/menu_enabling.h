// SPDX-License-Identifier: GPL-2.0-or-later
// Which items of the popup menu can be chosen, decided afresh each time it opens.
#pragma once

#include <array>

#include "shell/vellumix_state.h"

namespace vellumix {

struct MenuEnabling {
  // EditPrjItem, EditIndexItem, EditImageItem, EditMenuItem, EditBlankItem (tags 0 to 4).
  std::array<bool, 5> edit_items{};
  bool make_html = false;  // MakeHtmlItem
  bool open_album = false;  // OpenAlbumItem
  bool check = false;       // CheckTemplateItem
  bool preview = false;     // PreviewItem, to start the preview; stopping it is always possible
};

// The project item needs an editor; each template item needs an editor and its Template key,
// read from the project file now (not at all when there is no editor), to be non-empty; whether
// the file exists does not matter, since editing makes a missing one. The HTML-only item follows
// the start button. The preview item needs the start button and the project file. The album item
// needs the album's index page (AlbumIndexPage, from the project file now) to be a file; the
// checker's item needs the project file to be one. Every other item is always enabled.
MenuEnabling ComputeMenuEnabling(const VellumixState& state);

}  // namespace vellumix
