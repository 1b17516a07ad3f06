// What a download must be before it replaces its file: the proof of each kind over good bodies,
// web pages, bodies of another kind and bodies cut short; and the transfer's own refusals (a part
// never asked for, damaged chunked framing, a redirect to a file: or ftp: address, a body cut
// without a length), each told once and rightly, the old file kept byte for byte.
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTimer>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <functional>

#include "addons/ClientTest.h"
#include "platform/Cp1250Literal.h"
#include "platform/Owntemp.h"
#include "shell/Fetchkind.h"
#include "support/SevenZipArchive.h"

namespace fs = std::filesystem;
using testing_support::HttpReply;

namespace {

std::string Picture(const char* format, int w = 64, int h = 48) {
  QImage picture(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) picture.setPixel(x, y, qRgb((x * 37) % 256, (y * 91) % 256, (x * y) % 256));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, format);
  return bytes.toStdString();
}

// A dBASE III table of one character field "PLIK" (10 bytes) with `records` records.
std::string Dbf(int records) {
  std::string b(32, '\0');
  b[0] = 0x03;
  b[4] = static_cast<char>(records);
  const int header = 32 + 32 + 1, record = 1 + 10;
  b[8] = static_cast<char>(header);
  b[10] = static_cast<char>(record);
  std::string field(32, '\0');
  field.replace(0, 4, "PLIK");
  field[11] = 'C';
  field[16] = 10;
  b += field;
  b += '\x0D';
  for (int i = 0; i < records; ++i)
    b += " plik" + std::to_string(i) + std::string(10 - 4 - std::to_string(i).size(), ' ');
  b += '\x1A';
  return b;
}

std::string SevenZip(const std::vector<std::pair<std::string, std::string>>& files) {
  return testing_support::SevenZipArchive(files);
}

// The proof's verdict on a body fed in pieces; what the door would stage is written to a file of
// memory, from which a picture is decoded.
std::string Proof(const FetchKind& kind, const std::string& body, size_t piece = 7, std::string* staged = nullptr) {
  BodyProof proof(kind);
  std::string written;
  for (size_t at = 0; at < body.size(); at += piece) {
    proof.Add(body.data() + at, std::min(piece, body.size() - at));
    written += proof.Shapes() ? proof.TakeShaped() : body.substr(at, std::min(piece, body.size() - at));
  }
  const int fd = ::memfd_create("body", MFD_CLOEXEC);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::write(fd, written.data(), written.size()), static_cast<ssize_t>(written.size()));
  const std::string verdict = proof.Verdict(fd);
  ::close(fd);
  if (staged) *staged = written;
  return verdict;
}

const std::string kPage = "<!DOCTYPE html>\n<html><body>Błąd 404</body></html>\n";
const std::string kUmp = "; UMP\r\n[POLYLINE.Type=0x14]\r\ntracktype=rail\r\ntrackcode=1\r\n";
const std::string kScript = "[INFO]\r\npurpose=vk45\r\npl=Obrazki\r\n[VERIFY]\r\n";

}  // namespace

