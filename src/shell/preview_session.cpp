// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/preview_session.h"

#include <cstdio>

#include "preview/watch_loop.h"

namespace vellumix {

PreviewSession::PreviewSession(const VellumixState& state, CodePage cp)
    : server(std::make_shared<AlbumServer>(state.OutputDir, ServeAddress{}, cp)),
      feed(PreviewTargets(state, cp)) {}

WatchTargets PreviewTargets(const VellumixState& state, CodePage cp) {
  const TemplatePaths built{state.IndexPage, state.ImagePage, state.MenuPage, state.BlankPage};
  return ProjectWatchTargets(state.ProjectPath, &built, cp);
}

std::string PreviewPageUrl(const std::string& server_url, const std::string& index_page,
                           const std::string& output_dir) {
  if (output_dir.empty() || !index_page.starts_with(output_dir)) return server_url;
  // Every byte but the unreserved ones and "/" is escaped: the page's name is bytes in the
  // code page, and a URL carries only ASCII.
  std::string url = server_url;
  for (const unsigned char c : index_page.substr(output_dir.size())) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                            c == '~' || c == '/';
    if (unreserved) {
      url += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      url += escaped;
    }
  }
  return url;
}

}  // namespace vellumix
