#pragma once
// The description lists "textures.txt" of vehicle folders as the launcher's stock tabs work on
// them: the check that drafts entries for textures the list does not name yet, the merge of
// descriptions fetched from the web service, the texture tab's view of a list, and the file lists
// that 7-Zip packs. Texts are Windows-1250.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class DynamicInfo;
namespace plat {
class IniFile;
}
using TextLines = std::vector<std::string>;

struct TextureCheck {
  TextLines lines;
  // The check changed the list in a way the user should save (a type line was added).
  bool changed = false;
};

// Drafts the description list of "dynamic\<folder key>\": the folder's "textures.txt" (or
// nothing) with a type line when it has none and an entry for every texture file of at least
// `minKb` kB that it does not name yet. The default tables and the type names come from the
// library.
TextureCheck CheckTextureList(const DynamicInfo& library, std::string_view folderKey, int minKb);

// The smallest texture size of the check from its edit's text: 192 when it is no number.
int TextureMinimumKb(std::string_view text);

// Merges downloaded "name=value" lines into a description list: a new name is taken only when it
// starts with '*' or '!' or is "NONE"; a known name takes the downloaded value when its own holds
// "?" or "OTHER", or when `overwrite` is set.
void MergeTextureDescriptions(const TextLines& downloaded, TextLines& target, bool overwrite);

// Whether a downloaded description line may be merged: no control bytes, a name without '\',
// '/' or "..", a value without '\' or ".." before its comment.
bool SafeDownloadedLine(std::string_view line);
TextLines SafeDownloadedLines(const TextLines& lines);

// A list's content as the texture tab shows it: the models ("*<model>" entries, at most
// `maxModels`) and the textures (entries whose value does not begin with '-').
struct TextureTabView {
  TextLines models;
  TextLines textures;
};
TextureTabView TextureTabOf(const TextLines& list, size_t maxModels);

// One texture entry's value split for the texture tab: the "<model>,<entry>" parts and the comment
// after "//".
struct TextureValue {
  std::vector<std::pair<std::string, std::string>> parts;  // model, entry
  std::string comment;
};
TextureValue TextureValueOf(std::string_view value);

// The value of the first entry `name` of a list (names without case); "" when there is none.
std::string ListValue(const TextLines& list, std::string_view name);

// "dynamic/.../textures.txt" of every description list below "dynamic\", for 7-Zip's list file.
TextLines AllTextureListFiles();
// The lines of "dynamic\tabor.txt" that name files inside "dynamic\", with '/' separators;
// anything else (absolute paths, "..", control bytes) is dropped.
TextLines PackListOfTabor(const TextLines& tabor);

// Writes a folder's description list "dynamic\<folder key>\textures.txt" (CR LF lines); a file
// that holds these bytes already is left alone (`written` says which). False with the reason
// when it cannot be written.
bool SaveTextureList(std::string_view folderKey, const TextLines& lines, std::string* error,
                     bool* written = nullptr);

// Descriptions for every folder of the library from the service's collection (an INI text of
// one section per folder key): each folder with vehicles is scanned, checked, merged with its
// section (safe lines only) and saved, the index written once for the whole pass. `shown` gets
// each folder's list as it was checked or merged. The files that could not be written, each
// with its reason.
TextLines AllFolderDescriptions(
    DynamicInfo& library, const plat::IniFile& collection, int minKb, bool overwrite,
    const std::function<void(const std::string& folder, const TextLines& list)>& shown);