TEST(BodyProof, EachKindTakesItsOwnWholeBodyAndNothingElse) {
  const std::string jpeg = Picture("JPG"), png = Picture("PNG");
  const std::string archive = SevenZip({{"a.txt", std::string(5000, 'a')}, {"b.txt", "bbb"}});
  ASSERT_GT(archive.size(), 40u);
  const FetchKind ump = FetchKind::Ini({"POLYLINE.*"});
  const FetchKind csv = FetchKind::CsvLines([](std::string_view line) { return line.rfind("L;", 0) == 0; });
  struct Row {
    const char* what;
    FetchKind kind;
    std::string body;
    std::string_view refusal;  // empty: taken
  };
  const std::vector<Row> rows = {
      {"a whole JPEG", FetchKind::Jpeg(), jpeg, ""},
      {"half a JPEG", FetchKind::Jpeg(), jpeg.substr(0, jpeg.size() / 2), "nie jest całym obrazem JPEG"_cp},
      {"a JPEG cut on a false end marker", FetchKind::Jpeg(), jpeg.substr(0, jpeg.size() / 2) + "\xFF\xD9",
       "nie jest całym obrazem JPEG"_cp},
      {"a web page for a JPEG", FetchKind::Jpeg(), kPage, "nie jest całym obrazem JPEG"_cp},
      {"an INI for a JPEG", FetchKind::Jpeg(), kUmp, "nie jest całym obrazem JPEG"_cp},
      {"a JPEG ending early, junk after", FetchKind::Jpeg(),
       jpeg.substr(0, jpeg.size() / 2) + "\xFF\xD9" + std::string(100, 'j'), "nie jest całym obrazem JPEG"_cp},
      {"a JPEG ending early, junk and an end marker after", FetchKind::Jpeg(),
       jpeg.substr(0, jpeg.size() / 2) + "\xFF\xD9" + std::string(100, 'j') + "\xFF\xD9",
       "nie jest całym obrazem JPEG"_cp},
      {"a whole PNG", FetchKind::Png(), png, ""},
      {"a PNG whose IEND has a broken CRC", FetchKind::Png(),
       png.substr(0, png.size() - 1) + static_cast<char>(png.back() ^ 1), "nie jest całym obrazem PNG"_cp},
      {"a PNG without its IEND", FetchKind::Png(), png.substr(0, png.size() - 12),
       "nie jest całym obrazem PNG"_cp},
      {"a PNG with bytes after IEND", FetchKind::Png(), png + "x", "nie jest całym obrazem PNG"_cp},
      {"a preview: JPEG", FetchKind::Picture(), jpeg, ""},
      {"a preview: PNG", FetchKind::Picture(), png, ""},
      {"a preview: a page", FetchKind::Picture(), kPage, "nie jest całym obrazem JPEG ani PNG"_cp},
      {"UMP.INI", ump, kUmp, ""},
      {"UMP.INI: a page", ump, kPage, "nie jest plikiem INI (to strona WWW)"},
      {"UMP.INI: a picture", ump, jpeg, "nie jest plikiem INI"},
      {"UMP.INI: no type section", ump, "[OTHER]\r\na=1\r\n", "brak sekcji [POLYLINE.*]"},
      {"UMP.INI: markup inside", ump, kUmp + "<div>\r\n", "nie jest plikiem INI (to strona WWW)"},
      {"UMP.INI: a plain sentence", ump, "Not found\r\n", "nie jest plikiem INI"},
      {"UMP.INI: a value in markup", ump, kUmp + "name=<b>tor</b>\r\n", "(zawiera znaczniki HTML)"},
      {"UMP.INI: a NUL byte", ump, kUmp + std::string("a=\0\r\n", 5), "zawiera bajty"},
      {"UMP.INI: a section with blanks and a comment", ump, "[ POLYLINE.Type=0x14 ] ; tory\r\na=1\r\n", ""},
      {"a list of values", FetchKind::Ini({}), "a=1\r\nb=2\r\n", ""},
      {"a sentence for a list of values", FetchKind::Ini({}), "Not found\r\n",
       "nie zawiera żadnego wpisu"_cp},
      {"a script with lines of description", FetchKind::AddonScript(), kScript + "[PL]\r\nOpis paczki.\r\n",
       ""},
      {"an add-on script", FetchKind::AddonScript(), kScript, ""},
      {"an add-on script: a page", FetchKind::AddonScript(), kPage, "nie jest skryptem dodatku"},
      {"an add-on script without [INFO]", FetchKind::AddonScript(), "[VERIFY]\r\na=1\r\n",
       "brak sekcji [INFO]"},
      {"an add-on script with [INFO] only in a comment", FetchKind::AddonScript(), "; [INFO]\r\na=1\r\n",
       "brak sekcji [INFO]"},
      {"an add-on script: [INFO] and a comment", FetchKind::AddonScript(), "[INFO] ; paczka\r\na=1\r\n", ""},
      {"an add-on script: [ INFO ]", FetchKind::AddonScript(), "[ INFO ]\r\na=1\r\n", ""},
      {"an add-on script behind a server's warning", FetchKind::AddonScript(),
       "Warning: mysql_connect() in <b>/var/www/x.php</b> on line <b>3</b><br />\n" + kScript,
       "(zawiera znaczniki HTML)"},
      {"an add-on script: a plain '<' in a description", FetchKind::AddonScript(),
       kScript + "[PL]\r\nDla v <60 km/h, <-- tu; a<b; <brak> <nowy wagon/>\r\n", ""},
      {"an add-on script behind a byte-order mark (its reader sees no [INFO])", FetchKind::AddonScript(),
       "\xEF\xBB\xBF" + kScript, "brak sekcji [INFO]"},
      {"CSV lines", csv, "L;1;2\r\nX\r\n", ""},
      {"CSV: a page", csv, kPage, "nie zawiera żadnego poprawnego wiersza"_cp},
      {"CSV: blank lines", csv, "\r\n\r\n", "jest pusta"},
      {"CSV: no line fit", csv, "X;1\r\nY\r\n", "nie zawiera żadnego poprawnego wiersza"_cp},
      {"an SRTM tile", FetchKind::SrtmTile(18), std::string(18, '\0'), ""},
      {"an SRTM tile short", FetchKind::SrtmTile(18), std::string(17, '\0'),
       "nie jest kaflem SRTM3 (bajtów: 17 zamiast 18)"_cp},
      {"an SRTM tile a byte long", FetchKind::SrtmTile(18), std::string(19, '\0'),
       "nie jest kaflem SRTM3 (bajtów: 19 zamiast 18)"_cp},
      {"a web page padded to a tile's size", FetchKind::SrtmTile(200),
       (kPage + std::string(200, '\0')).substr(0, 200), "zawiera bajty, które nie są wysokościami"_cp},
      {"a tile of heights and voids", FetchKind::SrtmTile(8), std::string("\x00\xC8\x80\x00\x09\xC3\xFF\xF6", 8), ""},
      {"a picture of the size asked for", FetchKind::Jpeg(64, 48), jpeg, ""},
      {"a picture of another size", FetchKind::Jpeg(692, 654), Picture("JPG", 8, 8),
       "nie jest obrazem o wymiarach 692 x 654 (ma 8 x 8)"},
      {"a PNG of another size", FetchKind::Png(), png, ""},
      {"the installer's index", FetchKind::Ini({"FULL|DYNAMIC|SCENERY|OTHER"}), "[DYNAMIC]\r\nezt.1=EZT\r\n", ""},
      {"a server's notice for the index", FetchKind::Ini({"FULL|DYNAMIC|SCENERY|OTHER"}),
       "Przerwa techniczna do 12:00\r\n", "nie zawiera żadnego wpisu"_cp},
      {"an INI of other sections for the index", FetchKind::Ini({"FULL|DYNAMIC|SCENERY|OTHER"}),
       "[VARNOLET]\r\na=1\r\n", "brak sekcji [FULL], [DYNAMIC], [SCENERY] ani [OTHER]"},
      {"an INI with a line past a line's length", FetchKind::Ini({}), "a=" + std::string(2 << 20, 'x') + "\r\n",
       "zbyt długi wiersz"_cp},
      {"an archive the script describes, named as a text", FetchKind::Described(9, 0xCBF43926u), "123456789", ""},
      {"a file of the script's length, another CRC", FetchKind::Described(9, 0xCBF43926u), "123456780",
       "(CRC B2288182 zamiast CBF43926)"},
      {"a file of another length", FetchKind::Described(9, 0xCBF43926u), "12345678",
       "nie jest plikiem, który opisuje skrypt (bajtów: 8 zamiast 9)"_cp},
      {"a 7z archive", FetchKind::Archive(), archive, ""},
      {"a 7z archive cut", FetchKind::Archive(), archive.substr(0, archive.size() - 5),
       "nie jest całym archiwum 7z"_cp},
      {"a 7z archive, a byte of its header changed", FetchKind::Archive(),
       archive.substr(0, archive.size() - 3) + "\x01" + archive.substr(archive.size() - 2),
       "nie jest całym archiwum 7z"_cp},
      {"a page for an archive", FetchKind::Archive(), kPage, "nie jest archiwum"},
      {"a table", FetchKind::DbfTable(), Dbf(3), ""},
      {"a table cut", FetchKind::DbfTable(), Dbf(3).substr(0, 80), "nie jest całą tabelą DBF"_cp},
      {"a page for a table", FetchKind::DbfTable(), kPage, "nie jest całą tabelą DBF"_cp},
      {"a table with the field its reader needs", FetchKind::DbfTable({{"PLIK", 10}}), Dbf(3), ""},
      {"a table without a field its reader needs", FetchKind::DbfTable({{"PLIK", 10}, {"TAG1", 4}}), Dbf(3),
       "jest tabelą DBF bez pola TAG1"_cp},
      {"a table whose field is too short for its reader", FetchKind::DbfTable({{"PLIK", 100}}), Dbf(3),
       "jest tabelą DBF bez pola PLIK o długości co najmniej 100"_cp},
      {"a field named only by its first letters is no field", FetchKind::DbfTable({{"PLI", 1}}), Dbf(3),
       "jest tabelą DBF bez pola PLI"_cp},
      {"a scenery text", FetchKind::SceneryText(), "node -1 0 a\r\nendnode\r\n", ""},
      {"a page for a scenery text", FetchKind::SceneryText(), "\r\n  " + kPage, "to strona WWW"},
      {"a picture for a scenery text", FetchKind::SceneryText(), jpeg, "nie jest plikiem tekstowym"},
      {"a file the service names", FetchKind::ServiceFile(), jpeg, ""},
      {"a page for a file the service names", FetchKind::ServiceFile(), kPage, "jest stroną WWW"_cp},
      {"a page behind many blank lines for a file the service names", FetchKind::ServiceFile(),
       "\xEF\xBB\xBF" + std::string(100, ' ') + std::string(200, '\n') + kPage, "jest stroną WWW"_cp},
      {"a file the service names beginning with blanks", FetchKind::ServiceFile(), std::string(100, '\n') + "x<",
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (size_t piece : {size_t(1), size_t(7), size_t(1) << 20}) {
      const std::string said = Proof(row.kind, row.body, piece);
      if (row.refusal.empty())
        EXPECT_EQ(said, "") << piece;
      else
        EXPECT_NE(said.find(row.refusal), std::string::npos) << said << " / " << piece;
    }
  }
}

TEST(BodyProof, KindsOfNames) {
  struct Row {
    const char* name;
    BodyKind kind;
  };
  for (const Row& row :
       {Row{"download\\o-vk45.v_i", BodyKind::AddonScript}, Row{"download\\ince1.dbf", BodyKind::DbfTable},
        Row{"download\\a.7z.part", BodyKind::ServiceFile}, Row{"download\\A.RAR", BodyKind::Archive},
        Row{"scenery\\x.inc", BodyKind::SceneryText}, Row{"models\\a.t3d", BodyKind::SceneryText},
        Row{"textures\\a.JPG", BodyKind::JpegPicture}, Row{"textures\\a.png", BodyKind::PngPicture},
        Row{"textures\\a.dds", BodyKind::ServiceFile}, Row{"dir.v\\noext", BodyKind::ServiceFile}}) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FetchKindOfName(row.name).body, row.kind);
  }
}

