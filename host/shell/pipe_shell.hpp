// A headless shell for tests: page messages arrive one per line on standard
// input, and every script the host runs in the page is written to standard
// output as one JSON string per line, in evaluation order.
#pragma once

#include <functional>
#include <string>

#include "shell.hpp"

namespace tovra {

class PipeShell : public Shell {
 public:
  // `busy` tells whether work is still owed to the page after the input ends
  // (downloads whose completions have not run yet). `clipboardPng` names a
  // file whose bytes stand for an image on the clipboard, read at each ask
  // (tests only); without it the clipboard holds no image. `fileDialogAnswer`
  // names a file read at each file dialog (tests only): its first line is the
  // path the user chose; an empty or missing file, or none named, is a cancel.
  explicit PipeShell(std::function<bool()> busy, std::string clipboardPng = {}, std::string fileDialogAnswer = {});
  ~PipeShell() override;

  void evaluate(const std::string& script) override;
  void wake() override;
  void load(const std::string&) override {}
  // Serves the input until it ends, then waits until nothing is owed.
  void run() override;
  // Answers at once: the file's bytes as the clipboard's PNG, or nothing.
  void readClipboardImage(std::function<void(ClipboardContent)> done) override;
  // Answers at once from the answer file.
  void chooseFile(const FileDialog& dialog, std::function<void(std::optional<std::string>)> done) override;

 private:
  std::function<bool()> busy_;
  std::string clipboardPng_;
  std::string fileDialogAnswer_;
  int wakeFds_[2] = {-1, -1};
};

}  // namespace tovra
