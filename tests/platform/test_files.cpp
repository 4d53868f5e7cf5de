/*
 * These tests cover the program's file layer: name helpers, lookup that ignores letter case,
 * program paths on drive C mapped under a settable root, listing, deleting, whole-file copies and
 * the clearing of what killed writers left. Each fixture test works in its own temporary folder
 * and points the drive root at its "drive" subfolder, putting the earlier root back afterwards.
 * TearDown gives the owner back every permission before removing the folder, so a folder made
 * read-only by a test can still be deleted.
 */
#include "platform/files.hpp"

#include "platform/aside.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;
using namespace tarvel::files;

namespace {

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number plus a random number keep runs that share the temporary folder apart.
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("tarvel_files_" + std::to_string(::getpid()) + "_" +
                                        std::to_string(rd()));
    fs::create_directories(dir_);
    savedRoot_ = driveRoot();
    setDriveRoot(dir_ / "drive");
    fs::create_directories(dir_ / "drive");
  }
  void TearDown() override {
    setDriveRoot(savedRoot_);
    std::error_code ec;
    // error_code keeps TearDown from throwing if a permission change or removal fails.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }
  static void write(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // A host path is passed as a program path unchanged.
  std::string local(const fs::path& p) const { return p.string(); }

  fs::path dir_;
  fs::path savedRoot_;
};

TEST(FileNames, SeparatorsAndCase) {
  EXPECT_EQ(withSeparator("/a/b"), "/a/b/");
  EXPECT_EQ(withSeparator("/a/b/"), "/a/b/");
  // Every trailing separator goes, but the root keeps its single one.
  EXPECT_EQ(withoutSeparator("/a/b//"), "/a/b");
  EXPECT_EQ(withoutSeparator("/"), "/");
  EXPECT_EQ(join("/a", "x.dbf"), "/a/x.dbf");
  EXPECT_EQ(join("/a/", "x.dbf"), "/a/x.dbf");
  EXPECT_TRUE(equalsNoCase("NOMASG.DBF", "nomasg.dbf"));
  // Letter case is ignored beyond ASCII too, as for Ñ and Ú.
  EXPECT_TRUE(equalsNoCase("AÑO Ú", "año ú"));
  EXPECT_FALSE(equalsNoCase("nomasg.dbf", "nomasg.mdx"));
  EXPECT_FALSE(equalsNoCase("a", "ab"));
  EXPECT_EQ(toLower("CURSOS.DBF"), "cursos.dbf");
}

TEST_F(FilesTest, FindsExistingNamesWithoutRegardToCase) {
  write(dir_ / "nomasg.dbf", "x");
  EXPECT_EQ(findInFolder(dir_, "NOMASG.DBF"), dir_ / "nomasg.dbf");
  EXPECT_EQ(findInFolder(dir_, "nomasg.dbf"), dir_ / "nomasg.dbf");
  EXPECT_TRUE(findInFolder(dir_, "nomasg.mdx").empty());
  EXPECT_TRUE(fileExists(local(dir_ / "NomAsg.DBF")));
  EXPECT_FALSE(fileExists(local(dir_ / "NomAsg.MDX")));

  // An exact spelling wins over another spelling of the same name.
  write(dir_ / "NOMASG.DBF", "y");
  // With both spellings present, each exact spelling finds its own file.
  EXPECT_EQ(findInFolder(dir_, "nomasg.dbf"), dir_ / "nomasg.dbf");
  EXPECT_EQ(findInFolder(dir_, "NOMASG.DBF"), dir_ / "NOMASG.DBF");
}

TEST_F(FilesTest, DriveCMapsOntoTheDriveRoot) {
  fs::create_directories(dir_ / "drive" / "otemp");
  write(dir_ / "drive" / "otemp" / "grupt.dbf", "g");
  // Backslashes or slashes and either case of the drive letter work; each existing component is
  // found in any case.
  EXPECT_EQ(toLocal("C:\\OTEMP\\GRUPT.DBF"), dir_ / "drive" / "otemp" / "grupt.dbf");
  EXPECT_EQ(toLocal("c:/otemp/Grupt.dbf"), dir_ / "drive" / "otemp" / "grupt.dbf");
  // Missing components keep their spelling; existing ones above them are resolved.
  EXPECT_EQ(toLocal("C:\\OTEMP\\AULAT.DBF"), dir_ / "drive" / "otemp" / "AULAT.DBF");
  EXPECT_EQ(toLocal("C:\\NUEVA\\X.DBF"), dir_ / "drive" / "NUEVA" / "X.DBF");
  EXPECT_TRUE(fileExists("C:\\OTEMP\\GRUPT.DBF"));
  EXPECT_FALSE(fileExists("C:\\OTEMP\\AULAT.DBF"));
  EXPECT_TRUE(directoryExists("C:\\OTEMP\\"));
  // A trailing separator stays.
  EXPECT_EQ(toLocal("C:\\OTEMP\\").string(), (dir_ / "drive" / "otemp").string() + "/");
}

// The fixture's root is swapped back out, and the default is checked only when HOME is set and not
// empty.
TEST_F(FilesTest, DefaultDriveRootIsUnderHome) {
  setDriveRoot(savedRoot_);
  const char* home = std::getenv("HOME");
  if (home && *home) {
    EXPECT_EQ(driveRoot(), fs::path(home) / "Tarvel" / "C");
  }
}

TEST_F(FilesTest, DeleteAndCreate) {
  write(dir_ / "conex.mdx", "m");
  deleteFile(local(dir_ / "CONEX.MDX"));
  EXPECT_FALSE(fs::exists(dir_ / "conex.mdx"));
  // A second delete of the same, now missing, file throws nothing.
  deleteFile(local(dir_ / "CONEX.MDX"));  // missing: silently nothing

  EXPECT_TRUE(createDirectories(local(dir_ / "a" / "b" / "c")));
  EXPECT_TRUE(fs::is_directory(dir_ / "a" / "b" / "c"));
  // The existing "a/b" is matched in any case, so no new "A" folder is made.
  EXPECT_TRUE(createDirectories(local(dir_ / "A" / "B")));  // existing, other case
  EXPECT_FALSE(fs::exists(dir_ / "A"));
  write(dir_ / "plain", "p");
  // A plain file in the way makes the call return false.
  EXPECT_FALSE(createDirectories(local(dir_ / "plain" / "sub")));
}

TEST_F(FilesTest, ListsOnlyPlainSubfolders) {
  fs::create_directories(dir_ / "Datos 2023");
  fs::create_directories(dir_ / "nuevos");
  fs::create_directories(dir_ / ".oculta");
  fs::create_directories(dir_ / "real");
  fs::create_directory_symlink(dir_ / "real", dir_ / "enlace");
  write(dir_ / "archivo.dbf", "f");

  // The hidden folder and the symbolic link are left out, as is the file; "drive" is the fixture's
  // own folder.
  std::vector<std::string> got = listSubfolders(local(dir_));
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"Datos 2023", "drive", "nuevos", "real"}));

  std::vector<std::string> filesGot = listFiles(local(dir_));
  EXPECT_EQ(filesGot, std::vector<std::string>{"archivo.dbf"});

  EXPECT_TRUE(listSubfolders(local(dir_ / "no-existe")).empty());
  EXPECT_TRUE(listSubfolders(local(dir_ / "real")).empty());
}