class FetchTransfer : public ClientTest {};

// The transfer's own refusals: each named once and rightly, the old file kept byte for byte and
// nothing left beside it.
TEST_F(FetchTransfer, PartsBrokenFramingAndOtherSchemesAreRefusedWithTheirCause) {
  const std::string jpeg = Picture("JPG", 300, 300);
  struct Row {
    const char* what;
    HttpReply reply;
    FetchKind kind;
    std::string_view cause;
  };
  const std::vector<Row> rows = {
      {"a part never asked for", HttpReply::PartOf(jpeg, 100), FetchKind::Jpeg(),
       "HTTP 206 (część pliku, o którą nie proszono)"_cp},
      {"a part of text never asked for", HttpReply::PartOf(kUmp, 3), FetchKind::ServiceFile(), "HTTP 206"},
      {"broken framing at the start", HttpReply::BrokenChunks(kUmp, true), FetchKind::ServiceFile(),
       "uszkodzonym podziałem"_cp},
      {"broken framing later", HttpReply::BrokenChunks(kUmp, false), FetchKind::ServiceFile(),
       "zamknął połączenie przed końcem"_cp},
      {"a redirect to file:", HttpReply::Redirect("file:///etc/passwd"), FetchKind::ServiceFile(),
       "Odrzucone przekierowanie do adresu file:///etc/passwd"},
      {"a redirect to ftp:", HttpReply::Redirect("ftp://ftp.example/x.jpg"), FetchKind::ServiceFile(),
       "Odrzucone przekierowanie do adresu ftp://ftp.example/x.jpg"},
      {"half a picture without a length", HttpReply::CutWithoutLength(jpeg, jpeg.size() / 2),
       FetchKind::Jpeg(), "nie jest całym obrazem JPEG"_cp},
      {"a page for a picture", HttpReply::Text(kPage), FetchKind::Jpeg(), "nie jest całym obrazem JPEG"_cp},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    server_.Route("/f.jpg", row.reply);
    testing_support::WriteFile(root_.path() / "download/f.jpg", "old f");
    std::string why;
    client_->Memo1->clear();
    EXPECT_EQ(DownloadFile("/f.jpg", "download\\f.jpg", row.kind, &why), mrCancel);
    EXPECT_NE(why.find(row.cause), std::string::npos) << why;
    EXPECT_EQ(why.find("pusty plik"), std::string::npos) << why;
    EXPECT_EQ(why.find("Zbyt wiele"), std::string::npos) << why;
    EXPECT_EQ(testing_support::ReadFile(root_.path() / "download/f.jpg"), "old f");
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(root_.path() / "download")) ++files;
    EXPECT_EQ(files, 1u) << "nothing beside the file";
    // Told once in the window.
    size_t told = 0;
    for (const std::string& line : client_->MemoLines()) told += line.find(row.cause) != std::string::npos;
    EXPECT_EQ(told, 1u);
  }
  // A whole picture of its kind replaces the file.
  server_.Route("/f.jpg", HttpReply::Text(jpeg));
  std::string why;
  EXPECT_EQ(DownloadFile("/f.jpg", "download\\f.jpg", FetchKind::Jpeg(), &why), mrOk) << why;
  EXPECT_EQ(testing_support::ReadFile(root_.path() / "download/f.jpg"), jpeg);
}

