#pragma once
// A print into a file. Qt's PDF engine opens the file it is given by name and follows links, so
// it is never given the file the user named: it writes a file of a private folder of the system's
// temporary folder (plat::PrivateFolder), and the finished document is copied to the user's file
// through the checked copy (plat::CopyFileTo), which keeps a file of the simulator's root beneath
// the root. A file outside the root is a place the user chose and is written as it stands.
#include <filesystem>
#include <memory>
#include <string>

class QPrinter;

namespace plat {
class PrivateFolder;
}

namespace viewer {

class PrintFile {
 public:
  PrintFile();
  ~PrintFile();
  PrintFile(const PrintFile&) = delete;
  PrintFile& operator=(const PrintFile&) = delete;

  // When the printer prints into a file, takes that file over: from now on the printer writes a
  // private temporary file. False, with the reason (Windows-1250) in `error`, when the root check
  // refuses the file (a link on the way to it leads out of the root) or no private folder can be
  // made; nothing is to be printed then. True, doing nothing, for a printer that prints on paper.
  bool Begin(QPrinter& printer, std::string* error);
  // Whether the document goes into a file, and which one.
  bool ToFile() const { return !target_.empty(); }
  const std::filesystem::path& Target() const { return target_; }
  // After the printer has finished the document: the document copied to the file. False, with the
  // reason, when it could not be; true when there is no file to copy to. A print that was stopped
  // (the printer aborted or failed) or a document that is not whole (a PDF without its end) replaces
  // nothing: the file named keeps what it held. The printer given to Begin must still be there.
  bool Finish(std::string* error);

 private:
  QPrinter* printer_ = nullptr;
  std::unique_ptr<plat::PrivateFolder> folder_;
  std::filesystem::path target_, written_;
};

}  // namespace viewer