TEST(ProgramFolder, IsTheCurrentDirectoryWithSeparator) {
  std::string pf = programFolder();
  ASSERT_FALSE(pf.empty());
  EXPECT_EQ(pf.back(), '/');
  EXPECT_EQ(fs::path(withoutSeparator(pf)), fs::current_path());
}

// A whole-file copy between program paths, as the export's CopyFileBytes
// makes it: the paths mapped, the target found in any letter case.
void copyFileBytes(std::string_view from, std::string_view to) { copyWholeFile(toLocal(from), toLocal(to)); }

TEST_F(FilesTest, CopyIsByteExactAndReplaces) {
  std::string bytes;
  // i * 7 % 256 goes through every byte value; the old target is 300000 bytes, so the shorter copy
  // must also cut it down.
  for (int i = 0; i < 200000; ++i) bytes += static_cast<char>(i * 7 % 256);
  write(dir_ / "tipgrup.dbf", bytes);
  write(dir_ / "empty.mdx", "");
  fs::create_directories(dir_ / "drive" / "otemp");
  write(dir_ / "drive" / "otemp" / "tipgrup.dbf", std::string(300000, 'z'));

  // The target exists in another letter case: it is that file that is replaced.
  copyFileBytes(local(dir_ / "TIPGRUP.DBF"), "C:\\OTEMP\\TIPGRUP.DBF");
  EXPECT_EQ(read(dir_ / "drive" / "otemp" / "tipgrup.dbf"), bytes);
  EXPECT_FALSE(fs::exists(dir_ / "drive" / "otemp" / "TIPGRUP.DBF"));

  copyFileBytes(local(dir_ / "empty.mdx"), "C:\\OTEMP\\EMPTY.MDX");
  // With no existing file under another case, the new file takes the name as given.
  EXPECT_TRUE(fs::exists(dir_ / "drive" / "otemp" / "EMPTY.MDX"));
  EXPECT_EQ(fs::file_size(dir_ / "drive" / "otemp" / "EMPTY.MDX"), 0u);

  // No hidden file is left behind.
  int entries = 0;
  for (auto& e : fs::directory_iterator(dir_ / "drive" / "otemp")) (void)e, ++entries;
  // Only tipgrup.dbf and EMPTY.MDX remain: no temporary file of either copy stays.
  EXPECT_EQ(entries, 2);
}