// An archive is tested whole by 7-Zip in its staged file: one that is no archive, or is cut,
// replaces nothing and leaves nothing beside its target.
TEST_F(FetchTransfer, ArchivesReplaceTheirFileOnlyWhenWhole) {
  const std::string archive = SevenZip({{"a.txt", std::string(3000, 'a')}});
  // Its packed data changed, its headers whole: only 7-Zip's test of the file tells.
  std::string lying = archive;
  lying[34] = static_cast<char>(lying[34] ^ 0x55);
  ASSERT_EQ(Proof(FetchKind::Archive(), lying), "");
  for (const std::string& bad :
       {archive.substr(0, archive.size() / 2), kPage, std::string("PK\x03\x04junk", 8), lying}) {
    server_.Route("/p.7z", HttpReply::CutWithoutLength(bad, bad.size()));
    testing_support::WriteFile(root_.path() / "download/p.7z", "old p");
    std::string why;
    EXPECT_EQ(DownloadFile("/p.7z", "download\\p.7z", FetchKind::Archive(), &why), mrCancel);
    EXPECT_NE(why.find("download\\p.7z pozostaje bez zmian"), std::string::npos) << why;
    EXPECT_EQ(testing_support::ReadFile(root_.path() / "download/p.7z"), "old p");
    EXPECT_FALSE(fs::exists(root_.path() / "download/p.7z.part"));
  }
  server_.Route("/p.7z", HttpReply::Text(archive));
  std::string why;
  EXPECT_EQ(DownloadFile("/p.7z", "download\\p.7z", FetchKind::Archive(), &why), mrOk) << why;
  EXPECT_EQ(testing_support::ReadFile(root_.path() / "download/p.7z"), archive);
  EXPECT_FALSE(fs::exists(root_.path() / "download/p.7z.part"));
}

// A target behind a link out of the root is refused by the name the command gave, with the
// simulator's separator as every text writes it.
TEST_F(FetchTransfer, ARefusedTargetIsNamedWithBackslashes) {
  testing_support::ScratchDir outside;
  fs::create_directory_symlink(outside.path(), root_.path() / "linked");
  server_.Route("/n52e021.hgt", HttpReply::Text(std::string(18, '\0')));
  std::string why;
  EXPECT_EQ(DownloadFile("/n52e021.hgt", "linked\\n52e021.hgt", FetchKind::SrtmTile(18), &why), mrCancel);
  EXPECT_NE(why.find("linked\\n52e021.hgt"), std::string::npos) << why;
  EXPECT_EQ(why.find("linked/"), std::string::npos) << why;
  EXPECT_TRUE(fs::is_empty(outside.path()));
}

// Links and odd files planted where a download writes: nothing outside the root changes, a good
// body comes in where the write can stay inside, and a refusal names the file and the cause; a
// FIFO in the staging name is replaced, never waited on.
TEST_F(FetchTransfer, LinksAndOddFilesWhereADownloadWritesChangeNothingOutside) {
  const std::string archive = SevenZip({{"a.txt", std::string(3000, 'a')}});
  const std::string jpeg = Picture("JPG", 100, 100);
  testing_support::ScratchDir outside;
  testing_support::WriteFile(outside / "secret", "secret");
  const fs::path dl = root_.path() / "download";
  fs::create_directories(dl);
  server_.Route("/p.7z", HttpReply::Text(archive));
  server_.Route("/f.jpg", HttpReply::Text(jpeg));
  struct Row {
    const char* what;
    std::function<void()> plant;
    bool jpg;             // the picture, else the archive
    std::string refusal;  // empty: the body arrives
  };
  const std::string linkOut(" odnośnik prowadzi poza folder symulatora"_cp);
  const std::vector<Row> rows = {
      {"the target a link out", [&] { fs::create_symlink(outside / "secret", dl / "f.jpg"); }, true,
       "download\\f.jpg:" + linkOut},
      {"the target a hard link to a file outside", [&] { fs::create_hard_link(outside / "secret", dl / "f.jpg"); },
       true, ""},
      {"the target a folder link out", [&] { fs::create_directory_symlink(outside.path(), dl / "p.7z"); }, false,
       "download\\p.7z:" + linkOut},
      // A download stages under a name of the program's own: what the user keeps under the name
      // browsers give unfinished downloads is no staging name, and stays as it was.
      {"a user's link out at <target>.part", [&] { fs::create_symlink(outside / "secret", dl / "p.7z.part"); },
       false, ""},
      {"a user's folder link out at <target>.part",
       [&] { fs::create_directory_symlink(outside.path(), dl / "p.7z.part"); }, false, ""},
      {"a user's FIFO at <target>.part", [&] { ASSERT_EQ(::mkfifo((dl / "p.7z.part").c_str(), 0600), 0); }, false,
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::error_code ec;
    for (const char* n : {"f.jpg", "p.7z", "p.7z.part"}) fs::remove(dl / n, ec);
    row.plant();
    const fs::file_status planted = fs::symlink_status(dl / "p.7z.part");
    std::string why;
    const int result = row.jpg ? DownloadFile("/f.jpg", "download\\f.jpg", FetchKind::Jpeg(), &why)
                               : DownloadFile("/p.7z", "download\\p.7z", FetchKind::Archive(), &why);
    EXPECT_EQ(testing_support::ReadFile(outside / "secret"), "secret");
    size_t outsideFiles = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(outside.path())) ++outsideFiles;
    EXPECT_EQ(outsideFiles, 1u);
    if (row.refusal.empty()) {
      EXPECT_EQ(result, mrOk) << why;
      EXPECT_EQ(testing_support::ReadFile(dl / (row.jpg ? "f.jpg" : "p.7z")), row.jpg ? jpeg : archive);
      EXPECT_EQ(fs::symlink_status(dl / "p.7z.part").type(), planted.type()) << "the user's entry stays";
    } else {
      EXPECT_EQ(result, mrCancel);
      EXPECT_NE(why.find(row.refusal), std::string::npos) << why;
    }
  }
}

