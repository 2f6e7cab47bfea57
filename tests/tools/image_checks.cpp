/*
 * Runs short Pillow scripts through the shell and returns what they print, so a file that cannot
 * be decoded reaches the caller as text that differs from the expected one.
 */
#include "tests/tools/image_checks.h"

#include "tests/support/test_support.h"

namespace vxtest {

namespace fs = std::filesystem;

std::string PillowView(const fs::path& file, const std::string& keys) {
  std::string out;
  // The script sits in double quotes for the shell, so it uses only single quotes itself; keys
  // stays unquoted so that "a b" arrives as two arguments.
  const std::string script =
      "import sys; from PIL import Image; im = Image.open(sys.argv[1]); im.load(); "
      "print(im.mode, '%dx%d' % im.size, *['%s=%s' % (k, im.info.get(k)) for k in sys.argv[2:]])";
  RunCommand(
      PillowPython() + " -c \"" + script + "\" '" + file.string() + "' " + keys + " 2>/dev/null",
      &out);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string PillowPixels(const fs::path& file) {
  std::string out;
  const std::string script =
      "import sys, hashlib; from PIL import Image; "
      "print(hashlib.sha256(Image.open(sys.argv[1]).convert('RGBA').tobytes()).hexdigest())";
  RunCommand(PillowPython() + " -c \"" + script + "\" '" + file.string() + "' 2>/dev/null", &out);
  return out;
}

fs::path Sample(const std::string& relative) {
  const fs::path corpus = CorpusDir();
  // Without a corpus the result stays empty instead of becoming a path relative to the working
  // directory.
  return corpus.empty() ? fs::path() : corpus / relative;
}

}  // namespace vxtest
