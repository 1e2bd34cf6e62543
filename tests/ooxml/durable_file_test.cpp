// A file replaced through replace_file: flushed before the rename, its folder after, and a refused
// flush or rename leaving the old file and no temporary.
#include "ooxml/durable_file.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "ooxml/apoio.hpp"
#include "ooxml/error.hpp"
#include "ooxml/package.hpp"

namespace {

namespace fs = std::filesystem;
using apoio::PastaTemporaria;

// What the disk looked like at each flush the fake saw.
struct Flush {
  // Which kind of flush the fake was asked for, file or folder.
  ooxml::FlushTarget target;
  fs::path path;
  std::string target_holds;  // the replaced file's bytes at that moment
  // Whether the temporary still existed at that flush. The folder flush must see it gone, which
  // proves the rename happened first.
  bool temporary_there;
};

// Shared by fake_flush and the tests: the two paths to inspect, the log of flushes in call order,
// and which kind of flush to refuse. Tests fill it in member order: temporary, target, flushes,
// refuse, refusing.
struct Watch {
  fs::path temporary, target;
  std::vector<Flush> flushes;
  // Consulted only while refusing is true.
  ooxml::FlushTarget refuse = ooxml::FlushTarget::file;
  bool refusing = false;
};
// A global, because fake_flush is installed as a plain function pointer and has no other way to
// reach the test's Watch. Watched sets it before any flush and clears it afterwards.
Watch* watching = nullptr;

// Records the disk state before deciding whether to fail, so a refused flush still shows in the
// log. On refusal it sets errno to EIO and returns false without flushing. Otherwise it hands over
// to system_flush, so the real flush still happens.
bool fake_flush(const fs::path& path, ooxml::FlushTarget target) {
  std::string holds;
  // Read only when the target is a regular file. When the target is a folder (the refused-rename
  // case), target_holds stays empty.
  if (fs::is_regular_file(watching->target)) holds = apoio::ler_ficheiro(watching->target.string());
  watching->flushes.push_back({target, path, holds, fs::exists(watching->temporary)});
  if (watching->refusing && target == watching->refuse) {
    errno = EIO;
    return false;
  }
  return ooxml::system_flush(path, target);
}

// Installs the fake for one test and puts the system's flush back after it.
class Watched {
 public:
  // set_flush_call returns the call it replaces. That call is kept so the destructor can put it
  // back.
  explicit Watched(Watch& watch) : _before(ooxml::set_flush_call(&fake_flush)) { watching = &watch; }
  // Restores the previous flush call and clears the global. The tests close this object's scope
  // before their assertions.
  ~Watched() {
    ooxml::set_flush_call(_before);
    watching = nullptr;
  }
  // Not copyable, so only one destructor restores the flush call.
  Watched(const Watched&) = delete;
  Watched& operator=(const Watched&) = delete;