// A body packed on the way (Content-Encoding) is not asked for, so a packed stream cut short is
// never unpacked into half a file that looks whole: it is refused, named once, the old file kept.
TEST_F(FetchTransfer, APackedBodyNeverAskedForIsRefused) {
  const std::string text = "node -1 0 a\r\n" + std::string(20000, 'x') + "\r\nendnode\r\n";
  const std::string zlib = qCompress(QByteArray::fromStdString(text)).toStdString().substr(4);
  auto encoded = [](HttpReply r, const char* encoding) {
    r.headers.emplace_back("Content-Encoding", encoding);
    return r;
  };
  struct Row {
    const char* what;
    HttpReply reply;
    FetchKind kind;
    std::string cause;  // empty: it arrives
  };
  const std::string packed("Content-Encoding: deflate), o co nie proszono"_cp);
  const std::vector<Row> rows = {
      {"half a packed text with its length", encoded(HttpReply::Text(zlib.substr(0, zlib.size() / 2)), "deflate"),
       FetchKind::SceneryText(), packed},
      {"half a packed file without a length",
       encoded(HttpReply::CutWithoutLength(zlib, zlib.size() / 2), "deflate"), FetchKind::ServiceFile(), packed},
      {"a whole packed file", encoded(HttpReply::Text(zlib), "Deflate"), FetchKind::ServiceFile(), packed},
      {"a packing of its own", encoded(HttpReply::Text(text), "x-\x01\xFF"), FetchKind::ServiceFile(),
       "Content-Encoding: x-?" "?), o co nie proszono"},
      {"identity, cut", [&] {
         HttpReply r = encoded(HttpReply::Text(text), "identity");
         r.cutAfter = 1000;
         return r;
       }(), FetchKind::ServiceFile(), std::string("przed końcem"_cp)},
      {"identity, whole", encoded(HttpReply::Text(text), "identity"), FetchKind::SceneryText(), ""},
      {"no packing, whole", HttpReply::Text(text), FetchKind::ServiceFile(), ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    server_.Route("/f.scm", row.reply);
    testing_support::WriteFile(root_.path() / "download/f.scm", "old f");
    client_->Memo1->clear();
    const size_t asked = server_.RequestCount();
    std::string why;
    const int result = DownloadFile("/f.scm", "download\\f.scm", row.kind, &why);
    const std::vector<testing_support::HttpRequest> requests = server_.Requests();
    ASSERT_GT(requests.size(), asked);
    EXPECT_EQ(requests.back().Header("Accept-Encoding"), "identity");
    if (row.cause.empty()) {
      EXPECT_EQ(result, mrOk) << why;
      EXPECT_EQ(testing_support::ReadFile(root_.path() / "download/f.scm"), text);
      continue;
    }
    EXPECT_EQ(result, mrCancel);
    EXPECT_NE(why.find(row.cause), std::string::npos) << why;
    EXPECT_EQ(testing_support::ReadFile(root_.path() / "download/f.scm"), "old f");
    size_t told = 0;
    for (const std::string& line : client_->MemoLines()) told += line.find(row.cause) != std::string::npos;
    EXPECT_EQ(told, 1u);
  }
}

// A file named with '/' (a list's names come from scenery texts) is told with the simulator's
// separator, as every other text writes it: in a refusal and in a list's lines.
TEST_F(FetchTransfer, TargetsNamedWithSlashesAreToldWithBackslashes) {
  const std::string jpeg = Picture("JPG", 100, 100);
  server_.Route("/a.jpg", HttpReply::Text(jpeg));
  server_.Route("/b.jpg", HttpReply::Text(kPage));
  testing_support::WriteFile(root_.path() / "download/b.jpg", "old b");
  std::string why;
  EXPECT_EQ(DownloadFile("/b.jpg", "download/b.jpg", FetchKind::Jpeg(), &why), mrCancel);
  EXPECT_NE(why.find("download\\b.jpg pozostaje bez zmian"), std::string::npos) << why;
  EXPECT_EQ(why.find("download/"), std::string::npos) << why;
  client_->Memo1->clear();
  RequestDownload("/a.jpg", "download/a.jpg", FetchKind::Jpeg());
  RequestDownload("/b.jpg", "download/b.jpg", FetchKind::Jpeg());
  EXPECT_EQ(ShowClientModal(), mrCancel);
  const std::vector<std::string> lines = client_->MemoLines();
  auto has = [&](const std::string& start) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
  };
  EXPECT_TRUE(has("Pobrano: download\\a.jpg"));
  EXPECT_TRUE(has("Nie pobrano: download\\b.jpg: "));
  for (const std::string& line : lines) EXPECT_EQ(line.find("download/"), std::string::npos) << line;
  EXPECT_EQ(testing_support::ReadFile(root_.path() / "download/a.jpg"), jpeg);
  EXPECT_EQ(testing_support::ReadFile(root_.path() / "download/b.jpg"), "old b");
}

