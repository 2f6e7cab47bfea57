// The README's settings table and the man page's SETTINGS section and -t entry are what the
// built command prints for them (scripts/docs writes them), so they cannot drift from what the
// modules describe; and the command's own sources name no format's settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/command_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Block {
  std::string args;  // after "vximgio "
  std::string text;
};

// The blocks between "<lead>begin: vximgio ARGS<tail>" and "<lead>end: vximgio ARGS<tail>".
std::vector<Block> Blocks(const std::string& file, const std::string& lead,
                          const std::string& tail) {
  std::vector<Block> blocks;
  std::istringstream lines(file);
  Block* open = nullptr;
  std::string end;
  for (std::string line; std::getline(lines, line);) {
    const std::string begin = lead + "begin: vximgio ";
    if (open == nullptr && line.rfind(begin, 0) == 0 && line.size() >= begin.size() + tail.size() &&
        line.compare(line.size() - tail.size(), tail.size(), tail) == 0) {
      blocks.push_back({line.substr(begin.size(), line.size() - begin.size() - tail.size()), ""});
      open = &blocks.back();
      end = lead;
      end += "end: vximgio ";
      end += open->args;
      end += tail;
    } else if (open != nullptr && line == end) {
      open = nullptr;
    } else if (open != nullptr) {
      open->text += line + "\n";
    }
  }
  EXPECT_EQ(open, nullptr) << "a block without its end line";
  return blocks;
}

std::vector<std::string> Words(const std::string& args) {
  std::vector<std::string> words;
  std::istringstream in(args);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

class GeneratedDocs : public vxtest::CommandTest {};

TEST_F(GeneratedDocs, TheReadmeAndTheManPageHoldWhatTheCommandPrints) {
  struct Doc {
    const char* file;
    const char* lead;
    const char* tail;
    std::set<std::string> needed;
  };
  const Doc docs[] = {
      {"README.md", "<!-- ", " -->", {"settings --markdown"}},
      {"docs/vximgio.1", ".\\\" ", "", {"settings --man", "formats --man"}},
  };
  for (const Doc& doc : docs) {
    SCOPED_TRACE(doc.file);
    const std::string file = FileText(fs::path(VX_SOURCE_DIR) / doc.file);
    ASSERT_FALSE(file.empty());
    std::set<std::string> found;
    for (const Block& block : Blocks(file, doc.lead, doc.tail)) {
      SCOPED_TRACE(block.args);
      found.insert(block.args);
      const vxtest::CommandRun r = Run(Words(block.args));
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_FALSE(r.out.empty());
      EXPECT_EQ(block.text, r.out) << "run scripts/docs to write it again";
    }
    EXPECT_EQ(found, doc.needed);
  }
}

// tools/ takes every format and its settings from the modules at run time.
TEST(CommandSources, NameNoFormatsSettingsInterfaceAndNoTiff) {
  const fs::path tools = fs::path(VX_SOURCE_DIR) / "tools";
  ASSERT_TRUE(fs::is_directory(tools));
  int files = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(tools)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    std::string text = FileText(entry.path());
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    EXPECT_EQ(text.find("tiff"), std::string::npos) << entry.path();
    EXPECT_EQ(text.find("exportctrl"), std::string::npos) << entry.path();
  }
  EXPECT_GT(files, 0);
}

}  // namespace
