// SPDX-License-Identifier: GPL-2.0-or-later
// The live preview's HTTP server: serves the album's output folder to a browser on this machine
// while the user edits, and tells every open page to reload after each build.
//
// It is a small, bounded server for one user, not a web server: GET and HEAD only, files under
// the output folder only (see served_path.h), requests only to the address it listens on (see
// serve_address.h), a limited number of connections each with limited memory and an idle
// timeout, and nothing cached by the browser, so that a reload always shows the latest build.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "preview/serve_address.h"

namespace vellumix {

class AlbumServer {
 public:
  // Starts serving the files under `root` (the album's output folder, with or without a trailing
  // "/") at `address`. Throws Failure ("cannot listen on ADDRESS:PORT: reason") when it cannot
  // listen there. Pages are sent as text/html in `cp`'s charset: utf-8, or Shift_JIS under CP932.
  AlbumServer(const std::string& root, const ServeAddress& address, CodePage cp);
  // Ends every event stream, then stops the server and waits for its threads: never hangs on a
  // page that is still open.
  ~AlbumServer();
  AlbumServer(const AlbumServer&) = delete;
  AlbumServer& operator=(const AlbumServer&) = delete;

  // The port listened on: the one chosen by the system when the address asked for 0.
  uint16_t Port() const;
  // "http://127.0.0.1:PORT/", or "http://[::1]:PORT/" for IPv6, with the real port.
  std::string Url() const;

  // The project's output folder changed. Thread-safe; requests already answered keep their file.
  void SetRoot(const std::string& root);
  // A build finished: every open page reloads, but for those AnnounceShownPages already told of
  // it. Thread-safe.
  void AnnounceBuild();
  // The build in progress has written `pages` (as ShownPages gives them) before the rest: the
  // open pages among them reload now, and not again when AnnounceBuild says the build is over.
  // Thread-safe.
  void AnnounceShownPages(const std::vector<std::string>& pages);

  // The pages the open event streams belong to, as paths below the root ("htmsub/a.htm"; "" for
  // the root itself) in the server's code page, as a build names the pages, each once, sorted:
  // what a build may write first. A page tells its own
  // path when it opens its stream (reload_script.h); a stream that named none or a malformed one
  // counts for none. Thread-safe.
  std::vector<std::string> ShownPages() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vellumix