// A list that names one file twice (in another case, with other or doubled slashes, with ".")
// fetches it once, by its last order, and counts it once.
TEST_F(FetchTransfer, OneFileQueuedTwiceUnderOtherNamesIsFetchedOnce) {
  server_.Route("/a.scm", HttpReply::Text("a\r\n"));
  server_.Route("/b.scm", HttpReply::Text("b\r\n"));
  for (const char* again : {"download\\\\a.scm", "download\\.\\a.scm", "./download/A.SCM", "download/a.scm"}) {
    SCOPED_TRACE(again);
    client_->Memo1->clear();
    testing_support::WriteFile(root_.path() / "download/a.scm", "old a");
    const size_t before = server_.RequestCount();
    RequestDownload("/a.scm", "download\\a.scm", FetchKind::SceneryText());
    RequestDownload("/b.scm", "download\\b.scm", FetchKind::SceneryText());
    RequestDownload("/a.scm", again, FetchKind::SceneryText());
    EXPECT_EQ(ShowClientModal(), mrOk);
    EXPECT_EQ(server_.RequestCount() - before, 2u);
    const std::vector<std::string> lines = client_->MemoLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("Pobrano plików: 2 z 2."_cp)), lines.end());
    EXPECT_EQ(testing_support::ReadFile(root_.path() / "download/a.scm"), "a\r\n");
  }
}

// An empty body tells what stayed: the file there was, or that nothing was written when there
// was none (never a "previous" file that is not there).
TEST_F(FetchTransfer, AnEmptyBodyTellsWhatStayed) {
  server_.Route("/e.scm", HttpReply::Text(""));
  for (bool existed : {true, false}) {
    SCOPED_TRACE(existed);
    std::error_code ec;
    fs::remove(root_.path() / "download/e.scm", ec);
    if (existed) testing_support::WriteFile(root_.path() / "download/e.scm", "old e");
    std::string why;
    EXPECT_EQ(DownloadFile("/e.scm", "download\\e.scm", FetchKind::SceneryText(), &why), mrCancel);
    EXPECT_NE(why.find("przysłał pusty plik"_cp), std::string::npos) << why;
    EXPECT_EQ(why.find("poprzedni"), std::string::npos) << why;
    if (existed) {
      EXPECT_NE(why.find("download\\e.scm pozostaje bez zmian"), std::string::npos) << why;
      EXPECT_EQ(testing_support::ReadFile(root_.path() / "download/e.scm"), "old e");
    } else {
      EXPECT_NE(why.find("nic nie zapisano"), std::string::npos) << why;
      EXPECT_FALSE(fs::exists(root_.path() / "download/e.scm"));
    }
  }
}

namespace {

// The bytes the allocator has handed out and not had back, in all its arenas.
int64_t HeldBytes() {
  const struct mallinfo2 m = ::mallinfo2();
  return static_cast<int64_t>(m.uordblks + m.hblkhd);
}

// What the door stages under names of the program's own in a folder.
size_t OwnEntries(const fs::path& folder) {
  size_t n = 0;
  for (const auto& e : fs::directory_iterator(folder))
    n += e.path().filename().string().rfind(".varnolet-", 0) == 0 ? 1 : 0;
  return n;
}

}  // namespace

// A body that never ends is proven and staged as it streams: however long it runs, the process
// holds no more of it than a piece (and a line of a text kind), until the size limit ends it.
TEST_F(FetchTransfer, ABodyThatNeverEndsHoldsOnlyAPieceInMemory) {
  constexpr int64_t kLimit = 64 << 20;
  client_->downloadLimit.bytes = kLimit;
  server_.Route("/endless.scn", HttpReply::Endless(60000));
  testing_support::WriteFile(root_.path() / "download/endless.scn", "old text");
  const std::vector<std::pair<const char*, FetchKind>> kinds = {
      {"a scenery text", FetchKind::SceneryText()},
      {"a settings file", FetchKind::Ini({})},
      {"lines", FetchKind::CsvLines([](std::string_view) { return true; })},
      {"a table", FetchKind::DbfTable()},
  };
  // A first transfer, not measured, makes what every transfer of the process keeps (the network
  // thread's memory, its buffers): the rows measure what a body adds.
  {
    std::string why;
    client_->downloadLimit.bytes = 8 << 20;
    DownloadFile("/endless.scn", "download\\endless.scn", FetchKind::SceneryText(), &why);
    client_->downloadLimit.bytes = kLimit;
  }
  for (const auto& [what, kind] : kinds) {
    SCOPED_TRACE(what);
    // What the process holds is the memory its allocator has handed out and not taken back,
    // sampled as the body streams (the resident peak counts memory freed but kept by the
    // allocator, which a busy machine makes grow without anything held).
    const int64_t before = HeldBytes();
    int64_t most = before;
    QObject sampling;
    auto* sample = new QTimer(&sampling);
    QObject::connect(sample, &QTimer::timeout, &sampling, [&most] { most = std::max(most, HeldBytes()); });
    sample->start(2);
    std::string why;
    EXPECT_EQ(DownloadFile("/endless.scn", "download\\endless.scn", kind, &why), mrCancel);
    sample->stop();
    most = std::max(most, HeldBytes());
    const int64_t grown = most - before;
    EXPECT_NE(why.find("zbyt długa"_cp), std::string::npos) << why;
    // A piece is 256 kB, a line at most 1 MB, the writer's buffer 1 MB; the network thread and
    // the test's own server (in this process) keep some megabytes of their own whatever the
    // body's length. A door that held the body would hold all 64 MB that came.
    EXPECT_LT(grown, 24 << 20) << "bytes held beyond a piece";
    EXPECT_EQ(testing_support::ReadFile(root_.path() / "download/endless.scn"), "old text");
    EXPECT_EQ(OwnEntries(root_.path() / "download"), 0u);
  }
}

