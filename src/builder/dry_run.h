// SPDX-License-Identifier: GPL-2.0-or-later
// A dry run: the plan of a build run printed in the log instead of carried out, so a user sees
// before a long build (or a build into an album that matters) what it would write and what it
// would leave alone. It writes nothing: no folder, no file, no record.
#pragma once

#include "builder/run_log.h"
#include "builder/run_plan.h"
#include "platform/code_page.h"

namespace vellumix {

// Adds to `log`, after what making the plan logged, one line per photo in the form of the run's
// own line, with what becomes of each output after its name: " [書き込み]" written, " [変更なし]"
// already right and left as it is, "[名前の変更]" the photo renamed where it stands, "[既存を使用]"
// an HTML-only run's copy or thumbnail used as it is; then the menu, blank and index pages; when
// the run would prune, each file and folder it would remove, named as its "削除: " line names it,
// with " [削除]" after it; and "ドライランを終了しました: 何も書き込んでいません". Throws the Abort
// the pass would raise at a photo for what can be seen without writing (an HTML-only run's missing
// copy or thumbnail, a name taken for a photo renamed where it stands), after that photo's line, as
// the run would.
void PrintPlan(const RunPlan& plan, RunLog& log, CodePage cp = ActiveCodePage());

}  // namespace vellumix