 private:
  ooxml::FlushCall _before;
};

// Expected trace: flush 0 is on the temporary while the target still holds "antigo". Flush 1 is on
// the containing folder after the rename, when the target holds "novo" and the temporary is gone.
TEST(DurableFile, FlushesTheFileBeforeTheRenameAndTheFolderAfter) {
  PastaTemporaria pasta;
  Watch watch{pasta / "livro.xlsx.novo", pasta / "livro.xlsx", {}};
  pasta.escrever("livro.xlsx", "antigo");
  pasta.escrever("livro.xlsx.novo", "novo");
  {
    const Watched watched(watch);
    ooxml::replace_file(watch.temporary, watch.target);
  }
  // Exactly two flushes: one for the file, one for the folder.
  ASSERT_EQ(watch.flushes.size(), 2u);
  EXPECT_EQ(watch.flushes[0].target, ooxml::FlushTarget::file);
  EXPECT_EQ(watch.flushes[0].path, watch.temporary);
  EXPECT_EQ(watch.flushes[0].target_holds, "antigo") << "the new bytes go to the disk before the rename";
  EXPECT_EQ(watch.flushes[1].target, ooxml::FlushTarget::folder);
  EXPECT_EQ(watch.flushes[1].path, pasta.caminho());
  EXPECT_EQ(watch.flushes[1].target_holds, "novo") << "the folder goes to the disk after the rename";
  EXPECT_FALSE(watch.flushes[1].temporary_there);
  EXPECT_EQ(apoio::ler_ficheiro(watch.target.string()), "novo");
}

TEST(DurableFile, ARefusedFlushOrRenameLeavesTheOldFileAndNoTemporary) {
  struct Case {
    const char* name;
    bool refusing;
    ooxml::FlushTarget refuse;
    bool target_a_folder;  // a rename over a folder with something in it fails
    const char* message;
    // Whether the target ends up holding the new bytes. Only the folder flush comes after the
    // rename, so only that refusal leaves "novo" in place.
    bool replaced;
  };
  const Case cases[] = {
      {"the file's flush refused", true, ooxml::FlushTarget::file, false, "falha a gravar no disco", false},
      {"the rename refused", false, ooxml::FlushTarget::file, true, "não foi possível substituir o ficheiro", false},
      {"the folder's flush refused", true, ooxml::FlushTarget::folder, false, "a pasta não ficou gravada", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PastaTemporaria pasta;
    Watch watch{pasta / "livro.xlsx.novo", pasta / "livro.xlsx", {}, c.refuse, c.refusing};
    // A folder with an entry in it makes the rename fail. Nothing is refused in this case, since
    // refusing is false.
    if (c.target_a_folder) pasta.escrever("livro.xlsx/dentro", "ocupada");
    else pasta.escrever("livro.xlsx", "antigo");
    pasta.escrever("livro.xlsx.novo", "novo");
    // If replace_file throws nothing, this text stays, the find below fails, and the text is
    // printed.
    std::string message = "(none)";
    {
      const Watched watched(watch);
      try {
        ooxml::replace_file(watch.temporary, watch.target);
      } catch (const ooxml::Error& e) {
        message = e.what();
      }
    }
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    // In all three cases the temporary is gone, including after a refused flush or a failed
    // rename.
    EXPECT_FALSE(fs::exists(watch.temporary));
    if (c.target_a_folder) EXPECT_TRUE(fs::is_directory(watch.target));
    else EXPECT_EQ(apoio::ler_ficheiro(watch.target.string()), c.replaced ? "novo" : "antigo");
  }
}

// The real flush succeeds on an existing file and folder and returns false for a file that does
// not exist.
TEST(DurableFile, TheSystemsFlushReachesFilesAndFolders) {
  PastaTemporaria pasta;
  const fs::path file = pasta.escrever("a.txt", "bytes");
  EXPECT_TRUE(ooxml::system_flush(file, ooxml::FlushTarget::file));
  EXPECT_TRUE(ooxml::system_flush(pasta.caminho(), ooxml::FlushTarget::folder));
  EXPECT_FALSE(ooxml::system_flush(pasta / "absent.txt", ooxml::FlushTarget::file));
}

// replace_archive writes to path + ".tmp". With the file flush refused, it throws before any
// rename, so the archive must still read as before and the temporary must be removed.
TEST(DurableFile, ARewrittenArchiveGoesThroughTheFlush) {
  PastaTemporaria pasta;
  const std::string path = apoio::escrever_pacote(pasta / "e.xlsx", {{"a.xml", "<a/>"}});
  const auto before = apoio::ler_pacote(path);
  Watch watch{path + ".tmp", path, {}, ooxml::FlushTarget::file, true};
  {
    const Watched watched(watch);
    EXPECT_THROW(ooxml::replace_archive(path,
                                        [&](ooxml::ZipWriter& writer) {
                                          ooxml::copy_entries(ooxml::ZipReader::on_disk(path), writer,
                                                              [](const ooxml::ZipEntry&) -> std::optional<std::string> { return "<b/>"; });
                                        }),
                 ooxml::Error);
  }
  // Only the file flush was attempted. The folder flush never runs because the call threw first.
  ASSERT_EQ(watch.flushes.size(), 1u);
  EXPECT_TRUE(watch.flushes[0].temporary_there);
  EXPECT_EQ(apoio::ler_pacote(path), before);
  EXPECT_FALSE(fs::exists(path + ".tmp"));
}

}  // namespace