// Two fetches of one target at once: each stages its own file, the one committed last replaces
// the target whole, and nothing of either is left beside it.
TEST(BodyDoor, TwoFetchesOfOneTargetAtOnceEachStageTheirOwn) {
  testing_support::ScratchDir dir;
  const fs::path target = dir / "a.scn";
  testing_support::WriteFile(target, "old");
  testing_support::WriteFile(dir / "a.scn.part", "the user's");
  const std::string first(300000, 'a'), second(200000, 'b');
  BodyDoor one(target, FetchKind::SceneryText()), two(target, FetchKind::SceneryText());
  ASSERT_TRUE(one.IsOpen() && two.IsOpen()) << one.Error() << two.Error();
  EXPECT_EQ(OwnEntries(dir.path()), 2u);
  for (size_t at = 0; at < first.size(); at += 1000) {
    ASSERT_TRUE(one.Add(first.data() + at, 1000));
    if (at < second.size()) {
      ASSERT_TRUE(two.Add(second.data() + at, 1000));
    }
  }
  EXPECT_EQ(two.Verdict(), "");
  EXPECT_EQ(one.Verdict(), "");
  ASSERT_TRUE(two.Commit()) << two.Error();
  EXPECT_EQ(testing_support::ReadFile(target), second);
  ASSERT_TRUE(one.Commit()) << one.Error();
  EXPECT_EQ(testing_support::ReadFile(target), first);
  EXPECT_EQ(OwnEntries(dir.path()), 0u);
  EXPECT_EQ(testing_support::ReadFile(dir / "a.scn.part"), "the user's");
  // One refused beside one taken: the refused one leaves nothing.
  BodyDoor good(target, FetchKind::SceneryText()), bad(target, FetchKind::SceneryText());
  ASSERT_TRUE(good.Add("node\r\n", 6) && bad.Add("<html>", 6));
  EXPECT_NE(bad.Verdict(), "");
  bad.Abort();
  EXPECT_EQ(good.Verdict(), "");
  ASSERT_TRUE(good.Commit());
  EXPECT_EQ(testing_support::ReadFile(target), "node\r\n");
  EXPECT_EQ(OwnEntries(dir.path()), 0u);
}

// The very file staged is moved over the target: a file or link put at the staging name between
// the proof and the move (after 7-Zip's test, which reads the staged file by its descriptor) is
// never moved, and the target stays.
TEST(BodyDoor, AStagedFileSwappedBeforeTheMoveIsNotMoved) {
  testing_support::ScratchDir dir, outside;
  testing_support::WriteFile(outside / "secret", "secret");
  const fs::path target = dir / "p.7z";
  testing_support::WriteFile(target, "old p");
  const std::string archive = SevenZip({{"a.txt", std::string(3000, 'a')}});
  BodyDoor door(target, FetchKind::Archive());
  ASSERT_TRUE(door.Add(archive.data(), archive.size()));
  std::string tested;
  const std::string why = door.Verdict([&](const std::string& path) {
    // 7-Zip's test reads what the path leads to: the staged file itself.
    tested = testing_support::ReadFile(path);
    // Meanwhile another process swaps the staged name for a link out of the folder.
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename().string().rfind(".varnolet-", 0) == 0) {
        fs::rename(e.path(), dir / "moved-away");
        fs::create_symlink(outside / "secret", e.path());
      }
    return std::string();
  });
  EXPECT_EQ(why, "");
  EXPECT_EQ(tested, archive);
  EXPECT_FALSE(door.Commit());
  EXPECT_NE(door.Error().find("podmieniony"), std::string::npos) << door.Error();
  EXPECT_EQ(testing_support::ReadFile(target), "old p");
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(testing_support::ReadFile(outside / "secret"), "secret");
}

// A hostile server against the door: each answer is refused with its cause, the old file stays
// byte for byte and nothing staged is left beside it. A length past the limit is refused before
// the body streams; a body dripped byte by byte ends at the transfer's deadline; a redirect loop
// ends at the redirect limit.
TEST_F(FetchTransfer, AHostileServerChangesNothingAndIsToldOnce) {
  client_->downloadLimit = {1 << 20, 1500};
  HttpReply announced;
  announced.generatedBytes = 512ull << 20;  // announced by its length: far past the limit
  HttpReply unannounced = announced;
  unannounced.noContentLength = true;
  HttpReply drip = HttpReply::Text(std::string(4000, 'x'));
  drip.delayMs = 20;  // a byte each 20 ms: never silent long enough to stall, never done in time
  drip.pieceBytes = 1;
  struct Row {
    const char* what;
    HttpReply reply;
    std::string_view cause;
  };
  const std::vector<Row> rows = {
      {"a length past the size limit", announced, "zbyt długa"_cp},
      {"a body past the size limit without a length", unannounced, "zbyt długa"_cp},
      {"a body dripped past the deadline", drip, "minął jego limit czasu"_cp},
      {"a redirect loop", HttpReply::Redirect("/h.scn"), "Zbyt wiele przekierowań"_cp},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    server_.Route("/h.scn", row.reply);
    testing_support::WriteFile(root_.path() / "download/h.scn", "old h");
    const size_t sent = server_.Sent().size();
    std::string why;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(DownloadFile("/h.scn", "download\\h.scn", FetchKind::SceneryText(), &why), mrCancel);
    EXPECT_LT(clock.elapsed(), 20000) << "the limits end the transfer";
    size_t causes = 0;
    for (size_t at = why.find(row.cause); at != std::string::npos; at = why.find(row.cause, at + 1)) ++causes;
    EXPECT_EQ(causes, 1u) << why;
    EXPECT_NE(why.find("download\\h.scn pozostaje bez zmian"), std::string::npos) << why;
    EXPECT_EQ(testing_support::ReadFile(root_.path() / "download/h.scn"), "old h");
    EXPECT_EQ(OwnEntries(root_.path() / "download"), 0u);
    if (row.what == rows[0].what) {
      // Refused on its length, before the body: the server got to hand little of it.
      server_.WaitSent(sent + 1, 20000);
      const std::vector<testing_support::HttpSent> done = server_.Sent();
      ASSERT_GT(done.size(), sent);
      EXPECT_LT(done.back().bodyBytes, 64ull << 20) << "the body was read although its length was refused";
    }
  }
}