// What a killed writer left: hidden work of a process that has gone goes;
// this live process's stays; a folder stepped aside whose place is empty is
// put back rather than lost.
TEST_F(FilesTest, LeftoversOfDeadWritersAreCleared) {
  const std::string alive = writerId();
  // Keeps the part of this writer's id before the first dot and puts after it a process number no
  // live process can have, so clearing treats it as a dead writer.
  const std::string dead = alive.substr(0, alive.find('.')) + ".999999999.5";  // beyond any process number
  fs::create_directories(dir_ / (".tarvel-nueva-" + dead + "-0-datos") / "sub");
  write(dir_ / (".tarvel-copia-" + dead + "-3-alum.dbf"), "half");
  write(dir_ / (".tarvel-copia-" + alive + "-4-alum.dbf"), "being written");
  fs::create_directories(dir_ / (".tarvel-vieja-" + dead + "-1-curso-2026"));
  write(dir_ / (".tarvel-vieja-" + dead + "-1-curso-2026") / "alum.dbf", "old data");
  fs::create_directories(dir_ / "otros");
  fs::create_directories(dir_ / (".tarvel-vieja-" + dead + "-2-otros"));
  write(dir_ / ".oculto", "not ours");

  clearLeftovers(dir_);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir_)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  // Dead writers' new folder and copy go; the live writer's copy stays; the folder set aside for
  // curso-2026 returns under that name, its place being empty; the one for "otros" goes, as
  // "otros" exists; .oculto lacks the prefix and stays.
  EXPECT_EQ(left, (std::vector<std::string>{".oculto", ".tarvel-copia-" + alive + "-4-alum.dbf", "curso-2026",
                                            "drive", "otros"}));
  EXPECT_EQ(read(dir_ / "curso-2026" / "alum.dbf"), "old data");
}

TEST_F(FilesTest, FailedCopyLeavesTheTargetAsItWas) {
  write(dir_ / "target.dbf", "old contents");
  // Missing source: an error, and the target is untouched.
  EXPECT_THROW(copyFileBytes(local(dir_ / "missing.dbf"), local(dir_ / "target.dbf")), FileError);
  EXPECT_EQ(read(dir_ / "target.dbf"), "old contents");

  // A source that is a folder cannot be read as bytes.
  fs::create_directories(dir_ / "folder.dbf");
  EXPECT_THROW(copyFileBytes(local(dir_ / "folder.dbf"), local(dir_ / "target.dbf")), FileError);
  EXPECT_EQ(read(dir_ / "target.dbf"), "old contents");

  // Target folder missing.
  write(dir_ / "src.dbf", "new");
  try {
    copyFileBytes(local(dir_ / "src.dbf"), local(dir_ / "nowhere" / "t.dbf"));
    FAIL() << "no error";
  } catch (const FileError& e) {
    // The error names the write that failed, with the text "No se puede escribir".
    EXPECT_NE(std::string(e.what()).find("No se puede escribir"), std::string::npos);
  }

  // The target name is taken by a folder: the copy cannot land, and no
  // temporary file stays behind.
  fs::create_directories(dir_ / "taken.dbf" / "inside");
  EXPECT_THROW(copyFileBytes(local(dir_ / "src.dbf"), local(dir_ / "TAKEN.DBF")), FileError);
  // The folder holding the target name is left as it was, with its content.
  EXPECT_TRUE(fs::is_directory(dir_ / "taken.dbf" / "inside"));
  for (auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();

  // Read-only target folder (not meaningful for root, who may write anyway).
  if (::geteuid() != 0) {
    fs::create_directories(dir_ / "ro");
    write(dir_ / "ro" / "t.dbf", "kept");
    // Read and search only, so no new entry can be made in the folder.
    fs::permissions(dir_ / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(copyFileBytes(local(dir_ / "src.dbf"), local(dir_ / "ro" / "t.dbf")), FileError);
    // Write permission is given back before the old content is checked and the folder is later
    // removed.
    fs::permissions(dir_ / "ro", fs::perms::owner_all);
    EXPECT_EQ(read(dir_ / "ro" / "t.dbf"), "kept");
  }
}

}  // namespace