// The target's folder swapped for a link out of the root while the body streams: the door holds
// the folder it opened, so nothing is written through the link; the user is told what came.
TEST_F(FetchTransfer, AFolderSwappedForALinkDuringTheTransferLeadsNothingOut) {
  testing_support::ScratchDir outside;
  fs::create_directories(root_.path() / "scenery/s");
  testing_support::WriteFile(root_.path() / "scenery/s/a.scn", "old a");
  HttpReply slow = HttpReply::Text(std::string(200, 'n') + "\r\n");
  slow.delayMs = 5;
  slow.pieceBytes = 1;
  server_.Route("/a.scn", slow);
  QObject guard;
  QTimer::singleShot(300, &guard, [&] {
    fs::rename(root_.path() / "scenery/s", root_.path() / "scenery/s-held");
    fs::create_directory_symlink(outside.path(), root_.path() / "scenery/s");
  });
  std::string why;
  DownloadFile("/a.scn", "scenery\\s\\a.scn", FetchKind::SceneryText(), &why);
  // Nothing reached the folder the link leads to.
  EXPECT_TRUE(fs::is_empty(outside.path())) << why;
  EXPECT_EQ(OwnEntries(root_.path() / "scenery/s-held"), 0u);
  // It went to the folder the door held, whatever its name now.
  EXPECT_EQ(testing_support::ReadFile(root_.path() / "scenery/s-held/a.scn"), std::string(200, 'n') + "\r\n") << why;
}

// "Anuluj" or the window closed while a body streams: the transfer ends, the old file stays whole,
// nothing staged is left, and the command is told why.
TEST_F(FetchTransfer, CancellingOrClosingMidTransferLeavesTheOldFileAndSaysWhy) {
  HttpReply slow = HttpReply::Text(std::string(4000, 'n') + "\r\n");
  slow.delayMs = 5;
  slow.pieceBytes = 1;
  server_.Route("/c.scn", slow);
  const std::vector<std::pair<const char*, std::function<void()>>> ways = {
      {"Anuluj", [&] { client_->Button2Click(); }},
      {"the window closed", [&] { client_->close(); }},
  };
  for (const auto& [what, stop] : ways) {
    SCOPED_TRACE(what);
    testing_support::WriteFile(root_.path() / "download/c.scn", "old c");
    QObject guard;
    QTimer::singleShot(300, &guard, stop);
    std::string why;
    EXPECT_EQ(DownloadFile("/c.scn", "download\\c.scn", FetchKind::SceneryText(), &why), mrCancel);
    EXPECT_NE(why.find("przerwane przez użytkownika"_cp), std::string::npos) << why;
    EXPECT_NE(why.find("download\\c.scn pozostaje bez zmian"), std::string::npos) << why;
    EXPECT_EQ(testing_support::ReadFile(root_.path() / "download/c.scn"), "old c");
    EXPECT_EQ(OwnEntries(root_.path() / "download"), 0u);
  }
}

// Entries a user (or another program) plants at names of the program's staging form, this
// process's own among them: a link is never followed nor taken for a staged file, so the file it
// leads to stays; the door stages under a name of its own and the target gets the body.
TEST(BodyDoor, EntriesPlantedAtStagingNamesAreNeverFollowed) {
  testing_support::ScratchDir dir, outside;
  testing_support::WriteFile(outside / "keep.txt", "the user's own");
  const fs::path target = dir / "a.scn";
  testing_support::WriteFile(target, "old");
  // This process's own prefix (its id and token) with guessed endings, and a gone writer's.
  std::vector<std::string> planted;
  for (int i = 0; i < 50; ++i) planted.push_back(plat::OwnTempName("tmp", "a.scn"));
  planted.push_back(".varnolet-tmp-999999x0000abcd-AbCdEfGh-a.scn");
  for (const std::string& name : planted) fs::create_symlink(outside / "keep.txt", dir / name);
  BodyDoor door(target, FetchKind::SceneryText());
  ASSERT_TRUE(door.IsOpen()) << door.Error();
  ASSERT_TRUE(door.Add("node\r\n", 6));
  EXPECT_EQ(door.Verdict(), "");
  ASSERT_TRUE(door.Commit()) << door.Error();
  EXPECT_EQ(testing_support::ReadFile(target), "node\r\n");
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(testing_support::ReadFile(outside / "keep.txt"), "the user's own");
  for (const std::string& name : planted) {
    EXPECT_TRUE(fs::is_symlink(dir / name)) << name;
  }
  EXPECT_EQ(OwnEntries(dir.path()), planted.size());
}
